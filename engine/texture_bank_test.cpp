#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/free_on_demand.h"
#include "core/memory/memory_limit.h"
#include "engine/engine_dummy.h"
#include "engine/texture.h"
#include "engine/texture/procedural.h"
#include "files/banks/bank_test_support.h"
#include "files/banks/qf_bank.h"
#include "files/streams/file_buffer.h"

namespace {

constexpr uint32_t Size = uint32_t(sizeof(TextureDummy));

// A server engine in GEngine whose bank starts at a chosen frame, alone in the free-on-demand
// lists (the members registered before are put back afterwards).
class TextureCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (bool lowLevel : {false, true}) {
      while (IMemoryFreeOnDemand *member = FreeOnDemandMember(lowLevel, 0)) {
        _saved[lowLevel].push_back(member);
        member->Unlink();
      }
    }
    _previous = GEngine;
    MakeEngine(1000);
  }
  void TearDown() override {
    GEngine = _previous;
    _engine.reset();
    for (bool lowLevel : {false, true}) {
      while (IMemoryFreeOnDemand *member = FreeOnDemandMember(lowLevel, 0))
        member->Unlink();
      for (IMemoryFreeOnDemand *member : _saved[lowLevel])
        lowLevel ? RegisterFreeOnDemandLowLevelMemory(member) : RegisterFreeOnDemandMemory(member);
    }
  }

  // A fresh engine whose bank copies `frame` from the frame counter.
  void MakeEngine(uint32_t frame) {
    GEngine = _previous;
    _engine.reset();
    const int32_t saved = FreeOnDemandFrameID;
    FreeOnDemandFrameID = int32_t(frame);
    _engine = std::make_unique<EngineDummy>();
    FreeOnDemandFrameID = saved;
    GEngine = _engine.get();
  }

  TextBankDummy &Bank() { return *static_cast<TextBankDummy *>(_engine->TextBank()); }

  // A texture of that name made outside the bank's live list (two may share a name).
  static Texture *Cached(const char *name) {
    Ref<Texture> texture(new TextureDummy);
    texture->Init(name);
    Texture *raw = texture.GetRef();
    texture.Release();
    return raw;
  }

  std::unique_ptr<EngineDummy> _engine;
  Engine *_previous = nullptr;
  std::vector<IMemoryFreeOnDemand *> _saved[2];
};

TEST_F(TextureCacheTest, ANamedTextureWaitsInTheCacheAndComesBack) {
  EXPECT_EQ(Bank().GetCurrentFrame(), 1000u);
  EXPECT_STREQ(Bank().Label().Data(), "TexCache");
  EXPECT_FLOAT_EQ(Bank().Weight(), 0.005f);
  Ref<Texture> texture = Bank().Load("data\\grass.paa");
  Ref<Texture> other = Bank().Load("data\\sand.paa");
  Texture *raw = texture.GetRef();
  const uint32_t heldBefore = Bank().BytesHeld();
  texture.Release();
  EXPECT_EQ(Bank().GenerationOf(raw), 0);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(Bank().CachedCount(g), 1);
    EXPECT_EQ(Bank().CachedMemory(g), Size);
  }
  EXPECT_EQ(Bank().BytesHeld(), heldBefore + Size);

  texture = Bank().Load("data\\grass.paa");
  EXPECT_EQ(texture.GetRef(), raw);
  EXPECT_EQ(texture->RefCounter(), 1);
  EXPECT_EQ(Bank().GenerationOf(raw), -1);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(Bank().CachedCount(g), 0);
    EXPECT_EQ(Bank().CachedMemory(g), 0u);
  }
  EXPECT_EQ(Bank().BytesHeld(), heldBefore);
}

TEST_F(TextureCacheTest, ATextureFromASourceIsNeitherListedNorCached) {
  Ref<Texture> made =
      Bank().CreateTexture(CreateProceduralSource(ProceduralColor, ProceduralDescription{}));
  ASSERT_TRUE(made.NotNull());
  LLink<Texture> link(made.GetRef());
  AutoArray<LLink<Texture>> list;
  Bank().ListTextures(list);
  EXPECT_EQ(list.Size(), 0);
  made.Release();
  EXPECT_TRUE(link.IsNull());
  EXPECT_EQ(Bank().CachedCount(2), 0);
}

