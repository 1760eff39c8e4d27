#include "network/payload/network_transfer.h"

#include <gtest/gtest.h>

#include "network/messages/network_message.h"
#include "network/payload/message_formats.h"
#include "network/payload/payload_test_objects.h"
#include "testing/counting_landscape.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::OtherNetObject;
using testkit::RecordingLog;
using testkit::ResolvingComponent;
using testkit::TestNetObject;

class TransferTest : public ::testing::Test {
protected:
  void SetUp() override { InitMessageFormats(); }
  void TearDown() override { ReleaseMessageFormats(); }

  NetworkMessageContext Sending() { return NetworkMessageContext(nullptr, &component, true); }
  NetworkMessageContext Receiving() { return NetworkMessageContext(nullptr, &component, false); }

  static Ref<TestNetObject> MakeObject(int32_t creator, int32_t id) {
    Ref<TestNetObject> object = new TestNetObject;
    object->networkId = NetworkId{creator, id};
    return object;
  }

  ResolvingComponent component;
};

TEST_F(TransferTest, PlainMembersBothWays) {
  NetworkMessageContext send = Sending();
  NetworkMessageContext receive = Receiving();

  int32_t messageInt = 0, payloadInt = 5;
  EXPECT_EQ(send.TransferValue(messageInt, payloadInt), 0);
  EXPECT_EQ(messageInt, 5);
  messageInt = 9;
  EXPECT_EQ(receive.TransferValue(messageInt, payloadInt), 0);
  EXPECT_EQ(payloadInt, 9);

  RefString messageText, payloadText("abc");
  send.TransferString(messageText, payloadText);
  EXPECT_STREQ(messageText.Data(), "abc");
  EXPECT_EQ(messageText.Data(), payloadText.Data()) << "shared, not copied";

  AutoArray<int32_t> messageArray, payloadArray;
  for (int32_t i = 0; i < 40; ++i)
    payloadArray.Add(i);
  send.TransferArray(messageArray, payloadArray);
  ASSERT_EQ(messageArray.Size(), 40);
  EXPECT_EQ(messageArray[39], 39);
  messageArray.Resize(2);
  receive.TransferArray(messageArray, payloadArray);
  EXPECT_EQ(payloadArray.Size(), 2);
  EXPECT_GE(payloadArray.Capacity(), 40) << "capacity is never reduced";
}

TEST_F(TransferTest, ByteBlocksSizeFromTheMessage) {
  NetworkByteBuffer payload;
  const uint8_t bytes[] = {1, 2, 3};
  payload.Assign(bytes, 3);
  AutoArray<uint8_t> message;
  Sending().TransferBytes(message, payload);
  ASSERT_EQ(message.Size(), 3);
  EXPECT_EQ(message[2], 3);

  message.Resize(0);
  EXPECT_EQ(Receiving().TransferBytes(message, payload), 0);
  EXPECT_EQ(payload.Length(), 0);
  EXPECT_EQ(payload.Data(), nullptr);
  message.Add(7);
  Receiving().TransferBytes(message, payload);
  ASSERT_EQ(payload.Length(), 1);
  EXPECT_EQ(payload.Data()[0], 7);
}

TEST_F(TransferTest, TransferRefSending) {
  RecordingLog log;
  Ref<TestNetObject> networked = MakeObject(3, 4);
  Ref<TestNetObject> local = MakeObject(0, 12);
  Ref<TestNetObject> named = MakeObject(0, 13);
  named->name = "crate";
  const struct {
    const char *name;
    TestNetObject *object;
    NetworkId expected;
    const char *line;
  } cases[] = {
      {"null link", nullptr, {0, 0}, nullptr},
      {"networked", networked.GetRef(), {3, 4}, nullptr},
      {"no name", local.GetRef(), {0, 12}, "Ref to nonnetwork object "},
      {"named", named.GetRef(), {0, 13}, "Ref to nonnetwork object crate"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    SoftLink<TestNetObject> link(c.object);
    NetworkId id{7, 7};
    EXPECT_EQ(TransferRef(Sending(), id, link), 0);
    EXPECT_EQ(id.creator, c.expected.creator);
    EXPECT_EQ(id.id, c.expected.id);
    if (c.line)
      EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{c.line});
    else
      EXPECT_EQ(log.Entries().size(), 0u);
  }
}

