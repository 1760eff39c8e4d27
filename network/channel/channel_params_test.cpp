#include "network/channel/channel_params.h"

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "core/log/net_log.h"
#include "testing/temp_dir.h"

namespace {

bool SameRecord(const ChannelParams &a, const ChannelParams &b) {
  return memcmp(&a, &b, sizeof(a)) == 0;
}

void AddGrow(ParamClass &sockets, int32_t count) {
  ParamEntryRef grow = sockets.AddArray("grow");
  for (int32_t i = 0; i < count; ++i)
    grow->AddValue(float(i) + 0.5f);
}

class ChannelParamsTest : public configtest::ConfigTest {
protected:
  ~ChannelParamsTest() override { ResetChannelParamsForTests(); }
  ParamClass &Sockets() { return *file.AddClass("sockets"); }
  ParamFile file;
};

TEST_F(ChannelParamsTest, KeysOfTheClassOverrideTheDefaults) {
  struct Case {
    const char *name;
    std::function<void(ParamClass &)> write;
    std::function<void(ChannelParams &)> expect; // applied to the defaults
  };
  const Case cases[] = {
      {"no class", nullptr, [](ChannelParams &) {}},
      {"integer", [](ParamClass &s) { s.Add("maxPacketSize", int32_t(1400)); },
       [](ChannelParams &p) { p.maxPacketSize = 1400; }},
      {"float", [](ParamClass &s) { s.Add("winsockVersion", 2.2f); },
       [](ChannelParams &p) { p.winsockVersion = 2.2f; }},
      {"float from an integer", [](ParamClass &s) { s.Add("lostLatencyAdd", int32_t(9000)); },
       [](ChannelParams &p) { p.lostLatencyAdd = 9000.0f; }},
      {"minLatencyAdd loses its fraction", [](ParamClass &s) { s.Add("minLatencyAdd", 1500.7f); },
       [](ChannelParams &p) { p.minLatencyAdd = 1500.0f; }},
      {"last key", [](ParamClass &s) { s.Add("safeMaxBandOverGood", 1.5f); },
       [](ChannelParams &p) { p.safeMaxBandOverGood = 1.5f; }},
      {"grow of 10", [](ParamClass &s) { AddGrow(s, 10); }, [](ChannelParams &) {}},
      {"grow of 14", [](ParamClass &s) { AddGrow(s, 14); }, [](ChannelParams &) {}},
      {"grow of 12", [](ParamClass &s) { AddGrow(s, 12); },
       [](ChannelParams &p) {
         for (int32_t k = 0; k < 6; ++k)
           p.grow[k] = {float(2 * k) + 0.5f, float(2 * k + 1) + 0.5f};
       }},
      {"unknown key", [](ParamClass &s) { s.Add("maxpacket", int32_t(7)); },
       [](ChannelParams &) {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    file.Clear();
    if (c.write)
      c.write(Sockets());
    ChannelParams expected;
    c.expect(expected);
    // Filled from scratch: nothing of an earlier record survives.
    ChannelParams read;
    read.dropGap = 1;
    ReadChannelParams(read, file);
    EXPECT_TRUE(SameRecord(read, expected));
  }
}

TEST_F(ChannelParamsTest, MeaninglessValuesAreCorrectedWithOneLineEach) {
  struct Case {
    const char *key;
    int32_t value;
    const char *line; // null: taken as given
    std::function<bool(const ChannelParams &)> check;
  };
  const Case cases[] = {
      {"maxPacketSize", 40, "sockets: maxPacketSize=40 out of range, using 576",
       [](const ChannelParams &p) { return p.maxPacketSize == 576; }},
      {"maxPacketSize", 3000, "sockets: maxPacketSize=3000 out of range, using 2075",
       [](const ChannelParams &p) { return p.maxPacketSize == 2075; }},
      {"maxPacketSize", 576, nullptr,
       [](const ChannelParams &p) { return p.maxPacketSize == 576; }},
      {"maxPacketSize", 2075, nullptr,
       [](const ChannelParams &p) { return p.maxPacketSize == 2075; }},
      {"outWindow", 0, "sockets: outWindow=0 out of range, using 3000000",
       [](const ChannelParams &p) { return p.outWindow == 3000000; }},
      {"ackWindow", 0, "sockets: ackWindow=0 out of range, using 3000000",
       [](const ChannelParams &p) { return p.ackWindow == 3000000; }},
      {"maxBandOverGood", 0, "sockets: maxBandOverGood=0 out of range, using 1.4",
       [](const ChannelParams &p) { return p.maxBandOverGood == 1.4f; }},
      {"safeMaxBandOverGood", -1, "sockets: safeMaxBandOverGood=-1 out of range, using 1.2",
       [](const ChannelParams &p) { return p.safeMaxBandOverGood == 1.2f; }},
      {"minBandwidth", 0, nullptr, [](const ChannelParams &p) { return p.minBandwidth == 0; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.value));
    file.Clear();
    Sockets().Add(c.key, c.value);
    ChannelParams read;
    ReadChannelParams(read, file);
    log.Clear();
    SetGlobalChannelParams(read);
    EXPECT_TRUE(c.check(GetChannelParams()));
    const std::vector<std::string> lines = Lines(testkit::LogChannel::Report);
    if (c.line)
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(lines.empty());
    ResetChannelParamsForTests();
  }
}

TEST_F(ChannelParamsTest, ANewRecordReplacesTheGlobalOneAndEarlierReferencesStayValid) {
  const ChannelParams &before = GetChannelParams();
  EXPECT_TRUE(SameRecord(before, ChannelParams{}));
  ChannelParams changed;
  changed.dropGap = 30;
  SetGlobalChannelParams(changed);
  EXPECT_EQ(GetChannelParams().dropGap, 30u);
  EXPECT_EQ(before.dropGap, 90u);
}

// The lines go out on the first reading of the process only.
class ChannelParamsLog : public configtest::ConfigTest {
protected:
  ChannelParamsLog() {
    ResetChannelParamsForTests();
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
    SetNetLogEnabled(true);
  }
  ~ChannelParamsLog() override {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
    ResetChannelParamsForTests();
  }
  std::vector<std::string> LogLines() {
    NetLogFlush();
    std::vector<std::string> lines;
    std::istringstream in(_dir.Dir().Read("net.log"));
    for (std::string line; std::getline(in, line);) {
      size_t text = line.find(": Par:");
      if (text != std::string::npos)
        lines.push_back(line.substr(text + 2));
    }
    return lines;
  }
  testkit::ScopedWorkingDir _dir;
};

TEST_F(ChannelParamsLog, TheFirstReadingWritesTheDefaultsOnce) {
  ParamFile file;
  ChannelParams read;
  ReadChannelParams(read, file);
  EXPECT_TRUE(SameRecord(read, ChannelParams{}));
  const std::vector<std::string> golden = {
      "Par: 1.1,65535,1490,90,3,400000,2,32000,8000,2000000,400,0,6000000,1.040,1000.0,0.980,"
      "3000000,3000000,65536",
      "Par: 2.50,150000.0,400,15,0.1500,0.1000,0.0500,0.0200,2.20,30000.0,1.80,20000.0,1.40,"
      "10000.0,1.10,3000.0,1.40,1.20",
      "Par:  [0.900,20.0] [0.980,10.0] [1.000,0.0] [1.020,20.0] [1.100,40.0] [1.300,50.0]",
  };
  EXPECT_EQ(LogLines(), golden);
  file.AddClass("sockets")->Add("dropGap", int32_t(5));
  ReadChannelParams(read, file);
  EXPECT_EQ(read.dropGap, 5u);
  EXPECT_EQ(LogLines(), golden);
}

} // namespace
