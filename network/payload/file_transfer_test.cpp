#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_hooks.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "config/sum_calculator.h"
#include "network/component/network_file_pieces.h"
#include "network/component/network_identities.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/family_test_table.h"
#include "network/payload/file_transfer.h"
#include "network/payload/integrity_answer.h"
#include "network/payload/payload_formats_fixture.h"
#include "network/payload/payload_test_objects.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using testkit::PayloadRoundTrip;
using testkit::RecordingLog;
using testkit::ResolvingComponent;

std::string Bytes(int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i)
    bytes.push_back(char(i * 7 + 3));
  return bytes;
}

std::string PieceBytes(const TransferFileMessage &piece) {
  return std::string(reinterpret_cast<const char *>(piece.data.Data()),
                     size_t(piece.data.Length()));
}

class FileTransferTest : public ::testing::Test {
protected:
  testkit::ScopedWorkingDir work;
  RecordingLog log;
};

TEST_F(FileTransferTest, FilesAreCutIntoPiecesOf462Bytes) {
  struct Case {
    int size;
    int pieces;
  } cases[] = {{0, 0}, {1, 1}, {462, 1}, {463, 2}, {924, 2}, {925, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    const std::string content = Bytes(c.size);
    ASSERT_TRUE(work.Dir().Write("file.bin", content));
    AutoArray<TransferFileMessage> pieces;
    ASSERT_TRUE(PrepareFilePieces(pieces, RefString("$\\x\\file.bin"), RefString("file.bin")));
    ASSERT_EQ(pieces.Size(), c.pieces);
    std::string joined;
    for (int i = 0; i < pieces.Size(); ++i) {
      EXPECT_STREQ(pieces[i].path.Data(), "$\\x\\file.bin");
      EXPECT_EQ(pieces[i].totSize, c.size);
      EXPECT_EQ(pieces[i].offset, 462 * i);
      EXPECT_EQ(pieces[i].totSegments, c.pieces);
      EXPECT_EQ(pieces[i].curSegment, i);
      joined += PieceBytes(pieces[i]);
    }
    EXPECT_EQ(joined, content);
    if (c.size == 463) {
      EXPECT_EQ(pieces[1].data.Length(), 1);
      EXPECT_EQ(pieces[1].offset, 462);
    }
  }
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(FileTransferTest, AFileThatChangedOrVanishedGivesNoPiece) {
  // Offered with 500 bytes, but only 400 are left when the pieces are made.
  ASSERT_TRUE(work.Dir().Write("face.paa", Bytes(400)));
  AutoArray<TransferFileMessage> pieces;
  pieces.Resize(3);
  EXPECT_FALSE(PrepareFilePieces(pieces, RefString("$\\f"), RefString("face.paa"), 500));
  EXPECT_EQ(pieces.Size(), 0);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"File face.paa changed since it was offered (500 bytes); "
                                     "not sent"});
  log.Clear();
  EXPECT_TRUE(PrepareFilePieces(pieces, RefString("$\\f"), RefString("face.paa"), 400));
  EXPECT_EQ(pieces.Size(), 1);
  EXPECT_FALSE(PrepareFilePieces(pieces, RefString("$\\f"), RefString("missing.paa")));
  EXPECT_EQ(pieces.Size(), 0);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"File missing.paa cannot be read; not sent"});
}

TEST_F(FileTransferTest, FileCRCIsTheComplementedBzip2Checksum) {
  ASSERT_TRUE(work.Dir().Write("check.txt", "123456789"));
  ASSERT_TRUE(work.Dir().Write("empty.txt", ""));
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  EXPECT_EQ(FileCRC("check.txt"), 0xFC891918u);
  EXPECT_EQ(FileChecksumInBlocks("check.txt", 4), 0xFC891918u);
  // A name in the content's convention reaches the same file.
  EXPECT_EQ(FileCRC("CHECK.TXT"), 0xFC891918u);
  EXPECT_EQ(FileCRC("missing.txt"), 0u);
  EXPECT_EQ(FileCRC("empty.txt"), 0u);
  // Never opened, so it cannot block.
  EXPECT_EQ(FileCRC("pipe"), 0u);
  EXPECT_EQ(FileCRC(""), 0u);
  const std::string big = Bytes(200000);
  ASSERT_TRUE(work.Dir().Write("big.bin", big));
  EXPECT_EQ(FileCRC("big.bin"), FileChecksumInBlocks("big.bin", 4096));
}

