// Streaming of classes read from binarized files: the unload cache, freeing on demand,
// placeholders read back on their next use, readiness, owner names and the end of streaming
// when a file changed under its unloaded classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_test_fixture.h"
#include "config/param_bin.h"
#include "config/param_bin_test_util.h"
#include "config/param_class_owner.h"
#include "config/param_file.h"
#include "config/param_update.h"
#include "config/param_value.h"
#include "testing/temp_dir.h"

namespace {

using configtest::ConfigTest;

class ParamStreamTest : public ConfigTest {
protected:
  // Writes text as a version-8 file.
  void WriteBin(const char *name, const char *text) {
    ParamFile source;
    ASSERT_EQ(configtest::ParseText(source, text), 0);
    ASSERT_TRUE(ParamFileSaveBin(source, name));
  }
  // Loads a file with a streaming owner, which reads bodies again from reloadName (the same
  // file unless given).
  void LoadStreamed(ParamFile &file, const char *name, const char *reloadName = nullptr) {
    ParamParseOptions options;
    const Ref<IParamClassSource> owner =
        new ParamClassOwnerFilename("Addon", &file, reloadName ? reloadName : name);
    options.source = owner;
    ASSERT_EQ(ParamFileParseBin(file, name, options), ParamBinOk);
  }
  static ParamClass *Local(const ParamClass &holder, const char *name) {
    const int32_t index = holder.IndexOf(name);
    return index < 0 ? nullptr : holder.LocalEntry(index)->GetClassInterface();
  }
  static const ParamClassPlaceholder *Placeholder(const ParamClass &holder, const char *name) {
    const int32_t index = holder.IndexOf(name);
    return index < 0 ? nullptr : holder.LocalEntry(index)->GetPlaceholder();
  }
  // A copy of a file with one byte changed.
  void CopyChanged(const char *name, const char *copy, size_t at, char byte) {
    std::string bytes = cwd.Dir().Read(name);
    ASSERT_GT(bytes.size(), at);
    bytes[at] = byte;
    ASSERT_TRUE(cwd.Dir().Write(copy, bytes));
  }

