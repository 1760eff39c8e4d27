// `NetSessionEnum`: finds session servers on the local network and at given addresses. It sends
// `EnumRequest`s from the client peer's control channel to the fifteen candidate ports of each
// target, keeps the `SessionDescription` answers in a table of at most 16 sessions with a
// smoothed ping, forgets sessions silent for 15 s and copies the table into `SessionInfo`s.
//
// Threads: `OnAnswer` runs on the client peer's network thread, everything else on the main
// thread. The enumerator lock guards the count and the table and is held only while they are
// read or changed (after the global session lock and the client peer's lock in the order).
#pragma once

#include <atomic>
#include <cstdint>
#include <netinet/in.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/threads/critical_section.h"
#include "network/session/net_transp.h"
#include "network/session/session_messages.h"
#include "network/transport/net_message.h"

class NetSessionEnum : public NetTranspSessionEnum {
public:
  static constexpr int32_t MaxSessions = 16;
  // Candidate ports of a target: port + 12 * k for k below this.
  static constexpr uint32_t PortsPerTarget = 15;
  static constexpr uint32_t PortStep = 12;
  // A target that answered less than this many ms ago is not asked again.
  static constexpr uint32_t AskAgainMs = 4000;
  // An entry silent for longer than this many ms goes at the next `GetSessions`.
  static constexpr uint32_t ExpiryMs = 15000;
  static constexpr uint16_t RequestFlags = 0x0801;

  // Registers itself as the current enumerator (which builds the pool and the client peer).
  NetSessionEnum();
  // Unregisters (waiting for answers being handled) and forgets every session.
  ~NetSessionEnum() override;
  NetSessionEnum(const NetSessionEnum &) = delete;
  NetSessionEnum &operator=(const NetSessionEnum &) = delete;

  // Keeps the key every request carries and registers as the current enumerator; true.
  bool Init(uint32_t applicationKey) override;
  bool IsSearching() const override { return _searching.load(); }
  // Starts (or repeats) a search: at "host[:port]" when the address is given, else on the
  // broadcast address and this machine's address, then at each extra host. Targets that
  // answered less than 4 s ago are not asked. True when any request went out; false with
  // "Error: createPeer failed" in the report log without a client peer.
  bool StartEnumHosts(const RefString &address, int32_t port,
                      const AutoArray<EnumExtraHost> *extraHosts = nullptr) override;
  void StopEnumHosts() override { _searching.store(false); }
  int32_t NSessions() override;
  // Drops the entries silent for more than 15 s, then fills `out` with one element per entry.
  void GetSessions(AutoArray<SessionInfo> &out) override;
  // "%s:%d" of the host (empty when null) and the port.
  RefString GetAddressText(const RefString &host, int32_t port) override {
    return FormatAddressText(host, port);
  }
  static RefString FormatAddressText(const RefString &host, int32_t port);
  // Stops searching and forgets every session.
  void RemoveSessions();

  // The handler of the client peer's control channel: takes the answers of the current
  // enumerator; every other message is left alone.
  static int32_t OnAnswer(NetMessage *message, int32_t event, uintptr_t context);

  // The address (network order) the search without an address broadcasts to; 255.255.255.255
  // unless a test points it at a loopback address.
  static void SetBroadcastAddress(uint32_t address);

private:
  // An answer as the table keeps it, with where and when it came from.
  struct Entry {
    SessionDescription description;
    char addressText[32];
    uint32_t address;    // IPv4, network order
    uint32_t lastAnswer; // ms of the clock
    uint32_t ping;       // smoothed round trip, ms
  };

  // False when an entry of the target's address on one of its candidate ports answered less
  // than 4 s ago.
  bool MayAsk(const sockaddr_in &target);
  // The 15 requests to the target's candidate ports; true when the target may be asked.
  bool AskTarget(NetChannel *control, const sockaddr_in &target);
  void TakeAnswer(NetMessage *message);

  int32_t _count = 0;
  Entry _sessions[MaxSessions] = {};
  CriticalSection _lock;
  std::atomic<bool> _searching{false};
  uint32_t _applicationKey = 0;
};
