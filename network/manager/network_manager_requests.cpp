// The game's requests and session queries that the network manager hands to its client
// component: each forwards its arguments unchanged, or does nothing (answers its neutral value)
// without a client, and reports nothing.
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/component/network_component.h"
#include "network/manager/network_components.h"
#include "network/manager/network_manager.h"
#include "network/payload/network_object.h"

void NetworkManager::AskForGetIn(Person *soldier, Transport *vehicle, int32_t position,
                                 Turret *turret, int32_t cargoIndex) {
  if (_client != nullptr)
    _client->AskForGetIn(soldier, vehicle, position, turret, cargoIndex);
}

void NetworkManager::AskForGetOut(Person *soldier, Transport *vehicle, Turret *turret, bool eject,
                                  bool parachute) {
  if (_client != nullptr)
    _client->AskForGetOut(soldier, vehicle, turret, eject, parachute);
}

void NetworkManager::AskWaitForGetOut(Transport *vehicle, AIBrain *unit) {
  if (_client != nullptr)
    _client->AskWaitForGetOut(vehicle, unit);
}

void NetworkManager::AskForChangePosition(Person *soldier, Transport *vehicle, int32_t type,
                                          Turret *turret, int32_t cargoIndex) {
  if (_client != nullptr)
    _client->AskForChangePosition(soldier, vehicle, type, turret, cargoIndex);
}

void NetworkManager::AskForSelectWeapon(EntityAIFull *vehicle, Turret *turret, int32_t weapon) {
  if (_client != nullptr)
    _client->AskForSelectWeapon(vehicle, turret, weapon);
}

void NetworkManager::AskForAmmo(EntityAIFull *vehicle, Turret *turret, int32_t weapon,
                                int32_t burst) {
  if (_client != nullptr)
    _client->AskForAmmo(vehicle, turret, weapon, burst);
}

void NetworkManager::AskForFireWeapon(EntityAIFull *vehicle, Turret *turret, int32_t weapon,
                                      EntityAI *target, bool forceLock) {
  if (_client != nullptr)
    _client->AskForFireWeapon(vehicle, turret, weapon, target, forceLock);
}

void NetworkManager::AskForJoinGroup(AIGroup *join, AIGroup *group, bool silent) {
  if (_client != nullptr)
    _client->AskForJoinGroup(join, group, silent);
}

void NetworkManager::AskForJoinUnits(AIGroup *join, const AutoArray<AIBrain *> &units, bool silent,
                                     int32_t id) {
  if (_client != nullptr)
    _client->AskForJoinUnits(join, units, silent, id);
}

void NetworkManager::AskForChangeSide(EntityAI *vehicle, int32_t side) {
  if (_client != nullptr)
    _client->AskForChangeSide(vehicle, side);
}

void NetworkManager::AskForHideBody(Person *body) {
  if (_client != nullptr)
    _client->AskForHideBody(body);
}

void NetworkManager::ExplosionDamageEffects(EntityAI *owner, Object *directHit,
                                            const ExplosionHitRecord &hit, int32_t componentIndex,
                                            bool enemyDamage, float energyFactor,
                                            float explosionFactor) {
  if (_client != nullptr)
    _client->ExplosionDamageEffects(owner, directHit, hit, componentIndex, enemyDamage,
                                    energyFactor, explosionFactor);
}

void NetworkManager::FireWeapon(EntityAIFull *vehicle, Person *gunner, int32_t weapon,
                                Magazine *magazine, EntityAI *target, const ShotData &shot) {
  if (_client != nullptr)
    _client->FireWeapon(vehicle, gunner, weapon, magazine, target, shot);
}

void NetworkManager::AskRemoteControlled(Person *who, AIBrain *whom) {
  if (_client != nullptr)
    _client->AskRemoteControlled(who, whom);
}

void NetworkManager::UpdateWeapons(EntityAIFull *vehicle, Turret *turret, Person *gunner) {
  if (_client != nullptr)
    _client->UpdateWeapons(vehicle, turret, gunner);
}

void NetworkManager::AddMagazineCargo(EntityAI *vehicle, Magazine *magazine) {
  if (_client != nullptr)
    _client->AddMagazineCargo(vehicle, magazine);
}

