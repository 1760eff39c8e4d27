#include "config/param_class.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_test_fixture.h"
#include "config/evaluator.h"
#include "config/param_file.h"
#include "config/param_value.h"

namespace {

using configtest::ConfigTest;
using testkit::LogChannel;

using Strings = std::vector<std::string>;

// cfg { outerOnly; Vehicle { maxSpeed, fuel }; Car : Vehicle { fuel }; Tank : Car { speed,
// Turret { gunner } } }
class ParamClassTest : public ConfigTest {
protected:
  ParamClassTest() {
    file.SetName("cfg");
    file.Add("outerOnly", 1);
    vehicle = file.AddClass("Vehicle");
    vehicle->Add("maxSpeed", 100);
    vehicle->Add("fuel", 1);
    car = file.AddClass("Car");
    car->SetBase(vehicle);
    car->Add("fuel", 2);
    tank = file.AddClass("Tank");
    tank->SetBase(car);
    tank->Add("speed", 60);
    turret = tank->AddClass("Turret");
    turret->Add("gunner", "g");
    log.Clear();
  }

  static Strings Names(const ParamClass &c) {
    Strings names;
    for (int32_t i = 0; i < c.GetEntryCount(); ++i)
      names.push_back(c.GetEntry(i)->GetName().Data());
    return names;
  }

  ParamFile file;
  ParamClass *vehicle = nullptr;
  ParamClass *car = nullptr;
  ParamClass *tank = nullptr;
  ParamClass *turret = nullptr;
};

TEST_F(ParamClassTest, LookupTable) {
  struct Case {
    const char *name;
    bool parents;
    const char *foundName; // null: not found
    const char *holder;
    int32_t value;
  };
  const Case cases[] = {
      {"SPEED", false, "speed", "Tank", 60},      {"maxspeed", false, "maxSpeed", "Vehicle", 100},
      {"fuel", false, "fuel", "Car", 2},          {"outerOnly", false, nullptr, nullptr, 0},
      {"outerOnly", true, "outerOnly", "cfg", 1}, {"Vehicle", true, "Vehicle", "Vehicle", 0},
      {"missing", true, nullptr, nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.parents ? " with parents" : ""));
    ParamEntryRef found = tank->FindEntry(c.name, c.parents, true);
    if (c.foundName == nullptr) {
      EXPECT_TRUE(found.IsNull());
      continue;
    }
    ASSERT_TRUE(found.NotNull());
    EXPECT_STREQ(found->GetName().Data(), c.foundName);
    EXPECT_STREQ(found.GetHolder()->GetName().Data(), c.holder);
    if (!found->IsClass()) {
      EXPECT_EQ(found->GetInt(), c.value);
    }
  }
  // Without bases only the class itself.
  EXPECT_TRUE(tank->FindEntryNoInheritance("fuel").IsNull());
  EXPECT_TRUE(tank->FindEntryNoInheritance("Speed").NotNull());
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamClassTest, MissingEntryGivesTheErrorEntryThatKeepsWarning) {
  ParamEntryRef armor = *tank >> "armor";
  EXPECT_EQ(armor.GetEntry(), GetParamEntryError());
  EXPECT_TRUE(armor->IsError());
  EXPECT_EQ(log.Transcript(), Strings{"WarningLevel: No entry 'cfg/Tank.armor'."});
  log.Clear();
  ParamEntryRef deeper = armor >> "x";
  EXPECT_TRUE(deeper->IsError());
  EXPECT_EQ(deeper->GetInt(), 0);
  EXPECT_EQ(deeper->GetEntryCount(), 0);
  EXPECT_EQ(log.Transcript(),
            (Strings{"WarningLevel: No entry '.x'.", "WarningLevel: '/' is not a value"}));
  // A chain through the file.
  log.Clear();
  EXPECT_EQ((file >> "Tank" >> "Turret" >> "gunner")->GetValue().Data(), std::string("g"));
  EXPECT_TRUE(log.Entries().empty());
  // An empty handle goes on as the error entry.
  EXPECT_TRUE((ParamEntryRef() >> "x")->IsError());
}

