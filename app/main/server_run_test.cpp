// The server binary end to end, in a temporary copy of the hand-made data set F1: what it prints,
// how it ends on a signal or a fatal error, and which files it leaves behind.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/child_process_testing.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"
#include "testing/tool_runner.h"
#include "tools/banktool_commands.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path &path, const std::string &bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Tree(const fs::path &root) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  return files;
}

bool IsStamp(const std::string &line) {
  auto digit = [&](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  return line.size() >= 9 && (line[0] == ' ' || digit(0)) && digit(1) && line[2] == ':' &&
         digit(3) && digit(4) && line[5] == ':' && digit(6) && digit(7) && line[8] == ' ';
}

// The banner's text before the port the server bound.
const std::string BannerStart = "Vasq 2 Xq Console version 1.59 : port ";

// The lines of a text with the console's time stamps (" 9:07:03 ") and the banner's port
// masked: without "-pid=" the server takes the next of its ports when one is in use.
std::vector<std::string> MaskedLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(BannerStart, 0) == 0) {
      size_t end = line.find(' ', BannerStart.size());
      line = BannerStart + "PORT" + (end == std::string::npos ? "" : line.substr(end));
    }
    lines.push_back(IsStamp(line) ? "HH:MM:SS " + line.substr(9) : line);
  }
  return lines;
}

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

using testkit::StartOptions;

// One run of the server binary with its output streams captured. Under the dev preset it runs
// with AddressSanitizer's leak check: a leak at exit fails the run.
class ServerProcess : public testkit::ChildProcess {
public:
  ServerProcess(const fs::path &folder, const std::vector<std::string> &args,
                StartOptions start = StartOptions())
      : ChildProcess(folder, SERVER_BINARY, args, WithLeakCheck(start)) {}

  // Reads until standard output holds the banner or the creation failure; false after the
  // time-out or at the end.
  bool WaitForStart(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto started = [&] {
      return out.find(BannerStart) != std::string::npos ||
             out.find("Server creation failed") != std::string::npos;
    };
    while (!started()) {
      if (Clock::now() > end || !Pump(50))
        return started();
    }
    return true;
  }

private:
  static StartOptions WithLeakCheck(StartOptions start) {
    start.leakCheck = true;
    return start;
  }
};

const std::vector<std::string> StandardArgs = {"-cfg=basic.cfg", "-config=server.cfg"};

class ServerRun : public testing::Test {
protected:
  ServerRun() {
    fs::copy(testkit::FixturePath("f1"), dir.Path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    basicBefore = ReadFile(File("basic.cfg"));
  }

  fs::path File(const std::string &name) const { return fs::path(dir.Path()) / name; }

  // Starts the server, waits for the end of start-up, stops it with the signal and waits.
  void RunUntilSignal(ServerProcess &server, int signal) {
    ASSERT_TRUE(server.WaitForStart(20000)) << server.err;
    // The server ends by itself within a few hundred milliseconds of the signal on an idle
    // machine; the wait is generous because the sanitizer build on a loaded machine is slow.
    server.Signal(signal);
    ASSERT_TRUE(server.Wait(30000)) << "no exit within 30 s of the signal";
    EXPECT_EQ(server.err.find("Sanitizer"), std::string::npos) << server.err;
  }

  // Runs the server to its own end (a fatal error) and answers the last line of its errors.
  std::string RunToFatal(const std::vector<std::string> &args) {
    ServerProcess server(dir.Path(), args);
    EXPECT_TRUE(server.Wait(20000));
    EXPECT_EQ(server.exitCode, 1) << server.err;
    const std::vector<std::string> lines = MaskedLines(server.err);
    return lines.empty() ? std::string() : lines.back();
  }

  testkit::TempDir dir;
  std::string basicBefore;
};

// Start-up warnings the data set still gives, in order.
const std::vector<std::string> GoldenErr = {
    "Warning Message: No entry 'bin\\config.cpp.RscPendingInvitation'.",
    "String STR_CREATE_SERVER not found",
    "Resource RscDisplayNotFreeze not found",
    "String STR_CREATE_CLIENT not found",
    "Resource RscDisplayNotFreeze not found",
    "Unreachable"};
// What a run stopped during its start-up (before the server is made) writes to its errors.
const std::vector<std::string> GoldenStartupErr = {"Unreachable"};
// What the shutdown appends to the basic configuration.
const std::string GoldenWriteBack = "Windowed=0;\r\n";
// The profile start-up writes for the player.
const char *const GoldenProfile = "player/player.cfg";

const std::vector<std::string> GoldenOut = {
    "HH:MM:SS Dedicated host created.",
    "No entry 'bin\\config.cpp.RscPendingInvitation'.",
    // The server's own client gets its record while the session is made.
    "HH:MM:SS Server identity created.",
    "Vasq 2 Xq Console version 1.59 : port PORT - Sockets",
    "HH:MM:SS Dedicated host finished.",
};

TEST_F(ServerRun, StartsRunsAndEndsOnInterrupt) {
  ServerProcess server(dir.Path(), StandardArgs);
  RunUntilSignal(server, SIGINT);
  EXPECT_TRUE(server.exited);
  EXPECT_EQ(server.exitCode, 0);
  EXPECT_EQ(MaskedLines(server.out), GoldenOut);
  EXPECT_EQ(MaskedLines(server.err), GoldenErr);
  EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore + GoldenWriteBack);
  EXPECT_TRUE(fs::exists(File(GoldenProfile)));
  EXPECT_FALSE(fs::exists(File("net.log")));
}

