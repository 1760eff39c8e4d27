// netprobe against a session server in this process: a stand-in built from the session server
// and a server-side message component, stepped from the probe's own loop.
#include "tools/netprobe/netprobe_commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/log/clock.h"
#include "files/fileserver/file_server.h"
#include "files/signatures/data_signature.h"
#include "files/signatures/hash_writer.h"
#include "network/component/test_components.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/integrity_answer.h"
#include "network/payload/signature_messages.h"
#include "network/server/network_server.h"
#include "network/session/net_server.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/fake_clock.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"
#include "testing/tool_runner.h"

namespace {

// Sends every new player the formats of types 4..272 and its type 2, answers a chat line with
// "echo: " and the text, kicks a login with the id "999" (transport reason 3), and on request
// sends a file.
class ServerStandIn : public testkit::TestComponent {
public:
  explicit ServerStandIn(NetServer &session) : TestComponent(nullptr, true), _session(session) {}

  bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                int32_t flags) override {
    uint32_t id = 0;
    const bool sent = _session.SendMsg(uint32_t(to), frame.GetData(), frame.GetSize(), id,
                                       flags & (NetServer::SendGuaranteed | NetServer::SendUrgent));
    messageId = sent ? int32_t(id) : -1;
    return sent;
  }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    SendMsgNow(to, message, type, MsgGuaranteed);
  }

  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override {
    TestComponent::OnMessage(from, message, type);
    // The answers go on to the server that judges them.
    if (judge != nullptr &&
        (type == DataSignatureAnswerMessage::TypeId || type == FileSignatureAnswerMessage::TypeId ||
         type == IntegrityAnswerMessage::TypeId || type == HackedDataMessage::TypeId))
      judge->OnMessage(from, message, type);
    if (type == NetworkMessageLogin::TypeId &&
        std::strcmp(static_cast<NetworkMessageLogin &>(*message).id.Data(), "999") == 0)
      _session.KickOff(uint32_t(from), 3, "banned");
    if (type != NetworkMessageChat::TypeId)
      return;
    Ref<NetworkMessage> reply = CreateNetworkMessage(NetworkMessageChat::TypeId);
    auto &chat = static_cast<NetworkMessageChat &>(*reply);
    chat.channel = 3;
    chat.text = RefString(
        ("echo: " + std::string(static_cast<NetworkMessageChat &>(*message).text.Data())).c_str());
    SendMsgNow(from, reply.GetRef(), NetworkMessageChat::TypeId, MsgGuaranteed);
  }

  void Step() {
    _session.ProcessPlayers(
        [](uint32_t playerId, bool, bool, const char *name, const char *, uint32_t, void *context) {
          static_cast<ServerStandIn *>(context)->Welcome(playerId, name);
        },
        [](uint32_t, void *) {}, this);
    _session.ProcessUserMessages(
        [](uint32_t playerId, const uint8_t *data, uint32_t size, void *context) {
          NetworkMessageRaw in(data, int32_t(size));
          static_cast<ServerStandIn *>(context)->DecodeMessage(int32_t(playerId), in);
        },
        this);
  }

  // The type whose format goes out with its last item missing (-1: none).
  int32_t alteredFormat = -1;
  // Signature and integrity questions sent to every new player after his welcome.
  bool askQuestions = false;
  // A server (without a session of its own) that gets every new player and judges his
  // signature answers; it asks for the bank list itself.
  NetworkServerImpl *judge = nullptr;
  // A local file sent to every new player as "$\squads\x\p.paa" (empty: none).
  std::string fileToSend;

