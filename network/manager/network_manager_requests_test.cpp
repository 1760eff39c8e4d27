// The game's requests through the network manager: with a client component each reaches the
// client operation that does its work, with the same arguments; without one nothing happens
// and the neutral value comes back. The session queries read the client's copy of the
// session state.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "network/manager/network_components.h"
#include "network/manager/network_manager.h"
#include "network/manager/network_manager_test_support.h"
#include "network/manager/network_requests.h"
#include "network/payload/ai_unit_link.h"
#include "network/payload/families/magazine.h"
#include "network/payload/families/mission_records.h"
#include "network/payload/families/variable_messages.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/families/world_test_objects.h"
#include "network/payload/session_messages.h"
#include "script/game_value.h"

namespace {

using testkit::TestWorld;

// The text of each kind of argument as the recording client writes it: objects by their debug
// names, records by the fields that tell the samples apart, arrays element by element.
std::string Fmt(int32_t value) { return std::to_string(value); }
std::string Fmt(bool value) { return value ? "true" : "false"; }
std::string Fmt(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", double(value));
  return text;
}
std::string Fmt(const RefString &text) { return text.NotNull() ? text.Data() : ""; }
std::string Fmt(const Vector3 &v) { return "[" + Fmt(v.x) + " " + Fmt(v.y) + " " + Fmt(v.z) + "]"; }
std::string Fmt(const NetworkObject *object) {
  return object != nullptr ? Fmt(object->GetDebugName()) : "null";
}
std::string Fmt(const NetworkSimpleObject *payload) {
  return payload != nullptr ? "payload " + Fmt(payload->GetNMType(NMCCreate)) : "null";
}
std::string Fmt(const VehicleInitMessage *payload) {
  return payload != nullptr ? "vehicleInit " + Fmt(payload->init) : "null";
}
std::string Fmt(const Magazine *magazine) {
  return magazine != nullptr ? "magazine " + Fmt(magazine->creator) + ":" + Fmt(magazine->id)
                             : "null";
}
template <class Item> std::string Fmt(const AutoArray<Item> &items);
std::string Fmt(const NetworkId &id) { return Fmt(id.creator) + ":" + Fmt(id.id); }
std::string Fmt(const Matrix4P &m) {
  std::string text = "matrix [";
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row)
      text += (column + row > 0 ? " " : "") + Fmt(m.Orientation().Get(row, column));
  return text + "] " + Fmt(m.Position());
}
std::string Fmt(const LocalizedString &text) {
  return Fmt(text.text) + "/" + Fmt(int32_t(text.kind));
}
std::string Fmt(const DoDamageResult &result) {
  return "hit " + Fmt(result.damage) + " " + Fmt(result.hits);
}
std::string Fmt(const ExplosionHitRecord &hit) {
  return "explosion " + Fmt(hit.ammoName) + " " + Fmt(hit.pos) + " " + Fmt(hit.surfNormal) + " " +
         Fmt(hit.inSpeed) + " " + Fmt(hit.outSpeed);
}
std::string Fmt(const HCGroupInfo &info) {
  return "hc " + Fmt(info.name) + " " + Fmt(info.team) + " " + Fmt(info.flag) + " " +
         Fmt(info.slot) + " " + Fmt(static_cast<const NetworkObject *>(info.group));
}
std::string Fmt(const ShotData &shot) {
  return "shot " + Fmt(shot.pos) + " " + Fmt(shot.dir) + " " + Fmt(shot.visible);
}
std::string Fmt(const MarkerInfo &marker) { return "marker " + Fmt(marker.name); }
std::string Fmt(const WaypointInfo &waypoint) { return "waypoint " + Fmt(waypoint.id); }
std::string Fmt(const KBMessageInfo &info) {
  return "kb " + Fmt(info.topic) + " " + Fmt(info.message) + " " + Fmt(info.arguments.Size());
}
std::string Fmt(const GameValue &value) { return "value " + Fmt(value.GetScalar()); }

template <class Item> std::string Fmt(const AutoArray<Item> &items) {
  std::string text = "{";
  for (int32_t i = 0; i < items.Size(); ++i)
    text += (i > 0 ? " " : "") + Fmt(items[i]);
  return text + "}";
}

// A client component that records every request it receives, with its arguments, and answers
// true (a send: 5).
class RequestClient : public NetworkClient {
public:
  explicit RequestClient(NetworkManager *manager) : NetworkClient(manager, nullptr, 0) {}

  void Record(const char *name, const std::string &arguments) {
    calls.push_back(std::string(name) + "(" + arguments + ")");
  }

