#include "network/payload/player_role.h"

#include "core/containers/ref_count.h"
#include "core/platform/class_entry.h"
#include "network/component/network_component.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

// Entries exist from this archive version on.
constexpr int32_t RoleVersion = 1;

int32_t SerializeTurret(ParamArchive &archive, AutoArray<int32_t> &turret) {
  if (archive.GetVersion() < RoleVersion)
    return 0;
  if (archive.IsSaving()) {
    if (turret.Size() == 0)
      return 0;
    ClassEntry *array = archive.OpenArray("turret");
    if (array == nullptr)
      return 0;
    array->ReserveArray(turret.Size());
    for (int32_t i = 0; i < turret.Size(); ++i)
      array->AddItem(turret[i]);
    archive.CloseArray(array);
    delete array;
    return 0;
  }
  if (archive.GetPass() != 1)
    return 0;
  ClassEntry *array = archive.OpenArray("turret");
  if (array == nullptr) {
    turret.Clear();
    return 0;
  }
  const int32_t size = array->GetSize();
  turret.Resize(size > 0 ? size : 0);
  for (int32_t i = 0; i < turret.Size(); ++i) {
    ClassArrayItem *item = array->GetItem(i);
    turret[i] = item->GetInt();
    delete item;
  }
  delete array;
  return 0;
}

} // namespace

int32_t PlayerRole::TransferMsg(NetworkMessageContext &context) {
  auto &m = static_cast<NetworkMessagePlayerRole &>(*context.message);
  context.TransferValue(m.side, side);
  context.TransferValue(m.group, group);
  context.TransferValue(m.unit, unit);
  context.TransferString(m.vehicle, vehicle);
  context.TransferArray(m.turret, turret);
  context.TransferValue(m.leader, leader);
  context.TransferValue(m.player, player);
  context.TransferValue(m.flags, flags);
  context.TransferString(m.description, description);
  context.TransferString(m.unitName, unitName);
  context.TransferValue(m.lifeState, lifeState);
  return TransferResult::Ok;
}

int32_t PlayerRole::Serialize(ParamArchive &archive) {
  if (int32_t error = archive.Serialize("side", side, RoleVersion, 0))
    return error;
  if (int32_t error = archive.Serialize("group", group, RoleVersion))
    return error;
  if (int32_t error = archive.Serialize("unit", unit, RoleVersion))
    return error;
  if (int32_t error = archive.Serialize("vehicle", vehicle, RoleVersion))
    return error;
  if (int32_t error = SerializeTurret(archive, turret))
    return error;
  if (int32_t error = archive.Serialize("leader", leader, RoleVersion, false))
    return error;
  if (!archive.IsSaving())
    player = NoPlayer;
  if (int32_t error = archive.Serialize("flags", flags, RoleVersion))
    return error;
  if (int32_t error = archive.Serialize("description", description, RoleVersion, ""))
    return error;
  if (int32_t error = archive.Serialize("unitName", unitName, RoleVersion, ""))
    return error;
  return archive.Serialize("lifeState", lifeState, RoleVersion, 0);
}

int32_t SendRole(NetworkComponent &component, int32_t to, PlayerRole &role, int32_t index,
                 int32_t flags) {
  Ref<NetworkMessage> message = CreateNetworkMessage(PlayerRole::TypeId);
  if (message.GetRef() == nullptr)
    return -1;
  message->SetTime(GlobalGameTime());
  static_cast<NetworkMessagePlayerRole &>(*message).index = index;
  NetworkMessageContext context(message.GetRef(), &component, true);
  if (role.TransferMsg(context) != TransferResult::Ok)
    return -1;
  return component.PostMsg(to, message.GetRef(), PlayerRole::TypeId, flags);
}

PlayerRole *ReceiveRole(AutoArray<PlayerRole> &roles, NetworkMessageContext &context) {
  const int32_t index = static_cast<NetworkMessagePlayerRole &>(*context.message).index;
  if (index < 0 || index > PlayerRole::MaxIndex)
    return nullptr;
  if (index >= roles.Size())
    roles.Resize(index + 1);
  PlayerRole &role = roles[index];
  role.TransferMsg(context);
  return &role;
}