private:
  void Welcome(uint32_t player, const char *name) {
    const int32_t to = int32_t(player);
    for (int32_t type = 4; type < NetworkMessageTypeCount; ++type) {
      Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageMsgFormat::TypeId);
      auto &format = static_cast<NetworkMessageMsgFormat &>(*message);
      format.index = type;
      NetworkMessageContext context(message.GetRef(), this, true);
      ASSERT_EQ(MessageFormats[type]->TransferMsg(context), 0);
      if (type == alteredFormat)
        format.items.Resize(format.items.Size() - 1);
      SendMsgNow(to, message.GetRef(), NetworkMessageMsgFormat::TypeId, MsgGuaranteed);
    }
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessagePlayer::TypeId);
    auto &welcome = static_cast<NetworkMessagePlayer &>(*message);
    welcome.player = to;
    welcome.name = RefString(name);
    SendMsgNow(to, message.GetRef(), NetworkMessagePlayer::TypeId, MsgGuaranteed);
    if (!fileToSend.empty())
      NetworkComponent::SendFile(to, RefString("$\\squads\\x\\p.paa"),
                                 RefString(fileToSend.c_str()));
    if (judge != nullptr) {
      judge->OnNewPlayer(to, 0, RefString(name), 0);
      PlayerIdentity identity;
      identity.dpnid = to;
      identity.playerid = 7;
      judge->GetIdentities().Add(identity);
      judge->RequestBankList(*judge->FindPlayerInfo(to));
      DataSignatureAskMessage all;
      SendMsg(to, &all, MsgGuaranteed);
      DataSignatureAskMessage list;
      list.index = 20670;
      SendMsg(to, &list, MsgGuaranteed);
    }
    if (askQuestions) {
      DataSignatureAskMessage all;
      SendMsg(to, &all, MsgGuaranteed);
      DataSignatureAskMessage one;
      one.index = 20670;
      one.level = 1;
      SendMsg(to, &one, MsgGuaranteed);
      FileSignatureAskMessage file;
      file.file = RefString("probe\\b03\\data\\f03.sqf");
      file.level = 2;
      SendMsg(to, &file, MsgGuaranteed);
      file.file = RefString("elsewhere\\x.sqf");
      SendMsg(to, &file, MsgGuaranteed);
      IntegrityQuestionMessage question;
      question.id = 7;
      question.type = 2;
      question.name = RefString("up.bin");
      question.size = 0x7FFFFFFF;
      SendMsg(to, &question, MsgGuaranteed);
    }
  }

  NetServer &_session;
};

