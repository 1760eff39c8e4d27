#include "network/payload/families/magazine.h"

#include <utility>

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/network_transfer.h"

namespace {

Ref<MagazineType> (*Lookup)(const RefString &name) = nullptr;

} // namespace

Ref<MagazineType> MagazineTypeBank::New(const RefString &name) {
  if (Lookup == nullptr || name.GetLength() == 0)
    return Ref<MagazineType>();
  return Lookup(name);
}

void MagazineTypeBank::SetLookup(Ref<MagazineType> (*lookup)(const RefString &name)) {
  Lookup = lookup;
}

int32_t Magazine::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t Magazine::TransferMsg(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageMagazine>(context);
  if (message == nullptr)
    return NoFamilyMessage;
  if (context.IsSending())
    message->type = _type.NotNull() ? _type->GetName() : RefString();
  context.TransferValue(message->ammo, ammo);
  context.TransferValue(message->burstLeft, burstLeft);
  context.TransferValue(message->reload, reload);
  context.TransferValue(message->reloadDuration, reloadDuration);
  context.TransferValue(message->reloadMagazine, reloadMagazine);
  context.TransferValue(message->reloadMagazineTotal, reloadMagazineTotal);
  context.TransferValue(message->creator, creator);
  context.TransferValue(message->id, id);
  return TransferResult::Ok;
}

Magazine *Magazine::CreateObject(NetworkMessageContext &context) {
  auto *message = FamilyMessageOf<NetworkMessageMagazine>(context);
  if (message == nullptr || message->type.GetLength() == 0)
    return nullptr;
  Ref<MagazineType> type = MagazineTypeBank::New(message->type);
  if (type.IsNull())
    return nullptr;
  // The world's id counter and the network manager's creator belong to the game: the transfer
  // that follows overwrites both.
  return new Magazine(std::move(type));
}

int32_t TransferMagazine(const NetworkMessageContext &context, Ref<NetworkMessage> &messageMember,
                         Ref<Magazine> &payloadMember, bool required, int32_t type) {
  if (context.IsSending() && required && payloadMember.IsNull()) {
    messageMember.Release();
    return MissingRecord(type, "magazine");
  }
  // Every received magazine is a new object.
  if (!context.IsSending())
    payloadMember.Release();
  return TransferNested(context, messageMember, payloadMember);
}
