#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "config/archive/game_world.h"
#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "core/containers/locked_object_link.h"
#include "core/math/color.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "core/platform/class_entry.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "testing/counting_landscape.h"
#include "testing/fake_world.h"

namespace {

using configtest::ConfigTest;
using testkit::LogChannel;

class ArchiveTypesTest : public ConfigTest {
protected:
  ArchiveTypesTest() { InstallParamClassDbHook(); }

  // A loading archive over a configuration text, standing in pass 1.
  void LoadText(ParamArchiveLoad &load, const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_TRUE(load.Load(in));
    load.SetPass(1);
  }
  // The saved tree as text.
  std::string SavedText(ParamArchiveSave &save) {
    QOStrStream out;
    EXPECT_TRUE(save.Save(out, false));
    return std::string(out.GetData(), out.GetLength());
  }
  bool Has(ParamArchive &archive, const char *name) {
    ClassEntry *found = archive.GetEntryObject()->FindEntry(name);
    delete found;
    return found != nullptr;
  }

  testkit::FakeGameWorld world;
};

TEST_F(ArchiveTypesTest, ValuesEqualToTheirDefaultAreNotWritten) {
  struct Case {
    const char *name;
    bool (*save)(ParamArchive &); // true when the field was written
  } cases[] = {
      {"float 0.1, double default 0.1",
       [](ParamArchive &ar) {
         float v = 0.1f;
         return ar.Serialize("v", v, 1, 0.1) == 0;
       }},
      {"float 0.1, float default 0.1",
       [](ParamArchive &ar) {
         float v = 0.1f;
         return ar.Serialize("v", v, 1, 0.1f) == 0;
       }},
      {"float 2, int default 2",
       [](ParamArchive &ar) {
         float v = 2.0f;
         return ar.Serialize("v", v, 1, int32_t(2)) == 0;
       }},
      {"float 16777217 as float, int default 16777217",
       [](ParamArchive &ar) {
         float v = 16777216.0f;
         return ar.Serialize("v", v, 1, int32_t(16777217)) == 0;
       }},
      {"int 5, default 5",
       [](ParamArchive &ar) {
         int32_t v = 5;
         return ar.Serialize("v", v, 1, int32_t(5)) == 0;
       }},
      {"bool true, default false",
       [](ParamArchive &ar) {
         bool v = true;
         return ar.Serialize("v", v, 1, false) == 0;
       }},
      {"null text, default \"\"",
       [](ParamArchive &ar) {
         RefString v;
         return ar.Serialize("v", v, 1, "") == 0;
       }},
      {"null text, default \"0\"",
       [](ParamArchive &ar) {
         RefString v;
         return ar.Serialize("v", v, 1, RefString("0")) == 0;
       }},
  };
  const bool written[] = {true, false, false, true, false, true, false, true};
  int i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParamArchiveSave save(1);
    EXPECT_TRUE(c.save(save));
    EXPECT_EQ(Has(save, "v"), written[i++]);
  }
}

TEST_F(ArchiveTypesTest, MissingDefaultFieldsLoadTheDefaultWithoutErrorContext) {
  ParamArchiveLoad load;
  LoadText(load, "version = 2; present = 7;");
  int32_t plain = 1;
  EXPECT_EQ(load.Serialize("absent", plain, 1), ParamArchive::NoEntryCode());
  EXPECT_STRNE(GetParamArchiveErrorContext().Data(), "");

  float f = 9.0f;
  EXPECT_EQ(load.Serialize("absent", f, 1, 0.1), 0);
  EXPECT_EQ(f, 0.1f);
  EXPECT_STREQ(GetParamArchiveErrorContext().Data(), "");
  RefString text("x");
  EXPECT_EQ(load.Serialize("absent", text, 1, "dflt"), 0);
  EXPECT_STREQ(text.Data(), "dflt");
  int32_t present = 0;
  EXPECT_EQ(load.Serialize("present", present, 1, int32_t(3)), 0);
  EXPECT_EQ(present, 7);
  // An archive older than the field gives the default even where the entry exists.
  present = 0;
  EXPECT_EQ(load.Serialize("present", present, 3, int32_t(3)), 0);
  EXPECT_EQ(present, 3);
  // The second pass reads nothing.
  load.SetPass(2);
  present = 11;
  EXPECT_EQ(load.Serialize("present", present, 1, int32_t(3)), 0);
  EXPECT_EQ(present, 11);
}