  void AskForGetIn(Person *soldier, Transport *vehicle, int32_t position, Turret *turret,
                   int32_t cargoIndex) override {
    Record("AskForGetIn", Fmt(soldier) + ", " + Fmt(vehicle) + ", " + Fmt(position) + ", " +
                              Fmt(turret) + ", " + Fmt(cargoIndex));
  }
  void AskForGetOut(Person *soldier, Transport *vehicle, Turret *turret, bool eject,
                    bool parachute) override {
    Record("AskForGetOut", Fmt(soldier) + ", " + Fmt(vehicle) + ", " + Fmt(turret) + ", " +
                               Fmt(eject) + ", " + Fmt(parachute));
  }
  void AskWaitForGetOut(Transport *vehicle, AIBrain *unit) override {
    Record("AskWaitForGetOut", Fmt(vehicle) + ", " + Fmt(unit));
  }
  void AskForChangePosition(Person *soldier, Transport *vehicle, int32_t type, Turret *turret,
                            int32_t cargoIndex) override {
    Record("AskForChangePosition", Fmt(soldier) + ", " + Fmt(vehicle) + ", " + Fmt(type) + ", " +
                                       Fmt(turret) + ", " + Fmt(cargoIndex));
  }
  void AskForSelectWeapon(EntityAIFull *vehicle, Turret *turret, int32_t weapon) override {
    Record("AskForSelectWeapon", Fmt(vehicle) + ", " + Fmt(turret) + ", " + Fmt(weapon));
  }
  void AskForAmmo(EntityAIFull *vehicle, Turret *turret, int32_t weapon, int32_t burst) override {
    Record("AskForAmmo",
           Fmt(vehicle) + ", " + Fmt(turret) + ", " + Fmt(weapon) + ", " + Fmt(burst));
  }
  void AskForFireWeapon(EntityAIFull *vehicle, Turret *turret, int32_t weapon, EntityAI *target,
                        bool forceLock) override {
    Record("AskForFireWeapon", Fmt(vehicle) + ", " + Fmt(turret) + ", " + Fmt(weapon) + ", " +
                                   Fmt(target) + ", " + Fmt(forceLock));
  }
  void AskForJoinGroup(AIGroup *join, AIGroup *group, bool silent) override {
    Record("AskForJoinGroup", Fmt(join) + ", " + Fmt(group) + ", " + Fmt(silent));
  }
  void AskForJoinUnits(AIGroup *join, const AutoArray<AIBrain *> &units, bool silent,
                       int32_t id) override {
    Record("AskForJoinUnits", Fmt(join) + ", " + Fmt(units) + ", " + Fmt(silent) + ", " + Fmt(id));
  }
  void AskForChangeSide(EntityAI *vehicle, int32_t side) override {
    Record("AskForChangeSide", Fmt(vehicle) + ", " + Fmt(side));
  }
  void AskForHideBody(Person *body) override { Record("AskForHideBody", Fmt(body)); }
  void ExplosionDamageEffects(EntityAI *owner, Object *directHit, const ExplosionHitRecord &hit,
                              int32_t componentIndex, bool enemyDamage, float energyFactor,
                              float explosionFactor) override {
    Record("ExplosionDamageEffects", Fmt(owner) + ", " + Fmt(directHit) + ", " + Fmt(hit) + ", " +
                                         Fmt(componentIndex) + ", " + Fmt(enemyDamage) + ", " +
                                         Fmt(energyFactor) + ", " + Fmt(explosionFactor));
  }
  void FireWeapon(EntityAIFull *vehicle, Person *gunner, int32_t weapon, Magazine *magazine,
                  EntityAI *target, const ShotData &shot) override {
    Record("FireWeapon", Fmt(vehicle) + ", " + Fmt(gunner) + ", " + Fmt(weapon) + ", " +
                             Fmt(magazine) + ", " + Fmt(target) + ", " + Fmt(shot));
  }
  void AskRemoteControlled(Person *who, AIBrain *whom) override {
    Record("AskRemoteControlled", Fmt(who) + ", " + Fmt(whom));
  }
  void UpdateWeapons(EntityAIFull *vehicle, Turret *turret, Person *gunner) override {
    Record("UpdateWeapons", Fmt(vehicle) + ", " + Fmt(turret) + ", " + Fmt(gunner));
  }
  void AddMagazineCargo(EntityAI *vehicle, Magazine *magazine) override {
    Record("AddMagazineCargo", Fmt(vehicle) + ", " + Fmt(magazine));
  }
  void AddBackpackCargo(EntityAI *vehicle, EntityAI *backpack) override {
    Record("AddBackpackCargo", Fmt(vehicle) + ", " + Fmt(backpack));
  }
  void RemoveBackpackCargo(EntityAI *vehicle, EntityAI *backpack) override {
    Record("RemoveBackpackCargo", Fmt(vehicle) + ", " + Fmt(backpack));
  }
  void ClearWeaponCargo(EntityAI *vehicle) override { Record("ClearWeaponCargo", Fmt(vehicle)); }
  void ClearMagazineCargo(EntityAI *vehicle) override {
    Record("ClearMagazineCargo", Fmt(vehicle));
  }
  void ClearBackpackCargo(EntityAI *vehicle) override {
    Record("ClearBackpackCargo", Fmt(vehicle));
  }
  void VehicleInit(VehicleInitMessage *payload) override { Record("VehicleInit", Fmt(payload)); }
  void VehicleDestroyed(EntityAI *killed, EntityAI *killer) override {
    Record("VehicleDestroyed", Fmt(killed) + ", " + Fmt(killer));
  }
  void VehMPEventHandlers(EntityAI *vehicle, int32_t eventNum,
                          const AutoArray<RefString> &handlers) override {
    Record("VehMPEventHandlers", Fmt(vehicle) + ", " + Fmt(eventNum) + ", " + Fmt(handlers));
  }
  void IncomingMissile(EntityAI *target, Entity *shot, EntityAI *owner) override {
    Record("IncomingMissile", Fmt(target) + ", " + Fmt(shot) + ", " + Fmt(owner));
  }
  void LaunchedCounterMeasures(Entity *cm, Entity *testedSystem, int32_t count) override {
    Record("LaunchedCounterMeasures", Fmt(cm) + ", " + Fmt(testedSystem) + ", " + Fmt(count));
  }
  void WeaponLocked(EntityAI *target, EntityAI *gunner, bool locked) override {
    Record("WeaponLocked", Fmt(target) + ", " + Fmt(gunner) + ", " + Fmt(locked));
  }
  void MarkerCreate(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                    const MarkerInfo &marker) override {
    Record("MarkerCreate",
           Fmt(channel) + ", " + Fmt(sender) + ", " + Fmt(units) + ", " + Fmt(marker));
  }
  void WaypointCreate(AIGroup *group, int32_t index, const WaypointInfo &waypoint) override {
    Record("WaypointCreate", Fmt(group) + ", " + Fmt(index) + ", " + Fmt(waypoint));
  }
  void WaypointUpdate(AIGroup *group, int32_t index, const WaypointInfo &waypoint) override {
    Record("WaypointUpdate", Fmt(group) + ", " + Fmt(index) + ", " + Fmt(waypoint));
  }
  void WaypointDelete(AIGroup *group, int32_t index) override {
    Record("WaypointDelete", Fmt(group) + ", " + Fmt(index));
  }
  void WaypointsCopy(AIGroup *to, AIGroup *from) override {
    Record("WaypointsCopy", Fmt(to) + ", " + Fmt(from));
  }
  void HCRemoveGroup(AIBrain *unit, AIGroup *group) override {
    Record("HCRemoveGroup", Fmt(unit) + ", " + Fmt(group));
  }
  void HCClearGroups(AIBrain *unit) override { Record("HCClearGroups", Fmt(unit)); }
  void GroupSetUnconsciousLeader(AIBrain *unit, AIGroup *group) override {
    Record("GroupSetUnconsciousLeader", Fmt(unit) + ", " + Fmt(group));
  }
  void GroupSelectLeader(AIBrain *unit, AIGroup *group) override {
    Record("GroupSelectLeader", Fmt(unit) + ", " + Fmt(group));
  }
  void DropBackpack(EntityAI *backpack, const Matrix4P &place) override {
    Record("DropBackpack", Fmt(backpack) + ", " + Fmt(place));
  }
  void TakeBackpack(Person *soldier, EntityAI *backpack) override {
    Record("TakeBackpack", Fmt(soldier) + ", " + Fmt(backpack));
  }
  void Assemble(EntityAI *weapon, const Matrix4P &place) override {
    Record("Assemble", Fmt(weapon) + ", " + Fmt(place));
  }
  void DisAssemble(EntityAI *weapon, EntityAI *backpack) override {
    Record("DisAssemble", Fmt(weapon) + ", " + Fmt(backpack));
  }
  void SetFlagOwner(Person *owner, EntityAI *carrier) override {
    Record("SetFlagOwner", Fmt(owner) + ", " + Fmt(carrier));
  }
  void CancelTakeFlag(EntityAI *flag) override { Record("CancelTakeFlag", Fmt(flag)); }
  void SetFlagCarrier(Person *owner, EntityAI *carrier) override {
    Record("SetFlagCarrier", Fmt(owner) + ", " + Fmt(carrier));
  }
  int32_t SendToServer(NetworkSimpleObject *payload, int32_t flags) override {
    Record("SendToServer", Fmt(payload) + ", " + Fmt(flags));
    return 5;
  }
  void ClearPendingPublicVariables() override { Record("ClearPendingPublicVariables", ""); }
  void FlushPublicVariables() override { Record("FlushPublicVariables", ""); }
  void VehMPEvent(int32_t eventNum, const GameValue &value) override {
    Record("VehMPEvent", Fmt(eventNum) + ", " + Fmt(value));
  }
  void LocalizedChat(int32_t channel, const AutoArray<LocalizedString> &args) override {
    Record("LocalizedChat", Fmt(channel) + ", " + Fmt(args));
  }
  void LocalizedChat(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                     const AutoArray<LocalizedString> &args) override {
    Record("LocalizedChat",
           Fmt(channel) + ", " + Fmt(sender) + ", " + Fmt(units) + ", " + Fmt(args));
  }
  void Kick(int32_t player) override { Record("Kick", Fmt(player)); }
  void LockSession(bool lock) override { Record("LockSession", Fmt(lock)); }
  void UpdateObjectAll(NetworkObject *object, int32_t flags) override {
    Record("UpdateObjectAll", Fmt(object) + ", " + Fmt(flags));
  }
  void ShowTarget(Person *person, EntityAI *target) override {
    Record("ShowTarget", Fmt(person) + ", " + Fmt(target));
  }
  void ShowGroupDir(Person *person, const Vector3 &dir) override {
    Record("ShowGroupDir", Fmt(person) + ", " + Fmt(dir));
  }
  void GroupSynchronization(AIGroup *group, int32_t synchronization, bool active) override {
    Record("GroupSynchronization", Fmt(group) + ", " + Fmt(synchronization) + ", " + Fmt(active));
  }
  void DetectorActivation(Detector *detector, bool active) override {
    Record("DetectorActivation", Fmt(detector) + ", " + Fmt(active));
  }
  void AskForDeleteVehicle(EntityAI *vehicle) override {
    Record("AskForDeleteVehicle", Fmt(vehicle));
  }
  void AskForReceiveUnitAnswer(AIBrain *from, AISubgroup *to, int32_t answer) override {
    Record("AskForReceiveUnitAnswer", Fmt(from) + ", " + Fmt(to) + ", " + Fmt(answer));
  }
  void AskForOrderGetIn(AIBrain *unit, bool flag) override {
    Record("AskForOrderGetIn", Fmt(unit) + ", " + Fmt(flag));
  }
  void AskForAllowGetIn(AIBrain *unit, bool flag) override {
    Record("AskForAllowGetIn", Fmt(unit) + ", " + Fmt(flag));
  }
  void AskForGroupRespawn(Person *person, EntityAI *killer) override {
    Record("AskForGroupRespawn", Fmt(person) + ", " + Fmt(killer));
  }
  void TeamSwitch(Person *from, Person *to, EntityAI *killer, bool respawn) override {
    Record("TeamSwitch", Fmt(from) + ", " + Fmt(to) + ", " + Fmt(killer) + ", " + Fmt(respawn));
  }
  void DetachObject(Object *object) override { Record("DetachObject", Fmt(object)); }
  void KBReact(AIBrain *from, AIBrain *to, const KBMessageInfo &reaction) override {
    Record("KBReact", Fmt(from) + ", " + Fmt(to) + ", " + Fmt(reaction));
  }
  void LoadedFromSave() override { Record("LoadedFromSave", ""); }
  void SendMissionParamsKeepArray(float param1, float param2, bool updateOnly) override {
    Record("SendMissionParamsKeepArray", Fmt(param1) + ", " + Fmt(param2) + ", " + Fmt(updateOnly));
  }
  void SendMissionParams(float param1, float param2, const AutoArray<float> &values,
                         bool updateOnly) override {
    Record("SendMissionParams",
           Fmt(param1) + ", " + Fmt(param2) + ", " + Fmt(values) + ", " + Fmt(updateOnly));
  }
  void AssignRole(int32_t roleIndex, int32_t player, int32_t flags, bool update) override {
    Record("AssignRole",
           Fmt(roleIndex) + ", " + Fmt(player) + ", " + Fmt(flags) + ", " + Fmt(update));
  }
  void SelectPlayer(int32_t player, Person *person, bool respawn) override {
    Record("SelectPlayer", Fmt(player) + ", " + Fmt(person) + ", " + Fmt(respawn));
  }
  void PlaySound(const RefString &name, const Vector3 &position, const Vector3 &speed, float volume,
                 float frequency, Object *source) override {
    Record("PlaySound", Fmt(name) + ", " + Fmt(position) + ", " + Fmt(speed) + ", " + Fmt(volume) +
                            ", " + Fmt(frequency) + ", " + Fmt(source));
  }
  void SoundState(Object *source, int32_t state) override {
    Record("SoundState", Fmt(source) + ", " + Fmt(state));
  }
  bool CreateObjectAs(NetworkObject *object, const NetworkId &id, const RefString &name,
                      bool flag) override {
    Record("CreateObjectAs", Fmt(object) + ", " + Fmt(id) + ", " + Fmt(name) + ", " + Fmt(flag));
    return true;
  }
  bool CreateVehicle(NetworkObject *entity, int32_t list, const RefString &name,
                     int32_t idVehicle) override {
    Record("CreateVehicle",
           Fmt(entity) + ", " + Fmt(list) + ", " + Fmt(name) + ", " + Fmt(idVehicle));
    return true;
  }
  bool CreateTurret(Transport *vehicle, const AutoArray<int32_t> &path, Turret *turret,
                    bool assignId) override {
    Record("CreateTurret",
           Fmt(vehicle) + ", " + Fmt(path) + ", " + Fmt(turret) + ", " + Fmt(assignId));
    return true;
  }
  bool CreateCenter(NetworkObject *root) override {
    Record("CreateCenter", Fmt(root));
    return true;
  }
  bool CreateObject(NetworkObject *object, bool local) override {
    Record("CreateObject", Fmt(object) + ", " + Fmt(local));
    return true;
  }
  void GameLoaded() override { Record("GameLoaded", ""); }
  void CreateAllObjects() override { Record("CreateAllObjects", ""); }
  void DeleteObject(const NetworkId &id, bool notify) override {
    Record("DeleteObject", Fmt(id) + ", " + Fmt(notify));
  }
  bool CreateCommand(AISubgroup *subgroup, NetworkObject *command, bool enqueued,
                     bool assignId) override {
    Record("CreateCommand",
           Fmt(subgroup) + ", " + Fmt(command) + ", " + Fmt(enqueued) + ", " + Fmt(assignId));
    return true;
  }
  void DeleteCommand(AISubgroup *subgroup, NetworkObject *command) override {
    Record("DeleteCommand", Fmt(subgroup) + ", " + Fmt(command));
  }
  void AskForEnableVMode(Transport *vehicle, bool enable) override {
    Record("AskForEnableVMode", Fmt(vehicle) + ", " + Fmt(enable));
  }
  void AskForForceGunLight(Person *person, bool force) override {
    Record("AskForForceGunLight", Fmt(person) + ", " + Fmt(force));
  }
  void AskForIRLaser(Person *person, bool enable) override {
    Record("AskForIRLaser", Fmt(person) + ", " + Fmt(enable));
  }
  void AskForDamage(Object *object, EntityAI *owner, const Vector3 &modelPos, float val,
                    float valRange, const RefString &ammo, const Vector3 &originDir) override {
    Record("AskForDamage", Fmt(object) + ", " + Fmt(owner) + ", " + Fmt(modelPos) + ", " +
                               Fmt(val) + ", " + Fmt(valRange) + ", " + Fmt(ammo) + ", " +
                               Fmt(originDir));
  }
  void AskForSetDamage(Object *object, float damage) override {
    Record("AskForSetDamage", Fmt(object) + ", " + Fmt(damage));
  }
  void AskForSetMaxHitZoneDamage(Object *object, float damage) override {
    Record("AskForSetMaxHitZoneDamage", Fmt(object) + ", " + Fmt(damage));
  }
  void AskForApplyDoDamage(Object *object, EntityAI *owner, const DoDamageResult &result,
                           const RefString &ammo) override {
    Record("AskForApplyDoDamage",
           Fmt(object) + ", " + Fmt(owner) + ", " + Fmt(result) + ", " + Fmt(ammo));
  }
  void StaticObjectDestructed(Object *object, bool now, bool immediate) override {
    Record("StaticObjectDestructed", Fmt(object) + ", " + Fmt(now) + ", " + Fmt(immediate));
  }
  void AskForAirportSetSide(int32_t airportId, int32_t side) override {
    Record("AskForAirportSetSide", Fmt(airportId) + ", " + Fmt(side));
  }
  void AskForAddImpulse(Entity *vehicle, const Vector3 &force, const Vector3 &torque) override {
    Record("AskForAddImpulse", Fmt(vehicle) + ", " + Fmt(force) + ", " + Fmt(torque));
  }
  void AskForMoveVector(Object *vehicle, const Vector3 &pos) override {
    Record("AskForMoveVector", Fmt(vehicle) + ", " + Fmt(pos));
  }
  void AskForMoveMatrix(Object *vehicle, const Matrix4P &transform) override {
    Record("AskForMoveMatrix", Fmt(vehicle) + ", " + Fmt(transform));
  }
  void AddWeaponCargo(EntityAI *vehicle, const RefString &weapon) override {
    Record("AddWeaponCargo", Fmt(vehicle) + ", " + Fmt(weapon));
  }
  void RemoveWeaponCargo(EntityAI *vehicle, const RefString &weapon) override {
    Record("RemoveWeaponCargo", Fmt(vehicle) + ", " + Fmt(weapon));
  }
  void RemoveMagazineCargo(EntityAI *vehicle, const RefString &type, int32_t ammo) override {
    Record("RemoveMagazineCargo", Fmt(vehicle) + ", " + Fmt(type) + ", " + Fmt(ammo));
  }
  void VehicleDamaged(EntityAI *damaged, EntityAI *killer, float damage,
                      const RefString &ammo) override {
    Record("VehicleDamaged",
           Fmt(damaged) + ", " + Fmt(killer) + ", " + Fmt(damage) + ", " + Fmt(ammo));
  }
  void MarkerDelete(const RefString &name) override { Record("MarkerDelete", Fmt(name)); }
  void HCSetGroup(AIBrain *unit, const HCGroupInfo &info) override {
    Record("HCSetGroup", Fmt(unit) + ", " + Fmt(info));
  }
  void PublicVariable(const RefString &name) override { Record("PublicVariable", Fmt(name)); }
  void TeamMemberSetVariable(AITeamMember *member, const RefString &name) override {
    Record("TeamMemberSetVariable", Fmt(member) + ", " + Fmt(name));
  }
  void ObjectSetVariable(Object *object, const RefString &name) override {
    Record("ObjectSetVariable", Fmt(object) + ", " + Fmt(name));
  }
  void GroupSetVariable(AIGroup *group, const RefString &name) override {
    Record("GroupSetVariable", Fmt(group) + ", " + Fmt(name));
  }
  void LocalizedChat(int32_t channel, const RefString &name, const AutoArray<AIBrain *> &units,
                     const AutoArray<LocalizedString> &args) override {
    Record("LocalizedChat", Fmt(channel) + ", " + Fmt(name) + ", " + Fmt(units) + ", " + Fmt(args));
  }
  void Chat(int32_t channel, const RefString &text) override {
    Record("Chat", Fmt(channel) + ", " + Fmt(text));
  }
  void Chat(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
            const RefString &text) override {
    Record("Chat", Fmt(channel) + ", " + Fmt(sender) + ", " + Fmt(units) + ", " + Fmt(text));
  }
  void Chat(int32_t channel, const RefString &name, const AutoArray<AIBrain *> &units,
            const RefString &text) override {
    Record("Chat", Fmt(channel) + ", " + Fmt(name) + ", " + Fmt(units) + ", " + Fmt(text));
  }
  bool ProcessChatCommand(const RefString &text) override {
    Record("ProcessChatCommand", Fmt(text));
    return true;
  }
  bool IsAllowedChatCommand(const RefString &text) override {
    Record("IsAllowedChatCommand", Fmt(text));
    return true;
  }
  void SelectMission(const RefString &mission, int32_t difficulty) override {
    Record("SelectMission", Fmt(mission) + ", " + Fmt(difficulty));
  }
  void VoteMission(const RefString &mission, int32_t difficulty) override {
    Record("VoteMission", Fmt(mission) + ", " + Fmt(difficulty));
  }
  void AttachObject(Object *object, Object *attachTo, int32_t memIndex, const Vector3 &pos,
                    int32_t flags) override {
    Record("AttachObject", Fmt(object) + ", " + Fmt(attachTo) + ", " + Fmt(memIndex) + ", " +
                               Fmt(pos) + ", " + Fmt(flags));
  }
  void AskForAnimationPhase(Entity *vehicle, const RefString &animation, float phase) override {
    Record("AskForAnimationPhase", Fmt(vehicle) + ", " + Fmt(animation) + ", " + Fmt(phase));
  }
  void PoolAskBackpack(Object *owner, const RefString &name) override {
    Record("PoolAskBackpack", Fmt(owner) + ", " + Fmt(name));
  }
  void SetVoiceMask(const RefString &mask) override { Record("SetVoiceMask", Fmt(mask)); }
  void SetVoicePlayerPosition(int32_t player, const Vector3 &position, float value) override {
    Record("SetVoicePlayerPosition", Fmt(player) + ", " + Fmt(position) + ", " + Fmt(value));
  }
  void SetVoiceListenerPosition(const Vector3 &position, const Vector3 &second) override {
    Record("SetVoiceListenerPosition", Fmt(position) + ", " + Fmt(second));
  }
  void SetVoicePlayerFactors(int32_t player, float first, float second, bool flag) override {
    Record("SetVoicePlayerFactors",
           Fmt(player) + ", " + Fmt(first) + ", " + Fmt(second) + ", " + Fmt(flag));
  }
  void SetVoicePlayerLevel(int32_t player, float factor, int32_t level) override {
    Record("SetVoicePlayerLevel", Fmt(player) + ", " + Fmt(factor) + ", " + Fmt(level));
  }
  void SimulateVoice(float time, bool first, bool second) override {
    Record("SimulateVoice", Fmt(time) + ", " + Fmt(first) + ", " + Fmt(second));
  }
  void GetSwitchableUnits(AutoArray<AIBrain *> &result, AIBrain *unit) override {
    Record("GetSwitchableUnits", Fmt(result) + ", " + Fmt(unit));
    for (int32_t i = 0; i < switchable.Size(); ++i)
      result.Add(switchable[i]);
  }

