#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/aggregate_message.h"
#include "network/payload/chat_messages.h"
#include "network/payload/payload_formats_fixture.h"
#include "network/payload/payload_test_objects.h"
#include "network/payload/signature_messages.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;
using testkit::ResolvingComponent;
using testkit::TestUnit;

// The items of a type as the Parts' tables give them: name, data type, coding.
struct GoldenItem {
  const char *name;
  NetworkDataType type;
  NetworkCompression compression;
};

struct GoldenType {
  int32_t type;
  std::vector<GoldenItem> items;
};

constexpr NetworkCompression None = CompressNone;
constexpr NetworkCompression Unsigned = CompressUnsigned;
constexpr NetworkCompression Signed = CompressSigned;

const std::vector<GoldenType> &GoldenTypes() {
  static const std::vector<GoldenType> golden = {
      {3, {}},
      {12,
       {{"channel", DataInt, Signed},
        {"sender", DataRef, None},
        {"units", DataRefArray, None},
        {"name", DataString, None},
        {"text", DataString, None}}},
      {13,
       {{"channel", DataInt, Signed},
        {"sender", DataRef, None},
        {"units", DataRefArray, None},
        {"text", DataString, None},
        {"sentence", DataSentence, None},
        {"wordsClass", DataString, None}}},
      {14,
       {{"channel", DataInt, Signed},
        {"sender", DataRef, None},
        {"units", DataRefArray, None},
        {"senderName", DataString, None},
        {"wave", DataString, None}}},
      {15,
       {{"player", DataInt, None},
        {"on", DataBool, None},
        {"creator", DataInt, Unsigned},
        {"id", DataInt, Unsigned}}},
      {62,
       {{"name", DataString, None},
        {"position", DataVector, None},
        {"speed", DataVector, None},
        {"volume", DataFloat, None},
        {"frequency", DataFloat, None},
        {"creator", DataInt, Unsigned},
        {"soundId", DataInt, Unsigned}}},
      {63,
       {{"state", DataInt, Unsigned},
        {"creator", DataInt, Unsigned},
        {"soundId", DataInt, Unsigned}}},
      {119,
       {{"id", DataInt, Unsigned},
        {"type", DataInt, Unsigned},
        {"name", DataString, None},
        {"offset", DataInt, Unsigned},
        {"size", DataInt, Unsigned}}},
      {120, {{"id", DataInt, Unsigned}, {"type", DataInt, Unsigned}, {"answer", DataInt, None}}},
      {151, {{"list", DataInt64Array, None}}},
      {152, {{"dpnid", DataInt, None}, {"voiceOn", DataBool, None}}},
      {188, {{"list", DataIntArray, None}}},
      {191,
       {{"channel", DataInt, Signed},
        {"sender", DataRef, None},
        {"units", DataRefArray, None},
        {"name", DataString, None},
        {"args", DataLocalizedStringArray, None}}},
      {196, {{"name", DataString, None}, {"content", DataBytes, None}}},
      {197, {{"list", DataStringArray, None}}},
      {198, {{"index", DataInt, Signed}, {"level", DataInt, Unsigned}}},
      {199,
       {{"index", DataInt, Signed},
        {"filename", DataString, None},
        {"keyName", DataString, None},
        {"keyContent", DataBytes, None},
        {"signature", DataBytes, None},
        {"hash", DataBytes, None},
        {"version", DataInt, Unsigned},
        {"level", DataInt, Unsigned}}},
      {200, {{"type", DataInt, Unsigned}, {"filename", DataString, None}}},
      {209,
       {{"publicAddr", DataInt, None},
        {"privateAddr", DataInt, None},
        {"voicePort", DataInt, Unsigned},
        {"serverAcc", DataBool, None},
        {"verNo", DataInt, Unsigned}}},
      {210, {{"dpnid", DataInt, None}, {"addr", DataInt, None}, {"port", DataInt, Unsigned}}},
      {211,
       {{"dpnid", DataInt, None}, {"cookie", DataInt, None}, {"clientIndex", DataInt, Unsigned}}},
      {243, {{"dpnid", DataInt, None}, {"result", DataBool, None}}},
      {271, {{"file", DataString, None}, {"level", DataInt, Unsigned}}},
      {272,
       {{"fileName", DataString, None},
        {"keyName", DataString, None},
        {"keyContent", DataBytes, None},
        {"signature", DataBytes, None},
        {"dataToHash", DataBytes, None},
        {"version", DataInt, Unsigned},
        {"level", DataInt, Unsigned},
        {"index", DataInt, Signed}}},
  };
  return golden;
}

