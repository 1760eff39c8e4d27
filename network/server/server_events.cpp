// The server's event handlers: script code of the server configuration run in the server's own
// script state with its arguments in `_this`; the double-id notice and the announcement to
// everyone. Texts that carry player names reach the console only as an argument. Main thread.
#include "config/stringtable/stringtable.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_variable.h"

namespace {

ServerChatListSink ChatListSink = nullptr;

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

} // namespace

void SetServerChatListSink(ServerChatListSink sink) { ChatListSink = sink; }

void AddServerChatListLine(const char *sender, const char *text) {
  if (ChatListSink != nullptr)
    ChatListSink(sender != nullptr ? sender : "", text != nullptr ? text : "");
}

bool NetworkServerImpl::RunEventHandler(int32_t event, int32_t number) {
  GameArrayType arguments;
  arguments.Add(GameValue(float(number)));
  return RunEventHandlerWith(event, arguments);
}

bool NetworkServerImpl::RunEventHandler(int32_t event, int32_t first, int32_t second) {
  GameArrayType arguments;
  arguments.Add(GameValue(float(first)));
  arguments.Add(GameValue(float(second)));
  return RunEventHandlerWith(event, arguments);
}

bool NetworkServerImpl::RunEventHandler(int32_t event, int32_t number, const char *text) {
  GameArrayType arguments;
  arguments.Add(GameValue(float(number)));
  arguments.Add(GameValue(RefString(text != nullptr ? text : "")));
  return RunEventHandlerWith(event, arguments);
}

bool NetworkServerImpl::RunEventHandlerWith(int32_t event, const GameArrayType &arguments) {
  if (event < 0 || event >= EventHandlerCount || _scriptState == nullptr)
    return false;
  // A copy: the handler may reload the configuration that holds the text.
  const RefString handler = _eventHandlers[event];
  if (handler.GetLength() == 0)
    return false;
  GameVarSpace local(false);
  _scriptState->BeginContext(&local);
  _scriptState->VarSetLocal("_this", GameValue(arguments), false, true);
  _scriptState->Execute(Text(handler), DefaultEvalFlags, _namespace.GetRef());
  _scriptState->EndContext();
  return true;
}

void NetworkServerImpl::OnDoubleIdDetected(const PlayerIdentity &newcomer,
                                           const PlayerIdentity &connected) {
  // Copies: the handler may change the identities.
  const int32_t player = newcomer.dpnid;
  const int32_t newNumber = newcomer.playerid;
  const int32_t oldNumber = connected.playerid;
  const RefString text = LocalizeString("STR_FADE_AWAY");
  const RefString sender = LocalizeString("STR_FADE_REMMEMBER");
  SendGlobalChat(sender, text);
  AddServerChatListLine(Text(sender), Text(text));
  const bool ran = RunEventHandler(FindServerEventByName("DoubleIdDetected"), newNumber, oldNumber);
  if (!ran && _kickDuplicate)
    KickOff(player, 0, nullptr);
}

void NetworkServerImpl::AnnounceToAll(const char *text) {
  const char *line = text != nullptr ? text : "";
  ConsoleF("%s", line);
  AddServerChatListLine("", line);
  SendGlobalChat(RefString(), RefString(line));
}
