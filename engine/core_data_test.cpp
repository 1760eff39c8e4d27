#include "engine/core_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/llink.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/material/material_names.h"
#include "engine/material/material_test_support.h"
#include "engine/material/tex_material.h"
#include "engine/texture.h"
#include "settings/global_config.h"

namespace {

// A texture that keeps the usage hint it was given.
class HintTexture final : public Texture {
public:
  void SetUsageHint(int32_t hint) override { usageHint = hint; }
  int32_t usageHint = -1;
};

// A bank that loads every name as a new texture (a used one of the same name is shared, a cached
// one comes back from the cache) and
// records the names it was asked for and the textures handed to `PreloadTexture`.
class RecordingBank final : public AbstractTextBank {
public:
  Ref<Texture> CreateTexture(ITextureSource *source) override {
    (void)source;
    return Ref<Texture>();
  }
  void PreloadTexture(Texture *texture) override { preloaded.push_back(texture); }
  Ref<Texture> Load(const SharedString &name) override {
    loads.emplace_back(name.Data());
    for (const LLink<Texture> &link : _live)
      if (Texture *texture = link.GetLink();
          texture != nullptr && texture->RefCounter() > 0 && texture->GetName() == name)
        return Ref<Texture>(texture);
    Ref<Texture> texture = TakeFromCache(name);
    if (texture.IsNull()) {
      texture = new HintTexture;
      texture->Init(name);
    }
    _live.Add(LLink<Texture>(texture.GetRef()));
    return texture;
  }

  std::vector<std::string> loads;
  std::vector<Texture *> preloaded;

private:
  AutoArray<LLink<Texture>> _live;
};

class RecordingBankEngine final : public EngineDummy {
public:
  AbstractTextBank *TextBank() override { return &bank; }
  RecordingBank bank;
};

// Every key of the core texture table, each value naming its own key ("k_<key>").
constexpr const char *FullConfig = R"cfg(
class CfgCoreData {
  textureDefault = "k_default"; textureHalf = "k_half"; textureBlack = "k_black";
  textureZero = "k_zero"; textureLine = "k_line"; textureLine3D = "k_line3d";
  textureTrack = "k_track"; textureTrackFour = "k_trackfour";
  maskTextureFlare = "flare%d"; eyeFlare = "k_eyeflare";
};
class CfgWrapperUI {
  class Background { texture = "\ui\Back"; };
  class TitleBar { texture = "ui\title.paa"; };
  class GroupBox2 { texture = "#(argb,8,8,3)color(1,1,1,1)"; };
};
class CfgInGameUI {
  imageCornerElement = "corner";
  class Cursor {
    lock_target = "c23"; select_target = "c22"; gunner_lock = "c24"; aim = "c20";
    weapon = "c21"; tactical = "c7"; move = "c9"; attack = "c8"; getin = "c11";
    iconBoardOut = "c13"; selectOver = "c10"; watch = "c12"; iconComplex = "c19";
    unitUnconscious = "c14"; iconRepairVehicle = "c15"; iconTakeBackpack = "c16";
    iconAssemble = "c17"; iconDisassemble = "c18"; outArrow = "c25";
  };
  class Compass { texture0 = "n.paa"; texture90 = "e.paa"; texture180 = "s.paa";
                  texture270 = "w.paa"; };
};
class CfgWorlds {
  eastSign = "es"; westSign = "ws"; guerrilaSign = "gs";
  eastFlag = "ef"; westFlag = "wf"; guerrilaFlag = "gf";
};
)cfg";

class CoreDataTest : public materialtest::MaterialFixture {
protected:
  void SetUp() override {
    MaterialFixture::SetUp();
    _previous = GEngine;
    GEngine = &_engine;
    SetFlareFormat("flare%d");
  }
  void TearDown() override {
    ReleaseCoreData();
    GEngine = _previous;
    MaterialFixture::TearDown();
  }

