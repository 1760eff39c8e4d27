#include "network/payload/network_object.h"

#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/payload/message_formats.h"
#include "network/payload/payload_test_objects.h"
#include "testing/recording_log.h"

namespace {

using testkit::FakeNetworkClock;
using testkit::TestNetObject;

class NetworkObjectTest : public ::testing::Test {
protected:
  void SetUp() override { InitMessageFormats(); }
  void TearDown() override {
    ReleaseMessageFormats();
    SetConnectionStalledSource(nullptr);
    ClientInfoObject::SetCameraSource(nullptr);
  }

  // Receives a message of the class at the clock's time.
  static void Receive(NetworkObject &object, NetworkMessageClass messageClass) {
    Ref<NetworkMessage> message = CreateNetworkMessage(70);
    NetworkMessageContext context(message.GetRef(), nullptr, false);
    context.msgClass = messageClass;
    EXPECT_EQ(object.TransferMsg(context), 0);
  }

  FakeNetworkClock clock;
};

TEST_F(NetworkObjectTest, RemoteTimingFollowsPositionUpdates) {
  Ref<TestNetObject> object = new TestNetObject;
  clock.Set(0);
  EXPECT_TRUE(object->IsUpdateOverdue()) << "never updated";
  EXPECT_EQ(object->GetNextUpdateTime(), int32_t(0x80000001u));

  clock.Set(5000);
  Receive(*object, NMCUpdateGeneric);
  Receive(*object, NMCUpdateDamage);
  EXPECT_EQ(object->GetLastUpdateTime(), int32_t(0x80000001u));
  EXPECT_EQ(object->GetNextUpdateTime(), int32_t(0x80000001u));

  Receive(*object, NMCUpdatePosition);
  EXPECT_EQ(object->GetLastUpdateTime(), 5000);
  EXPECT_EQ(object->GetNextUpdateTime(), 15000);
  clock.Set(15000);
  EXPECT_FALSE(object->IsUpdateOverdue());
  clock.Set(15001);
  EXPECT_TRUE(object->IsUpdateOverdue());

  object->interval = 100.0f;
  clock.Set(5000);
  Receive(*object, NMCUpdatePosition);
  EXPECT_EQ(object->GetNextUpdateTime(), 105000);
}

TEST_F(NetworkObjectTest, RemoteTimeoutAcrossTheClockWrap) {
  Ref<TestNetObject> object = new TestNetObject;
  clock.Set(INT_MAX - 3000);
  Receive(*object, NMCUpdatePosition);
  EXPECT_EQ(object->GetNextUpdateTime(), int32_t(uint32_t(INT_MAX) + 7000u));
  clock.Set(INT_MAX);
  EXPECT_FALSE(object->IsUpdateOverdue());
  clock.Set(int32_t(uint32_t(INT_MAX) + 6999u));
  EXPECT_FALSE(object->IsUpdateOverdue());
  clock.Set(int32_t(uint32_t(INT_MAX) + 7001u));
  EXPECT_TRUE(object->IsUpdateOverdue());
}

TEST_F(NetworkObjectTest, LocalObjectFollowsTheConnection) {
  Ref<TestNetObject> object = new TestNetObject;
  object->local = true;
  EXPECT_FALSE(object->IsUpdateOverdue()) << "no client component";
  SetConnectionStalledSource([] { return true; });
  EXPECT_TRUE(object->IsUpdateOverdue());
}

TEST_F(NetworkObjectTest, AgeErrorByClass) {
  Ref<TestNetObject> object = new TestNetObject;
  Ref<NetworkMessage> message = CreateNetworkMessage(70);
  message->SetTime(1000);
  clock.Set(3000);
  NetworkMessageContext context(message.GetRef(), nullptr, true);
  const struct {
    NetworkMessageClass messageClass;
    float error;
  } cases[] = {{NMCUpdatePosition, 0.01f}, {NMCUpdateGeneric, 0.004f}, {NMCUpdateDamage, 0.004f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.messageClass));
    context.msgClass = c.messageClass;
    EXPECT_FLOAT_EQ(object->CalculateError(context), c.error);
  }
}

