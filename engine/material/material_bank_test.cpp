#include "engine/material/material_bank.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/memory/free_on_demand.h"
#include "engine/material/material_names.h"
#include "engine/material/material_test_support.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

using materialtest::MaterialFixture;

std::string ReadFixture(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TexMaterialKey Key(const char *name, TexMaterialType *type = nullptr) {
  return TexMaterialKey(SharedString(name), type);
}

class MaterialBankTest : public MaterialFixture {
protected:
  void SetUp() override {
    MaterialFixture::SetUp();
    SetConfig("class CfgMaterials { class A { specularPower = 5; }; class B {}; class C {}; };");
    _log.Clear();
  }
  TexMaterialBank &Bank() { return *GetMaterialBank(); }
};

TEST_F(MaterialBankTest, ReleasedMaterialsWaitInTheCacheAndComeBack) {
  TexMaterialBank &bank = Bank();
  EXPECT_EQ(bank.Frame(), FreeOnDemandFrameID);
  TexMaterial *address;
  {
    Ref<TexMaterial> a = bank.New(Key("#A"));
    address = a;
    EXPECT_EQ(a->specularPower, 5.0f);
  }
  EXPECT_EQ(bank.CachedCount(0), 1);
  EXPECT_EQ(bank.CachedCount(2), 1);
  EXPECT_EQ(bank.BytesHeld(), uint32_t(sizeof(TexMaterial)));
  bank.OnFrame();
  EXPECT_EQ(bank.CachedCount(0), 0);
  EXPECT_EQ(bank.CachedCount(1), 1);
  EXPECT_EQ(bank.BytesRecentlyUsed(), uint32_t(sizeof(TexMaterial)));
  Ref<TexMaterial> again = bank.Find(Key("#A"));
  ASSERT_EQ(again.GetRef(), address);
  EXPECT_EQ(again->specularPower, 5.0f);
  EXPECT_FALSE(again->IsCached());
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(bank.CachedCount(g), 0);
    EXPECT_EQ(bank.CachedBytes(g), 0u);
  }
}

TEST_F(MaterialBankTest, FreeingTakesTheOldestFirst) {
  TexMaterialBank &bank = Bank();
  const char *names[] = {"#A", "#B", "#C"};
  // Released in frames f - 5, f - 1 and f.
  for (int i = 0; i < 3; ++i) {
    { Ref<TexMaterial> m = bank.New(Key(names[i])); }
    const int frames = i == 0 ? 4 : i == 1 ? 1 : 0;
    for (int f = 0; f < frames; ++f)
      bank.OnFrame();
  }
  EXPECT_EQ(bank.EntryCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(bank.ReleaseOne(), uint32_t(sizeof(TexMaterial)));
    EXPECT_FALSE(bank.Find(Key(names[i])));
    for (int j = i + 1; j < 3; ++j)
      EXPECT_TRUE(bank.Find(Key(names[j]))) << names[j];
    // The lookups revived the younger ones: release them again in the same order.
    for (int j = i + 1; j < 3; ++j) {
      Ref<TexMaterial> m = bank.Find(Key(names[j]));
      (void)m;
    }
  }
  EXPECT_EQ(bank.ReleaseOne(), 0u);
  EXPECT_EQ(bank.EntryCount(), 0);
  EXPECT_TRUE(bank.CheckIntegrity());
}

TEST_F(MaterialBankTest, LookupsAreKeyedByNameAndType) {
  TexMaterialBank &bank = Bank();
  Ref<TexMaterialType> here(new TexMaterialTypeModelSpace(NormalMaterialType(), Vector3(1, 0, 0)));
  Ref<TexMaterialType> there(new TexMaterialTypeModelSpace(NormalMaterialType(), Vector3(2, 0, 0)));
  { Ref<TexMaterial> m = bank.New(Key("#A", here)); }
  EXPECT_FALSE(bank.Find(Key("#A", there)));
  EXPECT_FALSE(bank.Find(Key("#A")));
  Ref<TexMaterial> second = bank.New(Key("#A", there));
  Ref<TexMaterial> first = bank.Find(Key("#A", here));
  ASSERT_TRUE(first);
  EXPECT_NE(first.GetRef(), second.GetRef());
  EXPECT_EQ(bank.EntryCount(), 2);
  EXPECT_EQ(second->specularPower, 5.0f);
  Ref<TexMaterial> derived = bank.GetDerived(first, RoadMaterialType());
  EXPECT_EQ(derived->pixelShader, PSRoad);
  EXPECT_EQ(bank.GetDerived(first, RoadMaterialType()).GetRef(), derived.GetRef());
}

TEST_F(MaterialBankTest, TextureToMaterialNeedsCfgMaterials) {
  TexMaterialBank &bank = Bank();
  Ref<Texture> texture = LoadTextureByName("data\\rock_co.paa");
  SetConfig("class CfgTextureToMaterial { class R { textures[] = {\"DATA\\Rock_co.paa\"};"
            " material = \"#Rock\"; }; };");
  _log.Clear();
  EXPECT_FALSE(bank.MaterialForTexture(texture));
  EXPECT_TRUE(_log.Transcript().empty());
  SetConfig("class CfgMaterials { class Rock { specularPower = 2; }; };"
            " class CfgTextureToMaterial { class Other { textures[] = {\"x.paa\"};"
            " material = \"#Nothing\"; }; class R { textures[] = {\"DATA\\Rock_co.paa\"};"
            " material = \"#Rock\"; }; };");
  Ref<TexMaterial> rock = bank.MaterialForTexture(texture);
  ASSERT_TRUE(rock);
  EXPECT_STREQ(rock->GetName().Data(), "#Rock");
  EXPECT_EQ(rock->specularPower, 2.0f);
  EXPECT_EQ(bank.MaterialForTexture(texture).GetRef(), rock.GetRef());
  EXPECT_FALSE(bank.MaterialForTexture(nullptr));
}

