// The server's own script functions, registered into the script state its event handlers run in.
// A player number is the number an identity got at login; number arguments are rounded to the
// nearest integer.
#include <cmath>

#include "network/manager/network_manager.h"
#include "network/server/network_server.h"
#include "script/eval_error.h"
#include "script/game_state.h"
#include "script/game_type.h"
#include "script/game_value.h"
#include "script/registry.h"

namespace {

// The session's server component, null when none runs (or it is another kind).
NetworkServerImpl *CurrentServer() {
  return dynamic_cast<NetworkServerImpl *>(GetNetworkManager().GetServer());
}

int32_t PlayerNumber(const GameValue &value) {
  const float number = value.GetScalar();
  if (!(number > -2147483648.0f && number < 2147483648.0f))
    return 0;
  return int32_t(std::nearbyint(number));
}

// "users": [player number, display name] of every identity, in identity order.
GameValue ScriptUsers(GameState &) {
  GameArrayType users;
  if (NetworkServerImpl *server = CurrentServer()) {
    const AutoArray<PlayerIdentity> &identities = server->GetIdentities();
    for (int32_t i = 0; i < identities.Size(); ++i) {
      GameArrayType user;
      user.Add(GameValue(float(identities[i].playerid)));
      user.Add(GameValue(identities[i].GetName()));
      users.Add(GameValue(user));
    }
  }
  return GameValue(users);
}

GameValue ScriptBan(GameState &, const GameValue &player) {
  if (NetworkServerImpl *server = CurrentServer())
    server->BanPlayerByNumber(PlayerNumber(player));
  return GameValue::Nothing();
}

GameValue ScriptKick(GameState &, const GameValue &player) {
  if (NetworkServerImpl *server = CurrentServer())
    if (PlayerIdentity *identity = server->FindIdentityByNumber(PlayerNumber(player)))
      server->KickOff(identity->dpnid, 0, nullptr);
  return GameValue::Nothing();
}

GameValue ScriptNumberOfFiles(GameState &, const GameValue &player) {
  NetworkServerImpl *server = CurrentServer();
  PlayerIdentity *identity =
      server != nullptr ? server->FindIdentityByNumber(PlayerNumber(player)) : nullptr;
  return GameValue(identity != nullptr ? float(identity->filesCount) : 0.0f);
}

GameValue ScriptLock(GameState &, const GameValue &locked) {
  if (NetworkServerImpl *server = CurrentServer())
    server->SetSessionLocked(locked.GetBool());
  return GameValue::Nothing();
}

// level checkFile [player number, bank index]: a data-signature question about the bank to the
// player; a negative index asks nothing.
GameValue ScriptCheckFile(GameState &state, const GameValue &level, const GameValue &target) {
  const GameArrayType &items = target.GetArray();
  if (items.Size() != 2) {
    state.SetError(EvalDim, items.Size(), int32_t(2));
    return GameValue::Nothing();
  }
  for (int32_t i = 0; i < 2; ++i)
    if (items[i].GetType() != GameScalar) {
      state.TypeError(GameScalar, items[i].GetType());
      return GameValue::Nothing();
    }
  const int32_t index = PlayerNumber(items[1]);
  if (index < 0)
    return GameValue::Nothing();
  if (NetworkServerImpl *server = CurrentServer())
    if (PlayerIdentity *identity = server->FindIdentityByNumber(PlayerNumber(items[0])))
      server->AskDataSignature(identity->dpnid, index, PlayerNumber(level));
  return GameValue::Nothing();
}

// "checkExe": program checks are not supported by this server; nothing is asked.
GameValue ScriptCheckExe(GameState &, const GameValue &, const GameValue &) {
  return GameValue::Nothing();
}

} // namespace

void NetworkServerImpl::RegisterScriptFunctions() {
  if (_scriptState == nullptr)
    return;
  _scriptState->AddNularOperator(GameNular(GameArray, "users", ScriptUsers));
  const GameFunction functions[] = {
      GameFunction(GameNothing, "ban", ScriptBan, GameScalar),
      GameFunction(GameNothing, "kick", ScriptKick, GameScalar),
      GameFunction(GameScalar, "numberOfFiles", ScriptNumberOfFiles, GameScalar),
      GameFunction(GameNothing, "lock", ScriptLock, GameBool),
  };
  _scriptState->AddUnaryOperators(functions, int32_t(sizeof(functions) / sizeof(functions[0])));
  const GameOperator operators[] = {
      GameOperator(GameNothing, "checkFile", 4, ScriptCheckFile, GameScalar, GameArray),
      GameOperator(GameNothing, "checkExe", 4, ScriptCheckExe, GameScalar, GameScalar),
  };
  _scriptState->AddBinaryOperators(operators, int32_t(sizeof(operators) / sizeof(operators[0])));
}

void NetworkServerImpl::BanPlayerByNumber(int32_t playerNumber) {
  PlayerIdentity *identity = FindIdentityByNumber(playerNumber);
  if (identity == nullptr)
    return;
  const int32_t player = identity->dpnid;
  AddToBanFile("ban.txt", identity->id);
  // Reason 1: banned.
  KickOff(player, 1, nullptr);
}