TEST_F(TextureCacheTest, TheOldestGenerationIsFreedFirst) {
  Texture *old = Cached("data\\old.paa");
  LLink<Texture> oldLink(old);
  Bank().NewFrame();
  Bank().OnFrame();
  EXPECT_EQ(Bank().GenerationOf(old), 2);
  Texture *recent = Cached("data\\recent.paa");
  LLink<Texture> recentLink(recent);
  EXPECT_EQ(Bank().GenerationOf(recent), 0);
  EXPECT_EQ(Bank().BytesHeld(), 2 * Size);
  EXPECT_EQ(Bank().BytesRecentlyUsed(), Size);

  EXPECT_EQ(Bank().FreeOneItem(), Size);
  EXPECT_TRUE(oldLink.IsNull());
  EXPECT_FALSE(recentLink.IsNull());
  EXPECT_EQ(Bank().BytesRecentlyUsed(), Size);
  EXPECT_EQ(Bank().BytesHeld(), Size);

  // Release stops at the first step that frees nothing.
  EXPECT_EQ(Bank().Release(100 * Size), Size);
  EXPECT_TRUE(recentLink.IsNull());
  EXPECT_EQ(Bank().FreeOneItem(), 0u);
  EXPECT_EQ(Bank().Release(1), 0u);
  EXPECT_EQ(Bank().BytesHeld(), 0u);
}

TEST_F(TextureCacheTest, TheCacheIsSearchedNewestGenerationFirst) {
  // Three textures of one name: the first two frames ago, then one a frame ago, then two now.
  Texture *a = Cached("data\\t.paa");
  Bank().NewFrame();
  Texture *b = Cached("data\\t.paa");
  Bank().NewFrame();
  Texture *c = Cached("data\\t.paa");
  Texture *d = Cached("data\\t.paa");
  EXPECT_EQ(Bank().GenerationOf(a), 2);
  EXPECT_EQ(Bank().GenerationOf(b), 1);
  EXPECT_EQ(Bank().GenerationOf(c), 0);
  const SharedString name("data\\t.paa");
  std::vector<Texture *> taken;
  std::vector<Ref<Texture>> holders;
  for (int i = 0; i < 3; ++i) {
    holders.push_back(Bank().TakeFromCache(name));
    taken.push_back(holders.back().GetRef());
  }
  EXPECT_EQ(taken, (std::vector<Texture *>{d, c, b}));
  EXPECT_EQ(Bank().CachedCount(2), 1);
  EXPECT_EQ(Bank().CachedCount(1), 0);
  EXPECT_TRUE(Bank().TakeFromCache(SharedString("data\\u.paa")).IsNull());

  LLink<Texture> link(a);
  EXPECT_TRUE(Bank().DeleteCached(name));
  EXPECT_TRUE(link.IsNull());
  EXPECT_FALSE(Bank().DeleteCached(name));
  EXPECT_EQ(Bank().CachedCount(2), 0);
  // The taken ones go back when their holders let go.
  holders.clear();
  EXPECT_EQ(Bank().CachedCount(2), 3);
}

TEST_F(TextureCacheTest, FlushingABankDeletesOnlyItsTextures) {
  Ref<FileBufferMemory> memory;
  const std::string bytes = banktest::MakeBank({{"grass.paa", "x"}});
  memory = new FileBufferMemory(int32_t(bytes.size()));
  memcpy(memory->GetWritableData(), bytes.data(), bytes.size());
  Ref<QFBank> bank = new QFBank();
  ASSERT_TRUE(bank->OpenOverBuffer(memory));
  bank->SetPrefix(RefString("data\\"));
  ASSERT_TRUE(bank->Load());

  LLink<Texture> inBank(Cached("data\\grass.paa"));
  LLink<Texture> notInBank(Cached("data\\sand.paa"));
  LLink<Texture> otherPrefix(Cached("other\\grass.paa"));
  Bank().FlushCached(bank);
  EXPECT_TRUE(inBank.IsNull());
  EXPECT_FALSE(notInBank.IsNull());
  EXPECT_FALSE(otherPrefix.IsNull());
  EXPECT_EQ(Bank().CachedCount(2), 2);
  Bank().FlushCached(nullptr);
  EXPECT_TRUE(notInBank.IsNull());
  EXPECT_TRUE(otherPrefix.IsNull());
  EXPECT_EQ(Bank().BytesHeld(), 0u);
}

