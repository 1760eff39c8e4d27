#include "network/transport/net_peer_udp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/containers/bit_mask.h"
#include "core/log/net_log.h"
#include "network/transport/net_datagram.h"
#include "network/transport/net_pool.h"
#include "network/transport/test_peer_channel.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

using transporttest::Journal;
using transporttest::LoopbackAddress;
using transporttest::MakeOutgoing;
using transporttest::ScriptedChannel;
using transporttest::ScriptedFactory;

// A UDP socket bound to 127.0.0.1 on a port the system picks.
class TestSocket {
public:
  TestSocket() {
    _fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address = LoopbackAddress(0);
    bind(_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(_fd, reinterpret_cast<sockaddr *>(&address), &length);
    _port = ntohs(address.sin_port);
  }
  ~TestSocket() {
    if (_fd != -1)
      close(_fd);
  }
  // Hands the descriptor over (to a peer, which closes it).
  int Take() {
    int fd = _fd;
    _fd = -1;
    return fd;
  }
  uint16_t Port() const { return _port; }
  sockaddr_in Address() const { return LoopbackAddress(_port); }
  void SendTo(uint16_t port, const std::string &bytes) {
    sockaddr_in to = LoopbackAddress(port);
    ASSERT_EQ(
        sendto(_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
        ssize_t(bytes.size()));
  }
  // The next datagram within two seconds, empty when none comes.
  std::string Receive() {
    pollfd wait{_fd, POLLIN, 0};
    if (poll(&wait, 1, 2000) != 1)
      return {};
    char buffer[4096];
    ssize_t n = recv(_fd, buffer, sizeof(buffer), 0);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }

private:
  int _fd = -1;
  uint16_t _port = 0;
};

// Waits (bounded, 10 s) until the condition holds.
template <class Condition> bool WaitFor(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string &name) {
  return ReadFile(testkit::FixturePath("network/peer_datagrams") + "/" + name);
}

// What the raw handler saw; it takes a datagram when `rawAccepts` is set.
std::atomic<int32_t> RawCalls{0};
std::atomic<uint32_t> RawLastSize{0};
std::atomic<bool> RawAccepts{false};
bool RawHandler(const uint8_t *, uint32_t length, const sockaddr_in &) {
  RawCalls.fetch_add(1);
  RawLastSize.store(length);
  return RawAccepts.load();
}

// The waits of the peer threads, in the journal installed for the test.
std::atomic<Journal *> WaitJournal{nullptr};
std::atomic<uint32_t> WaitPeerId{0xFFFFFFFF};
void RecordWait(uint32_t peerId, int timeoutMs) {
  Journal *journal = WaitJournal.load();
  if (journal && peerId == WaitPeerId.load())
    journal->Add("wait" + std::to_string(timeoutMs));
}

// A working folder with the network log on; a pool whose factory makes scripted channels.
class PeerTest : public testing::Test {
protected:
  PeerTest() {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
    SetNetLogEnabled(true);
    RawCalls = 0;
    RawAccepts = false;
    _pool = new NetPool(_factory, nullptr);
  }
  ~PeerTest() override {
    NetPeerUDP::SetWaitObserverForTesting(nullptr);
    WaitJournal = nullptr;
    _pool = nullptr;
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
  }

  // A running peer on a fresh loopback socket, with a scripted control channel.
  Ref<NetPeerUDP> StartPeer(RawDatagramHandler handler = RawHandler, bool withPool = true) {
    TestSocket socket;
    const uint16_t port = socket.Port();
    Ref<NetPeerUDP> peer =
        new NetPeerUDP(socket.Take(), port, withPool ? _pool.GetRef() : nullptr, handler);
    EXPECT_TRUE(WaitFor([&] { return HasLine(Pe(peer, "list(" + std::to_string(port) + ")")); }));
    return peer;
  }
  ScriptedChannel *Control() { return _factory->lastControl.load(); }

  // The peer lines of the log without their time stamps.
  std::vector<std::string> LogLines(const std::string &prefix = "Pe(") {
    NetLogFlush();
    std::vector<std::string> lines;
    std::istringstream in(_dir.Dir().Read("net.log"));
    for (std::string line; std::getline(in, line);) {
      size_t text = line.find(": " + prefix);
      if (text != std::string::npos)
        lines.push_back(line.substr(text + 2));
    }
    return lines;
  }
  bool HasLine(const std::string &line) {
    for (const std::string &each : LogLines())
      if (each == line)
        return true;
    return false;
  }
  static std::string Pe(NetPeer *peer, const std::string &rest) {
    return "Pe(" + std::to_string(peer->GetId()) + "):" + rest;
  }

  testkit::ScopedWorkingDir _dir;
  Ref<ScriptedFactory> _factory = new ScriptedFactory;
  Ref<NetPool> _pool;
};

// The committed datagrams are what their generator writes, and their checksums are ours.
TEST_F(PeerTest, DatagramFixturesMatchTheIndependentGenerator) {
  const std::string folder = testkit::FixturePath("network/peer_datagrams");
  const char *const names[] = {"valid.bin",           "header_only.bin",        "largest.bin",
                               "control.bin",         "control_guaranteed.bin", "bad_checksum.bin",
                               "length_plus_one.bin", "length_minus_one.bin",   "short.bin",
                               "oversize.bin"};
  testkit::TempDir temp;
  const std::string command =
      "python3 " + folder + "/../../../../network/transport/make_peer_datagrams.py " + temp.Path();
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char *name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(temp.Read(name), ReadFile(folder + "/" + name));
  }

  struct Case {
    const char *name;
    NetDatagramCheck check;
  };
  const Case cases[] = {
      {"valid.bin", NetDatagramCheck::Valid},
      {"header_only.bin", NetDatagramCheck::Valid},
      {"largest.bin", NetDatagramCheck::Valid},
      {"control.bin", NetDatagramCheck::Valid},
      {"bad_checksum.bin", NetDatagramCheck::BadChecksum},
      {"length_plus_one.bin", NetDatagramCheck::BadLength},
      {"length_minus_one.bin", NetDatagramCheck::BadLength},
      {"short.bin", NetDatagramCheck::BadLength},
      {"oversize.bin", NetDatagramCheck::BadLength},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Fixture(c.name);
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    EXPECT_EQ(CheckNetDatagram(data, uint32_t(bytes.size())), c.check);
    if (c.check == NetDatagramCheck::Valid) {
      std::string sealed = bytes;
      NetWriteU32(reinterpret_cast<uint8_t *>(sealed.data()) + 4, 0xDEADBEEF);
      SealNetDatagram(reinterpret_cast<uint8_t *>(sealed.data()), uint32_t(sealed.size()));
      EXPECT_EQ(sealed, bytes);
    }
  }
  // Read as a peer reads it, the oversized datagram is 2047 bytes whose length field says 2048.
  std::string oversize = Fixture("oversize.bin");
  EXPECT_EQ(CheckNetDatagram(reinterpret_cast<const uint8_t *>(oversize.data()), 2047),
            NetDatagramCheck::BadLength);
}

// Every datagram goes where its length, checksum, flags and sender send it.
TEST_F(PeerTest, ReceivedDatagramsAreRoutedByLengthChecksumFlagAndSender) {
  Ref<NetPeerUDP> peer = StartPeer();
  TestSocket known;
  TestSocket unknown;
  Ref<ScriptedChannel> channel = new ScriptedChannel(false, "known");
  ASSERT_EQ(channel->Open(peer, known.Address()), 1);
  ScriptedChannel *control = Control();
  ASSERT_NE(control, nullptr);
  const std::string sentinel = Fixture("header_only.bin");

  enum Target { Channel, ControlChannel, Raw, Nothing };
  struct Case {
    const char *name;
    bool fromKnown;
    Target target;
    bool rawAccepts;
    uint32_t rawSize;
    bool errorLine;
  };
  const Case cases[] = {
      {"valid.bin", true, Channel, false, 0, false},
      {"header_only.bin", true, Channel, false, 0, false},
      {"largest.bin", true, Channel, false, 0, false},
      {"bad_checksum.bin", true, Nothing, false, 0, false},
      {"length_plus_one.bin", true, Raw, false, 100, true},
      {"length_minus_one.bin", true, Raw, true, 100, false},
      {"short.bin", true, Raw, false, 23, true},
      {"oversize.bin", true, Raw, false, 2047, true},
      {"control.bin", true, ControlChannel, false, 0, false},
      {"control_guaranteed.bin", true, ControlChannel, false, 0, false},
      {"valid.bin", false, ControlChannel, false, 0, false},
  };
  const std::string errorLine = Pe(
      peer, "err-l(" + [&] {
        char hex[16];
        snprintf(hex, sizeof(hex), "%x", unsigned(peer->GetSocket()));
        return std::string(hex);
      }() + ",0)");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fromKnown ? " from a channel" : " from a stranger"));
    const int32_t channelBefore = channel->receivedCount;
    const int32_t controlBefore = control->receivedCount;
    const int32_t rawBefore = RawCalls;
    const size_t linesBefore = LogLines().size();
    RawAccepts = c.rawAccepts;
    const std::string bytes = Fixture(c.name);
    (c.fromKnown ? known : unknown).SendTo(peer->GetPort(), bytes);
    // The sentinel comes after it on the same path: once it is in, the case is done.
    known.SendTo(peer->GetPort(), sentinel);
    const int32_t channelExpected = channelBefore + 1 + (c.target == Channel ? 1 : 0);
    ASSERT_TRUE(WaitFor([&] { return channel->receivedCount >= channelExpected; }));
    EXPECT_EQ(channel->receivedCount, channelExpected);
    EXPECT_EQ(control->receivedCount, controlBefore + (c.target == ControlChannel ? 1 : 0));
    EXPECT_EQ(RawCalls, rawBefore + (c.target == Raw ? 1 : 0));
    if (c.target == Raw) {
      EXPECT_EQ(RawLastSize, c.rawSize);
    }
    std::vector<std::string> lines = LogLines();
    std::vector<std::string> added(lines.begin() + std::ptrdiff_t(linesBefore), lines.end());
    EXPECT_EQ(added,
              c.errorLine ? std::vector<std::string>{errorLine} : std::vector<std::string>{});
    if (c.target == Channel) {
      std::vector<std::string> got = channel->Received();
      EXPECT_EQ(got[got.size() - 2], bytes);
      EXPECT_EQ(channel->Senders().back(), known.Port());
    }
    if (c.target == ControlChannel) {
      EXPECT_EQ(control->Received().back(), bytes);
    }
  }
  channel->Close();
}

