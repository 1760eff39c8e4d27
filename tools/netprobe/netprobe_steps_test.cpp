#include "tools/netprobe/netprobe_steps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NetprobeStepsTest, GoodLines) {
  struct Case {
    const char *line;
    ProbeStepKind kind;
    const char *type;
    std::vector<std::pair<std::string, std::string>> items;
    int32_t number;
    const char *text;
    const char *path;
    int32_t milliseconds;
  };
  const Case cases[] = {
      {"send 12 channel=0 text=hi",
       ProbeStepKind::Send,
       "12",
       {{"channel", "0"}, {"text", "hi"}},
       0,
       "",
       "",
       0},
      {"  send\tPublicVariable name=\"a b\" # comment",
       ProbeStepKind::Send,
       "PublicVariable",
       {{"name", "a b"}},
       0,
       "",
       "",
       0},
      {"send 10 name=\"q\\\"x\\\\\" value=",
       ProbeStepKind::Send,
       "10",
       {{"name", "q\"x\\"}, {"value", ""}},
       0,
       "",
       "",
       0},
      {"send login id=123 dpnid=77",
       ProbeStepKind::SendLogin,
       "",
       {{"id", "123"}, {"dpnid", "77"}},
       0,
       "",
       "",
       0},
      {"send state 12", ProbeStepKind::SendState, "", {}, 12, "", "", 0},
      {"send chat -2147483643 \"hello there\"",
       ProbeStepKind::SendChat,
       "",
       {},
       -2147483643,
       "hello there",
       "",
       0},
      {"send command 5 0aFF", ProbeStepKind::SendCommand, "", {}, 5, "\x0a\xff", "", 0},
      {"send command 7", ProbeStepKind::SendCommand, "", {}, 7, "", "", 0},
      {"send upload face.paa \"tmp2302\\\\players\\\\Probe\\\\face.paa\"",
       ProbeStepKind::SendUpload,
       "",
       {},
       0,
       "face.paa",
       "tmp2302\\players\\Probe\\face.paa",
       0},
      {"expect 2 name=Probe within 5000",
       ProbeStepKind::Expect,
       "2",
       {{"name", "Probe"}},
       0,
       "",
       "",
       5000},
      {"expect ServerTime within 0", ProbeStepKind::Expect, "ServerTime", {}, 0, "", "", 0},
      {"expect kicked reason=3 within 3600000",
       ProbeStepKind::ExpectKicked,
       "kicked",
       {{"reason", "3"}},
       0,
       "",
       "",
       3600000},
      {"wait 250", ProbeStepKind::Wait, "", {}, 0, "", "", 250},
      {"quit", ProbeStepKind::Quit, "", {}, 0, "", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ProbeStep step;
    std::string error;
    ASSERT_EQ(ParseStepLine(c.line, 9, step, error), 1) << error;
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.line, 9);
    EXPECT_EQ(step.type, c.type);
    EXPECT_EQ(step.items, c.items);
    EXPECT_EQ(step.number, c.number);
    EXPECT_EQ(step.text, std::string(c.text));
    EXPECT_EQ(step.path, c.path);
    EXPECT_EQ(step.milliseconds, c.milliseconds);
  }
}

TEST(NetprobeStepsTest, BadLines) {
  struct Case {
    const char *line;
    const char *error;
  };
  const Case cases[] = {
      {"fly 3", "unknown step 'fly'"},
      {"send", "missing message type after 'send'"},
      {"send 12 channel", "item 'channel' is not name=value"},
      {"send 12 =5", "item '=5' is not name=value"},
      {"send 12 text=\"open", "unterminated quote"},
      {"send 12 text=\"a\\nb\"", "bad escape in quotes (only \\\" and \\\\)"},
      {"send state 13", "'send state' takes one state 0..12"},
      {"send state -1", "'send state' takes one state 0..12"},
      {"send state 1 2", "'send state' takes one state 0..12"},
      {"send chat 0", "'send chat' takes a channel and one text"},
      {"send chat x hi", "'send chat' takes a channel and one text"},
      {"send chat 2147483648 hi", "'send chat' takes a channel and one text"},
      {"send command 5 abc", "'send command' takes a code and hex content"},
      {"send command 5 zz", "'send command' takes a code and hex content"},
      {"send command -1 00", "'send command' takes a code and hex content"},
      {"send upload a", "'send upload' takes a local file and a path"},
      {"expect 2", "'expect' needs a type and ends with 'within <ms>'"},
      {"expect 2 name=x", "'expect' needs a type and ends with 'within <ms>'"},
      {"expect 2 within", "'expect' needs a type and ends with 'within <ms>'"},
      {"expect 2 within -5", "bad time '-5' (0..3600000 ms)"},
      {"expect 2 within 3600001", "bad time '3600001' (0..3600000 ms)"},
      {"expect 2 within 1e3", "bad time '1e3' (0..3600000 ms)"},
      {"expect 2 name within 10", "item 'name' is not name=value"},
      {"expect kicked text=x within 10", "'expect kicked' takes only reason=<n>"},
      {"expect kicked reason=x within 10", "'expect kicked' takes only reason=<n>"},
      {"wait", "'wait' takes one time in ms"},
      {"wait +5", "bad time '+5' (0..3600000 ms)"},
      {"wait 5 6", "'wait' takes one time in ms"},
      {"quit now", "'quit' takes nothing"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ProbeStep step;
    std::string error;
    EXPECT_EQ(ParseStepLine(c.line, 1, step, error), -1);
    EXPECT_EQ(error, c.error);
  }
  // A NUL inside a line and an over-long line are refused whole.
  ProbeStep step;
  std::string error;
  EXPECT_EQ(ParseStepLine(std::string("send 12 text=a\0b", 16), 1, step, error), -1);
  EXPECT_EQ(error, "NUL byte in line");
  EXPECT_EQ(ParseStepLine("wait 1" + std::string(MaxStepLineLength, ' '), 1, step, error), -1);
  EXPECT_EQ(error, "line longer than 65536 bytes");
}

TEST(NetprobeStepsTest, BlankAndCommentLinesAndWholeTexts) {
  ProbeStep step;
  std::string error;
  EXPECT_EQ(ParseStepLine("", 1, step, error), 0);
  EXPECT_EQ(ParseStepLine(" \t\r", 1, step, error), 0);
  EXPECT_EQ(ParseStepLine("# send 12", 1, step, error), 0);

  std::vector<ProbeStep> steps;
  ASSERT_TRUE(ParseStepText("# probe\nsend login\r\n\nexpect 245 within 100\nquit", steps, error))
      << error;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].line, 2);
  EXPECT_EQ(steps[1].line, 4);
  EXPECT_EQ(steps[2].kind, ProbeStepKind::Quit);
  EXPECT_EQ(steps[2].line, 5);

  EXPECT_FALSE(ParseStepText("wait 1\nwait 2\nwait x\nquit\n", steps, error));
  EXPECT_EQ(error, "line 3: bad time 'x' (0..3600000 ms)");
}

TEST(NetprobeStepsTest, HexText) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(DecodeHexText("", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(DecodeHexText("00aBfF", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
  EXPECT_FALSE(DecodeHexText("0", bytes));
  EXPECT_FALSE(DecodeHexText("0g", bytes));
  EXPECT_FALSE(DecodeHexText("0x", bytes));
}

} // namespace
