#include "tools/nettest_commands.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/log/clock.h"
#include "core/log/clock_helpers.h"
#include "core/log/clock_testing.h"
#include "core/threads/critical_section.h"
#include "network/channel/net_channel_basic.h"
#include "network/channel/peer_channel_factory_udp.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"
#include "network/transport/net_peer_udp.h"
#include "network/transport/net_pool.h"
#include "network/transport/silent_peer.h"

namespace {

// The run's time: stands still until the harness moves it.
class VirtualClock final : public IClock {
public:
  int64_t Now() override { return _now.load(); }
  void Sleep(uint32_t ms) override { _now.fetch_add(int64_t(ms) * 1000); }
  void LocalTime(int64_t seconds, tm &out) override {
    time_t t = time_t(seconds);
    gmtime_r(&t, &out);
  }
  void Advance(int64_t micros) { _now.fetch_add(micros); }

private:
  std::atomic<int64_t> _now{1000000000LL * 1000000};
};

// Repeatable pseudo-random numbers (splitmix64).
class Random {
public:
  explicit Random(uint64_t seed) : _state(seed) {}
  uint64_t Next() {
    uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
  uint32_t Below(uint32_t n) { return n ? uint32_t(Next() % n) : 0; }

private:
  uint64_t _state;
};

// Loss, duplication, reordering and delay, all from one seeded generator.
class FakeWire final : public NettestWire {
public:
  FakeWire(uint64_t seed, double loss, double dup, bool reorder, int64_t delay)
      : _random(seed), _loss(loss), _dup(dup), _reorder(reorder), _delay(delay) {}

  void Send(int from, const uint8_t *datagram, uint32_t length, int64_t now) override {
    if (_random.Unit() < _loss)
      return;
    const int copies = _random.Unit() < _dup ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      int64_t due = now + _delay;
      if (_reorder)
        due += int64_t(_random.Below(uint32_t(2 * _delay + 1)));
      _flights[1 - from].push_back(
          {due, _order++, std::vector<uint8_t>(datagram, datagram + length)});
    }
  }