TEST_F(ServerRun, TerminationSignalEndsItTheSameWay) {
  ServerProcess server(dir.Path(), StandardArgs);
  RunUntilSignal(server, SIGTERM);
  EXPECT_EQ(server.exitCode, 0);
  EXPECT_EQ(MaskedLines(server.out), GoldenOut);
  EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore + GoldenWriteBack);
}

TEST_F(ServerRun, WindowOptionLeavesTheBasicConfigurationAlone) {
  std::vector<std::string> args = StandardArgs;
  args.push_back("-window");
  ServerProcess server(dir.Path(), args);
  RunUntilSignal(server, SIGINT);
  EXPECT_EQ(server.exitCode, 0);
  EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore);
}

TEST_F(ServerRun, PortOptionIsThePortReported) {
  std::vector<std::string> args = StandardArgs;
  const int port = FreeUdpPort();
  args.push_back("-port=" + std::to_string(port));
  args.push_back("-pid=server.pid");
  ServerProcess server(dir.Path(), args);
  RunUntilSignal(server, SIGINT);
  EXPECT_NE(server.out.find(BannerStart + std::to_string(port) + " - Sockets\n"), std::string::npos)
      << server.out;
}

TEST_F(ServerRun, PidFileHoldsTheProcessIdUntilTheEnd) {
  std::vector<std::string> args = StandardArgs;
  const int port = FreeUdpPort();
  args.push_back("-port=" + std::to_string(port));
  args.push_back("-pid=x.pid");
  // What players left in the instance folder of an earlier run on the port.
  const std::string instance = "tmp" + std::to_string(port);
  WriteFile(File(instance + "/players/anna/face.paa"), "old");
  ServerProcess server(dir.Path(), args);
  ASSERT_TRUE(server.WaitForStart(20000)) << server.err;
  ASSERT_NE(server.out.find(BannerStart), std::string::npos) << server.out;
  EXPECT_TRUE(fs::exists(File(instance)));
  EXPECT_FALSE(fs::exists(File(instance + "/players")));
  // The file is written right after the banner.
  const std::string expected = std::to_string(server.Pid()) + "\n";
  for (int i = 0; i < 100 && ReadFile(File("x.pid")) != expected; ++i)
    usleep(50000);
  EXPECT_EQ(ReadFile(File("x.pid")), expected);
  struct stat info = {};
  ASSERT_EQ(stat(File("x.pid").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  server.Signal(SIGINT);
  ASSERT_TRUE(server.Wait(30000));
  EXPECT_EQ(server.exitCode, 0) << server.err;
  EXPECT_FALSE(fs::exists(File("x.pid")));
  EXPECT_FALSE(fs::exists(File(instance)));
}

TEST_F(ServerRun, PortInUseFailsTheCreationAndTheProgramRunsOn) {
  // The port is held without address reuse, so the server cannot bind it.
  int holder = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t size = sizeof(address);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr *>(&address), &size), 0);
  const int port = ntohs(address.sin_port);
  std::vector<std::string> args = StandardArgs;
  args.push_back("-port=" + std::to_string(port));
  args.push_back("-pid=x.pid");
  ServerProcess server(dir.Path(), args);
  ASSERT_TRUE(server.WaitForStart(20000)) << server.err;
  EXPECT_NE(server.out.find("Server creation failed : " + std::to_string(port) + "\n"),
            std::string::npos)
      << server.out;
  EXPECT_EQ(server.out.find(BannerStart), std::string::npos) << server.out;
  EXPECT_FALSE(fs::exists(File("x.pid")));
  // It keeps running until it is told to stop.
  EXPECT_FALSE(server.WaitExit(500));
  server.Signal(SIGINT);
  ASSERT_TRUE(server.Wait(30000));
  EXPECT_EQ(server.exitCode, 0) << server.err;
  close(holder);
}

