#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/archive/param_class_entry.h"
#include "config/config_hooks.h"
#include "config/config_test_fixture.h"
#include "config/param_bin.h"
#include "config/param_bin_test_util.h"
#include "config/param_value.h"
#include "core/containers/map_string_to_class.h"
#include "core/platform/class_db.h"
#include "core/platform/class_entry.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "testing/temp_dir.h"

namespace {

using configtest::ConfigTest;

class ParamArchiveTest : public ConfigTest {
protected:
  ParamArchiveTest() { InstallParamClassDbHook(); }
  configtest::BinFileLayer files;
};

const EnumName Modes[] = {{0, "SAFE"},    {1, "AWARE"},    {2, "COMBAT"},
                          {3, "STEALTH"}, {4, "CARELESS"}, {0, nullptr}};

struct Child : SerializeClass {
  int32_t value = 0;
  bool IsDefaultValue(ParamArchive &) const override { return value == 0; }
  int32_t Serialize(ParamArchive &ar) override { return ar.Serialize("value", value, 1); }
  void LoadDefaultValues(ParamArchive &) override { value = 0; }
};

struct Record : SerializeClass {
  int32_t count = 5;
  int32_t mode = 0;
  float speed = 0;
  Child child;
  int32_t Serialize(ParamArchive &ar) override {
    if (int32_t e = ar.Serialize("count", count, 1))
      return e;
    if (int32_t e = ar.SerializeEnum("mode", mode, 1, Modes))
      return e;
    if (int32_t e = ar.Serialize("speed", speed, 1))
      return e;
    return ar.SerializeDef("child", child, 1);
  }
};

TEST_F(ParamArchiveTest, BareClassEntryReadsNothingAndIgnoresWrites) {
  ClassEntry bare;
  EXPECT_EQ(bare.GetEntryCount(), 0);
  EXPECT_EQ(bare.GetInt(), 0);
  EXPECT_FALSE(bare.GetBool());
  EXPECT_STREQ(bare.GetText().Data(), "");
  EXPECT_EQ(bare.FindEntry("x"), nullptr);
  EXPECT_EQ(bare.GetEntry(0), nullptr);
  bare.Add("x", int32_t(3));
  ClassArrayItem *item = bare.GetItem(0);
  EXPECT_EQ(item->GetInt(), 0);
  delete item;
  ClassEntry *added = bare.AddClass("c", false);
  EXPECT_EQ(added->GetEntryCount(), 0);
  delete added;
}

TEST_F(ParamArchiveTest, ParamClassEntryOwnEntriesBasesAndRounding) {
  ParamClassDb *db = new ParamClassDb;
  Ref<ClassDb> hold(db);
  ParamFile &file = db->GetFile();
  ParamClass *base = file.AddClass("Base");
  base->Add("inherited", int32_t(1));
  ParamClass *derived = file.AddClass("Derived");
  derived->SetBase(base);
  derived->Add("up", 2.5f);
  derived->Add("down", -2.5f);
  const int32_t fileLocks = file.GetLockCount();
  {
    ClassEntry *root = db->GetRootEntry();
    ClassEntry *d = root->FindEntry("Derived");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetEntryCount(), 2);
    ClassEntry *inherited = d->FindEntry("inherited");
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited->GetInt(), 1);
    ClassEntry *up = d->FindEntry("up");
    ClassEntry *down = d->FindEntry("down");
    EXPECT_EQ(up->GetInt(), 3);
    EXPECT_EQ(down->GetInt(), -2);
    EXPECT_EQ(d->GetEntry(2), nullptr);
    ClassEntry *a = root->AddClass("Sub", false);
    ClassEntry *b = root->AddClass("Sub", false);
    ClassEntry *c = root->AddClass("Sub", true);
    EXPECT_EQ(file.GetEntryCount(), 4);
    for (ClassEntry *e : {inherited, up, down, a, b, c, d, root})
      delete e;
  }
  EXPECT_EQ(file.GetLockCount(), fileLocks + 2);
  EXPECT_EQ(derived->GetLockCount(), 0);
}