void NetworkManager::AddBackpackCargo(EntityAI *vehicle, EntityAI *backpack) {
  if (_client != nullptr)
    _client->AddBackpackCargo(vehicle, backpack);
}

void NetworkManager::RemoveBackpackCargo(EntityAI *vehicle, EntityAI *backpack) {
  if (_client != nullptr)
    _client->RemoveBackpackCargo(vehicle, backpack);
}

void NetworkManager::ClearWeaponCargo(EntityAI *vehicle) {
  if (_client != nullptr)
    _client->ClearWeaponCargo(vehicle);
}

void NetworkManager::ClearMagazineCargo(EntityAI *vehicle) {
  if (_client != nullptr)
    _client->ClearMagazineCargo(vehicle);
}

void NetworkManager::ClearBackpackCargo(EntityAI *vehicle) {
  if (_client != nullptr)
    _client->ClearBackpackCargo(vehicle);
}

void NetworkManager::VehicleInit(VehicleInitMessage *payload) {
  if (_client != nullptr)
    _client->VehicleInit(payload);
}

void NetworkManager::VehicleDestroyed(EntityAI *killed, EntityAI *killer) {
  if (_client != nullptr)
    _client->VehicleDestroyed(killed, killer);
}

void NetworkManager::VehMPEventHandlers(EntityAI *vehicle, int32_t eventNum,
                                        const AutoArray<RefString> &handlers) {
  if (_client != nullptr)
    _client->VehMPEventHandlers(vehicle, eventNum, handlers);
}

void NetworkManager::IncomingMissile(EntityAI *target, Entity *shot, EntityAI *owner) {
  if (_client != nullptr)
    _client->IncomingMissile(target, shot, owner);
}

void NetworkManager::LaunchedCounterMeasures(Entity *cm, Entity *testedSystem, int32_t count) {
  if (_client != nullptr)
    _client->LaunchedCounterMeasures(cm, testedSystem, count);
}

void NetworkManager::WeaponLocked(EntityAI *target, EntityAI *gunner, bool locked) {
  if (_client != nullptr)
    _client->WeaponLocked(target, gunner, locked);
}

void NetworkManager::MarkerCreate(int32_t channel, AIBrain *sender,
                                  const AutoArray<AIBrain *> &units, const MarkerInfo &marker) {
  if (_client != nullptr)
    _client->MarkerCreate(channel, sender, units, marker);
}

void NetworkManager::WaypointCreate(AIGroup *group, int32_t index, const WaypointInfo &waypoint) {
  if (_client != nullptr)
    _client->WaypointCreate(group, index, waypoint);
}

void NetworkManager::WaypointUpdate(AIGroup *group, int32_t index, const WaypointInfo &waypoint) {
  if (_client != nullptr)
    _client->WaypointUpdate(group, index, waypoint);
}

void NetworkManager::WaypointDelete(AIGroup *group, int32_t index) {
  if (_client != nullptr)
    _client->WaypointDelete(group, index);
}

void NetworkManager::WaypointsCopy(AIGroup *to, AIGroup *from) {
  if (_client != nullptr)
    _client->WaypointsCopy(to, from);
}

void NetworkManager::HCRemoveGroup(AIBrain *unit, AIGroup *group) {
  if (_client != nullptr)
    _client->HCRemoveGroup(unit, group);
}

void NetworkManager::HCClearGroups(AIBrain *unit) {
  if (_client != nullptr)
    _client->HCClearGroups(unit);
}

void NetworkManager::GroupSetUnconsciousLeader(AIBrain *unit, AIGroup *group) {
  if (_client != nullptr)
    _client->GroupSetUnconsciousLeader(unit, group);
}

void NetworkManager::GroupSelectLeader(AIBrain *unit, AIGroup *group) {
  if (_client != nullptr)
    _client->GroupSelectLeader(unit, group);
}

void NetworkManager::DropBackpack(EntityAI *backpack, const Matrix4P &place) {
  if (_client != nullptr)
    _client->DropBackpack(backpack, place);
}

