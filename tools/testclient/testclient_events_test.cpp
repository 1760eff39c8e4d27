#include "tools/testclient/testclient_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testclient/testclient_shell.h"

namespace {

TEST(TestClientOptions, CommandLines) {
  struct Case {
    std::vector<const char *> args;
    bool ok;
    const char *error;
  } cases[] = {
      {{"--server", "127.0.0.1:2302", "--password", "pw", "--name", "alpha", "--uid", "1001",
        "--workdir", "a", "--port", "40000", "--timeout", "30"},
       true,
       ""},
      {{"--server", "127.0.0.1:2302", "--name", "alpha", "--uid", "1001", "--workdir", "a"},
       true,
       ""},
      {{"--server", "127.0.0.1:2302", "--name", "alpha", "--uid", "999", "--workdir", "a"},
       false,
       "the uid must be digits and not 999: 999"},
      {{"--server", "127.0.0.1:2302", "--name", "alpha", "--uid", "10a1", "--workdir", "a"},
       false,
       "the uid must be digits and not 999: 10a1"},
      {{"--server", "127.0.0.1:2302", "--name", "alpha", "--workdir", "a"},
       false,
       "--server, --name, --uid and --workdir are required"},
      {{"--server", "127.0.0.1:2302", "--name", "alpha", "--uid", "1", "--workdir", "a", "--port",
        "70000"},
       false,
       "bad port 70000"},
      {{"--server", "127.0.0.1:2302", "--name", "alpha", "--uid", "1", "--workdir", "a",
        "--timeout", "5s"},
       false,
       "bad timeout 5s"},
      {{"--server", "127.0.0.1:2302", "--colour", "red"}, false, "unknown option --colour"},
      {{"--server"}, false, "option --server needs a value"},
  };
  for (const Case &c : cases) {
    std::vector<const char *> argv = {"vasq2xq-testclient"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(std::to_string(argv.size()) + " " + c.error);
    TestClientOptions options;
    std::string error;
    EXPECT_EQ(ParseTestClientOptions(int(argv.size()), argv.data(), options, error), c.ok);
    EXPECT_EQ(error, c.ok ? std::string() : std::string(c.error));
  }
  const char *argv[] = {"x",      "--server", "h:1",   "--password", "pw",
                        "--name", "alpha",    "--uid", "1001",       "--workdir",
                        "dir",    "--port",   "40000", "--timeout",  "30"};
  TestClientOptions options;
  std::string error;
  ASSERT_TRUE(ParseTestClientOptions(15, argv, options, error));
  EXPECT_EQ(options.server, "h:1");
  EXPECT_EQ(options.password, "pw");
  EXPECT_EQ(options.name, "alpha");
  EXPECT_EQ(options.uid, "1001");
  EXPECT_EQ(options.workdir, "dir");
  EXPECT_EQ(options.port, 40000);
  EXPECT_EQ(options.timeoutSeconds, 30);
}

TEST(TestClientCommands, Lines) {
  struct Case {
    const char *line;
    TestClientCommand::Kind kind;
    int32_t number;
    const char *text;
  } cases[] = {
      {"quit", TestClientCommand::Quit, 0, ""},
      {"quit\r", TestClientCommand::Quit, 0, ""},
      {"quit now", TestClientCommand::Invalid, 0, ""},
      {"state 9", TestClientCommand::State, 9, ""},
      {"state 13", TestClientCommand::Invalid, 0, ""},
      {"state", TestClientCommand::Invalid, 0, ""},
      {"state 9 x", TestClientCommand::Invalid, 0, ""},
      {"chat 0 hello from alpha", TestClientCommand::Chat, 0, "hello from alpha"},
      {"chat 3  two  blanks ", TestClientCommand::Chat, 3, " two  blanks "},
      {"chat 0 #kick bravo", TestClientCommand::Chat, 0, "#kick bravo"},
      {"chat 0", TestClientCommand::Invalid, 0, ""},
      {"chat 0 ", TestClientCommand::Invalid, 0, ""},
      {"chat 6 hello", TestClientCommand::Invalid, 0, ""},
      {"chat x hello", TestClientCommand::Invalid, 0, ""},
      {"", TestClientCommand::Invalid, 0, ""},
      {"dance", TestClientCommand::Invalid, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const TestClientCommand command = ParseTestClientCommand(c.line);
    EXPECT_EQ(command.kind, c.kind);
    if (command.kind == c.kind && c.kind != TestClientCommand::Invalid) {
      EXPECT_EQ(command.number, c.number);
      EXPECT_EQ(command.text, c.text);
    }
  }
}

TEST(TestClientEvents, LinesOfSuccessiveViews) {
  TestClientEvents events;
  std::vector<std::string> lines;
  TestClientView view;
  view.clientState = 1;
  view.serverState = 1;
  events.Update(view, lines);
  EXPECT_TRUE(lines.empty());

  // The server told the client who it is; a little later the client has logged in.
  view.player = 12;
  view.clientState = 2;
  events.Update(view, lines);
  view.clientState = 3;
  view.formats = 269;
  view.identities = {{2, "__SERVER__", "999"}, {12, "alpha", "1001"}};
  events.Update(view, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "connected 12", "state 2 CONNECTED", "state 3 LOGGED IN", "formats 269",
                       "identity 2 __SERVER__ 999", "identity 12 alpha 1001"}));

  // A second player, then a duplicate entry of him, then he leaves; administrator rights.
  lines.clear();
  view.identities.push_back({13, "bravo", "1002"});
  events.Update(view, lines);
  view.identities.push_back({13, "bravo", "1002"});
  view.admin = true;
  events.Update(view, lines);
  view.identities = {{2, "__SERVER__", "999"}, {12, "alpha", "1001"}};
  view.serverState = 0;
  events.Update(view, lines);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"identity 13 bravo 1002", "identity 13 bravo 1002", "admin 1",
                                      "server-state 0", "logout 13", "logout 13"}));

  // Nothing changed: nothing printed; "connected" only once.
  lines.clear();
  view.player = 14;
  events.Update(view, lines);
  EXPECT_TRUE(lines.empty());
}

TEST(TestClientEvents, ChatAndEndLines) {
  EXPECT_EQ(TestClientChatLine(0, "alpha", "hello from alpha"), "chat 0 alpha: hello from alpha");
  EXPECT_EQ(TestClientChatLine(0, "", "Player bravo connected."), "chat 0 Player bravo connected.");
  EXPECT_EQ(TestClientChatLine(3, nullptr, nullptr), "chat 3 ");
  EXPECT_EQ(TestClientEndedLine(2, "You were kicked off the game."),
            "ended 2 You were kicked off the game.");
}

TEST(TestClientShell, AnswersOfAPlayersProgram) {
  TestClientShell shell("1001", "/tmp/work");
  EXPECT_FALSE(shell.IsDedicatedServer());
  EXPECT_STREQ(shell.GetPlayerIdText(), "1001");
  EXPECT_STREQ(shell.GetUserDirectory().Data(), ".");
  EXPECT_STREQ(shell.GetProfileFolder(RefString("alpha")).Data(), "/tmp/work\\profile");
  EXPECT_TRUE(shell.IsApplicationActive());
  EXPECT_FALSE(shell.IsBloodDisabled());
  EXPECT_FLOAT_EQ(shell.GetScriptTimeBudget(), 0.003f);
}

} // namespace
