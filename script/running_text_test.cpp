#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/game_state.h"
#include "script/vm/vm_context.h"
#include "testing/recording_log.h"

namespace {

TEST(GameStateRunningText, TextOfTheRunningContext) {
  testkit::RecordingLog log;
  GameState state;
  EXPECT_STREQ(state.GetRunningText(), "");
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Missing evaluation context"});

  log.Clear();
  VMContext outer(false), inner(false);
  outer.SetDoc(SourceDoc(RefString("x.sqf"), RefString("_a = 1; call _b")));
  inner.SetDoc(SourceDoc(RefString(), RefString("_c + 2")));
  state.SetVMContext(&outer);
  EXPECT_STREQ(state.GetRunningText(), "_a = 1; call _b");
  state.SetVMContext(&inner);
  EXPECT_STREQ(state.GetRunningText(), "_c + 2");
  state.SetVMContext(nullptr);
  EXPECT_TRUE(log.Entries().empty());
}

} // namespace
