// Test support of the message families: a fixture with the formats installed, a component that
// resolves a set of stand-in world objects (world_test_objects.h), and helpers for decoded
// defaults, archive round trips and known-answer wire bytes. Test-only; main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "core/containers/ref_string.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_raw.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/families/world_test_objects.h"
#include "network/payload/payload_formats_fixture.h"
#include "network/payload/payload_test_objects.h"
#include "testing/fixtures.h"

namespace testkit {

class FamilyTest : public configtest::ConfigTest {
protected:
  FamilyTest() {
    InstallParamClassDbHook();
    // Nested records are encoded by the component's format of their type.
    component.UseOwnFormats();
    NetworkObject *const objects[] = {
        soldier.GetRef(), tank.GetRef(), group.GetRef(),   unit.GetRef(),  house.GetRef(),
        mine.GetRef(),    fire.GetRef(), trigger.GetRef(), shell.GetRef(), turret.GetRef()};
    for (NetworkObject *object : objects)
      component.Add(object);
  }

  // The message of the type, given its format's defaults and decoded from no bytes: what a
  // receiver holds when the sender left every item at its default.
  Ref<NetworkMessage> AllDefaults(int32_t type) {
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    NetworkComponent::SetOwnFormatDefaults(message.GetRef(), type);
    NetworkMessageFormatBase empty;
    NetworkMessageRaw in(nullptr, 0);
    EXPECT_TRUE(component.DecodeMessageItems(message.GetRef(), in, empty, type));
    return message;
  }
  // The payload's transfer from the message; its result.
  int32_t Receive(NetworkMessage *message, NetworkSimpleObject &payload) {
    NetworkMessageContext context(message, &component, false);
    return payload.TransferMsg(context);
  }
  // A new message of the payload's type, filled by its transfer.
  Ref<NetworkMessage> SendInto(NetworkSimpleObject &payload) {
    Ref<NetworkMessage> message = CreateNetworkMessage(payload.GetNMType(NMCCreate));
    NetworkMessageContext context(message.GetRef(), &component, true);
    EXPECT_EQ(payload.TransferMsg(context), 0);
    return message;
  }
  // The message saved in an archive's text, loaded back into a new message of its type.
  Ref<NetworkMessage> ThroughArchive(NetworkMessage &message) {
    EXPECT_TRUE(message.CanSerialize());
    ParamArchiveSave save(1);
    ParamArchive stored;
    EXPECT_TRUE(save.OpenSubclass("m", stored));
    EXPECT_EQ(message.Serialize(stored), 0);
    QOStrStream out;
    EXPECT_TRUE(save.Save(out, false));
    const std::string text(out.GetData(), size_t(out.GetLength()));
    ParamArchiveLoad load;
    QIStrStream in(text.data(), int(text.size()));
    EXPECT_TRUE(load.Load(in, false));
    load.SetPass(1);
    ParamArchive again;
    EXPECT_TRUE(load.OpenSubclass("m", again));
    Ref<NetworkMessage> back = CreateNetworkMessage(message.GetNMType());
    EXPECT_EQ(back->Serialize(again), 0);
    return back;
  }

  // Encodes the payload's message and expects the bytes of the committed fixture `file` (under
  // testing/fixtures/network_payload_families); then decodes the file whole into a new payload
  // of the type and hands it to `check`.
  template <class Payload>
  void CheckWireFixture(Payload &payload, const std::string &file,
                        const std::function<void(Payload &)> &check) {
    SCOPED_TRACE(file);
    const int32_t type = payload.GetNMType(NMCCreate);
    Ref<NetworkMessage> message = SendInto(payload);
    NetworkMessageRaw out;
    ASSERT_TRUE(component.EncodeMessageItems(out, message.GetRef(), *MessageFormats[type]));
    const std::string encoded(reinterpret_cast<const char *>(out.GetData()), size_t(out.GetSize()));
    std::ifstream in(FixturePath("network_payload_families/" + file), std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string committed = read.str();
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(HexBytes(encoded), HexBytes(committed));

    Ref<NetworkMessage> decoded = CreateNetworkMessage(type);
    NetworkMessageRaw bytes(reinterpret_cast<const uint8_t *>(committed.data()),
                            int32_t(committed.size()));
    ASSERT_TRUE(component.DecodeMessageItems(decoded.GetRef(), bytes, *MessageFormats[type], type));
    EXPECT_EQ(bytes.GetPos(), int32_t(committed.size())) << "every byte is read";
    Payload received;
    ASSERT_EQ(Receive(decoded.GetRef(), received), 0);
    check(received);
  }
  static std::string HexBytes(const std::string &bytes) {
    std::string text;
    char part[4];
    for (unsigned char c : bytes) {
      std::snprintf(part, sizeof(part), "%02x ", c);
      text += part;
    }
    return text;
  }

  InstalledFormats formats;
  ResolvingComponent component;
  Ref<TestWorld<Person>> soldier = new TestWorld<Person>(3, 10, "soldier");
  Ref<TestWorld<Transport>> tank = new TestWorld<Transport>(3, 11, "tank");
  Ref<TestWorld<AIGroup>> group = new TestWorld<AIGroup>(3, 12, "group");
  Ref<TestUnit> unit = new TestUnit(3, 13, "unit");
  Ref<TestWorld<Object>> house = new TestWorld<Object>(4, 14, "house");
  Ref<TestWorld<Mine>> mine = new TestWorld<Mine>(4, 15, "mine");
  Ref<TestWorld<Fireplace>> fire = new TestWorld<Fireplace>(4, 16, "fire");
  Ref<TestWorld<Detector>> trigger = new TestWorld<Detector>(4, 17, "trigger");
  Ref<TestWorld<Shot>> shell = new TestWorld<Shot>(4, 18, "shell");
  Ref<TestWorld<Turret>> turret = new TestWorld<Turret>(4, 19);
};

} // namespace testkit