  testkit::ScopedWorkingDir cwd;
  configtest::BinFileLayer files;
};

const char *const Fixture = "class Cfg { class Jeep { speed = 5; list[] = {1, 2}; };\n"
                            "  class Tank { armor = 3; }; };\n"
                            "class Base { x = 1; };\n"
                            "class Derived: Base {};\n";

TEST_F(ParamStreamTest, UnlockedClassesAreFreedLeavesFirstAndReadBack) {
  WriteBin("a.bin", Fixture);
  ParamFile file;
  LoadStreamed(file, "a.bin");
  EXPECT_TRUE(file.IsFreeOnDemandRegistered());
  ParamClass *cfg = Local(file, "Cfg");
  ASSERT_NE(cfg, nullptr);
  // The leaves wait in the cache; Cfg is held by its nested classes, Base by Derived's link.
  EXPECT_EQ(file.CachedClassCount(), 3);
  EXPECT_EQ(file.MemoryControlled(), 600u);
  EXPECT_FALSE(cfg->IsCached());
  EXPECT_FALSE(Local(file, "Base")->IsCached());
  {
    ParamEntryRef jeep = file.FindEntryPath("Cfg/Jeep");
    EXPECT_EQ(file.MemoryControlled(), 400u);
  }
  EXPECT_EQ(file.MemoryControlled(), 600u);

  // Oldest first: Tank (Jeep went to the end when it was used).
  const ParamClass *tank = Local(*cfg, "Tank");
  const int32_t offset = tank->GetStreamOffset();
  const int32_t size = tank->GetStreamSize();
  EXPECT_EQ(file.OldestCachedClass(), tank);
  EXPECT_EQ(file.FreeOneItem(), 200u);
  const ParamClassPlaceholder *placeholder = Placeholder(*cfg, "Tank");
  ASSERT_NE(placeholder, nullptr);
  EXPECT_STREQ(placeholder->GetName().Data(), "Tank");
  EXPECT_EQ(placeholder->GetBodyOffset(), offset);
  EXPECT_EQ(placeholder->GetBodySize(), size);
  EXPECT_EQ(file.MemoryControlled(), 400u);
  {
    ParamEntryRef back = cfg->FindEntry("Tank");
    ASSERT_TRUE(back.NotNull());
    EXPECT_EQ(back->FindEntry("armor")->GetInt(), 3);
    EXPECT_EQ(back->GetClassInterface()->GetStreamOffset(), offset);
  }
  // Cache now: Derived, Jeep, Tank. Freeing Derived puts Base (no longer a base) into the cache.
  EXPECT_EQ(file.FreeOneItem(), 1u);
  EXPECT_TRUE(Local(file, "Base")->IsCached());
  // Jeep, then Tank: the last nested class of Cfg going puts Cfg into the cache.
  EXPECT_EQ(file.FreeOneItem(), 200u);
  EXPECT_FALSE(cfg->IsCached());
  EXPECT_EQ(file.FreeOneItem(), 1u);
  EXPECT_TRUE(cfg->IsCached());
  // Base, then Cfg; then nothing is left to free.
  EXPECT_EQ(file.FreeOneItem(), 200u);
  EXPECT_EQ(file.FreeOneItem(), 200u);
  EXPECT_EQ(file.FreeOneItem(), 0u);
  EXPECT_NE(Placeholder(file, "Cfg"), nullptr);
  EXPECT_EQ(file.FindEntryPath("Cfg/Jeep")->FindEntry("list")->GetSize(), 2);
  ParamEntryRef derived = file.FindEntry("Derived");
  EXPECT_EQ(derived->FindEntry("x")->GetInt(), 1);
}

TEST_F(ParamStreamTest, DisableStreamingAndUnloadAllAndReadiness) {
  WriteBin("a.bin", Fixture);
  ParamFile file;
  LoadStreamed(file, "a.bin");
  {
    // A class locked from outside stays; Cfg's own nested classes do not keep it.
    ParamEntryRef held = file.FindEntry("Base");
    file.UnloadAll();
    EXPECT_NE(Placeholder(file, "Cfg"), nullptr);
    EXPECT_NE(Placeholder(file, "Derived"), nullptr);
    EXPECT_EQ(Placeholder(file, "Base"), nullptr);
  }
  // Base, freed from Derived's link in the first pass, goes in a second one.
  file.UnloadAll();
  EXPECT_NE(Placeholder(file, "Base"), nullptr);
  EXPECT_EQ(file.CachedClassCount(), 0);

  // Readiness reads the body (and the base first) when it is available.
  EXPECT_TRUE(file.IsReady("Derived", true));
  EXPECT_EQ(Placeholder(file, "Derived"), nullptr);
  EXPECT_EQ(Placeholder(file, "Base"), nullptr);
  EXPECT_EQ(Local(file, "Derived")->BaseClass(), Local(file, "Base"));
  EXPECT_TRUE(file.IsReady("Missing", true));
  EXPECT_EQ(Lines(testkit::LogChannel::Debug).back(), "Base class requested not found");

  file.DisableStreaming(true);
  EXPECT_EQ(file.CachedClassCount(), 0);
  for (int32_t i = 0; i < file.LocalEntryCount(); ++i)
    EXPECT_EQ(file.LocalEntry(i)->GetPlaceholder(), nullptr);
  EXPECT_EQ(Local(*Local(file, "Cfg"), "Jeep")->GetSource(), nullptr);
  EXPECT_EQ(file.FreeOneItem(), 0u);
}

TEST_F(ParamStreamTest, MergedClassesOutliveTheirFile) {
  WriteBin("a.bin", Fixture);
  ParamFile global;
  {
    ParamFile addon;
    LoadStreamed(addon, "a.bin");
    ParamClassUpdate(global, addon, true, false);
    // The merged classes read from the addon file again, through the addon's cache, which
    // they enter when they are next left unlocked.
    const int32_t cached = addon.CachedClassCount();
    global.FindEntry("Derived");
    EXPECT_EQ(addon.CachedClassCount(), cached + 1);
    while (addon.FreeOneItem() > 0) {
    }
    EXPECT_NE(Placeholder(global, "Derived"), nullptr);
  }
  // The file that held the cache is gone: classes load and stay.
  ParamEntryRef jeep = global.FindEntryPath("Cfg/Jeep");
  EXPECT_EQ(jeep->FindEntry("speed")->GetInt(), 5);
  jeep.Release();
  EXPECT_EQ(Lines(testkit::LogChannel::Debug).back(), "We need a file for unloading");
  EXPECT_EQ(global.FindEntry("Derived")->FindEntry("x")->GetInt(), 1);
}

TEST_F(ParamStreamTest, DebugNameIsTheFileNameWithoutFolders) {
  struct Case {
    const char *name;
    const char *debug;
  } cases[] = {{"C:\\addons\\a.bin", "a.bin"}, {"C:a.bin", "a.bin"}, {"a.bin", "a.bin"}, {"", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParamFile file;
    file.SetName(c.name);
    EXPECT_STREQ(file.GetDebugName().Data(), c.debug);
  }
  ParamFile file;
  EXPECT_EQ(file.GetPriority(), 0.2f);
  EXPECT_EQ(file.FreeOneItem(), 0u);
}

// A version-7 file of one class "Base" holding y = 1.5.
std::string Version7() {
  std::string b("\0raP", 4);
  auto word = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(char(v >> (8 * i)));
  };
  auto set = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = char(v >> (8 * i));
  };
  word(7);
  const size_t namesSlot = b.size();
  word(0);
  const size_t enumSlot = b.size();
  word(0);
  b += std::string("\x00\x01\x00\x01", 4); // no base, 1 entry: class "Base"
  const size_t bodySlot = b.size();
  word(0);
  const size_t rootEnd = b.size();
  word(0);
  set(bodySlot, uint32_t(b.size()));
  b += std::string("\x00\x01\x01\x01\x02", 5); // no base, 1 entry: float "y"
  word(0x3FC00000u);
  const size_t baseEnd = b.size();
  word(0);
  set(baseEnd, uint32_t(b.size()));
  set(rootEnd, uint32_t(b.size()));
  set(enumSlot, uint32_t(b.size()));
  word(0);
  set(namesSlot, uint32_t(b.size()));
  word(3);
  b += std::string("\0Base\0y\0", 8);
  return b;
}