TEST_F(TransferTest, TransferRefReceiving) {
  Ref<TestNetObject> object = MakeObject(3, 4);
  Ref<OtherNetObject> other = new OtherNetObject;
  other->networkId = NetworkId{3, 5};
  component.Add(object.GetRef());
  component.Add(other.GetRef());

  SoftLink<TestNetObject> link(object.GetRef());
  NetworkId none{0, 4};
  TransferRef(Receiving(), none, link);
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_EQ(link.GetTracker(), SoftLinkTracker::GetNull());
  EXPECT_EQ(component.lookups, 0) << "creator 0 asks nothing";
  EXPECT_EQ(object->GetSoftLinkTracker(), nullptr) << "the last link freed the tracker";

  NetworkId wrongClass{3, 5};
  TransferRef(Receiving(), wrongClass, link);
  EXPECT_EQ(link.GetTracker(), SoftLinkTracker::GetNull());
  NetworkId unknown{3, 99};
  TransferRef(Receiving(), unknown, link);
  EXPECT_EQ(link.GetTracker(), SoftLinkTracker::GetNull());

  // Two members of one object share its one tracker; it goes with the last of them.
  {
    SoftLink<TestNetObject> first, second;
    NetworkId id{3, 4};
    TransferRef(Receiving(), id, first);
    TransferRef(Receiving(), id, second);
    ASSERT_EQ(first.GetLink(), object.GetRef());
    EXPECT_EQ(first.GetTracker(), second.GetTracker());
    EXPECT_EQ(first.GetTracker()->RefCounter(), 2);
    SoftLinkTracker *shared = first.GetTracker();
    TransferRef(Receiving(), id, first);
    EXPECT_EQ(first.GetTracker(), shared) << "the same object keeps its tracker";
    first.Release();
    EXPECT_EQ(object->GetSoftLinkTracker(), shared);
  }
  EXPECT_EQ(object->GetSoftLinkTracker(), nullptr);

  // The server resolves nothing: every reference arrives as no object.
  testkit::TestComponent server(nullptr, true);
  NetworkMessageContext serverContext(nullptr, &server, false);
  NetworkId id{3, 4};
  TransferRef(serverContext, id, link);
  EXPECT_EQ(link.GetLink(), nullptr);
}

