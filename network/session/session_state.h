// The session layer's process-wide state: the global session lock, the kit lock, the one channel
// pool, the client and server peers with their port sets, the current server, client and
// enumerator, the voice-system slot and the query-reporting switch. The getters and the
// registrations take the global session lock themselves; the foreign-datagram hook runs on a
// peer's network thread. Teardown (`ShutdownSessionLayer`, `Register…(null)`) is main thread.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/threads/critical_section.h"
#include "core/threads/ref_count_safe.h"
#include "network/session/net_transp.h"
#include "network/transport/net_message.h"

class BitMask;
class NetChannel;
class NetClient;
class NetPeer;
class NetPool;
class NetServer;
class NetSessionEnum;
class ParamEntry;

// The global session lock: guards the state below and every creation or destruction of a peer
// or channel. Third in the lock order (after a server's receive and server locks).
CriticalSection &GetSessionLock();

// The kit lock, held around each single call into the matchmaking kit and never across anything
// else: last in the lock order.
void LockKit();
void UnlockKit();
// True while the calling thread holds the kit lock (for the kit's debug checks).
bool IsKitLockedByThisThread();

// The pool of the process; built (a UDP peer-channel factory and a pool over it) on first use.
Ref<NetPool> GetChannelPool();
// The peers, built on first use from their port sets with the foreign-datagram hook; null when
// the pool binds none of the ports.
Ref<NetPeer> GetClientPeer();
Ref<NetPeer> GetServerPeer();
// The pool and the server peer as they are, never built here (teardown paths).
Ref<NetPool> CurrentChannelPool();
Ref<NetPeer> CurrentServerPeer();
// The peer's id, 0 without that peer.
uint32_t GetClientPeerId();
uint32_t GetServerPeerId();
// The server peer's socket, -1 without one.
int GetServerSocket();

// Port sets: the client's P+2, P+14, ..., P+170 (P from "port="); the server's S, S+12, ...,
// S+168, or only S when "pid=" is given non-empty (S the actual network port).
void MakeClientPortSet(BitMask &out);
void MakeServerPortSet(BitMask &out);

// A message of `size` data bytes from the process-wide message pool for the channel, with the
// flag word set; null when there is no pool or it gives none.
Ref<NetMessage> NewSessionMessage(NetChannel *channel, uint32_t size, uint16_t flags);

// What the kit layer hands the hook. Installed by network/kit at start-up; until then the NAT
// data is consumed and dropped and no query handler is called.
struct SessionKitHandlers {
  // Called under the kit lock with a datagram that starts with the NAT-negotiation magic.
  void (*natData)(const uint8_t *data, uint32_t length, const sockaddr_in &sender) = nullptr;
  // Called under the kit lock with a query datagram (";" or FE FD ...), no query socket.
  void (*query)(const uint8_t *data, uint32_t length, const sockaddr_in &sender) = nullptr;
  // The client's NAT negotiation, each called under the kit lock: begin answers 0 when the
  // negotiation started (the completion callback then gives the result code and, on success,
  // the other side's address); think does one step of the kit's work; cancel ends the cookie's
  // negotiation. Not installed, a negotiation fails to begin with 3 (unavailable).
  int32_t (*negotiate)(int socket, int32_t cookie,
                       void (*completed)(int32_t result, const sockaddr_in *remote, void *user),
                       void *user) = nullptr;
  void (*think)() = nullptr;
  void (*cancel)(int32_t cookie) = nullptr;
};
// The kit's NAT negotiation entries as installed (see `SessionKitHandlers`); each asserts that
// the caller holds the kit lock through the kit itself.
int32_t SessionKitNegotiate(int socket, int32_t cookie,
                            void (*completed)(int32_t result, const sockaddr_in *remote,
                                              void *user),
                            void *user);
void SessionKitThink();
void SessionKitCancel(int32_t cookie);

// Refreshes the loading-progress display while a session object waits on the main thread.
// Seam: the user interface installs its refresh at start-up; until then nothing is refreshed.
void SetSessionProgressRefresh(void (*refresh)());
void RefreshSessionProgress();
void SetSessionKitHandlers(const SessionKitHandlers &handlers);

// The switch the server's matchmaking glue sets; while off no datagram reaches the query
// handler.
void SetQueryReportingActive(bool on);
bool IsQueryReportingActive();

// The foreign-datagram hook of both peers: true when the datagram went to the kit.
bool HandleRawDatagram(const uint8_t *data, uint32_t length, const sockaddr_in &sender);

// The current session objects. Registration stores the object (under the global session lock)
// and, for a non-null one, makes sure the pool and the client peer exist, for a server also
// the server peer. Registering null waits (injectable sleep) until no network-thread callback
// still uses the old object; call it with no session lock held.
void RegisterServer(NetServer *server);
void RegisterClient(NetClient *client);
void RegisterEnumerator(NetSessionEnum *enumerator);

// Pins the current object of one kind for a network-thread callback: while it lives, a
// `Register…(null)` of that kind waits. `Get()` is null when none is registered.
class CurrentServerUse {
public:
  CurrentServerUse();
  ~CurrentServerUse();
  CurrentServerUse(const CurrentServerUse &) = delete;
  CurrentServerUse &operator=(const CurrentServerUse &) = delete;
  NetServer *Get() const { return _server; }

private:
  NetServer *_server;
};

class CurrentClientUse {
public:
  CurrentClientUse();
  ~CurrentClientUse();
  CurrentClientUse(const CurrentClientUse &) = delete;
  CurrentClientUse &operator=(const CurrentClientUse &) = delete;
  NetClient *Get() const { return _client; }

private:
  NetClient *_client;
};