// Without a control channel a stranger's datagram vanishes.
TEST_F(PeerTest, StrangersDatagramsVanishWithoutAControlChannel) {
  Ref<NetPeerUDP> peer = StartPeer(nullptr, false);
  EXPECT_EQ(peer->GetControlChannel(), nullptr);
  TestSocket known;
  TestSocket stranger;
  Ref<ScriptedChannel> channel = new ScriptedChannel;
  ASSERT_EQ(channel->Open(peer, known.Address()), 1);
  stranger.SendTo(peer->GetPort(), Fixture("valid.bin"));
  stranger.SendTo(peer->GetPort(), Fixture("short.bin"));
  known.SendTo(peer->GetPort(), Fixture("valid.bin"));
  ASSERT_TRUE(WaitFor([&] { return channel->receivedCount == 1; }));
  // Refused by length and no handler to take it: logged.
  size_t errors = 0;
  for (const std::string &line : LogLines())
    errors += line.rfind(Pe(peer, "err-l("), 0) == 0 ? 1 : 0;
  EXPECT_EQ(errors, 1u);
  channel->Close();
}

// Transmissions carry their checksum, alternate between ready channels three per cycle, and the
// wait after a full cycle does not wait while the one after an empty slot waits 5 ms.
TEST_F(PeerTest, ReadyChannelsAlternateThreePerCycle) {
  Journal journal;
  WaitJournal = &journal;
  NetPeerUDP::SetWaitObserverForTesting(RecordWait);
  Ref<NetPeerUDP> peer = StartPeer();
  WaitPeerId = peer->GetId();
  TestSocket sinkA;
  TestSocket sinkB;
  Ref<ScriptedChannel> a = new ScriptedChannel(false, "A");
  Ref<ScriptedChannel> b = new ScriptedChannel(false, "B");
  for (ScriptedChannel *channel : {a.GetRef(), b.GetRef()}) {
    channel->journal = &journal;
    channel->message = MakeOutgoing(200);
  }
  ASSERT_EQ(a->Open(peer, sinkA.Address()), 1);
  ASSERT_EQ(b->Open(peer, sinkB.Address()), 1);
  // Idle first (a 5 ms wait), then both become ready within one transmission phase.
  ASSERT_TRUE(WaitFor([&] {
    std::vector<std::string> entries = journal.Entries();
    return !entries.empty() && entries.back() == "wait5";
  }));
  {
    ScopedLock lock(peer->GetPeerLock());
    a->budget = 5;
    b->budget = 5;
  }
  ASSERT_TRUE(WaitFor([&] { return a->sentCount + b->sentCount == 10; }));
  ASSERT_TRUE(WaitFor([&] { return journal.Entries().back() == "wait5"; }));

  std::vector<std::string> entries = journal.Entries();
  std::vector<std::string> sends;
  std::vector<std::string> pattern;
  for (const std::string &entry : entries) {
    if (entry == "A" || entry == "B")
      sends.push_back(entry);
    if (sends.empty())
      continue;
    pattern.push_back(entry);
  }
  ASSERT_EQ(sends.size(), 10u);
  for (size_t i = 1; i < sends.size(); ++i)
    EXPECT_NE(sends[i], sends[i - 1]) << i;
  // Three sends, a wait of 0; three, 0; three, 0; the last, then waits of 5 ms.
  std::vector<std::string> expected = {"x",     "x", "x", "wait0", "x",     "x", "x",
                                       "wait0", "x", "x", "x",     "wait0", "x", "wait5"};
  pattern.resize(expected.size());
  for (std::string &entry : pattern)
    if (entry == "A" || entry == "B")
      entry = "x";
  EXPECT_EQ(pattern, expected);

  // What left carries a valid checksum, to the channel's distant address.
  std::string wire = sinkA.Receive();
  ASSERT_EQ(wire.size(), 200u);
  EXPECT_EQ(CheckNetDatagram(reinterpret_cast<const uint8_t *>(wire.data()), 200),
            NetDatagramCheck::Valid);
  EXPECT_EQ(sinkB.Receive().size(), 200u);
  // The first send of the burst started a time stamp; the ones after it passed it on.
  EXPECT_GE(a->leavingArguments + b->leavingArguments, 1);
  EXPECT_LT(a->leavingArguments + b->leavingArguments, 10);
  a->Close();
  b->Close();
}