TEST_F(ArchiveTypesTest, GameTimesAreRelativeToTheGameClock) {
  world.SetGameTime(5000);
  {
    ParamArchiveSave save(1);
    int32_t now = 5000;
    ASSERT_EQ(save.SerializeTime("t", now, 1), 0);
    ParamArchiveLoad load(save);
    float stored = -1.0f;
    ASSERT_EQ(load.Serialize("t", stored, 1), 0);
    EXPECT_EQ(stored, 0.0f);
  }
  world.SetGameTime(0);
  ParamArchiveSave save(1);
  int32_t past = -10000;
  int16_t shortTime = 12;
  ASSERT_EQ(save.SerializeTime("t", past, 1), 0);
  ASSERT_EQ(save.SerializeTime("s", shortTime, 1), 0);
  world.SetGameTime(60000);
  ParamArchiveLoad load(save);
  int32_t loaded = 0;
  int16_t loadedShort = 0;
  ASSERT_EQ(load.SerializeTime("t", loaded, 1), 0);
  ASSERT_EQ(load.SerializeTime("s", loadedShort, 1), 0);
  EXPECT_EQ(loaded, 50000);
  EXPECT_EQ(loadedShort, 72);
  // A missing time is an error with context and leaves the member.
  loaded = 4;
  EXPECT_EQ(load.SerializeTime("none", loaded, 1), ParamArchive::NoEntryCode());
  EXPECT_EQ(loaded, 4);
}

TEST_F(ArchiveTypesTest, StoredTimesFarOutOfRangeAreClamped) {
  struct Case {
    const char *stored;
    int32_t ms;
    int16_t s;
  } cases[] = {
      {"1e10", 2147483647, 32767},      {"-1e10", -2147483647, -32767}, {"1e30", 2147483647, 32767},
      {"-3.4e38", -2147483647, -32767}, {"40000", 2147483647, 32767},   {"-40", -40000 + 1000, -39},
      {"2147483.5", 2147483647, 32767},
  };
  world.SetGameTime(1000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    ParamArchiveLoad load;
    LoadText(load, std::string("version = 1; t = ") + c.stored + ";");
    int32_t ms = 0;
    int16_t s = 0;
    ASSERT_EQ(load.SerializeTime("t", ms, 1), 0);
    ASSERT_EQ(load.SerializeTime("t", s, 1), 0);
    if (std::string(c.stored) != "40000") // 40,000 s fits the int32 ms range
      EXPECT_EQ(ms, c.ms);
    else
      EXPECT_EQ(ms, 40001000);
    EXPECT_EQ(s, c.s);
  }
}

TEST_F(ArchiveTypesTest, VectorsColoursAndMatricesRoundTripInTextAndBinary) {
  Matrix3 m;
  m.SetDirection(Vector3(0, 0, 1));
  m.SetUp(Vector3(0, 1, 0));
  m.SetAside(Vector3(1, 0, 0.5f));
  Matrix4P pose(m, Vector3(10, 20, 30));
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    Vector3 v(1.5f, -2, 3);
    Color c(0.25f, 0.5f, 0.75f, 1);
    AutoArray<Vector3> list;
    list.Add(Vector3(1, 2, 3));
    list.Add(Vector3(4, 5, 6));
    AutoArray<Color> colors;
    colors.Add(Color(1, 0, 0, 1));
    ParamArchiveSave save(1);
    ASSERT_EQ(save.Serialize("v", v, 1), 0);
    ASSERT_EQ(save.Serialize("c", c, 1), 0);
    ASSERT_EQ(save.Serialize("m", m, 1), 0);
    ASSERT_EQ(save.Serialize("p", pose, 1), 0);
    ASSERT_EQ(save.Serialize("list", list, 1), 0);
    ASSERT_EQ(save.Serialize("colors", colors, 1), 0);
    QOStrStream out;
    ASSERT_TRUE(save.Save(out, binary));
    QIStrStream in(out.GetData(), out.GetLength());
    ParamArchiveLoad load;
    ASSERT_TRUE(load.Load(in, binary));
    load.SetPass(1);
    Vector3 v2;
    Color c2;
    Matrix3 m2;
    Matrix4P p2;
    AutoArray<Vector3> list2;
    AutoArray<Color> colors2;
    ASSERT_EQ(load.Serialize("v", v2, 1), 0);
    ASSERT_EQ(load.Serialize("c", c2, 1), 0);
    ASSERT_EQ(load.Serialize("m", m2, 1), 0);
    ASSERT_EQ(load.Serialize("p", p2, 1), 0);
    ASSERT_EQ(load.Serialize("list", list2, 1), 0);
    ASSERT_EQ(load.Serialize("colors", colors2, 1), 0);
    EXPECT_EQ(v2, v);
    EXPECT_EQ(c2.r, c.r);
    EXPECT_EQ(c2.a, c.a);
    EXPECT_TRUE(m2 == m);
    EXPECT_TRUE(p2 == pose);
    ASSERT_EQ(list2.Size(), 2);
    EXPECT_EQ(list2[1], Vector3(4, 5, 6));
    ASSERT_EQ(colors2.Size(), 1);
    EXPECT_EQ(colors2[0].r, 1.0f);
  }
}

