// The server binary end to end with remote clients: the real server on a temporary copy of the
// data set F1, on a free port, driven by netprobe processes with their step files. What each
// probe received is read from its printed lines.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/child_process_testing.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A UDP port that was free on this machine a moment ago.
int FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t size = sizeof(address);
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0)
    close(fd);
  return port;
}

// One child process (the server or a probe) in the folder, its output streams captured.
using Process = testkit::ChildProcess;

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The lines that start with the text.
std::vector<std::string> LinesStarting(const std::string &text, const std::string &start) {
  std::vector<std::string> found;
  for (const std::string &line : Lines(text))
    if (line.rfind(start, 0) == 0)
      found.push_back(line);
  return found;
}

// The probe's player id from its "player N" line; -1 when it has none.
int PlayerId(const std::string &text) {
  const std::vector<std::string> lines = LinesStarting(text, "player ");
  return lines.empty() ? -1 : std::atoi(lines[0].c_str() + 7);
}

// The application key of the server's session.
constexpr uint32_t SessionKey = 0x25252525;
// The session password of F1's server configuration.
constexpr const char *ServerPassword = "pw";

// The login sequence after the identity: the probe logs in and sees the server's answers in
// order, the connection notice last.
const char *const LoginSteps = "send login\n"
                               "expect 245 within 20000\n"
                               "expect 252 within 20000\n"
                               "expect 188 within 20000\n"
                               "expect 4 within 20000\n"
                               "expect 191 within 20000\n";

