// The registry, the generated catalogue (formats, classes, binders, factory), the static format
// objects and the generator. Known answers are typed from the catalogue's description, not
// taken from messages.tsv.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message.h"
#include "network/messages/network_message_format.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

const char *const DataTypeNames[] = {"Bool",
                                     "Int",
                                     "Int64",
                                     "Float",
                                     "String",
                                     "Bytes",
                                     "Time",
                                     "Vector",
                                     "Matrix",
                                     "BoolArray",
                                     "IntArray",
                                     "FloatArray",
                                     "StringArray",
                                     "Sentence",
                                     "Object",
                                     "ObjectArray",
                                     "OptionalObject",
                                     "Ref",
                                     "RefArray",
                                     "TypedValue",
                                     "Int64Array",
                                     "MatrixRaw",
                                     "Record16Array",
                                     "LocalizedString",
                                     "LocalizedStringArray"};
const char *const CompressionNames[] = {
    "None",  "Unsigned",   "Signed",      "MoveName", "Unit", "UnitDouble", "SignedUnit",
    "Angle", "UnitVarint", "AngleVarint", "Position", "?",    "Orientation"};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

// The default in the notation of the catalogue's description.
std::string DefaultText(const NetworkTypedValue &value) {
  if (!value.HasStorage())
    return "-";
  switch (value.GetType()) {
  case DataBool:
    return *value.GetBool() ? "true" : "false";
  case DataInt:
    return Number(*value.GetInt());
  case DataInt64:
    return Number(double(*value.GetInt64()));
  case DataTime:
    return Number(*value.GetTime());
  case DataFloat:
    return Number(*value.GetFloat());
  case DataString:
    return value.GetString()->IsNull() ? "empty"
                                       : '"' + std::string(value.GetString()->Data()) + '"';
  case DataVector: {
    const Vector3 &v = *value.GetVector();
    return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
  }
  case DataMatrix: {
    const Matrix3 &m = *value.GetMatrix();
    for (int row = 0; row < 3; row++)
      for (int column = 0; column < 3; column++)
        if (m.Get(row, column) != (row == column ? 1.0f : 0.0f))
          return "matrix";
    return "identity";
  }
  case DataRef:
    return "{" + Number(value.GetRef()->creator) + ", " + Number(value.GetRef()->id) + "}";
  case DataObject:
  case DataObjectArray:
  case DataOptionalObject:
    return "type " + Number(*value.GetNested());
  case DataLocalizedString:
    return value.GetLocalizedString()->text.IsNull() ? "empty" : "text";
  default:
    return "empty"; // arrays and byte blocks start empty
  }
}

std::string ItemText(const NetworkMessageFormatItem &item) {
  const int32_t type = item.defValue.GetType();
  const int32_t code = item.defValue.GetCompression();
  return std::string(item.name.Data()) + ":" +
         (IsNetworkDataType(type) ? DataTypeNames[type] : "?") + ":" +
         (code >= 0 && code <= 12 ? CompressionNames[code] : "?") + ":" +
         DefaultText(item.defValue);
}

std::string FormatText(const NetworkMessageFormatBase &format) {
  std::string text;
  for (int32_t i = 0; i < format.NItems(); i++)
    text += ItemText(format.GetItem(i)) + "\n";
  return text;
}

std::string Lines(std::initializer_list<const char *> lines) {
  std::string text;
  for (const char *line : lines)
    text += std::string(line) + "\n";
  return text;
}

bool IsReserved(int32_t type) { return (type >= 205 && type <= 208) || type == 226; }

class MessageCatalogue : public ::testing::Test {
protected:
  void SetUp() override {
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
  }
  void TearDown() override {
    ClearMessageFormats();
    ExitNetworkManagerStatics();
    InstallMessageCatalogue(nullptr);
  }
};

const std::string ObjectHeader =
    Lines({"objectCreator:Int:Unsigned:0", "objectId:Int:Unsigned:0",
           "objectPosition:Vector:Position:(0, 0, 0)", "guaranteed:Bool:None:false"});