TEST_F(ArchiveTypesTest, DamagedGeometryLeavesTheMemberUnchanged) {
  ParamArchiveLoad load;
  LoadText(load, "version = 1; two[] = {1, 2}; empty[] = {}; scalar = 4;"
                 "class M { dir[] = {0, 0, 1}; up[] = {0, 1, 0}; };"
                 "class P { pos[] = {1, 2, 3}; dir[] = {0, 0, 1}; up[] = {0, 1, 0};"
                 " aside[] = {1}; };");
  const Vector3 before(7, 8, 9);
  struct Case {
    const char *name;
    int32_t result;
    bool context;
  } cases[] = {
      {"two", ParamArchive::StructureCode(), false},
      {"empty", ParamArchive::NoEntryCode(), false},
      {"scalar", ParamArchive::NoEntryCode(), false},
      {"missing", ParamArchive::NoEntryCode(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParamArchive::CancelError();
    Vector3 v = before;
    EXPECT_EQ(load.Serialize(c.name, v, 1), c.result);
    EXPECT_EQ(v, before);
    EXPECT_STREQ(GetParamArchiveErrorContext().Data(), "");
  }
  Color colour(1, 1, 1, 1);
  EXPECT_EQ(load.Serialize("two", colour, 1), ParamArchive::StructureCode());
  EXPECT_EQ(colour.r, 1.0f);

  Matrix3 m = Matrix3Identity;
  m.SetAside(Vector3(5, 5, 5));
  const Matrix3 kept = m;
  EXPECT_EQ(load.Serialize("M", m, 1), ParamArchive::NoEntryCode());
  EXPECT_TRUE(m == kept);
  Matrix4P p(kept, Vector3(9, 9, 9));
  const Matrix4P keptP = p;
  EXPECT_EQ(load.Serialize("P", p, 1), ParamArchive::StructureCode());
  EXPECT_TRUE(p == keptP);
  // A missing matrix class is an error with its context.
  EXPECT_EQ(load.Serialize("NoMatrix", m, 1), ParamArchive::NoEntryCode());
  EXPECT_STRNE(GetParamArchiveErrorContext().Data(), "");
}

TEST_F(ArchiveTypesTest, ListCountsAreCheckedBeforeTheListGrows) {
  {
    ParamArchiveLoad load;
    LoadText(load, "version = 1; class L { items = 2; vector0[] = {1, 2, 3}; };");
    AutoArray<Vector3> list;
    EXPECT_EQ(load.Serialize("L", list, 1), ParamArchive::NoEntryCode());
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list[0], Vector3(1, 2, 3));
  }
  for (const char *items : {"-1", "1000000000", "3"}) {
    SCOPED_TRACE(items);
    ParamArchiveLoad load;
    LoadText(load, std::string("version = 1; class L { items = ") + items +
                       "; vector0[] = {1, 2, 3}; };");
    AutoArray<Vector3> list;
    list.Add(Vector3(4, 4, 4));
    const int32_t capacity = list.Capacity();
    EXPECT_EQ(load.Serialize("L", list, 1), ParamArchive::StructureCode());
    EXPECT_EQ(list.Size(), 1);
    EXPECT_EQ(list.Capacity(), capacity);
    EXPECT_EQ(list[0], Vector3(4, 4, 4));
  }
  // Pass 2 does not touch lists, even missing ones.
  ParamArchiveLoad load;
  LoadText(load, "version = 1;");
  load.SetPass(2);
  AutoArray<Color> colours;
  EXPECT_EQ(load.Serialize("none", colours, 1), 0);
}

TEST_F(ArchiveTypesTest, LandscapeObjectsFoundByIdAreHeldOnce) {
  using House = testkit::CountingStaticObject<testkit::FakeObject>;
  testkit::CountingLandscape landscape;
  House house{ObjectId::Static(3, 4, 5)};
  landscape.Add(house);
  {
    LockedObjectLink link = FindWorldObject(house.id);
    EXPECT_EQ(link.GetLink(), &house);
    EXPECT_EQ(landscape.Holds(house.id), 1) << "the lookup's hold is the link's lock";
  }
  EXPECT_EQ(landscape.Holds(house.id), 0);
  log.Clear();
  const ObjectId missing = ObjectId::Static(3, 4, 6);
  EXPECT_TRUE(FindWorldObject(missing).IsNull());
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            std::vector<std::string>{"Id " + std::to_string(missing.Encode()) + " not found"});
  landscape.Remove(house);
}