TEST_F(ParamArchiveTest, RecordRoundTripsAsTextAndBinaryOverTwoPasses) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    testkit::ScopedWorkingDir cwd;
    const std::string path = "save.bin";
    Record saved;
    saved.count = 7;
    saved.mode = 2;
    saved.speed = 1.5f;
    saved.child.value = 4;
    {
      ParamArchiveSave ar(3);
      ASSERT_EQ(ar.Serialize("Rec", saved, 1), 0);
      ASSERT_TRUE(ar.Save(path.c_str(), binary));
    }
    Record loaded;
    ParamArchiveLoad ar;
    ASSERT_TRUE(ar.Load(path.c_str(), binary));
    EXPECT_EQ(ar.GetVersion(), 3);
    ASSERT_EQ(ar.Serialize("Rec", loaded, 1), 0);
    loaded.count = 99;
    ar.SetPass(2);
    ASSERT_EQ(ar.Serialize("Rec", loaded, 1), 0);
    EXPECT_EQ(loaded.count, 99);
    EXPECT_EQ(loaded.mode, 2);
    EXPECT_EQ(loaded.speed, 1.5f);
    EXPECT_EQ(loaded.child.value, 4);
  }
}

TEST_F(ParamArchiveTest, UndefinedEnumSavesErrorAndLoadsAsMinimum) {
  ParamArchiveSave save(1);
  int32_t value = 7;
  EXPECT_EQ(save.SerializeEnum("mode", value, 1, Modes), 0);
  EXPECT_EQ(Lines(testkit::LogChannel::Report).back(),
            "Saving undefined enum value 7 / 5, context .mode");
  ParamArchiveLoad load(save);
  int32_t read = 0;
  EXPECT_EQ(load.SerializeEnum("mode", read, 1, Modes), 0);
  EXPECT_EQ(read, INT32_MIN);
  EXPECT_EQ(Lines(testkit::LogChannel::Report).back(), ".mode: Unknown enum value ERROR");
  ParamArchiveSave lower(1);
  RefString text("safe");
  lower.Serialize("mode", text, 1);
  ParamArchiveLoad again(lower);
  EXPECT_EQ(again.SerializeEnum("mode", read, 1, Modes), 0);
  EXPECT_EQ(read, 0);
}

TEST_F(ParamArchiveTest, VersionRulesAndMissingFiles) {
  ParamArchiveSave none(0);
  ClassEntry *found = none.GetEntryObject()->FindEntry("version");
  EXPECT_EQ(found, nullptr);
  int32_t skipped = 5;
  EXPECT_EQ(none.Serialize("skipped", skipped, 1), 0);
  found = none.GetEntryObject()->FindEntry("skipped");
  EXPECT_EQ(found, nullptr);

  testkit::TempDir dir;
  const std::string missing = dir.Path() + "/none.txt";
  ParamArchiveLoad load;
  EXPECT_FALSE(load.Load(missing.c_str(), false));
  Ref<ClassDb> db(ClassDbHook->CreateClassDb());
  EXPECT_FALSE(db->LoadFile(missing.c_str(), true, false, nullptr, nullptr));
  EXPECT_TRUE(db->LoadFile(missing.c_str(), false, false, nullptr, nullptr));
}

struct Element {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString key;
  int32_t value = 0;
  int32_t links = 0;
  const char *GetKey() const { return key.Data(); }
  int32_t Serialize(ParamArchive &ar) {
    if (ar.GetPass() == 2) {
      ++links;
      return 0;
    }
    if (int32_t e = ar.Serialize("key", key, 1))
      return e;
    return ar.Serialize("value", value, 1);
  }
};
using Table = MapStringToClass<Element>;

Table MakeTable(int32_t n) {
  Table table;
  for (int32_t i = 0; i < n; ++i) {
    Element e;
    char key[16];
    snprintf(key, sizeof(key), "k%d", i);
    e.key = RefString(key);
    e.value = 10 * i;
    table.Add(e);
  }
  return table;
}