TEST_F(ServerRun, NetlogInTheParameterFileWritesTheVersionToTheNetworkLog) {
  // The file layer looks for names in lower case.
  WriteFile(File("vasq2xq.par"), "class Arg {\n  netlog = \"-netlog\";\n};\n");
  ServerProcess server(dir.Path(), StandardArgs);
  RunUntilSignal(server, SIGINT);
  EXPECT_NE(ReadFile(File("net.log")).find("Vasq2Xq version: 1.59"), std::string::npos);
}

TEST_F(ServerRun, VersionPrintsTheVersionAndChangesNoFile) {
  const auto before = Tree(dir.Path());
  ServerProcess server(dir.Path(), {"-cfg=basic.cfg", "--version"});
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exitCode, 0);
  EXPECT_NE(server.out.find("Vasq Linux Server, ver. 1.59.79548\n"), std::string::npos)
      << server.out;
  EXPECT_EQ(Tree(dir.Path()), before);
}

TEST_F(ServerRun, OtherBasicConfigurationIsUsedAsWritten) {
  WriteFile(File("other.cfg"), "language = \"English\";\n");
  ServerProcess server(dir.Path(), {"-cfg=other.cfg", "-config=server.cfg"});
  RunUntilSignal(server, SIGINT);
  // The write-back saves the file in the configuration writer's own layout.
  EXPECT_EQ(ReadFile(File("other.cfg")), "language=\"English\";\r\n" + GoldenWriteBack);
  EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore);
}

TEST_F(ServerRun, ConfigurationFilesElsewhereAreUsedAsTheOperatorWroteThem) {
  // The operator's paths: absolute or relative, with capital letters, in a folder the server
  // does not run in. Each keeps its mode through the write-back.
  const std::string absolute = File("Conf/Other.cfg").string();
  for (const std::string &name : {absolute, std::string("Conf/Other.cfg")}) {
    SCOPED_TRACE(name);
    WriteFile(File("Conf/Other.cfg"), "language = \"English\";\n");
    fs::permissions(File("Conf/Other.cfg"), fs::perms(0640));
    WriteFile(File("Conf/Server.cfg"), ReadFile(File("server.cfg")));
    ServerProcess server(dir.Path(),
                         {"-cfg=" + name, "-config=" + File("Conf/Server.cfg").string()});
    RunUntilSignal(server, SIGINT);
    EXPECT_TRUE(server.exited);
    EXPECT_EQ(server.exitCode, 0) << server.err;
    EXPECT_EQ(ReadFile(File("Conf/Other.cfg")), "language=\"English\";\r\n" + GoldenWriteBack);
    EXPECT_EQ(fs::status(File("Conf/Other.cfg")).permissions(), fs::perms(0640));
    EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore);
  }
}

TEST_F(ServerRun, EmptyNameBecomesPlayer) {
  std::vector<std::string> args = StandardArgs;
  args.push_back("-name=");
  ServerProcess server(dir.Path(), args);
  RunUntilSignal(server, SIGINT);
  EXPECT_TRUE(fs::exists(File(GoldenProfile)));
}

// Two addon banks that require each other.
TEST_F(ServerRun, CircularAddonDependencyIsFatal) {
  FileServerST fileServer;
  InstalledTestServer installed(fileServer);
  // The file layer lowers the names it opens: the banks are packed below a working folder of
  // their own under relative names, then copied into the data set.
  testkit::ScopedWorkingDir work;
  struct Addon {
    const char *bank, *name, *requires_;
  } addons[] = {{"a", "A", "B"}, {"b", "B", "A"}};
  for (const Addon &addon : addons) {
    const std::string folder = std::string("src/") + addon.bank;
    const std::string bank = std::string(addon.bank) + ".pbo";
    WriteFile(fs::path(folder) / "config.cpp", std::string("class CfgPatches {\n  class ") +
                                                   addon.name + " {\n    requiredAddons[] = {\"" +
                                                   addon.requires_ + "\"};\n  };\n};\n");
    testkit::ToolRun run =
        testkit::RunTool(RunBankTool, "banktool", {"pack", folder.c_str(), bank.c_str()});
    ASSERT_EQ(run.result, 0) << run.errors;
    fs::create_directories(File("addons"));
    fs::copy_file(bank, File("addons") / bank);
  }
  ServerProcess server(dir.Path(), StandardArgs);
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exitCode, 1);
  EXPECT_TRUE(server.err.size() >= 1 &&
              MaskedLines(server.err).back() == "Circular addon dependency in 'A'")
      << server.err;
  EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore + GoldenWriteBack);
}

