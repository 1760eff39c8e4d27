// The step file parser of `netprobe` (see netprobe_steps.h).
#include "tools/netprobe/netprobe_steps.h"

#include <cerrno>
#include <cstdlib>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A decimal integer within [low, high]; the whole word must be the number.
bool ParseInteger(const std::string &word, int64_t low, int64_t high, int32_t &out) {
  if (word.empty() || word.size() > 20)
    return false;
  const char *start = word.c_str();
  char *end = nullptr;
  errno = 0;
  const long long value = std::strtoll(start, &end, 10);
  if (errno != 0 || end == start || *end != 0 || value < low || value > high)
    return false;
  // strtoll skips leading blanks and takes a '+'; a step word holds digits only.
  if (!(word[0] == '-' || (word[0] >= '0' && word[0] <= '9')))
    return false;
  out = int32_t(value);
  return true;
}

// "name=value" into the pair; the name must not be empty.
bool SplitItem(const std::string &word, std::pair<std::string, std::string> &item,
               std::string &error) {
  const size_t equal = word.find('=');
  if (equal == std::string::npos || equal == 0) {
    error = "item '" + word + "' is not name=value";
    return false;
  }
  item.first = word.substr(0, equal);
  item.second = word.substr(equal + 1);
  return true;
}

bool ParseItems(const std::vector<std::string> &words, size_t first, size_t end, ProbeStep &step,
                std::string &error) {
  for (size_t i = first; i < end; ++i) {
    std::pair<std::string, std::string> item;
    if (!SplitItem(words[i], item, error))
      return false;
    step.items.push_back(std::move(item));
  }
  return true;
}

bool ParseMilliseconds(const std::string &word, int32_t &out, std::string &error) {
  if (!ParseInteger(word, 0, MaxStepMilliseconds, out)) {
    error = "bad time '" + word + "' (0.." + std::to_string(MaxStepMilliseconds) + " ms)";
    return false;
  }
  return true;
}

bool ParseSend(const std::vector<std::string> &words, ProbeStep &step, std::string &error) {
  if (words.size() < 2) {
    error = "missing message type after 'send'";
    return false;
  }
  const std::string &what = words[1];
  const size_t count = words.size();
  if (what == "login") {
    step.kind = ProbeStepKind::SendLogin;
    return ParseItems(words, 2, count, step, error);
  }
  if (what == "state") {
    step.kind = ProbeStepKind::SendState;
    if (count != 3 || !ParseInteger(words[2], 0, 12, step.number)) {
      error = "'send state' takes one state 0..12";
      return false;
    }
    return true;
  }
  if (what == "chat") {
    step.kind = ProbeStepKind::SendChat;
    if (count != 4 || !ParseInteger(words[2], INT32_MIN, INT32_MAX, step.number)) {
      error = "'send chat' takes a channel and one text";
      return false;
    }
    step.text = words[3];
    return true;
  }
  if (what == "command") {
    step.kind = ProbeStepKind::SendCommand;
    std::vector<uint8_t> bytes;
    if (count < 3 || count > 4 || !ParseInteger(words[2], 0, INT32_MAX, step.number) ||
        !DecodeHexText(count == 4 ? words[3] : std::string(), bytes)) {
      error = "'send command' takes a code and hex content";
      return false;
    }
    step.text.assign(bytes.begin(), bytes.end());
    return true;
  }
  if (what == "upload") {
    step.kind = ProbeStepKind::SendUpload;
    if (count != 4 || words[2].empty()) {
      error = "'send upload' takes a local file and a path";
      return false;
    }
    step.text = words[2];
    step.path = words[3];
    return true;
  }
  step.kind = ProbeStepKind::Send;
  step.type = what;
  return ParseItems(words, 2, count, step, error);
}

bool ParseExpect(const std::vector<std::string> &words, ProbeStep &step, std::string &error) {
  const size_t count = words.size();
  if (count < 4 || words[count - 2] != "within") {
    error = "'expect' needs a type and ends with 'within <ms>'";
    return false;
  }
  if (!ParseMilliseconds(words[count - 1], step.milliseconds, error))
    return false;
  step.kind = words[1] == "kicked" ? ProbeStepKind::ExpectKicked : ProbeStepKind::Expect;
  step.type = words[1];
  if (!ParseItems(words, 2, count - 2, step, error))
    return false;
  if (step.kind == ProbeStepKind::ExpectKicked) {
    for (const auto &item : step.items) {
      int32_t reason = 0;
      if (item.first != "reason" || !ParseInteger(item.second, INT32_MIN, INT32_MAX, reason)) {
        error = "'expect kicked' takes only reason=<n>";
        return false;
      }
    }
  }
  return true;
}

} // namespace

bool SplitStepWords(const std::string &line, std::vector<std::string> &words, std::string &error) {
  words.clear();
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && IsBlank(line[i]))
      ++i;
    if (i >= n || line[i] == '#')
      break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(line[i]))) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      if (quoted && c == '\\') {
        if (i + 1 >= n || (line[i + 1] != '"' && line[i + 1] != '\\')) {
          error = "bad escape in quotes (only \\\" and \\\\)";
          return false;
        }
        word += line[i + 1];
        i += 2;
        continue;
      }
      word += c;
      ++i;
    }
    if (quoted) {
      error = "unterminated quote";
      return false;
    }
    words.push_back(std::move(word));
  }
  return true;
}

int32_t ParseStepLine(const std::string &line, int32_t lineNumber, ProbeStep &step,
                      std::string &error) {
  step = ProbeStep();
  step.line = lineNumber;
  if (line.size() > size_t(MaxStepLineLength)) {
    error = "line longer than " + std::to_string(MaxStepLineLength) + " bytes";
    return -1;
  }
  if (line.find('\0') != std::string::npos) {
    error = "NUL byte in line";
    return -1;
  }
  std::vector<std::string> words;
  if (!SplitStepWords(line, words, error))
    return -1;
  if (words.empty())
    return 0;
  const std::string &verb = words[0];
  bool good = false;
  if (verb == "send") {
    good = ParseSend(words, step, error);
  } else if (verb == "expect") {
    good = ParseExpect(words, step, error);
  } else if (verb == "wait") {
    step.kind = ProbeStepKind::Wait;
    if (words.size() != 2)
      error = "'wait' takes one time in ms";
    else
      good = ParseMilliseconds(words[1], step.milliseconds, error);
  } else if (verb == "quit") {
    step.kind = ProbeStepKind::Quit;
    good = words.size() == 1;
    if (!good)
      error = "'quit' takes nothing";
  } else {
    error = "unknown step '" + verb + "'";
  }
  return good ? 1 : -1;
}

bool ParseStepText(const std::string &text, std::vector<ProbeStep> &steps, std::string &error) {
  steps.clear();
  size_t start = 0;
  int32_t lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    ++lineNumber;
    if (lineNumber > MaxStepLines) {
      error = "more than " + std::to_string(MaxStepLines) + " lines";
      return false;
    }
    ProbeStep step;
    std::string lineError;
    const int32_t result =
        ParseStepLine(text.substr(start, end - start), lineNumber, step, lineError);
    if (result < 0) {
      error = "line " + std::to_string(lineNumber) + ": " + lineError;
      return false;
    }
    if (result > 0)
      steps.push_back(std::move(step));
    start = end + 1;
  }
  return true;
}

bool DecodeHexText(const std::string &text, std::vector<uint8_t> &bytes) {
  bytes.clear();
  if (text.size() % 2 != 0)
    return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0)
      return false;
    bytes.push_back(uint8_t(high * 16 + low));
  }
  return true;
}