TEST_F(TextureCacheTest, ClearEmptiesEveryGenerationAndTheBiasSetsTheMemoryFactor) {
  LLink<Texture> a(Cached("a.paa"));
  Bank().NewFrame();
  LLink<Texture> b(Cached("b.paa"));
  Bank().Clear();
  EXPECT_TRUE(a.IsNull());
  EXPECT_TRUE(b.IsNull());
  EXPECT_EQ(Bank().CachedCount(2), 0);
  EXPECT_EQ(Bank().BytesHeld(), 0u);

  Bank().SetDetailBias(1.0f);
  EXPECT_FLOAT_EQ(Bank().GetEffectiveDetailBias(), 1.0f);
  EXPECT_NEAR(Bank().GetMemoryFactor(), 0.25f, 1e-6);
  Bank().SetDetailBias(0.0f);
  EXPECT_FLOAT_EQ(Bank().GetMemoryFactor(), 1.0f);
}

TEST_F(TextureCacheTest, GenerationsAgeAcrossTheCounterWrap) {
  // Just below the wrap, and the frame that reads as "not cached" in a sentinel scheme.
  for (uint32_t start : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(start);
    MakeEngine(start);
    Texture *texture = Cached("w.paa");
    EXPECT_EQ(Bank().GenerationOf(texture), 0);
    Bank().NewFrame();
    EXPECT_EQ(Bank().GenerationOf(texture), 1);
    Bank().NewFrame();
    EXPECT_EQ(Bank().GenerationOf(texture), 2);
    EXPECT_EQ(Bank().BytesRecentlyUsed(), 0u);
    EXPECT_EQ(Bank().FreeOneItem(), Size);
    EXPECT_EQ(Bank().BytesHeld(), 0u);
  }
}

TEST_F(TextureCacheTest, MemoryPressureDeletesCachedTexturesOldestFirst) {
  // The engine registered its bank when it was built; destroying it leaves the list.
  ASSERT_EQ(FreeOnDemandMemberCount(false), 1);
  EXPECT_EQ(FreeOnDemandMember(false, 0), &Bank());

  LLink<Texture> oldest(Cached("a.paa"));
  Bank().NewFrame();
  LLink<Texture> middle(Cached("b.paa"));
  Bank().NewFrame();
  LLink<Texture> newest(Cached("c.paa"));

  static int64_t heap;
  static const MemoryProbe probe = {[](int64_t *bytes) { return *bytes = 0, false; },
                                    [] { return heap; }};
  const MemoryProbe *savedProbe = SetMemoryProbe(&probe);
  const int64_t savedLimit = MemoryLimit;
  const int32_t savedCountdown = MemoryCheckCountdown;
  MemoryLimit = 100 << 20;
  // Two textures' worth above the limit.
  heap = MemoryLimit + 2 * Size;
  MemoryCheckCountdown = 0;
  FreeOnDemandLowLevel(0, 0, false);
  SetMemoryProbe(savedProbe);
  MemoryLimit = savedLimit;
  MemoryCheckCountdown = savedCountdown;

  EXPECT_TRUE(oldest.IsNull());
  EXPECT_TRUE(middle.IsNull());
  EXPECT_FALSE(newest.IsNull());
  EXPECT_EQ(Bank().BytesHeld(), Size);

  _engine.reset();
  GEngine = _previous;
  EXPECT_EQ(FreeOnDemandMemberCount(false), 0);
}

} // namespace
