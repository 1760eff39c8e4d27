#include "core/log/frame_functions.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

TEST(FrameFunctions, FreeFunctionsForwardFormattedTextsToTheObjectInUse) {
  AppFrameFunctions *before = CurrentFrameFunctions();
  {
    testkit::RecordingLog log;
    EXPECT_EQ(CurrentFrameFunctions(), &log);
    ReportLog("report %d", 1);
    DiagLog("DebugFSM: %s", "state");
    DebugLog("%s", "Array index out of range");
    AuxiliaryLog("aux %02d", 7);
    WarningMessageLevel(3, "level %s", "three");
    FatalErrorMessage("fatal %c", 'x');
    WarningMessage("warn %u", 5u);
    EXPECT_EQ(log.Transcript(),
              (std::vector<std::string>{"Report: report 1", "Diag: DebugFSM: state",
                                        "Debug: Array index out of range", "Auxiliary: aux 07",
                                        "WarningLevel: level three", "Fatal: fatal x",
                                        "Warning: warn 5"}));
    std::vector<testkit::LogEntry> entries = log.Entries();
    EXPECT_EQ(entries[2].format, "%s");
    EXPECT_EQ(entries[4].level, 3);
    EXPECT_TRUE(FileServerThreadQuery(12345));
    EXPECT_TRUE(FileServerStartQuery());
  }
  EXPECT_EQ(CurrentFrameFunctions(), before);
}

TEST(FrameFunctions, BaseBodiesDoNothingAndAnswerDefaults) {
  class Bare final : public AppFrameFunctions {
  } bare;
  AppFrameFunctions &functions = bare;
  EXPECT_EQ(functions.GlobalTickCount(), 0u);
  EXPECT_TRUE(functions.FileServerThreadQuery(1));
  EXPECT_TRUE(functions.FileServerStartQuery());
}

TEST(FrameFunctions, ShownMessagesAreFormattedFirstAndCutAt510) {
  testkit::RecordingLog log;
  std::string long600(600, 'm');
  ShowMessage(1000, "Lag diags %s", "x");
  ShowMessage(500, "%s", long600.c_str());
  int32_t handle = 7;
  ShowDiagMessage(&handle, 3, 250, "diag %d%%", 50);
  ShowDiagMessage(&handle, 0, 250, "%s", long600.c_str());

  std::vector<testkit::LogEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].channel, LogChannel::Show);
  EXPECT_EQ(entries[0].text, "Lag diags x");
  EXPECT_EQ(entries[0].durationMs, 1000);
  EXPECT_EQ(entries[1].text, std::string(510, 'm'));
  EXPECT_EQ(entries[2].channel, LogChannel::ShowDiag);
  // The finished text goes on with "%s", so it is not formatted a second time.
  EXPECT_EQ(entries[2].format, "%s");
  EXPECT_EQ(entries[2].text, "diag 50%");
  EXPECT_EQ(entries[2].handle, &handle);
  EXPECT_EQ(entries[2].handleValue, 7);
  EXPECT_EQ(entries[2].id, 3);
  EXPECT_EQ(entries[2].durationMs, 250);
  EXPECT_EQ(entries[3].text, std::string(510, 'm'));
}

TEST(FrameFunctions, ShowDiagLinesSplitsAtNewlinesWhiteSpaceOrEighty) {
  std::string a80(80, 'a'), b80(80, 'b'), c40(40, 'c');
  std::string words = std::string(70, 'w') + " " + std::string(20, 'x') + " " + "tail";
  std::string spaceAt0 = " " + std::string(100, 'y');
  struct Shown {
    int handle;
    std::string text;
  };
  struct Case {
    const char *name;
    std::string text;
    int count;
    std::vector<Shown> shown;
  } cases[] = {
      {"two short lines", "first line\nsecond line", 20, {{0, "first line"}, {19, "second line"}}},
      {"200 without white space", a80 + b80 + c40, 20, {{0, a80}, {1, b80}, {19, c40}}},
      {"break at the last space",
       words,
       20,
       {{0, std::string(70, 'w')}, {19, std::string(20, 'x') + " tail"}}},
      // A newline after exactly 80 characters still ends the line there.
      {"newline at 80", a80 + "\n" + "rest", 3, {{0, a80}, {2, "rest"}}},
      // White space at index 0 is not a break point: the line is cut hard.
      {"space only at the start",
       spaceAt0,
       3,
       {{0, " " + std::string(79, 'y')}, {2, std::string(21, 'y')}}},
      {"lines beyond the handles stay on the last",
       "1\n2\n3\n4",
       2,
       {{0, "1"}, {1, "2"}, {1, "3"}, {1, "4"}}},
      {"one handle", "x\ny", 1, {{0, "x"}, {0, "y"}}},
      {"trailing newline", "x\n", 2, {{0, "x"}, {1, ""}}},
      {"empty", "", 2, {{1, ""}}},
      {"no handles", "x", 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RecordingLog log;
    int32_t handles[20] = {};
    ShowDiagLines(10000, c.text.c_str(), handles, c.count);
    std::vector<testkit::LogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), c.shown.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(entries[i].channel, LogChannel::ShowDiag);
      EXPECT_EQ(entries[i].handle, &handles[c.shown[i].handle]);
      EXPECT_EQ(entries[i].text, c.shown[i].text);
      EXPECT_EQ(entries[i].id, 0);
      EXPECT_EQ(entries[i].durationMs, 10000);
    }
  }
}

TEST(FrameFunctions, FormatStringAndFormatInt) {
  testkit::CountingAllocator counting;
  RefString empty = FormatString("%s", "");
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(counting.Allocations(), 0);

  std::string long2000(2000, 'q');
  RefString cut = FormatString("%s", long2000.c_str());
  EXPECT_EQ(cut.GetLength(), 1022);
  EXPECT_EQ(std::string(cut.Data()), std::string(1022, 'q'));

  EXPECT_STREQ(FormatString("Job#%d", 3), "Job#3");
  // Numbers print as in the C locale.
  EXPECT_STREQ(FormatString("%.2f", 1.5), "1.50");

  struct Case {
    int32_t value;
    const char *text;
  } cases[] = {{INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}, {0, "0"}, {-7, "-7"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    RefString text = FormatInt(c.value);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(text.GetRefCount(), 1);
  }
}

TEST(FrameFunctions, CLibraryPolicyBypassesTheAllocatorInterface) {
  testkit::CountingAllocator counting;
  int32_t size = 100;
  void *block = MemAllocCLib::Allocate(size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 100);
  EXPECT_FALSE(MemAllocCLib::ResizeInPlace(block, 200));
  MemAllocCLib::Free(block);
  size = -1;
  EXPECT_EQ(MemAllocCLib::Allocate(size), nullptr);
  EXPECT_EQ(counting.Allocations(), 0);
  EXPECT_EQ(counting.Frees(), 0);
}

} // namespace
