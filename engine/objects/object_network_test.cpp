#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/objects/object.h"
#include "engine/objects/object_ref_test_support.h"
#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/network_message.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_raw.h"
#include "network/payload/payload_formats_fixture.h"

namespace {

// An item of a format as the message table gives it.
struct GoldenItem {
  const char *name;
  NetworkDataType type;
  NetworkCompression compression;
  float defaultValue; // bools: 0 or 1; vectors and ints: 0
};

const std::vector<GoldenItem> CommonItems = {
    {"objectCreator", DataInt, CompressUnsigned, 0},
    {"objectId", DataInt, CompressUnsigned, 0},
    {"objectPosition", DataVector, CompressPosition, 0},
    {"guaranteed", DataBool, CompressNone, 0},
};

std::vector<GoldenItem> WithCommon(std::vector<GoldenItem> extra) {
  std::vector<GoldenItem> items = CommonItems;
  items.insert(items.end(), extra.begin(), extra.end());
  return items;
}

void ExpectItems(const NetworkMessageFormatBase &format, const std::vector<GoldenItem> &golden) {
  ASSERT_EQ(format.NItems(), int32_t(golden.size()));
  for (int32_t i = 0; i < format.NItems(); ++i) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    const GoldenItem &want = golden[size_t(i)];
    SCOPED_TRACE(want.name);
    EXPECT_STREQ(item.name.Data(), want.name);
    EXPECT_EQ(item.defValue.GetType(), want.type);
    EXPECT_EQ(item.defValue.GetCompression(), want.compression);
    if (want.type == DataBool) {
      ASSERT_NE(item.defValue.GetBool(), nullptr);
      EXPECT_EQ(*item.defValue.GetBool(), want.defaultValue != 0);
    } else if (want.type == DataFloat) {
      ASSERT_NE(item.defValue.GetFloat(), nullptr);
      EXPECT_EQ(*item.defValue.GetFloat(), want.defaultValue);
    }
  }
}

// An object that records what the damage code calls on it.
class Probe : public Object {
public:
  Probe(LODShapeWithShadow *shape, ObjectId id) : Object(shape, ObjectIds{-1, id}) {}
  void Destroy(Entity *killer, float damage, float a, float b) override {
    (void)killer, (void)damage, (void)a, (void)b;
    ++destroys;
  }
  void SetPhase(int32_t phase) { destroyPhase = uint8_t(phase); }
  int32_t destroys = 0;
};

class ObjectNetworkTest : public ::testing::Test {
protected:
  ObjectNetworkTest() { InitObjectStatics(); }
  ~ObjectNetworkTest() override { ExitObjectStatics(); }

  Ref<Probe> MakeObject() {
    Ref<Probe> probe = new Probe(_model, ObjectId::Static(3, 4, 5));
    probe->SetDestructType(DestructNoEffects);
    return probe;
  }
  int32_t Send(Object &object, NetworkMessage &message, NetworkMessageClass messageClass) {
    NetworkMessageContext context(&message, nullptr, true);
    context.msgClass = messageClass;
    return object.TransferMsg(context);
  }
  int32_t Receive(Object &object, NetworkMessage &message, NetworkMessageClass messageClass) {
    NetworkMessageContext context(&message, nullptr, false);
    context.msgClass = messageClass;
    return object.TransferMsg(context);
  }
  float Error(Object &object, NetworkMessage &sent, NetworkMessageClass messageClass) {
    NetworkMessageContext context(&sent, nullptr, true);
    context.msgClass = messageClass;
    return object.CalculateError(context);
  }

  testkit::InstalledFormats _formats;
  Ref<LODShapeWithShadow> _model = testkit::MakeNamedModel();
};

