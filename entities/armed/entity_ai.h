// `EntityAI`, the entity that can carry weapons, be seen and targeted by the AI and be
// commanded, and `EntityAIFull`, the armed entity with its own weapons state: their script
// variables, armour and formation values read from the type, the supply accessors with the
// cargo operations built on them, and the default bodies of the operations that soldiers,
// vehicles, flags and aircraft override. The entity's event handlers, its weapons and the
// reload routine come with the armed entities' own work (stand-ins below). Main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "engine/objects/side_names.h"
#include "entities/armed/entity_ai_type.h"
#include "entities/armed/weapons_state.h"
#include "entities/entity/entity.h"
#include "entities/supply/entity_supply.h"
#include "script/game_variable.h"

class Magazine;
class Person;
class Texture;
class WeaponType;

// The entity events, by handler slot. `Count` stands for no event.
enum class EntityEvent : int32_t {
  Killed = 0,
  Hit = 1,
  Engine = 2,
  GetIn = 3,
  GetOut = 4,
  Fired = 5,
  FiredNear = 6,
  IncomingMissile = 7,
  Dammaged = 8,
  Gear = 9,
  Fuel = 10,
  AnimChanged = 11,
  AnimDone = 12,
  Init = 13,
  Delete = 14,
  LandedTouchDown = 15,
  LandedStopped = 16,
  HandleDamage = 17,
  HitPart = 18,
  Suppressed = 19,
  LoadOutChanged = 20,
  CargoChanged = 21,
  GetInMan = 22,
  GetOutMan = 23,
  Respawn = 24,
  TurnOut = 25,
  TurnIn = 26,
  AttachTo = 27,
  HandleHeal = 28,
  HandleIdentity = 29,
  AnimStateChanged = 30,
  WeaponAssembled = 31,
  WeaponDisassembled = 32,
  Count = 33,
};

class EntityAI : public Entity {
public:
  // The token the objects unit already tests for.
  static constexpr const ClassToken &Token = EntityAIClassToken;

  // As `Entity`'s; the type (may be null) is an armed-entity type.
  explicit EntityAI(LODShapeWithShadow *shape = nullptr, EntityAIType *type = nullptr,
                    const ObjectIds &ids = ObjectIds{}, bool ownVisualState = true);
  ~EntityAI() override;