TEST_F(FileTransferTest, SendFilePostsEveryPieceGuaranteed) {
  testkit::InstalledFormats formats;
  ResolvingComponent component;
  component.UseOwnFormats();
  ASSERT_TRUE(work.Dir().Write("sound.ogg", Bytes(1000)));
  EXPECT_EQ(component.NetworkComponent::SendFile(9, RefString("$\\s.ogg"), RefString("sound.ogg")),
            0);
  ASSERT_EQ(component.guaranteed.Size(), 3);
  std::string joined;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(component.guaranteed[i].type, 20);
    const auto &piece =
        static_cast<const NetworkMessageTransferFile &>(*component.guaranteed[i].message);
    EXPECT_STREQ(piece.path.Data(), "$\\s.ogg");
    EXPECT_EQ(piece.totSize, 1000);
    EXPECT_EQ(piece.offset, 462 * i);
    EXPECT_EQ(piece.totSegments, 3);
    EXPECT_EQ(piece.curSegment, i);
    joined.append(reinterpret_cast<const char *>(piece.data.Data()), size_t(piece.data.Size()));
  }
  EXPECT_EQ(joined, Bytes(1000));
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  EXPECT_EQ(component.NetworkComponent::SendFile(9, RefString("$\\p"), RefString("pipe")), -1);
  EXPECT_EQ(component.NetworkComponent::SendFile(9, RefString("$\\m"), RefString("missing")), -1);
  EXPECT_EQ(component.guaranteed.Size(), 3);
}

TEST(FileTransferPayloads, RoundTrips) {
  testkit::InstalledFormats formats;
  ResolvingComponent component;
  component.UseOwnFormats();

  TransferFileToServerMessage piece, pieceBack;
  piece.path = "#players\\joe\\face.paa";
  const uint8_t data[] = {1, 2, 0xFF, 0};
  piece.data.Assign(data, 4);
  piece.totSize = 900;
  piece.offset = 462;
  piece.totSegments = 2;
  piece.curSegment = 1;
  ASSERT_EQ(piece.GetNMType(NMCCreate), 23);
  ASSERT_TRUE(PayloadRoundTrip(component, piece, pieceBack));
  EXPECT_STREQ(pieceBack.path.Data(), "#players\\joe\\face.paa");
  EXPECT_EQ(PieceBytes(pieceBack), std::string("\x01\x02\xFF\x00", 4));
  EXPECT_EQ(pieceBack.totSize, 900);
  EXPECT_EQ(pieceBack.offset, 462);
  EXPECT_EQ(pieceBack.totSegments, 2);
  EXPECT_EQ(pieceBack.curSegment, 1);
  EXPECT_EQ(TransferMissionFileMessage().GetNMType(NMCCreate), 22);
  EXPECT_EQ(TransferFileMessage().GetNMType(NMCCreate), 20);

  CustomFileListMessage list, listBack;
  list.player = 77;
  list.name = "Joe";
  for (int i = 0; i < 3; ++i) {
    CustomFileInfo &info = list.fileList[list.fileList.Append()];
    info.src = "local";
    info.dst = FormatString("$\\players\\joe\\sound\\%d.ogg", i);
    info.crc = 0xF0000000u + uint32_t(i);
    info.len = 100 * i;
  }
  ASSERT_TRUE(PayloadRoundTrip(component, list, listBack));
  EXPECT_EQ(listBack.player, 77);
  EXPECT_STREQ(listBack.name.Data(), "Joe");
  ASSERT_EQ(listBack.fileList.Size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(listBack.fileList[i].dst.Data(), list.fileList[i].dst.Data());
    EXPECT_TRUE(listBack.fileList[i].src.IsNull());
    EXPECT_EQ(listBack.fileList[i].crc, list.fileList[i].crc);
    EXPECT_EQ(listBack.fileList[i].len, 100 * i);
  }

  CustomFilesWantedMessage wanted, wantedBack;
  wanted.player = 77;
  wanted.filesWanted.Add(2);
  wanted.filesWanted.Add(0);
  ASSERT_TRUE(PayloadRoundTrip(component, wanted, wantedBack));
  EXPECT_EQ(wantedBack.player, 77);
  ASSERT_EQ(wantedBack.filesWanted.Size(), 2);
  EXPECT_EQ(wantedBack.filesWanted[0], 2);
  EXPECT_EQ(wantedBack.filesWanted[1], 0);

  DeleteCustomFilesMessage remove, removeBack;
  remove.list.Add(RefString("Ann"));
  remove.list.Add(RefString("Bob"));
  ASSERT_TRUE(PayloadRoundTrip(component, remove, removeBack));
  ASSERT_EQ(removeBack.list.Size(), 2);
  EXPECT_STREQ(removeBack.list[1].Data(), "Bob");
}