  std::vector<std::string> calls;
  // The units the switchable-units query appends.
  AutoArray<AIBrain *> switchable;
};

// A manager whose client the test sets and takes back (it never owns it).
class RequestManager : public NetworkManager {
public:
  ~RequestManager() override { _client = nullptr; }
  void SetClient(NetworkClient *client) { _client = client; }
};

// The arguments the table passes: objects named after their class, and records with values that
// show in the recorded text.
struct Samples {
  Samples() {
    floats.Add(0.5f);
    floats.Add(1.5f);
    units.Add(brain0);
    units.Add(brain1);
    texts.Add(RefString("first"));
    texts.Add(RefString("second"));
    AddLocalizedString(localized, RefString("STR_A"), LocalizedString::Stringtable);
    AddLocalizedString(localized, RefString("plain"), LocalizedString::PlainText);
    path.Add(0);
    path.Add(2);
    damage.damage = 0.25f;
    damage.hits = floats;
    explosion.ammoName = RefString("ammoB");
    explosion.pos = Vector3(1, 2, 3);
    explosion.surfNormal = Vector3(4, 5, 6);
    explosion.inSpeed = Vector3(7, 8, 9);
    explosion.outSpeed = Vector3(10, 11, 12);
    hcGroup.name = RefString("Alpha 1-1");
    hcGroup.team = 2;
    hcGroup.flag = 3;
    hcGroup.slot = 4;
    hcGroup.group = group1;
    shot.pos = Vector3(1, 2, 3);
    shot.dir = Vector3(4, 5, 6);
    shot.visible = 0.75f;
    marker.name = RefString("mark1");
    waypoint.id = 17;
    reaction.topic = RefString("topicA");
    reaction.message = RefString("msgB");
    reaction.arguments.Add(KBMessageArgument{RefString("arg"), {}});
    vehicleInit.init = RefString("setup");
    magazineObject.creator = 7;
    magazineObject.id = 8;
    transform.SetDiagonal(1, 2, 3);
    transform.SetPosition(Vector3(10, 20, 30));
  }