  void SetFlareFormat(const std::string &format) {
    std::string text = FullConfig;
    text.replace(text.find("flare%d"), 7, format);
    SetConfig(text);
  }

  static std::string NameOf(int32_t id) {
    Texture *texture = CoreTextureArray::Get(id);
    return texture != nullptr ? texture->GetName().Data() : "(null)";
  }

  RecordingBankEngine _engine;
  Engine *_previous = nullptr;
};

TEST_F(CoreDataTest, FullLoadFillsEveryIdFromItsKey) {
  LoadCoreData(true);
  ASSERT_EQ(CoreTextureArray::Size(), CoreTextureCount);
  EXPECT_EQ(CoreTextureArray::Get(0), nullptr);
  EXPECT_EQ(CoreTextureArray::Get(59), nullptr);
  EXPECT_EQ(CoreTextureArray::Get(-1), nullptr);
  struct Case {
    int32_t id;
    const char *name;
  };
  // Pictures lose a leading backslash, gain ".paa" without an extension and are lower-cased;
  // procedural names and the plain values stay as written.
  const Case cases[] = {
      {1, "k_half"},
      {2, "k_black"},
      {3, "k_zero"},
      {4, "k_default"},
      {5, "k_line"},
      {6, "k_line3d"},
      {7, "c7.paa"},
      {18, "c18.paa"},
      {25, "c25.paa"},
      {26, "corner.paa"},
      {27, "ui\\back.paa"},
      {28, "ui\\title.paa"},
      {29, "#(argb,8,8,3)color(1,1,1,1)"},
      {30, "k_track"},
      {31, "k_trackfour"},
      {32, "es.paa"},
      {37, "gf.paa"},
      {38, "n.paa"},
      {41, "w.paa"},
      {42, "k_eyeflare"},
      {43, "flare0"},
      {50, "flare7"},
      {58, "flare15"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(NameOf(c.id), c.name);
  }
  for (int32_t id = 1; id < CoreTextureCount; ++id)
    EXPECT_NE(CoreTextureArray::Get(id), nullptr) << id;
  EXPECT_EQ(DefaultTexture(), CoreTextureArray::Get(CoreTextureDefault));
  // The line texture went to the bank's preload; the compass faces got the usage hint 3.
  ASSERT_EQ(_engine.bank.preloaded.size(), 1u);
  EXPECT_EQ(_engine.bank.preloaded[0], CoreTextureArray::Get(CoreTextureLine));
  for (int32_t id = 1; id < CoreTextureCount; ++id) {
    const auto *texture = static_cast<HintTexture *>(CoreTextureArray::Get(id));
    EXPECT_EQ(texture->usageHint, id >= 38 && id <= 41 ? 3 : -1) << id;
  }
  // The first load is textureDefault; the table's order follows.
  ASSERT_FALSE(_engine.bank.loads.empty());
  EXPECT_EQ(_engine.bank.loads.front(), "k_default");
  EXPECT_EQ(_engine.bank.loads.back(), "k_eyeflare");
  EXPECT_TRUE(_log.Transcript().empty());
}

TEST_F(CoreDataTest, WithoutFullOnlyTheFirstSixAndTheDefaultLink) {
  LoadCoreData(false);
  ASSERT_EQ(CoreTextureArray::Size(), CoreTextureCount);
  for (int32_t id = 0; id < CoreTextureCount; ++id)
    EXPECT_EQ(CoreTextureArray::Get(id) != nullptr, id >= 1 && id <= 6) << id;
  EXPECT_EQ(NameOf(4), "k_default");
  EXPECT_EQ(DefaultTexture(), CoreTextureArray::Get(4));
}

TEST_F(CoreDataTest, FlareFormatsOtherThanOneIntLoadTheRawText) {
  struct Case {
    const char *format;
    const char *first;
    const char *last;
  };
  const Case cases[] = {
      {"fl%02d.paa", "fl00.paa", "fl15.paa"},
      {"fl%%%x", "fl%0", "fl%f"},
      {"flare%s", "flare%s", "flare%s"},
      {"flare%d%d", "flare%d%d", "flare%d%d"},
      {"flare%n", "flare%n", "flare%n"},
      {"flare%*d", "flare%*d", "flare%*d"},
      {"flare%ld", "flare%ld", "flare%ld"},
      {"flare", "flare", "flare"},
      {"flare%", "flare%", "flare%"},
      // Width and precision of at most three digits.
      {"f%-3.2i", "f00 ", "f15 "},
      {"f%1000d", "f%1000d", "f%1000d"},
      {"f%.1000d", "f%.1000d", "f%.1000d"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    SetFlareFormat(c.format);
    LoadCoreData(true);
    EXPECT_EQ(NameOf(43), c.first);
    EXPECT_EQ(NameOf(58), c.last);
    EXPECT_EQ(CoreTextureArray::Get(50) != nullptr, true);
    ReleaseCoreData();
  }
}

TEST_F(CoreDataTest, ASecondLoadKeepsTheTexturesAndRebuildsTheMaterials) {
  LoadCoreData(true);
  Texture *half = CoreTextureArray::Get(1);
  TexMaterial *before[CoreMaterialCount];
  for (int32_t id = 0; id < CoreMaterialCount; ++id)
    before[id] = CoreMaterialArray::Get(uint32_t(id));
  const size_t loads = _engine.bank.loads.size();
  // Keep one of the old materials alive to compare it with its successor.
  Ref<TexMaterial> oldSprite(before[CoreMaterialSpriteAdd]);
  LoadCoreData(true);
  EXPECT_EQ(_engine.bank.loads.size(), loads);
  EXPECT_EQ(CoreTextureArray::Get(1), half);
  EXPECT_EQ(CoreMaterialArray::Size(), CoreMaterialCount);
  TexMaterial *sprite = CoreMaterialArray::Get(CoreMaterialSpriteAdd);
  ASSERT_NE(sprite, nullptr);
  EXPECT_NE(sprite, oldSprite.GetRef());
  EXPECT_EQ(sprite->pixelShader, oldSprite->pixelShader);
  EXPECT_EQ(sprite->renderFlags, oldSprite->renderFlags);
  EXPECT_EQ(sprite->emissive.r, oldSprite->emissive.r);
  EXPECT_EQ(CoreMaterialArray::Get(CoreMaterialCount), nullptr);
}

TEST_F(CoreDataTest, CoreMaterialsCarryTheirShadersAndModes) {
  LoadCoreData(true);
  struct Case {
    int32_t id;
    int32_t pixelShader, vertexShader, mainLight, fogMode;
    bool addBlend;
    float diffuse, forcedDiffuse, emissive, emissiveAlpha;
  };
  const TexMaterial defaults;
  const int32_t light = defaults.mainLight;
  const float d = defaults.diffuse.r, f = defaults.forcedDiffuse.r;
  const float e = defaults.emissive.r, ea = defaults.emissive.a;
  // Pixel shaders: White 10, Sprite 98, NonTL 57, NonTLFlare 67; vertex shaders: Basic 0,
  // ShadowVolume 6, Sprite 9; main light None 0; fog None 0, Alpha 2.
  const Case cases[] = {
      {0, 10, 6, light, 0, false, d, f, e, ea},
      {1, 98, 9, light, 2, false, 0.15f, 0.45f, e, ea},
      {2, 98, 9, light, 2, true, 0.15f, 0.45f, 0.5f, 0.0f},
      {3, 57, 0, 0, 0, false, d, f, e, ea},
      {4, 67, 0, light, 0, true, d, f, e, ea},
      {5, 10, 0, 0, 0, false, d, f, e, ea},
  };
  const uint32_t addBlend = 1u << 6;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    const TexMaterial *m = CoreMaterialArray::Get(uint32_t(c.id));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pixelShader, c.pixelShader);
    EXPECT_EQ(m->vertexShader, c.vertexShader);
    EXPECT_EQ(m->mainLight, c.mainLight);
    EXPECT_EQ(m->fogMode, c.fogMode);
    EXPECT_EQ((m->renderFlags & addBlend) != 0, c.addBlend);
    EXPECT_FLOAT_EQ(m->diffuse.g, c.diffuse);
    EXPECT_FLOAT_EQ(m->forcedDiffuse.b, c.forcedDiffuse);
    EXPECT_FLOAT_EQ(m->emissive.r, c.emissive);
    EXPECT_FLOAT_EQ(m->emissive.a, c.emissiveAlpha);
    EXPECT_TRUE(m->GetName().IsNull() || m->GetName().GetLength() == 0);
  }
  EXPECT_EQ(GetEnumValue(PixelShaderIDNames, "NonTLFlare"), 67);
}

