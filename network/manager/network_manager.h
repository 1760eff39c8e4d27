// The game-facing network facade. Built so far: start-up of the network layer (formats, pool,
// session enumerator, host list "hosts.txt"), the lists of players and found sessions, and the
// requests the game passes on to the client component. The rest is a stand-in until the network
// manager subsystem: no components of its own, so no mission header, voice mask, idle work or
// log file. The manager does not own the components it is given. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/component/network_identities.h"
#include "network/component/network_seams.h"
#include "network/messages/network_id.h"

class NetSessionEnum;
class NetworkComponent;
class ParamEntry;
struct NetworkSentence;
struct SessionInfo;

// One entry of "hosts.txt": the entry name, and the address and port its value gives.
struct RemoteHost {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  RefString address;
  int32_t port = 0;
};

// One connected player as the game lists him.
struct NetworkPlayerEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t player = 0;
  // The name, with " [" squad nick "]" for a squad member.
  RefString name;
};

// The key the session enumerator's requests carry; the session server answers only it.
constexpr uint32_t SessionApplicationKey = 0x25252525;
// The protocol version of this program: sessions below it are too old, sessions requiring more
// are too new.
constexpr int32_t NetworkProtocolVersion = 159;
// The port of a "hosts.txt" entry that names none.
constexpr int32_t DefaultHostPort = 2302;

class NetworkManager : public INetworkComponentOwner {
public:
  NetworkManager();
  virtual ~NetworkManager();
  NetworkManager(const NetworkManager &) = delete;
  NetworkManager &operator=(const NetworkManager &) = delete;

  // Prepares the network layer without searching for sessions: registers the message formats
  // (once per process), closes what remains of an earlier session, registers the keep-alive
  // callback and makes the process-wide channel pool.
  void InitWithoutEnumeration();
  // As `InitWithoutEnumeration`, and makes the session enumerator from the basic configuration
  // with the application key, and reads the host list "hosts.txt". False (no enumerator kept)
  // when the enumerator cannot be made or initialised; else true, or with `start` the answer of
  // `StartEnumeration`.
  bool Init(const RefString &address, int32_t port, bool start);

  // The client component's players in order (empty without one); the list is cleared first.
  void GetPlayers(AutoArray<NetworkPlayerEntry> &list) const;
  // The sessions the enumerator found (none without one), each with its four flags set.
  void GetSessions(AutoArray<SessionInfo> &list);

  // Requests passed on to the server by the client component; nothing without one.
  void SendRadioChat(int32_t channel, const NetworkId &sender, const AutoArray<NetworkId> &units,
                     const RefString &text, const NetworkSentence &sentence);
  void SendRadioChatWave(int32_t channel, const NetworkId &sender,
                         const AutoArray<NetworkId> &units, const RefString &senderName,
                         const RefString &wave);
  void SendFileToServer(const RefString &path, const RefString &localFile);
  void AskForCreateUnit(const NetworkId &group, const RefString &type, const Vector3 &position,
                        const RefString &init, float skill, int32_t rank);
  void AskBackpack(const NetworkId &from, const NetworkId &to, const RefString &name);
  void ReturnBackpack(int32_t creator, int32_t id, const RefString &typeName);
  void ReportHackedData(const RefString &fileName);

  NetworkComponent *GetServerComponent() const override { return _server; }
  NetworkComponent *GetClientComponent() const override { return _client; }
  NetSessionEnum *GetSessionEnum() const { return _sessionEnum; }
  const RefString &GetEnumAddress() const { return _enumAddress; }
  int32_t GetEnumPort() const { return _enumPort; }
  const AutoArray<RemoteHost> &GetHosts() const { return _hosts; }

  // The mission header of the client component, else of the server component; null without
  // either.
  virtual const MissionHeader *GetMissionHeader() const { return nullptr; }
  // Applies the "CfgVoiceMask" entry of that name to the client's voice recorder; nothing
  // without a client.
  virtual void SetVoiceMask(const RefString &mask) { (void)mask; }
  // The idle step between the sleeps of the frame fill: idle handlers, the server's
  // between-frames work and the matchmaking kit. Nothing without components.
  virtual void OnIdle() {}
  // Close-down: destroys the client, the server and the session enumerator, shuts the session
  // layer down and closes the log file. Nothing to destroy without components.
  virtual void Done() { CloseLogFile(); }
  // Closes the server log file; nothing when none is open.
  virtual void CloseLogFile() {}
  // The server log file, or null when none is open (never, without a server).
  virtual FILE *GetLogFile() { return nullptr; }

  // Ends an earlier session that is still closing. Seam of the network manager subsystem: there
  // is none to end yet.
  virtual void CloseEarlierSession() {}
  // Asks the enumerator to search at the stored address and port, or at the hosts of the host
  // list when the address is empty; its answer (true without an enumerator).
  virtual bool StartEnumeration();
  // Reads the connection-quality indicator's layout from the resource class. Seam of the
  // message payload subsystem's display part: the console server has no display.
  virtual void LoadConnectionQualityLayout(const char *resourceClass) { (void)resourceClass; }

protected:
  // Makes the session enumerator from the basic configuration (`CreateSessionEnumerator`), and
  // initialises it with the key; tests put their own in place.
  virtual NetSessionEnum *CreateEnumerator(const ParamEntry &config);
  virtual bool InitEnumerator(NetSessionEnum &enumerator, uint32_t key);
  // Reads "hosts.txt" into the host list.
  void ReadHostList();
  void ReleaseEnumerator();

  NetSessionEnum *_sessionEnum = nullptr;
  RefString _enumAddress;
  int32_t _enumPort = 0;
  AutoArray<RemoteHost> _hosts;
  NetworkComponent *_server = nullptr;
  NetworkComponent *_client = nullptr;
};

// The value of one "hosts.txt" entry: the address before the last ":" and the decimal port
// after it (0 when unreadable), else the whole text and `DefaultHostPort`.
RemoteHost ParseRemoteHost(const RefString &name, const RefString &value);
// The four flags of a found session against the local mod list: too old below version 159, too
// new when requiring above 159, other mods when its mod list holds other mods than the local
// one (compared without case and without regard to order), mods missing when a name of its
// list begins no local mod's name (without case). A session without mods gets neither mod flag.
void SetSessionFlags(SessionInfo &session, const RefString &localMods);
// The loaded mods in reverse order joined with ";". Seam of the multiplayer screens, which
// keep the list of loaded mods: here the mods in use of start-up.
RefString LocalModList();

// The one network manager.
NetworkManager &GetNetworkManager();
// Test seam: answers with another manager until called with null.
void SetNetworkManager(NetworkManager *manager);