  TestWorld<Person> personA{0, 0, "Person0"}, personB{0, 0, "Person1"};
  TestWorld<Transport> transportA{0, 0, "Transport0"};
  TestWorld<EntityAI> entityAIA{0, 0, "EntityAI0"}, entityAIB{0, 0, "EntityAI1"},
      entityAIC{0, 0, "EntityAI2"};
  TestWorld<EntityAIFull> fullA{0, 0, "Full0"};
  TestWorld<Entity> entityA{0, 0, "Entity0"}, entityB{0, 0, "Entity1"};
  TestWorld<Object> objectA{5, 6, "Object0"}, objectB{0, 0, "Object1"};
  TestWorld<Turret> turretA{0, 0, "Turret0"};
  TestWorld<AIGroup> groupA{0, 0, "Group0"}, groupB{0, 0, "Group1"};
  TestWorld<AISubgroup> subgroupA{0, 0, "Subgroup0"};
  TestWorld<AIBrain> brainA{0, 0, "Brain0"}, brainB{0, 0, "Brain1"};
  TestWorld<AITeamMember> memberA{0, 0, "Member0"};
  TestWorld<Detector> detectorA{0, 0, "Detector0"};
  Magazine magazineObject{Ref<MagazineType>(new MagazineType(RefString("mag")))};