TEST_F(MessageCatalogue, FormatsMatchTheKnownItemLists) {
  struct Case {
    int32_t type;
    std::string items;
  };
  const Case cases[] = {
      {2, Lines({"player:Int:None:0", "name:String:None:empty", "server:Bool:None:false",
                 "vonDisabled:Bool:None:false", "vonCodecQuality:Int:None:3",
                 "antiCheat:Bool:None:false", "steamServerId:Int64:None:0",
                 "steamSecure:Bool:None:false", "sigVerRequired:Int:Unsigned:0"})},
      {7, Lines({"dpnid:Int:None:0", "playerid:Int:None:0", "inaddr:Int:None:0",
                 "id:String:None:empty", "name:String:None:empty", "face:String:None:empty",
                 "glasses:String:None:empty", "speaker:String:None:empty", "pitch:Float:None:1",
                 "squad:String:None:empty", "fullname:String:None:empty", "email:String:None:empty",
                 "icq:String:None:empty", "remark:String:None:empty", "filesCount:Int:Unsigned:0",
                 "clientState:Int:None:0", "version:Int:None:0"})},
      {16, Lines({"gameType:String:None:empty",
                  "island:String:None:empty",
                  "name:LocalizedString:None:empty",
                  "description:LocalizedString:None:empty",
                  "fileName:String:None:empty",
                  "fileDir:String:None:empty",
                  "fileSizeL:Int:None:0",
                  "fileSizeH:Int:None:0",
                  "fileCRC:Int:None:0",
                  "respawn:Int:Unsigned:1",
                  "respawnDelay:Float:None:0",
                  "respawnVehicleDelay:Float:None:-1",
                  "teamSwitchEnabled:Bool:None:false",
                  "diffName:String:None:empty",
                  "disabledAI:Bool:None:false",
                  "enableAIDisable:Bool:None:true",
                  "aiKills:Bool:None:false",
                  "updateOnly:Bool:None:false",
                  "hasMissionParams:Bool:None:false",
                  "noCopy:Bool:None:false",
                  "diffArmor:Bool:None:false",
                  "diffFriendlyTag:Bool:None:false",
                  "diffEnemyTag:Bool:None:false",
                  "diffHUD:Bool:None:false",
                  "diffHUDPerm:Bool:None:false",
                  "diffHUDWp:Bool:None:false",
                  "diffHUDWpPerm:Bool:None:false",
                  "diffHUDGroupInfo:Bool:None:false",
                  "diffAutoSpot:Bool:None:false",
                  "diffMap:Bool:None:false",
                  "diffWeaponCursor:Bool:None:false",
                  "diffAutoGuideAT:Bool:None:false",
                  "diffClockIndicator:Bool:None:false",
                  "diff3rdPersonView:Bool:None:false",
                  "diffUltraAI:Bool:None:false",
                  "diffAutoAim:Bool:None:false",
                  "diffCameraShake:Bool:None:false",
                  "diffUnlimitedSaves:Bool:None:false",
                  "diffDeathMessages:Bool:None:false",
                  "diffNetStats:Bool:None:false",
                  "diffVonID:Bool:None:false",
                  "addOns:StringArray:None:empty",
                  "estimatedEndTime:Time:None:-2.14748e+09",
                  "titleParam1:LocalizedString:None:empty",
                  "valuesParam1:FloatArray:None:empty",
                  "textsParam1:LocalizedStringArray:None:empty",
                  "defValueParam1:Float:None:0",
                  "titleParam2:LocalizedString:None:empty",
                  "valuesParam2:FloatArray:None:empty",
                  "textsParam2:LocalizedStringArray:None:empty",
                  "defValueParam2:Float:None:0",
                  "sizesParamArray:FloatArray:None:empty",
                  "textsParamArray:LocalizedStringArray:None:empty",
                  "valuesParamArray:FloatArray:None:empty",
                  "titleParamArray:LocalizedStringArray:None:empty",
                  "defaultParamArray:FloatArray:None:empty"})},
      {70, ObjectHeader +
               Lines({"position:Vector:None:(0, 0, 0)", "orientation:Matrix:Orientation:identity",
                      "speed:Vector:None:(0, 0, 0)", "angVelocity:Vector:None:(0, 0, 0)",
                      "prec:Int:Unsigned:4"})},
      {113,
       Lines({"type:String:Signed:empty", "ammo:Int:Unsigned:0", "burstLeft:Int:Unsigned:0",
              "reload:Float:None:0", "reloadDuration:Float:None:0", "reloadMagazine:Float:None:0",
              "reloadMagazineTotal:Float:None:0", "creator:Int:Unsigned:0", "id:Int:Unsigned:0"})},
      {123, Lines({"dpnid:Int:None:0", "minPing:Int:Unsigned:10", "avgPing:Int:Unsigned:100",
                   "maxPing:Int:Unsigned:1000", "minBandwidth:Int:Unsigned:2",
                   "avgBandwidth:Int:Unsigned:14", "maxBandwidth:Int:Unsigned:28",
                   "desync:Int:Unsigned:0", "rights:Int:Unsigned:0"})},
      {179, Lines({"initialUpdate:Bool:None:false", "currentWeapon:Int:Signed:0",
                   "weapons:StringArray:Signed:empty", "magazines:ObjectArray:None:type 113",
                   "magazineSlots:IntArray:Signed:empty", "targetAimed:Float:None:0",
                   "laserTargetOn:Bool:None:false", "backpack:Ref:None:{0, 0}"})},
      // The builder of type 0 stores no default.
      {0, Lines({"name:String:Signed:-", "specs:TypedValue:None:-"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(FormatText(*MessageFormats[c.type]), c.items);
  }
  EXPECT_EQ(MessageFormats[102]->NItems(), 12);
  EXPECT_EQ(MessageFormats[16]->NItems(), 56);
}

TEST_F(MessageCatalogue, SharedAndEmptyFormatsAndTheTotals) {
  const std::vector<std::vector<int32_t>> equal = {
      {20, 22, 23}, {50, 51}, {52, 53, 183}, {70, 112, 116, 247}, {97, 246}, {69, 75}, {100, 101}};
  for (const std::vector<int32_t> &group : equal) {
    for (int32_t type : group) {
      SCOPED_TRACE(type);
      EXPECT_GT(MessageFormats[type]->NItems(), 0);
      EXPECT_EQ(FormatText(*MessageFormats[type]), FormatText(*MessageFormats[group[0]]));
    }
  }
  for (int32_t type : {3, 250, 205, 206, 207, 208, 226}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(MessageFormats[type]->NItems(), 0);
  }
  int32_t items = 0;
  int32_t withBlocks = 0;
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++) {
    items += MessageFormats[type]->NItems();
    withBlocks += IsReserved(type) ? 0 : 1;
  }
  // Every block's own items plus those of its bases (the two tables that only describe the
  // object header are not formats).
  EXPECT_EQ(items, 1805);
  EXPECT_EQ(withBlocks, 268);
}

TEST(MessageRegistry, RegistersOnceIntoTheStaticObjects) {
  InitNetworkManagerStatics();
  InstallMessageCatalogue(GetMessageCatalogue());
  NetworkMessageFormat *objects = NetworkMessageFormatObjects();
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(RegisteredMessageFormatCount(), 0);
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++) {
    EXPECT_EQ(objects[type].NItems(), 0) << type;
    EXPECT_EQ(MessageFormats[type], nullptr) << type;
  }
  RegisterMessageFormats();
  EXPECT_EQ(RegisteredMessageFormatCount(), 273);
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++)
    EXPECT_EQ(MessageFormats[type], &objects[type]) << type;
  const int32_t items = objects[16].NItems();
  RegisterMessageFormats();
  EXPECT_EQ(RegisteredMessageFormatCount(), 273);
  EXPECT_EQ(objects[16].NItems(), items);
  // Shutdown empties the formats; the entries stay.
  ClearMessageFormats();
  EXPECT_EQ(MessageFormats[16], &objects[16]);
  EXPECT_EQ(objects[16].NItems(), 0);
  ExitNetworkManagerStatics();
  InstallMessageCatalogue(nullptr);
}