std::string ItemsText(const std::vector<GoldenItem> &items) {
  std::string text;
  for (const GoldenItem &item : items)
    text += std::string(item.name) + " " + std::to_string(int(item.type)) + " " +
            std::to_string(int(item.compression)) + "\n";
  return text;
}

std::string FormatText(int32_t type) {
  std::string text;
  const NetworkMessageFormatBase &format = *MessageFormats[type];
  for (int32_t i = 0; i < format.NItems(); ++i) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    text += std::string(item.name.Data() ? item.name.Data() : "") + " " +
            std::to_string(int(item.defValue.GetType())) + " " +
            std::to_string(int(item.defValue.GetCompression())) + "\n";
  }
  return text;
}

std::vector<uint8_t> Bytes(const ByteBlock &block) {
  return std::vector<uint8_t>(block.Data(), block.Data() + block.Size());
}
std::vector<uint8_t> Bytes(const NetworkByteBuffer &buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length());
}
std::vector<uint8_t> Bytes(const AutoArray<uint8_t> &array) {
  return std::vector<uint8_t>(array.Data(), array.Data() + array.Size());
}
void Fill(ByteBlock &block, std::vector<uint8_t> bytes) {
  block.Assign(bytes.data(), int32_t(bytes.size()));
}

class ChatSignatureTest : public ::testing::Test {
protected:
  testkit::InstalledFormats formats;

  // The message's items by this program's own format, decoded into a new message of the type.
  Ref<NetworkMessage> EncodeDecode(NetworkMessage *message, int32_t type) {
    const NetworkMessageFormatBase &format = *MessageFormats[type];
    NetworkMessageRaw out;
    EXPECT_TRUE(component.EncodeMessageItems(out, message, format));
    Ref<NetworkMessage> decoded = CreateNetworkMessage(type);
    NetworkMessageRaw in(out.GetData(), out.GetSize());
    EXPECT_TRUE(component.DecodeMessageItems(decoded.GetRef(), in, format, type));
    EXPECT_EQ(in.GetPos(), out.GetSize()) << "every encoded byte is read back";
    return decoded;
  }

  // Payload -> message -> wire -> message -> payload.
  template <class Payload> void RoundTrip(Payload &sent, Payload &received) {
    const int32_t type = sent.GetNMType(NMCCreate);
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    ASSERT_TRUE(message.NotNull());
    NetworkMessageContext sending(message.GetRef(), &component, true);
    ASSERT_EQ(sent.TransferMsg(sending), 0);
    Ref<NetworkMessage> decoded = EncodeDecode(message.GetRef(), type);
    NetworkMessageContext receiving(decoded.GetRef(), &component, false);
    ASSERT_EQ(received.TransferMsg(receiving), 0);
  }

  // Two known units and a brain that is no unit.
  void AddObjects() {
    component.Add(unitA.GetRef());
    component.Add(unitB.GetRef());
  }

  ResolvingComponent component;
  Ref<TestUnit> unitA = new TestUnit(3, 4);
  Ref<TestUnit> unitB = new TestUnit(5, 6);
};

TEST_F(ChatSignatureTest, FormatsHoldTheItemsOfTheTables) {
  for (const GoldenType &golden : GoldenTypes()) {
    SCOPED_TRACE(golden.type);
    EXPECT_EQ(FormatText(golden.type), ItemsText(golden.items));
  }
}