TEST_F(ParamClassTest, PathsStopAtTheLastClass) {
  struct Case {
    const char *path;
    const char *reached;
  };
  const Case cases[] = {
      {"Tank/Turret/gunner", "Turret"},
      {"Tank/Turret", "Turret"},
      {"tank/turret/", "Turret"},
      {"Tank/speed", "Tank"},
      {"Tank/nothing/Turret", "Tank"},
      {"Tank", "Tank"},
      {"", "cfg"},
      {"/Tank", "cfg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    ParamEntryRef reached = file.FindEntryPath(c.path);
    ASSERT_TRUE(reached.NotNull());
    EXPECT_STREQ(reached->GetName().Data(), c.reached);
  }
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamClassTest, GetClassOfAValueWarns) {
  ParamEntryRef found = tank->GetClass("turret");
  EXPECT_EQ(found.GetEntry(), turret);
  ParamEntryRef value = tank->GetClass("speed");
  EXPECT_TRUE(value->IsError());
  ParamEntryRef missing = tank->GetClass("nothing");
  EXPECT_TRUE(missing->IsError());
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            (Strings{"No section 'speed' in 'Tank'", "No section 'nothing' in 'Tank'"}));
}

TEST_F(ParamClassTest, ContextPaths) {
  EXPECT_STREQ(turret->GetContext("gunner").Data(), "cfg/Tank/Turret.gunner");
  EXPECT_STREQ(turret->GetContext().Data(), "cfg/Tank/Turret/");
  EXPECT_STREQ(file.GetContext().Data(), "cfg/");
  EXPECT_STREQ((*turret >> "gunner")->GetContext().Data(), "gunner/");
  EXPECT_STREQ(ParamClass::GetContext(nullptr, nullptr).Data(), "");
  EXPECT_TRUE(ParamClass::GetContext(nullptr, nullptr).IsNull());
  const std::string longName(600, 'n');
  ParamClass *deep = turret->AddClass(longName.c_str());
  const RefString context = deep->GetContext("m");
  EXPECT_EQ(context.GetLength(), 511);
  EXPECT_EQ(std::string(context.Data()), ("cfg/Tank/Turret/" + longName).substr(0, 511));
}

TEST_F(ParamClassTest, AddingKeepsOrFlagsPlaces) {
  ParamClass *c = file.AddClass("C");
  c->Add("a", 1);
  c->Add("b", 2.0f);
  c->Add("c", "x");
  c->Add("a", 5);    // keeps its place
  c->Add("B", 3.0f); // re-appended at the end, with the new name
  c->Add("C", "y");  // a text keeps its place
  EXPECT_EQ(Names(*c), (Strings{"a", "c", "B"}));
  EXPECT_EQ((*c >> "a")->GetInt(), 5);
  EXPECT_EQ((*c >> "b")->GetFloat(), 3.0f);
  EXPECT_STREQ((*c >> "c")->GetValue().Data(), "y");
  // A class over a value name: null and nothing added.
  EXPECT_EQ(c->AddClass("a"), nullptr);
  EXPECT_EQ(c->GetEntryCount(), 3);
  // A class of an existing name is that class.
  ParamClass *sub = c->AddClass("Sub");
  EXPECT_EQ(c->AddClass("SUB"), sub);
  EXPECT_EQ(sub->ParentClass(), c);
  // An array of an existing array name is that array, emptied.
  ParamEntryRef array = c->AddArray("arr");
  array->AddValue(1);
  ParamEntryRef again = c->AddArray("ARR");
  EXPECT_EQ(again.GetEntry(), array.GetEntry());
  EXPECT_EQ(again->GetSize(), 0);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamClassTest, HandlesAndLinksHoldLocks) {
  const int32_t carLocks = car->GetLockCount(); // Tank's base link
  EXPECT_EQ(carLocks, 1);
  {
    ParamEntryRef first = file >> "Car";
    ParamEntryRef copy = first;
    ParamEntryRef moved = std::move(copy);
    EXPECT_EQ(car->GetLockCount(), carLocks + 2);
    first = ParamEntryRef();
    EXPECT_EQ(car->GetLockCount(), carLocks + 1);
  }
  EXPECT_EQ(car->GetLockCount(), carLocks);
  // A value's handle locks the class holding it.
  const int32_t tankLocks = tank->GetLockCount();
  {
    ParamEntryRef speed = *tank >> "speed";
    EXPECT_EQ(tank->GetLockCount(), tankLocks + 1);
  }
  EXPECT_EQ(tank->GetLockCount(), tankLocks);
  // Nested classes and the base chain; Vehicle is locked by Car's base link already.
  tank->LockRecursive();
  EXPECT_EQ(turret->GetLockCount(), 1);
  EXPECT_EQ(vehicle->GetLockCount(), 2);
  tank->UnlockRecursive();
  EXPECT_EQ(turret->GetLockCount(), 0);
  EXPECT_EQ(vehicle->GetLockCount(), 1);
  EXPECT_TRUE(tank->IsDerivedFrom(*vehicle));
  EXPECT_FALSE(vehicle->IsDerivedFrom(*tank));
  EXPECT_EQ(tank->GetBase().GetEntry(), car);
  EXPECT_EQ(turret->GetParent().GetEntry(), tank);
  EXPECT_TRUE(file.GetParent().IsNull());
}

