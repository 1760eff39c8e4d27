#include "tools/msgfmt_dump_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "testing/tool_runner.h"

namespace {

testkit::ToolRun Dump(std::initializer_list<const char *> args) {
  return testkit::RunTool(RunMsgfmtDump, "msgfmt-dump", args);
}

TEST(MsgfmtDump, PrintsOneFormatOrAll) {
  struct Case {
    const char *type;
    const char *text;
  };
  const Case cases[] = {
      {"2", "2 Player\n"
            "  player 1 0 0\n  name 4 0 empty\n  server 0 0 false\n  vonDisabled 0 0 false\n"
            "  vonCodecQuality 1 0 3\n  antiCheat 0 0 false\n  steamServerId 2 0 0\n"
            "  steamSecure 0 0 false\n  sigVerRequired 1 1 0\n"},
      {"205", "205 reserved\n"},
      {"250", "250 LoadedFromSave\n"},
      {"114", "114 PathPoint\n  pos 7 0 (0, 0, 0)\n  cost 3 0 0\n"},
      {"171", "171 PoolReturnMagazine\n  magazine 14 0 type 113\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    testkit::ToolRun run = Dump({c.type});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.output, c.text);
  }
  testkit::ToolRun all = Dump({});
  EXPECT_EQ(all.result, 0);
  // 273 header lines and 1805 item lines.
  EXPECT_EQ(std::count(all.output.begin(), all.output.end(), '\n'), 273 + 1805);
}

TEST(MsgfmtDump, RefusesBadArguments) {
  for (std::initializer_list<const char *> args :
       {std::initializer_list<const char *>{"273"}, {"-1"}, {"x"}, {"2x"}, {"1", "2"}}) {
    testkit::ToolRun run = Dump(args);
    EXPECT_EQ(run.result, 2);
    EXPECT_TRUE(run.output.empty());
    EXPECT_FALSE(run.errors.empty());
  }
}

} // namespace
