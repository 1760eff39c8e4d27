#include "tools/nettest_commands.h"

#include <gtest/gtest.h>

#include "testing/tool_runner.h"

namespace {

void ExpectAllKept(const testkit::ToolRun &run) {
  EXPECT_EQ(run.result, 0) << run.output;
  EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("end 1 received"), std::string::npos) << run.output;
}

TEST(NettestTest, CleanAndLossyWiresKeepEveryPromise) {
  ExpectAllKept(testkit::RunTool(&RunNettest, "nettest", {"pair", "--msgs", "300"}));
  ExpectAllKept(testkit::RunTool(
      &RunNettest, "nettest",
      {"pair", "--seed", "3", "--loss", "0.3", "--dup", "0.1", "--reorder", "--msgs", "300"}));
  ExpectAllKept(testkit::RunTool(
      &RunNettest, "nettest",
      {"pair", "--seed", "4", "--delay", "0", "--msgs", "200", "--max-size", "1438"}));
}

// Two real peers on loopback: guaranteed messages up to the largest payload arrive once and in
// order per class, the checks being the fake wire's.
TEST(NettestTest, LoopbackPeersKeepEveryPromise) {
  const testkit::ToolRun run = testkit::RunTool(&RunNettest, "nettest",
                                                {"pair", "--udp", "--seed", "5", "--msgs", "300",
                                                 "--max-size", "1438", "--max-seconds", "120"});
  ExpectAllKept(run);
  EXPECT_NE(run.output.find("loopback time"), std::string::npos) << run.output;
}

// A run that cannot finish in its time reports it.
TEST(NettestTest, AnUnfinishedRunFails) {
  const testkit::ToolRun run = testkit::RunTool(
      &RunNettest, "nettest", {"pair", "--loss", "0.9", "--msgs", "200", "--max-seconds", "2"});
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.output.find("FAIL: not complete after 2.0 s"), std::string::npos) << run.output;
}

TEST(NettestTest, UsageErrors) {
  struct Case {
    std::initializer_list<const char *> args;
  };
  const Case cases[] = {
      {{}},
      {{"solo"}},
      {{"pair", "--loss"}},
      {{"pair", "--loss", "1.5"}},
      {{"pair", "--msgs", "x"}},
      {{"pair", "--max-size", "2000"}},
      {{"pair", "--udp", "--loss", "0.1"}},
      {{"pair", "--reorder", "--udp"}},
  };
  for (const Case &c : cases) {
    testkit::ToolRun run = testkit::RunTool(&RunNettest, "nettest", c.args);
    EXPECT_EQ(run.result, 2);
    EXPECT_NE(run.errors.find("usage: nettest pair"), std::string::npos);
  }
}

} // namespace
