// The neutral bodies of the client component's request operations: each does nothing and
// answers false (a send: -1). The network client subsystem overrides them with the operations
// that check the client state, build the payload and send it to the server.
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/manager/network_components.h"

void NetworkClient::AskForGetIn(Person *, Transport *, int32_t, Turret *, int32_t) {}
void NetworkClient::AskForGetOut(Person *, Transport *, Turret *, bool, bool) {}
void NetworkClient::AskWaitForGetOut(Transport *, AIBrain *) {}
void NetworkClient::AskForChangePosition(Person *, Transport *, int32_t, Turret *, int32_t) {}
void NetworkClient::AskForSelectWeapon(EntityAIFull *, Turret *, int32_t) {}
void NetworkClient::AskForAmmo(EntityAIFull *, Turret *, int32_t, int32_t) {}
void NetworkClient::AskForFireWeapon(EntityAIFull *, Turret *, int32_t, EntityAI *, bool) {}
void NetworkClient::AskForJoinGroup(AIGroup *, AIGroup *, bool) {}
void NetworkClient::AskForJoinUnits(AIGroup *, const AutoArray<AIBrain *> &, bool, int32_t) {}
void NetworkClient::AskForChangeSide(EntityAI *, int32_t) {}
void NetworkClient::AskForHideBody(Person *) {}
void NetworkClient::ExplosionDamageEffects(EntityAI *, Object *, const ExplosionHitRecord &,
                                           int32_t, bool, float, float) {}
void NetworkClient::FireWeapon(EntityAIFull *, Person *, int32_t, Magazine *, EntityAI *,
                               const ShotData &) {}
void NetworkClient::AskRemoteControlled(Person *, AIBrain *) {}
void NetworkClient::UpdateWeapons(EntityAIFull *, Turret *, Person *) {}
void NetworkClient::AddMagazineCargo(EntityAI *, Magazine *) {}
void NetworkClient::AddBackpackCargo(EntityAI *, EntityAI *) {}
void NetworkClient::RemoveBackpackCargo(EntityAI *, EntityAI *) {}
void NetworkClient::ClearWeaponCargo(EntityAI *) {}
void NetworkClient::ClearMagazineCargo(EntityAI *) {}
void NetworkClient::ClearBackpackCargo(EntityAI *) {}
void NetworkClient::VehicleInit(VehicleInitMessage *) {}
void NetworkClient::VehicleDestroyed(EntityAI *, EntityAI *) {}
void NetworkClient::VehMPEventHandlers(EntityAI *, int32_t, const AutoArray<RefString> &) {}
void NetworkClient::IncomingMissile(EntityAI *, Entity *, EntityAI *) {}
void NetworkClient::LaunchedCounterMeasures(Entity *, Entity *, int32_t) {}
void NetworkClient::WeaponLocked(EntityAI *, EntityAI *, bool) {}
void NetworkClient::MarkerCreate(int32_t, AIBrain *, const AutoArray<AIBrain *> &,
                                 const MarkerInfo &) {}
void NetworkClient::WaypointCreate(AIGroup *, int32_t, const WaypointInfo &) {}
void NetworkClient::WaypointUpdate(AIGroup *, int32_t, const WaypointInfo &) {}
void NetworkClient::WaypointDelete(AIGroup *, int32_t) {}
void NetworkClient::WaypointsCopy(AIGroup *, AIGroup *) {}
void NetworkClient::HCRemoveGroup(AIBrain *, AIGroup *) {}
void NetworkClient::HCClearGroups(AIBrain *) {}
void NetworkClient::GroupSetUnconsciousLeader(AIBrain *, AIGroup *) {}
void NetworkClient::GroupSelectLeader(AIBrain *, AIGroup *) {}
void NetworkClient::DropBackpack(EntityAI *, const Matrix4P &) {}
void NetworkClient::TakeBackpack(Person *, EntityAI *) {}
void NetworkClient::Assemble(EntityAI *, const Matrix4P &) {}
void NetworkClient::DisAssemble(EntityAI *, EntityAI *) {}
void NetworkClient::SetFlagOwner(Person *, EntityAI *) {}
void NetworkClient::CancelTakeFlag(EntityAI *) {}
void NetworkClient::SetFlagCarrier(Person *, EntityAI *) {}
int32_t NetworkClient::SendToServer(NetworkSimpleObject *, int32_t) { return -1; }
void NetworkClient::ClearPendingPublicVariables() {}
void NetworkClient::FlushPublicVariables() {}
void NetworkClient::VehMPEvent(int32_t, const GameValue &) {}
void NetworkClient::LocalizedChat(int32_t, const AutoArray<LocalizedString> &) {}
void NetworkClient::LocalizedChat(int32_t, AIBrain *, const AutoArray<AIBrain *> &,
                                  const AutoArray<LocalizedString> &) {}