TEST_F(ObjectNetworkTest, FormatsHoldTheItemsOfTheTable) {
  struct Case {
    NetworkMessageClass messageClass;
    int32_t type;
    std::vector<GoldenItem> items;
  } cases[] = {
      {NMCCreate, 66, CommonItems},
      {NMCUpdateGeneric, 67,
       WithCommon(
           {{"canSmoke", DataBool, CompressNone, 1}, {"destroyed", DataFloat, CompressUnit, 0}})},
      {NMCUpdateDamage, 125,
       WithCommon({{"isDestroyed", DataBool, CompressNone, 0},
                   {"dammage", DataFloat, CompressUnitVarint, 0}})},
      {NMCUpdatePosition, -1, CommonItems},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    if (c.type >= 0) {
      ASSERT_NE(MessageFormats[c.type], nullptr);
      ExpectItems(*MessageFormats[c.type], c.items);
    }
    // The object's builder and binder give the same items, every one bound.
    NetworkMessageFormat format;
    Object::CreateFormat(c.messageClass, format);
    ExpectItems(format, c.items);
    Object::BindFormatOffsets(c.messageClass, format);
    for (int32_t i = 0; i < format.NItems(); ++i)
      EXPECT_TRUE(format.GetItem(i).member.IsBound()) << format.GetItem(i).name.Data();
  }
}

TEST_F(ObjectNetworkTest, MessageErrorsWeighTheItemsAsTheTableSays) {
  // Damage updates: a flipped flag 10000, the damage 100 per unit.
  NetworkMessageUpdateDamageObject a, b;
  a.dammage = 0.2f;
  b.dammage = 0.5f;
  b.isDestroyed = true;
  EXPECT_NEAR(a.CalculateError(b), 10030.0f, 1e-2f);
  EXPECT_NEAR(b.CalculateError(a), 10030.0f, 1e-2f);
  b.isDestroyed = false;
  EXPECT_NEAR(a.CalculateError(b), 30.0f, 1e-4f);
  EXPECT_EQ(a.CalculateTimeError(b, 5.0f), 0.0f);
  // Updates and creates weigh nothing of their own.
  NetworkMessageUpdateObject c, d;
  c.canSmoke = true;
  d.destroyed = 1.0f;
  EXPECT_EQ(c.CalculateError(d), 0.0f);
  NetworkMessageCreateObject e, f;
  EXPECT_EQ(e.CalculateError(f), 0.0f);
}

TEST_F(ObjectNetworkTest, MessageTypesByClass) {
  Ref<Probe> object = MakeObject();
  const std::pair<int32_t, int32_t> cases[] = {{-1, 66}, {0, 67}, {1, -1}, {2, 125}, {3, -1}};
  for (const auto &[messageClass, type] : cases) {
    SCOPED_TRACE(messageClass);
    EXPECT_EQ(object->GetNMType(NetworkMessageClass(messageClass)), type);
  }
}