TEST_F(ParamClassTest, DeletingAClassUnlinksItsSubtree) {
  ParamClass *derived = turret->AddClass("Derived");
  derived->SetBase(car);
  const int32_t carLocks = car->GetLockCount();
  file.Delete("TANK");
  EXPECT_EQ(car->GetLockCount(), carLocks - 2);
  EXPECT_EQ(Names(file), (Strings{"outerOnly", "Vehicle", "Car"}));
  file.Delete("nothing");
  EXPECT_EQ(file.GetEntryCount(), 3);
}

TEST_F(ParamClassTest, ClearingAFileForgetsEverything) {
  // A base that comes after its user in the file.
  ParamClass *late = file.AddClass("Late");
  vehicle->SetBase(late);
  file.SetEvaluator(new Evaluator());
  file.Clear();
  EXPECT_EQ(file.GetEntryCount(), 0);
  EXPECT_TRUE(file.GetName().IsNull());
  EXPECT_EQ(file.GetEvaluator(), nullptr);
}

TEST_F(ParamClassTest, MarkersAreNoClassesToUse) {
  ParamClass *declared = file.AddClass("Fwd", false, true);
  ASSERT_NE(declared, nullptr);
  EXPECT_FALSE(declared->IsDefined());
  auto *deleted = new ParamClassDelete("Gone");
  deleted->SetParent(&file);
  file.AddEntry(deleted);
  EXPECT_TRUE(deleted->IsDelete());
  EXPECT_EQ(declared->GetEntryCount(), 0);
  EXPECT_TRUE(declared->GetEntry(0)->IsError());
  EXPECT_TRUE((*deleted >> "x")->IsError());
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            (Strings{"class 'cfg/Fwd/' is not defined", "class 'cfg/Fwd/' is not defined",
                     "class 'cfg/Gone/' is not defined ('x' accessed)"}));
}

TEST_F(ParamClassTest, EntryIndexOutOfRangeGivesTheErrorEntry) {
  EXPECT_TRUE(tank->GetEntry(2)->IsError());
  EXPECT_TRUE(tank->GetEntry(-1)->IsError());
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (Strings{"Array index out of range", "Array index out of range"}));
}

// Accepts only entries whose name starts with the letter given, and records what it saw.
class PrefixVisitor final : public IParamVisibleTest {
public:
  explicit PrefixVisitor(char first) : _first(first) {}
  bool IsRootVisible(const ParamEntry &) const override { return true; }
  bool IsEntryVisible(const ParamClass &holder, const ParamEntry &entry) const override {
    seen.push_back(std::string(holder.GetName().Data()) + "." + entry.GetName().Data());
    return entry.GetName().Data()[0] == _first;
  }
  mutable Strings seen;

private:
  char _first;
};

TEST_F(ParamClassTest, VisitorSearchGoesAlongBasesThenParents) {
  car->Add("outerOnly", 7);
  PrefixVisitor refuseAll('?');
  EXPECT_FALSE(turret->FindEntryVisitor("outerOnly", refuseAll));
  // Turret has no base, so the search goes to Tank, whose base chain ends in Vehicle, whose
  // parent is the file.
  EXPECT_EQ(refuseAll.seen, (Strings{"Car.outerOnly", "cfg.outerOnly"}));
  PrefixVisitor accept('o');
  EXPECT_TRUE(turret->FindEntryVisitor("outerOnly", accept));
  EXPECT_EQ(accept.seen, Strings{"Car.outerOnly"});
  // A filter that refuses an entry makes FindEntry go on along the bases.
  vehicle->Add("fuelTank", 3);
  car->Add("FUELTANK", 4);
  PrefixVisitor lower('f');
  EXPECT_EQ(tank->FindEntry("fueltank", lower)->GetInt(), 3);
}

TEST_F(ParamClassTest, SetFileReachesNestedValuesAndMemoryIsCounted) {
  ParamValueText *text = new ParamValueText("t");
  turret->AddEntry(text);
  file.SetFile(&file);
  EXPECT_EQ(text->GetFile(), &file);
  EXPECT_GT(file.GetMemoryUsed(), sizeof(ParamClass) * 4);
  tank->Reserve(100);
  tank->Compact();
  EXPECT_EQ((*tank >> "speed")->GetInt(), 60);
}

} // namespace