TEST_F(ChatSignatureTest, EveryPayloadRoundTripsThroughTheWire) {
  AddObjects();
  struct Row {
    int32_t type;
    std::function<void()> check;
  };
  const std::vector<Row> rows = {
      {3,
       [&] {
         MessagesMessage sent, received;
         RoundTrip(sent, received);
       }},
      {12,
       [&] {
         ChatMessage sent, received;
         sent.channel = -3;
         sent.sender = unitB.GetRef();
         sent.units.Add(SoftLink<AIUnit>(unitB.GetRef()));
         sent.units.Add(SoftLink<AIUnit>());
         sent.units.Add(SoftLink<AIUnit>(unitA.GetRef()));
         sent.name = RefString("Miller");
         sent.text = RefString("hello");
         RoundTrip(sent, received);
         EXPECT_EQ(received.channel, -3);
         EXPECT_EQ(received.sender.GetLink(), unitB.GetRef());
         ASSERT_EQ(received.units.Size(), 3);
         EXPECT_EQ(received.units[0].GetLink(), unitB.GetRef());
         EXPECT_EQ(received.units[1].GetLink(), nullptr);
         EXPECT_EQ(received.units[2].GetLink(), unitA.GetRef());
         EXPECT_STREQ(received.name.Data(), "Miller");
         EXPECT_STREQ(received.text.Data(), "hello");
       }},
      {13,
       [&] {
         RadioChatMessage sent, received;
         sent.channel = 4;
         sent.sender = unitA.GetRef();
         sent.units.Add(SoftLink<AIUnit>(unitA.GetRef()));
         sent.text = RefString("Move out");
         NetworkSentenceWord word;
         word.text = RefString("moveOut");
         word.value = 0.25f;
         sent.sentence.words.Add(word);
         word.text = RefString("now");
         word.value = -1.5f;
         sent.sentence.words.Add(word);
         sent.sentence.text = RefString("stays home");
         sent.wordsClass = RefString("RadioProtocolEN");
         RoundTrip(sent, received);
         EXPECT_EQ(received.channel, 4);
         EXPECT_EQ(received.sender.GetLink(), unitA.GetRef());
         ASSERT_EQ(received.units.Size(), 1);
         EXPECT_STREQ(received.text.Data(), "Move out");
         ASSERT_EQ(received.sentence.words.Size(), 2);
         EXPECT_STREQ(received.sentence.words[0].text.Data(), "moveOut");
         EXPECT_EQ(received.sentence.words[0].value, 0.25f);
         EXPECT_STREQ(received.sentence.words[1].text.Data(), "now");
         EXPECT_EQ(received.sentence.words[1].value, -1.5f);
         EXPECT_EQ(received.sentence.text.GetLength(), 0) << "the own text is not sent";
         EXPECT_STREQ(received.wordsClass.Data(), "RadioProtocolEN");
       }},
      {14,
       [&] {
         RadioChatWaveMessage sent, received;
         sent.channel = 2;
         sent.senderName = RefString("Alpha 1");
         sent.wave = RefString("\\sound\\hello.wss");
         RoundTrip(sent, received);
         EXPECT_EQ(received.channel, 2);
         EXPECT_EQ(received.sender.GetLink(), nullptr);
         EXPECT_EQ(received.units.Size(), 0);
         EXPECT_STREQ(received.senderName.Data(), "Alpha 1");
         EXPECT_STREQ(received.wave.Data(), "\\sound\\hello.wss");
       }},
      {15,
       [&] {
         SetSpeakerMessage sent, received;
         sent.player = 77;
         sent.on = true;
         sent.creator = 3;
         sent.id = 9;
         RoundTrip(sent, received);
         EXPECT_EQ(received.player, 77);
         EXPECT_TRUE(received.on);
         EXPECT_EQ(received.creator, 3);
         EXPECT_EQ(received.id, 9);
       }},
      {62,
       [&] {
         PlaySoundMessage sent, received;
         sent.name = RefString("boom");
         sent.position = Vector3(1, 2, 3);
         sent.speed = Vector3(-4, 5.5f, 0);
         sent.volume = 0.75f;
         sent.frequency = 1.25f;
         sent.creator = 12;
         sent.soundId = 300;
         RoundTrip(sent, received);
         EXPECT_STREQ(received.name.Data(), "boom");
         EXPECT_EQ(received.position.z, 3.0f);
         EXPECT_EQ(received.speed.y, 5.5f);
         EXPECT_EQ(received.volume, 0.75f);
         EXPECT_EQ(received.frequency, 1.25f);
         EXPECT_EQ(received.creator, 12);
         EXPECT_EQ(received.soundId, 300);
       }},
      {63,
       [&] {
         SoundStateMessage sent, received;
         sent.state = 3;
         sent.creator = 12;
         sent.soundId = 301;
         RoundTrip(sent, received);
         EXPECT_EQ(received.state, 3);
         EXPECT_EQ(received.creator, 12);
         EXPECT_EQ(received.soundId, 301);
       }},
      {119,
       [&] {
         IntegrityQuestionMessage sent, received;
         sent.id = 5;
         sent.type = 2;
         sent.name = RefString("dta\\core.zbk");
         sent.offset = 4096;
         sent.size = 1 << 20;
         RoundTrip(sent, received);
         EXPECT_EQ(received.id, 5);
         EXPECT_EQ(received.type, 2);
         EXPECT_STREQ(received.name.Data(), "dta\\core.zbk");
         EXPECT_EQ(received.offset, 4096);
         EXPECT_EQ(received.size, 1 << 20);
       }},
      {120,
       [&] {
         for (uint32_t answer : {0x80000001u, 0xFFFFFFFFu, 0x12345678u}) {
           IntegrityAnswerMessage sent, received;
           sent.id = 5;
           sent.type = 2;
           sent.answer = int32_t(answer);
           RoundTrip(sent, received);
           EXPECT_EQ(received.id, 5);
           EXPECT_EQ(received.type, 2);
           EXPECT_EQ(uint32_t(received.answer), answer) << "raw 32 bits";
         }
       }},
      {151,
       [&] {
         MuteListMessage sent, received;
         sent.list.Add(int64_t(0x123456789ABLL));
         sent.list.Add(-2);
         RoundTrip(sent, received);
         ASSERT_EQ(received.list.Size(), 2);
         EXPECT_EQ(received.list[0], int64_t(0x123456789ABLL));
         EXPECT_EQ(received.list[1], -2);
       }},
      {152,
       [&] {
         VoiceOnMessage sent, received;
         sent.dpnid = 0x7654321;
         sent.voiceOn = true;
         RoundTrip(sent, received);
         EXPECT_EQ(received.dpnid, 0x7654321);
         EXPECT_TRUE(received.voiceOn);
       }},
      {188,
       [&] {
         RemoteMuteListMessage sent, received;
         sent.list.Add(3);
         sent.list.Add(-9);
         RoundTrip(sent, received);
         ASSERT_EQ(received.list.Size(), 2);
         EXPECT_EQ(received.list[1], -9);
       }},
      {191,
       [&] {
         LocalizedChatMessage sent, received;
         sent.channel = 1;
         sent.units.Add(SoftLink<AIUnit>(unitB.GetRef()));
         sent.name = RefString("Server");
         AddLocalizedString(sent.args, RefString("STR_KILLED"), LocalizedString::Stringtable);
         AddLocalizedString(sent.args, RefString("Jones"), LocalizedString::PlainText);
         RoundTrip(sent, received);
         EXPECT_EQ(received.channel, 1);
         ASSERT_EQ(received.units.Size(), 1);
         EXPECT_EQ(received.units[0].GetLink(), unitB.GetRef());
         EXPECT_STREQ(received.name.Data(), "Server");
         ASSERT_EQ(received.args.Size(), 2);
         EXPECT_STREQ(received.args[0].text.Data(), "STR_KILLED");
         EXPECT_EQ(received.args[0].kind, LocalizedString::Stringtable);
         EXPECT_STREQ(received.args[1].text.Data(), "Jones");
         EXPECT_EQ(received.args[1].kind, LocalizedString::PlainText);
       }},
      {196,
       [&] {
         AcceptedKeyRecord key, into;
         key.name = RefString("server_key");
         const uint8_t content[] = {1, 2, 3, 0, 255};
         key.content.Assign(content, 5);
         AcceptedKeyMessage sent(&key), received(&into);
         RoundTrip(sent, received);
         EXPECT_STREQ(into.name.Data(), "server_key");
         EXPECT_EQ(Bytes(into.content), Bytes(key.content));
       }},
      {197,
       [&] {
         AutoArray<RefString> files, into;
         files.Add(RefString("bin\\config.bin"));
         files.Add(RefString("dta\\product.bin"));
         into.Add(RefString("old"));
         into.Add(RefString("older"));
         into.Add(RefString("oldest"));
         AdditionalSignedFilesMessage sent(&files), received(&into);
         RoundTrip(sent, received);
         ASSERT_EQ(into.Size(), 2) << "the whole list is replaced";
         EXPECT_STREQ(into[0].Data(), "bin\\config.bin");
         EXPECT_STREQ(into[1].Data(), "dta\\product.bin");
       }},
      {198,
       [&] {
         for (int32_t index : {-1, DataSignatureSpecialIndex, 3}) {
           DataSignatureAskMessage sent, received;
           sent.index = index;
           sent.level = 2;
           received.index = 99;
           RoundTrip(sent, received);
           EXPECT_EQ(received.index, index);
           EXPECT_EQ(received.level, 2);
         }
       }},
      {199,
       [&] {
         DataSignatureAnswerMessage sent, received;
         sent.index = 7;
         sent.filename = RefString("addons\\weapons.zbk");
         sent.signature.name = RefString("maker");
         Fill(sent.signature.keyContent, {9, 8, 7});
         sent.signature.version = 2;
         Fill(sent.signature.signature2, {0x22, 0x22});
         sent.level = 1;
         Fill(sent.hash, {0xAB, 0xCD, 0xEF});
         RoundTrip(sent, received);
         EXPECT_EQ(received.index, 7);
         EXPECT_STREQ(received.filename.Data(), "addons\\weapons.zbk");
         EXPECT_STREQ(received.signature.name.Data(), "maker");
         EXPECT_EQ(Bytes(received.signature.keyContent), (std::vector<uint8_t>{9, 8, 7}));
         EXPECT_EQ(received.signature.version, 2);
         EXPECT_EQ(received.level, 1);
         EXPECT_EQ(Bytes(received.signature.signature2), (std::vector<uint8_t>{0x22, 0x22}));
         EXPECT_EQ(Bytes(received.hash), (std::vector<uint8_t>{0xAB, 0xCD, 0xEF}));
       }},
      {200,
       [&] {
         HackedDataMessage sent, received;
         sent.type = HackedDataCheckSingle;
         sent.filename = RefString("dta\\data.zbk");
         RoundTrip(sent, received);
         EXPECT_EQ(received.type, 2);
         EXPECT_STREQ(received.filename.Data(), "dta\\data.zbk");
       }},
      {209,
       [&] {
         AskConnectVoiceMessage sent, received;
         EXPECT_EQ(sent.verNo, 79548);
         sent.publicAddr = int32_t(0xC0A80001u);
         sent.privateAddr = 0x0A000002;
         sent.voicePort = 2305;
         sent.serverAcc = true;
         received.verNo = 0;
         RoundTrip(sent, received);
         EXPECT_EQ(uint32_t(received.publicAddr), 0xC0A80001u);
         EXPECT_EQ(received.privateAddr, 0x0A000002);
         EXPECT_EQ(received.voicePort, 2305);
         EXPECT_TRUE(received.serverAcc);
         EXPECT_EQ(received.verNo, 79548);
       }},
      {210,
       [&] {
         ConnectVoiceDirectMessage sent, received;
         sent.dpnid = 2;
         sent.addr = int32_t(0xFFFFFFFEu);
         sent.port = 2306;
         RoundTrip(sent, received);
         EXPECT_EQ(received.dpnid, 2);
         EXPECT_EQ(uint32_t(received.addr), 0xFFFFFFFEu);
         EXPECT_EQ(received.port, 2306);
       }},
      {211,
       [&] {
         ConnectVoiceNatNegMessage sent, received;
         sent.dpnid = 40;
         sent.cookie = int32_t(0x9ABCDEF0u);
         sent.clientIndex = 1;
         RoundTrip(sent, received);
         EXPECT_EQ(received.dpnid, 40);
         EXPECT_EQ(uint32_t(received.cookie), 0x9ABCDEF0u);
         EXPECT_EQ(received.clientIndex, 1);
       }},
      {243,
       [&] {
         NatNegResultMessage sent, received;
         sent.dpnid = 40;
         sent.result = true;
         RoundTrip(sent, received);
         EXPECT_EQ(received.dpnid, 40);
         EXPECT_TRUE(received.result);
       }},
      {271,
       [&] {
         FileSignatureAskMessage sent, received;
         sent.file = RefString("bin\\config.bin");
         sent.level = 2;
         RoundTrip(sent, received);
         EXPECT_STREQ(received.file.Data(), "bin\\config.bin");
         EXPECT_EQ(received.level, 2);
       }},
      {272,
       [&] {
         FileSignatureAnswerMessage sent, received;
         sent.fileName = RefString("bin\\config.bin");
         sent.signature.name = RefString("maker");
         Fill(sent.signature.keyContent, {1});
         sent.signature.version = 1;
         Fill(sent.signature.signature1, {0x11, 0x12});
         Fill(sent.dataToHash, {4, 5, 6, 7});
         sent.level = 0;
         sent.index = 3;
         RoundTrip(sent, received);
         EXPECT_STREQ(received.fileName.Data(), "bin\\config.bin");
         EXPECT_STREQ(received.signature.name.Data(), "maker");
         EXPECT_EQ(Bytes(received.signature.keyContent), (std::vector<uint8_t>{1}));
         EXPECT_EQ(received.signature.version, 1);
         EXPECT_EQ(Bytes(received.signature.signature1), (std::vector<uint8_t>{0x11, 0x12}));
         EXPECT_EQ(Bytes(received.dataToHash), (std::vector<uint8_t>{4, 5, 6, 7}));
         EXPECT_EQ(received.level, 0);
         EXPECT_EQ(received.index, 3);
       }},
  };
  // Every type of the golden table has its row.
  std::vector<int32_t> goldenTypes, rowTypes;
  for (const GoldenType &golden : GoldenTypes())
    goldenTypes.push_back(golden.type);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.type);
    rowTypes.push_back(row.type);
    row.check();
  }
  std::sort(rowTypes.begin(), rowTypes.end());
  std::sort(goldenTypes.begin(), goldenTypes.end());
  EXPECT_EQ(rowTypes, goldenTypes);
}