TEST(MessageRegistry, ComponentFormatsByRole) {
  InitNetworkManagerStatics();
  InstallMessageCatalogue(GetMessageCatalogue());
  RegisterMessageFormats();
  NetworkMessageFormatBase received4;
  NetworkMessageFormatBase *received[] = {&received4};
  struct Case {
    bool server;
    int32_t type;
    int32_t receivedCount;
    const NetworkMessageFormatBase *expected;
  };
  const Case cases[] = {
      {true, 0, 0, MessageFormats[0]}, {true, 272, 0, MessageFormats[272]},
      {true, 273, 0, nullptr},         {true, -1, 0, nullptr},
      {false, -1, 1, nullptr},         {false, 3, 0, MessageFormats[3]},
      {false, 4, 0, nullptr},          {false, 4, 1, &received4},
      {false, 5, 1, nullptr},          {false, 272, 1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.server << " " << c.type);
    EXPECT_EQ(GetComponentFormat(c.server, c.type, received, c.receivedCount), c.expected);
  }
  ClearMessageFormats();
  ExitNetworkManagerStatics();
  InstallMessageCatalogue(nullptr);
}

// Every item of every own format is bound to a member of the type's class; the members are
// distinct and follow the item order inside the object.
TEST_F(MessageCatalogue, EveryItemIsBoundToItsOwnMemberInOrder) {
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++) {
    SCOPED_TRACE(type);
    const NetworkMessageFormat &format = *MessageFormats[type];
    if (format.NItems() == 0)
      continue;
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    ASSERT_NE(message.GetRef(), nullptr);
    const char *previous = reinterpret_cast<const char *>(message.GetRef());
    for (int32_t i = 0; i < format.NItems(); i++) {
      const NetworkMessageFormatItem &item = format.GetItem(i);
      SCOPED_TRACE(item.name.Data());
      ASSERT_TRUE(item.member.IsBound());
      EXPECT_EQ(item.member.type, item.defValue.GetType());
      const char *address = static_cast<const char *>(item.member.access(*message.GetRef()));
      EXPECT_GT(address, previous);
      previous = address;
    }
  }
}