TEST_F(CoreDataTest, FindOrAddAppendsANameOnce) {
  LoadCoreData(true);
  const SharedString name("ui\\cursor_x.paa");
  Texture *first = CoreTextureArray::FindOrAdd(name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CoreTextureArray::Size(), CoreTextureCount + 1);
  EXPECT_EQ(CoreTextureArray::Get(59), first);
  EXPECT_EQ(CoreTextureArray::FindOrAdd(name), first);
  EXPECT_EQ(GetCoreTexture("ui\\cursor_x.paa"), first);
  EXPECT_EQ(CoreTextureArray::Size(), CoreTextureCount + 1);
  // A core texture is found by its name, not added again.
  EXPECT_EQ(GetCoreTexture("k_half"), CoreTextureArray::Get(1));
  EXPECT_EQ(GetCoreTexture(""), nullptr);
  EXPECT_EQ(CoreTextureArray::Size(), CoreTextureCount + 1);
}

TEST_F(CoreDataTest, MissingClassesAndKeysLeaveEmptyIds) {
  SetConfig("class CfgCoreData { textureDefault = \"k_default\"; };");
  _log.Clear();
  LoadCoreData(true);
  ASSERT_EQ(CoreTextureArray::Size(), CoreTextureCount);
  for (int32_t id = 0; id < CoreTextureCount; ++id)
    EXPECT_EQ(CoreTextureArray::Get(id) != nullptr, id == 4) << id;
  // The configuration reports what is missing in its own words.
  EXPECT_FALSE(_log.Transcript().empty());
}