class ArchiveLinksTest : public ArchiveTypesTest {
protected:
  testkit::FakeObjectRegistry registry;
};

TEST_F(ArchiveLinksTest, LinksSaveTheirTargetsIdAndLoadInPassTwo) {
  testkit::FakeObject created(ObjectId(), 6); // saved as 7
  testkit::FakeObject house(ObjectId::Static(3, 4, 5));
  registry.Add(created);
  registry.Add(house);
  LockedObjectLink toCreated(&created);
  LockedObjectLink toHouse(&house);
  LockedObjectLink empty;
  ParamArchiveSave save(1);
  ASSERT_EQ(save.SerializeRef("created", toCreated, 1), 0);
  ASSERT_EQ(save.SerializeRef("house", toHouse, 1), 0);
  ASSERT_EQ(save.SerializeRef("empty", empty, 1), 0);
  EXPECT_FALSE(Has(save, "empty"));

  ParamArchiveLoad load(save);
  LockedObjectLink a, b, c(&house);
  ASSERT_EQ(load.SerializeRef("created", a, 1), 0);
  EXPECT_TRUE(a.IsNull()); // pass 1 reads nothing
  load.SetPass(2);
  ASSERT_EQ(load.SerializeRef("created", a, 1), 0);
  ASSERT_EQ(load.SerializeRef("house", b, 1), 0);
  ASSERT_EQ(load.SerializeRef("empty", c, 1), 0);
  EXPECT_EQ(a.GetLink(), &created);
  EXPECT_EQ(b.GetLink(), &house);
  EXPECT_TRUE(c.IsNull());
  registry.Remove(created);
  registry.Remove(house);
}

TEST_F(ArchiveLinksTest, StoredIdsResolveThroughTheWorld) {
  testkit::FakeObject tank(ObjectId(), 41); // found as 42
  registry.Add(tank);
  const int32_t unloadedHouse = ObjectId::Static(1, 1, 1).Encode();
  struct Case {
    int32_t oid;
    RemoveSoftLinks *target;
    int32_t keptId;
    const char *debug;
  } cases[] = {
      {0, nullptr, 0, nullptr},
      {42, &tank, 0, nullptr},
      {43, nullptr, 0, "Id 43 not found"},
      {unloadedHouse, nullptr, unloadedHouse, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.oid);
    log.Clear();
    ParamArchiveLoad load;
    LoadText(load, "version = 1; class L { oid = " + std::to_string(c.oid) + "; };");
    load.SetPass(2);
    LockedObjectLink link(&tank);
    ASSERT_EQ(load.SerializeRef("L", link, 1), 0);
    EXPECT_EQ(link.GetLink(), c.target);
    if (c.keptId != 0) {
      EXPECT_EQ(link.GetId().Encode(), c.keptId);
    }
    if (c.debug)
      EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{c.debug});
    else
      EXPECT_TRUE(log.Lines(LogChannel::Debug).empty());
  }
  // The landscape loads the house later: the id-only link finds it again.
  ParamArchiveLoad load;
  LoadText(load, "version = 1; class L { oid = " + std::to_string(unloadedHouse) + "; };");
  load.SetPass(2);
  LockedObjectLink link;
  ASSERT_EQ(load.SerializeRef("L", link, 1), 0);
  testkit::FakeObject house{ObjectId(unloadedHouse)};
  registry.Add(house);
  EXPECT_EQ(ObjectIdTraits::FindObject(ObjectId(unloadedHouse)), &house);
  registry.Remove(house);
  registry.Remove(tank);
}

} // namespace

