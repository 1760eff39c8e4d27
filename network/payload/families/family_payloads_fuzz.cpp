// Decodes arbitrary bytes as a message of one routed family type (the first byte picks the
// type) and lets its payload read the message, as a receiving client does with a peer's
// message; what the payload took must send again into a message that encodes. References
// resolve to stand-in objects of every class, so class tests and links run too.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "core/containers/core_statics.h"
#include "core/containers/ref_count.h"
#include "network/component/network_component.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"
#include "network/payload/families/backpack_messages.h"
#include "network/payload/families/cargo_messages.h"
#include "network/payload/families/crew_messages.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/families/gear_pool_messages.h"
#include "network/payload/families/group_messages.h"
#include "network/payload/families/magazine.h"
#include "network/payload/families/request_routines.h"
#include "network/payload/families/variable_messages.h"
#include "network/payload/families/weapon_messages.h"
#include "network/payload/families/world_test_objects.h"

namespace {

using testkit::TestWorld;

// A client that resolves ids {2, 1..14} to stand-in objects and sends nothing.
class FuzzClient : public NetworkComponent {
public:
  FuzzClient() : NetworkComponent(nullptr) {
    Add(new TestWorld<Person>(2, 1));
    Add(new TestWorld<Transport>(2, 2));
    Add(new TestWorld<Turret>(2, 3));
    Add(new TestWorld<AIGroup>(2, 4));
    Add(new TestWorld<Object>(2, 5));
    Add(new TestWorld<Entity>(2, 6));
    Add(new TestWorld<Mine>(2, 7));
    Add(new TestWorld<Fireplace>(2, 8));
    Add(new TestWorld<Detector>(2, 9));
    Add(new TestWorld<Shot>(2, 10));
    Add(new TestWorld<EntityAI>(2, 11));
    Add(new TestWorld<EntityAIFull>(2, 12));
    Add(new TestWorld<AIUnit>(2, 13));
    Add(new TestWorld<AISubgroup>(2, 14));
  }
  const NetworkMessageFormatBase *GetFormat(int32_t type) const override {
    return type >= 0 && type < NetworkMessageTypeCount ? MessageFormats[type] : nullptr;
  }
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const override {
    return GetFormat(type);
  }
  NetworkObject *GetObject(const NetworkId &id) override {
    auto found = _objects.find({id.creator, id.id});
    return found != _objects.end() ? found->second.GetRef() : nullptr;
  }
  bool Transmit(int32_t, const NetworkMessageRaw &, int32_t &, int32_t) override { return false; }
  void DisplayDiagnostics() override {}
  void OnSimulate() override {}
  void OnMessage(int32_t, NetworkMessage *, int32_t) override {}
  int32_t ReleaseMessageMemory() override { return 0; }
  const char *GetName() const override { return "Client"; }
  void EnqueueGuaranteed(int32_t, NetworkMessage *, int32_t) override {}
  void EnqueueCommon(int32_t, NetworkMessage *, int32_t) override {}

private:
  void Add(NetworkObject *object) {
    const NetworkId id = object->GetNetworkId();
    _objects[{id.creator, id.id}] = object;
  }
  std::map<std::pair<int32_t, int32_t>, Ref<NetworkObject>> _objects;
};

// Receives the message into a payload; a payload that took it sends it again, and the message
// it fills must encode. Only an update whose vehicle is unknown here may refuse to send.
template <class Payload> void Run(FuzzClient &client, NetworkMessage *message) {
  Payload received;
  NetworkMessageContext receiving(message, &client, false);
  if (received.TransferMsg(receiving) != TransferResult::Ok)
    return;
  Ref<NetworkMessage> again = CreateNetworkMessage(Payload::TypeId);
  NetworkMessageContext sending(again.GetRef(), &client, true);
  const int32_t result = received.TransferMsg(sending);
  if (result == TransferMissingRecord)
    return;
  if (result != TransferResult::Ok)
    __builtin_trap();
  NetworkMessageRaw out;
  if (!client.EncodeMessageItems(out, again.GetRef(), *MessageFormats[Payload::TypeId]))
    __builtin_trap();
}

using Runner = void (*)(FuzzClient &, NetworkMessage *);

struct Entry {
  int32_t type;
  Runner run;
};

const Entry Entries[] = {
    {10, &Run<PublicVariableMessage>},
    {11, &Run<TeamMemberSetVariableMessage>},
    {46, &Run<VehicleInitMessage>},
    {128, &Run<ShowTargetMessage>},
    {130, &Run<DetectorActivationMessage>},
    {185, &Run<RevealTargetMessage>},
    {230, &Run<KBReactMessage>},
    {231, &Run<ObjectSetVariableMessage>},
    {235, &Run<GroupSetVariableMessage>},
    {256, &Run<ShowGroupDirMessage>},
    {262, &Run<VehMPEventHandlersMessage>},
    {263, &Run<VehMPEventMessage>},
    {24, &Run<AskForDamageMessage>},
    {25, &Run<AskForSetDamageMessage>},
    {37, &Run<ExplosionDamageEffectsMessage>},
    {47, &Run<VehicleDestroyedMessage>},
    {64, &Run<DeleteObjectMessage>},
    {117, &Run<AskForHideBodyMessage>},
    {138, &Run<AskForActivateMineMessage>},
    {139, &Run<VehicleDamagedMessage>},
    {141, &Run<AskForInflameFireMessage>},
    {142, &Run<AskForAnimationPhaseMessage>},
    {146, &Run<ForceDeleteObjectMessage>},
    {189, &Run<AskForApplyDoDamageMessage>},
    {204, &Run<StaticObjectDestructedMessage>},
    {257, &Run<AskForSetMaxHitZoneDamageMessage>},
    {19, &Run<AttachPersonMessage>},
    {26, &Run<AskForGetInMessage>},
    {27, &Run<AskForGetOutMessage>},
    {28, &Run<AskWaitForGetOutMessage>},
    {29, &Run<AskForChangePositionMessage>},
    {33, &Run<AskForMoveVectorMessage>},
    {34, &Run<AskForMoveMatrixMessage>},
    {61, &Run<ChangeOwnerMessage>},
    {132, &Run<AskForDeleteVehicleMessage>},
    {221, &Run<AskForOrderGetInMessage>},
    {222, &Run<AskForAllowGetInMessage>},
    {223, &Run<AskForAirportSetSideMessage>},
    {233, &Run<AttachObjectMessage>},
    {234, &Run<DetachObjectMessage>},
    {269, &Run<AskRemoteControlledMessage>},
    {270, &Run<OwnerChangedMessage>},
    {30, &Run<AskForSelectWeaponMessage>},
    {31, &Run<AskForAmmoMessage>},
    {38, &Run<FireWeaponMessage>},
    {39, &Run<UpdateWeaponsMessage>},
    {143, &Run<IncomingMissileMessage>},
    {144, &Run<LaunchedCounterMeasuresMessage>},
    {145, &Run<WeaponLockedMessage>},
    {220, &Run<AskForFireWeaponMessage>},
    {259, &Run<AskForForceGunLightMessage>},
    {260, &Run<AskForIRLaserMessage>},
    {40, &Run<AddWeaponCargoMessage>},
    {41, &Run<RemoveWeaponCargoMessage>},
    {42, &Run<AddMagazineCargoMessage>},
    {43, &Run<AddBackpackCargoMessage>},
    {44, &Run<RemoveBackpackCargoMessage>},
    {45, &Run<RemoveMagazineCargoMessage>},
    {264, &Run<ClearWeaponCargoMessage>},
    {265, &Run<ClearMagazineCargoMessage>},
    {266, &Run<ClearBackpackCargoMessage>},
    {35, &Run<AskForJoinGroupMessage>},
    {36, &Run<AskForJoinUnitsMessage>},
    {48, &Run<MarkerCreateMessage>},
    {49, &Run<MarkerDeleteMessage>},
    {65, &Run<DeleteCommandMessage>},
    {129, &Run<GroupSynchronizationMessage>},
    {131, &Run<AskForCreateUnitMessage>},
    {133, &Run<AskForReceiveUnitAnswerMessage>},
    {134, &Run<AskForGroupRespawnMessage>},
    {135, &Run<GroupRespawnDoneMessage>},
    {147, &Run<JoinIntoUnitMessage>},
    {213, &Run<WaypointCreateMessage>},
    {214, &Run<WaypointUpdateMessage>},
    {215, &Run<WaypointDeleteMessage>},
    {216, &Run<HCSetGroupMessage>},
    {217, &Run<HCRemoveGroupMessage>},
    {218, &Run<HCClearGroupsMessage>},
    {227, &Run<AskForTeamSwitchMessage>},
    {228, &Run<TeamSwitchResultMessage>},
    {229, &Run<FinishTeamSwitchMessage>},
    {232, &Run<WaypointsCopyMessage>},
    {248, &Run<GroupSetUnconsciousLeaderMessage>},
    {249, &Run<GroupSelectLeaderMessage>},
    {261, &Run<AskForChangeSideMessage>},
    {154, &Run<AskWeaponMessage>},
    {155, &Run<AskMagazineMessage>},
    {156, &Run<AskBackpackMessage>},
    {157, &Run<ReplaceWeaponMessage>},
    {158, &Run<ReplaceMagazineMessage>},
    {159, &Run<ReplaceBackpackMessage>},
    {160, &Run<ReturnWeaponMessage>},
    {161, &Run<ReturnMagazineMessage>},
    {162, &Run<ReturnBackpackMessage>},
    {164, &Run<PoolAskWeaponMessage>},
    {165, &Run<PoolAskMagazineMessage>},
    {166, &Run<PoolAskBackpackMessage>},
    {167, &Run<PoolReplaceWeaponMessage>},
    {168, &Run<PoolReplaceMagazineMessage>},
    {169, &Run<PoolReplaceBackpackMessage>},
    {170, &Run<PoolReturnWeaponMessage>},
    {171, &Run<PoolReturnMagazineMessage>},
    {172, &Run<PoolReturnBackpackMessage>},
    {50, &Run<SetFlagOwnerMessage>},
    {51, &Run<SetFlagCarrierMessage>},
    {163, &Run<CancelTakeFlagMessage>},
    {251, &Run<DropBackpackMessage>},
    {253, &Run<TakeBackpackMessage>},
    {254, &Run<AssembleMessage>},
    {255, &Run<DisAssembleMessage>},
    {32, &Run<AskForAddImpulseMessage>},
    {258, &Run<AskForEnableVModeMessage>},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static FuzzClient *client = [] {
    InitCoreStatics();
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
    // Every class name is a magazine type, so received magazines are made and sent again.
    MagazineTypeBank::SetLookup(
        [](const RefString &name) { return Ref<MagazineType>(new MagazineType(name)); });
    return new FuzzClient();
  }();
  if (size < 1 || size > (1 << 16))
    return 0;
  const Entry &entry = Entries[data[0] % (sizeof(Entries) / sizeof(Entries[0]))];
  Ref<NetworkMessage> message = CreateNetworkMessage(entry.type);
  if (message.GetRef() == nullptr)
    __builtin_trap();
  NetworkComponent::SetOwnFormatDefaults(message.GetRef(), entry.type);
  NetworkMessageRaw in(data + 1, int32_t(size - 1));
  if (!client->DecodeMessageItems(message.GetRef(), in, *MessageFormats[entry.type], entry.type))
    return 0;
  entry.run(*client, message.GetRef());
  return 0;
}
