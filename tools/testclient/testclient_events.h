// The test client's text interface: its command line, the commands it reads from standard input
// (one a line) and the event lines it prints, one flushed line each, from what the client
// component shows after a frame. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `--server HOST:PORT --password PW --name NAME --uid N --workdir DIR --port BASE --timeout S`.
struct TestClientOptions {
  std::string server;
  std::string password;
  std::string name;
  // Digits only, never "999" (the server's own id text).
  std::string uid;
  std::string workdir;
  // The first UDP port the client's session transport tries.
  int32_t port = 0;
  // Seconds until the client gives up (exit status 2); 0: never.
  int32_t timeoutSeconds = 0;
};

// False with the reason in `error` for an unknown or incomplete option, a missing "--server",
// "--name", "--uid" or "--workdir", a uid that is not digits or is "999", or a number that does
// not read whole.
bool ParseTestClientOptions(int argc, const char *const *argv, TestClientOptions &out,
                            std::string &error);

// One line of standard input.
struct TestClientCommand {
  enum Kind : uint8_t { Invalid, Chat, State, Quit };
  Kind kind = Invalid;
  // The channel of `Chat`, the state of `State`.
  int32_t number = 0;
  // The text of `Chat` as written (after the one blank behind the channel).
  std::string text;
};

// "chat <channel> <text>", "state <n>", "quit"; anything else is `Invalid`. A carriage return
// at the end is dropped.
TestClientCommand ParseTestClientCommand(const std::string &line);

// One identity of the client's list.
struct TestClientIdentity {
  int32_t dpnid = 0;
  std::string name;
  std::string id;
};

// What the client component shows after a frame.
struct TestClientView {
  // The own player id (0 until the server told it).
  int32_t player = 0;
  int32_t clientState = 0;
  int32_t serverState = 0;
  bool admin = false;
  // Types 4..272 holding a format the server sent.
  int32_t formats = 0;
  std::vector<TestClientIdentity> identities;
};

// Turns the views of successive frames into event lines: "connected <player>" once the player
// id is known; "server-state <n>" and "state <n> <NAME>" on a change (with "formats <n>" after
// "state 3"); "identity <dpnid> <name> <id>" for every entry that is new (an entry listed twice
// is reported twice) and "logout <dpnid>" for every entry gone; "admin <0|1>" on a change.
class TestClientEvents {
public:
  // Appends the lines of the change from the last view to this one.
  void Update(const TestClientView &view, std::vector<std::string> &lines);

private:
  bool _connected = false;
  // The client starts in "CREATED" under a server "SELECTING MISSION" (as it shows before any
  // message), not an administrator.
  int32_t _clientState = 1;
  int32_t _serverState = 1;
  bool _admin = false;
  std::vector<TestClientIdentity> _identities;
};

// The line of a chat-list entry: "chat <channel> <label>: <text>", without a label
// "chat <channel> <text>".
std::string TestClientChatLine(int32_t channel, const char *label, const char *text);
// The line of the session's end: "ended <reason> <text>".
std::string TestClientEndedLine(int32_t reason, const char *text);

// Exit statuses.
constexpr int TestClientQuit = 0;
constexpr int TestClientUsage = 1;
constexpr int TestClientTimedOut = 2;
// Plus the connect result.
constexpr int TestClientConnectFailed = 10;
// Plus the termination reason.
constexpr int TestClientSessionEnded = 20;