class NetprobeLoopbackTest : public testkit::ComponentTest {
protected:
  void SetUp() override {
    ComponentTest::SetUp();
    _environment.Begin();
    _port = sessiontest::FreeLoopbackPort();
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(_port));
    InitStartupOptions();
    ForEachArgument(line, &ParseOptionsPass3);
    _session = new NetServer;
    NetVersionRecord version;
    version.actualVersion = 159;
    version.requiredVersion = 159;
    std::strcpy(version.mods, "base");
    ASSERT_TRUE(_session->Init(RefString("Probe session"), RefString(""), 6, _port, 0, 0, version,
                               false, Key));
    _standIn = new ServerStandIn(*_session);
    SetNetprobePumpHook([](void *context) { static_cast<ServerStandIn *>(context)->Step(); },
                        _standIn);
  }

  void TearDown() override {
    SetNetprobePumpHook(nullptr, nullptr);
    delete _standIn;
    {
      testkit::FakeClock clock(MonotonicMicroseconds());
      delete _session;
      ShutdownSessionLayer();
    }
    InitStartupOptions();
    _environment.End();
    ComponentTest::TearDown();
  }

  // The probe's arguments against the stand-in, with the steps as its step file.
  std::vector<std::string> Arguments(const std::string &steps) {
    EXPECT_TRUE(_dir.Dir().Write("steps.txt", steps));
    return {"127.0.0.1:" + std::to_string(_port),
            "--port",
            std::to_string(_port),
            "--ip",
            "127.0.0.1",
            "--key",
            std::to_string(Key),
            "--name",
            "Probe",
            "--id",
            "123",
            "--mods",
            "base",
            "--dir",
            "probe",
            "--steps",
            _dir.Dir().File("steps.txt")};
  }

  // Runs the probe with the steps as its step file (and further arguments).
  testkit::ToolRun Probe(const std::string &steps, const std::vector<std::string> &more = {}) {
    std::vector<std::string> arguments = Arguments(steps);
    arguments.insert(arguments.end(), more.begin(), more.end());
    return testkit::RunTool(&RunNetprobe, "netprobe", arguments);
  }

  static constexpr uint32_t Key = 0x50524F42;
  testkit::ScopedWorkingDir _dir;
  sessiontest::SessionTestEnvironment _environment;
  NetServer *_session = nullptr;
  ServerStandIn *_standIn = nullptr;
  uint16_t _port = 0;
};

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The probe takes the formats, finds its welcome and the answer to its chat line, and passes.
TEST_F(NetprobeLoopbackTest, MetExpectationsExitZero) {
  const testkit::ToolRun run = Probe("expect Player name=Probe within 10000\n"
                                     "send chat 0 \"hello there\"\n"
                                     "expect 12 channel=3 text=\"echo: hello there\" within 10000\n"
                                     "quit\n"
                                     "expect 245 within 1\n");
  EXPECT_EQ(run.result, 0) << run.output << run.errors;
  EXPECT_TRUE(Contains(run.output, "status 0 (accepted)")) << run.output;
  EXPECT_TRUE(Contains(run.output, "recv 1 MsgFormat index=4 items=")) << run.output;
  EXPECT_TRUE(Contains(run.output, "recv 1 MsgFormat index=272 items=")) << run.output;
  EXPECT_TRUE(Contains(run.output, "formats: 269 received, all equal to ours")) << run.output;
  EXPECT_TRUE(Contains(run.output, "ok 1: expect Player name=Probe")) << run.output;
  EXPECT_TRUE(Contains(run.output, "send 12 Chat channel=0 sender=0:0 units= name=\"\" "
                                   "text=\"hello there\""))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "recv 12 Chat channel=3 sender=0:0 units= name=\"\" "
                                   "text=\"echo: hello there\""))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "ok 3: expect 12 channel=3 text=echo: hello there"))
      << run.output;
  EXPECT_FALSE(Contains(run.output, "FAIL")) << run.output;
  // The stand-in got exactly the chat line, with the text as written.
  ASSERT_EQ(_standIn->handled.size(), 1u);
  EXPECT_EQ(_standIn->handled[0].type, NetworkMessageChat::TypeId);
}

// An expectation that is not met in its time fails the run at once.
TEST_F(NetprobeLoopbackTest, TimedOutExpectationExitsNonZero) {
  const testkit::ToolRun run = Probe("expect 2 within 10000\n"
                                     "expect 245 within 300\n"
                                     "send chat 0 never\n");
  EXPECT_EQ(run.result, 1) << run.output << run.errors;
  EXPECT_TRUE(Contains(run.output, "ok 1: expect 2")) << run.output;
  EXPECT_TRUE(Contains(run.output, "FAIL: line 2: expect 245 not met within 300 ms")) << run.output;
  EXPECT_FALSE(Contains(run.output, "send 12")) << run.output;
  // A message matched once is not matched again by a later expectation.
  const testkit::ToolRun again = Probe("expect 2 within 10000\nexpect 2 within 200\n");
  EXPECT_EQ(again.result, 1) << again.output;
  EXPECT_TRUE(Contains(again.output, "FAIL: line 2: expect 2 not met within 200 ms"))
      << again.output;
}

// A format that is not the probe's own fails the run even when every step passes; files sent
// by the server land below the working folder.
TEST_F(NetprobeLoopbackTest, DifferentFormatFailsAndFilesAreWritten) {
  _standIn->alteredFormat = 12;
  std::string content(1000, 'q');
  content[999] = 'z';
  ASSERT_TRUE(_dir.Dir().Write("face.paa", content));
  _standIn->fileToSend = "face.paa";
  const testkit::ToolRun run = Probe("expect 2 within 10000\nwait 200\n");
  EXPECT_EQ(run.result, 1) << run.output << run.errors;
  EXPECT_TRUE(Contains(run.output, "FAIL: format of type 12 (Chat) differs from ours"))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "formats: 269 received, 1 failed")) << run.output;
  EXPECT_TRUE(Contains(run.output, "file probe\\squads\\x\\p.paa (1000 bytes)")) << run.output;
  EXPECT_EQ(_dir.Dir().Read("probe/squads/x/p.paa"), content);
}

