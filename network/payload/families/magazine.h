// `Magazine`, `MagazineType` and `MagazineTypeBank` as the cargo, gear and pool messages see
// them: a counted magazine with its type, ammunition count, burst, reload state and network
// identity, which moves itself into a nested `Magazine` message (type 113) and is made again
// from one. Stand-ins of the weapons and ammunition subsystem, whose classes take these places
// when it is built; until then the type bank finds no type, so a received magazine is none.
// Also the nested magazine transfer of those messages. Main thread only; counts are atomic.
#pragma once

#include <cstdint>
#include <utility>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "network/messages/network_simple_object.h"

class MagazineType : public RefCount {
public:
  explicit MagazineType(const RefString &name) : _name(name) {}
  // The class name in "CfgMagazines".
  const RefString &GetName() const { return _name; }

private:
  RefString _name;
};

class MagazineTypeBank {
public:
  // The magazine type of that class name, found or loaded from "CfgMagazines"; null when there
  // is none. Stand-in: answers the installed lookup, none without one.
  static Ref<MagazineType> New(const RefString &name);
  // The weapons subsystem installs its bank here (tests a table); null restores the stand-in.
  static void SetLookup(Ref<MagazineType> (*lookup)(const RefString &name));
};

class Magazine : public RefCount, public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 113;

  explicit Magazine(Ref<MagazineType> type) : _type(std::move(type)) {}

  const MagazineType *GetType() const { return _type.GetRef(); }
  // 113 for every message class.
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Sending writes the type's class name into "type"; both directions copy the ammunition,
  // burst, reload state, creator and id. Receiving never changes the type. -1 for a message of
  // another type, else 0.
  int32_t TransferMsg(NetworkMessageContext &context) override;
  // A new magazine of the type the nested message names, or null when its "type" is empty,
  // names no known type, or the message is no magazine. Its creator and id are then those of
  // the message (the transfer that follows writes them).
  static Magazine *CreateObject(NetworkMessageContext &context);

  int32_t ammo = 0;
  int32_t burstLeft = 0;
  float reload = 0;
  float reloadDuration = 0;
  float reloadMagazine = 0;
  float reloadMagazineTotal = 0;
  int32_t creator = 0;
  int32_t id = 0;

private:
  Ref<MagazineType> _type;
};

// The nested magazine of a message ("magazine" of the cargo, gear and pool payloads). Sending:
// no magazine leaves the member none (absent on the wire where the item has a presence flag);
// otherwise a new `Magazine` message replaces the member's and the magazine fills it through a
// nested context. When `required` (an item without presence flag) a missing magazine is not
// sent: the routine answers 2 after a debug line naming the message `type`, so nothing is
// posted.
// Receiving: the payload's magazine is released and a new one made from the nested message
// (none for an absent message or an empty class name). The magazine's own result is judged by
// the chain rule.
int32_t TransferMagazine(const NetworkMessageContext &context, Ref<NetworkMessage> &messageMember,
                         Ref<Magazine> &payloadMember, bool required, int32_t type);