  Person *person0 = &personA, *person1 = &personB;
  Transport *transport0 = &transportA;
  EntityAI *entityAI0 = &entityAIA, *entityAI1 = &entityAIB, *entityAI2 = &entityAIC;
  EntityAIFull *full0 = &fullA;
  Entity *entity0 = &entityA, *entity1 = &entityB;
  Object *object0 = &objectA, *object1 = &objectB;
  Turret *turret0 = &turretA;
  AIGroup *group0 = &groupA, *group1 = &groupB;
  AISubgroup *subgroup0 = &subgroupA;
  AIBrain *brain0 = &brainA, *brain1 = &brainB;
  AITeamMember *member0 = &memberA;
  Detector *detector0 = &detectorA;
  Magazine *magazine = &magazineObject;

  AutoArray<float> floats;
  AutoArray<AIBrain *> units;
  AutoArray<RefString> texts;
  AutoArray<LocalizedString> localized;
  AutoArray<int32_t> path;
  DoDamageResult damage;
  ExplosionHitRecord explosion;
  HCGroupInfo hcGroup;
  ShotData shot;
  MarkerInfo marker;
  WaypointInfo waypoint;
  KBMessageInfo reaction;
  GameValue value{2.5f};
  VehicleInitMessage vehicleInit;
  VotingMissionProgressMessage payload;
  AutoArray<AIBrain *> respawnUnits;
  Matrix4P transform;
};

struct RequestRow {
  const char *name;
  // Makes the request; its answer as text (empty for none).
  std::string (*call)(NetworkManager &m, Samples &s);
  // What the client records.
  const char *recorded;
  // The answer with the recording client and without a client.
  const char *answer;
  const char *neutral;
};