TEST(PlayerIdentity, IdNumbers) {
  struct Case {
    const char *id;
    int64_t number;
  } cases[] = {
      {"DEV17", -17},
      {"17abc", 17},
      {"abc", 0},
      {"", 0},
      {"DEV", 0},
      {"dev17", 0},
      {"18446744073709551615", int64_t(UINT64_MAX)},
      {"9999999999999999999999999", int64_t(UINT64_MAX)},
      {"DEV9999999999999999999999999", INT64_MIN},
      {"0042", 42},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ParseIdNumber(c.id), c.number);
  }
}

TEST(PlayerIdentity, LoginAndStatisticsTransfers) {
  testkit::InstalledFormats formats;
  ResolvingComponent component;
  PlayerIdentity sent, received;
  EXPECT_EQ(sent.GetNMType(NMCCreate), 7);
  EXPECT_EQ(sent.GetNMType(NMCUpdateGeneric), 7);
  EXPECT_EQ(sent.GetNMType(NMCUpdatePosition), 123);
  EXPECT_EQ(sent.GetNMType(NMCUpdateDamage), -1);
  sent.dpnid = 5;
  sent.playerid = 6;
  sent.id = "DEV123";
  sent.name = "Rook";
  sent.face = "custom";
  sent.glasses = "g";
  sent.speaker = "s";
  sent.pitch = 1.25f;
  sent.squad = "http://x/squad.xml";
  sent.fullname = "R";
  sent.email = "e";
  sent.icq = "i";
  sent.remark = "r";
  sent.filesCount = 4;
  sent.clientState = 3;
  sent.version = 159;
  sent.minPing = 99;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.dpnid, 5);
  EXPECT_EQ(received.playerid, 6);
  EXPECT_EQ(received.idNumber, -123);
  EXPECT_STREQ(received.name.Data(), "Rook");
  EXPECT_STREQ(received.face.Data(), "custom");
  EXPECT_STREQ(received.squad.Data(), "http://x/squad.xml");
  EXPECT_STREQ(received.remark.Data(), "r");
  EXPECT_EQ(received.pitch, 1.25f);
  EXPECT_EQ(received.filesCount, 4);
  EXPECT_EQ(received.clientState, 3);
  EXPECT_EQ(received.version, 159);
  // The login does not carry the statistics.
  EXPECT_EQ(received.minPing, 0);

  // Class 1: only the eight statistics go.
  PlayerIdentity stats, statsBack;
  int32_t PlayerIdentity::*members[] = {
      &PlayerIdentity::minPing,      &PlayerIdentity::avgPing,      &PlayerIdentity::maxPing,
      &PlayerIdentity::minBandwidth, &PlayerIdentity::avgBandwidth, &PlayerIdentity::maxBandwidth,
      &PlayerIdentity::desync,       &PlayerIdentity::rights};
  for (int i = 0; i < 8; ++i)
    stats.*members[i] = 1000 + i;
  stats.name = "not sent";
  Ref<NetworkMessage> message = CreateNetworkMessage(123);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  sending.msgClass = NMCUpdatePosition;
  ASSERT_EQ(stats.TransferMsg(sending), 0);
  Ref<NetworkMessage> decoded = testkit::EncodeDecode(component, message.GetRef(), 123);
  ASSERT_FALSE(decoded.IsNull());
  NetworkMessageContext receiving(decoded.GetRef(), &component, false);
  receiving.msgClass = NMCUpdatePosition;
  ASSERT_EQ(statsBack.TransferMsg(receiving), 0);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(statsBack.*members[i], 1000 + i);
  EXPECT_TRUE(statsBack.name.IsNull());
}

TEST(PlayerIdentity, NameShowsTheSquad) {
  PlayerIdentity identity;
  identity.name = "Rook";
  EXPECT_STREQ(identity.GetName().Data(), "Rook");
  identity.squadIdentity = new SquadIdentity();
  identity.squadIdentity->nick = "ABC";
  EXPECT_STREQ(identity.GetName().Data(), "Rook [ABC]");
}