// A ready control channel takes every slot first, to its message's own address.
TEST_F(PeerTest, AReadyControlChannelGoesFirstInEverySlot) {
  Journal journal;
  Ref<NetPeerUDP> peer = StartPeer();
  ScriptedChannel *control = Control();
  TestSocket sinkControl;
  TestSocket sinkA;
  Ref<ScriptedChannel> a = new ScriptedChannel(false, "A");
  a->journal = &journal;
  a->message = MakeOutgoing(64);
  control->journal = &journal;
  Ref<NetMessage> message = MakeOutgoing(80, NetFlagControlChannel);
  message->SetAddress(sinkControl.Address());
  ASSERT_EQ(a->Open(peer, sinkA.Address()), 1);
  {
    ScopedLock lock(peer->GetPeerLock());
    control->message = message;
    control->budget = 4;
    a->budget = 3;
  }
  ASSERT_TRUE(WaitFor([&] { return control->sentCount + a->sentCount == 7; }));
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"control", "control", "control", "control", "A", "A", "A"}));
  std::string wire = sinkControl.Receive();
  ASSERT_EQ(wire.size(), 80u);
  EXPECT_EQ(NetReadU16(reinterpret_cast<const uint8_t *>(wire.data()) + 2), 0x0800);
  EXPECT_EQ(CheckNetDatagram(reinterpret_cast<const uint8_t *>(wire.data()), 80),
            NetDatagramCheck::Valid);
  a->Close();
}

