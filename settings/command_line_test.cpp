#include "settings/command_line.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/param_file.h"
#include "core/log/console.h"
#include "core/log/net_log.h"
#include "core/memory/memory_limit.h"
#include "core/threads/job_manager.h"
#include "core/threads/sync_primitives.h"
#include "files/banks/bank_list.h"
#include "settings/basic_config.h"
#include "settings/mod_list.h"
#include "settings/options.h"
#include "settings/settings_test_support.h"

namespace {

using testkit::LogChannel;

constexpr int64_t MiB = 1048576;

// Every setting an option may change, as one text.
std::string Snapshot() {
  std::ostringstream s;
  const BasicConfigDefaults &defaults = GetBasicConfigDefaults();
  s << AreModsGiven() << '|' << GetMaxVideoMemory() << '|' << GetPlainArgument() << '|'
    << GetBasicConfigName().Data() << '|' << IsLauncherDisabled() << '|' << GetPlayerName().Data()
    << '|' << IsPlayerNameGiven() << '|' << IsSkipIntro() << '|' << GFilePatching << '|'
    << IsWindowOption() << '|' << GetBasicConfigSettings().windowed << '|' << defaults.screenWidth
    << '|' << defaults.screenHeight << '|' << IsPauseWhenInactiveOption() << '|'
    << GetInitStatements().Data() << '|' << IsNoLandscapeOption() << '|' << GetWorldOption().Data()
    << '|' << IsNoSplashOption() << '|' << IsGenerateShadersOption() << '|'
    << GetServerConfigName().Data() << '|' << GetNetworkPort() << '|' << GetActualNetworkPort()
    << '|' << GetBindAddress() << '|' << GetPidFileName().Data() << '|'
    << GetPasswordOption().Data() << '|' << GetGamerTag().Data() << '|' << GetBandwidthOption()
    << '|' << GetPrivateSlots() << '|' << IsRatingNoticeEnabled() << '|' << IsPatchCheckEnabled()
    << '|' << IsShowScriptErrorsOption() << '|' << AreTexHeadersEnabled() << '|'
    << IsNetLogEnabled() << '|' << GetCpuCount() << '|' << GetModList().Data() << '|'
    << GetMemoryLimit();
  return s.str();
}

// The walks take plain functions; tokens are collected through this pointer.
std::vector<std::string> *Collected = nullptr;
bool Collect(const char *begin, const char *end) {
  Collected->emplace_back(begin, end);
  return false;
}

class CommandLineTest : public apptest::AppTest {
protected:
  CommandLineTest() : _memoryLimit(MemoryLimit) {}
  ~CommandLineTest() override { MemoryLimit = _memoryLimit; }

  void Reset() {
    apptest::ResetStartupSettings();
    MemoryLimit = _memoryLimit;
  }

  void Join(const std::vector<std::string> &args) {
    std::vector<const char *> argv{"server"};
    for (const std::string &a : args)
      argv.push_back(a.c_str());
    JoinCommandLine(int(argv.size()), argv.data());
  }

  // Start-up's three passes over the parameter file (when given) and the command line.
  void RunPasses(const std::string &par, const std::vector<std::string> &args) {
    // The file layer lowers names.
    if (par.empty())
      unlink(cwd.Dir().File("vasq2xq.par").c_str());
    else
      ASSERT_TRUE(Write("vasq2xq.par", par));
    server.Clear();
    ParamFile file;
    const ParamClass *argClass = ReadParFile(file, nullptr);
    ASSERT_EQ(argClass != nullptr, !par.empty());
    Join(args);
    RunOptionsPass1(argClass);
    RunOptionsPass2(argClass);
    RunOptionsPass3(argClass);
  }

