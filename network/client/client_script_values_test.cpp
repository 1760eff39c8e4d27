// The byte form of script values: known bytes of the fixed-payload types, round trips (the
// configuration-tree form included), and the refusal of damaged data before anything is made.
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "network/client/client_script_values.h"
#include "network/client/client_shared_test_support.h"
#include "testing/counting_allocator.h"
#include "testing/fixtures.h"

namespace {

using clienttest::Hex;
using clienttest::SharedClient;
using clienttest::TestScriptEngine;
using clienttest::ToVector;
using testkit::LogChannel;

GameValue Array(std::initializer_list<GameValue> items) {
  GameArrayType array;
  for (const GameValue &item : items)
    array.Add(item);
  return GameValue(array);
}

class ScriptValueTest : public clienttest::SharedTest {
protected:
  std::vector<uint8_t> Encode(const GameValue &value) {
    AutoArray<uint8_t> bytes;
    EXPECT_TRUE(EncodeScriptValue(value, bytes));
    return ToVector(bytes);
  }
  bool Decode(const std::vector<uint8_t> &bytes, GameValue &value) {
    return DecodeScriptValue(bytes.data(), int32_t(bytes.size()), client, value);
  }
};

TEST_F(ScriptValueTest, FixedPayloadsHaveTheirKnownBytes) {
  MakeSharedClient();
  struct Case {
    const char *name;
    GameValue value;
    const char *bytes;
  } cases[] = {
      {"scalar 5", GameValue(5.0f), "06000000 5343414c4152 0000a040"},
      {"scalar -0.5", GameValue(-0.5f), "06000000 5343414c4152 000000bf"},
      {"true", GameValue(true), "04000000 424f4f4c 01"},
      {"false", GameValue(false), "04000000 424f4f4c 00"},
      {"abc", GameValue(RefString("abc")), "06000000 535452494e47 616263"},
      {"empty text", GameValue(RefString("")), "06000000 535452494e47"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.value), Hex(c.bytes));
    GameValue back(RefString("before"));
    ASSERT_TRUE(Decode(Hex(c.bytes), back));
    EXPECT_TRUE(back.GetType() == c.value.GetType());
    EXPECT_STREQ(back.GetText().Data(), c.value.GetText().Data());
  }
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ScriptValueTest, ReferencesTravelAsNetworkIds) {
  SharedClient &c = MakeSharedClient();
  Ref<testkit::TestWorld<Object>> object = new testkit::TestWorld<Object>(3, 7);
  Ref<testkit::TestWorld<AIGroup>> group = new testkit::TestWorld<AIGroup>(4, 1);
  c.AddRemoteObject(NetworkId{3, 7}, object.GetRef());
  c.AddRemoteObject(NetworkId{4, 1}, group.GetRef());

  EXPECT_EQ(Encode(TestScriptEngine::Reference(clienttest::TestObjectType, object.GetRef())),
            Hex("06000000 4f424a454354 03000000 07000000"));
  EXPECT_EQ(Encode(TestScriptEngine::Reference(clienttest::TestGroupType, nullptr)),
            Hex("05000000 47524f5550 00000000 00000000"));

  struct Case {
    const char *name;
    const char *bytes;
    NetworkObject *expected;
  } cases[] = {
      {"object found", "06000000 4f424a454354 03000000 07000000", object.GetRef()},
      {"group found", "05000000 47524f5550 04000000 01000000", group.GetRef()},
      // A group is no object, an object no group: the null thing of the type.
      {"group as object", "06000000 4f424a454354 04000000 01000000", nullptr},
      {"object as group", "05000000 47524f5550 03000000 07000000", nullptr},
      {"unknown id", "0b000000 5445414d5f4d454d424552 09000000 09000000", nullptr},
      {"null id", "06000000 4f424a454354 00000000 00000000", nullptr},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.name);
    GameValue value;
    ASSERT_TRUE(Decode(Hex(item.bytes), value));
    auto *data = dynamic_cast<clienttest::TestReferenceData *>(value.GetHeldData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->object.GetRef(), item.expected);
  }
}

TEST_F(ScriptValueTest, OtherTypesRoundTripThroughTheConfigurationTree) {
  MakeSharedClient();
  const GameValue inner = Array({GameValue(RefString("x")), GameValue(false)});
  const GameValue value = Array({GameValue(1.0f), inner, Array({}), GameValue(RefString("y"))});
  const std::vector<uint8_t> bytes = Encode(value);
  ASSERT_GT(bytes.size(), 9u);
  // The type name, then a binary configuration file ("\0raP").
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 13),
            Hex("05000000 4152524159 00726150"));

  GameValue back;
  ASSERT_TRUE(Decode(bytes, back));
  EXPECT_TRUE(back.GetType() == GameArray);
  EXPECT_STREQ(back.GetText().Data(), value.GetText().Data());
  EXPECT_STREQ(back.GetText().Data(), "[1,[\"x\",false],[],\"y\"]");
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ScriptValueTest, StreamFormsMatchTheByteForms) {
  MakeSharedClient();
  QOStrStream out;
  ASSERT_TRUE(EncodeScriptValue(GameValue(RefString("abc")), out));
  ASSERT_EQ(out.GetLength(), 13);
  EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength()),
            Hex("06000000 535452494e47 616263"));
  QIStrStream in(out.GetData(), out.GetLength());
  GameValue back;
  ASSERT_TRUE(DecodeScriptValue(in, client, back));
  EXPECT_STREQ(back.GetString().Data(), "abc");
}