// Statuses after a transmission: 9 the first time, 11 again, 0 when the socket refuses it.
TEST_F(PeerTest, TransmissionSetsTheMessageStatus) {
  Ref<NetPeerUDP> peer = StartPeer();
  TestSocket sink;
  Ref<ScriptedChannel> good = new ScriptedChannel;
  Ref<ScriptedChannel> refused = new ScriptedChannel;
  good->message = MakeOutgoing(50);
  refused->message = MakeOutgoing(50);
  ASSERT_EQ(good->Open(peer, sink.Address()), 1);
  // Port 0 is no destination: the socket refuses it.
  ASSERT_EQ(refused->Open(peer, LoopbackAddress(0)), 1);
  good->budget = 2;
  ASSERT_TRUE(WaitFor([&] { return good->sentCount == 2; }));
  EXPECT_EQ(good->Statuses(),
            (std::vector<int32_t>{NetMessage::StatusSent, NetMessage::StatusResent}));
  refused->budget = 1;
  ASSERT_TRUE(WaitFor([&] { return refused->sentCount == 1; }));
  EXPECT_EQ(refused->Statuses(), std::vector<int32_t>{NetMessage::StatusSendFailed});
  EXPECT_EQ(LogLines().back(), Pe(peer, "err-s(" + std::to_string(EINVAL) + ")"));

  // Outside the thread: a closed peer sends nothing; a length out of range is refused.
  uint8_t header[NetHeaderSize] = {};
  NetWriteU16(header, 23);
  EXPECT_EQ(peer->SendDatagram(header, sink.Address()), 0);
  EXPECT_EQ(LogLines().back(), Pe(peer, "err-s(" + std::to_string(EMSGSIZE) + ")"));
  NetWriteU16(header, 24);
  EXPECT_EQ(peer->SendDatagram(header, sink.Address()), 9);
  good->Close();
  refused->Close();
  peer->Close();
  EXPECT_EQ(peer->SendDatagram(header, sink.Address()), 0);
}