const RequestRow RequestRows[] = {
    {"AskForGetIn",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForGetIn(s.person0, s.transport0, 11, s.turret0, 12);
       return std::string();
     },
     "AskForGetIn(Person0, Transport0, 11, Turret0, 12)", "", ""},
    {"AskForGetOut",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForGetOut(s.person0, s.transport0, s.turret0, true, false);
       return std::string();
     },
     "AskForGetOut(Person0, Transport0, Turret0, true, false)", "", ""},
    {"AskWaitForGetOut",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskWaitForGetOut(s.transport0, s.brain0);
       return std::string();
     },
     "AskWaitForGetOut(Transport0, Brain0)", "", ""},
    {"AskForChangePosition",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForChangePosition(s.person0, s.transport0, 11, s.turret0, 12);
       return std::string();
     },
     "AskForChangePosition(Person0, Transport0, 11, Turret0, 12)", "", ""},
    {"AskForSelectWeapon",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForSelectWeapon(s.full0, s.turret0, 11);
       return std::string();
     },
     "AskForSelectWeapon(Full0, Turret0, 11)", "", ""},
    {"AskForAmmo",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForAmmo(s.full0, s.turret0, 11, 12);
       return std::string();
     },
     "AskForAmmo(Full0, Turret0, 11, 12)", "", ""},
    {"AskForFireWeapon",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForFireWeapon(s.full0, s.turret0, 11, s.entityAI0, true);
       return std::string();
     },
     "AskForFireWeapon(Full0, Turret0, 11, EntityAI0, true)", "", ""},
    {"AskForJoinGroup",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForJoinGroup(s.group0, s.group1, true);
       return std::string();
     },
     "AskForJoinGroup(Group0, Group1, true)", "", ""},
    {"AskForJoinUnits",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForJoinUnits(s.group0, s.units, true, 11);
       return std::string();
     },
     "AskForJoinUnits(Group0, {Brain0 Brain1}, true, 11)", "", ""},
    {"AskForChangeSide",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForChangeSide(s.entityAI0, 11);
       return std::string();
     },
     "AskForChangeSide(EntityAI0, 11)", "", ""},
    {"AskForHideBody",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskForHideBody(s.person0);
       return std::string();
     },
     "AskForHideBody(Person0)", "", ""},
    {"ExplosionDamageEffects",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.ExplosionDamageEffects(s.entityAI0, s.object0, s.explosion, 11, true, 1.5f, 2.5f);
       return std::string();
     },
     "ExplosionDamageEffects(EntityAI0, Object0, explosion ammoB [1 2 3] [4 5 6] [7 8 9] [10 11 "
     "12], 11, true, 1.5, 2.5)",
     "", ""},
    {"FireWeapon",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.FireWeapon(s.full0, s.person0, 11, s.magazine, s.entityAI0, s.shot);
       return std::string();
     },
     "FireWeapon(Full0, Person0, 11, magazine 7:8, EntityAI0, shot [1 2 3] [4 5 6] 0.75)", "", ""},
    {"AskRemoteControlled",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AskRemoteControlled(s.person0, s.brain0);
       return std::string();
     },
     "AskRemoteControlled(Person0, Brain0)", "", ""},
    {"UpdateWeapons",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.UpdateWeapons(s.full0, s.turret0, s.person0);
       return std::string();
     },
     "UpdateWeapons(Full0, Turret0, Person0)", "", ""},
    {"AddMagazineCargo",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AddMagazineCargo(s.entityAI0, s.magazine);
       return std::string();
     },
     "AddMagazineCargo(EntityAI0, magazine 7:8)", "", ""},
    {"AddBackpackCargo",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.AddBackpackCargo(s.entityAI0, s.entityAI1);
       return std::string();
     },
     "AddBackpackCargo(EntityAI0, EntityAI1)", "", ""},
    {"RemoveBackpackCargo",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.RemoveBackpackCargo(s.entityAI0, s.entityAI1);
       return std::string();
     },
     "RemoveBackpackCargo(EntityAI0, EntityAI1)", "", ""},
    {"ClearWeaponCargo",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.ClearWeaponCargo(s.entityAI0);
       return std::string();
     },
     "ClearWeaponCargo(EntityAI0)", "", ""},
    {"ClearMagazineCargo",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.ClearMagazineCargo(s.entityAI0);
       return std::string();
     },
     "ClearMagazineCargo(EntityAI0)", "", ""},
    {"ClearBackpackCargo",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.ClearBackpackCargo(s.entityAI0);
       return std::string();
     },
     "ClearBackpackCargo(EntityAI0)", "", ""},
    {"VehicleInit",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.VehicleInit(&s.vehicleInit);
       return std::string();
     },
     "VehicleInit(vehicleInit setup)", "", ""},
    {"VehicleDestroyed",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.VehicleDestroyed(s.entityAI0, s.entityAI1);
       return std::string();
     },
     "VehicleDestroyed(EntityAI0, EntityAI1)", "", ""},
    {"VehMPEventHandlers",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.VehMPEventHandlers(s.entityAI0, 11, s.texts);
       return std::string();
     },
     "VehMPEventHandlers(EntityAI0, 11, {first second})", "", ""},
    {"IncomingMissile",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.IncomingMissile(s.entityAI0, s.entity0, s.entityAI1);
       return std::string();
     },
     "IncomingMissile(EntityAI0, Entity0, EntityAI1)", "", ""},
    {"LaunchedCounterMeasures",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.LaunchedCounterMeasures(s.entity0, s.entity1, 11);
       return std::string();
     },
     "LaunchedCounterMeasures(Entity0, Entity1, 11)", "", ""},
    {"WeaponLocked",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.WeaponLocked(s.entityAI0, s.entityAI1, true);
       return std::string();
     },
     "WeaponLocked(EntityAI0, EntityAI1, true)", "", ""},
    {"MarkerCreate",
     [](NetworkManager &m, Samples &s) -> std::string {
       m.MarkerCreate(11, s.brain0, s.units, s.marker);
       return std::string();
     },
     "MarkerCreate(11, Brain0, {Brain0 Brain1}, marker mark1)", "", ""},
    {"WaypointCreate",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.WaypointCreate(s.group0, 11, s.waypoint);
                                             return std::string();
                                           },
     "WaypointCreate(Group0, 11, waypoint 17)", "", ""},
    {"WaypointUpdate",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.WaypointUpdate(s.group0, 11, s.waypoint);
                                             return std::string();
                                           },
     "WaypointUpdate(Group0, 11, waypoint 17)", "", ""},
    {"WaypointDelete",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.WaypointDelete(s.group0, 11);
                                             return std::string();
                                           },
     "WaypointDelete(Group0, 11)", "", ""},
    {"WaypointsCopy",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.WaypointsCopy(s.group0, s.group1);
                                             return std::string();
                                           },
     "WaypointsCopy(Group0, Group1)", "", ""},
    {"HCRemoveGroup",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.HCRemoveGroup(s.brain0, s.group0);
                                             return std::string();
                                           },
     "HCRemoveGroup(Brain0, Group0)", "", ""},
    {"HCClearGroups",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.HCClearGroups(s.brain0);
                                             return std::string();
                                           },
     "HCClearGroups(Brain0)", "", ""},
    {"GroupSetUnconsciousLeader",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.GroupSetUnconsciousLeader(s.brain0, s.group0);
                                             return std::string();
                                           },
     "GroupSetUnconsciousLeader(Brain0, Group0)", "", ""},
    {"GroupSelectLeader",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.GroupSelectLeader(s.brain0, s.group0);
                                             return std::string();
                                           },
     "GroupSelectLeader(Brain0, Group0)", "", ""},
    {"DropBackpack",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.DropBackpack(s.entityAI0, s.transform);
                                             return std::string();
                                           },
     "DropBackpack(EntityAI0, matrix [1 0 0 0 2 0 0 0 3] [10 20 30])", "", ""},
    {"TakeBackpack",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.TakeBackpack(s.person0, s.entityAI0);
                                             return std::string();
                                           },
     "TakeBackpack(Person0, EntityAI0)", "", ""},
    {"Assemble",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.Assemble(s.entityAI0, s.transform);
                                             return std::string();
                                           },
     "Assemble(EntityAI0, matrix [1 0 0 0 2 0 0 0 3] [10 20 30])", "", ""},
    {"DisAssemble",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.DisAssemble(s.entityAI0, s.entityAI1);
                                             return std::string();
                                           },
     "DisAssemble(EntityAI0, EntityAI1)", "", ""},
    {"SetFlagOwner",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.SetFlagOwner(s.person0, s.entityAI0);
                                             return std::string();
                                           },
     "SetFlagOwner(Person0, EntityAI0)", "", ""},
    {"CancelTakeFlag",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.CancelTakeFlag(s.entityAI0);
                                             return std::string();
                                           },
     "CancelTakeFlag(EntityAI0)", "", ""},
    {"SetFlagCarrier",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.SetFlagCarrier(s.person0, s.entityAI0);
                                             return std::string();
                                           },
     "SetFlagCarrier(Person0, EntityAI0)", "", ""},
    {"SendMsgToServer",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.SendMsgToServer(&s.payload);
                                             return std::string();
                                           },
     "SendToServer(payload 194, 1)", "", ""},
    {"ClearPendingPublicVariables",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.ClearPendingPublicVariables();
                                            return std::string();
                                          },
     "ClearPendingPublicVariables()", "", ""},
    {"PublishPendingPublicVariables",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.PublishPendingPublicVariables();
                                            return std::string();
                                          },
     "FlushPublicVariables()", "", ""},
    {"VehMPEvent",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.VehMPEvent(11, s.value);
                                             return std::string();
                                           },
     "VehMPEvent(11, value 2.5)", "", ""},
    {"LocalizedChat",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.LocalizedChat(11, s.localized);
                                             return std::string();
                                           },
     "LocalizedChat(11, {STR_A/1 plain/0})", "", ""},
    {"LocalizedUnitChat",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.LocalizedUnitChat(11, s.brain0, s.units,
                                                                 s.localized);
                                             return std::string();
                                           },
     "LocalizedChat(11, Brain0, {Brain0 Brain1}, {STR_A/1 plain/0})", "", ""},
    {"KickPlayer",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.KickPlayer(11);
                                            return std::string();
                                          },
     "Kick(11)", "", ""},
    {"LockSession",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.LockSession(true);
                                            return std::string();
                                          },
     "LockSession(true)", "", ""},
    {"UpdateLocalObject",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.UpdateLocalObject(s.object0);
                                             return std::string();
                                           },
     "UpdateObjectAll(Object0, 1)", "", ""},
    {"ShowTarget",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.ShowTarget(s.person0, s.entityAI0);
                                             return std::string();
                                           },
     "ShowTarget(Person0, EntityAI0)", "", ""},
    {"ShowGroupDir",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.ShowGroupDir(s.person0, Vector3(1, 2, 3));
                                             return std::string();
                                           },
     "ShowGroupDir(Person0, [1 2 3])", "", ""},
    {"GroupSynchronization",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.GroupSynchronization(s.group0, 11, true);
                                             return std::string();
                                           },
     "GroupSynchronization(Group0, 11, true)", "", ""},
    {"DetectorActivation",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.DetectorActivation(s.detector0, true);
                                             return std::string();
                                           },
     "DetectorActivation(Detector0, true)", "", ""},
    {"AskForDeleteVehicle",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForDeleteVehicle(s.entityAI0);
                                             return std::string();
                                           },
     "AskForDeleteVehicle(EntityAI0)", "", ""},
    {"AskForReceiveUnitAnswer",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForReceiveUnitAnswer(s.brain0, s.subgroup0, 11);
                                             return std::string();
                                           },
     "AskForReceiveUnitAnswer(Brain0, Subgroup0, 11)", "", ""},
    {"AskForOrderGetIn",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForOrderGetIn(s.brain0, true);
                                             return std::string();
                                           },
     "AskForOrderGetIn(Brain0, true)", "", ""},
    {"AskForAllowGetIn",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForAllowGetIn(s.brain0, true);
                                             return std::string();
                                           },
     "AskForAllowGetIn(Brain0, true)", "", ""},
    {"AskForGroupRespawn",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForGroupRespawn(s.person0, s.entityAI0);
                                             return std::string();
                                           },
     "AskForGroupRespawn(Person0, EntityAI0)", "", ""},
    {"TeamSwitch",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.TeamSwitch(s.person0, s.person1, s.entityAI0, true);
                                             return std::string();
                                           },
     "TeamSwitch(Person0, Person1, EntityAI0, true)", "", ""},
    {"DetachObject",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.DetachObject(s.object0);
                                             return std::string();
                                           },
     "DetachObject(Object0)", "", ""},
    {"KBReact",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.KBReact(s.brain0, s.brain1, s.reaction);
                                             return std::string();
                                           },
     "KBReact(Brain0, Brain1, kb topicA msgB 1)", "", ""},
    {"SendLoadedFromSave",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SendLoadedFromSave();
                                            return std::string();
                                          },
     "LoadedFromSave()", "", ""},
    {"SetMissionParams",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SetMissionParams(1.5f, 2.5f, true);
                                            return std::string();
                                          },
     "SendMissionParamsKeepArray(1.5, 2.5, true)", "", ""},
    {"SetMissionParamArray",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.SetMissionParamArray(1.5f, 2.5f, s.floats, true);
                                             return std::string();
                                           },
     "SendMissionParams(1.5, 2.5, {0.5 1.5}, true)", "", ""},
    {"SetRoleOwner",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SetRoleOwner(11, 12, 13);
                                            return std::string();
                                          },
     "AssignRole(11, 12, 13, false)", "", ""},
    {"SelectPlayer",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.SelectPlayer(11, s.person0, true);
                                             return std::string();
                                           },
     "SelectPlayer(11, Person0, true)", "", ""},
    {"PlaySound",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.PlaySound(RefString("alpha"), Vector3(1, 2, 3),
                                                         Vector3(4, 5, 6), 1.5f, 2.5f, s.object0);
                                             return std::string();
                                           },
     "PlaySound(alpha, [1 2 3], [4 5 6], 1.5, 2.5, Object0)", "", ""},
    {"SendSoundState",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.SendSoundState(s.object0, 11);
                                             return std::string();
                                           },
     "SoundState(Object0, 11)", "", ""},
    {"CreateObjectAs",
     [](NetworkManager &m, Samples &s)
         -> std::
             string {
               return Fmt(m.CreateObjectAs(s.object0, NetworkId{3, 4}, RefString("alpha"), true));
             },
     "CreateObjectAs(Object0, 3:4, alpha, true)", "true", "false"},
    {"CreateVehicle",
     [](NetworkManager &m, Samples &s)
         -> std::string { return Fmt(m.CreateVehicle(s.object0, 6, RefString("alpha"), -1)); },
     "CreateVehicle(Object0, 6, alpha, -1)", "true", "false"},
    {"CreateVehicleObject",
     [](NetworkManager &m, Samples &s)
         -> std::string { return Fmt(m.CreateVehicleObject(s.transport0, s.path, s.turret0)); },
     "CreateTurret(Transport0, {0 2}, Turret0, true)", "true", "false"},
    {"CreateGroupObjects",
     [](NetworkManager &m,
        Samples &s) -> std::string { return Fmt(m.CreateGroupObjects(s.object0)); },
     "CreateCenter(Object0)", "true", "false"},
    {"CreateObject",
     [](NetworkManager &m,
        Samples &s) -> std::string { return Fmt(m.CreateObject(s.object0, true)); },
     "CreateObject(Object0, true)", "true", "false"},
    {"SendMissionStats",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SendMissionStats();
                                            return std::string();
                                          },
     "GameLoaded()", "", ""},
    {"PublishWorldObjects",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.PublishWorldObjects();
                                            return std::string();
                                          },
     "CreateAllObjects()", "", ""},
    {"DeleteObject",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.DeleteObject(s.object0);
                                             return std::string();
                                           },
     "DeleteObject(5:6, true)", "", ""},
    {"CreateObjectWithGroup",
     [](NetworkManager &m, Samples &s)
         -> std::string { return Fmt(m.CreateObjectWithGroup(s.subgroup0, s.object0, 11, 12)); },
     "CreateCommand(Subgroup0, Object0, true, true)", "true", "false"},
    {"DeleteCommand",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.DeleteCommand(s.subgroup0, s.object0);
                                             return std::string();
                                           },
     "DeleteCommand(Subgroup0, Object0)", "", ""},
    {"AskForEnableVMode",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForEnableVMode(s.transport0, true);
                                             return std::string();
                                           },
     "AskForEnableVMode(Transport0, true)", "", ""},
    {"AskForForceGunLight",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForForceGunLight(s.person0, true);
                                             return std::string();
                                           },
     "AskForForceGunLight(Person0, true)", "", ""},
    {"AskForIRLaser",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForIRLaser(s.person0, true);
                                             return std::string();
                                           },
     "AskForIRLaser(Person0, true)", "", ""},
    {"AskForDamage",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForDamage(s.object0, s.entityAI0,
                                                            Vector3(1, 2, 3), 1.5f, 2.5f,
                                                            RefString("alpha"), Vector3(4, 5, 6));
                                             return std::string();
                                           },
     "AskForDamage(Object0, EntityAI0, [1 2 3], 1.5, 2.5, alpha, [4 5 6])", "", ""},
    {"AskForSetDamage",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForSetDamage(s.object0, 1.5f);
                                             return std::string();
                                           },
     "AskForSetDamage(Object0, 1.5)", "", ""},
    {"AskForSetMaxHitZoneDamage",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForSetMaxHitZoneDamage(s.object0, 1.5f);
                                             return std::string();
                                           },
     "AskForSetMaxHitZoneDamage(Object0, 1.5)", "", ""},
    {"AskForApplyDoDamage",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForApplyDoDamage(s.object0, s.entityAI0, s.damage,
                                                                   RefString("alpha"));
                                             return std::string();
                                           },
     "AskForApplyDoDamage(Object0, EntityAI0, hit 0.25 {0.5 1.5}, alpha)", "", ""},
    {"StaticObjectDestructed",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.StaticObjectDestructed(s.object0, true, false);
                                             return std::string();
                                           },
     "StaticObjectDestructed(Object0, true, false)", "", ""},
    {"AskForAirportSetSide",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.AskForAirportSetSide(11, 12);
                                            return std::string();
                                          },
     "AskForAirportSetSide(11, 12)", "", ""},
    {"AskForAddImpulse",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForAddImpulse(s.entity0, Vector3(1, 2, 3),
                                                                Vector3(4, 5, 6));
                                             return std::string();
                                           },
     "AskForAddImpulse(Entity0, [1 2 3], [4 5 6])", "", ""},
    {"AskForMoveVector",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForMoveVector(s.object0, Vector3(1, 2, 3));
                                             return std::string();
                                           },
     "AskForMoveVector(Object0, [1 2 3])", "", ""},
    {"AskForMoveMatrix",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForMoveMatrix(s.object0, s.transform);
                                             return std::string();
                                           },
     "AskForMoveMatrix(Object0, matrix [1 0 0 0 2 0 0 0 3] [10 20 30])", "", ""},
    {"AddWeaponCargo",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AddWeaponCargo(s.entityAI0, RefString("alpha"));
                                             return std::string();
                                           },
     "AddWeaponCargo(EntityAI0, alpha)", "", ""},
    {"RemoveWeaponCargo",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.RemoveWeaponCargo(s.entityAI0, RefString("alpha"));
                                             return std::string();
                                           },
     "RemoveWeaponCargo(EntityAI0, alpha)", "", ""},
    {"RemoveMagazineCargo",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.RemoveMagazineCargo(s.entityAI0, RefString("alpha"),
                                                                   11);
                                             return std::string();
                                           },
     "RemoveMagazineCargo(EntityAI0, alpha, 11)", "", ""},
    {"VehicleDamaged",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.VehicleDamaged(s.entityAI0, s.entityAI1, 1.5f,
                                                              RefString("alpha"));
                                             return std::string();
                                           },
     "VehicleDamaged(EntityAI0, EntityAI1, 1.5, alpha)", "", ""},
    {"MarkerDelete",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.MarkerDelete(RefString("alpha"));
                                            return std::string();
                                          },
     "MarkerDelete(alpha)", "", ""},
    {"HCSetGroup",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.HCSetGroup(s.brain0, s.hcGroup);
                                             return std::string();
                                           },
     "HCSetGroup(Brain0, hc Alpha 1-1 2 3 4 Group1)", "", ""},
    {"PublicVariable",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.PublicVariable(RefString("alpha"));
                                            return std::string();
                                          },
     "PublicVariable(alpha)", "", ""},
    {"TeamMemberSetVariable",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.TeamMemberSetVariable(s.member0, RefString("alpha"));
                                             return std::string();
                                           },
     "TeamMemberSetVariable(Member0, alpha)", "", ""},
    {"ObjectSetVariable",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.ObjectSetVariable(s.object0, RefString("alpha"));
                                             return std::string();
                                           },
     "ObjectSetVariable(Object0, alpha)", "", ""},
    {"GroupSetVariable",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.GroupSetVariable(s.group0, RefString("alpha"));
                                             return std::string();
                                           },
     "GroupSetVariable(Group0, alpha)", "", ""},
    {"LocalizedChatWithName",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.LocalizedChatWithName(11, RefString("alpha"),
                                                                     s.units, s.localized);
                                             return std::string();
                                           },
     "LocalizedChat(11, alpha, {Brain0 Brain1}, {STR_A/1 plain/0})", "", ""},
    {"Chat",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.Chat(11, RefString("alpha"));
                                            return std::string();
                                          },
     "Chat(11, alpha)", "", ""},
    {"ChatFromUnit",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.ChatFromUnit(11, s.brain0, s.units,
                                                            RefString("alpha"));
                                             return std::string();
                                           },
     "Chat(11, Brain0, {Brain0 Brain1}, alpha)", "", ""},
    {"ChatWithName",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.ChatWithName(11, RefString("alpha"), s.units,
                                                            RefString("beta"));
                                             return std::string();
                                           },
     "Chat(11, alpha, {Brain0 Brain1}, beta)", "", ""},
    {"ProcessChatCommand",
     [](NetworkManager &m,
        Samples &) -> std::string { return Fmt(m.ProcessChatCommand(RefString("alpha"))); },
     "ProcessChatCommand(alpha)", "true", "false"},
    {"ProcessCommand",
     [](NetworkManager &m,
        Samples &) -> std::string { return Fmt(m.ProcessCommand(RefString("alpha"))); },
     "IsAllowedChatCommand(alpha)", "true", "false"},
    {"SelectMission",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SelectMission(RefString("alpha"), 11);
                                            return std::string();
                                          },
     "SelectMission(alpha, 11)", "", ""},
    {"VoteMission",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.VoteMission(RefString("alpha"), 11);
                                            return std::string();
                                          },
     "VoteMission(alpha, 11)", "", ""},
    {"AttachObject",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AttachObject(s.object0, s.object1, 11,
                                                            Vector3(1, 2, 3), 12);
                                             return std::string();
                                           },
     "AttachObject(Object0, Object1, 11, [1 2 3], 12)", "", ""},
    {"AskForAnimationPhase",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.AskForAnimationPhase(s.entity0, RefString("alpha"),
                                                                    1.5f);
                                             return std::string();
                                           },
     "AskForAnimationPhase(Entity0, alpha, 1.5)", "", ""},
    {"PoolAskBackpack",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.PoolAskBackpack(s.object0, RefString("alpha"));
                                             return std::string();
                                           },
     "PoolAskBackpack(Object0, alpha)", "", ""},
    {"SetVoiceMask",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SetVoiceMask(RefString("alpha"));
                                            return std::string();
                                          },
     "SetVoiceMask(alpha)", "", ""},
    {"SetVoicePlayerPosition",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SetVoicePlayerPosition(11, Vector3(1, 2, 3), 1.5f);
                                            return std::string();
                                          },
     "SetVoicePlayerPosition(11, [1 2 3], 1.5)", "", ""},
    {"SetVoiceListenerPosition",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SetVoiceListenerPosition(Vector3(1, 2, 3),
                                                                       Vector3(4, 5, 6));
                                            return std::string();
                                          },
     "SetVoiceListenerPosition([1 2 3], [4 5 6])", "", ""},
    {"SetVoicePlayerFactors",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SetVoicePlayerFactors(11, 1.5f, 2.5f, true);
                                            return std::string();
                                          },
     "SetVoicePlayerFactors(11, 1.5, 2.5, true)", "", ""},
    {"SetVoicePlayerLevel",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SetVoicePlayerLevel(11, 1.5f, 12);
                                            return std::string();
                                          },
     "SetVoicePlayerLevel(11, 1.5, 12)", "", ""},
    {"SimulateVoice",
     [](NetworkManager &m, Samples &) -> std::
                                          string {
                                            m.SimulateVoice(1.5f, true, false);
                                            return std::string();
                                          },
     "SimulateVoice(1.5, true, false)", "", ""},
    {"GetRespawnUnits",
     [](NetworkManager &m, Samples &s) -> std::
                                           string {
                                             m.GetRespawnUnits(s.respawnUnits, s.brain0);
                                             return std::string();
                                           },
     "GetSwitchableUnits({}, Brain0)", "", ""},
};