TEST_F(ScriptValueTest, DamagedDataFailsAndLeavesTheValue) {
  MakeSharedClient();
  struct Case {
    const char *name;
    const char *bytes;
    // The report line, or none.
    const char *report;
  } cases[] = {
      {"length -2", "feffffff 5343414c4152 0000a040", nullptr},
      {"length far beyond", "ffffff7f 5343414c4152", nullptr},
      {"length one beyond", "07000000 5343414c4152", nullptr},
      {"length cut short", "0600", nullptr},
      {"nothing at all", "", "Unknown variable type "},
      {"length -1", "ffffffff 0000a040", "Unknown variable type "},
      {"length 0", "00000000", "Unknown variable type "},
      {"unknown type", "03000000 464f4f 01", "Unknown variable type FOO"},
      {"zero in the name", "06000000 5343414c0052 0000a040", "Unknown variable type SCAL"},
      {"scalar cut short", "06000000 5343414c4152 0000a0", nullptr},
      {"bool without byte", "04000000 424f4f4c", nullptr},
      {"object cut short", "06000000 4f424a454354 03000000", nullptr},
      {"array without tree", "05000000 4152524159", nullptr},
      {"array with a broken tree", "05000000 4152524159 00726150 0800", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    GameValue value(RefString("kept"));
    EXPECT_FALSE(Decode(Hex(c.bytes), value));
    EXPECT_STREQ(value.GetString().Data(), "kept");
    std::vector<std::string> expected;
    if (c.report != nullptr)
      expected.push_back(c.report);
    EXPECT_EQ(log.Lines(LogChannel::Report), expected);
  }
}

TEST_F(ScriptValueTest, BadLengthsFailBeforeAnythingIsAllocated) {
  MakeSharedClient();
  for (const char *bytes : {"feffffff 5343414c4152 0000a040", "ffffff7f 41", "00010000 41"}) {
    SCOPED_TRACE(bytes);
    const std::vector<uint8_t> data = Hex(bytes);
    GameValue value(2.0f);
    testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
    EXPECT_FALSE(DecodeScriptValue(data.data(), int32_t(data.size()), client, value));
    EXPECT_EQ(counting.Allocations(), 0);
    EXPECT_EQ(value.GetScalar(), 2.0f);
  }
}

TEST_F(ScriptValueTest, ValuesWithoutOneTypeAreNotEncoded) {
  MakeSharedClient();
  AutoArray<uint8_t> bytes;
  EXPECT_FALSE(EncodeScriptValue(GameValue(new GameDataNil(GameScalar | GameString)), bytes));
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Transfer of uninitialized variables is not supported"});
}

TEST_F(ScriptValueTest, NothingIsEncodedWithoutAScriptEngine) {
  MakeSharedClient();
  SetClientScriptState(nullptr);
  AutoArray<uint8_t> bytes;
  EXPECT_FALSE(EncodeScriptValue(GameValue(1.0f), bytes));
  GameValue value(3.0f);
  const std::vector<uint8_t> data = Hex("06000000 5343414c4152 0000a040");
  EXPECT_FALSE(DecodeScriptValue(data.data(), int32_t(data.size()), client, value));
  EXPECT_EQ(value.GetScalar(), 3.0f);
}

std::vector<uint8_t> ReadFixture(const char *name) {
  std::ifstream in(testkit::FixturePath(std::string("network_client/") + name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char *const FixtureFiles[] = {
    "scalar_5.bin",     "scalar_negative.bin", "bool_true.bin",  "bool_false.bin", "string_abc.bin",
    "string_empty.bin", "string_utf8.bin",     "object_3_7.bin", "group_none.bin", "nameless.bin",
};

TEST_F(ScriptValueTest, ValuesEncodeAsGeneratedAndDecodeBack) {
  SharedClient &c = MakeSharedClient();
  Ref<testkit::TestWorld<Object>> object = new testkit::TestWorld<Object>(3, 7);
  c.AddRemoteObject(NetworkId{3, 7}, object.GetRef());
  struct Case {
    const char *file;
    GameValue value;
  } cases[] = {
      {"scalar_5.bin", GameValue(5.0f)},
      {"scalar_negative.bin", GameValue(-0.5f)},
      {"bool_true.bin", GameValue(true)},
      {"bool_false.bin", GameValue(false)},
      {"string_abc.bin", GameValue(RefString("abc"))},
      {"string_empty.bin", GameValue(RefString(""))},
      {"string_utf8.bin", GameValue(RefString("Stra\xc3\x9f"
                                              "e \xe2\x82\xac"))},
      {"object_3_7.bin", TestScriptEngine::Reference(clienttest::TestObjectType, object.GetRef())},
      {"group_none.bin", TestScriptEngine::Reference(clienttest::TestGroupType, nullptr)},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.file);
    const std::vector<uint8_t> expected = ReadFixture(item.file);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Encode(item.value), expected);
    GameValue back;
    ASSERT_TRUE(Decode(expected, back));
    EXPECT_STREQ(back.GetText().Data(), item.value.GetText().Data());
  }
  // No type at all.
  GameValue kept(1.0f);
  EXPECT_FALSE(Decode(ReadFixture("nameless.bin"), kept));
  EXPECT_EQ(kept.GetScalar(), 1.0f);
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Unknown variable type "});
}

TEST(ScriptValueFixturesGenerator, ReproducesTheCommittedFiles) {
  testkit::ExpectGeneratorReproduces(SCRIPT_VALUE_FIXTURE_GENERATOR, "network_client",
                                     {std::begin(FixtureFiles), std::end(FixtureFiles)});
}

} // namespace