// A format as a client receives it: items by name and specs only, none bound.
void AddReceived(NetworkMessageFormatBase &format, const char *name, NetworkDataType type,
                 int32_t nested = -1) {
  format.ResizeItems(format.NItems() + 1);
  NetworkMessageFormatItem &item = format.GetItem(format.NItems() - 1);
  item.name = RefString(name);
  item.defValue.SetType(type, CompressNone);
  item.defValue.Allocate();
  if (nested >= 0)
    *item.defValue.GetNested() = nested;
}

TEST_F(MessageCatalogue, ReceivedFormatsBindByNameTypeAndNestedType) {
  const NetworkMessageTypeInfo *player = FindMessageTypeInfo(2);
  ASSERT_NE(player, nullptr);
  const NetworkMessageFormat &own = *MessageFormats[2];
  // The own items in reverse order, plus one the class does not know, minus "server".
  NetworkMessageFormatBase reversed;
  for (int32_t i = own.NItems() - 1; i >= 0; i--) {
    const NetworkMessageFormatItem &item = own.GetItem(i);
    if (std::strcmp(item.name.Data(), "server") == 0)
      continue;
    AddReceived(reversed, item.name.Data(), item.defValue.GetType());
    if (i == 4)
      AddReceived(reversed, "extra", DataInt);
  }
  player->bind(reversed);
  Ref<NetworkMessage> message = CreateNetworkMessage(2);
  for (int32_t i = 0; i < reversed.NItems(); i++) {
    const NetworkMessageFormatItem &item = reversed.GetItem(i);
    SCOPED_TRACE(item.name.Data());
    if (std::strcmp(item.name.Data(), "extra") == 0) {
      EXPECT_FALSE(item.member.IsBound());
      continue;
    }
    const NetworkMessageFormatItem *same = nullptr;
    for (int32_t j = 0; j < own.NItems(); j++)
      if (std::strcmp(own.GetItem(j).name.Data(), item.name.Data()) == 0)
        same = &own.GetItem(j);
    ASSERT_NE(same, nullptr);
    ASSERT_TRUE(item.member.IsBound());
    EXPECT_EQ(item.member.access(*message.GetRef()), same->member.access(*message.GetRef()));
  }

  // Case, duplicates, a data type or nested type that differs.
  struct Case {
    int32_t type;
    const char *name;
    NetworkDataType dataType;
    int32_t nested;
    bool bound;
  };
  const Case cases[] = {
      {2, "SERVER", DataBool, -1, true},
      {2, "server", DataInt, -1, false},
      {42, "magazine", DataOptionalObject, 113, true},
      {42, "magazine", DataOptionalObject, 83, false},
      {42, "magazine", DataObject, 113, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetworkMessageFormatBase format;
    AddReceived(format, c.name, c.dataType, c.nested);
    AddReceived(format, c.name, c.dataType, c.nested);
    FindMessageTypeInfo(c.type)->bind(format);
    EXPECT_EQ(format.GetItem(0).member.IsBound(), c.bound);
    EXPECT_FALSE(format.GetItem(1).member.IsBound()); // only the first of two equal names
  }
}

TEST_F(MessageCatalogue, FactoryMakesEmptyObjectsOfDistinctClasses) {
  testkit::RecordingLog log;
  std::set<std::string> classNames;
  int32_t withoutOwnId = 0;
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++) {
    if (IsReserved(type))
      continue;
    SCOPED_TRACE(type);
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    ASSERT_NE(message.GetRef(), nullptr);
    EXPECT_EQ(message->GetTime(), 0);
    EXPECT_EQ(message->GetSize(), 0);
    EXPECT_EQ(message->GetClassName(),
              std::string("NetworkMessage") + FindMessageTypeInfo(type)->name);
    EXPECT_TRUE(classNames.insert(message->GetClassName()).second);
    const int32_t nmType = message->GetNMType();
    EXPECT_TRUE(nmType == type || nmType == -1);
    withoutOwnId += nmType == -1 ? 1 : 0;
    const NetworkMessageFormat &format = *MessageFormats[type];
    for (int32_t i = 0; i < format.NItems(); i++) {
      const NetworkMessageFormatItem &item = format.GetItem(i);
      void *member = item.member.access(*message.GetRef());
      switch (item.member.type) {
      case DataString:
        EXPECT_TRUE(static_cast<RefString *>(member)->IsNull());
        break;
      case DataRef:
        EXPECT_EQ(static_cast<NetworkId *>(member)->creator, 0);
        EXPECT_EQ(static_cast<NetworkId *>(member)->id, 0);
        break;
      case DataObject:
      case DataOptionalObject:
        EXPECT_EQ(static_cast<Ref<NetworkMessage> *>(member)->GetRef(), nullptr);
        break;
      case DataObjectArray:
        EXPECT_EQ(static_cast<AutoArray<Ref<NetworkMessage>> *>(member)->Size(), 0);
        break;
      case DataRefArray:
        EXPECT_EQ(static_cast<AutoArray<NetworkId> *>(member)->Size(), 0);
        break;
      case DataStringArray:
        EXPECT_EQ(static_cast<AutoArray<RefString> *>(member)->Size(), 0);
        break;
      default:
        break;
      }
    }
  }
  EXPECT_EQ(classNames.size(), 268u);
  EXPECT_EQ(withoutOwnId, 50); // the update classes, whose id travels beside the message
  EXPECT_TRUE(log.Entries().empty());

  NetworkMessageCreateVehicle create;
  NetworkMessageUpdateVehicle update;
  EXPECT_EQ(create.GetNMType(), 68);
  EXPECT_EQ(update.GetNMType(), -1);
  Ref<NetworkMessage> first = CreateNetworkMessage(12);
  Ref<NetworkMessage> second = CreateNetworkMessage(12);
  EXPECT_NE(first.GetRef(), second.GetRef());
}

