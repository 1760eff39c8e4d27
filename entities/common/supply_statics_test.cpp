// The supply accessors of armed entities with the cargo operations built on them, the entity
// statics (the entity operations the objects unit reaches, the shared sound record) and the
// effect values of destroyed things.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/shared_string_bank.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/objects/object_services.h"
#include "entities/entity/entity_statics.h"
#include "entities/transport/transport.h"
#include "script/base/random_generator.h"

namespace {

constexpr int32_t Seed = 4242;

// A supply record that counts the getters asked.
class SpySupply : public EntitySupply {
public:
  explicit SpySupply(int32_t *calls) : _calls(calls) {}
  float GetFuelCargo() const override { return ++*_calls, EntitySupply::GetFuelCargo(); }
  float GetRepairCargo() const override { return ++*_calls, EntitySupply::GetRepairCargo(); }
  float GetAmmoCargo() const override { return ++*_calls, EntitySupply::GetAmmoCargo(); }
  int32_t GetWeaponCargoCount() const override {
    return ++*_calls, EntitySupply::GetWeaponCargoCount();
  }
  const WeaponType *GetWeaponCargo(int32_t index) const override {
    lastIndex = index;
    return ++*_calls, reinterpret_cast<const WeaponType *>(&weaponCargoItem);
  }
  int32_t GetMagazineCargoCount() const override {
    return ++*_calls, EntitySupply::GetMagazineCargoCount();
  }
  const Magazine *GetMagazineCargo(int32_t index) const override {
    lastIndex = index;
    return ++*_calls, EntitySupply::GetMagazineCargo(index);
  }
  int32_t weaponCargoItem = 0;
  mutable int32_t lastIndex = -100;

private:
  int32_t *_calls;
};

// A vehicle whose own fuel the test sets.
class FuelledTransport : public Transport {
public:
  explicit FuelledTransport(float own) { fuel = own; }
};

TEST(SupplyTest, WithoutASupplyRecordTheDefaultsAnswerAndNoGetterRuns) {
  int32_t calls = 0;
  Ref<EntityAI> entity = new EntityAI();
  EXPECT_EQ(entity->GetSupply(), nullptr);
  EXPECT_EQ(entity->GetWeaponCargoCount(), 0);
  EXPECT_EQ(entity->GetMagazineCargoCount(), 0);
  EXPECT_EQ(entity->GetWeaponCargo(0), nullptr);
  EXPECT_EQ(entity->GetMagazineCargo(3), nullptr);
  EXPECT_EQ(entity->GetTotalFuel(), 0.0f);
  EXPECT_EQ(entity->GetSupplyValue(&EntitySupply::GetRepairCargo, 7.5f), 7.5f);
  EXPECT_EQ(entity->GetSupplyInt(&EntitySupply::GetWeaponCargoCount, -4), -4);
  // A transport without supply: its own fuel.
  Ref<FuelledTransport> transport = new FuelledTransport(42.0f);
  EXPECT_EQ(transport->GetTotalFuel(), 42.0f);

  // A spy that is never attached is never asked.
  SpySupply unused(&calls);
  EXPECT_EQ(entity->GetSupplyInt(&EntitySupply::GetMagazineCargoCount, 0), 0);
  EXPECT_EQ(calls, 0);
}

TEST(SupplyTest, WithASupplyRecordTheGettersAnswer) {
  int32_t calls = 0;
  Ref<FuelledTransport> transport = new FuelledTransport(12.0f);
  auto *supply = new SpySupply(&calls);
  supply->fuelCargo = 30;
  supply->repairCargo = 5;
  supply->ammoCargo = 6;
  const int32_t magazines[2] = {1, 2};
  supply->magazineCargo.Add(reinterpret_cast<const Magazine *>(&magazines[0]));
  supply->magazineCargo.Add(reinterpret_cast<const Magazine *>(&magazines[1]));
  transport->SetSupply(supply);
  ASSERT_EQ(transport->GetSupply(), supply);

  EXPECT_EQ(transport->GetTotalFuel(), 42.0f);
  EXPECT_EQ(transport->GetMagazineCargoCount(), 2);
  EXPECT_EQ(transport->GetMagazineCargo(1), reinterpret_cast<const Magazine *>(&magazines[1]));
  EXPECT_EQ(supply->lastIndex, 1);
  EXPECT_EQ(transport->GetWeaponCargoCount(), 0);
  // The index goes to the getter unchanged, without a range check.
  EXPECT_EQ(transport->GetWeaponCargo(9),
            reinterpret_cast<const WeaponType *>(&supply->weaponCargoItem));
  EXPECT_EQ(supply->lastIndex, 9);
  EXPECT_EQ(transport->GetSupplyValue(&EntitySupply::GetRepairCargo, 0), 5.0f);
  EXPECT_EQ(transport->GetSupplyValue(&EntitySupply::GetAmmoCargo, 0), 6.0f);
  EXPECT_EQ(calls, 7);

  // Replacing the record releases the old one; the entity releases the last at its end.
  transport->SetSupply(new EntitySupply());
  EXPECT_EQ(transport->GetTotalFuel(), 12.0f);
}

TEST(EntityStaticsTest, TheObjectsReachTheEntitiesOnlyBetweenInitAndExit) {
  InitObjectStatics();
  Ref<EntityAI> entity = new EntityAI();
  Ref<ObjectPlain> plain = new ObjectPlain(nullptr, ObjectIds{});
  // Before the init: the base, which knows no entity.
  EXPECT_EQ(GetObjectEntities()->AsEntity(entity), nullptr);

  InitEntityStatics();
  InitEntityStatics(); // a second init does nothing
  IObjectEntities *entities = GetObjectEntities();
  EXPECT_EQ(entities->AsEntity(entity), entity.GetRef());
  EXPECT_EQ(entities->AsEntity(plain), nullptr);
  EXPECT_EQ(entities->AsEntity(nullptr), nullptr);
  EXPECT_EQ(entities->AsObject(entity), entity.GetRef());
  EXPECT_EQ(entities->GetExplosion(*entity), nullptr);
  entities->SetDelete(*plain);
  entities->SetDelete(*entity);
  EXPECT_TRUE(entity->IsToDelete());

  // A destroyed object's effect entity is marked for deletion through them.
  Ref<Entity> effect = new Entity();
  plain->AttachEffectEntity(effect);
  plain->RemoveEffectEntity();
  EXPECT_TRUE(effect->IsToDelete());

  ExitEntityStatics();
  ExitEntityStatics(); // a second exit does nothing
  EXPECT_EQ(GetObjectEntities()->AsEntity(entity), nullptr);
  ExitObjectStatics();
}

TEST(EntityStaticsTest, ExitReleasesTheSharedSoundRecord) {
  SharedStringBank *bank = GetSharedStringBank();
  const int32_t strings = bank->ItemCount();
  InitEntityStatics();
  Ref<EntityType> type = new EntityType();
  const SoundPars *shared = &type->GetSoundPars();
  EXPECT_EQ(shared->name.GetLength(), 0);
  ExitEntityStatics();
  // Asked outside init and exit, the record is made again; the next exit releases it.
  const SoundPars &again = type->GetSoundPars();
  EXPECT_EQ(again.vol, 0);
  ExitEntityStatics();
  EXPECT_EQ(bank->ItemCount(), strings);
}

TEST(EffectValuesTest, FuelAndSizeGiveTheEffectValues) {
  GRandGen.SetSeed(0, Seed);
  RandomGenerator expected(0, Seed);
  // Plenty of fuel: capped at 1000, fire base 5, size capped at 10.
  DestructionEffectValues values = ComputeEffectValues(5000, 20);
  float random = expected.RandomValue();
  EXPECT_FLOAT_EQ(values.fireIntensity, 5 + 3);
  EXPECT_FLOAT_EQ(values.intensity, 6 + 5);
  EXPECT_FLOAT_EQ(values.lifeTime, (random + 0.5f) * (1 + 1) * 60);
  EXPECT_FLOAT_EQ(values.fireInterval, 8 * 0.03f);
  EXPECT_FLOAT_EQ(values.interval, 11 * 0.03f);

  // No fuel: a random fuel of random × 100 − 80.
  values = ComputeEffectValues(0, 2);
  const float fuel = expected.RandomValue() * 100 - 80;
  random = expected.RandomValue();
  if (fuel > 0) {
    EXPECT_FLOAT_EQ(values.fireIntensity, fuel * 0.005f + 0.6f);
    EXPECT_FLOAT_EQ(values.lifeTime, (random + 0.5f) * (0.2f + fuel * 0.001f) * 60);
  } else {
    EXPECT_EQ(values.fireIntensity, 0);
    EXPECT_FLOAT_EQ(values.intensity, 0.6f);
    EXPECT_FLOAT_EQ(values.lifeTime, (random + 0.5f) * 0.2f * 60);
  }
}

} // namespace
