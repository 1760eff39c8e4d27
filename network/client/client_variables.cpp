// Shared script state of the client: public variables of the mission namespace, variables of
// objects, groups and team members, and the multiplayer events of vehicles and soldiers, all
// carried as encoded script values; and the client's share of a saved game. Senders work in
// every client state; receivers only from "MISSION RECEIVED" to "BRIEFING READ".
#include "config/archive/param_archive.h"
#include "core/log/frame_functions.h"
#include "network/client/client_game_services.h"
#include "network/client/client_script_values.h"
#include "network/client/network_client.h"
#include "network/payload/families/variable_messages.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/message_archives.h"
#include "network/payload/session_messages.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_variable.h"

namespace {

// The multiplayer events: 0 "MPKilled", 1 "MPHit", 2 "MPRespawn".
constexpr int32_t MPEventCount = 3;

bool IsMPEvent(int32_t event) { return event >= 0 && event < MPEventCount; }

bool IsReferenceType(const GameValue &value) {
  GameState *state = GetClientScriptState();
  const GameTypeType *type = value.SingleType();
  if (state == nullptr || type == nullptr)
    return false;
  return type == state->FindType("OBJECT") || type == state->FindType("GROUP") ||
         type == state->FindType("TEAM_MEMBER");
}

bool HasValue(const GameValue &value) { return value.HasData() && !value.IsNil(); }

// A variable of an object or a group as a message sets it: no bytes make it nil, other bytes are
// decoded, and bytes that do not decode change nothing.
void SetReceivedVariable(GameVarSpace *vars, const RefString &name, const AutoArray<uint8_t> &bytes,
                         NetworkComponent *component) {
  if (vars == nullptr)
    return;
  if (bytes.Size() == 0) {
    vars->VarSet(name.Data(), GetGlobalNil(), false);
    return;
  }
  GameValue value;
  if (DecodeScriptValue(bytes.Data(), bytes.Size(), component, value))
    vars->VarSet(name.Data(), value, false);
}

} // namespace

void NetworkClientImpl::PublicVariable(const RefString &name) {
  GameState *state = GetClientScriptState();
  if (state == nullptr)
    return;
  const GameValue value = state->VarGet(name.Data(), GetClientGameServices().MissionNamespace());
  if (!HasValue(value))
    return;
  PublicVariableMessage payload;
  payload.name = name;
  if (!EncodeScriptValue(value, payload.value))
    return;
  if (IsReferenceType(value)) {
    NetworkObject *object = GetClientGameServices().ValueToNetworkObject(value);
    if (object != nullptr && object->GetNetworkId().creator == 0) {
      // Sent again once the thing has its id; before the game is loaded not at all, as the
      // receivers could not resolve it.
      _pendingPublicVariables.Add(name);
      if (_clientState < NCSGameLoaded)
        return;
    }
  }
  SendToServer(&payload, MsgGuaranteed);
}

void NetworkClientImpl::FlushPublicVariables() {
  // Names that stay unresolved during the flush are appended again and go with the rest.
  const int32_t count = _pendingPublicVariables.Size();
  for (int32_t i = 0; i < count; ++i) {
    const RefString name = _pendingPublicVariables[i];
    PublicVariable(name);
  }
  _pendingPublicVariables.Clear();
}

void NetworkClientImpl::TeamMemberSetVariable(AITeamMember *member, const RefString &name) {
  if (member == nullptr)
    return;
  GameVarSpace *vars = GetClientGameServices().GetTeamMemberVars(member);
  GameValue value;
  if (vars == nullptr || !vars->VarGet(name.Data(), value))
    return;
  TeamMemberSetVariableMessage payload;
  if (!EncodeScriptValue(value, payload.value))
    return;
  const NetworkId id = member->GetNetworkId();
  payload.id = id.id;
  payload.creator = id.creator;
  payload.name = name;
  SendToServer(&payload, MsgGuaranteed);
}

