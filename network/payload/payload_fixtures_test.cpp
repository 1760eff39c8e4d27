// The item bytes of chat, voice and signature messages against the known answers that an
// independent generator writes from the wire description (payload_fixtures.py): each payload
// is sent into its message and encoded, compared byte for byte, and the committed bytes decode
// whole. A second test runs the generator again and compares its files with the committed ones.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "network/component/network_identities.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/chat_messages.h"
#include "network/payload/file_transfer.h"
#include "network/payload/payload_formats_fixture.h"
#include "network/payload/payload_test_objects.h"
#include "network/payload/signature_messages.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

const char *const FixtureFiles[] = {"ask_connect_voice.bin", "chat.bin",
                                    "custom_file_list.bin",  "data_signature_answer.bin",
                                    "files_wanted.bin",      "integrity_answer.bin",
                                    "localized_chat.bin",    "identity_login.bin",
                                    "mute_list.bin",         "radio_chat.bin",
                                    "transfer_file.bin"};

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Hex(const std::string &bytes) {
  std::string text;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof(part), "%02x ", c);
    text += part;
  }
  return text;
}

class PayloadFixtures : public ::testing::Test {
protected:
  // The items of the payload's message as encoded by this program's own format; the committed
  // bytes of the file then decode into a message of the type, every byte read.
  void Check(NetworkSimpleObject &payload, const char *file) {
    SCOPED_TRACE(file);
    const int32_t type = payload.GetNMType(NMCCreate);
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    NetworkMessageContext sending(message.GetRef(), &component, true);
    ASSERT_EQ(payload.TransferMsg(sending), 0);
    NetworkMessageRaw out;
    ASSERT_TRUE(component.EncodeMessageItems(out, message.GetRef(), *MessageFormats[type]));
    const std::string encoded(reinterpret_cast<const char *>(out.GetData()), size_t(out.GetSize()));
    const std::string committed =
        ReadFile(testkit::FixturePath(std::string("network_payload/") + file));
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(Hex(encoded), Hex(committed));

    Ref<NetworkMessage> decoded = CreateNetworkMessage(type);
    NetworkMessageRaw in(reinterpret_cast<const uint8_t *>(committed.data()),
                         int32_t(committed.size()));
    ASSERT_TRUE(component.DecodeMessageItems(decoded.GetRef(), in, *MessageFormats[type], type));
    EXPECT_EQ(in.GetPos(), int32_t(committed.size()));
  }

  testkit::InstalledFormats formats;
  testkit::ResolvingComponent component;
};

TEST_F(PayloadFixtures, PayloadsEncodeAsGenerated) {
  Ref<testkit::TestUnit> a = new testkit::TestUnit(5, 6), b = new testkit::TestUnit(3, 4);

  ChatMessage chat;
  chat.channel = -3;
  chat.sender = a.GetRef();
  chat.units.Add(SoftLink<AIUnit>(a.GetRef()));
  chat.units.Add(SoftLink<AIUnit>());
  chat.units.Add(SoftLink<AIUnit>(b.GetRef()));
  chat.name = RefString("Miller");
  chat.text = RefString("hello");
  Check(chat, "chat.bin");

  RadioChatMessage radio;
  radio.channel = 1;
  radio.text = RefString("Go");
  radio.sentence.words.Resize(2);
  radio.sentence.words[0].text = RefString("a");
  radio.sentence.words[0].value = 0.5f;
  radio.sentence.words[1].text = RefString("bc");
  radio.sentence.words[1].value = -2.0f;
  radio.sentence.text = RefString("not sent");
  radio.wordsClass = RefString("W");
  Check(radio, "radio_chat.bin");

  IntegrityAnswerMessage answer;
  answer.id = 300;
  answer.type = 1;
  answer.answer = int32_t(0x80000001u);
  Check(answer, "integrity_answer.bin");

  MuteListMessage mutes;
  mutes.list.Add(1);
  mutes.list.Add(-2);
  Check(mutes, "mute_list.bin");

  LocalizedChatMessage localized;
  localized.sender = b.GetRef();
  localized.name = RefString("Srv");
  AddLocalizedString(localized.args, RefString("STR_X"), LocalizedString::Stringtable);
  AddLocalizedString(localized.args, RefString("Bob"), LocalizedString::PlainText);
  Check(localized, "localized_chat.bin");

  DataSignatureAnswerMessage signature;
  signature.index = -1;
  signature.filename = RefString("a.zbk");
  signature.signature.name = RefString("k");
  const uint8_t key[] = {9, 8}, second[] = {2, 2}, third[] = {3, 3, 3}, hash[] = {0xAB};
  signature.signature.keyContent.Assign(key, 2);
  signature.signature.version = 2;
  signature.signature.signature2.Assign(second, 2);
  signature.signature.signature3.Assign(third, 3);
  signature.hash.Assign(hash, 1);
  signature.level = 2;
  Check(signature, "data_signature_answer.bin");

  AskConnectVoiceMessage voice;
  voice.publicAddr = int32_t(0xC0A80001u);
  voice.privateAddr = 0x0A000002;
  voice.voicePort = 2305;
  voice.serverAcc = true;
  Check(voice, "ask_connect_voice.bin");
}

TEST_F(PayloadFixtures, IdentityAndFilePayloadsEncodeAsGenerated) {
  component.UseOwnFormats();

  PlayerIdentity login;
  login.dpnid = 9;
  login.playerid = 3;
  login.id = "DEV17";
  login.name = "Rook";
  login.face = "custom";
  login.glasses = "None";
  login.speaker = "Male01";
  login.pitch = 1.5f;
  login.squad = "http://x/s.xml";
  login.fullname = "R. Rook";
  login.email = "r@x";
  login.remark = "hi";
  login.filesCount = 2;
  login.clientState = 3;
  login.version = 159;
  login.minPing = 77;
  Check(login, "identity_login.bin");

  TransferFileMessage piece;
  piece.path = "$\\players\\joe\\face.paa";
  const uint8_t data[] = {1, 0, 0xFF};
  piece.data.Assign(data, 3);
  piece.totSize = 465;
  piece.offset = 462;
  piece.totSegments = 2;
  piece.curSegment = 1;
  Check(piece, "transfer_file.bin");

  CustomFileListMessage offer;
  offer.player = 9;
  offer.name = "Joe";
  offer.fileList.Resize(2);
  offer.fileList[0].src = "not sent";
  offer.fileList[0].dst = "$\\players\\joe\\face.paa";
  offer.fileList[0].crc = 0xFC891918u;
  offer.fileList[0].len = 1000;
  offer.fileList[1].dst = "$\\s\\a.ogg";
  offer.fileList[1].crc = 1;
  Check(offer, "custom_file_list.bin");

  CustomFilesWantedMessage wanted;
  wanted.player = 9;
  wanted.filesWanted.Add(1);
  wanted.filesWanted.Add(0);
  Check(wanted, "files_wanted.bin");
}

TEST(PayloadFixturesGenerator, ReproducesTheCommittedFiles) {
  testkit::ExpectGeneratorReproduces(PAYLOAD_FIXTURE_GENERATOR, "network_payload",
                                     {std::begin(FixtureFiles), std::end(FixtureFiles)});
}

} // namespace