// Housekeeping in cycles 41, 82, 123 (table and control channels), maintenance in 401 and 802
// (table channels only); a busy channel sends three per cycle, so its sends count the cycles.
TEST_F(PeerTest, HousekeepingAndMaintenanceComeEvery41stAnd401stCycle) {
  Ref<NetPeerUDP> peer = StartPeer();
  ScriptedChannel *control = Control();
  TestSocket sink;
  Ref<ScriptedChannel> busy = new ScriptedChannel;
  busy->message = MakeOutgoing(30);
  ASSERT_EQ(busy->Open(peer, sink.Address()), 1);
  {
    // From the next cycle on, three sends per cycle: cycle c ends with 3 * (c - c0) sends.
    ScopedLock lock(peer->GetPeerLock());
    busy->budget = 3 * 900;
  }
  ASSERT_TRUE(WaitFor([&] { return busy->StatusAt().size() >= 2; }));
  std::vector<int32_t> ticks = busy->TicksAt();
  ASSERT_GE(ticks.size(), 19u);
  for (size_t i = 1; i < ticks.size() && ticks[i] < 3 * 900; ++i)
    EXPECT_EQ(ticks[i] - ticks[i - 1], 3 * 41) << i;
  std::vector<int32_t> statuses = busy->StatusAt();
  EXPECT_EQ(statuses[1] - statuses[0], 3 * 401);
  // Cycle 401 comes 360 cycles after cycle 41.
  EXPECT_EQ(statuses[0] - ticks[0], 3 * 360);
  EXPECT_GE(control->TicksAt().size(), ticks.size() - 1);
  EXPECT_TRUE(control->StatusAt().empty());
  busy->Close();
}

// Close ends the thread within a cycle, closes every channel and the socket; a second Close
// finds nothing; the destructor's line counts the channels from before its Close.
TEST_F(PeerTest, CloseEndsTheThreadAndEverything) {
  Ref<NetPeerUDP> peer = StartPeer();
  Ref<ScriptedChannel> control = Control();
  TestSocket one;
  TestSocket two;
  Ref<ScriptedChannel> a = new ScriptedChannel;
  Ref<ScriptedChannel> b = new ScriptedChannel;
  ASSERT_EQ(a->Open(peer, one.Address()), 1);
  ASSERT_EQ(b->Open(peer, two.Address()), 1);
  EXPECT_EQ(b->Open(peer, two.Address()), 0);
  Ref<ScriptedChannel> twin = new ScriptedChannel;
  EXPECT_EQ(twin->Open(peer, two.Address()), 2);
  EXPECT_EQ(peer->GetChannelCount(), 2u);
  EXPECT_EQ(peer->FindChannel(one.Address()).GetRef(), a.GetRef());

  const uint32_t port = peer->GetPort();
  const auto started = std::chrono::steady_clock::now();
  peer->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_FALSE(peer->IsRunning());
  EXPECT_EQ(peer->GetSocket(), -1);
  EXPECT_EQ(peer->GetControlChannel(), nullptr);
  EXPECT_EQ(peer->GetChannelCount(), 0u);
  EXPECT_EQ(a->closes, 1);
  EXPECT_EQ(b->closes, 1);
  EXPECT_EQ(control->closes, 1);
  EXPECT_EQ(LogLines().back(), Pe(peer, "stopl(" + std::to_string(port) + ")"));
  peer->Close();
  EXPECT_EQ(a->closes, 1);

  // A socket of the same port can be bound again.
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in same = LoopbackAddress(uint16_t(port));
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&same), sizeof(same)), 0);
  close(fd);

  // The destructor's line: not running, no socket, the port, no channels.
  Ref<NetPeerUDP> second = StartPeer();
  Ref<ScriptedChannel> c = new ScriptedChannel;
  ASSERT_EQ(c->Open(second, one.Address()), 1);
  const std::string expected = "~(1,0," +
                               [&] {
                                 char hex[16];
                                 snprintf(hex, sizeof(hex), "%x", unsigned(second->GetSocket()));
                                 return std::string(hex);
                               }() +
                               "," + std::to_string(second->GetPort()) + ",1)";
  const std::string line = Pe(second, expected);
  second = nullptr;
  EXPECT_TRUE(HasLine(line));
  EXPECT_EQ(c->closes, 1);
}