void NetworkClientImpl::ObjectSetVariable(Object *object, const RefString &name) {
  if (object == nullptr)
    return;
  GameVarSpace *vars = object->GetVars();
  GameValue value;
  if (vars == nullptr || !vars->VarGet(name.Data(), value))
    return;
  ObjectSetVariableMessage payload;
  // Nil travels as no bytes.
  if (HasValue(value) && !EncodeScriptValue(value, payload.value))
    return;
  payload.object = object;
  payload.name = name;
  SendToServer(&payload, MsgGuaranteed);
}

void NetworkClientImpl::GroupSetVariable(AIGroup *group, const RefString &name) {
  if (group == nullptr)
    return;
  GameVarSpace *vars = GetClientGameServices().GetGroupVars(group);
  GameValue value;
  if (vars == nullptr || !vars->VarGet(name.Data(), value))
    return;
  GroupSetVariableMessage payload;
  if (HasValue(value) && !EncodeScriptValue(value, payload.value))
    return;
  payload.group = group;
  payload.name = name;
  SendToServer(&payload, MsgGuaranteed);
}

void NetworkClientImpl::VehMPEventHandlers(EntityAI *vehicle, int32_t eventNum,
                                           const AutoArray<RefString> &handlers) {
  VehMPEventHandlersMessage payload;
  payload.vehicle = LockedObjectLink(vehicle);
  payload.eventNum = eventNum;
  payload.handlers = handlers;
  SendToServer(&payload, MsgGuaranteed);
}

void NetworkClientImpl::VehMPEvent(int32_t eventNum, const GameValue &value) {
  VehMPEventMessage payload;
  if (!EncodeScriptValue(value, payload.pars))
    return;
  payload.eventNum = eventNum;
  SendToServer(&payload, MsgGuaranteed);
}

void NetworkClientImpl::OnVariablesMessage(NetworkMessageContext &context, int32_t type) {
  if (_clientState < NCSMissionReceived || _clientState > NCSBriefingRead)
    return;
  switch (type) {
  case PublicVariableMessage::TypeId:
    OnPublicVariable(context);
    break;
  case TeamMemberSetVariableMessage::TypeId:
    OnTeamMemberSetVariable(context);
    break;
  case ObjectSetVariableMessage::TypeId:
    OnObjectSetVariable(context);
    break;
  case GroupSetVariableMessage::TypeId:
    OnGroupSetVariable(context);
    break;
  case VehMPEventHandlersMessage::TypeId:
    OnVehMPEventHandlers(context);
    break;
  case VehMPEventMessage::TypeId:
    OnVehMPEvent(context);
    break;
  default:
    break;
  }
}

void NetworkClientImpl::OnPublicVariable(NetworkMessageContext &context) {
  PublicVariableMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  GameState *state = GetClientScriptState();
  GameValue value;
  if (state == nullptr ||
      !DecodeScriptValue(payload.value.Data(), payload.value.Size(), this, value))
    return;
  state->VarSet(payload.name.Data(), value, false, false,
                GetClientGameServices().MissionNamespace());
  RunPublicVariableHandler(payload.name, value);
}

void NetworkClientImpl::RunPublicVariableHandler(const RefString &name, const GameValue &value) {
  GameState *state = GetClientScriptState();
  if (state == nullptr)
    return;
  const PublicVariableEventHandler *handler = nullptr;
  for (const PublicVariableEventHandler &candidate : _publicVariableEvents)
    if (StrCmpI(candidate.name.Data(), name.Data()) == 0) {
      handler = &candidate;
      break;
    }
  if (handler == nullptr || handler->code.SingleType() != &GTypeCode)
    return;
  // Held while it runs: the handler may replace itself.
  Ref<GameData> held = handler->code.GetData();
  auto *code = static_cast<GameDataCode *>(held.GetRef());

  GameArrayType arguments;
  arguments.Add(GameValue(name));
  arguments.Add(value);
  GameVarSpace local(state->GetLocalVariables(), false);
  state->BeginContext(&local);
  local.VarSetHere("_this", GameValue(arguments), false);
  state->EvaluateCompiled(code->GetSourceText().Data(), code->GetInstructions(), DefaultEvalFlags,
                          GetClientGameServices().MissionNamespace());
  state->EndContext();
}

