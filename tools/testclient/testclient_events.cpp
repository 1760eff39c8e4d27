#include "tools/testclient/testclient_events.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "network/client/network_client.h"

namespace {

// A whole decimal number within [min, max].
bool ReadNumber(const char *text, int32_t min, int32_t max, int32_t &out) {
  if (text == nullptr || *text == 0)
    return false;
  char *end = nullptr;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || value < min || value > max)
    return false;
  out = int32_t(value);
  return true;
}

bool IsDigits(const std::string &text) {
  if (text.empty())
    return false;
  for (const char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}

// The next blank-separated word from `pos` on; `pos` ends after the one blank behind it.
std::string NextWord(const std::string &line, size_t &pos) {
  const size_t end = line.find(' ', pos);
  std::string word = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  pos = end == std::string::npos ? line.size() : end + 1;
  return word;
}

bool SameIdentity(const TestClientIdentity &a, const TestClientIdentity &b) {
  return a.dpnid == b.dpnid && a.name == b.name && a.id == b.id;
}

} // namespace

bool ParseTestClientOptions(int argc, const char *const *argv, TestClientOptions &out,
                            std::string &error) {
  out = TestClientOptions();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      error = "option " + option + " needs a value";
      return false;
    }
    const char *value = argv[++i];
    if (option == "--server") {
      out.server = value;
    } else if (option == "--password") {
      out.password = value;
    } else if (option == "--name") {
      out.name = value;
    } else if (option == "--uid") {
      out.uid = value;
    } else if (option == "--workdir") {
      out.workdir = value;
    } else if (option == "--port") {
      if (!ReadNumber(value, 0, 65535, out.port)) {
        error = std::string("bad port ") + value;
        return false;
      }
    } else if (option == "--timeout") {
      if (!ReadNumber(value, 0, 86400, out.timeoutSeconds)) {
        error = std::string("bad timeout ") + value;
        return false;
      }
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  if (out.server.empty() || out.name.empty() || out.uid.empty() || out.workdir.empty()) {
    error = "--server, --name, --uid and --workdir are required";
    return false;
  }
  // The server's own id text; the server's duplicate-id rule reads the leading digits.
  if (!IsDigits(out.uid) || out.uid == "999") {
    error = "the uid must be digits and not 999: " + out.uid;
    return false;
  }
  return true;
}

TestClientCommand ParseTestClientCommand(const std::string &input) {
  std::string line = input;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  TestClientCommand command;
  size_t pos = 0;
  const std::string word = NextWord(line, pos);
  if (word == "quit" && pos >= line.size()) {
    command.kind = TestClientCommand::Quit;
  } else if (word == "state") {
    const std::string number = NextWord(line, pos);
    if (pos >= line.size() && ReadNumber(number.c_str(), 0, 12, command.number))
      command.kind = TestClientCommand::State;
  } else if (word == "chat") {
    const std::string channel = NextWord(line, pos);
    if (ReadNumber(channel.c_str(), 0, 5, command.number) && pos < line.size()) {
      command.kind = TestClientCommand::Chat;
      command.text = line.substr(pos);
    }
  }
  return command;
}

void TestClientEvents::Update(const TestClientView &view, std::vector<std::string> &lines) {
  if (!_connected && view.player != 0) {
    _connected = true;
    lines.push_back("connected " + std::to_string(view.player));
  }
  if (view.serverState != _serverState) {
    _serverState = view.serverState;
    lines.push_back("server-state " + std::to_string(view.serverState));
  }
  if (view.clientState != _clientState) {
    _clientState = view.clientState;
    lines.push_back("state " + std::to_string(view.clientState) + " " +
                    NetworkClientImpl::GetClientStateName(view.clientState));
    if (view.clientState == 3)
      lines.push_back("formats " + std::to_string(view.formats));
  }
  // Each entry of the old list matches at most one equal entry of the new one.
  std::vector<bool> kept(_identities.size(), false);
  for (const TestClientIdentity &identity : view.identities) {
    bool found = false;
    for (size_t i = 0; i < _identities.size() && !found; ++i) {
      if (!kept[i] && SameIdentity(_identities[i], identity)) {
        kept[i] = true;
        found = true;
      }
    }
    if (!found)
      lines.push_back("identity " + std::to_string(identity.dpnid) + " " + identity.name + " " +
                      identity.id);
  }
  for (size_t i = 0; i < _identities.size(); ++i)
    if (!kept[i])
      lines.push_back("logout " + std::to_string(_identities[i].dpnid));
  _identities = view.identities;
  if (view.admin != _admin) {
    _admin = view.admin;
    lines.push_back(std::string("admin ") + (view.admin ? "1" : "0"));
  }
}

std::string TestClientChatLine(int32_t channel, const char *label, const char *text) {
  std::string line = "chat " + std::to_string(channel) + " ";
  if (label != nullptr && label[0] != 0)
    line += std::string(label) + ": ";
  return line + (text != nullptr ? text : "");
}

std::string TestClientEndedLine(int32_t reason, const char *text) {
  return "ended " + std::to_string(reason) + " " + (text != nullptr ? text : "");
}