  std::vector<std::string> Tokens(const std::string &par, const std::vector<std::string> &args) {
    std::vector<std::string> tokens;
    Collected = &tokens;
    if (!par.empty()) {
      ParamFile file;
      const ParamClass *argClass = ReadParFile(file, nullptr);
      if (argClass != nullptr)
        ForEachParFileArgument(*argClass, &Collect);
    }
    Join(args);
    ForEachArgument(GetCommandLineText(), &Collect);
    Collected = nullptr;
    return tokens;
  }

private:
  int64_t _memoryLimit;
};

struct OptionRow {
  const char *name;
  // The parameter file's text (empty: no file).
  std::string par;
  std::vector<std::string> args;
  std::function<void()> check;
  // Tokens that no pass takes.
  std::vector<std::string> inert;
};

std::string Par(const std::vector<std::string> &values) {
  std::string text = "class Arg\n{\n";
  for (size_t i = 0; i < values.size(); ++i)
    text += "\te" + std::to_string(i) + "=\"" + values[i] + "\";\n";
  return text + "};\n";
}

void ExpectPorts(int32_t port) {
  EXPECT_EQ(GetNetworkPort(), port);
  EXPECT_EQ(GetActualNetworkPort(), port);
}

TEST_F(CommandLineTest, OptionTable) {
  const OptionRow rows[] = {
      {"upper-case name", "", {"-PORT=2400"}, [] { ExpectPorts(2400); }, {}},
      {"slash", "", {"/port=2400"}, [] { ExpectPorts(2400); }, {}},
      {"separate value",
       "",
       {"-port", "2400"},
       [] {
         ExpectPorts(2302);
         EXPECT_STREQ(GetPlainArgument(), "2400");
       },
       {"-port"}},
      {"command line over parameter file",
       Par({"-port=2400"}),
       {"-port=2500"},
       [] { ExpectPorts(2500); },
       {}},
      {"mods add up",
       Par({"-mod=a"}),
       {"-mod=b"},
       [] {
         EXPECT_STREQ(GetModList().Data(), "Qz;Expansion;a;b");
         EXPECT_TRUE(AreModsGiven());
       },
       {}},
      {"video memory low",
       "",
       {"-maxVRAM=100"},
       [] { EXPECT_EQ(GetMaxVideoMemory(), 128 * MiB); },
       {}},
      {"video memory high",
       "",
       {"-maxVRAM=4096"},
       [] { EXPECT_EQ(GetMaxVideoMemory(), 2047 * MiB); },
       {}},
      {"video memory empty",
       "",
       {"-maxVRAM="},
       [] { EXPECT_EQ(GetMaxVideoMemory(), 128 * MiB); },
       {}},
      {"processor count", "", {"-cpucount=64"}, [] { EXPECT_EQ(GetCpuCount(), 31); }, {}},
      {"flag in any case",
       "",
       {"-Window"},
       [] {
         EXPECT_TRUE(IsWindowOption());
         EXPECT_TRUE(GetBasicConfigSettings().windowed);
       },
       {}},
      {"flag with more text",
       "",
       {"-window2"},
       [] { EXPECT_FALSE(IsWindowOption()); },
       {"-window2"}},
      {"quoted name keeps the blank",
       "",
       {"\"-name=Alpha Two\""},
       [] {
         EXPECT_STREQ(GetPlayerName().Data(), "Alpha Two");
         EXPECT_TRUE(IsPlayerNameGiven());
         EXPECT_STREQ(GetPlainArgument(), "");
       },
       {}},
      {"unquoted name splits",
       "",
       {"-name=Alpha", "Two"},
       [] {
         EXPECT_STREQ(GetPlayerName().Data(), "Alpha");
         EXPECT_STREQ(GetPlainArgument(), "Two");
       },
       {}},
      {"parameter value is one token",
       Par({"-name=Alpha Two"}),
       {},
       [] { EXPECT_STREQ(GetPlayerName().Data(), "Alpha Two"); },
       {}},
      {"nested classes",
       "class Arg\n{\n\tclass DEBUG\n\t{\n\t\tp=\"-port=1\";\n\t};\n\tclass xbox\n\t{\n\t\tp=\"-"
       "port=2\";\n\t};\n\tclass Extra\n\t{\n\t\tw=\"-world=Isle\";\n\t};\n\tn=\"-netlog\";\n};\n",
       {},
       [] {
         ExpectPorts(2302);
         EXPECT_STREQ(GetWorldOption().Data(), "Isle");
         EXPECT_TRUE(IsNetLogEnabled());
       },
       {}},
      {"lowest port", "", {"-port=1"}, [] { ExpectPorts(1); }, {}},
      {"highest port", "", {"-port=65535"}, [] { ExpectPorts(65535); }, {}},
      {"one dash version", "", {"-version"}, [] { ExpectPorts(2302); }, {"-version"}},
      {"address",
       "",
       {"-ip=127.0.0.1"},
       [] { EXPECT_EQ(GetBindAddress(), htonl(0x7f000001)); },
       {}},
      {"window size",
       "",
       {"-x=1024", "-y=768"},
       [] {
         EXPECT_EQ(GetBasicConfigDefaults().screenWidth, 1024);
         EXPECT_EQ(GetBasicConfigDefaults().screenHeight, 768);
       },
       {}},
      {"text values",
       "",
       {"-config=server.cfg", "-pid=srv.pid", "-password=x", "-gamertag=g", "-init=hint 1",
        "-cfg=my.cfg"},
       [] {
         EXPECT_STREQ(GetServerConfigName().Data(), "server.cfg");
         EXPECT_STREQ(GetPidFileName().Data(), "srv.pid");
         EXPECT_STREQ(GetPasswordOption().Data(), "x");
         EXPECT_STREQ(GetGamerTag().Data(), "g");
         EXPECT_STREQ(GetInitStatements().Data(), "hint");
         EXPECT_STREQ(GetPlainArgument(), "1");
         EXPECT_STREQ(GetBasicConfigName().Data(), "my.cfg");
       },
       {}},
      {"empty value clears",
       Par({"-config=a.cfg"}),
       {"-config="},
       [] { EXPECT_TRUE(GetServerConfigName().IsNull()); },
       // Alone it clears what is clear already.
       {"-config="}},
      {"numbers and flags",
       "",
       {"-bandwidth=5000", "-privateSlots=4", "-noesrb", "-nopatchcheck", "-showscripterrors",
        "-noTexHeaders", "-noFilePatching", "-nopause", "-generateshaders", "-noland", "-nosplash",
        "-skipintro", "-noLauncher"},
       [] {
         EXPECT_EQ(GetBandwidthOption(), 5000);
         EXPECT_EQ(GetPrivateSlots(), 4);
         EXPECT_FALSE(IsRatingNoticeEnabled());
         EXPECT_FALSE(IsPatchCheckEnabled());
         EXPECT_TRUE(IsShowScriptErrorsOption());
         EXPECT_FALSE(AreTexHeadersEnabled());
         EXPECT_FALSE(GFilePatching);
         EXPECT_FALSE(IsPauseWhenInactiveOption());
         EXPECT_TRUE(IsGenerateShadersOption());
         EXPECT_TRUE(IsNoLandscapeOption());
         EXPECT_TRUE(IsNoSplashOption());
         EXPECT_TRUE(IsSkipIntro());
         EXPECT_TRUE(IsLauncherDisabled());
       },
       {}},
      {"memory cap", "", {"-maxmem=100"}, [] { EXPECT_LE(GetMemoryLimit(), 100 * MiB); }, {}},
      {"no-ops",
       "",
       {"-host", "-connect=1.2.3.4", "-session=s", "-download", "-winxp", "-xa2sound",
        "-profiles=p", "-exthreads=4"},
       [] { EXPECT_EQ(GetNetworkPort(), 2302); },
       {"-host", "-connect=1.2.3.4", "-session=s", "-download", "-winxp", "-xa2sound",
        "-profiles=p", "-exthreads=4"}},
  };
  for (const OptionRow &row : rows) {
    SCOPED_TRACE(row.name);
    Reset();
    RunPasses(row.par, row.args);
    row.check();

    // Every token is taken by exactly one pass (or by none).
    std::vector<std::string> tokens = Tokens(row.par, row.args);
    for (const std::string &token : tokens) {
      SCOPED_TRACE(token);
      bool inert = false;
      for (const std::string &i : row.inert)
        inert = inert || i == token;
      int changed = 0;
      for (OptionFunction pass : {&ParseOptionsPass1, &ParseOptionsPass2, &ParseOptionsPass3}) {
        Reset();
        std::string before = Snapshot();
        pass(token.data(), token.data() + token.size());
        changed += Snapshot() != before;
      }
      EXPECT_EQ(changed, inert ? 0 : 1);
    }
  }
  Reset();
}

TEST_F(CommandLineTest, AnInvalidAddressBindsNothing) {
  RunPasses("", {"-ip=bogus"});
  EXPECT_EQ(GetBindAddress(), 0xFFFFFFFFu);
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Invalid IP address bogus"});
}

TEST_F(CommandLineTest, ExThreadsInTheParameterFileIsReportedOnce) {
  RunPasses(Par({"-exthreads=4", "-port=2400"}), {"-exthreads=4"});
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            std::vector<std::string>{
                "-exThreads can be specified via command line onle, not in the .par file"});
  ExpectPorts(2400);

