// Deep copies of messages by format, and their dumps.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

using testkit::TestComponent;
using testkit::TestOwner;

std::vector<std::string> DumpLines;

// "name(0x..)" with the member's offset in its message.
std::string Place(const char *name, const NetworkMessage &message, const void *member) {
  char text[64];
  std::snprintf(
      text, sizeof(text), "%s(0x%x)", name,
      unsigned(static_cast<const char *>(member) - reinterpret_cast<const char *>(&message)));
  return text;
}

class CopyAndDump : public testkit::ComponentTest {
protected:
  void SetUp() override {
    ComponentTest::SetUp();
    DumpLines.clear();
    SetNetworkDiagLogObserver([](const char *line) { DumpLines.push_back(line); });
  }
  void TearDown() override {
    SetNetworkDiagLogObserver(nullptr);
    ComponentTest::TearDown();
  }

  static NetworkMessageMagazine *Magazine(const char *type, int32_t ammo) {
    auto *magazine = static_cast<NetworkMessageMagazine *>(CreateNetworkMessage(113));
    magazine->type = type;
    magazine->ammo = ammo;
    return magazine;
  }

  TestOwner owner;
  TestComponent server{&owner, true};
};

TEST_F(CopyAndDump, ACopyIsDeepAndKeepsTheHoles) {
  Ref<NetworkMessage> source = CreateNetworkMessage(173);
  auto &info = static_cast<NetworkMessageUpdateWeaponsInfo &>(*source);
  info.unit = {2, 5};
  info.weapons.Add(RefString("M16A4"));
  info.magazines.Resize(3);
  info.magazines[0] = Magazine("a", 1);
  info.magazines[2] = Magazine("c", 3);
  source->SetTime(1234);
  source->SetSize(56);

  Ref<NetworkMessage> copy = CreateNetworkMessage(173);
  server.CopyMessage(copy.GetRef(), source.GetRef(), *MessageFormats[173]);
  auto &copied = static_cast<NetworkMessageUpdateWeaponsInfo &>(*copy);
  EXPECT_EQ(copy->GetTime(), 1234);
  EXPECT_EQ(copy->GetSize(), 56);
  EXPECT_EQ(copied.unit.id, 5);
  ASSERT_EQ(copied.weapons.Size(), 1);
  // Strings are shared, messages are not.
  EXPECT_EQ(copied.weapons[0].Data(), info.weapons[0].Data());
  ASSERT_EQ(copied.magazines.Size(), 3);
  EXPECT_EQ(copied.magazines[1].GetRef(), nullptr);
  for (int32_t i : {0, 2}) {
    SCOPED_TRACE(i);
    ASSERT_NE(copied.magazines[i].GetRef(), nullptr);
    EXPECT_NE(copied.magazines[i].GetRef(), info.magazines[i].GetRef());
    EXPECT_EQ(static_cast<NetworkMessageMagazine &>(*copied.magazines[i]).ammo, i + 1);
  }
  static_cast<NetworkMessageMagazine &>(*copied.magazines[0]).ammo = 99;
  EXPECT_EQ(static_cast<NetworkMessageMagazine &>(*info.magazines[0]).ammo, 1);

  // An absent optional object becomes absent in the copy, releasing what was there.
  Ref<NetworkMessage> cargo = CreateNetworkMessage(42);
  Ref<NetworkMessage> target = CreateNetworkMessage(42);
  Ref<NetworkMessage> old = Magazine("old", 1);
  static_cast<NetworkMessageAddMagazineCargo &>(*target).magazine = old.GetRef();
  server.CopyMessage(target.GetRef(), cargo.GetRef(), *MessageFormats[42]);
  EXPECT_EQ(static_cast<NetworkMessageAddMagazineCargo &>(*target).magazine.GetRef(), nullptr);
  EXPECT_EQ(old->RefCounter(), 1);
}

TEST_F(CopyAndDump, DumpLevelsAndNestedMessages) {
  Ref<NetworkMessage> cargo = CreateNetworkMessage(42);
  cargo->SetTime(2500);
  auto &add = static_cast<NetworkMessageAddMagazineCargo &>(*cargo);
  add.vehicle = {3, 14};
  NetworkMessageContext context(cargo.GetRef(), &server, false);
  const std::string vehicle = Place("vehicle", add, &add.vehicle);
  const std::string magazinePlace = Place("magazine", add, &add.magazine);
  const NetworkMessageMagazine shape;
  const auto place = [&](const char *name, const void *member) {
    return "\t" + Place(name, shape, member);
  };

  struct Case {
    int32_t level;
    bool withMagazine;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {2, false, {"id (time = 2.500)"}},
      {3, false, {"id (time = 2.500)", vehicle + " = 3:14", magazinePlace + ":", "\tNULL"}},
      {3,
       true,
       {"id (time = 2.500)", vehicle + " = 3:14", magazinePlace + ":", "\tid (time = 2.500)",
        place("type", &shape.type) + " = 30Rnd", place("ammo", &shape.ammo) + " = 30",
        place("burstLeft", &shape.burstLeft) + " = 0",
        place("reload", &shape.reload) + " = 0.000000",
        place("reloadDuration", &shape.reloadDuration) + " = 0.000000",
        place("reloadMagazine", &shape.reloadMagazine) + " = 0.000000",
        place("reloadMagazineTotal", &shape.reloadMagazineTotal) + " = 0.000000",
        place("creator", &shape.creator) + " = 0", place("id", &shape.id) + " = 0"}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(testing::Message() << test.level << " " << test.withMagazine);
    NetworkMessageMagazine *magazine = test.withMagazine ? Magazine("30Rnd", 30) : nullptr;
    if (magazine != nullptr)
      magazine->SetTime(2500);
    static_cast<NetworkMessageAddMagazineCargo &>(*cargo).magazine = magazine;
    DumpLines.clear();
    log.Clear();
    RearmNetworkDiagLog();
    server.DumpMessage(context, *MessageFormats[42], test.level, RefString());
    EXPECT_EQ(DumpLines, test.lines);
    // Only the per-frame header reaches the log.
    EXPECT_EQ(log.Lines(testkit::LogChannel::Report),
              std::vector<std::string>{"Network simulation, time = 0.000"});
  }
}

TEST_F(CopyAndDump, DumpShowsArraysElementByElement) {
  Ref<NetworkMessage> source = CreateNetworkMessage(173);
  auto &info = static_cast<NetworkMessageUpdateWeaponsInfo &>(*source);
  info.weapons.Add(RefString("M16A4"));
  info.weapons.Add(RefString("M9"));
  info.magazines.Resize(2);
  info.magazines[1] = Magazine("b", 2);
  NetworkMessageContext context(source.GetRef(), &server, false);
  server.DumpMessage(context, *MessageFormats[173], 4, RefString("\t"));
  ASSERT_GE(DumpLines.size(), 8u);
  EXPECT_EQ(DumpLines[0], "\tid (time = 0.000)");
  EXPECT_EQ(DumpLines[2], "\t" + Place("weapons", info, &info.weapons) + ":");
  EXPECT_EQ(DumpLines[3], "\t\tItem 0 = M16A4");
  EXPECT_EQ(DumpLines[4], "\t\tItem 1 = M9");
  EXPECT_EQ(DumpLines[6], "\t\tItem 1:");
  EXPECT_EQ(DumpLines[7], "\t\t\tid (time = 0.000)");
}

} // namespace
