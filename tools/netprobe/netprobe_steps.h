// The step file of `netprobe`: one step per line, read whole before the probe connects so that
// a bad file fails before anything is sent. Words are separated by blanks; a word in double
// quotes may hold blanks, `\"` and `\\`; a `#` that begins a word starts a comment; blank lines
// are skipped. Parsing is pure (no messages, no formats): type names are resolved later.
//
//   send <type> [item=value ...]        any message type (id 0..272 or its name), items as text
//   send login [item=value ...]         the login (type 7) with the probe's identity
//   send state <0..12>                  a client state report (type 5)
//   send chat <channel> <text>          a chat line (type 12)
//   send command <code> <hex>           a network command (type 118) with its content in hex
//   send upload <local file> <path>     the file in parts of type 23, stored as <path>
//   expect <type> [item=value ...] within <ms>
//   expect kicked [reason=<n>] within <ms>
//   wait <ms>
//   quit
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The longest wait a step may name (one hour).
constexpr int32_t MaxStepMilliseconds = 3600000;
// Lines and words beyond these make the file refused.
constexpr int32_t MaxStepLines = 100000;
constexpr int32_t MaxStepLineLength = 65536;

enum class ProbeStepKind {
  Send,
  SendLogin,
  SendState,
  SendChat,
  SendCommand,
  SendUpload,
  Expect,
  ExpectKicked,
  Wait,
  Quit,
};

struct ProbeStep {
  ProbeStepKind kind = ProbeStepKind::Quit;
  // Line number in the file (from 1).
  int32_t line = 0;
  // Send and Expect: the type as written (a decimal id or a type name).
  std::string type;
  // Item settings (Send, SendLogin) or expected item texts (Expect, ExpectKicked), in order.
  std::vector<std::pair<std::string, std::string>> items;
  // SendState: the state; SendChat: the channel; SendCommand: the code.
  int32_t number = 0;
  // SendChat: the text; SendCommand: the content bytes; SendUpload: the local file.
  std::string text;
  // SendUpload: the path on the server.
  std::string path;
  // Expect: the time allowed; Wait: the time to wait.
  int32_t milliseconds = 0;
};

// Splits a line into words; false with `error` set for an unterminated quote or an escape
// other than `\"` and `\\` inside quotes. A comment ends the words.
bool SplitStepWords(const std::string &line, std::vector<std::string> &words, std::string &error);

// Parses one line. Answers 1 with `step` filled, 0 for a blank or comment line, -1 with `error`
// set ("unknown step 'x'", "missing ...", ...) for a bad line.
int32_t ParseStepLine(const std::string &line, int32_t lineNumber, ProbeStep &step,
                      std::string &error);

// Parses a whole text; false at the first bad line, `error` then reads "line N: ...".
bool ParseStepText(const std::string &text, std::vector<ProbeStep> &steps, std::string &error);

// Decodes an even number of hex digits (either case); false for anything else.
bool DecodeHexText(const std::string &text, std::vector<uint8_t> &bytes);