void NetworkClient::Kick(int32_t) {}
void NetworkClient::LockSession(bool) {}
void NetworkClient::UpdateObjectAll(NetworkObject *, int32_t) {}
void NetworkClient::ShowTarget(Person *, EntityAI *) {}
void NetworkClient::ShowGroupDir(Person *, const Vector3 &) {}
void NetworkClient::GroupSynchronization(AIGroup *, int32_t, bool) {}
void NetworkClient::DetectorActivation(Detector *, bool) {}
void NetworkClient::AskForDeleteVehicle(EntityAI *) {}
void NetworkClient::AskForReceiveUnitAnswer(AIBrain *, AISubgroup *, int32_t) {}
void NetworkClient::AskForOrderGetIn(AIBrain *, bool) {}
void NetworkClient::AskForAllowGetIn(AIBrain *, bool) {}
void NetworkClient::AskForGroupRespawn(Person *, EntityAI *) {}
void NetworkClient::TeamSwitch(Person *, Person *, EntityAI *, bool) {}
void NetworkClient::DetachObject(Object *) {}
void NetworkClient::KBReact(AIBrain *, AIBrain *, const KBMessageInfo &) {}
void NetworkClient::LoadedFromSave() {}
void NetworkClient::SendMissionParamsKeepArray(float, float, bool) {}
void NetworkClient::SendMissionParams(float, float, const AutoArray<float> &, bool) {}
void NetworkClient::AssignRole(int32_t, int32_t, int32_t, bool) {}
void NetworkClient::SelectPlayer(int32_t, Person *, bool) {}
void NetworkClient::PlaySound(const RefString &, const Vector3 &, const Vector3 &, float, float,
                              Object *) {}
void NetworkClient::SoundState(Object *, int32_t) {}
bool NetworkClient::CreateObjectAs(NetworkObject *, const NetworkId &, const RefString &, bool) {
  return false;
}
bool NetworkClient::CreateVehicle(NetworkObject *, int32_t, const RefString &, int32_t) {
  return false;
}
bool NetworkClient::CreateTurret(Transport *, const AutoArray<int32_t> &, Turret *, bool) {
  return false;
}
bool NetworkClient::CreateCenter(NetworkObject *) { return false; }
bool NetworkClient::CreateObject(NetworkObject *, bool) { return false; }
void NetworkClient::GameLoaded() {}
void NetworkClient::CreateAllObjects() {}
void NetworkClient::DeleteObject(const NetworkId &, bool) {}
bool NetworkClient::CreateCommand(AISubgroup *, NetworkObject *, bool, bool) { return false; }
void NetworkClient::DeleteCommand(AISubgroup *, NetworkObject *) {}
void NetworkClient::AskForEnableVMode(Transport *, bool) {}
void NetworkClient::AskForForceGunLight(Person *, bool) {}
void NetworkClient::AskForIRLaser(Person *, bool) {}
void NetworkClient::AskForDamage(Object *, EntityAI *, const Vector3 &, float, float,
                                 const RefString &, const Vector3 &) {}
void NetworkClient::AskForSetDamage(Object *, float) {}
void NetworkClient::AskForSetMaxHitZoneDamage(Object *, float) {}
void NetworkClient::AskForApplyDoDamage(Object *, EntityAI *, const DoDamageResult &,
                                        const RefString &) {}
void NetworkClient::StaticObjectDestructed(Object *, bool, bool) {}
void NetworkClient::AskForAirportSetSide(int32_t, int32_t) {}
void NetworkClient::AskForAddImpulse(Entity *, const Vector3 &, const Vector3 &) {}
void NetworkClient::AskForMoveVector(Object *, const Vector3 &) {}
void NetworkClient::AskForMoveMatrix(Object *, const Matrix4P &) {}
void NetworkClient::AddWeaponCargo(EntityAI *, const RefString &) {}
void NetworkClient::RemoveWeaponCargo(EntityAI *, const RefString &) {}
void NetworkClient::RemoveMagazineCargo(EntityAI *, const RefString &, int32_t) {}
void NetworkClient::VehicleDamaged(EntityAI *, EntityAI *, float, const RefString &) {}
void NetworkClient::MarkerDelete(const RefString &) {}
void NetworkClient::HCSetGroup(AIBrain *, const HCGroupInfo &) {}
void NetworkClient::PublicVariable(const RefString &) {}
void NetworkClient::TeamMemberSetVariable(AITeamMember *, const RefString &) {}
void NetworkClient::ObjectSetVariable(Object *, const RefString &) {}
void NetworkClient::GroupSetVariable(AIGroup *, const RefString &) {}
void NetworkClient::LocalizedChat(int32_t, const RefString &, const AutoArray<AIBrain *> &,
                                  const AutoArray<LocalizedString> &) {}
void NetworkClient::Chat(int32_t, const RefString &) {}
void NetworkClient::Chat(int32_t, AIBrain *, const AutoArray<AIBrain *> &, const RefString &) {}
void NetworkClient::Chat(int32_t, const RefString &, const AutoArray<AIBrain *> &,
                         const RefString &) {}
bool NetworkClient::ProcessChatCommand(const RefString &) { return false; }
bool NetworkClient::IsAllowedChatCommand(const RefString &) { return false; }
void NetworkClient::SelectMission(const RefString &, int32_t) {}
void NetworkClient::VoteMission(const RefString &, int32_t) {}
void NetworkClient::AttachObject(Object *, Object *, int32_t, const Vector3 &, int32_t) {}
void NetworkClient::AskForAnimationPhase(Entity *, const RefString &, float) {}
void NetworkClient::PoolAskBackpack(Object *, const RefString &) {}
void NetworkClient::SetVoiceMask(const RefString &) {}
void NetworkClient::SetVoicePlayerPosition(int32_t, const Vector3 &, float) {}
void NetworkClient::SetVoiceListenerPosition(const Vector3 &, const Vector3 &) {}
void NetworkClient::SetVoicePlayerFactors(int32_t, float, float, bool) {}
void NetworkClient::SetVoicePlayerLevel(int32_t, float, int32_t) {}
void NetworkClient::SimulateVoice(float, bool, bool) {}
void NetworkClient::GetSwitchableUnits(AutoArray<AIBrain *> &, AIBrain *) {}