TEST(MissionHeader, RoundTripKeepsTheDifficultyOrder) {
  testkit::InstalledFormats formats;
  ResolvingComponent component;
  MissionHeaderMessage sent, received;
  sent.gameType = "COOP";
  sent.island = "Isle";
  sent.name.text = "str_name";
  sent.name.kind = LocalizedString::Stringtable;
  sent.fileName = "m.isle.pbo";
  sent.fileDir = "$\\mpmissions";
  sent.fileSizeL = 12345;
  sent.fileCRC = int32_t(0xFC891918u);
  sent.respawn = 3;
  sent.respawnVehicleDelay = 7.5f;
  sent.enableAIDisable = true;
  sent.noCopy = true;
  sent.difficultyFlags[2] = true;
  sent.difficultyFlags[20] = true;
  sent.addOns.Add(RefString("a1"));
  sent.estimatedEndTime = 99;
  sent.valuesParam1.Add(1.5f);
  LocalizedString text;
  text.text = "t";
  sent.textsParamArray.Add(text);
  sent.defaultParamArray.Add(4.0f);
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  Ref<NetworkMessage> message = CreateNetworkMessage(16);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  ASSERT_EQ(sent.TransferMsg(sending), 0);
  const auto &m = static_cast<const NetworkMessageMissionHeader &>(*message);
  EXPECT_TRUE(m.diffEnemyTag);
  EXPECT_TRUE(m.diffVonID);
  EXPECT_FALSE(m.diffArmor);
  EXPECT_STREQ(received.gameType.Data(), "COOP");
  EXPECT_STREQ(received.name.text.Data(), "str_name");
  EXPECT_EQ(received.name.kind, LocalizedString::Stringtable);
  EXPECT_EQ(received.fileSizeL, 12345);
  EXPECT_EQ(uint32_t(received.fileCRC), 0xFC891918u);
  EXPECT_EQ(received.respawn, 3);
  EXPECT_EQ(received.respawnVehicleDelay, 7.5f);
  EXPECT_TRUE(received.enableAIDisable);
  EXPECT_TRUE(received.noCopy);
  for (int i = 0; i < MissionHeaderMessage::DifficultyFlagCount; ++i)
    EXPECT_EQ(received.difficultyFlags[i], i == 2 || i == 20) << i;
  ASSERT_EQ(received.addOns.Size(), 1);
  EXPECT_EQ(received.estimatedEndTime, 99);
  ASSERT_EQ(received.valuesParam1.Size(), 1);
  ASSERT_EQ(received.textsParamArray.Size(), 1);
  EXPECT_STREQ(received.textsParamArray[0].text.Data(), "t");
  ASSERT_EQ(received.defaultParamArray.Size(), 1);
}

uint32_t ChecksumOf(const ParamEntry &entry) {
  SumCalculator *calculator = SumCalculatorHook->CreateCalculator();
  calculator->Reset();
  entry.CalculateSum(*calculator);
  const uint32_t result = uint32_t(calculator->GetResult());
  delete calculator;
  return result;
}

TEST_F(FileTransferTest, IntegrityAnswers) {
  InitGlobalConfig();
  ParamClass *cfgA = GlobalConfig().AddClass("CfgA");
  cfgA->Add("value", 3);
  ParamClass *inner = cfgA->AddClass("Inner");
  inner->Add("text", "abc");
  ParamClass *cfgB = GlobalConfig().AddClass("CfgB");
  cfgB->Add("value", 4);
  // Only checked classes (access mode above 2) add to a checksum.
  cfgA->SetAccessModeRecursive(3);
  cfgB->SetAccessModeRecursive(3);
  const uint32_t whole = ChecksumOf(GlobalConfig());
  const uint32_t ofA = ChecksumOf(*cfgA);
  const uint32_t ofInner = ChecksumOf(*inner);
  EXPECT_NE(whole, ofA);
  EXPECT_NE(ofA, ofInner);

  ASSERT_TRUE(work.Dir().Write("data.txt", "123456789"));
  ASSERT_TRUE(work.Dir().Write("sub/x", "123456789"));
  ASSERT_TRUE(work.Dir().Write("x", "123456789"));
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  struct Case {
    int32_t kind;
    const char *text;
    uint32_t answer;
  } cases[] = {
      {IQTConfig, "cfg/CfgA", ofA},
      {IQTConfig, "CFG/cfga", ofA},
      {IQTConfig, "cfg/CfgA/Inner", ofInner},
      {IQTConfig, "cfg/CfgA/Missing", whole},
      {IQTConfig, "other/x", whole},
      {IQTConfig, "cfg", whole},
      {IQTConfig, "", whole},
      {IQTExe, "anything", 0},
      {IQTData, "data.txt", 0xFC891918u},
      {IQTData, "sub\\x", 0xFC891918u},
      {IQTData, "..\\x", 0},
      {IQTData, "sub/../x", 0},
      {IQTData, "a:b", 0},
      {IQTData, "/etc/passwd", 0},
      {IQTData, "\\x", 0},
      {IQTData, "pipe", 0},
      {IQTData, "missing", 0},
      {IQTData, "", 0},
      {7, "data.txt", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.text);
    EXPECT_EQ(ComputeIntegrityAnswer(c.kind, c.text), c.answer);
  }
  ExitGlobalConfig();
}

} // namespace