TEST_F(TransferTest, TransferLockedRef) {
  RecordingLog log;
  Ref<TestNetObject> object = MakeObject(3, 4);
  Ref<OtherNetObject> other = new OtherNetObject;
  other->networkId = NetworkId{3, 5};
  component.Add(object.GetRef());
  component.Add(other.GetRef());

  LockedObjectLink link;
  NetworkId id{3, 4};
  TransferLockedRef<TestNetObject>(Receiving(), id, link);
  EXPECT_EQ(link.GetLink(), object.GetRef());
  NetworkId sent;
  TransferLockedRef<TestNetObject>(Sending(), sent, link);
  EXPECT_EQ(sent.creator, 3);
  EXPECT_EQ(sent.id, 4);

  NetworkId wrongClass{3, 5};
  TransferLockedRef<TestNetObject>(Receiving(), wrongClass, link);
  EXPECT_TRUE(link.IsNull());
  TransferLockedRef<NetworkObject>(Receiving(), wrongClass, link);
  EXPECT_EQ(link.GetLink(), other.GetRef()) << "no class test for networked objects";
  const int32_t lookups = component.lookups;
  NetworkId none{0, 5};
  TransferLockedRef<NetworkObject>(Receiving(), none, link);
  EXPECT_TRUE(link.IsNull());
  EXPECT_EQ(component.lookups, lookups);
  TransferLockedRef<NetworkObject>(Sending(), sent, link);
  EXPECT_EQ(sent.creator, 0);
  EXPECT_EQ(sent.id, 0);
  EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(TransferTest, ReceivedLockedLinksHoldStaticObjectsOnce) {
  using StaticNetObject = testkit::CountingStaticObject<TestNetObject>;
  testkit::CountingLandscape landscape;
  StaticNetObject house, tower;
  house.objectId = ObjectId::Static(3, 4, 1);
  house.networkId = NetworkId{1, house.objectId.Encode()};
  tower.objectId = ObjectId::Static(6, 2, 9);
  tower.networkId = NetworkId{1, tower.objectId.Encode()};
  for (StaticNetObject *object : {&house, &tower}) {
    landscape.Add(*object);
    component.Add(object);
  }
  {
    // The temporary's lookup, the member's and the temporary's unlock leave one hold.
    LockedObjectLink link;
    NetworkId id = house.networkId;
    TransferLockedRef<TestNetObject>(Receiving(), id, link);
    EXPECT_EQ(link.GetLink(), &house);
    EXPECT_EQ(landscape.Holds(house.objectId), 1);
    TransferLockedRef<TestNetObject>(Receiving(), id, link);
    EXPECT_EQ(link.GetLink(), &house);
    EXPECT_EQ(landscape.Holds(house.objectId), 1) << "receiving the same object again";
    NetworkId sent;
    TransferLockedRef<TestNetObject>(Sending(), sent, link);
    EXPECT_EQ(sent.creator, 1);
    EXPECT_EQ(sent.id, house.objectId.Encode());

    NetworkId other = tower.networkId;
    TransferLockedRef<NetworkObject>(Receiving(), other, link);
    EXPECT_EQ(link.GetLink(), &tower);
    EXPECT_EQ(landscape.Holds(house.objectId), 0) << "the lock moved";
    EXPECT_EQ(landscape.Holds(tower.objectId), 1);

    NetworkId wrongClass = house.networkId;
    TransferLockedRef<OtherNetObject>(Receiving(), wrongClass, link);
    EXPECT_TRUE(link.IsNull());
    EXPECT_EQ(landscape.Holds(house.objectId), 0);
    EXPECT_EQ(landscape.Holds(tower.objectId), 0);

    TransferLockedRef<TestNetObject>(Receiving(), id, link);
    EXPECT_EQ(landscape.Holds(house.objectId), 1);
  }
  EXPECT_EQ(landscape.Holds(house.objectId), 0) << "the payload's destruction unlocks";
  EXPECT_EQ(house.GetSoftLinkTracker(), nullptr);
  landscape.Remove(house);
  landscape.Remove(tower);
}

TEST_F(TransferTest, ReceivedArraysFollowTheMessageCount) {
  Ref<TestNetObject> a = MakeObject(2, 1);
  Ref<TestNetObject> b = MakeObject(2, 2);
  component.Add(a.GetRef());
  component.Add(b.GetRef());

  AutoArray<Ref<NetworkObject>> refs;
  refs.Add(Ref<NetworkObject>(a.GetRef()));
  refs.Add(Ref<NetworkObject>());
  refs.Add(Ref<NetworkObject>(b.GetRef()));
  AutoArray<NetworkId> ids;
  EXPECT_EQ(TransferRefArray(Sending(), ids, refs), 0);
  ASSERT_EQ(ids.Size(), 3);
  EXPECT_EQ(ids[0].id, 1);
  EXPECT_EQ(ids[1].creator, 0);
  EXPECT_EQ(ids[2].id, 2);

  const int32_t before = b->RefCounter();
  ids.Resize(1);
  TransferRefArray(Receiving(), ids, refs);
  ASSERT_EQ(refs.Size(), 1);
  EXPECT_EQ(refs[0].GetRef(), a.GetRef());
  EXPECT_EQ(b->RefCounter(), before - 1) << "the surplus is released";
  ids.Add(NetworkId{0, 0});
  ids.Add(NetworkId{2, 2});
  TransferRefArray(Receiving(), ids, refs);
  ASSERT_EQ(refs.Size(), 3);
  EXPECT_EQ(refs[1].GetRef(), nullptr);
  EXPECT_EQ(refs[2].GetRef(), b.GetRef());

  AutoArray<SoftLink<TestNetObject>> links;
  TransferSoftRefArray(Receiving(), ids, links);
  ASSERT_EQ(links.Size(), 3);
  EXPECT_EQ(links[0].GetLink(), a.GetRef());
  EXPECT_EQ(links[1].GetTracker(), SoftLinkTracker::GetNull());
  EXPECT_EQ(links[2].GetLink(), b.GetRef());
  ids.Resize(1);
  TransferSoftRefArray(Receiving(), ids, links);
  ASSERT_EQ(links.Size(), 1);
  EXPECT_EQ(b->GetSoftLinkTracker(), nullptr) << "the cut link released its tracker";
  AutoArray<NetworkId> sent;
  TransferSoftRefArray(Sending(), sent, links);
  ASSERT_EQ(sent.Size(), 1);
  EXPECT_EQ(sent[0].id, 1);
}

// A nested payload (a magazine-like record) of type 113 with settable results.
class NestedPayload : public RefCount, public NetworkSimpleObject {
public:
  static NestedPayload *CreateObject(NetworkMessageContext &context) {
    (void)context;
    return createFails ? nullptr : new NestedPayload;
  }
  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    (void)messageClass;
    return 113;
  }
  int32_t TransferMsg(NetworkMessageContext &context) override {
    (void)context;
    ++transfers;
    return result;
  }
  int32_t result = 0;
  int32_t transfers = 0;
  static inline bool createFails = false;
};