TEST_F(ParamArchiveTest, HashTableRoundTripsAndPass2ChecksTheCount) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    Table saved = MakeTable(3);
    ParamArchiveSave save(1);
    ASSERT_EQ(save.SerializeTable("Table", saved, 1), 0);
    QOStrStream out;
    ASSERT_TRUE(save.Save(out, binary));
    QIStrStream in(out.GetData(), out.GetLength());
    ParamArchiveLoad load;
    ASSERT_TRUE(load.Load(in, binary));
    Table loaded;
    load.SetPass(1);
    ASSERT_EQ(load.SerializeTable("Table", loaded, 1), 0);
    ASSERT_EQ(loaded.ItemCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      char key[16];
      snprintf(key, sizeof(key), "k%d", i);
      EXPECT_EQ(loaded.Get(key).value, 10 * i);
    }
    load.SetPass(2);
    ASSERT_EQ(load.SerializeTable("Table", loaded, 1), 0);
    int32_t visits = 0;
    loaded.ForEach([&](Element *e, Table *, void *) { visits += e->links; });
    EXPECT_EQ(visits, 3);
    // An element that appeared between the passes breaks the count.
    Element extra;
    extra.key = RefString("new");
    loaded.Add(extra);
    EXPECT_EQ(load.SerializeTable("Table", loaded, 1), ParamArchive::StructureCode());
    const std::string line = Lines(testkit::LogChannel::Report).back();
    const std::string tail = ": Item count not matching: 3!=4";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  }
}

TEST_F(ParamArchiveTest, DamagedItemCountsFailWithoutAllocation) {
  for (const char *items : {"-1", "1000000000", "4"}) {
    SCOPED_TRACE(items);
    const std::string text = std::string("version = 1;\nclass Table { items = ") + items +
                             "; slots = 1000000000; class Item0 { key = \"a\"; }; };\n";
    QIStrStream in(text.data(), int(text.size()));
    ParamArchiveLoad load;
    ASSERT_TRUE(load.Load(in));
    load.SetPass(1);
    Table table;
    EXPECT_EQ(load.SerializeTable("Table", table, 1), ParamArchive::StructureCode());
    EXPECT_EQ(table.ItemCount(), 0);
    EXPECT_FALSE(table.HasBuckets());
  }
}

TEST_F(ParamArchiveTest, RootEntryTakenBeforeLoadSeesTheLoadedClasses) {
  ParamFile source;
  ASSERT_EQ(configtest::ParseText(source, "class A { x = 4; };"), 0);
  QOStrStream bin;
  ASSERT_TRUE(ParamFileSaveBin(source, bin));
  const std::string text = "class A { x = 4; };";
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    Ref<ClassDb> db(ClassDbHook->CreateClassDb());
    ClassEntry *root = db->GetRootEntry();
    QIStrStream in(binary ? bin.GetData() : text.data(),
                   binary ? bin.GetLength() : int(text.size()));
    ASSERT_TRUE(db->LoadStream(in, binary, false, nullptr, nullptr));
    ClassEntry *a = root->FindEntry("A");
    ASSERT_NE(a, nullptr);
    ClassEntry *x = a->FindEntry("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetInt(), 4);
    delete x;
    delete a;
    delete root;
  }
}

TEST_F(ParamArchiveTest, TextStreamThatDoesNotParseFailsTheLoad) {
  // Classes nested deeper than the parser takes, and a plain syntax error: neither may load
  // as a partial tree reported as success.
  std::string deep;
  for (int i = 0; i < 300; ++i)
    deep += "class C {";
  for (int i = 0; i < 300; ++i)
    deep += "};";
  for (const std::string &text : {deep, std::string("class A { x = ; ")}) {
    Ref<ClassDb> db(ClassDbHook->CreateClassDb());
    QIStrStream in(text.data(), int(text.size()));
    EXPECT_FALSE(db->LoadStream(in, false, false, nullptr, nullptr));
  }
}

} // namespace