TEST_F(ServerRun, BasicConfigurationSyntaxErrorIsFatalAndKeepsTheFile) {
  const std::string broken = "language = \"English\";\nMaxMsgSend 128;\n";
  WriteFile(File("basic.cfg"), broken);
  ServerProcess server(dir.Path(), StandardArgs);
  ASSERT_TRUE(server.Wait(20000));
  EXPECT_EQ(server.exitCode, 1);
  ASSERT_FALSE(MaskedLines(server.err).empty());
  EXPECT_EQ(MaskedLines(server.err).back(),
            "File basic.cfg, line 2: 'basic.cfg.MaxMsgSend': '1' encountered instead of '='");
  EXPECT_EQ(ReadFile(File("basic.cfg")), broken);
}

// Every stop signal ends the server through the teardown with status 0, after start-up and
// during it (then start-up goes no further: nothing is read or written yet).
TEST_F(ServerRun, StopSignalsEndItCleanlyWheneverTheyCome) {
  struct Case {
    const char *label;
    int signal;
    bool duringStartup;
  };
  const Case cases[] = {
      {"hang-up after start-up", SIGHUP, false}, {"quit after start-up", SIGQUIT, false},
      {"interrupt at once", SIGINT, true},       {"termination at once", SIGTERM, true},
      {"hang-up at once", SIGHUP, true},         {"quit at once", SIGQUIT, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(File("player"));
    WriteFile(File("basic.cfg"), basicBefore);
    StartOptions start;
    start.stopSignalsBlocked = c.duringStartup;
    ServerProcess server(dir.Path(), StandardArgs, start);
    if (c.duringStartup) {
      server.Signal(c.signal);
      ASSERT_TRUE(server.Wait(20000));
      EXPECT_EQ(server.out, "");
      EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore);
      EXPECT_FALSE(fs::exists(File(GoldenProfile)));
      EXPECT_EQ(MaskedLines(server.err), GoldenStartupErr);
    } else {
      RunUntilSignal(server, c.signal);
      EXPECT_EQ(MaskedLines(server.out), GoldenOut);
      EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore + GoldenWriteBack);
    }
    EXPECT_TRUE(server.exited);
    EXPECT_EQ(server.signalled, 0);
    EXPECT_EQ(server.exitCode, 0) << server.err;
  }
}

TEST_F(ServerRun, ClosedOutputDoesNotEndIt) {
  StartOptions start;
  start.outputClosed = true;
  ServerProcess server(dir.Path(), StandardArgs, start);
  // The profile is written shortly before the first console line.
  for (int i = 0; i < 400 && !fs::exists(File(GoldenProfile)); ++i)
    usleep(50000);
  ASSERT_TRUE(fs::exists(File(GoldenProfile)));
  usleep(300000);
  server.Signal(SIGINT);
  ASSERT_TRUE(server.WaitExit(5000));
  EXPECT_EQ(server.signalled, 0);
  EXPECT_EQ(server.exitCode, 0) << server.err;
  EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore + GoldenWriteBack);
}

TEST_F(ServerRun, BadPortOrNameIsFatal) {
  struct Case {
    const char *option;
    std::string line;
    // Read before the option: the teardown writes it back.
    bool basicRead;
  };
  const std::string expected = "': a number from 1 to 65535 is expected";
  const Case cases[] = {
      {"-port=abc", "Invalid port 'abc" + expected, true},
      {"-port=-5", "Invalid port '-5" + expected, true},
      {"-port=99999999999", "Invalid port '99999999999" + expected, true},
      {"-name=a\x01"
       "b",
       "Invalid player name: control characters are not allowed", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    WriteFile(File("basic.cfg"), basicBefore);
    std::vector<std::string> args = StandardArgs;
    args.push_back(c.option);
    EXPECT_EQ(RunToFatal(args), c.line);
    EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore + (c.basicRead ? GoldenWriteBack : ""));
  }
  EXPECT_FALSE(fs::exists(File("a\x01"
                               "b")));
}

TEST_F(ServerRun, FatalParameterFileWritesNoBasicConfiguration) {
  const auto before = Tree(dir.Path());
  WriteFile(File("vasq2xq.par"), "class Arg {\n  port 1;\n};\n");
  EXPECT_EQ(RunToFatal({"-cfg=basic.cfg", "-config=server.cfg"}),
            "File Vasq2Xq.par, line 2: 'Vasq2Xq.par/Arg.port': '1' encountered instead of '='");
  auto after = Tree(dir.Path());
  after.erase("vasq2xq.par");
  EXPECT_EQ(after, before);
}