  bool Receive(int to, int64_t now, std::vector<uint8_t> &out) override {
    std::vector<Flight> &flights = _flights[to];
    size_t best = flights.size();
    for (size_t i = 0; i < flights.size(); ++i) {
      if (flights[i].due > now)
        continue;
      if (best == flights.size() || flights[i].due < flights[best].due ||
          (flights[i].due == flights[best].due && flights[i].order < flights[best].order))
        best = i;
    }
    if (best == flights.size())
      return false;
    out = std::move(flights[best].bytes);
    flights[best] = std::move(flights.back());
    flights.pop_back();
    return true;
  }

private:
  struct Flight {
    int64_t due;
    uint64_t order;
    std::vector<uint8_t> bytes;
  };
  Random _random;
  double _loss;
  double _dup;
  bool _reorder;
  int64_t _delay;
  uint64_t _order = 0;
  std::vector<Flight> _flights[2];
};

struct Options {
  uint64_t seed = 1;
  double loss = 0;
  double dup = 0;
  bool reorder = false;
  uint32_t delayMs = 20;
  uint32_t msgs = 1000;
  uint32_t maxSize = 200;
  uint32_t maxSeconds = 3600;
  bool maxSecondsGiven = false;
  bool udp = false;
  bool wireGiven = false;
};

// Message classes; the data starts {class, end, sequence number}, then bytes made from them.
enum Class : uint8_t { Normal = 0, Urgent = 1, Plain = 2 };
constexpr uint32_t MinData = 12;

uint8_t FillByte(uint32_t sequence, uint32_t i) { return uint8_t(sequence * 31 + i * 7 + 1); }

// What one end received, written by the thread that runs its channel (the harness, or the
// end's peer thread over UDP) under `lock`.
struct EndLog {
  CriticalSection lock;
  std::vector<uint32_t> received[3];
  uint32_t corrupt = 0;
  uint32_t overtakes = 0;
};

struct Sent {
  std::atomic<uint32_t> count[3] = {0, 0, 0};
};

int32_t OnDelivery(NetMessage *message, int32_t event, uintptr_t data) {
  EndLog *log = reinterpret_cast<EndLog *>(data);
  if (event == NetMessage::StatusReceived) {
    ScopedLock lock(log->lock);
    const uint32_t size = message->GetDataLength();
    const uint8_t *bytes = message->GetData();
    if (size < MinData || bytes[0] > Plain) {
      ++log->corrupt;
    } else {
      const uint32_t sequence = NetReadU32(bytes + 8);
      bool intact = true;
      for (uint32_t i = MinData; i < size; ++i)
        intact = intact && bytes[i] == FillByte(sequence, i);
      if (!intact)
        ++log->corrupt;
      log->received[bytes[0]].push_back(sequence);
    }
  }
  // Not recycled here: the channel still writes the callback's answer into the message after
  // this returns, so it goes back with the pool's collection of unreturned messages.
  return NetMessage::NoMoreEvents;
}

bool ParseNumber(const char *text, double &out) {
  char *end = nullptr;
  out = strtod(text, &end);
  return end && end != text && *end == 0;
}

// The default bound of a loopback run, in real seconds.
constexpr uint32_t UdpDefaultSeconds = 300;

// Messages each end sends per cycle: more than the bandwidth carries, so queues build up.
constexpr uint32_t MessagesPerCycle = 4;

// The producer and the channels' thread move in step: message i is sent in cycle
// i / MessagesPerCycle, so a run does not depend on how the two threads are scheduled.
struct Pace {
  std::atomic<uint64_t> cycle{0};
  std::atomic<uint32_t> produced{0};
  std::atomic<bool> done{false};
};

// Sends `options.msgs` messages on each end, alternating ends, from the producer thread.
void Produce(const Options &options, NetChannelBasic *const ends[2], Sent sent[2], Pace &pace) {
  Random random(options.seed * 7919 + 17);
  for (uint32_t i = 0; i < options.msgs; ++i) {
    while (pace.cycle.load(std::memory_order_acquire) < i / MessagesPerCycle)
      std::this_thread::yield();
    for (int e = 0; e < 2; ++e) {
      const uint32_t pick = random.Below(100);
      const Class kind = pick < 45 ? Normal : (pick < 55 ? Urgent : Plain);
      const uint32_t size = MinData + random.Below(options.maxSize - MinData + 1);
      NetChannelBasic *channel = ends[e];
      Ref<NetMessage> message = GetNetMessagePool()->NewMessage(size, channel);
      if (message)
        message->SetDataLength(size);
      uint8_t *bytes = message ? message->GetData() : nullptr;
      if (bytes == nullptr) {
        fprintf(stderr, "nettest: the message pool gave no message of %u bytes\n", size);
        abort();
      }
      const uint32_t sequence = sent[e].count[kind].load(std::memory_order_relaxed);
      memset(bytes, 0, MinData);
      bytes[0] = kind;
      bytes[4] = uint8_t(e);
      NetWriteU32(bytes + 8, sequence);
      for (uint32_t b = MinData; b < size; ++b)
        bytes[b] = FillByte(sequence, b);
      if (kind == Plain) {
        channel->Send(message, false);
      } else {
        message->SetFlags(0xFFFF,
                          uint16_t(NetFlagGuaranteed | (kind == Urgent ? NetFlagUrgent : 0)));
        // Linking reads the predecessor's serial, which the transmitting thread writes under
        // the channel lock: link and queue under it too.
        ScopedLock lock(channel->GetChannelLock());
        message->LinkToPredecessor();
        channel->Send(message, false);
      }
      sent[e].count[kind].store(sequence + 1, std::memory_order_release);
    }
    pace.produced.store(i + 1, std::memory_order_release);
  }
  pace.done.store(true, std::memory_order_release);
}

// One transmission pass of one end: up to three datagrams, as the peer thread sends them.
void TransmitPass(NetChannelBasic *channel, int from, NettestWire &wire) {
  SendConditions conditions;
  channel->AddQueueCounts(conditions);
  int64_t previous = 0;
  for (int k = 0; k < 3 && channel->PickNext(&conditions); ++k) {
    previous = channel->DatagramLeaving(previous);
    NetMessage *message = channel->GetInTransmission();
    const uint8_t *header = message->GetHeader();
    wire.Send(from, header, NetReadU16(header + NetHeaderLengthOffset), previous);
    message->status = message->status == NetMessage::StatusSending ? NetMessage::StatusSent
                                                                   : NetMessage::StatusResent;
    channel->MessageSent();
  }
}

bool Complete(EndLog logs[2], Sent sent[2]) {
  for (int e = 0; e < 2; ++e) {
    ScopedLock lock(logs[1 - e].lock);
    for (int kind : {Normal, Urgent})
      if (logs[1 - e].received[kind].size() < sent[e].count[kind].load(std::memory_order_acquire))
        return false;
  }
  return true;
}

// How a run ended.
struct Outcome {
  bool finished = false;
  // Seconds of run time (virtual on the fake wire, real over UDP).
  double seconds = 0;
  uint64_t cycles = 0;
  // A setup step that failed, or null.
  const char *setupFailure = nullptr;
};

// Runs the pair over the fake wire on a virtual clock, the calling thread driving both ends.
void RunFakeWire(const Options &options, EndLog logs[2], Sent sent[2], Outcome &outcome) {
  VirtualClock clock;
  IClock *previousClock = SetClockForTesting(&clock);
  {
    FakeWire wire(options.seed, options.loss, options.dup, options.reorder,
                  int64_t(options.delayMs) * 1000);
    Ref<SilentPeer> peers[2] = {Ref<SilentPeer>(new SilentPeer(2302, 0x7F000001)),
                                Ref<SilentPeer>(new SilentPeer(2402, 0x7F000001))};
    sockaddr_in addresses[2];
    for (int e = 0; e < 2; ++e)
      peers[e]->GetLocalAddress(addresses[e]);
    Ref<NetChannelBasic> ends[2] = {Ref<NetChannelBasic>(new NetChannelBasic(false)),
                                    Ref<NetChannelBasic>(new NetChannelBasic(false))};
    for (int e = 0; e < 2; ++e) {
      ends[e]->Open(peers[e], addresses[1 - e]);
      ends[e]->SetReceiveCallback(&OnDelivery, reinterpret_cast<uintptr_t>(&logs[e]));
    }
    Pace pace;
    NetChannelBasic *const channels[2] = {ends[0], ends[1]};
    std::thread producer(Produce, std::cref(options), channels, sent, std::ref(pace));

    const int64_t start = TimeMicrosecondsNow();
    const int64_t limit = int64_t(options.maxSeconds) * 1000000;
    std::vector<uint8_t> datagram;
    uint64_t cycle = 0;
    while (TimeMicrosecondsNow() - start < limit) {
      const uint64_t due = cycle * MessagesPerCycle;
      while (!pace.done.load(std::memory_order_acquire) &&
             pace.produced.load(std::memory_order_acquire) < due)
        std::this_thread::yield();
      const int64_t now = TimeMicrosecondsNow();
      for (int e = 0; e < 2; ++e) {
        const size_t normalBefore = logs[e].received[Normal].size();
        const size_t urgentBefore = logs[e].received[Urgent].size();
        while (wire.Receive(e, now, datagram))
          ends[e]->Receive(datagram.data(), addresses[1 - e]);
        // Delivered in the other class only: the classes did not wait for each other.
        const bool normalMoved = logs[e].received[Normal].size() != normalBefore;
        const bool urgentMoved = logs[e].received[Urgent].size() != urgentBefore;
        if (normalMoved != urgentMoved)
          ++logs[e].overtakes;
      }
      for (int e = 0; e < 2; ++e)
        TransmitPass(ends[e], e, wire);
      pace.cycle.store(++cycle, std::memory_order_release);
      for (int e = 0; e < 2; ++e) {
        if (cycle % 41 == 0)
          ends[e]->Tick();
        if (cycle % 401 == 0)
          ends[e]->SendStatus(now);
      }
      clock.Advance(1000);
      if (pace.done.load(std::memory_order_acquire) && Complete(logs, sent)) {
        outcome.finished = true;
        break;
      }
    }
    // A run stopped by its time limit lets the producer finish.
    pace.cycle.store(UINT64_MAX / 2, std::memory_order_release);
    producer.join();
    outcome.seconds = double(TimeMicrosecondsNow() - start) * 0.000001;
    outcome.cycles = cycle;
    for (int e = 0; e < 2; ++e)
      ends[e]->Close();
  }
  SetClockForTesting(previousClock);
}

// A UDP socket bound to 127.0.0.1 on a port the system picks, with the port read back; -1
// when none could be made.
int BindLoopback(uint16_t &port) {
  const int socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == -1)
    return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = 0;
  local.sin_addr.s_addr = htonl(0x7F000001);
  socklen_t length = sizeof(local);
  if (bind(socket, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
    close(socket);
    return -1;
  }
  port = ntohs(local.sin_port);
  return socket;
}

// Runs the pair over two UDP peers on loopback with the real clock: each end's peer thread
// transmits, receives and ticks its channel; the calling thread paces the producer (the same
// messages per millisecond as a fake-wire cycle) and watches for completion.
void RunUdp(const Options &options, EndLog logs[2], Sent sent[2], Outcome &outcome) {
  Ref<NetPool> pool = new NetPool(new PeerChannelFactoryUDP, nullptr);
  Ref<NetPeerUDP> peers[2];
  uint16_t ports[2] = {0, 0};
  for (int e = 0; e < 2 && !outcome.setupFailure; ++e) {
    const int socket = BindLoopback(ports[e]);
    if (socket == -1)
      outcome.setupFailure = "no UDP socket on 127.0.0.1";
    else
      peers[e] = new NetPeerUDP(socket, ports[e], pool, nullptr);
  }
  Ref<NetChannelBasic> ends[2];
  for (int e = 0; e < 2 && !outcome.setupFailure; ++e) {
    ends[e] = new NetChannelBasic(false);
    // Set before the channel joins the peer's table: its thread may deliver at once.
    ends[e]->SetReceiveCallback(&OnDelivery, reinterpret_cast<uintptr_t>(&logs[e]));
    sockaddr_in distant{};
    distant.sin_family = AF_INET;
    distant.sin_port = htons(ports[1 - e]);
    distant.sin_addr.s_addr = htonl(0x7F000001);
    if (ends[e]->Open(peers[e], distant) != 1)
      outcome.setupFailure = "a channel did not open on its peer";
  }
  if (!outcome.setupFailure) {
    Pace pace;
    NetChannelBasic *const channels[2] = {ends[0], ends[1]};
    std::thread producer(Produce, std::cref(options), channels, sent, std::ref(pace));
    const int64_t start = TimeMicrosecondsNow();
    const int64_t limit = int64_t(options.maxSeconds) * 1000000;
    for (int64_t elapsed = 0; elapsed < limit; elapsed = TimeMicrosecondsNow() - start) {
      pace.cycle.store(uint64_t(elapsed / 1000) + 1, std::memory_order_release);
      if (pace.done.load(std::memory_order_acquire) && Complete(logs, sent)) {
        outcome.finished = true;
        break;
      }
      SleepMs(1);
    }
    pace.cycle.store(UINT64_MAX / 2, std::memory_order_release);
    producer.join();
    outcome.seconds = double(TimeMicrosecondsNow() - start) * 0.000001;
  }
  // The peers' threads end before the logs are read.
  for (int e = 0; e < 2; ++e)
    if (ends[e])
      ends[e]->Close();
  for (int e = 0; e < 2; ++e)
    if (peers[e])
      peers[e]->Close();
}

// Prints what each end sent and received and every broken promise; answers the exit status.
int Report(const Options &options, EndLog logs[2], Sent sent[2], const Outcome &outcome,
           FILE *out) {
  if (outcome.setupFailure) {
    fprintf(out, "FAIL: %s\n", outcome.setupFailure);
    return 1;
  }
  int result = 0;
  for (int e = 0; e < 2; ++e) {
    const EndLog &log = logs[1 - e];
    uint32_t counts[3];
    for (int kind = 0; kind < 3; ++kind)
      counts[kind] = sent[e].count[kind].load();
    fprintf(out, "end %d sent %u normal, %u urgent, %u non-guaranteed\n", e, counts[Normal],
            counts[Urgent], counts[Plain]);
    fprintf(out, "end %d received %zu normal, %zu urgent, %zu non-guaranteed", 1 - e,
            log.received[Normal].size(), log.received[Urgent].size(), log.received[Plain].size());
    // Only the fake wire's single thread sees each delivery pass as a whole.
    if (!options.udp)
      fprintf(out, ", %u class moves alone", log.overtakes);
    fprintf(out, "\n");
    for (int kind : {Normal, Urgent}) {
      const char *name = kind == Normal ? "normal" : "urgent";
      const std::vector<uint32_t> &got = log.received[kind];
      bool inOrder = got.size() == counts[kind];
      for (size_t i = 0; inOrder && i < got.size(); ++i)
        inOrder = got[i] == i;
      if (!inOrder) {
        fprintf(out, "FAIL: end %d's %s messages not delivered exactly once in order\n", e, name);
        result = 1;
      }
    }
    std::vector<uint8_t> seen(counts[Plain], 0);
    for (uint32_t sequence : log.received[Plain]) {
      if (sequence >= counts[Plain] || seen[sequence]++) {
        fprintf(out, "FAIL: end %d's non-guaranteed message %u delivered twice or unknown\n", e,
                sequence);
        result = 1;
      }
    }
    if (log.corrupt) {
      fprintf(out, "FAIL: end %d delivered %u changed payloads\n", 1 - e, log.corrupt);
      result = 1;
    }
  }
  if (!outcome.finished) {
    fprintf(out, "FAIL: not complete after %.1f s\n", outcome.seconds);
    result = 1;
  }
  if (options.udp)
    fprintf(out, "loopback time %.1f s\n", outcome.seconds);
  else
    fprintf(out, "virtual time %.1f s, %llu cycles\n", outcome.seconds,
            (unsigned long long)outcome.cycles);
  return result;
}

int RunPair(const Options &options, FILE *out) {
  const bool ownPool = GetNetMessagePool() == nullptr;
  if (ownPool)
    InitNetMessagePool();
  int result = 0;
  {
    EndLog logs[2];
    Sent sent[2];
    Outcome outcome;
    if (options.udp)
      RunUdp(options, logs, sent, outcome);
    else
      RunFakeWire(options, logs, sent, outcome);
    result = Report(options, logs, sent, outcome, out);
  }
  if (ownPool)
    ExitNetMessagePool();
  return result;
}

} // namespace

