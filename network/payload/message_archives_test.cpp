#include "network/payload/message_archives.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "core/platform/class_entry.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_archive.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/payload_formats_fixture.h"
#include "script/game_state.h"

namespace {

// The types a game saves, in type order.
const int32_t SavableTypes[] = {10,  40,  41,  42,  43,  44,  45,  46,  83,  113, 142,
                                178, 204, 213, 214, 215, 216, 217, 218, 223, 231, 232,
                                235, 248, 249, 251, 253, 254, 255, 264, 265, 266};

// Gives every bound member of the message a value that differs from its default; nested
// members get a filled message of their type.
void Fill(NetworkMessage &message, int32_t type, int32_t seed) {
  const NetworkMessageFormatBase &format = *MessageFormats[type];
  EXPECT_GT(format.NItems(), 0) << "the formats are registered";
  for (int32_t i = 0; i < format.NItems(); ++i) {
    const NetworkMessageItemMember &member = format.GetItem(i).member;
    if (!member.IsBound())
      continue;
    void *value = member.access(message);
    const int32_t n = seed * 100 + i + 1;
    switch (member.type) {
    case DataBool:
      *static_cast<bool *>(value) = !*format.GetItem(i).defValue.GetBool();
      break;
    case DataInt:
      *static_cast<int32_t *>(value) = n;
      break;
    case DataFloat:
      *static_cast<float *>(value) = float(n) + 0.25f;
      break;
    case DataString:
      *static_cast<RefString *>(value) = RefString(("text" + std::to_string(n)).c_str());
      break;
    case DataVector:
      *static_cast<Vector3 *>(value) = Vector3(float(n), -1.5f, 2.75f);
      break;
    case DataMatrix: {
      Matrix3 m;
      m.SetDirection(Vector3(0, 0, float(n)));
      m.SetUp(Vector3(0, 1, 0.5f));
      m.SetAside(Vector3(-1, 0, 0));
      *static_cast<Matrix3 *>(value) = m;
      break;
    }
    case DataRef:
      *static_cast<NetworkId *>(value) = NetworkId{2 + n % 3, n};
      break;
    case DataBytes: {
      auto &bytes = *static_cast<AutoArray<uint8_t> *>(value);
      bytes.Add(0);
      bytes.Add(uint8_t(n));
      bytes.Add(255);
      break;
    }
    case DataIntArray: {
      auto &ints = *static_cast<AutoArray<int32_t> *>(value);
      ints.Add(n);
      ints.Add(-n);
      break;
    }
    case DataObject:
    case DataOptionalObject: {
      Ref<NetworkMessage> nested = CreateNetworkMessage(member.nestedType);
      Fill(*nested, member.nestedType, seed + 1);
      *static_cast<Ref<NetworkMessage> *>(value) = nested;
      break;
    }
    default:
      ADD_FAILURE() << "no filler for data type " << int(member.type);
    }
  }
}

class MessageArchiveTest : public configtest::ConfigTest {
protected:
  testkit::InstalledFormats formats;
  MessageArchiveTest() { InstallParamClassDbHook(); }