void NetworkManager::TakeBackpack(Person *soldier, EntityAI *backpack) {
  if (_client != nullptr)
    _client->TakeBackpack(soldier, backpack);
}

void NetworkManager::Assemble(EntityAI *weapon, const Matrix4P &place) {
  if (_client != nullptr)
    _client->Assemble(weapon, place);
}

void NetworkManager::DisAssemble(EntityAI *weapon, EntityAI *backpack) {
  if (_client != nullptr)
    _client->DisAssemble(weapon, backpack);
}

void NetworkManager::SetFlagOwner(Person *owner, EntityAI *carrier) {
  if (_client != nullptr)
    _client->SetFlagOwner(owner, carrier);
}

void NetworkManager::CancelTakeFlag(EntityAI *flag) {
  if (_client != nullptr)
    _client->CancelTakeFlag(flag);
}

void NetworkManager::SetFlagCarrier(Person *owner, EntityAI *carrier) {
  if (_client != nullptr)
    _client->SetFlagCarrier(owner, carrier);
}

void NetworkManager::SendMsgToServer(NetworkSimpleObject *payload) {
  if (_client != nullptr)
    _client->SendToServer(payload, MsgGuaranteed);
}

void NetworkManager::ClearPendingPublicVariables() {
  if (_client != nullptr)
    _client->ClearPendingPublicVariables();
}

void NetworkManager::PublishPendingPublicVariables() {
  if (_client != nullptr)
    _client->FlushPublicVariables();
}

void NetworkManager::VehMPEvent(int32_t eventNum, const GameValue &value) {
  if (_client != nullptr)
    _client->VehMPEvent(eventNum, value);
}

void NetworkManager::LocalizedChat(int32_t channel, const AutoArray<LocalizedString> &args) {
  if (_client != nullptr)
    _client->LocalizedChat(channel, args);
}

void NetworkManager::LocalizedUnitChat(int32_t channel, AIBrain *sender,
                                       const AutoArray<AIBrain *> &units,
                                       const AutoArray<LocalizedString> &args) {
  if (_client != nullptr)
    _client->LocalizedChat(channel, sender, units, args);
}

void NetworkManager::KickPlayer(int32_t player) {
  if (_client != nullptr)
    _client->Kick(player);
}

void NetworkManager::LockSession(bool lock) {
  if (_client != nullptr)
    _client->LockSession(lock);
}

void NetworkManager::UpdateLocalObject(NetworkObject *object) {
  if (_client != nullptr)
    _client->UpdateObjectAll(object, MsgGuaranteed);
}

void NetworkManager::ShowTarget(Person *person, EntityAI *target) {
  if (_client != nullptr)
    _client->ShowTarget(person, target);
}

void NetworkManager::ShowGroupDir(Person *person, const Vector3 &dir) {
  if (_client != nullptr)
    _client->ShowGroupDir(person, dir);
}

void NetworkManager::GroupSynchronization(AIGroup *group, int32_t synchronization, bool active) {
  if (_client != nullptr)
    _client->GroupSynchronization(group, synchronization, active);
}

void NetworkManager::DetectorActivation(Detector *detector, bool active) {
  if (_client != nullptr)
    _client->DetectorActivation(detector, active);
}

void NetworkManager::AskForDeleteVehicle(EntityAI *vehicle) {
  if (_client != nullptr)
    _client->AskForDeleteVehicle(vehicle);
}

void NetworkManager::AskForReceiveUnitAnswer(AIBrain *from, AISubgroup *to, int32_t answer) {
  if (_client != nullptr)
    _client->AskForReceiveUnitAnswer(from, to, answer);
}

void NetworkManager::AskForOrderGetIn(AIBrain *unit, bool flag) {
  if (_client != nullptr)
    _client->AskForOrderGetIn(unit, flag);
}

void NetworkManager::AskForAllowGetIn(AIBrain *unit, bool flag) {
  if (_client != nullptr)
    _client->AskForAllowGetIn(unit, flag);
}

void NetworkManager::AskForGroupRespawn(Person *person, EntityAI *killer) {
  if (_client != nullptr)
    _client->AskForGroupRespawn(person, killer);
}