int NettestUsage(FILE *err) {
  fprintf(err, "usage: nettest pair [--seed N] [--loss P] [--dup P] [--reorder] [--delay MS]\n"
               "                    [--msgs N] [--max-size BYTES] [--max-seconds S]\n"
               "       nettest pair --udp [--seed N] [--msgs N] [--max-size BYTES]\n"
               "                    [--max-seconds S]\n"
               "       nettest connect [ADDRESS] [--port N] [--ip A] [--key K] [--name TEXT]\n"
               "                       [--password TEXT] [--version N] [--mods TEXT]\n"
               "       nettest enum [ADDRESS] [--port N] [--ip A] [--key K] [--seconds S]\n");
  return 2;
}

int RunNettest(int argc, char **argv, FILE *out, FILE *err) {
  if (argc >= 2 && strcmp(argv[1], "connect") == 0)
    return RunNettestConnect(argc, argv, out, err);
  if (argc >= 2 && strcmp(argv[1], "enum") == 0)
    return RunNettestEnum(argc, argv, out, err);
  if (argc < 2 || strcmp(argv[1], "pair") != 0)
    return NettestUsage(err);
  Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--reorder") {
      options.reorder = true;
      options.wireGiven = true;
      continue;
    }
    if (arg == "--udp") {
      options.udp = true;
      continue;
    }
    double value = 0;
    if (i + 1 >= argc || !ParseNumber(argv[i + 1], value) || value < 0)
      return NettestUsage(err);
    ++i;
    if (arg == "--loss" || arg == "--dup" || arg == "--delay")
      options.wireGiven = true;
    if (arg == "--seed")
      options.seed = uint64_t(value);
    else if (arg == "--loss" && value < 1)
      options.loss = value;
    else if (arg == "--dup" && value <= 1)
      options.dup = value;
    else if (arg == "--delay" && value <= 10000)
      options.delayMs = uint32_t(value);
    else if (arg == "--msgs" && value <= 10000000)
      options.msgs = uint32_t(value);
    else if (arg == "--max-size" && value >= MinData && value <= 1438)
      options.maxSize = uint32_t(value);
    else if (arg == "--max-seconds" && value >= 1 && value <= 1000000) {
      options.maxSeconds = uint32_t(value);
      options.maxSecondsGiven = true;
    } else
      return NettestUsage(err);
  }
  // Loopback has no loss, duplication or delay to set, and runs in real time.
  if (options.udp && options.wireGiven)
    return NettestUsage(err);
  if (options.udp && !options.maxSecondsGiven)
    options.maxSeconds = UdpDefaultSeconds;
  return RunPair(options, out);
}