  log.Clear();
  Reset();
  RunPasses("", {"-exthreads=4"});
  EXPECT_EQ(log.Transcript(), std::vector<std::string>{});
}

TEST_F(CommandLineTest, MissingParameterFileOrClassGivesNoOptions) {
  ParamFile file;
  EXPECT_EQ(ReadParFile(file, nullptr), nullptr);
  ASSERT_TRUE(Write("vasq2xq.par", "class Other { a=\"-port=1\"; };\n"));
  ParamFile other;
  EXPECT_EQ(ReadParFile(other, nullptr), nullptr);
  EXPECT_EQ(log.Transcript(), std::vector<std::string>{});
}

TEST_F(CommandLineTest, JoinedLineKeepsWholeArgumentsOnly) {
  Join({});
  EXPECT_STREQ(GetCommandLineText(), "");

  Join({"-port=1", "plain"});
  EXPECT_STREQ(GetCommandLineText(), "-port=1 plain ");

  // 8,190 characters fit: two arguments of 4,094 and a blank each take 8,190.
  const std::string half(4094, 'a');
  Join({half, half});
  EXPECT_EQ(std::string(GetCommandLineText()), half + " " + half + " ");
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);

  const std::string big(4095, 'b');
  Join({"-port=7", big, big, "-name=x"});
  EXPECT_EQ(std::string(GetCommandLineText()), "-port=7 " + big + " ");
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Command line too long, 2 arguments ignored"});
}