class NetworkRequestsTest : public managertest::ManagerTest {};

TEST_F(NetworkRequestsTest, EveryRequestReachesItsClientOperationWithItsArguments) {
  Samples samples;
  for (const RequestRow &row : RequestRows) {
    SCOPED_TRACE(row.name);
    RequestManager manager;
    RequestClient client(&manager);
    manager.SetClient(&client);
    EXPECT_EQ(row.call(manager, samples), row.answer);
    ASSERT_EQ(client.calls.size(), 1u);
    EXPECT_EQ(client.calls[0], row.recorded);

    manager.SetClient(nullptr);
    EXPECT_EQ(row.call(manager, samples), row.neutral);
    EXPECT_EQ(client.calls.size(), 1u);
  }
}

TEST_F(NetworkRequestsTest, SessionQueriesAnswerTheClientsCopyOrTheirDefaults) {
  Samples samples;
  RequestManager manager;
  RequestClient client(&manager);
  client.GetMissionHeader().respawn = 4;
  client.GetMissionHeader().respawnDelay = 2.5f;
  client.GetMissionHeader().respawnVehicleDelay = 3.5f;
  client.SetCanSelectMission(true);
  client.SetCanVoteMission(true);
  client.switchable.Add(samples.brain1);

  // Without a client: the defaults, and nothing is appended to what the caller holds.
  manager.SetVoiceChannel(3);
  EXPECT_EQ(manager.GetVoiceChannel(), -1);
  EXPECT_EQ(manager.GetRespawnMode(), 0);
  EXPECT_EQ(manager.GetRespawnDelay(), 0.0f);
  EXPECT_EQ(manager.GetRespawnVehicleDelay(), 0.0f);
  EXPECT_FALSE(manager.CanSelectMission());
  EXPECT_FALSE(manager.CanVoteMission());
  EXPECT_EQ(manager.GetMissionVotes(), nullptr);
  AutoArray<AIBrain *> units;
  units.Add(samples.brain0);
  manager.GetRespawnUnits(units, samples.brain0);
  EXPECT_EQ(Fmt(units), "{Brain0}");
  EXPECT_EQ(client.GetVoiceChannel(), 0);

  manager.SetClient(&client);
  // A fresh client is on channel 0 until one is set.
  EXPECT_EQ(manager.GetVoiceChannel(), 0);
  manager.SetVoiceChannel(3);
  EXPECT_EQ(manager.GetVoiceChannel(), 3);
  manager.SetVoiceChannel(-1);
  EXPECT_EQ(manager.GetVoiceChannel(), -1);
  EXPECT_EQ(manager.GetRespawnMode(), 4);
  EXPECT_EQ(manager.GetRespawnDelay(), 2.5f);
  EXPECT_EQ(manager.GetRespawnVehicleDelay(), 3.5f);
  EXPECT_TRUE(manager.CanSelectMission());
  EXPECT_TRUE(manager.CanVoteMission());
  EXPECT_EQ(manager.GetMissionVotes(), &client.GetVotingProgress());
  // The client's units come after the caller's.
  manager.GetRespawnUnits(units, samples.brain0);
  EXPECT_EQ(Fmt(units), "{Brain0 Brain1}");
  ASSERT_EQ(client.calls.size(), 1u);
  EXPECT_EQ(client.calls[0], "GetSwitchableUnits({Brain0}, Brain0)");
}

} // namespace