TEST_F(ChatSignatureTest, SignatureChosenByVersionAndLevel) {
  const std::vector<uint8_t> first = {1, 1}, second = {2, 2, 2}, third = {3, 3, 3, 3};
  struct Case {
    const char *what;
    int32_t version, level;
    std::vector<uint8_t> sentItem; // the message's "signature"
    // The receiver's three signatures.
    std::vector<uint8_t> got1, got2, got3;
  } cases[] = {
      {"v1 level 0", 1, 0, first, first, {}, {}},
      {"v1 whatever the level", 1, 2, first, first, {}, {}},
      {"v1 level 7", 1, 7, first, first, {}, {}},
      {"v2 level 0", 2, 0, second, {}, second, {}},
      {"v2 level 1", 2, 1, second, {}, second, {}},
      {"v2 level 2: third into second", 2, 2, third, {}, third, {}},
      {"version 3", 3, 1, {}, {}, {}, {}},
      {"version 0", 0, 0, {}, {}, {}, {}},
      {"level 3", 2, 3, {}, {}, {}, {}},
      {"level -1", 2, -1, {}, {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t type : {199, 272}) {
      SCOPED_TRACE(type);
      SignatureRecord sentRecord, receivedRecord;
      sentRecord.version = c.version;
      Fill(sentRecord.signature1, first);
      Fill(sentRecord.signature2, type == 199 && c.level == 2 ? std::vector<uint8_t>{} : second);
      Fill(sentRecord.signature3, third);
      Ref<NetworkMessage> message = CreateNetworkMessage(type);
      AutoArray<uint8_t> *item = nullptr;
      NetworkMessageContext sending(message.GetRef(), &component, true);
      NetworkMessageContext receiving(nullptr, &component, false);
      Ref<NetworkMessage> decoded;
      if (type == 199) {
        DataSignatureAnswerMessage sent, received;
        std::swap(sent.signature, sentRecord);
        sent.level = c.level;
        ASSERT_EQ(sent.TransferMsg(sending), 0);
        item = &static_cast<NetworkMessageDataSignatureAnswer &>(*message).signature;
        EXPECT_EQ(Bytes(*item), c.sentItem);
        decoded = EncodeDecode(message.GetRef(), type);
        receiving.message = decoded.GetRef();
        ASSERT_EQ(received.TransferMsg(receiving), 0);
        std::swap(received.signature, receivedRecord);
      } else {
        FileSignatureAnswerMessage sent, received;
        std::swap(sent.signature, sentRecord);
        sent.level = c.level;
        ASSERT_EQ(sent.TransferMsg(sending), 0);
        item = &static_cast<NetworkMessageFileSignatureAnswer &>(*message).signature;
        EXPECT_EQ(Bytes(*item), c.sentItem);
        decoded = EncodeDecode(message.GetRef(), type);
        receiving.message = decoded.GetRef();
        ASSERT_EQ(received.TransferMsg(receiving), 0);
        std::swap(received.signature, receivedRecord);
      }
      EXPECT_EQ(receivedRecord.version, c.version);
      EXPECT_EQ(Bytes(receivedRecord.signature1), c.got1);
      EXPECT_EQ(Bytes(receivedRecord.signature2), c.got2);
      EXPECT_EQ(Bytes(receivedRecord.signature3), c.got3);
    }
  }

  // A key content of length 0 stays length 0.
  DataSignatureAnswerMessage sent, received;
  Fill(received.signature.keyContent, {5, 5});
  Ref<NetworkMessage> message = CreateNetworkMessage(199);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  ASSERT_EQ(sent.TransferMsg(sending), 0);
  Ref<NetworkMessage> decoded = EncodeDecode(message.GetRef(), 199);
  NetworkMessageContext receiving(decoded.GetRef(), &component, false);
  ASSERT_EQ(received.TransferMsg(receiving), 0);
  EXPECT_EQ(received.signature.keyContent.Size(), 0);
}

TEST_F(ChatSignatureTest, UnitReferences) {
  AddObjects();
  RecordingLog log;
  Ref<TestUnit> local = new TestUnit(0, 15, "Local unit");
  ChatMessage sent;
  sent.sender = local.GetRef();
  sent.units.Add(SoftLink<AIUnit>());
  sent.units.Add(SoftLink<AIUnit>(local.GetRef()));
  sent.units.Add(SoftLink<AIUnit>(unitA.GetRef()));
  Ref<NetworkMessage> message = CreateNetworkMessage(12);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  ASSERT_EQ(sent.TransferMsg(sending), 0);
  const auto &chat = static_cast<NetworkMessageChat &>(*message);
  EXPECT_EQ(chat.sender.creator, 0);
  EXPECT_EQ(chat.sender.id, 15);
  ASSERT_EQ(chat.units.Size(), 3);
  EXPECT_EQ(chat.units[0].creator, 0);
  EXPECT_EQ(chat.units[0].id, 0);
  EXPECT_EQ(chat.units[1].id, 15);
  EXPECT_EQ(chat.units[2].creator, 3);
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"Ref to nonnetwork object Local unit",
                                      "Ref to nonnetwork object Local unit"}))
      << "the empty entry goes silently";

  // Received: creator 0, unknown ids and objects that are no unit give empty entries.
  Ref<testkit::TestNetObject> crate = new testkit::TestNetObject;
  crate->networkId = NetworkId{7, 1};
  component.Add(crate.GetRef());
  auto &incoming = static_cast<NetworkMessageChat &>(*message);
  incoming.sender = NetworkId{7, 1};
  incoming.units.Resize(0);
  for (NetworkId id : {NetworkId{0, 4}, NetworkId{9, 9}, NetworkId{7, 1}, NetworkId{5, 6}})
    incoming.units.Add(id);
  ChatMessage received;
  NetworkMessageContext receiving(message.GetRef(), &component, false);
  ASSERT_EQ(received.TransferMsg(receiving), 0);
  EXPECT_EQ(received.sender.GetLink(), nullptr) << "a crate is no brain";
  ASSERT_EQ(received.units.Size(), 4);
  EXPECT_EQ(received.units[0].GetLink(), nullptr);
  EXPECT_EQ(received.units[1].GetLink(), nullptr);
  EXPECT_EQ(received.units[2].GetLink(), nullptr);
  EXPECT_EQ(received.units[3].GetLink(), unitB.GetRef());
}