TEST_F(CommandLineTest, SplittingTheLine) {
  struct Case {
    const char *line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b\tc ", {"a", "b", "c"}},
      {"\"x y\" z", {"x y", "z"}},
      {"\"unterminated quote", {"unterminated quote"}},
      {"a\"b c", {"a\"b", "c"}},
      {"\"\" x", {"", "x"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> tokens;
    Collected = &tokens;
    EXPECT_FALSE(ForEachArgument(c.line, &Collect));
    Collected = nullptr;
    EXPECT_EQ(tokens, c.tokens);
  }
  // A callback that asks to stop ends the walk.
  static int calls = 0;
  calls = 0;
  EXPECT_TRUE(ForEachArgument("a b c", [](const char *, const char *) { return ++calls == 2; }));
  EXPECT_EQ(calls, 2);
}

TEST_F(CommandLineTest, PlainArgumentIsCutAt511) {
  const std::string plain(600, 'p');
  RunPasses("", {plain});
  EXPECT_EQ(std::string(GetPlainArgument()), std::string(511, 'p'));
}

TEST_F(CommandLineTest, OptionNameMatching) {
  struct Case {
    const char *text;
    const char *name;
    bool withValue;
    bool exact;
  } cases[] = {
      {"port=1", "port=", true, false},  {"PORT=", "port=", true, true},
      {"por", "port=", false, false},    {"window", "window", true, true},
      {"WINDOW", "window", true, true},  {"window2", "window", true, false},
      {"windo", "window", false, false}, {"", "", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const char *end = c.text + strlen(c.text);
    EXPECT_EQ(IsOptionWithValue(c.text, end, c.name), c.withValue);
    EXPECT_EQ(IsOption(c.text, end, c.name), c.exact);
  }
  // A token ends at its end pointer, not at the text's terminator.
  const char *line = "port=1 rest";
  EXPECT_FALSE(IsOptionWithValue(line, line + 3, "port="));
  EXPECT_TRUE(IsOption(line, line + 4, "port"));
}

// The operator's own command line: a port that is no port, or a name that cannot become a
// folder, ends start-up with a line that says what is wrong.
TEST_F(CommandLineTest, BadPortsAndNamesAreFatal) {
  struct Case {
    const char *label;
    std::vector<std::string> args;
    std::string fatal;
  };
  const std::string expected = "': a number from 1 to 65535 is expected";
  const Case cases[] = {
      {"letters", {"-port=abc"}, "Invalid port 'abc" + expected},
      {"negative", {"-port=-5"}, "Invalid port '-5" + expected},
      {"beyond 32 bits", {"-port=99999999999"}, "Invalid port '99999999999" + expected},
      {"beyond 16 bits", {"-port=65536"}, "Invalid port '65536" + expected},
      {"zero", {"-port=0"}, "Invalid port '0" + expected},
      {"empty", {"-port="}, "Invalid port '" + expected},
      {"digits then letters", {"-port=23x"}, "Invalid port '23x" + expected},
      {"control character in the name",
       {"-name=a\x01"
        "b"},
       "Invalid player name: control characters are not allowed"},
      {"escape in the name",
       {"-name=\x1b[2J"},
       "Invalid player name: control characters are not allowed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    log.Clear();
    RunPasses("", c.args);
    EXPECT_EQ(log.Lines(LogChannel::Fatal), std::vector<std::string>{c.fatal});
  }
  // The same through the parameter file.
  Reset();
  log.Clear();
  RunPasses(Par({"-port=x"}), {});
  EXPECT_EQ(log.Lines(LogChannel::Fatal), std::vector<std::string>{"Invalid port 'x" + expected});
}

class CommandLineDeathTest : public CommandLineTest {};

TEST_F(CommandLineDeathTest, VersionPrintsAndExitsWithoutWritingBack) {
  // The child must see this test's working folder: fork it here.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string config = "language=\"English\";\nWindowed=1;\n";
  ASSERT_TRUE(Write("vasq2xq.cfg", config));
  EXPECT_EXIT(
      {
        if (freopen("stdout.txt", "w", stdout) == nullptr)
          _exit(3);
        // The program's shutdown writes the basic configuration back.
        SetShutdownApplicationHook([] { WriteBackBasicConfig(false); });
        RunPasses("", {"--version", "-port=1"});
        _exit(2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Read("stdout.txt"), "Vasq Linux Server, ver. 1.59.79548\n");
  EXPECT_EQ(Read("vasq2xq.cfg"), config);
  // Without the version option the same shutdown rewrites the file it read.
  LoadBasicConfig();
  WriteBackBasicConfig(false);
  EXPECT_NE(Read("vasq2xq.cfg"), config);
}

} // namespace
