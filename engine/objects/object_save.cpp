// The save-game state of world objects: which objects a save must hold, and the keys of an
// object's own state. Entities save their values after these. Objects load in two passes: the
// destruction progress and the damage in the first, the network registration in the second.
#include <cmath>

#include "config/archive/param_archive.h"
#include "core/log/frame_functions.h"
#include "engine/objects/object.h"
#include "network/messages/network_id.h"

bool Object::MustBeSaved() const {
  if (IsDestroyed() || !CanSmoke())
    return true;
  if (damageRecord != nullptr && damageRecord->damage > 0.0f)
    return true;
  return !objectId.IsStatic();
}

int32_t Object::Serialize(ParamArchive &archive) {
  const bool saving = archive.IsSaving();
  const bool isStatic = objectId.IsStatic();
  if (saving) {
    int32_t oid = objectId.Encode();
    if (int32_t error = archive.Serialize("oid", oid, 1, int32_t(0)))
      return error;
  } else if (!isStatic) {
    // The caller found the object by its "oid"; the world id follows from it.
    worldId = objectId.Encode() - 1;
  }

  bool canSmoke = CanSmoke();
  if (int32_t error = archive.Serialize("canSmoke", canSmoke, 1, true))
    return error;
  if (!saving)
    SetFlag(FlagCanSmoke, canSmoke);
  bool isDestroyed = IsDestroyed();
  if (int32_t error = archive.Serialize("isDestroyed", isDestroyed, 1, false))
    return error;
  if (!saving)
    SetFlag(FlagIsDestroyed, isDestroyed);

  if (saving) {
    float destroyed = float(destroyPhase) * (1.0f / 255.0f);
    if (int32_t error = archive.Serialize("destroyed", destroyed, 1, 0.0f))
      return error;
    float damage = GetTotalDamage();
    if (!std::isfinite(damage)) {
      const RefString name = GetDebugName();
      ReportLog("Saving infinite damage in %s", name.Data() != nullptr ? name.Data() : "");
    }
    if (int32_t error = archive.Serialize("dammage", damage, 1, 0.0f))
      return error;
  } else if (archive.GetPass() == 1) {
    float destroyed = 0.0f;
    if (int32_t error = archive.Serialize("destroyed", destroyed, 1, 0.0f))
      return error;
    if (isStatic) {
      SetDestroyPhaseFraction(destroyed);
    } else {
      // The phase alone: a created object's own data restores its transform.
      float scaled = destroyed * 255.0f;
      if (!(scaled == scaled))
        scaled = 0.0f;
      if (scaled < 0.0f)
        scaled = 0.0f;
      else if (scaled > 255.0f)
        scaled = 255.0f;
      destroyPhase = uint8_t(std::nearbyint(scaled));
      SetFlag(FlagIsDestroyed, destroyPhase > 0);
    }
    float damage = 0.0f;
    if (int32_t error = archive.Serialize("dammage", damage, 1, 0.0f))
      return error;
    SetTotalDamage(damage);
  }

  int32_t phase = destroyPhase;
  if (int32_t error = archive.Serialize("destroyPhase", phase, 1, int32_t(0)))
    return error;
  if (!saving) {
    if (isStatic)
      SetDestroyPhase(phase);
    else
      destroyPhase = uint8_t(phase < 0 ? 0 : phase > 255 ? 255 : phase);
  }

  NetworkId id;
  if (saving)
    id = GetNetworkId();
  if (int32_t error = archive.Serialize("NetworkId", id, 1))
    return error;
  if (!saving) {
    // A static object's saved id is the one it derives; setting it again would only complain.
    if (id.creator != 0) {
      const NetworkId own = GetNetworkId();
      if (id.creator != own.creator || id.id != own.id)
        SetNetworkId(id);
    }
    if (archive.GetPass() == 2 && GetNetworkId().creator != 0)
      GetObjectNetworkRequests()->RegisterLoadedObject(this);
  }
  return 0;
}