// The server on a copy of F1, and probes started against it, each with its own folder.
class ServerNetprobe : public testing::Test {
protected:
  ServerNetprobe() {
    fs::copy(testkit::FixturePath("f1"), dir.Path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  ~ServerNetprobe() override {
    if (server) {
      server->Signal(SIGINT);
      server->Wait(30000);
    }
  }

  fs::path File(const std::string &name) const { return fs::path(dir.Path()) / name; }

  void StartServer() {
    port = FreeUdpPort();
    ASSERT_NE(port, 0);
    server =
        std::make_unique<Process>(dir.Path(), SERVER_BINARY,
                                  std::vector<std::string>{"-cfg=basic.cfg", "-config=server.cfg",
                                                           "-port=" + std::to_string(port)});
    ASSERT_TRUE(server->WaitForOutput(" - Sockets", 30000)) << server->out << server->err;
  }

  // Starts a probe with the steps, named and identified as given.
  std::unique_ptr<Process> StartProbe(const std::string &name, const std::string &id,
                                      const std::string &steps) {
    const std::string stepFile = "steps_" + name + ".txt";
    std::ofstream(File(stepFile)) << steps;
    const int own = FreeUdpPort();
    return std::make_unique<Process>(
        dir.Path(), NETPROBE_BINARY,
        std::vector<std::string>{"127.0.0.1:" + std::to_string(port), "--steps", stepFile, "--port",
                                 std::to_string(own), "--ip", "127.0.0.1", "--key",
                                 std::to_string(SessionKey), "--name", name, "--id", id, "--dir",
                                 "probe_" + name, "--password", ServerPassword});
  }

  // Waits for the probe's end; it must have run every step.
  void Finish(Process &probe) {
    ASSERT_TRUE(probe.Wait(60000)) << "the probe did not end within 60 s";
    EXPECT_EQ(probe.exitCode, 0) << probe.out << probe.err << "server:\n" << server->out;
  }

  testkit::TempDir dir;
  std::unique_ptr<Process> server;
  int port = 0;
};

TEST_F(ServerNetprobe, OneProbeGetsTheFormatsItsIdentityAndTheLoginAnswersInOrder) {
  StartServer();
  auto probe = StartProbe("Anna", "101",
                          std::string("expect 5 clientState=2 within 20000\n"
                                      "expect 2 name=Anna within 20000\n") +
                              LoginSteps + "quit\n");
  Finish(*probe);
  // The formats come first, one per type id, in order; the probe compared each with its own.
  const std::vector<std::string> formats = LinesStarting(probe->out, "recv 1 ");
  ASSERT_EQ(formats.size(), 269u) << probe->out;
  for (size_t i = 0; i < formats.size(); ++i)
    EXPECT_EQ(formats[i].rfind("recv 1 MsgFormat index=" + std::to_string(i + 4) + " ", 0), 0u)
        << formats[i];
  EXPECT_NE(probe->out.find("formats: 269 received, all equal to ours\n"), std::string::npos);
  const std::vector<std::string> lines = LinesStarting(probe->out, "recv ");
  ASSERT_GT(lines.size(), 271u);
  EXPECT_EQ(lines[269].rfind("recv 5 ClientState clientState=2", 0), 0u) << lines[269];
  EXPECT_EQ(lines[270].rfind("recv 2 Player player=" + std::to_string(PlayerId(probe->out)) +
                                 " name=\"Anna\"",
                             0),
            0u)
      << lines[270];
  const std::vector<std::string> notices = LinesStarting(probe->out, "recv 191 ");
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices.back().find("args=\"STR_MP_CONNECT,Anna\""), std::string::npos)
      << notices.back();
  EXPECT_LT(probe->out.find("recv 4 ServerState"), probe->out.find(notices.back()));
}

TEST_F(ServerNetprobe, BannedIdIsKickedWithReasonThree) {
  std::ofstream(File("ban.txt")) << "666\n";
  StartServer();
  auto probe = StartProbe("Mallory", "666",
                          "expect 2 name=Mallory within 20000\n"
                          "send login\n"
                          "expect kicked reason=3 within 20000\n");
  Finish(*probe);
  EXPECT_NE(probe->out.find("kicked: reason 3"), std::string::npos) << probe->out;
  EXPECT_EQ(probe->out.find("recv 245 "), std::string::npos) << probe->out;
}

TEST_F(ServerNetprobe, VariableBeforeLoginIsDroppedAndForgedPlayerIdIsOverwritten) {
  StartServer();
  // A is in the session while B joins.
  auto a = StartProbe("Anna", "101",
                      std::string("expect 2 name=Anna within 20000\n") + LoginSteps +
                          "wait 6000\n"
                          "quit\n");
  ASSERT_TRUE(a->WaitForOutput("ok 7: expect 191", 40000)) << a->out << a->err;
  // B sets a variable before its login and claims another player's id in the login.
  auto b = StartProbe("Bert", "102",
                      "expect 2 name=Bert within 20000\n"
                      "send 10 name=early value=01\n"
                      "send login dpnid=12345\n"
                      "expect 245 within 20000\n"
                      "expect 7 name=Bert within 20000\n"
                      "expect 191 within 20000\n"
                      "wait 1000\n"
                      "quit\n");
  ASSERT_TRUE(b->WaitForOutput("ok 6: expect 191", 40000)) << b->out << b->err;
  // C joins later: a kept variable would be among the messages it is sent.
  auto c = StartProbe("Cora", "103",
                      std::string("expect 2 name=Cora within 20000\n") + LoginSteps +
                          "wait 1000\n"
                          "quit\n");
  Finish(*c);
  Finish(*b);
  Finish(*a);
  const int bId = PlayerId(b->out);
  ASSERT_GT(bId, 0);
  ASSERT_NE(bId, 12345);
  // The login the server sends back carries the sender's own id.
  EXPECT_NE(b->out.find("recv 7 Login dpnid=" + std::to_string(bId) + " "), std::string::npos)
      << b->out;
  EXPECT_EQ(b->out.find("recv 7 Login dpnid=12345"), std::string::npos) << b->out;
  for (const Process *probe : {a.get(), b.get(), c.get()})
    EXPECT_EQ(probe->out.find("recv 10 "), std::string::npos) << probe->out;
}

// Two players in the session: the second is told of the first's identity before its own, the
// first hears of the second, and a global chat line reaches the other player only.
TEST_F(ServerNetprobe, TwoProbesGetEachOthersIdentityAndAGlobalChatReachesTheOtherOnly) {
  StartServer();
  auto a = StartProbe("Anna", "101",
                      std::string("expect 2 name=Anna within 20000\n") + LoginSteps +
                          "expect 7 name=Bert within 20000\n"
                          "send chat 0 \"hello from Anna\"\n"
                          "expect 12 text=\"reply from Bert\" within 20000\n"
                          "quit\n");
  ASSERT_TRUE(a->WaitForOutput("ok 7: expect 191", 40000)) << a->out << a->err;
  const int aId = PlayerId(a->out);
  ASSERT_GT(aId, 0);
  // The other identities come after the time and the admin answer, a stale custom-file list
  // naming them first, then the newcomer's own, then the mute list, the state and the notice.
  auto b = StartProbe("Bert", "102",
                      "expect 2 name=Bert within 20000\n"
                      "send login\n"
                      "expect 245 within 20000\n"
                      "expect 252 within 20000\n"
                      "expect 239 list=Anna within 20000\n"
                      "expect 7 dpnid=" +
                          std::to_string(aId) +
                          " name=Anna within 20000\n"
                          "expect 7 name=Bert within 20000\n"
                          "expect 188 within 20000\n"
                          "expect 4 within 20000\n"
                          "expect 191 within 20000\n"
                          "expect 12 channel=0 text=\"hello from Anna\" within 20000\n"
                          "send chat 0 \"reply from Bert\"\n"
                          "wait 1000\n"
                          "quit\n");
  Finish(*b);
  Finish(*a);
  const int bId = PlayerId(b->out);
  ASSERT_GT(bId, 0);
  EXPECT_NE(a->out.find("recv 7 Login dpnid=" + std::to_string(bId) + " "), std::string::npos)
      << a->out;
  const size_t connected = b->out.find("args=\"STR_MP_CONNECT,Bert\"");
  ASSERT_NE(connected, std::string::npos) << b->out;
  EXPECT_LT(b->out.find("recv 4 ServerState"), connected);
  // Each line reached the other player once and never came back to its sender: the answer
  // reached A after anything the server sent A for A's own line.
  const std::vector<std::string> atB = LinesStarting(b->out, "recv 12 ");
  ASSERT_EQ(atB.size(), 1u) << b->out;
  EXPECT_NE(atB[0].find("text=\"hello from Anna\""), std::string::npos) << atB[0];
  const std::vector<std::string> atA = LinesStarting(a->out, "recv 12 ");
  ASSERT_EQ(atA.size(), 1u) << a->out;
  EXPECT_NE(atA[0].find("text=\"reply from Bert\""), std::string::npos) << atA[0];
}

// A player who is neither the administrator nor the server's own client sets no other
// player's state and no mission parameters, and a state outside the table is refused: nothing
// of them reaches anyone. His valid report after them does.
TEST_F(ServerNetprobe, NonAdministratorStatesAndParametersAndStateThirteenChangeNothing) {
  StartServer();
  auto a = StartProbe("Anna", "101",
                      std::string("expect 2 name=Anna within 20000\n") + LoginSteps +
                          "expect 7 name=Bert within 20000\n"
                          "expect 6 clientState=3 within 20000\n"
                          "send chat 0 seen\n"
                          "wait 1000\n"
                          "quit\n");
  ASSERT_TRUE(a->WaitForOutput("ok 7: expect 191", 40000)) << a->out << a->err;
  const int aId = PlayerId(a->out);
  ASSERT_GT(aId, 0);
  // B reports A's state as "BRIEFING SHOWN", sets the parameters, reports the state 13, then
  // "LOGGED IN"; A's chat line after that report closes what could reach B.
  auto b = StartProbe("Bert", "102",
                      "expect 2 name=Bert within 20000\n"
                      "send login\n"
                      "expect 245 within 20000\n"
                      "expect 4 within 20000\n"
                      "expect 191 within 20000\n"
                      "send 6 dpnid=" +
                          std::to_string(aId) +
                          " clientState=9\n"
                          "send 136 param1=5 param2=7\n"
                          "send 5 clientState=13\n"
                          "send state 3\n"
                          "expect 12 text=seen within 20000\n"
                          "quit\n");
  Finish(*b);
  Finish(*a);
  const int bId = PlayerId(b->out);
  ASSERT_GT(bId, 0);
  EXPECT_NE(
      a->out.find("recv 6 PlayerClientState dpnid=" + std::to_string(bId) + " clientState=3\n"),
      std::string::npos)
      << a->out;
  EXPECT_EQ(a->out.find("recv 5 ClientState clientState=9"), std::string::npos) << a->out;
  EXPECT_EQ(b->out.find("recv 6 PlayerClientState dpnid=" + std::to_string(aId) + " clientState=9"),
            std::string::npos)
      << b->out;
  EXPECT_EQ(a->out.find("clientState=13"), std::string::npos) << a->out;
  for (const Process *probe : {a.get(), b.get()})
    EXPECT_EQ(probe->out.find("recv 136 "), std::string::npos) << probe->out;
}

} // namespace
