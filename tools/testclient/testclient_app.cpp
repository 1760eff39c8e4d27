#include "tools/testclient/testclient_app.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/initgame/client_services.h"
#include "app/main/main_loop.h"
#include "app/main/startup.h"
#include "config/param_file.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string_bank.h"
#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/memory/scratch_stack.h"
#include "core/platform/init_functions.h"
#include "engine/engine_dummy.h"
#include "entities/entity/entity_statics.h"
#include "files/banks/bank_list.h"
#include "network/client/network_client.h"
#include "network/component/network_identities.h"
#include "network/kit/net_kit.h"
#include "network/manager/network_manager.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_registry.h"
#include "network/session/net_transp.h"
#include "network/session/network_library.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "settings/basic_config.h"
#include "settings/command_line.h"
#include "settings/file_names.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"
#include "settings/mods.h"
#include "settings/options.h"
#include "settings/product.h"
#include "settings/shell.h"
#include "tools/testclient/testclient_events.h"
#include "tools/testclient/testclient_shell.h"
#include "ui/chat/chat_list.h"

namespace {

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// The events' stream: the standard output the client was started with. Everything else the
// program writes to its standard output (report lines, warnings) goes to standard error.
FILE *Events = stdout;

void SeparateEvents() {
  const int events = dup(1);
  FILE *stream = events >= 0 ? fdopen(events, "w") : nullptr;
  if (stream == nullptr || dup2(2, 1) < 0)
    return;
  Events = stream;
}

void PrintLine(const std::string &line) {
  fputs(line.c_str(), Events);
  fputc('\n', Events);
  fflush(Events);
}

// How the session ended, as the transport told it at the moment the client noticed.
struct SessionEnd {
  bool ended = false;
  int32_t reason = 0;
  std::string text;
};
SessionEnd TheSessionEnd;

// The session's end is noticed by the client's frame, which shows its text as a system chat
// line before it lets the transport go: the line is the moment to read the transport's reason.
void NoteSessionEnd(const RefString &text) {
  if (TheSessionEnd.ended)
    return;
  NetworkClient *client = GetNetworkManager().GetClient();
  NetTranspClient *transport = client != nullptr ? client->GetTransport() : nullptr;
  if (transport == nullptr || !transport->IsSessionTerminated())
    return;
  TheSessionEnd.ended = true;
  TheSessionEnd.reason = transport->GetTerminationReason();
  TheSessionEnd.text = Text(text);
}

// The game's services as a player's program has them: every chat line goes to the chat list.
class TestClientServices final : public GameClientServices {
public:
  void AddChatLine(int32_t channel, const RefString &name, const RefString &text) override {
    NoteSessionEnd(text);
    if (GChatList != nullptr)
      GChatList->AddLine(channel, Text(name), Text(text), false, false);
  }
};

TestClientServices TheServices;

// The chat list's lines since the last call, oldest first; the list is emptied.
void PrintChatLines() {
  if (GChatList == nullptr)
    return;
  for (int32_t i = GChatList->Size() - 1; i >= 0; --i) {
    const ChatLine &line = (*GChatList)[i];
    PrintLine(TestClientChatLine(line.channel, Text(line.sender), Text(line.text)));
  }
  GChatList->Clear();
}

TestClientView ViewOfClient() {
  TestClientView view;
  NetworkManager &manager = GetNetworkManager();
  NetworkClient *client = manager.GetClient();
  if (client == nullptr)
    return view;
  view.player = client->GetPlayerId();
  view.clientState = client->GetClientState();
  view.serverState = client->GetServerGameState();
  view.admin = client->IsAdmin();
  // The table of received formats grows to the highest type received, the gaps empty: a type
  // counts when its format has items, or when the program's own has none either.
  for (int32_t type = 4; type <= NetworkClientImpl::MaxMessageType; ++type) {
    const NetworkMessageFormatBase *received = client->GetFormat(type);
    const NetworkMessageFormat *own =
        type < NetworkMessageTypeCount ? MessageFormats[type] : nullptr;
    if (received != nullptr && (received->NItems() > 0 || (own != nullptr && own->NItems() == 0)))
      ++view.formats;
  }
  if (const AutoArray<PlayerIdentity> *identities = manager.GetIdentities())
    for (const PlayerIdentity &identity : *identities)
      view.identities.push_back({identity.dpnid, Text(identity.name), Text(identity.id)});
  return view;
}

// Standard input read without waiting: complete lines are handed out, the rest is kept.
class InputLines {
public:
  // False once the input has ended (and no line is left).
  bool Poll(std::vector<std::string> &lines) {
    while (_open) {
      pollfd fd = {0, POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0 || (fd.revents & (POLLIN | POLLHUP)) == 0)
        break;
      char buffer[4096];
      const ssize_t got = read(0, buffer, sizeof(buffer));
      if (got <= 0) {
        _open = false;
        break;
      }
      _pending.append(buffer, size_t(got));
    }
    for (size_t end; (end = _pending.find('\n')) != std::string::npos;) {
      lines.push_back(_pending.substr(0, end));
      _pending.erase(0, end + 1);
    }
    if (!_open && !_pending.empty()) {
      lines.push_back(_pending);
      _pending.clear();
    }
    return _open || !lines.empty();
  }

private:
  bool _open = true;
  std::string _pending;
};

// The start-up steps of the program up to the basic configuration, the core string tables and
// the core configuration, with the options of this client.
void StartUp(const TestClientOptions &options) {
  InitProgramModules();
  AppStarted = true;
  InitFileCache();
  ReadProduct();
  const std::string name = "-name=" + options.name;
  const std::string port = "-port=" + std::to_string(options.port);
  const char *const args[] = {"vasq2xq-testclient", "-cfg=basic.cfg", name.c_str(), port.c_str(),
                              "-window"};
  JoinCommandLine(int(sizeof(args) / sizeof(args[0])), args);
  ReserveStringBuckets(*GetSharedStringBank(), 16384);
  ParamFile parFile;
  Ref<GameDataNamespace> parScratch(new GameDataNamespace(nullptr, RefString(), false, false));
  const ParamClass *parArgs = ReadParFile(parFile, parScratch);
  RunOptionsPass1(parArgs);
  if (GetProfilePathDefault().GetLength() != 0)
    SetBasicConfigName(GetPlatformUserDirectory() + RefString("\\") + GetBasicConfigName());
  RunOptionsPass2(parArgs);
  LoadBasicConfig();
  {
    ParamFile basic;
    ParseBasicConfig(basic);
    SetStartupLanguage(basic);
  }
  GBanksEnabled = true;
  BuildActiveMods();
  if (!AreModsGiven()) {
    MarkActiveModsDefault();
    ReadModLauncherList();
  }
  OpenDataBanks();
  ForEachModFolder(LoadModCoreData, nullptr);
  RunInitFunctions();
  GetGameState().Compact();
  ForEachModFolder(LoadCoreConfig, nullptr);
  RunOptionsPass3(parArgs);
  ReadCfgModsInOrder(false);
  ComputeModHashes();
  // The engine without a screen, as the server's: its frame durations pace the client's sends.
  InitEngine();
  InitNetworkLibrary();
  InitNetKit();
  SetClientGameServices(&TheServices);
  InstallClientComponentFactory();
}

// What start-up built, released as the server releases it.
void TearDown() {
  ShutdownApp();
  ExitEntityStatics();
  ExitScratchStack();
}

// The frame padded to 20 ms from `start` (microseconds) in sleeps of at most 10 ms, the
// network's idle step after each.
void PadFrame(int64_t start) {
  const int64_t end = start + int64_t(FrameLengthMs) * 1000;
  for (;;) {
    const int64_t left = end - MonotonicMicroseconds();
    if (left < 500)
      return;
    const int64_t ms = (left + 500) / 1000;
    SleepMs(uint32_t(ms < MaxFrameSleepMs ? ms : MaxFrameSleepMs));
    GetNetworkManager().OnIdle();
  }
}

// Runs one command; false when it ends the client.
bool RunCommand(const std::string &line) {
  const TestClientCommand command = ParseTestClientCommand(line);
  NetworkManager &manager = GetNetworkManager();
  switch (command.kind) {
  case TestClientCommand::Quit:
    return false;
  case TestClientCommand::State:
    manager.SetClientState(command.number);
    return true;
  case TestClientCommand::Chat: {
    const RefString text(command.text.c_str());
    if (command.text[0] == '#')
      manager.ProcessChatCommand(text);
    else
      manager.Chat(command.number, text);
    return true;
  }
  case TestClientCommand::Invalid:
    break;
  }
  fprintf(stderr, "testclient: unknown command: %s\n", line.c_str());
  return true;
}

// The paced loop until quit, the session's end or the time-out; the exit status.
int RunSession(const TestClientOptions &options) {
  TestClientEvents events;
  InputLines input;
  const int64_t started = MonotonicMicroseconds();
  bool transported = false;
  for (;;) {
    const int64_t frame = MonotonicMicroseconds();
    std::vector<std::string> commands;
    const bool inputOpen = input.Poll(commands);
    for (const std::string &command : commands)
      if (!RunCommand(command))
        return TestClientQuit;
    // Nobody left to drive the client: it leaves as after "quit".
    if (!inputOpen || QuitRequested())
      return TestClientQuit;
    GetNetworkManager().OnSimulate();
    std::vector<std::string> lines;
    events.Update(ViewOfClient(), lines);
    for (const std::string &line : lines)
      PrintLine(line);
    PrintChatLines();
    NetworkClient *client = GetNetworkManager().GetClient();
    const bool hasTransport = client != nullptr && client->GetTransport() != nullptr;
    transported = transported || hasTransport;
    if (TheSessionEnd.ended || (transported && !hasTransport)) {
      // A session closed by the client itself has no reason of the transport: it is lost.
      const int32_t reason = TheSessionEnd.ended ? TheSessionEnd.reason : 1;
      PrintLine(TestClientEndedLine(reason, TheSessionEnd.text.c_str()));
      return TestClientSessionEnded + reason;
    }
    if (options.timeoutSeconds > 0 &&
        MonotonicMicroseconds() - started > int64_t(options.timeoutSeconds) * 1000000) {
      fprintf(stderr, "testclient: no end after %d s\n", options.timeoutSeconds);
      return TestClientTimedOut;
    }
    PadFrame(frame);
  }
}

} // namespace

int RunTestClient(int argc, char **argv) {
  SeparateEvents();
  TestClientOptions options;
  std::string error;
  if (!ParseTestClientOptions(argc, argv, options, error)) {
    fprintf(stderr, "testclient: %s\n", error.c_str());
    return TestClientUsage;
  }
  if (chdir(options.workdir.c_str()) != 0) {
    fprintf(stderr, "testclient: cannot enter %s\n", options.workdir.c_str());
    return TestClientUsage;
  }
  char cwd[4096];
  const std::string workdir = getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : options.workdir;
  static TestClientShell shell(options.uid, workdir);
  InstallApplicationShell(&shell);
  InstallStopSignals();
  StartUp(options);

  NetworkManager &manager = GetNetworkManager();
  manager.InitWithoutEnumeration();
  const int32_t result =
      manager.Connect(0, RefString(options.server.c_str()), RefString(options.password.c_str()));
  int status = TestClientConnectFailed + result;
  if (result == 0)
    status = RunSession(options);
  else
    fprintf(stderr, "testclient: connect failed with %d\n", result);
  // The client goes first: it says goodbye to the server as it is destroyed.
  manager.CloseComponents();
  TearDown();
  if (Events != stdout)
    fclose(Events);
  return status;
}