TEST_F(MessageCatalogue, UnregisteredIdsGiveNullAndOneLine) {
  for (int32_t type : {205, 226, 273, -1}) {
    SCOPED_TRACE(type);
    testkit::RecordingLog log;
    EXPECT_EQ(CreateNetworkMessage(type), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].channel, testkit::LogChannel::Debug);
    EXPECT_EQ(log.Entries()[0].text, "Unregistered message type Type_" + std::to_string(type));
  }
}

std::vector<std::string> ExitOrder;

TEST(MessageStatics, ExitDestroysTheManagerThenFormatsDownward) {
  ExitOrder.clear();
  SetNetworkManagerStaticHooks(
      {[] { ExitOrder.push_back("manager built"); }, [] { ExitOrder.push_back("manager"); }});
  SetFormatObjectExitObserver([](int32_t type) { ExitOrder.push_back(std::to_string(type)); });
  InitNetworkManagerStatics();
  InitNetworkManagerStatics(); // a second start builds nothing
  ASSERT_EQ(ExitOrder, std::vector<std::string>{"manager built"});
  ExitOrder.clear();
  ExitNetworkManagerStatics();
  SetNetworkManagerStaticHooks({});
  SetFormatObjectExitObserver(nullptr);
  ASSERT_EQ(ExitOrder.size(), 274u);
  EXPECT_EQ(ExitOrder[0], "manager");
  for (int32_t i = 1; i < 274; i++)
    EXPECT_EQ(ExitOrder[i], std::to_string(273 - i));
  EXPECT_EQ(NetworkMessageFormatObjects(), nullptr);
}