// An upload goes out in parts the server can put together; the login carries the probe's
// identity with the items of the step; a kick ends the session and meets "expect kicked".
TEST_F(NetprobeLoopbackTest, UploadLoginAndKick) {
  std::string content;
  for (int i = 0; i < 1000; ++i)
    content += char('a' + i % 26);
  ASSERT_TRUE(_dir.Dir().Write("up.bin", content));
  const testkit::ToolRun run = Probe("expect 2 within 10000\n"
                                     "send upload up.bin \"tmp\\\\players\\\\Probe\\\\f.paa\"\n"
                                     "send login id=999 face=custom\n"
                                     "expect kicked reason=3 within 10000\n"
                                     "send chat 0 late\n");
  EXPECT_EQ(run.result, 1) << run.output << run.errors;
  EXPECT_TRUE(Contains(run.output, "send 23 TransferFileToServer path=\"tmp\\players\\Probe\\"
                                   "f.paa\" totSize=1000 parts=3"))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "kicked: reason 3 text \"banned\"")) << run.output;
  EXPECT_TRUE(Contains(run.output, "ok 4: expect kicked reason=3")) << run.output;
  EXPECT_TRUE(Contains(run.output, "FAIL: line 5: send: the session ended")) << run.output;

  ASSERT_EQ(_standIn->handled.size(), 4u);
  std::string received;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(_standIn->handled[size_t(i)].type, NetworkMessageTransferFileToServer::TypeId);
    const auto &part =
        static_cast<NetworkMessageTransferFile &>(*_standIn->handled[size_t(i)].message);
    EXPECT_STREQ(part.path.Data(), "tmp\\players\\Probe\\f.paa");
    EXPECT_EQ(part.totSize, 1000);
    EXPECT_EQ(part.totSegments, 3);
    EXPECT_EQ(part.curSegment, i);
    EXPECT_EQ(part.offset, 462 * i);
    received.append(reinterpret_cast<const char *>(part.data.Data()), size_t(part.data.Size()));
  }
  EXPECT_EQ(received, content);
  ASSERT_EQ(_standIn->handled[3].type, NetworkMessageLogin::TypeId);
  const auto &login = static_cast<NetworkMessageLogin &>(*_standIn->handled[3].message);
  EXPECT_STREQ(login.id.Data(), "999");
  EXPECT_STREQ(login.name.Data(), "Probe");
  EXPECT_STREQ(login.face.Data(), "custom");
  EXPECT_EQ(login.version, 159);
  EXPECT_GE(login.dpnid, 20);
}

// The pipe the probe prints into, read from the probe's own loop while it runs: what a
// process reading the probe's standard output sees before the probe ends.
struct PipeReader {
  ServerStandIn *standIn = nullptr;
  int descriptor = -1;
  std::string seen;

  void Drain() {
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
      seen.append(buffer, size_t(got));
  }
  static void Pump(void *context) {
    auto &reader = *static_cast<PipeReader *>(context);
    reader.standIn->Step();
    reader.Drain();
  }
};

// Every line leaves the probe when its event happens, also into a pipe: a test that waits for a
// probe's line sees it while the probe is still in the session.
TEST_F(NetprobeLoopbackTest, LinesReachAPipeWhileTheProbeRuns) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  FILE *out = fdopen(ends[1], "w");
  ASSERT_NE(out, nullptr);
  PipeReader reader{_standIn, ends[0], {}};
  SetNetprobePumpHook(&PipeReader::Pump, &reader);
  std::vector<std::string> args = Arguments("expect Player name=Probe within 10000\n"
                                            "wait 300\n"
                                            "quit\n");
  args.insert(args.begin(), "netprobe");
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  const int result = RunNetprobe(int(argv.size()), argv.data(), out, stderr);
  SetNetprobePumpHook(nullptr, nullptr);
  // Only what the probe wrote by itself counts: read before the stream is flushed or closed.
  const std::string during = reader.seen;
  fclose(out);
  reader.Drain();
  close(ends[0]);
  EXPECT_EQ(result, 0) << reader.seen;
  EXPECT_TRUE(Contains(during, "formats: 269 received, all equal to ours\n")) << during;
  EXPECT_TRUE(Contains(during, "ok 1: expect Player name=Probe\n")) << during;
}

