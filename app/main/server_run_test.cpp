// The server binary end to end, in a temporary copy of the hand-made data set F1: what it prints,
// how it ends on a signal or a fatal error, and which files it leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// The lines of a text with the console's time stamps (" 9:07:03 ") masked.
std::vector<std::string> MaskedLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(IsStamp(line) ? "HH:MM:SS " + line.substr(9) : line);
  return lines;
}

// One run of the server binary with its output streams captured.
class ServerProcess {
public:
  ServerProcess(const fs::path &folder, const std::vector<std::string> &args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
      return;
    _pid = fork();
    if (_pid == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]), close(out[1]), close(err[0]), close(err[1]);
      if (chdir(folder.c_str()) != 0)
        _exit(127);
      // Leaks of the libraries at exit are the unit tests' business, not this run's.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<char *> argv;
      argv.push_back(const_cast<char *>(SERVER_BINARY));
      for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
      argv.push_back(nullptr);
      execv(SERVER_BINARY, argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    _out = out[0];
    _err = err[0];
  }
  ~ServerProcess() {
    if (_pid > 0 && !_done) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
    if (_out >= 0)
      close(_out);
    if (_err >= 0)
      close(_err);
  }

  // Reads until standard output holds the text; false after the time-out or at the end.
  bool WaitForOutput(const std::string &text, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.find(text) == std::string::npos) {
      if (Clock::now() > end || !Pump(50))
        return out.find(text) != std::string::npos;
    }
    return true;
  }
  void Signal(int signal) { kill(_pid, signal); }
  // Reads both streams to their end and waits for the exit; false after the time-out.
  bool Wait(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Pump(50))
      if (Clock::now() > end)
        return false;
    int status = 0;
    waitpid(_pid, &status, 0);
    _done = true;
    exited = WIFEXITED(status);
    exitCode = exited ? WEXITSTATUS(status) : -1;
    return true;
  }

  std::string out, err;
  bool exited = false;
  int exitCode = -1;

private:
  // One poll over the open streams; false when both have ended.
  bool Pump(int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (_out >= 0)
      fds[n++] = {_out, POLLIN, 0};
    if (_err >= 0)
      fds[n++] = {_err, POLLIN, 0};
    if (n == 0)
      return false;
    if (poll(fds, n, timeoutMs) <= 0)
      return true;
    for (int i = 0; i < n; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0)
        continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
      bool isOut = fds[i].fd == _out;
      if (got <= 0) {
        close(fds[i].fd);
        (isOut ? _out : _err) = -1;
        continue;
      }
      (isOut ? out : err).append(buffer, size_t(got));
    }
    return true;
  }

  pid_t _pid = -1;
  int _out = -1, _err = -1;
  bool _done = false;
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
    ASSERT_TRUE(server.WaitForOutput("Server creation failed", 20000)) << server.err;
    const auto sent = Clock::now();
    server.Signal(signal);
    ASSERT_TRUE(server.Wait(2000)) << "no exit within 2 s";
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
  }

  testkit::TempDir dir;
  std::string basicBefore;
};

// Start-up warnings the data set still gives, in order.
const std::vector<std::string> GoldenErr = {"Unreachable"};
// What the shutdown appends to the basic configuration.
const std::string GoldenWriteBack = "Windowed=0;\r\n";
// The profile start-up writes for the player.
const char *const GoldenProfile = "player/player.cfg";

const std::vector<std::string> GoldenOut = {
    "HH:MM:SS Dedicated host created.",
    "Server creation failed : 2302",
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
  args.push_back("-port=2400");
  ServerProcess server(dir.Path(), args);
  RunUntilSignal(server, SIGINT);
  EXPECT_NE(server.out.find("Server creation failed : 2400\n"), std::string::npos) << server.out;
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

} // namespace