TEST_F(ParamStreamTest, Version8ReloadsWithoutTheHeaderVersion7ReadsItAgain) {
  WriteBin("a.bin", "class Base { y = 1.5; };");
  ASSERT_TRUE(cwd.Dir().Write("b.bin", Version7()));
  for (const char *name : {"a.bin", "b.bin"}) {
    SCOPED_TRACE(name);
    const bool v7 = strcmp(name, "b.bin") == 0;
    {
      ParamFile file;
      LoadStreamed(file, name);
      EXPECT_EQ(file.FreeOneItem(), 200u);
      ASSERT_NE(Placeholder(file, "Base"), nullptr);
      EXPECT_FLOAT_EQ(file.FindEntry("Base")->FindEntry("y")->GetFloat(), 1.5f);
      EXPECT_EQ(file.FreeOneItem(), 200u);
      EXPECT_FLOAT_EQ(file.FindEntry("Base")->FindEntry("y")->GetFloat(), 1.5f);
    }
    // The file changed on disk after the load: its magic no longer reads. Only a reload that
    // reads the header again notices.
    CopyChanged(name, "changed.bin", 1, 'X');
    ParamFile file;
    LoadStreamed(file, name, "changed.bin");
    EXPECT_EQ(file.FreeOneItem(), 200u);
    ParamEntryRef base = file.FindEntry("Base");
    ASSERT_TRUE(base.NotNull());
    if (!v7) {
      EXPECT_EQ(base->GetEntryCount(), 1);
      EXPECT_TRUE(file.IsFreeOnDemandRegistered());
      // A body that no longer reads (its entry count runs past the file) is left empty.
      const int32_t body = base->GetClassInterface()->GetStreamOffset();
      base.Release();
      CopyChanged(name, "body.bin", size_t(body) + 1, 0x7F);
      ParamFile damaged;
      LoadStreamed(damaged, name, "body.bin");
      EXPECT_EQ(damaged.FreeOneItem(), 200u);
      EXPECT_EQ(damaged.FindEntry("Base")->GetEntryCount(), 0);
      EXPECT_EQ(Lines(testkit::LogChannel::Warning).back(),
                std::string("Error while loading ") + name + "/Base/");
      EXPECT_FALSE(damaged.IsFreeOnDemandRegistered());
      continue;
    }
    EXPECT_EQ(base->GetEntryCount(), 0);
    EXPECT_EQ(Lines(testkit::LogChannel::Warning).back(),
              std::string("Bad format while loading ") + name + "/Base/");
    EXPECT_EQ(base->GetSource(), nullptr);
    EXPECT_FALSE(file.IsFreeOnDemandRegistered());
    EXPECT_EQ(file.CachedClassCount(), 0);
    base.Release();
    EXPECT_EQ(file.FreeOneItem(), 0u);
  }
}