// A preprocessor failure in the core configuration is as fatal as a syntax error in it: the
// line names file, line and cause, and no profile is written from the empty configuration.
TEST_F(ServerRun, CoreConfigurationPreprocessorErrorIsFatal) {
  const std::string core = ReadFile(File("bin/config.cpp"));
  struct Case {
    const char *label;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"pragma", "#pragma once\n" + core,
       "Preprocessor failed on file bin\\config.cpp - error 7 (source bin\\config.cpp, line "
       "1): unknown directive."},
      {"unterminated conditional", core + "#ifdef X\nx = 1;\n", ""},
      {"self-include", "#include \"config.cpp\"\n" + core, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(File("bin/config.cpp"), c.text);
    const std::string last = RunToFatal(StandardArgs);
    if (!c.line.empty()) {
      EXPECT_EQ(last, c.line);
    }
    EXPECT_EQ(last.rfind("Preprocessor failed on file bin\\config.cpp - error ", 0), 0u) << last;
    EXPECT_FALSE(fs::exists(File(GoldenProfile)));
  }
}

TEST_F(ServerRun, EmptyProfileIsWrittenAgainFromTheDefaults) {
  WriteFile(File(GoldenProfile), "");
  ServerProcess server(dir.Path(), StandardArgs);
  RunUntilSignal(server, SIGINT);
  EXPECT_EQ(server.exitCode, 0);
  EXPECT_NE(server.err.find("User profile Player\\Player.cfg is empty; written again from the "
                            "defaults"),
            std::string::npos)
      << server.err;
  EXPECT_NE(ReadFile(File(GoldenProfile)).find("class Identity"), std::string::npos);
}

// A basic configuration that is there but cannot be read is reported, the server runs on the
// defaults, and the file is left as it is.
TEST_F(ServerRun, UnreadableBasicConfigurationIsReportedAndKept) {
  fs::remove(File("basic.cfg"));
  fs::create_directories(File("basic.cfg"));
  ServerProcess server(dir.Path(), StandardArgs);
  RunUntilSignal(server, SIGINT);
  EXPECT_EQ(server.exitCode, 0);
  EXPECT_EQ(MaskedLines(server.out), GoldenOut);
  EXPECT_NE(server.err.find("Cannot read basic configuration basic.cfg: Is a directory\n"),
            std::string::npos)
      << server.err;
  EXPECT_TRUE(fs::is_directory(File("basic.cfg")));
  EXPECT_TRUE(fs::is_empty(File("basic.cfg")));
}

TEST_F(ServerRun, BasicConfigurationWithoutReadPermissionIsKept) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads every file whatever its mode";
  for (const fs::perms mode : {fs::perms(0200), fs::perms(0)}) {
    WriteFile(File("basic.cfg"), basicBefore);
    fs::permissions(File("basic.cfg"), mode);
    ServerProcess server(dir.Path(), StandardArgs);
    RunUntilSignal(server, SIGINT);
    EXPECT_EQ(server.exitCode, 0);
    EXPECT_NE(server.err.find("Cannot read basic configuration basic.cfg: Permission denied\n"),
              std::string::npos)
        << server.err;
    fs::permissions(File("basic.cfg"), fs::perms(0600));
    EXPECT_EQ(ReadFile(File("basic.cfg")), basicBefore);
  }
}

// The operator's "/" paths: the missing folders of a new basic configuration are made; a link
// keeps pointing at the file it names, which gets the write-back.
TEST_F(ServerRun, BasicConfigurationPathsOfTheOperator) {
  {
    ServerProcess server(dir.Path(), {"-cfg=no/such/dir/x.cfg", "-config=server.cfg"});
    RunUntilSignal(server, SIGINT);
    EXPECT_EQ(server.exitCode, 0) << server.err;
    EXPECT_EQ(ReadFile(File("no/such/dir/x.cfg")),
              "language=\"English\";\r\nadapter=-1;\r\n3D_Performance=1;\r\n"
              "Resolution_Bpp=32;\r\n" +
                  GoldenWriteBack);
  }
  WriteFile(File("conf/real.cfg"), "language=\"English\";\r\n");
  fs::create_symlink("conf/real.cfg", File("link.cfg"));
  ServerProcess server(dir.Path(), {"-cfg=link.cfg", "-config=server.cfg"});
  RunUntilSignal(server, SIGINT);
  EXPECT_EQ(server.exitCode, 0) << server.err;
  EXPECT_TRUE(fs::is_symlink(File("link.cfg")));
  EXPECT_EQ(ReadFile(File("conf/real.cfg")), "language=\"English\";\r\n" + GoldenWriteBack);
}

} // namespace