TEST_F(CoreDataTest, ReleaseTwiceIsSafeAndEmptiesTheMaterialCache) {
  TexMaterialBank &bank = *GetMaterialBank();
  {
    Ref<TexMaterial> named = bank.New(TexMaterialKey(SharedString("cached.rvmat"), nullptr));
    ASSERT_TRUE(named.NotNull());
  }
  ASSERT_EQ(bank.CachedCount(2), 1);
  LoadCoreData(true);
  ReleaseCoreData();
  EXPECT_EQ(CoreTextureArray::Size(), 0);
  EXPECT_EQ(CoreMaterialArray::Size(), 0);
  EXPECT_EQ(CoreMaterialArray::Get(0), nullptr);
  EXPECT_EQ(CoreTextureArray::Get(4), nullptr);
  EXPECT_EQ(DefaultTexture(), nullptr);
  EXPECT_EQ(bank.CachedCount(2), 0);
  EXPECT_EQ(bank.CachedBytes(2), 0u);
  EXPECT_EQ(bank.EntryCount(), 0);
  EXPECT_EQ(bank.BucketCount(), 15);
  ReleaseCoreData();
  EXPECT_EQ(CoreTextureArray::Size(), 0);
  // The released textures went back to the bank's cache.
  EXPECT_GT(_engine.bank.CachedCount(2), 0);
}

} // namespace