TEST_F(ParamStreamTest, OwnerNamesAndOwnersThatNeverUnload) {
  const Ref<ParamClassOwnerFilename> named = new ParamClassOwnerFilename("MyAddon", nullptr, "x");
  EXPECT_STREQ(named->GetName().Data(), "myaddon");
  const Ref<IParamClassSource> addon = new ParamClassOwnerFilename("Addon", nullptr, "a.bin");
  const Ref<IParamClassSource> indirect = new ParamClassOwnerIndirectNoUnload(addon);
  EXPECT_STREQ(indirect->GetFullName().Data(), "addon:(a.bin - no unload)");
  EXPECT_FALSE(indirect->CanUnload());

  // Text files never stream: the owner is wrapped.
  ParamFile text;
  ParamParseOptions options;
  options.source = addon;
  const std::string body = "class A { class B {}; };";
  QIStrStream in(body.data(), int(body.size()));
  ASSERT_EQ(ParamFileParseStream(text, in, options), 0);
  ASSERT_NE(text.GetSource(), nullptr);
  EXPECT_FALSE(text.GetSource()->CanUnload());
  EXPECT_STREQ(text.GetSource()->GetFullName().Data(), "addon:(a.bin - no unload)");
  EXPECT_EQ(text.CachedClassCount(), 0);

  // Nor do binarized files of old versions.
  // Root "r" holding one empty class "A"; names are indexes into the running table.
  const std::string v4("\0raP\x04\0\0\0"
                       "\0r\0\0\x01"
                       "\0\x01"
                       "A\0\0\0"
                       "\0\0\0\0",
                       23);
  ASSERT_TRUE(cwd.Dir().Write("old.bin", v4));
  ParamFile old;
  options.source = new ParamClassOwnerFilename("Addon", &old, "old.bin");
  ASSERT_EQ(ParamFileParseBin(old, "old.bin", options), ParamBinOk);
  EXPECT_EQ(Lines(testkit::LogChannel::Report).back(),
            "Config addon:old.bin may not be streamed, old version 4");
  EXPECT_TRUE(old.FindEntry("A").NotNull());
  EXPECT_EQ(old.CachedClassCount(), 0);
  EXPECT_FALSE(old.IsFreeOnDemandRegistered());
}

} // namespace