int RunGenerator(const std::string &arguments, const testkit::TempDir &dir, std::string *errors) {
  const std::string command = std::string("python3 '") + MSGGEN_SCRIPT + "' " + arguments + " 2>'" +
                              dir.File("stderr.txt") + "'";
  const int status = std::system(command.c_str());
  *errors = dir.Read("stderr.txt");
  std::remove(dir.File("stderr.txt").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MessageGenerator, CommittedCodeIsWhatTheTableGives) {
  testkit::TempDir dir;
  std::string errors;
  EXPECT_EQ(RunGenerator("--check", dir, &errors), 0) << errors;
  EXPECT_EQ(RunGenerator(std::string("--out '") + dir.Path() + "/out'", dir, &errors), 0) << errors;
  const char *files[] = {"message_archives.cpp",      "message_binders.cpp",
                         "message_catalogue.cpp",     "message_catalogue_data.h",
                         "message_classes_objects.h", "message_classes_plain.h",
                         "message_classes_radio.h",   "message_formats.cpp"};
  for (const char *file : files) {
    SCOPED_TRACE(file);
    const std::string fresh = dir.Read(std::string("out/") + file);
    EXPECT_FALSE(fresh.empty());
    std::FILE *in = std::fopen((std::string(MSGGEN_OUT) + "/" + file).c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
      text.append(buffer, n);
    std::fclose(in);
    EXPECT_TRUE(text == fresh) << "regenerate with tools/msggen/msggen.py";
    std::remove(dir.File(std::string("out/") + file).c_str());
  }
  std::remove(dir.File("out").c_str());
}

TEST(MessageGenerator, RefusesUnsoundTables) {
  const std::string head = "reserved\t0\n";
  std::string rest;
  for (int32_t type = 3; type < NetworkMessageTypeCount; type++)
    rest += "reserved\t" + std::to_string(type) + "\n";
  struct Case {
    const char *what;
    std::string table;
    const char *error;
  };
  const Case cases[] = {
      {"duplicate name",
       head +
           "type\t1\tA\t-1\t-\t-\nitem\tvalue\tDataInt\tCompressNone\t0\n"
           "item\tVALUE\tDataBool\tCompressNone\tfalse\ntype\t2\tB\t-1\t-\t-\n" +
           rest,
       "table.tsv:4: duplicate item name VALUE in A"},
      {"refused code",
       head +
           "type\t1\tA\t-1\t-\t-\nitem\tvalue\tDataBool\tCompressUnsigned\tfalse\n"
           "type\t2\tB\t-1\t-\t-\n" +
           rest,
       "table.tsv:3: compression CompressUnsigned refused by DataBool"},
      {"nesting cycle",
       head +
           "type\t1\tA\t-1\t-\t-\nitem\tb\tDataObject\tCompressNone\t2\n"
           "type\t2\tB\t-1\t-\t-\nitem\ta\tDataOptionalObject\tCompressNone\t1\n" +
           rest,
       "nesting cycle through A"},
      {"unknown hook",
       head + "type\t1\tA\t-1\t-\t-\nhook\tGetObjectSize\ntype\t2\tB\t-1\t-\t-\n" + rest,
       "table.tsv:3: unknown hook GetObjectSize"},
      {"hook given twice",
       head +
           "type\t1\tA\t0\t-\t-\nhook\tCalculateError\nhook\tCalculateError\n"
           "type\t2\tB\t-1\t-\t-\n" +
           rest,
       "table.tsv:4: hook CalculateError given twice"},
      {"hook outside a message", "hook\tCalculateError\n" + head + rest,
       "table.tsv:1: hook outside a message"},
      {"archive outside a type", "class\tC\t-\narchive\n" + head + rest,
       "table.tsv:2: archive row outside a message type"},
      {"archive given twice",
       head + "type\t1\tA\t-1\t-\t-\narchive\narchive\ntype\t2\tB\t-1\t-\t-\n" + rest,
       "table.tsv:4: archive row given twice"},
      {"item without archive form",
       head +
           "type\t1\tA\t-1\t-\t-\narchive\nitem\tv\tDataFloatArray\tCompressNone\tempty\n"
           "type\t2\tB\t-1\t-\t-\n" +
           rest,
       "table.tsv:4: item v of A has no archive form"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    ASSERT_TRUE(dir.Write("table.tsv", c.table));
    std::string errors;
    EXPECT_EQ(
        RunGenerator("--check --table '" + dir.File("table.tsv") + "' --out '" + dir.Path() + "'",
                     dir, &errors),
        2);
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    std::remove(dir.File("table.tsv").c_str());
  }
}

} // namespace