void NetworkManager::TeamSwitch(Person *from, Person *to, EntityAI *killer, bool respawn) {
  if (_client != nullptr)
    _client->TeamSwitch(from, to, killer, respawn);
}

void NetworkManager::DetachObject(Object *object) {
  if (_client != nullptr)
    _client->DetachObject(object);
}

void NetworkManager::KBReact(AIBrain *from, AIBrain *to, const KBMessageInfo &reaction) {
  if (_client != nullptr)
    _client->KBReact(from, to, reaction);
}

void NetworkManager::SendLoadedFromSave() {
  if (_client != nullptr)
    _client->LoadedFromSave();
}

void NetworkManager::SetMissionParams(float param1, float param2, bool updateOnly) {
  if (_client != nullptr)
    _client->SendMissionParamsKeepArray(param1, param2, updateOnly);
}

void NetworkManager::SetMissionParamArray(float param1, float param2,
                                          const AutoArray<float> &values, bool updateOnly) {
  if (_client != nullptr)
    _client->SendMissionParams(param1, param2, values, updateOnly);
}

void NetworkManager::SetRoleOwner(int32_t roleIndex, int32_t player, int32_t flags) {
  if (_client != nullptr)
    _client->AssignRole(roleIndex, player, flags, false);
}

void NetworkManager::SelectPlayer(int32_t player, Person *person, bool respawn) {
  if (_client != nullptr)
    _client->SelectPlayer(player, person, respawn);
}

void NetworkManager::PlaySound(const RefString &name, const Vector3 &position, const Vector3 &speed,
                               float volume, float frequency, Object *source) {
  if (_client != nullptr)
    _client->PlaySound(name, position, speed, volume, frequency, source);
}

void NetworkManager::SendSoundState(Object *source, int32_t state) {
  if (_client != nullptr)
    _client->SoundState(source, state);
}

bool NetworkManager::CreateObjectAs(NetworkObject *object, const NetworkId &id,
                                    const RefString &name, bool flag) {
  return _client != nullptr && _client->CreateObjectAs(object, id, name, flag);
}

bool NetworkManager::CreateVehicle(NetworkObject *entity, int32_t list, const RefString &name,
                                   int32_t idVehicle) {
  return _client != nullptr && _client->CreateVehicle(entity, list, name, idVehicle);
}

bool NetworkManager::CreateVehicleObject(Transport *vehicle, const AutoArray<int32_t> &path,
                                         Turret *turret) {
  return _client != nullptr && _client->CreateTurret(vehicle, path, turret, true);
}

bool NetworkManager::CreateGroupObjects(NetworkObject *root) {
  return _client != nullptr && _client->CreateCenter(root);
}

bool NetworkManager::CreateObject(NetworkObject *object, bool local) {
  return _client != nullptr && _client->CreateObject(object, local);
}

void NetworkManager::SendMissionStats() {
  if (_client != nullptr)
    _client->GameLoaded();
}

void NetworkManager::PublishWorldObjects() {
  if (_client != nullptr)
    _client->CreateAllObjects();
}

void NetworkManager::DeleteObject(NetworkObject *object) {
  if (_client != nullptr)
    _client->DeleteObject(object != nullptr ? object->GetNetworkId() : NetworkId(), true);
}

bool NetworkManager::CreateObjectWithGroup(AISubgroup *subgroup, NetworkObject *object, int32_t a,
                                           int32_t b) {
  return _client != nullptr && _client->CreateCommand(subgroup, object, a != 0, b != 0);
}

void NetworkManager::DeleteCommand(AISubgroup *subgroup, NetworkObject *command) {
  if (_client != nullptr)
    _client->DeleteCommand(subgroup, command);
}

void NetworkManager::AskForEnableVMode(Transport *vehicle, bool enable) {
  if (_client != nullptr)
    _client->AskForEnableVMode(vehicle, enable);
}

void NetworkManager::AskForForceGunLight(Person *person, bool force) {
  if (_client != nullptr)
    _client->AskForForceGunLight(person, force);
}

void NetworkManager::AskForIRLaser(Person *person, bool enable) {
  if (_client != nullptr)
    _client->AskForIRLaser(person, enable);
}

