// `EntitySupply`: the supply record of an armed entity that carries fuel, repair material,
// ammunition, weapons and magazines for others, read through seven getters without side
// effects. Stand-in until the supply subsystem builds the record (its cargo operations, the
// units waiting to be supplied and the counted magazines): here the getters read plain fields,
// and the cargo arrays hold plain pointers that the record does not own. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

class Magazine;
class WeaponType;

class EntitySupply {
public:
  EntitySupply() = default;
  virtual ~EntitySupply();
  EntitySupply(const EntitySupply &) = delete;
  EntitySupply &operator=(const EntitySupply &) = delete;

  // The fuel, repair material and ammunition the entity can give.
  virtual float GetFuelCargo() const { return fuelCargo; }
  virtual float GetRepairCargo() const { return repairCargo; }
  virtual float GetAmmoCargo() const { return ammoCargo; }
  // The weapon cargo: its item count and the weapon type at an index (0 .. count − 1, not
  // checked).
  virtual int32_t GetWeaponCargoCount() const { return weaponCargo.Size(); }
  virtual const WeaponType *GetWeaponCargo(int32_t index) const { return weaponCargo[index]; }
  // The magazine cargo: its item count and the magazine at an index (not checked; no reference
  // is added).
  virtual int32_t GetMagazineCargoCount() const { return magazineCargo.Size(); }
  virtual const Magazine *GetMagazineCargo(int32_t index) const { return magazineCargo[index]; }

  float fuelCargo = 0;
  float repairCargo = 0;
  float ammoCargo = 0;
  AutoArray<const WeaponType *> weaponCargo;
  AutoArray<const Magazine *> magazineCargo;
};