TEST(NetprobeTest, UsageErrors) {
  struct Case {
    std::initializer_list<const char *> args;
    const char *error;
  };
  const Case cases[] = {
      {{}, "netprobe: no step file (--steps)"},
      {{"a", "b", "--steps", "x"}, "netprobe: more than one address"},
      {{"--port", "70000", "--steps", "x"}, "netprobe: bad option --port 70000"},
      {{"--dir", "../up", "--steps", "x"}, "netprobe: bad option --dir ../up"},
      {{"--dir", "/abs", "--steps", "x"}, "netprobe: bad option --dir /abs"},
      {{"--steps"}, "netprobe: missing value of --steps"},
      {{"--steps", "no-such-file.txt"}, "netprobe: cannot read no-such-file.txt"},
  };
  for (const Case &c : cases) {
    const testkit::ToolRun run = testkit::RunTool(&RunNetprobe, "netprobe", c.args);
    EXPECT_EQ(run.result, 2);
    EXPECT_TRUE(Contains(run.errors, c.error)) << run.errors;
  }
}

// A bad step file fails before anything connects.
TEST_F(NetprobeLoopbackTest, BadStepFilesFailBeforeConnecting) {
  testkit::ToolRun run = Probe("wait 10\nsend NoSuchType a=1\n");
  EXPECT_EQ(run.result, 2);
  EXPECT_TRUE(Contains(run.errors, "line 2: unknown message type 'NoSuchType'")) << run.errors;
  run = Probe("wait 10\nexpect 2 within soon\n");
  EXPECT_EQ(run.result, 2);
  EXPECT_TRUE(Contains(run.errors, "line 2: bad time 'soon' (0..3600000 ms)")) << run.errors;
  EXPECT_TRUE(run.output.empty()) << run.output;
}

} // namespace

namespace {

// The handled message decoded into its payload.
template <class Payload>
void Decode(ServerStandIn &standIn, NetworkMessage *message, Payload &payload) {
  NetworkMessageContext context(message, &standIn, false);
  EXPECT_EQ(payload.TransferMsg(context), 0);
}

// In answer mode the probe answers as a client with the signed fixture banks: every bank for
// a negative index, one bank for the others, the bank holding a file, a file's check value.
TEST_F(NetprobeLoopbackTest, AnswerModeAnswersFromTheSignedBanks) {
  _standIn->askQuestions = true;
  ASSERT_TRUE(_dir.Dir().Write("up.bin", "123456789"));
  const testkit::ToolRun run =
      Probe("expect Player within 10000\nexpect 119 within 10000\nwait 500\nquit\n",
            {"--answers", testkit::FixturePath("signed_banks"), "--banks", "31"});
  EXPECT_EQ(run.result, 0) << run.output << run.errors;
  EXPECT_TRUE(Contains(run.output, "answer 199 index=-1 level=0 answers=31")) << run.output;
  EXPECT_TRUE(Contains(run.output, "answer 199 index=20670 level=1 answers=1")) << run.output;
  EXPECT_TRUE(Contains(run.output, "answer 272 file=\"probe\\b03\\data\\f03.sqf\" level=2 index=3"))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "answer 200 file=\"elsewhere\\x.sqf\"")) << run.output;
  int32_t dataAnswers = 0;
  int32_t fileAnswers = 0;
  int32_t integrityAnswers = 0;
  for (const auto &handled : _standIn->handled) {
    if (handled.type == DataSignatureAnswerMessage::TypeId) {
      DataSignatureAnswerMessage answer;
      Decode(*_standIn, handled.message.GetRef(), answer);
      EXPECT_EQ(answer.signature.version, 2);
      EXPECT_STREQ(answer.signature.name.Data(), "probetest");
      EXPECT_TRUE(VerifyDataSignature(answer.hash, answer.signature)) << answer.filename.Data();
      const int32_t expected = dataAnswers < 31 ? dataAnswers : 20670 % 31;
      char name[32];
      std::snprintf(name, sizeof name, "b%02d.pbo", expected);
      EXPECT_STREQ(answer.filename.Data(), name);
      EXPECT_EQ(answer.index, dataAnswers < 31 ? -1 : 20670);
      ++dataAnswers;
    } else if (handled.type == FileSignatureAnswerMessage::TypeId) {
      FileSignatureAnswerMessage answer;
      Decode(*_standIn, handled.message.GetRef(), answer);
      // The server hashes the bytes the client sends: content, names and prefix at level 2.
      EXPECT_EQ(answer.dataToHash.Size(), 40 + int32_t(std::strlen("probe\\b03\\")));
      HashWriter writer;
      writer.Write(answer.dataToHash.Data(), answer.dataToHash.Size());
      AutoArray<uint8_t> digest;
      ASSERT_TRUE(writer.GetResult(digest));
      ByteBlock hash;
      hash.Assign(digest.Data(), digest.Size());
      EXPECT_TRUE(VerifyDataSignature(hash, answer.signature));
      ++fileAnswers;
    } else if (handled.type == IntegrityAnswerMessage::TypeId) {
      IntegrityAnswerMessage answer;
      Decode(*_standIn, handled.message.GetRef(), answer);
      EXPECT_EQ(answer.id, 7);
      EXPECT_EQ(uint32_t(answer.answer), ComputeIntegrityAnswer(IQTData, "up.bin"));
      EXPECT_NE(answer.answer, 0);
      ++integrityAnswers;
    }
  }
  EXPECT_EQ(dataAnswers, 32);
  EXPECT_EQ(fileAnswers, 1);
  EXPECT_EQ(integrityAnswers, 1);
}