TEST_F(ChatSignatureTest, SentenceCopiesWordsAndSharesItsText) {
  RadioSentence payload;
  payload.words.Resize(2);
  payload.words[0].text = RefString("one");
  payload.words[1].value = 2.5f;
  payload.text = RefString("own");
  NetworkSentence member;
  member.text = RefString("held before");
  member.words.Resize(5);
  NetworkMessageContext sending(nullptr, nullptr, true);
  EXPECT_EQ(TransferSentence(sending, member, payload), 0);
  ASSERT_EQ(member.words.Size(), 2);
  EXPECT_STREQ(member.words[0].text.Data(), "one");
  EXPECT_EQ(member.words[1].value, 2.5f);
  EXPECT_EQ(member.text.Data(), payload.text.Data()) << "shared, not copied";

  NetworkSentence incoming;
  incoming.words.Resize(1);
  incoming.words[0].text = RefString("back");
  NetworkMessageContext receiving(nullptr, nullptr, false);
  EXPECT_EQ(TransferSentence(receiving, incoming, payload), 0);
  ASSERT_EQ(payload.words.Size(), 1);
  EXPECT_STREQ(payload.words[0].text.Data(), "back");
  EXPECT_EQ(payload.text.GetLength(), 0) << "the old text is released";
}

TEST_F(ChatSignatureTest, PayloadsRefuseAnotherMessageOrAMissingTarget) {
  Ref<NetworkMessage> chat = CreateNetworkMessage(12);
  NetworkMessageContext sending(chat.GetRef(), &component, true);
  HackedDataMessage hacked;
  EXPECT_NE(hacked.TransferMsg(sending), 0);
  NetworkMessageContext none(nullptr, &component, true);
  EXPECT_NE(hacked.TransferMsg(none), 0);

  Ref<NetworkMessage> key = CreateNetworkMessage(196);
  NetworkMessageContext keyContext(key.GetRef(), &component, false);
  AcceptedKeyMessage withoutRecord;
  EXPECT_NE(withoutRecord.TransferMsg(keyContext), 0);
  Ref<NetworkMessage> files = CreateNetworkMessage(197);
  NetworkMessageContext filesContext(files.GetRef(), &component, false);
  AdditionalSignedFilesMessage withoutList;
  EXPECT_NE(withoutList.TransferMsg(filesContext), 0);

  // Receiving keys adds one record per message to the list it is handed.
  AutoArray<AcceptedKeyRecord> keys;
  static_cast<NetworkMessageAcceptedKey &>(*key).name = RefString("k");
  for (int32_t i = 0; i < 2; ++i) {
    AcceptedKeyMessage received(&keys[keys.Append()]);
    EXPECT_EQ(received.TransferMsg(keyContext), 0);
  }
  ASSERT_EQ(keys.Size(), 2);
  EXPECT_STREQ(keys[1].name.Data(), "k");
}

} // namespace