TEST_F(ArchiveTypesTest, SerializeDefOfVectorsAndGameTimes) {
  enum class Start { Other, Default, NaN };
  enum class Expect { Default, Unchanged, Stored };
  struct Case {
    const char *name;
    bool time;        // the game-time form, else the vector form
    const char *text; // the loaded archive; null: a save of version 2
    int32_t pass;
    int32_t minVersion;
    Start start;
    int32_t result; // -1: the structure code
    Expect expect;
    bool written; // saves only
  } cases[] = {
      {"vector, load below minVersion, pass 1", false, "version = 1; v[] = {4, 5, 6};", 1, 2,
       Start::Other, 0, Expect::Default, false},
      {"vector, load below minVersion, pass 2", false, "version = 1; v[] = {4, 5, 6};", 2, 2,
       Start::Other, 0, Expect::Unchanged, false},
      {"vector, save below minVersion", false, nullptr, 0, 3, Start::Other, 0, Expect::Unchanged,
       false},
      {"vector, save equal to the default", false, nullptr, 0, 1, Start::Default, 0,
       Expect::Default, false},
      {"vector, save with a NaN component", false, nullptr, 0, 1, Start::NaN, 0, Expect::Unchanged,
       true},
      {"vector, save of another value", false, nullptr, 0, 1, Start::Other, 0, Expect::Unchanged,
       true},
      {"vector, load present", false, "version = 2; v[] = {4, 5, 6};", 1, 1, Start::Other, 0,
       Expect::Stored, false},
      {"vector, load missing", false, "version = 2;", 1, 1, Start::Other, 0, Expect::Default,
       false},
      {"vector, load missing in pass 2", false, "version = 2;", 2, 1, Start::Other, 0,
       Expect::Unchanged, false},
      {"vector, load of a short array", false, "version = 2; v[] = {4, 5};", 1, 1, Start::Other, -1,
       Expect::Unchanged, false},
      {"time, load below minVersion, pass 1", true, "version = 1; v = 2.5;", 1, 2, Start::Other, 0,
       Expect::Default, false},
      {"time, load below minVersion, pass 2", true, "version = 1; v = 2.5;", 2, 2, Start::Other, 0,
       Expect::Unchanged, false},
      {"time, save below minVersion", true, nullptr, 0, 3, Start::Other, 0, Expect::Unchanged,
       false},
      {"time, save equal to the default", true, nullptr, 0, 1, Start::Default, 0, Expect::Default,
       false},
      {"time, save of another value", true, nullptr, 0, 1, Start::Other, 0, Expect::Unchanged,
       true},
      {"time, load present", true, "version = 2; v = 2.5;", 1, 1, Start::Other, 0, Expect::Stored,
       false},
      {"time, load missing", true, "version = 2;", 1, 1, Start::Other, 0, Expect::Default, false},
  };
  const Vector3 defVector(1, 2, 3);
  const Vector3 otherVector(7, 8, 9);
  const int32_t defTime = 1500;
  const int32_t otherTime = 9000;
  world.SetGameTime(1000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Vector3 vector = c.start == Start::Default ? defVector : otherVector;
    if (c.start == Start::NaN)
      vector.y = std::nanf("");
    int32_t time = c.start == Start::Default ? defTime : otherTime;
    std::unique_ptr<ParamArchiveSave> save;
    std::unique_ptr<ParamArchiveLoad> load;
    ParamArchive *archive;
    if (c.text == nullptr) {
      save = std::make_unique<ParamArchiveSave>(2);
      archive = save.get();
    } else {
      load = std::make_unique<ParamArchiveLoad>();
      LoadText(*load, c.text);
      load->SetPass(c.pass);
      archive = load.get();
    }
    // An earlier failure's context: a missing entry clears it.
    archive->OnError(ParamArchive::NoEntryCode(), "earlier");
    const int32_t result = c.time ? archive->SerializeDef("v", time, c.minVersion, defTime)
                                  : archive->SerializeDef("v", vector, c.minVersion, defVector);
    EXPECT_EQ(c.result < 0 ? ParamArchive::StructureCode() : c.result, result);
    if (c.time) {
      const int32_t expected = c.expect == Expect::Default  ? defTime
                               : c.expect == Expect::Stored ? 3500
                                                            : otherTime;
      EXPECT_EQ(expected, time);
    } else if (c.start != Start::NaN) {
      const Vector3 expected = c.expect == Expect::Default  ? defVector
                               : c.expect == Expect::Stored ? Vector3(4, 5, 6)
                                                            : otherVector;
      EXPECT_EQ(expected.x, vector.x);
      EXPECT_EQ(expected.y, vector.y);
      EXPECT_EQ(expected.z, vector.z);
    }
    if (save != nullptr) {
      EXPECT_EQ(c.written, Has(*save, "v"));
    }
    const bool missing = c.text != nullptr && std::string(c.text) == "version = 2;" && c.pass == 1;
    EXPECT_EQ(missing, GetParamArchiveErrorContext().GetLength() == 0);
  }
}