// Close from inside a channel's Receive, on the peer thread, does not wait for itself; the
// thread leaves at the end of its cycle and a later release joins it.
TEST_F(PeerTest, CloseFromInsideReceiveNeitherHangsNorLeaks) {
  Ref<NetPeerUDP> peer = StartPeer();
  TestSocket known;
  Ref<ScriptedChannel> channel = new ScriptedChannel;
  NetPeerUDP *raw = peer;
  std::atomic<bool> closed{false};
  // Set before the channel is reachable from the peer thread.
  channel->onReceive = [raw, &closed] {
    raw->Close();
    closed = true;
  };
  ASSERT_EQ(channel->Open(peer, known.Address()), 1);
  const std::string stop = Pe(peer, "stopl(" + std::to_string(peer->GetPort()) + ")");
  known.SendTo(peer->GetPort(), Fixture("valid.bin"));
  ASSERT_TRUE(WaitFor([&] { return HasLine(stop); }));
  EXPECT_TRUE(closed);
  EXPECT_EQ(peer->GetSocket(), -1);
  EXPECT_EQ(channel->closes, 1);
  peer = nullptr;
}

// The last reference dropped inside Receive destroys the peer on its own thread: the thread
// leaves without touching it.
TEST_F(PeerTest, TheLastReleaseInsideReceiveEndsThePeerOnItsThread) {
  TestSocket known;
  Ref<ScriptedChannel> channel = new ScriptedChannel;
  uint32_t id;
  uint16_t port;
  int socket;
  {
    Ref<NetPeerUDP> peer = StartPeer();
    id = peer->GetId();
    port = peer->GetPort();
    socket = peer->GetSocket();
    auto *held = new Ref<NetPeerUDP>(peer);
    channel->onReceive = [held] { delete held; };
    ASSERT_EQ(channel->Open(peer, known.Address()), 1);
    // The pool holds no reference: `held` is the last one once `peer` is gone.
  }
  known.SendTo(port, Fixture("valid.bin"));
  const std::string stop = "Pe(" + std::to_string(id) + "):stopl(" + std::to_string(port) + ")";
  ASSERT_TRUE(WaitFor([&] { return HasLine(stop); }));
  char hex[16];
  snprintf(hex, sizeof(hex), "%x", unsigned(socket));
  EXPECT_TRUE(
      HasLine("Pe(" + std::to_string(id) + "):~(1,0," + hex + "," + std::to_string(port) + ",1)"));
  EXPECT_EQ(channel->closes, 1);
  // The port is free again.
  int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in same = LoopbackAddress(port);
  EXPECT_TRUE(
      WaitFor([&] { return bind(fd, reinterpret_cast<sockaddr *>(&same), sizeof(same)) == 0; }));
  close(fd);
}