  int32_t GetObjectSize() const override { return int32_t(sizeof(EntityAI)); }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || Entity::IsKindOf(token);
  }

  // The armed-entity type, null without a type.
  const EntityAIType *GetAIType() const { return static_cast<const EntityAIType *>(type.GetRef()); }

  // ---- Supply ----
  // The supply record (owned; null when the entity carries none). Setting one releases the
  // old record.
  EntitySupply *GetSupply() const { return supply; }
  void SetSupply(EntitySupply *record);
  // The getter's answer on the supply record, or the default (getter not called) without one.
  float GetSupplyValue(float (EntitySupply::*getter)() const, float defaultValue) const {
    return supply != nullptr ? (supply->*getter)() : defaultValue;
  }
  int32_t GetSupplyInt(int32_t (EntitySupply::*getter)() const, int32_t defaultValue) const {
    return supply != nullptr ? (supply->*getter)() : defaultValue;
  }
  // The same for an indexed getter; the index is passed through unchanged.
  template <class Item>
  Item *GetSupplyItem(Item *(EntitySupply::*getter)(int32_t) const, int32_t index,
                      Item *defaultItem) const {
    return supply != nullptr ? (supply->*getter)(index) : defaultItem;
  }

  // ---- Script variables, fuel, armour ----
  // The entity's own variable space.
  GameVarSpace *GetVars() override { return &vars; }
  // Own fuel (`GetFuel`) plus the fuel cargo.
  virtual float GetTotalFuel() const;
  // The type's "armor", its inverse and natural logarithm (0, 1e10 and 25 without a type).
  float GetArmor() const override;
  float GetInvArmor() const override;
  float GetLogArmor() const override;
  // Destroyed flag set, or total damage at least 1.
  virtual bool IsDead() const;

  // ---- Events ----
  // Raises "Init" through the entity's event handlers.
  virtual void RaiseInitEvent();
  // Raises an event whose only argument is the entity. Stand-in until the armed entities'
  // event handlers: no handler runs.
  virtual void OnEvent(EntityEvent event) { (void)event; }

  // ---- Backpack ----
  virtual bool CanCarryBackpack() const { return false; }
  virtual bool HasBackpack() const { return false; }
  virtual EntityAI *GetBackpack() const { return nullptr; }
  virtual void SetBackpack(EntityAI *backpack) { (void)backpack; }
  virtual void RemoveBackpack() {}

  // ---- Flag ----
  virtual Texture *GetFlagTexture() const { return nullptr; }
  virtual void SetFlagTexture(const RefString &name) { (void)name; }
  virtual Person *GetFlagOwner() const { return nullptr; }
  virtual void SetFlagOwner(Person *owner) { (void)owner; }
  virtual SideNumber GetFlagSide() const { return SideUnknown; }
  virtual void SetFlagSide(SideNumber side) { (void)side; }

  // ---- Movement values of the type (0, and 1e10 for the inverse, without a type) ----
  virtual float GetFormationTime() const;
  virtual float GetInvFormationTime() const;
  virtual float GetSteerAheadSimul() const;
  virtual float GetSteerAheadPlan() const;
  virtual float GetPrecision() const;

  // ---- Aircraft ----
  // The height added to the creation height of a vehicle created in the air.
  virtual float PlaceInFlight() { return 0.0f; }
  // `PlaceInFlight`; the direction is not used here.
  virtual float PlaceInFlightAlong(const Vector3 &direction) {
    (void)direction;
    return PlaceInFlight();
  }
  virtual void SetDefPilotHeight(float height) { (void)height; }
  virtual void LandAtAirport(int32_t airport) { (void)airport; }
  virtual void SetHomeAirport(int32_t airport) { (void)airport; }
  virtual void CancelAirportLanding() {}

  // ---- Engine ----
  // The engine's switching; nothing here (vehicles override them).
  virtual void EngineOn() {}
  virtual void EngineOff() {}
  virtual void EngineOnAction() { EngineOn(); }
  virtual void EngineOffAction() { EngineOff(); }

  // ---- Cargo, through the supply record (0 and null without one) ----
  virtual int32_t GetWeaponCargoCount() const;
  virtual const WeaponType *GetWeaponCargo(int32_t index) const;
  virtual int32_t GetMagazineCargoCount() const;
  virtual const Magazine *GetMagazineCargo(int32_t index) const;

protected:
  GameVarSpace vars{true};
  EntitySupply *supply = nullptr;
};

class EntityAIFull : public EntityAI {
public:
  static const ClassToken Token;

  explicit EntityAIFull(LODShapeWithShadow *shape = nullptr, EntityAIType *type = nullptr,
                        const ObjectIds &ids = ObjectIds{}, bool ownVisualState = true);
  ~EntityAIFull() override;

  int32_t GetObjectSize() const override { return int32_t(sizeof(EntityAIFull)); }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || EntityAI::IsKindOf(token);
  }

  virtual WeaponsState &GetWeapons() { return weapons; }

  // Loads the magazine of that index into the slot with the normal reload timing; false for an
  // invalid slot or index or when the magazine is loaded already.
  virtual bool ReloadMagazine(WeaponsState &state, int32_t slot, int32_t magazineIndex);

protected:
  // The reload routine: the magazine of that index into the slot, with the normal timing or
  // none. Stand-in until the armed entities' weapon handling: no magazine is loaded (false).
  bool LoadMagazineToSlot(WeaponsState &state, int32_t magazineIndex, int32_t slot,
                          bool normalTiming) {
    (void)state, (void)magazineIndex, (void)slot, (void)normalTiming;
    return false;
  }

  WeaponsState weapons;
};
