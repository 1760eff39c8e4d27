#include "network/manager/delayed_message.h"

#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

AmmoValuesFunction AmmoValuesSource = nullptr;

void CopyPosition(float (&to)[3], const Vector3 &from) {
  to[0] = from.x;
  to[1] = from.y;
  to[2] = from.z;
}

} // namespace

void SetAmmoValuesSource(AmmoValuesFunction source) { AmmoValuesSource = source; }

bool FindAmmoValues(const char *className, float &explosive, float &indirectHitRange) {
  return AmmoValuesSource != nullptr && AmmoValuesSource(className, explosive, indirectHitRange);
}

DelayedMessageInfo::DelayedMessageInfo(int32_t messageType, NetworkMessage *received)
    : message(received), type(messageType), creationTime(GlobalGameTime()) {
  if (received == nullptr || received->GetNMType() != messageType)
    return;
  if (messageType == NetworkMessageExplosionDamageEffects::TypeId) {
    const auto *explosion = static_cast<const NetworkMessageExplosionDamageEffects *>(received);
    decay = 0.05f;
    CopyPosition(position, explosion->pos);
    const char *ammo = explosion->type.Data();
    float explosive = 0, range = 0;
    if (ammo != nullptr && ammo[0] != 0 && FindAmmoValues(ammo, explosive, range))
      baseError = explosive < 0.5f ? 0.5f : explosive * range * 10.0f;
  } else if (messageType == NetworkMessageFireWeapon::TypeId) {
    const auto *fire = static_cast<const NetworkMessageFireWeapon *>(received);
    baseError = 2.0f * fire->visible;
    decay = 0.2f;
    CopyPosition(position, fire->pos);
  }
}