  static std::string Text(ParamArchiveSave &save) {
    QOStrStream out;
    EXPECT_TRUE(save.Save(out, false));
    return std::string(out.GetData(), size_t(out.GetLength()));
  }
  // Loads the text into `load` (pass 1).
  static void Load(ParamArchiveLoad &load, const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_TRUE(load.Load(in, false));
    load.SetPass(1);
  }
  static bool Has(ParamArchive &archive, const char *name) {
    ClassEntry *found = archive.GetEntryObject()->FindEntry(name);
    delete found;
    return found != nullptr;
  }
  // A saved archive whose "initMessages" holds, per entry, a "Message" of that "type" (-1: an
  // item without "Message").
  static std::string StoredList(const std::vector<int32_t> &types, int32_t items) {
    ParamArchiveSave save(1);
    ParamArchive list;
    EXPECT_TRUE(save.OpenSubclass("initMessages", list));
    list.Serialize("items", items, 1);
    for (size_t i = 0; i < types.size(); ++i) {
      ParamArchive item, message, body;
      EXPECT_TRUE(list.OpenSubclass(("Item" + std::to_string(i)).c_str(), item));
      if (types[i] != -1) {
        EXPECT_TRUE(item.OpenSubclass("Message", message));
        int32_t type = types[i];
        message.Serialize("type", type, 1);
        EXPECT_TRUE(message.OpenSubclass("MsgBody", body));
        RefString name("v");
        body.Serialize("name", name, 1);
        message.CloseSubclass(body);
        item.CloseSubclass(message);
      }
      list.CloseSubclass(item);
    }
    save.CloseSubclass(list);
    return Text(save);
  }
};

TEST_F(MessageArchiveTest, EverySavableTypeSavesLoadsAndSavesTheSameText) {
  AutoArray<InitMessageRecord> list;
  int32_t seed = 0;
  for (int32_t type : SavableTypes) {
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    ASSERT_TRUE(message.NotNull());
    EXPECT_TRUE(message->CanSerialize()) << type;
    Fill(*message, type, seed++);
    InitMessageRecord &record = list[list.Append()];
    record.type = type;
    record.message = message;
  }
  // A type that cannot be saved is left out of the save.
  InitMessageRecord &login = list[list.Append()];
  login.type = 7;
  login.message = CreateNetworkMessage(7);
  EXPECT_FALSE(login.message->CanSerialize());

  ParamArchiveSave first(1);
  ASSERT_EQ(SerializeInitMessages(first, list), 0);
  const std::string text = Text(first);

  ParamArchiveLoad load;
  Load(load, text);
  AutoArray<InitMessageRecord> loaded;
  ASSERT_EQ(SerializeInitMessages(load, loaded), 0);
  ASSERT_EQ(loaded.Size(), int32_t(std::size(SavableTypes)));
  for (int32_t i = 0; i < loaded.Size(); ++i) {
    EXPECT_EQ(loaded[i].type, SavableTypes[i]);
    EXPECT_EQ(loaded[i].message->GetNMType(), SavableTypes[i]);
  }
  const auto &weapon = static_cast<NetworkMessageAddWeaponCargo &>(*loaded[1].message);
  const auto &original = static_cast<NetworkMessageAddWeaponCargo &>(*list[1].message);
  EXPECT_EQ(weapon.vehicle.id, original.vehicle.id);
  EXPECT_STREQ(weapon.weapon.Data(), original.weapon.Data());
  const auto &variable = static_cast<NetworkMessagePublicVariable &>(*loaded[0].message);
  ASSERT_EQ(variable.value.Size(), 3);
  EXPECT_EQ(variable.value[2], 255);

  ParamArchiveSave second(1);
  ASSERT_EQ(SerializeInitMessages(second, loaded), 0);
  EXPECT_EQ(Text(second), text);
}

TEST_F(MessageArchiveTest, OnlySavableTypesLoadAndCountsAreChecked) {
  struct Case {
    const char *what;
    std::vector<int32_t> types;
    int32_t items;
    int32_t result; // 0, or -1 for the structure code
    std::vector<int32_t> loaded;
  } cases[] = {
      {"login", {7}, 1, 0, {}},
      {"reserved id", {205}, 1, 0, {}},
      {"id outside the table", {301}, 1, 0, {}},
      {"negative id", {-7}, 1, 0, {}},
      {"savable between others", {7, 10, 205, 10}, 4, 0, {10, 10}},
      {"item without message", {-1, 10}, 2, 0, {10}},
      {"count beyond the items", {10}, 5, -1, {99}},
      {"negative count", {10}, -1, -1, {99}},
      {"fewer counted than stored", {10, 10}, 1, 0, {10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ParamArchiveLoad load;
    Load(load, StoredList(c.types, c.items));
    AutoArray<InitMessageRecord> list;
    InitMessageRecord &old = list[list.Append()];
    old.type = 99;
    const int32_t result = SerializeInitMessages(load, list);
    EXPECT_EQ(result, c.result == 0 ? 0 : ParamArchive::StructureCode());
    std::vector<int32_t> types;
    for (int32_t i = 0; i < list.Size(); ++i)
      types.push_back(list[i].type);
    EXPECT_EQ(types, c.loaded);
  }

  // An empty list writes no class; loading without the class empties the list.
  AutoArray<InitMessageRecord> list;
  ParamArchiveSave save(1);
  ASSERT_EQ(SerializeInitMessages(save, list), 0);
  EXPECT_FALSE(Has(save, "initMessages"));
  ParamArchiveLoad load;
  Load(load, Text(save));
  list[list.Append()].type = 99;
  ASSERT_EQ(SerializeInitMessages(load, list), 0);
  EXPECT_EQ(list.Size(), 0);
}

TEST_F(MessageArchiveTest, NetworkIdsInMessageBodies) {
  struct Case {
    const char *what;
    int32_t version;
    NetworkId id;
    bool creator, number; // which entries are written
  } cases[] = {
      {"number 0", 1, {5, 0}, true, false},
      {"static object", 1, {1, 77}, true, true},
      {"no identity", 1, {0, 12}, false, false},
      {"object status file", 0x10001, {5, 6}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Ref<NetworkMessage> message = CreateNetworkMessage(204);
    auto &destructed = static_cast<NetworkMessageStaticObjectDestructed &>(*message);
    destructed.object = c.id;
    ParamArchiveSave save(c.version);
    ParamArchive stored;
    ASSERT_TRUE(save.OpenSubclass("m", stored));
    ASSERT_EQ(message->Serialize(stored), 0);
    ParamArchive body, object;
    ASSERT_TRUE(stored.OpenSubclass("MsgBody", body));
    const bool written = Has(body, "object") && body.OpenSubclass("object", object);
    EXPECT_EQ(written && Has(object, "creator"), c.creator);
    EXPECT_EQ(written && Has(object, "id"), c.number);

    ParamArchiveLoad load;
    Load(load, Text(save));
    ParamArchive again;
    ASSERT_TRUE(load.OpenSubclass("m", again));
    Ref<NetworkMessage> back = CreateNetworkMessage(204);
    static_cast<NetworkMessageStaticObjectDestructed &>(*back).object = NetworkId{9, 9};
    ASSERT_EQ(back->Serialize(again), 0);
    const NetworkId got = static_cast<NetworkMessageStaticObjectDestructed &>(*back).object;
    const NetworkId expected = c.creator ? c.id : NetworkId{9, 9};
    EXPECT_EQ(got.creator, expected.creator);
    EXPECT_EQ(got.id, expected.id);
  }
}

TEST_F(MessageArchiveTest, MembersThatAreNotWrittenOrNotRead) {
  // A cargo message whose vehicle has no identity holds only "weapon".
  Ref<NetworkMessage> cargo = CreateNetworkMessage(40);
  static_cast<NetworkMessageAddWeaponCargo &>(*cargo).weapon = RefString("M16");
  ParamArchiveSave save(1);
  ParamArchive stored, body;
  ASSERT_TRUE(save.OpenSubclass("m", stored));
  ASSERT_EQ(cargo->Serialize(stored), 0);
  ASSERT_TRUE(stored.OpenSubclass("MsgBody", body));
  EXPECT_EQ(body.GetEntryObject()->GetEntryCount(), 1);
  EXPECT_TRUE(Has(body, "weapon"));

  // An empty value block writes no "value" and loads as an empty block.
  Ref<NetworkMessage> variable = CreateNetworkMessage(10);
  ParamArchive storedVariable, variableBody;
  ASSERT_TRUE(save.OpenSubclass("v", storedVariable));
  ASSERT_EQ(variable->Serialize(storedVariable), 0);
  ASSERT_TRUE(storedVariable.OpenSubclass("MsgBody", variableBody));
  EXPECT_FALSE(Has(variableBody, "value"));

  // A dropped backpack whose orientation lacks "aside" keeps its orientation, takes "pos".
  ParamArchive backpack, backpackBody, orient, dir, up;
  ASSERT_TRUE(save.OpenSubclass("b", backpack));
  int32_t type = 251;
  backpack.Serialize("type", type, 1);
  ASSERT_TRUE(backpack.OpenSubclass("MsgBody", backpackBody));
  Vector3 pos(1, 2, 3), axis(0, 0, 1);
  backpackBody.Serialize("pos", pos, 1);
  ASSERT_TRUE(backpackBody.OpenSubclass("orient", orient));
  orient.Serialize("dir", axis, 1);
  orient.Serialize("up", axis, 1);
  backpackBody.CloseSubclass(orient);
  backpack.CloseSubclass(backpackBody);
  save.CloseSubclass(backpack);

  ParamArchiveLoad load;
  Load(load, Text(save));
  ParamArchive loadedVariable;
  ASSERT_TRUE(load.OpenSubclass("v", loadedVariable));
  Ref<NetworkMessage> back = CreateNetworkMessage(10);
  static_cast<NetworkMessagePublicVariable &>(*back).value.Add(4);
  ASSERT_EQ(back->Serialize(loadedVariable), 0);
  EXPECT_EQ(static_cast<NetworkMessagePublicVariable &>(*back).value.Size(), 0);

  ParamArchive loadedBackpack;
  ASSERT_TRUE(load.OpenSubclass("b", loadedBackpack));
  Ref<NetworkMessage> drop = CreateNetworkMessage(251);
  auto &dropped = static_cast<NetworkMessageDropBackpack &>(*drop);
  Matrix3 before;
  before.SetDirection(Vector3(1, 0, 0));
  before.SetUp(Vector3(0, 1, 0));
  before.SetAside(Vector3(0, 0, -1));
  dropped.orient = before;
  ASSERT_EQ(drop->Serialize(loadedBackpack), 0);
  EXPECT_EQ(dropped.pos.z, 3.0f);
  EXPECT_EQ(dropped.orient.Direction().x, 1.0f) << "the orientation stays";
  EXPECT_EQ(dropped.orient.Aside().z, -1.0f);
  EXPECT_EQ(LoadStoredMessage(loadedBackpack)->GetNMType(), 251);

  // An archive older than the first version writes nothing at all.
  ParamArchiveSave old(0);
  ParamArchive oldStored;
  ASSERT_TRUE(old.OpenSubclass("m", oldStored));
  ASSERT_EQ(cargo->Serialize(oldStored), 0);
  EXPECT_EQ(oldStored.GetEntryObject()->GetEntryCount(), 0);
}

TEST_F(MessageArchiveTest, PublicVariableEventHandlers) {
  GameState state;
  AutoArray<PublicVariableEventHandler> handlers;
  handlers[handlers.Append()].name = RefString("score");
  PublicVariableEventHandler &second = handlers[handlers.Append()];
  second.name = RefString("flag");
  // A value of another type than code stands for what a crafted save could hold.
  second.code = GameValue(RefString("not code"));

  ParamArchiveSave save(1, &state);
  ASSERT_EQ(SerializePublicVariableEventHandlers(save, handlers), 0);
  ParamArchiveLoad load;
  Load(load, Text(save));
  load.SetParams(&state);
  AutoArray<PublicVariableEventHandler> loaded;
  ASSERT_EQ(SerializePublicVariableEventHandlers(load, loaded), 0);
  ASSERT_EQ(loaded.Size(), 2);
  EXPECT_STREQ(loaded[0].name.Data(), "score");
  EXPECT_FALSE(loaded[0].code.HasData());
  EXPECT_STREQ(loaded[1].name.Data(), "flag");
  EXPECT_FALSE(loaded[1].code.HasData()) << "a value that is not code is dropped";

  // A damaged count leaves the handlers as they were.
  ParamArchiveSave damaged(1);
  ParamArchive list;
  ASSERT_TRUE(damaged.OpenSubclass("PublicVariableEventHandlers", list));
  int32_t items = 3;
  list.Serialize("items", items, 1);
  damaged.CloseSubclass(list);
  ParamArchiveLoad loadDamaged;
  Load(loadDamaged, Text(damaged));
  EXPECT_EQ(SerializePublicVariableEventHandlers(loadDamaged, loaded),
            ParamArchive::StructureCode());
  EXPECT_EQ(loaded.Size(), 2);
}

TEST_F(MessageArchiveTest, AHandWrittenSaveLoads) {
  // The text form of a save, as written by hand: a cargo message, a login between (never
  // loaded) and a waypoint with its nested waypoint and effects.
  const std::string text =
      "version=1;\n"
      "class initMessages\n"
      "{\n"
      "	items=3;\n"
      "	class Item0\n"
      "	{\n"
      "		class Message\n"
      "		{\n"
      "			type=40;\n"
      "			class MsgBody\n"
      "			{\n"
      "				class vehicle\n"
      "				{\n"
      "					creator=2;\n"
      "					id=5;\n"
      "				};\n"
      "				weapon=\"M16\";\n"
      "			};\n"
      "		};\n"
      "	};\n"
      "	class Item1\n"
      "	{\n"
      "		class Message\n"
      "		{\n"
      "			type=7;\n"
      "		};\n"
      "	};\n"
      "	class Item2\n"
      "	{\n"
      "		class Message\n"
      "		{\n"
      "			type=213;\n"
      "			class MsgBody\n"
      "			{\n"
      "				index=1;\n"
      "				class waypoint\n"
      "				{\n"
      "					type=83;\n"
      "					class MsgBody\n"
      "					{\n"
      "						position[]={1,2,3};\n"
      "						synchronizations[]={4,5};\n"
      "						class effects\n"
      "						{\n"
      "							type=178;\n"
      "							class MsgBody\n"
      "							{\n"
      "								title=\"t\";\n"
      "							};\n"
      "						};\n"
      "					};\n"
      "				};\n"
      "			};\n"
      "		};\n"
      "	};\n"
      "};\n"
      "class PublicVariableEventHandlers\n"
      "{\n"
      "	items=1;\n"
      "	class Item0\n"
      "	{\n"
      "		name=\"score\";\n"
      "	};\n"
      "};\n";
  ParamArchiveLoad load;
  Load(load, text);
  AutoArray<InitMessageRecord> list;
  ASSERT_EQ(SerializeInitMessages(load, list), 0);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list[0].type, 40);
  const auto &cargo = static_cast<NetworkMessageAddWeaponCargo &>(*list[0].message);
  EXPECT_EQ(cargo.vehicle.creator, 2);
  EXPECT_EQ(cargo.vehicle.id, 5);
  EXPECT_STREQ(cargo.weapon.Data(), "M16");
  EXPECT_EQ(list[1].type, 213);
  const auto &create = static_cast<NetworkMessageWaypointCreate &>(*list[1].message);
  EXPECT_EQ(create.index, 1);
  ASSERT_TRUE(create.waypoint.NotNull());
  const auto &waypoint = static_cast<NetworkMessageWaypoint &>(*create.waypoint);
  EXPECT_EQ(waypoint.position.y, 2.0f);
  ASSERT_EQ(waypoint.synchronizations.Size(), 2);
  EXPECT_EQ(waypoint.synchronizations[1], 5);
  ASSERT_TRUE(waypoint.effects.NotNull());
  EXPECT_STREQ(static_cast<NetworkMessageEffects &>(*waypoint.effects).title.Data(), "t");

  ParamArchiveLoad handlers;
  Load(handlers, text);
  AutoArray<PublicVariableEventHandler> loaded;
  EXPECT_EQ(SerializePublicVariableEventHandlers(handlers, loaded), ParamArchive::NoEntryCode())
      << "a handler without its code is a damaged save";
  EXPECT_EQ(loaded.Size(), 0);
}

} // namespace