TEST_F(NetworkObjectTest, SendingWritesIdAndPosition) {
  Ref<TestNetObject> object = new TestNetObject;
  object->position = Vector3(1, 2, 3);
  Ref<NetworkMessage> message = CreateNetworkMessage(66);
  auto *created = static_cast<NetworkMessageNetworkObject *>(message.GetRef());
  created->objectCreator = 9;
  created->objectId = 9;
  NetworkMessageContext context(message.GetRef(), nullptr, true);
  context.msgClass = NMCCreate;
  EXPECT_EQ(object->TransferMsg(context), 0);
  EXPECT_EQ(created->objectCreator, 0);
  EXPECT_EQ(created->objectId, 0);
  EXPECT_EQ(created->objectPosition, Vector3(1, 2, 3));
}

TEST_F(NetworkObjectTest, CheckLinkTracker) {
  testkit::RecordingLog log;
  Ref<TestNetObject> object = new TestNetObject;
  EXPECT_TRUE(object->CheckLinkTracker()) << "no id, no tracker";
  object->objectId = ObjectId(5);
  EXPECT_TRUE(object->CheckLinkTracker()) << "no tracker";
  {
    SoftLink<TestNetObject> link(object.GetRef());
    EXPECT_EQ(link.GetId(), ObjectId(5));
    EXPECT_TRUE(object->CheckLinkTracker()) << "a bound tracker answers its object's id";
  }
  EXPECT_EQ(log.Count(testkit::LogChannel::Report), 0u);
}

TEST_F(NetworkObjectTest, ClientInfoTypesAndTransfer) {
  Ref<ClientInfoObject> info = new ClientInfoObject;
  EXPECT_EQ(info->GetNMType(NMCUpdateGeneric), 127);
  EXPECT_EQ(info->GetNMType(NMCUpdatePosition), 244);
  EXPECT_EQ(info->GetNMType(NMCCreate), -1);
  EXPECT_EQ(info->GetNMType(NMCUpdateDamage), -1);
  EXPECT_EQ(info->GetObjectSize(), int32_t(sizeof(ClientInfoObject)));

  ClientInfoObject::SetCameraSource([](Vector3 &position) {
    position = Vector3(10, 20, 30);
    return true;
  });
  info->dpnid = 77;
  Ref<NetworkMessage> update = CreateNetworkMessage(127);
  NetworkMessageContext context(update.GetRef(), nullptr, true);
  EXPECT_EQ(info->TransferMsg(context), 0);
  EXPECT_EQ(static_cast<NetworkMessageUpdateClientInfo *>(update.GetRef())->cameraPosition,
            Vector3(10, 20, 30));

  Ref<NetworkMessage> dpid = CreateNetworkMessage(244);
  NetworkMessageContext sendDpid(dpid.GetRef(), nullptr, true);
  sendDpid.msgClass = NMCUpdatePosition;
  EXPECT_EQ(info->TransferMsg(sendDpid), 0);
  Ref<ClientInfoObject> received = new ClientInfoObject;
  NetworkMessageContext readDpid(dpid.GetRef(), nullptr, false);
  readDpid.msgClass = NMCUpdatePosition;
  EXPECT_EQ(received->TransferMsg(readDpid), 0);
  EXPECT_EQ(received->cameraPosition, Vector3(10, 20, 30));
  EXPECT_EQ(received->dpnid, 77);
}