TEST_F(MaterialBankTest, The241stEntryGrowsTheSetTo31Buckets) {
  TexMaterialBank &bank = Bank();
  std::vector<Ref<TexMaterial>> held;
  for (int i = 0; i < 241; ++i) {
    const std::string name = "$m" + std::to_string(i);
    held.push_back(bank.New(Key(name.c_str())));
    if (i == 239) {
      EXPECT_EQ(bank.BucketCount(), 15);
    }
  }
  EXPECT_EQ(bank.BucketCount(), 31);
  for (int i = 0; i < 241; i += 40)
    EXPECT_EQ(bank.Find(Key(("$m" + std::to_string(i)).c_str())).GetRef(),
              held[size_t(i)].GetRef());
}

TEST_F(MaterialBankTest, DollarMaterialsDieAtZeroAndLeaveADeadLink) {
  TexMaterialBank &bank = Bank();
  { Ref<TexMaterial> m = bank.New(Key("$temp")); }
  EXPECT_EQ(bank.CachedCount(2), 0);
  EXPECT_EQ(bank.EntryCount(), 1);
  EXPECT_FALSE(bank.Find(Key("$temp")));
  EXPECT_FALSE(bank.CheckIntegrity());
  // A new material of the same key replaces the dead link.
  Ref<TexMaterial> fresh = bank.New(Key("$temp"));
  EXPECT_EQ(bank.EntryCount(), 1);
  EXPECT_TRUE(bank.CheckIntegrity());
  EXPECT_EQ(bank.Find(Key("$temp")).GetRef(), fresh.GetRef());
}

TEST_F(MaterialBankTest, BinaryRecordsOfKnownMaterialsAreSkipped) {
  TexMaterialBank &bank = Bank();
  const std::string record = ReadFixture("material_v10.bin");
  const std::string twice = record + record;
  QIStrStream in(twice.data(), int(twice.size()));
  SerializeBinStream stream(&in);
  Ref<TexMaterial> first = bank.FindOrLoadBinary("m", stream);
  EXPECT_EQ(in.TellG(), 275);
  EXPECT_EQ(first->pixelShader, PSNormalMap);
  first->specularPower = 9;
  Ref<TexMaterial> second = bank.FindOrLoadBinary("m", stream);
  EXPECT_EQ(second.GetRef(), first.GetRef());
  EXPECT_EQ(in.TellG(), 550);
  EXPECT_EQ(second->specularPower, 9.0f);
  EXPECT_EQ(stream.GetError(), 0);
  EXPECT_EQ(bank.CachedCount(2), 0);
}

class MaterialBankFileTest : public MaterialBankTest {
protected:
  configtest::BinFileLayer _files;
  testkit::ScopedWorkingDir _cwd;
};

TEST_F(MaterialBankFileTest, LoadAllLoadsEveryNamedFileMaterialOnce) {
  TexMaterialBank &bank = Bank();
  std::vector<Ref<TexMaterial>> entered;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "g" + std::to_string(i) + ".rvmat";
    ASSERT_TRUE(_cwd.Dir().Write(name, "renderFlags[] = {\"Twice\"};\n"));
    entered.push_back(bank.New(Key(name.c_str())));
  }
  Ref<TexMaterial> hash = bank.New(Key("#A"));
  // As if none of the background reads had completed yet.
  for (Ref<TexMaterial> &m : entered)
    m->SetLoadState(0);
  hash->SetLoadState(0);
  _log.Clear();
  bank.LoadAll();
  for (Ref<TexMaterial> &m : entered)
    EXPECT_EQ(m->GetLoadState(), 2);
  EXPECT_EQ(hash->GetLoadState(), 0);
  EXPECT_EQ(Reports().size(), 300u);
  bank.LoadAll();
  EXPECT_EQ(Reports().size(), 300u);
  hash->SetLoadState(2);
}

class MaterialConcurrencyTest : public MaterialBankFileTest {};

TEST_F(MaterialConcurrencyTest, TwoThreadsLoadOneMaterialOnce) {
  ASSERT_TRUE(_cwd.Dir().Write("c.rvmat", "renderFlags[] = {\"Once\"}; specularPower = 6;\n"));
  Ref<TexMaterial> m(new TexMaterial());
  m->SetName(SharedString("c.rvmat"));
  m->SetLoadState(0);
  _log.Clear();
  auto work = [&] {
    for (int i = 0; i < 1000; ++i)
      m->EnsureLoaded();
  };
  // Configuration text is parsed on the main thread (the shared-string bank is the main
  // thread's): the main thread holds the lock while the other thread starts, so that thread
  // can only wait for the load or find it done.
  LockMaterialLoads();
  std::thread other(work);
  work();
  UnlockMaterialLoads();
  other.join();
  EXPECT_EQ(m->GetLoadState(), 2);
  EXPECT_EQ(m->specularPower, 6.0f);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "Unknown flag Once");
  m->SetName(SharedString());
}

} // namespace
