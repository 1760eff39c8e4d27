#include "core/log/net_log.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace {

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// A fresh working directory, the fake clock at 2026-12-16 09:05:07 and a fresh trace object
// started at that moment, with the switch off.
class NetLogTest : public testing::Test {
protected:
  NetLogTest() {
    _clock.SetLocalTime(2026, 12, 16, 9, 5, 7);
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
  }
  ~NetLogTest() override {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
  }

  std::string Read() const { return _dir.Dir().Read("net.log"); }
  bool Exists() const {
    struct stat info;
    return stat("net.log", &info) == 0;
  }
  off_t Size() const {
    struct stat info;
    return stat("net.log", &info) == 0 ? info.st_size : -1;
  }

  testkit::ScopedWorkingDir _dir;
  testkit::FakeClock _clock;
};

TEST_F(NetLogTest, NothingWithoutTheSwitch) {
  NetLog("Ch(%u): dropped", 1u);
  NetLogFlush();
  EXPECT_EQ(NetLogTime(), 0.0);
  ExitNetLog();
  EXPECT_FALSE(Exists());
}

TEST_F(NetLogTest, FirstLineAppendsHeadersWithTheStartDate) {
  ASSERT_TRUE(_dir.Dir().Write("net.log", "earlier run\n"));
  SetNetLogEnabled(true);
  _clock.Advance(5000000); // the first line comes 5 s after the start
  NetLog("Ch(%u): open", 7u);
  _clock.Advance(-3500000);
  EXPECT_DOUBLE_EQ(NetLogTime(), 1.5);
  NetLog("Pe(%u): at one and a half", 2u);
  NetLogFlush();
  EXPECT_EQ(Lines(Read()), (std::vector<std::string>{
                               "earlier run",
                               "    0.000: NetLogger: start - Wed Dec 16 09:05:07 2026",
                               "    0.000: Clk(1000000000)",
                               "    5.000: Ch(7): open",
                               "    1.500: Pe(2): at one and a half",
                           }));
}

TEST_F(NetLogTest, StopLineAtExitOnlyWhenOn) {
  SetNetLogEnabled(true);
  NetLog("line");
  _clock.Advance(2000000);
  ExitNetLog();
  EXPECT_FALSE(IsNetLogEnabled());
  std::vector<std::string> lines = Lines(Read());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "    2.000: NetLogger: stop - Wed Dec 16 09:05:09 2026");

  // Off again: a new trace writes nothing at exit, even with its file open.
  InitNetLog();
  SetNetLogEnabled(true);
  NetLog("second run");
  SetNetLogEnabled(false);
  ExitNetLog();
  lines = Lines(Read());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], "    0.000: NetLogger: start - Wed Dec 16 09:05:09 2026");
  EXPECT_EQ(lines[6], "    0.000: second run");
}

TEST_F(NetLogTest, FlushedAfterThe512thLineAndNotBefore) {
  SetNetLogEnabled(true);
  for (int i = 1; i <= 511; ++i)
    NetLog("line %d", i);
  EXPECT_EQ(Size(), 0); // everything still in the buffer
  NetLog("line %d", 512);
  std::string text = Read();
  EXPECT_EQ(Size(), static_cast<off_t>(text.size()));
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 514u);
  EXPECT_EQ(lines.back(), "    0.000: line 512");
  NetLog("line %d", 513);
  EXPECT_EQ(Size(), static_cast<off_t>(text.size()));
}

void WriteTo(NetLogger &logger, const char *format, ...) FRAME_PRINTF(2, 3);
void WriteTo(NetLogger &logger, const char *format, ...) {
  va_list args;
  va_start(args, format);
  logger.Write(format, args);
  va_end(args);
}

TEST_F(NetLogTest, FlushIntervalZeroFlushesEveryLine) {
  SetNetLogEnabled(true);
  {
    NetLogger everyLine(0);
    WriteTo(everyLine, "%s", "at once");
    EXPECT_EQ(Lines(Read()).back(), "    0.000: at once");
    SetNetLogEnabled(false); // no stop line
  }
  EXPECT_EQ(Lines(Read()).size(), 3u);
}

TEST_F(NetLogTest, LongTextIsCutToOneLineOf511Bytes) {
  SetNetLogEnabled(true);
  NetLog("%s", std::string(600, 'n').c_str());
  NetLog("next");
  NetLogFlush();
  std::vector<std::string> lines = Lines(Read());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].size() + 1, 511u); // newline included
  EXPECT_EQ(lines[2], "    0.000: " + std::string(499, 'n'));
  EXPECT_EQ(lines[3], "    0.000: next");
}

TEST_F(NetLogTest, UnopenableFileIsRetriedByLaterLines) {
  ASSERT_EQ(mkdir("net.log", 0700), 0); // a folder in the way
  SetNetLogEnabled(true);
  NetLog("lost");
  ASSERT_EQ(rmdir("net.log"), 0);
  NetLog("kept");
  NetLogFlush();
  std::vector<std::string> lines = Lines(Read());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "    0.000: kept");
}

class NetLogConcurrency : public NetLogTest {};

TEST_F(NetLogConcurrency, EveryLineStaysWhole) {
  SetNetLogEnabled(true);
  const int threads = 4, each = 10000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < each; ++i)
        NetLog("Ch(%d): line %d of thread %d with some padding text", t, i, t);
    });
  for (auto &w : workers)
    w.join();
  NetLogFlush();
  std::vector<std::string> lines = Lines(Read());
  ASSERT_EQ(lines.size(), static_cast<size_t>(2 + threads * each));
  std::vector<int> next(threads, 0);
  for (size_t i = 2; i < lines.size(); ++i) {
    int t = -1, n = -1, t2 = -2;
    char tail[32] = {};
    ASSERT_EQ(sscanf(lines[i].c_str(),
                     "    0.000: Ch(%d): line %d of thread %d with some padding %31s", &t, &n, &t2,
                     tail),
              4)
        << lines[i];
    ASSERT_EQ(t, t2) << lines[i];
    ASSERT_STREQ(tail, "text");
    ASSERT_TRUE(t >= 0 && t < threads);
    ASSERT_EQ(n, next[t]++) << "lines of one thread stay in order";
  }
}

} // namespace
