// The server's texts: its console line, validation-error reports, player names, the default
// session name and stored localized strings.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/stringtable/stringtable.h"
#include "core/log/console.h"
#include "network/manager/network_manager.h"
#include "network/server/network_server.h"
#include "network/transport/socket_handle.h"
#include "script/eval_error.h"
#include "settings/console_output.h"

namespace {

// Debug category of the console lines sent to the administrator.
constexpr int32_t DebugConsole = 2;
// Longest debug text (without its terminator).
constexpr int32_t MaxDebugText = 511;

// The localized template with text arguments; a template whose conversions are not exactly
// the "%s" of each argument is used as it stands.
RefString FormatLocalized(const char *key, const char *first, const char *second = nullptr) {
  EvalErrorArg args[2] = {EvalErrorArg(first), EvalErrorArg(second)};
  RefString format = LocalizeString(key);
  return FormatEvalErrorText(format.Data() != nullptr ? format.Data() : "", args,
                             second != nullptr ? 2 : 1);
}

} // namespace

void NetworkServerImpl::ConsoleF(const char *format, ...) {
  va_list args;
  for (int32_t i = 0; i < _debugCategories.Size(); ++i) {
    if (_debugCategories[i] != DebugConsole)
      continue;
    char text[MaxDebugText + 1];
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SendDebugText(text);
    break;
  }
  va_start(args, format);
  ConsoleMessageV(format, args);
  va_end(args);
}

void NetworkServerImpl::ReportValidationError(int32_t player, int32_t kind, const char *detail,
                                              bool sendAsChat) {
  NetworkPlayerInfo *info = FindPlayerInfo(player);
  if (info == nullptr)
    return;
  static const char *const Keys[3] = {"STR_MP_VALIDERROR", "STR_MP_VALIDERROR_1",
                                      "STR_MP_VALIDERROR_2"};
  const char *key = Keys[kind >= 0 && kind <= 2 ? kind : 0];
  RefString text = FormatLocalized(key, info->name.Data() != nullptr ? info->name.Data() : "");
  if (detail != nullptr && detail[0] != 0) {
    char line[1024];
    snprintf(line, sizeof(line), "%s - %s", text.Data() != nullptr ? text.Data() : "", detail);
    text = RefString(line);
  }
  if (sendAsChat)
    GetNetworkManager().ChatWithName(0, RefString(""), AutoArray<AIBrain *>(), text);
  // Seam: the line also goes to the local chat list of the chat display (ui layer) once that
  // list is reachable from here through start-up.
  ConsoleF("%s", text.Data() != nullptr ? text.Data() : "");
}

RefString NetworkServerImpl::GetPlayerName(int32_t player) {
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].dpnid == player)
      return _players[i].name;
  return RefString("Unknown player");
}

void NetworkServerImpl::GetPlayerList(AutoArray<PlayerListItem> &list) const {
  list.Clear();
  for (int32_t i = 0; i < _players.Size(); ++i) {
    PlayerListItem &item = list[list.Append()];
    item.player = _players[i].dpnid;
    item.name = _players[i].name;
  }
}

RefString GetDefaultSessionName(const RefString &playerName) {
  char host[128];
  if (!GetLocalHostName(host, sizeof(host)))
    return LocalizeString("STR_SESSION_NAME_INIT");
  if (playerName.GetLength() == 0)
    return RefString(host);
  return FormatLocalized("STR_SESSION_NAME_FORMAT", playerName.Data(), host);
}

RefString DecodeLocalizedString(const RefString &stored) {
  if (stored.GetLength() == 0)
    return RefString();
  LocalizedString value;
  value.kind = uint8_t(stored.Data()[0]) < uint8_t('!') ? LocalizedString::PlainText
                                                        : LocalizedString::Stringtable;
  value.text = RefString(stored.Data() + 1);
  if (value.text.GetLength() == 0)
    return RefString();
  return value.GetLocalizedValue();
}