TEST_F(TransferTest, TransferNested) {
  Ref<NetworkMessage> message;
  Ref<NestedPayload> payload;
  message = CreateNetworkMessage(113);
  EXPECT_EQ(TransferNested(Sending(), message, payload), 0);
  EXPECT_TRUE(message.IsNull()) << "null member sends null";

  payload = new NestedPayload;
  EXPECT_EQ(TransferNested(Sending(), message, payload), 0);
  ASSERT_TRUE(message.NotNull());
  EXPECT_EQ(message->GetNMType(), 113);
  EXPECT_EQ(payload->transfers, 1);

  Ref<NestedPayload> received;
  NestedPayload::createFails = true;
  EXPECT_EQ(TransferNested(Receiving(), message, received), 0);
  EXPECT_TRUE(received.IsNull()) << "cannot be created";
  NestedPayload::createFails = false;
  EXPECT_EQ(TransferNested(Receiving(), message, received), 0);
  ASSERT_TRUE(received.NotNull());
  EXPECT_EQ(received->transfers, 1);
  received->result = 1;
  EXPECT_EQ(TransferNested(Receiving(), message, received), 0) << "1 counts as 0";
  received->result = 2;
  EXPECT_EQ(TransferNested(Receiving(), message, received), 2);

  Ref<NetworkMessage> none;
  EXPECT_EQ(TransferNested(Receiving(), none, received), 0);
  EXPECT_TRUE(received.IsNull()) << "null member receives null";
}

// An outer payload whose nested member fails: the send posts nothing.
class OuterPayload : public NetworkSimpleObject {
public:
  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    (void)messageClass;
    return 113;
  }
  int32_t TransferMsg(NetworkMessageContext &context) override {
    Ref<NetworkMessage> nestedMessage;
    const int32_t result = TransferNested(context, nestedMessage, nested);
    if (TransferResult::Stops(result))
      return result;
    return TransferResult::Ok;
  }
  Ref<NestedPayload> nested;
};

TEST_F(TransferTest, NestedFailureStopsTheSend) {
  OuterPayload outer;
  outer.nested = new NestedPayload;
  outer.nested->result = 2;
  testkit::TestComponent server(nullptr, true);
  server.UseOwnFormats();
  EXPECT_EQ(server.SendMsg(5, &outer, MsgGuaranteed), -1);
  EXPECT_EQ(server.guaranteed.Size(), 0);
  EXPECT_EQ(server.frames.size(), 0u);
}

} // namespace