TEST_F(ObjectNetworkTest, TransferWritesAndReadsTheReplicatedState) {
  // Writing an update: the flag and phase × 1/255, after the common part.
  Ref<Probe> sender = MakeObject();
  sender->SetPhase(128);
  sender->SetPosition(Vector3(1, 2, 3));
  NetworkMessageUpdateObject update;
  ASSERT_EQ(Send(*sender, update, NMCUpdateGeneric), 0);
  EXPECT_EQ(update.destroyed, 128.0f * (1.0f / 255.0f));
  EXPECT_TRUE(update.canSmoke);
  EXPECT_EQ(update.objectCreator, 1);
  EXPECT_EQ(update.objectId, ObjectId::Static(3, 4, 5).Encode());
  EXPECT_EQ(update.objectPosition, Vector3(1, 2, 3));

  struct Case {
    const char *name;
    NetworkMessageClass messageClass;
    bool flag;   // canSmoke (update) or isDestroyed (damage update)
    float value; // destroyed (update) or dammage (damage update)
    float damageBefore;
    int32_t phase;
    bool destroyed;
    bool canSmoke;
    float damage;
    bool hasRecord;
  } cases[] = {
      {"update: half destroyed", NMCUpdateGeneric, false, 0.5f, 0, 128, true, false, 0, false},
      {"update: intact", NMCUpdateGeneric, true, 0, 0, 0, false, true, 0, false},
      {"update: NaN counts as 0", NMCUpdateGeneric, true, std::nanf(""), 0, 0, false, true, 0,
       false},
      {"damage: 0 removes the record", NMCUpdateDamage, false, 0, 0.4f, 0, false, true, 0, false},
      {"damage: the flag alone keeps the damage", NMCUpdateDamage, true, 0.4f, 0.4f, 0, true, true,
       0.4f, true},
      {"damage: 1.2 destroys nothing", NMCUpdateDamage, false, 1.2f, 0, 0, false, true, 1.2f, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Probe> object = MakeObject();
    object->SetTotalDamage(c.damageBefore);
    if (c.messageClass == NMCUpdateGeneric) {
      NetworkMessageUpdateObject message;
      message.canSmoke = c.flag;
      message.destroyed = c.value;
      ASSERT_EQ(Receive(*object, message, c.messageClass), 0);
    } else {
      NetworkMessageUpdateDamageObject message;
      message.isDestroyed = c.flag;
      message.dammage = c.value;
      ASSERT_EQ(Receive(*object, message, c.messageClass), 0);
    }
    EXPECT_EQ(object->GetDestroyPhase(), c.phase);
    EXPECT_EQ(object->IsDestroyed(), c.destroyed);
    EXPECT_EQ(object->CanSmoke(), c.canSmoke);
    EXPECT_NEAR(object->GetTotalDamage(), c.damage, 1e-6f);
    EXPECT_EQ(object->GetDamageRecord() != nullptr, c.hasRecord);
    EXPECT_EQ(object->destroys, 0);
  }

  // The damage update written: flag and damage.
  Ref<Probe> damaged = MakeObject();
  damaged->SetTotalDamage(0.25f);
  NetworkMessageUpdateDamageObject damage;
  ASSERT_EQ(Send(*damaged, damage, NMCUpdateDamage), 0);
  EXPECT_EQ(damage.dammage, 0.25f);
  EXPECT_FALSE(damage.isDestroyed);
}

TEST_F(ObjectNetworkTest, AnUpdateThroughTheWireLandsWithinOnePhaseStep) {
  testkit::TestComponent component(nullptr, true);
  for (int32_t phase : {1, 77, 128, 200, 255}) {
    SCOPED_TRACE(phase);
    Ref<Probe> sender = MakeObject();
    sender->SetPhase(phase);
    Ref<NetworkMessage> message = CreateNetworkMessage(67);
    ASSERT_TRUE(message.NotNull());
    ASSERT_EQ(Send(*sender, *message, NMCUpdateGeneric), 0);
    const NetworkMessageFormatBase &format = *MessageFormats[67];
    NetworkMessageRaw out;
    ASSERT_TRUE(component.EncodeMessageItems(out, message.GetRef(), format));
    Ref<NetworkMessage> decoded = CreateNetworkMessage(67);
    NetworkMessageRaw in(out.GetData(), out.GetSize());
    ASSERT_TRUE(component.DecodeMessageItems(decoded.GetRef(), in, format, 67));
    Ref<Probe> receiver = MakeObject();
    ASSERT_EQ(Receive(*receiver, *decoded, NMCUpdateGeneric), 0);
    EXPECT_LE(std::abs(int32_t(receiver->GetDestroyPhase()) - phase), 1);
    EXPECT_TRUE(receiver->IsDestroyed());
  }
}

TEST_F(ObjectNetworkTest, TheObjectsErrorAgainstTheSentDamageUpdate) {
  struct Case {
    const char *name;
    bool sentDestroyed;
    float sentDamage;
    float extra;
  } cases[] = {
      {"equal", false, 0.4f, 0},
      {"flag flipped", true, 0.4f, 10000},
      {"damage 0.7 sent", false, 0.7f, 3.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Probe> object = MakeObject();
    object->SetTotalDamage(0.4f);
    NetworkMessageUpdateDamageObject sent;
    sent.isDestroyed = c.sentDestroyed;
    sent.dammage = c.sentDamage;
    sent.SetTime(NetworkTimeNow() - 5000);
    const float age = NetworkObject::AgeError(sent.GetTime(), NMCUpdateDamage);
    EXPECT_NEAR(Error(*object, sent, NMCUpdateDamage), age + c.extra, 1e-3f);
  }
  // Other classes: the age alone.
  Ref<Probe> object = MakeObject();
  object->SetTotalDamage(0.4f);
  NetworkMessageUpdateObject update;
  update.SetTime(NetworkTimeNow() - 5000);
  EXPECT_NEAR(Error(*object, update, NMCUpdateGeneric),
              NetworkObject::AgeError(update.GetTime(), NMCUpdateGeneric), 1e-6f);
}

} // namespace