TEST_F(NetprobeLoopbackTest, AnswerModeRefusesABadFolder) {
  const testkit::ToolRun run = Probe("quit\n", {"--answers", "no-such-folder"});
  EXPECT_EQ(run.result, 2);
  EXPECT_TRUE(Contains(run.errors, "netprobe: cannot read no-such-folder/banks.txt")) << run.errors;
}

} // namespace

namespace {

// A server judges the banks the probe lists in answer mode: 29 are too few (a wrong signature
// to everyone and a kick), 30 are accepted.
TEST_F(NetprobeLoopbackTest, AServerJudgesTheBankListOfTheProbe) {
  ASSERT_TRUE(_dir.Dir().Write("keys/probetest.zvkey", [] {
    std::ifstream in(testkit::FixturePath("signed_banks/keys/probetest.zvkey"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }()));
  struct Case {
    const char *banks;
    bool kicked;
  } cases[] = {{"29", true}, {"30", false}};
  // The server reads its keys through the file server.
  const bool madeFileServer = GFileServer == nullptr;
  if (madeFileServer)
    InitFileServer();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.banks);
    NetworkManager manager;
    NetworkServerImpl judge(&manager, NetworkServerImpl::NoTransport());
    judge.LoadAcceptedKeys(1);
    ASSERT_EQ(judge.GetAcceptedKeys().Size(), 1);
    _standIn->judge = &judge;
    const testkit::ToolRun run =
        Probe("expect Player within 10000\nexpect 198 index=20670 within 10000\nwait 500\nquit\n",
              {"--answers", testkit::FixturePath("signed_banks"), "--banks", c.banks});
    _standIn->judge = nullptr;
    EXPECT_EQ(run.result, 0) << run.output << run.errors;
    ASSERT_EQ(judge.GetPlayers().Size(), 1);
    const NetworkPlayerInfo &probe = judge.GetPlayers()[0];
    EXPECT_EQ(probe.reportedBanks.Size(), std::atoi(c.banks));
    EXPECT_FALSE(probe.bankListPending);
    EXPECT_EQ(probe.kicked, c.kicked) << run.output;
  }
  if (madeFileServer)
    ExitFileServer();
}

} // namespace