TEST_F(NetworkObjectTest, ClientInfoErrorCapsTheCameraDistance) {
  Ref<ClientInfoObject> info = new ClientInfoObject;
  ClientInfoObject::SetCameraSource([](Vector3 &position) {
    position = Vector3(2000, 0, 0);
    return true;
  });
  Ref<NetworkMessage> message = CreateNetworkMessage(127);
  auto *update = static_cast<NetworkMessageUpdateClientInfo *>(message.GetRef());
  update->cameraPosition = Vector3(0, 0, 0);
  message->SetTime(1000);
  clock.Set(3000);
  const float base = 0.004f;

  unsigned char before[sizeof(NetworkMessageUpdateClientInfo)];
  std::memcpy(before, update, sizeof before);
  NetworkMessageContext sending(message.GetRef(), nullptr, true);
  EXPECT_FLOAT_EQ(info->CalculateError(sending), base + 1000000.0f);
  EXPECT_EQ(std::memcmp(before, update, sizeof before), 0) << "the message is left as it is";

  NetworkMessageContext reading(message.GetRef(), nullptr, false);
  EXPECT_FLOAT_EQ(info->CalculateError(reading), base + 1000000.0f) << "not 4,000,000";
  update->cameraPosition = Vector3(1997, 4, 0);
  EXPECT_FLOAT_EQ(info->CalculateError(reading), base + 25.0f);
  update->cameraPosition.x = ClientInfoObject::NoPosition;
  EXPECT_FLOAT_EQ(info->CalculateError(reading), base + 1000000.0f) << "unknown position";

  reading.msgClass = NMCUpdatePosition;
  EXPECT_EQ(info->CalculateError(reading), 0.0f);
  reading.msgClass = NMCUpdateDamage;
  EXPECT_FLOAT_EQ(info->CalculateError(reading), base);
}

TEST_F(NetworkObjectTest, ClientInfoMessagesWeighTheCameraMove) {
  struct Case {
    const char *what;
    Vector3 previous, current;
    float error;
  } cases[] = {
      {"a move of 5 m", {0, 0, 0}, {3, 4, 0}, 5.0f},
      {"no move", {7, 8, 9}, {7, 8, 9}, 0.0f},
      {"a square at the smallest normal float", {0, 0, 0}, {1.0842022e-19f, 0, 0}, 0.0f},
      {"a square just above it", {0, 0, 0}, {1e-18f, 0, 0}, 1e-18f},
      {"both without a camera",
       {ClientInfoObject::NoPosition, ClientInfoObject::NoPosition, ClientInfoObject::NoPosition},
       {ClientInfoObject::NoPosition, ClientInfoObject::NoPosition, ClientInfoObject::NoPosition},
       0.0f},
  };
  for (int32_t type : {127, 244}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << type << ": " << c.what);
      Ref<NetworkMessage> sent = CreateNetworkMessage(type);
      Ref<NetworkMessage> newest = CreateNetworkMessage(type);
      if (type == 127) {
        static_cast<NetworkMessageUpdateClientInfo *>(sent.GetRef())->cameraPosition = c.previous;
        static_cast<NetworkMessageUpdateClientInfo *>(newest.GetRef())->cameraPosition = c.current;
      } else {
        auto *before = static_cast<NetworkMessageUpdateClientInfoDpid *>(sent.GetRef());
        auto *after = static_cast<NetworkMessageUpdateClientInfoDpid *>(newest.GetRef());
        before->cameraPosition = c.previous;
        before->dpnid = 3;
        after->cameraPosition = c.current;
        after->dpnid = 4; // the player id adds nothing
      }
      sent->SetTime(1000);
      newest->SetTime(9000);
      EXPECT_FLOAT_EQ(newest->CalculateError(*sent), c.error);
      EXPECT_EQ(newest->CalculateTimeError(*sent, 8.0f), 0.0f);
    }
  }
  // Other updates of the table keep the zero error of their base.
  Ref<NetworkMessage> a = CreateNetworkMessage(268);
  Ref<NetworkMessage> b = CreateNetworkMessage(268);
  EXPECT_EQ(a->CalculateError(*b), 0.0f);
}

} // namespace