void NetworkClientImpl::OnTeamMemberSetVariable(NetworkMessageContext &context) {
  TeamMemberSetVariableMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  NetworkId id;
  id.creator = payload.creator;
  id.id = payload.id;
  AITeamMember *member = id.creator != 0 ? DynCast<AITeamMember>(GetObject(id)) : nullptr;
  if (member == nullptr)
    return;
  GameVarSpace *vars = GetClientGameServices().GetTeamMemberVars(member);
  GameValue value;
  if (vars == nullptr ||
      !DecodeScriptValue(payload.value.Data(), payload.value.Size(), this, value))
    return;
  vars->VarSet(payload.name.Data(), value, false);
}

void NetworkClientImpl::OnObjectSetVariable(NetworkMessageContext &context) {
  ObjectSetVariableMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  Object *object = payload.object.GetLink();
  SetReceivedVariable(object != nullptr ? object->GetVars() : nullptr, payload.name, payload.value,
                      this);
}

void NetworkClientImpl::OnGroupSetVariable(NetworkMessageContext &context) {
  GroupSetVariableMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  AIGroup *group = payload.group.GetLink();
  SetReceivedVariable(group != nullptr ? GetClientGameServices().GetGroupVars(group) : nullptr,
                      payload.name, payload.value, this);
}

void NetworkClientImpl::OnVehMPEventHandlers(NetworkMessageContext &context) {
  VehMPEventHandlersMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  // The link holds the vehicle while it is used.
  auto *vehicle = static_cast<EntityAI *>(static_cast<NetworkObject *>(payload.vehicle.GetLink()));
  if (vehicle == nullptr || !IsMPEvent(payload.eventNum))
    return;
  GetClientGameServices().SetMPEventHandlers(vehicle, payload.eventNum, payload.handlers);
}

void NetworkClientImpl::OnVehMPEvent(NetworkMessageContext &context) {
  VehMPEventMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  if (!IsMPEvent(payload.eventNum))
    return;
  GameValue parameters;
  if (!DecodeScriptValue(payload.pars.Data(), payload.pars.Size(), this, parameters))
    return;
  if (parameters.SingleType() != &GTypeArray || parameters.GetArray().Size() == 0)
    return;
  IClientGameServices &services = GetClientGameServices();
  NetworkObject *first = services.ValueToNetworkObject(parameters.GetArray()[0]);
  auto *entity = DynCast<EntityAI>(first);
  if (entity == nullptr)
    return;
  LockedObjectLink hold(entity);
  services.RunMPEventHandlers(entity, payload.eventNum, parameters);
}

int32_t NetworkClientImpl::Serialize(ParamArchive &archive) {
  int32_t nextId = _nextId;
  if (int32_t error = archive.Serialize("nextId", nextId, 1, 1))
    return error;
  if (!archive.IsSaving())
    _nextId = nextId;
  if (!archive.IsSaving() && archive.GetPass() != 1)
    return 0;
  // The handlers' code is saved and compiled by the script engine.
  void *params = archive.GetParams();
  archive.SetParams(GetClientScriptState());
  int32_t error = 0;
  if (archive.IsSaving()) {
    error = SerializePublicVariableEventHandlers(archive, _publicVariableEvents);
  } else {
    AutoArray<PublicVariableEventHandler> loaded;
    error = SerializePublicVariableEventHandlers(archive, loaded);
    if (error == 0)
      for (const PublicVariableEventHandler &handler : loaded)
        if (handler.code.SingleType() == &GTypeCode)
          AddPublicVariableEventHandler(handler.name, handler.code);
  }
  archive.SetParams(params);
  return error;
}