void NetworkManager::AskForDamage(Object *object, EntityAI *owner, const Vector3 &modelPos,
                                  float val, float valRange, const RefString &ammo,
                                  const Vector3 &originDir) {
  if (_client != nullptr)
    _client->AskForDamage(object, owner, modelPos, val, valRange, ammo, originDir);
}

void NetworkManager::AskForSetDamage(Object *object, float damage) {
  if (_client != nullptr)
    _client->AskForSetDamage(object, damage);
}

void NetworkManager::AskForSetMaxHitZoneDamage(Object *object, float damage) {
  if (_client != nullptr)
    _client->AskForSetMaxHitZoneDamage(object, damage);
}

void NetworkManager::AskForApplyDoDamage(Object *object, EntityAI *owner,
                                         const DoDamageResult &result, const RefString &ammo) {
  if (_client != nullptr)
    _client->AskForApplyDoDamage(object, owner, result, ammo);
}

void NetworkManager::StaticObjectDestructed(Object *object, bool now, bool immediate) {
  if (_client != nullptr)
    _client->StaticObjectDestructed(object, now, immediate);
}

void NetworkManager::AskForAirportSetSide(int32_t airportId, int32_t side) {
  if (_client != nullptr)
    _client->AskForAirportSetSide(airportId, side);
}

void NetworkManager::AskForAddImpulse(Entity *vehicle, const Vector3 &force,
                                      const Vector3 &torque) {
  if (_client != nullptr)
    _client->AskForAddImpulse(vehicle, force, torque);
}

void NetworkManager::AskForMoveVector(Object *vehicle, const Vector3 &pos) {
  if (_client != nullptr)
    _client->AskForMoveVector(vehicle, pos);
}

void NetworkManager::AskForMoveMatrix(Object *vehicle, const Matrix4P &transform) {
  if (_client != nullptr)
    _client->AskForMoveMatrix(vehicle, transform);
}

void NetworkManager::AddWeaponCargo(EntityAI *vehicle, const RefString &weapon) {
  if (_client != nullptr)
    _client->AddWeaponCargo(vehicle, weapon);
}

void NetworkManager::RemoveWeaponCargo(EntityAI *vehicle, const RefString &weapon) {
  if (_client != nullptr)
    _client->RemoveWeaponCargo(vehicle, weapon);
}

void NetworkManager::RemoveMagazineCargo(EntityAI *vehicle, const RefString &type, int32_t ammo) {
  if (_client != nullptr)
    _client->RemoveMagazineCargo(vehicle, type, ammo);
}

void NetworkManager::VehicleDamaged(EntityAI *damaged, EntityAI *killer, float damage,
                                    const RefString &ammo) {
  if (_client != nullptr)
    _client->VehicleDamaged(damaged, killer, damage, ammo);
}

void NetworkManager::MarkerDelete(const RefString &name) {
  if (_client != nullptr)
    _client->MarkerDelete(name);
}

void NetworkManager::HCSetGroup(AIBrain *unit, const HCGroupInfo &info) {
  if (_client != nullptr)
    _client->HCSetGroup(unit, info);
}

void NetworkManager::PublicVariable(const RefString &name) {
  if (_client != nullptr)
    _client->PublicVariable(name);
}

void NetworkManager::TeamMemberSetVariable(AITeamMember *member, const RefString &name) {
  if (_client != nullptr)
    _client->TeamMemberSetVariable(member, name);
}

void NetworkManager::ObjectSetVariable(Object *object, const RefString &name) {
  if (_client != nullptr)
    _client->ObjectSetVariable(object, name);
}

void NetworkManager::GroupSetVariable(AIGroup *group, const RefString &name) {
  if (_client != nullptr)
    _client->GroupSetVariable(group, name);
}

void NetworkManager::LocalizedChatWithName(int32_t channel, const RefString &name,
                                           const AutoArray<AIBrain *> &units,
                                           const AutoArray<LocalizedString> &args) {
  if (_client != nullptr)
    _client->LocalizedChat(channel, name, units, args);
}

