// The query-and-reporting side of our matchmaking-kit layer: the calls by which a server
// announces itself to public server lists and the callbacks by which the kit asks it for the
// values of its keys. This build reports nowhere: initialisation answers success and keeps
// nothing, and every other call does nothing, so no callback is ever called and nothing leaves
// the machine. Another kit (a test's recording kit) can be installed in its place.
// Every call is made on the main thread under the kit lock (LockKit), the innermost lock; the
// callbacks run inside those calls and must take no other lock.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "network/kit/net_kit.h"

// Key types of the kit's key lists and counts.
enum QrKeyType : int32_t { QrKeyServer = 0, QrKeyPlayer = 1, QrKeyTeam = 2 };

// The kit's reserved keys (the server registers its own from 100 on).
enum QrReservedKey : int32_t {
  QrHostName = 1,
  QrGameName = 2,
  QrGameVersion = 3,
  QrMapName = 5,
  QrGameType = 6,
  QrNumPlayers = 8,
  QrNumTeams = 9,
  QrMaxPlayers = 10,
  QrGameMode = 11,
  QrTimeLimit = 16,
  QrPassword = 19,
  QrPlayerName = 21,
  QrScore = 22,
  QrTeam = 25,
  QrDeaths = 26,
};

// The reply to one key query: one value, as text or as an integer written as text.
class QrBuffer {
public:
  QrBuffer() { _text.Add(0); }
  void AddText(const char *text);
  void AddInt(int32_t value);
  const char *Text() const { return _text.Data(); }
  void Clear() {
    _text.Clear();
    _text.Add(0);
  }

private:
  // The value with its terminating zero.
  AutoArray<char> _text;
};

// The keys of one key type, in the order the server lists them.
class QrKeyBuffer {
public:
  void Add(int32_t key) { _keys.Add(key); }
  int32_t Size() const { return _keys.Size(); }
  int32_t operator[](int32_t index) const { return _keys[index]; }

private:
  AutoArray<int32_t> _keys;
};

// The server's answers, called by the kit with the `user` given at initialisation.
struct QrCallbacks {
  void (*serverKey)(int32_t key, QrBuffer &buffer, void *user) = nullptr;
  void (*playerKey)(int32_t key, int32_t index, QrBuffer &buffer, void *user) = nullptr;
  void (*teamKey)(int32_t key, int32_t index, QrBuffer &buffer, void *user) = nullptr;
  void (*keyList)(int32_t keyType, QrKeyBuffer &keys, void *user) = nullptr;
  int32_t (*count)(int32_t keyType, void *user) = nullptr;
  void (*addError)(int32_t code, const char *text, void *user) = nullptr;
};
// The server's public address as the master server sees it (IPv4 in network byte order, the
// port in host order).
using QrPublicAddressCallback = void (*)(uint32_t address, uint16_t port, void *user);
// A client asks, through the master server, to negotiate a path with the cookie.
using QrNatNegotiateCallback = void (*)(int32_t cookie, void *user);

// The kit's NAT detection result: the type (0 no NAT .. 5 symmetric), the promiscuity (0..3),
// the mapping scheme (1..4) and three properties.
struct NatDescription {
  int32_t natType = 0;
  int32_t promiscuity = 0;
  int32_t mappingScheme = 0;
  bool ipRestricted = false;
  bool portRestricted = false;
  bool qr2Compatible = false;
};

// Initialisation results: 0 is success.
constexpr int32_t QrNoError = 0;

class ReportingKit {
public:
  virtual ~ReportingKit() = default;
  // Registers a key of the server under its name.
  virtual void RegisterKey(int32_t key, const char *name) = 0;
  // The master server's host for this run (at most 63 characters).
  virtual void SetMasterServerHost(const char *host) = 0;
  // Starts reporting on the server's socket (-1: none) and port; QrNoError or the kit's error.
  virtual int32_t Init(int socket, int32_t port, const char *gameName, const char *secretKey,
                       bool isPublic, bool natNegotiate, const QrCallbacks &callbacks,
                       void *user) = 0;
  virtual void RegisterNatNegotiateCallback(QrNatNegotiateCallback callback) = 0;
  virtual void RegisterPublicAddressCallback(QrPublicAddressCallback callback) = 0;
  // One step: answers queries, sends heartbeats.
  virtual void Think() = 0;
  // Asks for a state-changed report (the kit limits how often it sends one).
  virtual void SendStateChanged() = 0;
  // Reports the server as exiting and releases the reporting record.
  virtual void Shutdown() = 0;
  // Begins a NAT negotiation on the socket (the kit's negotiation entry).
  virtual NegotiateError BeginNegotiation(int socket, int32_t cookie, int32_t clientIndex,
                                          NegotiateProgressCallback progress,
                                          NegotiateCompletedCallback completed, void *user) = 0;
};

// The installed kit: the one set last, else this build's kit, which reports nowhere.
ReportingKit &GetReportingKit();
// Installs a kit (tests); null goes back to this build's kit.
void SetReportingKit(ReportingKit *kit);

// The kit's identifiers, deployment settings that stay empty in this build: its game name, the
// six-character game key (built at run time into a static buffer) and its numeric game id.
const char *GetMatchmakingGameName();
const char *BuildMatchmakingGameKey();
int32_t GetMatchmakingGameId();