class CurrentEnumeratorUse {
public:
  CurrentEnumeratorUse();
  ~CurrentEnumeratorUse();
  CurrentEnumeratorUse(const CurrentEnumeratorUse &) = delete;
  CurrentEnumeratorUse &operator=(const CurrentEnumeratorUse &) = delete;
  NetSessionEnum *Get() const { return _enumerator; }

private:
  NetSessionEnum *_enumerator;
};

// What the session server asks of the voice system in the voice-system slot. The voice relay
// implements it; until then the slot stays empty and every voice branch is skipped. Called with
// the server's locks held: an implementation takes only its own locks and the server's users
// lock (through `NetServer::GetPlayerChannel`).
class SessionVoiceSystem : public RefCountSafe {
public:
  virtual bool HasVoiceServer() = 0;
  // Makes a voice server for the session server, installs it and connects it with the local
  // voice client when both exist.
  virtual void StartVoiceServer(NetServer *server) = 0;
  // Removes the installed voice server.
  virtual void RemoveVoiceServer() = 0;
  // The voice server takes the player's channel and routes its voice messages to itself.
  virtual void AddVoicePlayer(uint32_t playerId) = 0;
  virtual void RemoveVoicePlayer(uint32_t playerId) = 0;

  // What the session client asks (main thread). The defaults are those of a system without a
  // voice client.
  // Makes the client's voice client: the four voice-mask values when given, a peer-to-peer
  // channel on the first free voice port, the client's player id, and the way to the voice
  // server (in-process when one lives here, else the client's session channel); the filter
  // (null: none) sees the peer-to-peer socket's datagrams first. True.
  virtual bool StartVoiceClient(NetClient *client, const float *voiceParams, bool relayAllowed,
                                NetRawPacketFilter filter = nullptr,
                                void *filterContext = nullptr) {
    (void)client;
    (void)voiceParams;
    (void)relayAllowed;
    (void)filter;
    (void)filterContext;
    return true;
  }
  // The session client goes away: the system is told there is no voice client any more.
  virtual void RemoveVoiceClient() {}
  // The voice client's peer-to-peer port (0 without) and socket (-1 without).
  virtual int32_t GetVoiceClientPort() { return 0; }
  virtual int GetVoiceClientSocket() { return -1; }
  // The session client's voice slots; each does nothing (or answers the stated default) without
  // a voice client.
  // The voice client's two option bytes: whether it speaks to its recipients, and the session
  // flag.
  virtual void SetVoiceSayActive(uint8_t value) { (void)value; }
  virtual void SetVoiceSessionFlag(uint8_t value) { (void)value; }
  // Stored in the voice client's capture unit, when it has one.
  virtual void SetVoiceCaptureTarget(void *target) { (void)target; }
  // The voice client hears the player above level 0; false.
  virtual bool IsVoicePlayerSpeaking(uint32_t playerId) {
    (void)playerId;
    return false;
  }
  // The capture unit reports itself active; false.
  virtual bool IsVoiceCapturing() { return false; }
  // Capture on or off, for the voice client's transport and its capture unit.
  virtual void SetVoiceCapture(uint8_t on) { (void)on; }
  // The voice system's sound hooks.
  virtual void VoiceSoundNotify1() {}
  virtual void SetVoiceSoundRecord(const uint32_t record[3]) { (void)record; }
  virtual void VoiceSoundNotify3() {}
  virtual void VoiceSoundNotify4() {}
  virtual bool QueryVoiceSound(int32_t value, uint8_t &first, uint8_t &second) {
    (void)value;
    first = 0;
    second = 0;
    return false;
  }
  virtual void ReadVoiceSound(int32_t value, uint8_t &first, uint8_t &second) {
    (void)value;
    first = 0;
    second = 0;
  }
  virtual void VoiceSoundNotify8(int32_t value, uint8_t first, uint8_t second) {
    (void)value;
    (void)first;
    (void)second;
  }
  // The value of the player's sound buffer; 0 without one.
  virtual uint32_t GetVoiceSoundValue(uint32_t playerId) {
    (void)playerId;
    return 0;
  }
};

// The voice-system slot; empty until the voice relay fills it.
void SetSessionVoiceSystem(SessionVoiceSystem *voice);
Ref<SessionVoiceSystem> GetSessionVoiceSystem();
// Makes the voice system when the slot is empty. Seam: the voice relay installs the factory
// (its retranslating voice system); without one the slot stays empty.
using SessionVoiceFactory = SessionVoiceSystem *(*)();
void SetSessionVoiceFactory(SessionVoiceFactory factory);
Ref<SessionVoiceSystem> EnsureSessionVoiceSystem();

// Asks for one "Network simulation, time = %.3f" line: the network facade's next status step
// takes the request (clearing it) and writes the line.
void RequestNetworkTimeLog();
bool TakeNetworkTimeLogRequest();

// Splits "host:port" at its last ':' into a new host text and the decimal port; without a ':'
// the host is the address itself and the port is left as it was.
void SplitHostPort(const RefString &address, RefString &host, int32_t &port);

// Reads the channel parameters of class "sockets" from the configuration and makes them the
// defaults of new channels. The factories of the session objects start with this.
void ApplySessionChannelParams(const ParamEntry &config);

// After the game's network facade destroyed its session objects: drops the voice system, closes
// and drops both peers through the pool, then drops the pool. Main thread; takes the global
// session lock only around the table changes, never while a peer thread is joined.
void ShutdownSessionLayer();