void NetworkManager::Chat(int32_t channel, const RefString &text) {
  if (_client != nullptr)
    _client->Chat(channel, text);
}

void NetworkManager::ChatFromUnit(int32_t channel, AIBrain *sender,
                                  const AutoArray<AIBrain *> &units, const RefString &text) {
  if (_client != nullptr)
    _client->Chat(channel, sender, units, text);
}

void NetworkManager::ChatWithName(int32_t channel, const RefString &name,
                                  const AutoArray<AIBrain *> &units, const RefString &text) {
  if (_client != nullptr)
    _client->Chat(channel, name, units, text);
}

bool NetworkManager::ProcessChatCommand(const RefString &text) {
  return _client != nullptr && _client->ProcessChatCommand(text);
}

bool NetworkManager::ProcessCommand(const RefString &text) {
  return _client != nullptr && _client->IsAllowedChatCommand(text);
}

void NetworkManager::SelectMission(const RefString &mission, int32_t difficulty) {
  if (_client != nullptr)
    _client->SelectMission(mission, difficulty);
}

void NetworkManager::VoteMission(const RefString &mission, int32_t difficulty) {
  if (_client != nullptr)
    _client->VoteMission(mission, difficulty);
}

void NetworkManager::AttachObject(Object *object, Object *attachTo, int32_t memIndex,
                                  const Vector3 &pos, int32_t flags) {
  if (_client != nullptr)
    _client->AttachObject(object, attachTo, memIndex, pos, flags);
}

void NetworkManager::AskForAnimationPhase(Entity *vehicle, const RefString &animation,
                                          float phase) {
  if (_client != nullptr)
    _client->AskForAnimationPhase(vehicle, animation, phase);
}

void NetworkManager::PoolAskBackpack(Object *owner, const RefString &name) {
  if (_client != nullptr)
    _client->PoolAskBackpack(owner, name);
}

void NetworkManager::SetVoiceMask(const RefString &mask) {
  if (_client != nullptr)
    _client->SetVoiceMask(mask);
}

void NetworkManager::SetVoicePlayerPosition(int32_t player, const Vector3 &position, float value) {
  if (_client != nullptr)
    _client->SetVoicePlayerPosition(player, position, value);
}

void NetworkManager::SetVoiceListenerPosition(const Vector3 &position, const Vector3 &second) {
  if (_client != nullptr)
    _client->SetVoiceListenerPosition(position, second);
}

void NetworkManager::SetVoicePlayerFactors(int32_t player, float first, float second, bool flag) {
  if (_client != nullptr)
    _client->SetVoicePlayerFactors(player, first, second, flag);
}

void NetworkManager::SetVoicePlayerLevel(int32_t player, float factor, int32_t level) {
  if (_client != nullptr)
    _client->SetVoicePlayerLevel(player, factor, level);
}

void NetworkManager::SimulateVoice(float time, bool first, bool second) {
  if (_client != nullptr)
    _client->SimulateVoice(time, first, second);
}

void NetworkManager::GetRespawnUnits(AutoArray<AIBrain *> &result, AIBrain *unit) {
  if (_client != nullptr)
    _client->GetSwitchableUnits(result, unit);
}

int32_t NetworkManager::GetVoiceChannel() const {
  return _client != nullptr ? _client->GetVoiceChannel() : -1;
}

int32_t NetworkManager::GetRespawnMode() const {
  return _client != nullptr ? _client->GetMissionHeader().respawn : 0;
}

float NetworkManager::GetRespawnDelay() const {
  return _client != nullptr ? _client->GetMissionHeader().respawnDelay : 0.0f;
}

float NetworkManager::GetRespawnVehicleDelay() const {
  return _client != nullptr ? _client->GetMissionHeader().respawnVehicleDelay : 0.0f;
}

bool NetworkManager::CanSelectMission() const {
  return _client != nullptr && _client->CanSelectMission();
}

bool NetworkManager::CanVoteMission() const {
  return _client != nullptr && _client->CanVoteMission();
}

const VotingMissionProgressMessage *NetworkManager::GetMissionVotes() const {
  return _client != nullptr ? &_client->GetVotingProgress() : nullptr;
}