// Reopen rebuilds the socket on the same port and the thread reads the new one.
TEST_F(PeerTest, ReopenBindsANewSocketToTheSamePort) {
  Ref<NetPeerUDP> socketless = new NetPeerUDP(-1, 0, nullptr, nullptr);
  EXPECT_FALSE(socketless->Reopen());
  EXPECT_EQ(socketless->GetSocket(), -1);

  PeerSocketParams params;
  params.bindAddress = htonl(0x7F000001);
  TestSocket socket;
  const uint16_t port = socket.Port();
  Ref<NetPeerUDP> peer = new NetPeerUDP(socket.Take(), port, _pool, nullptr, params);
  TestSocket known;
  Ref<ScriptedChannel> channel = new ScriptedChannel;
  ASSERT_EQ(channel->Open(peer, known.Address()), 1);
  ASSERT_TRUE(peer->Reopen());
  EXPECT_NE(peer->GetSocket(), -1);
  EXPECT_EQ(peer->GetPort(), port);
  known.SendTo(port, Fixture("valid.bin"));
  EXPECT_TRUE(WaitFor([&] { return channel->receivedCount >= 1; }));
  channel->Close();
}

// Table operations outside the thread: ids count up, keys, replacements, statistics record.
TEST_F(PeerTest, ChannelTableAndPeerValues) {
  Ref<NetPeerUDP> first = new NetPeerUDP(-1, 0, nullptr, nullptr);
  Ref<NetPeerUDP> second = new NetPeerUDP(-1, 0, nullptr, nullptr);
  EXPECT_EQ(second->GetId(), first->GetId() + 1);
  EXPECT_FALSE(first->IsRunning());
  EXPECT_EQ(first->GetMaxPayload(), 1438u);
  EXPECT_EQ(first->FindChannel(LoopbackAddress(5)).GetRef(), nullptr);
  EXPECT_FALSE(first->AddChannel(LoopbackAddress(5), nullptr));

  Ref<ScriptedChannel> a = new ScriptedChannel;
  Ref<ScriptedChannel> b = new ScriptedChannel;
  ASSERT_EQ(a->Open(first, LoopbackAddress(5)), 1);
  EXPECT_EQ(b->Open(first, LoopbackAddress(5)), 2);
  EXPECT_EQ(first->FindChannel(LoopbackAddress(5)).GetRef(), a.GetRef());
  // A channel that holds no entry does not take another's entry with it.
  b->SetAddress(LoopbackAddress(5));
  first->RemoveChannel(b);
  EXPECT_EQ(first->FindChannel(LoopbackAddress(5)).GetRef(), a.GetRef());
  // The key is port and address: the same port on another host is another channel.
  ASSERT_EQ(b->Open(first, LoopbackAddress(5, 0x7F000002)), 1);
  EXPECT_EQ(first->GetChannelCount(), 2u);
  ASSERT_EQ(b->ChangeAddress(LoopbackAddress(6)), 1);
  EXPECT_EQ(first->FindChannel(LoopbackAddress(6)).GetRef(), b.GetRef());
  EXPECT_EQ(first->FindChannel(LoopbackAddress(5, 0x7F000002)).GetRef(), nullptr);
  first->DropAllQueues();
  EXPECT_EQ(a->cancels, 1);
  EXPECT_EQ(b->cancels, 1);

  SendConditions record;
  record.size = 7;
  record.channels = 3;
  EXPECT_EQ(first->InitStatistics(&record), 24);
  EXPECT_EQ(record.size, 24u);
  EXPECT_EQ(record.channels, 0u);
  EXPECT_EQ(first->InitStatistics(nullptr), 24);

  // "maxPacketSize" is kept in 576..2075.
  struct Case {
    uint32_t asked;
    uint32_t payload;
  };
  for (const Case &c :
       {Case{1490, 1438}, Case{10, 576 - 52}, Case{4000, 2075 - 52}, Case{2075, 2023}}) {
    SCOPED_TRACE(c.asked);
    PeerSocketParams params;
    params.maxPacketSize = c.asked;
    Ref<NetPeerUDP> peer = new NetPeerUDP(-1, 0, nullptr, nullptr, params);
    EXPECT_EQ(peer->GetMaxPayload(), c.payload);
  }
  char text[32];
  Ref<NetPeerUDP> ported = new NetPeerUDP(-1, 2302, nullptr, nullptr);
  std::string address = ported->GetAddressText(text, sizeof(text));
  EXPECT_EQ(address.substr(address.find(':')), ":2302");
  a->Close();
  b->Close();
}

} // namespace
