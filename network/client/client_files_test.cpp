// Files on the client: pieces of files from the server kept below the three folders a client
// writes, the mission file checked before it counts, the client's own files cut into pieces,
// the custom file list answered from regular files only, stale player folders deleted and the
// integrity answers sent at once.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "network/client/client_message_test_support.h"
#include "network/payload/file_transfer.h"
#include "network/payload/signature_messages.h"
#include "testing/temp_dir.h"

namespace {

using clienttest::FileMessageTest;
using clienttest::MessageTest;
using clienttest::NewMessage;
using clienttest::Queued;
using clienttest::TestClient;
using testkit::LogChannel;

class ClientFiles : public FileMessageTest {
protected:
  TestClient &Make() {
    TestClient &c = MakeClient();
    c._serverState = NGSSelectingMission;
    c._clientState = NCSConnected;
    return c;
  }
  static std::string Bytes(size_t size, int seed = 0) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
      bytes[i] = char((i * 7 + size_t(seed)) & 0xFF);
    return bytes;
  }
  static bool Exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
  }
  // One piece of a file from the server.
  Ref<NetworkMessage> Piece(int32_t type, const char *path, const std::string &data,
                            int32_t totSize, int32_t offset, int32_t totSegments,
                            int32_t curSegment) {
    Ref<NetworkMessage> message = type == NetworkMessageTransferMissionFile::TypeId
                                      ? NewMessage<NetworkMessageTransferMissionFile>()
                                      : NewMessage<NetworkMessageTransferFile>();
    auto &piece = static_cast<NetworkMessageTransferFile &>(*message);
    piece.path = RefString(path);
    piece.data.Resize(int32_t(data.size()));
    for (size_t i = 0; i < data.size(); ++i)
      piece.data[int32_t(i)] = uint8_t(data[i]);
    piece.totSize = totSize;
    piece.offset = offset;
    piece.totSegments = totSegments;
    piece.curSegment = curSegment;
    return message;
  }

  testkit::ScopedWorkingDir work;
};

TEST_F(ClientFiles, OwnFilesAreCutIntoPiecesThatTheHandlersStoreByteForByte) {
  struct Case {
    size_t size;
    std::vector<int32_t> offsets;
  };
  const Case cases[] = {{0, {}}, {462, {0}}, {463, {0, 462}}, {1000, {0, 462, 924}}};
  TestClient &c = Make();
  for (const Case &test : cases) {
    SCOPED_TRACE(test.size);
    const std::string content = Bytes(test.size, int(test.size));
    ASSERT_TRUE(work.Dir().Write("source.bin", content));
    c.GetGuaranteedQueue().Clear();
    ASSERT_TRUE(c.SendFileToServer(RefString("players\\p\\copy.bin"), RefString("source.bin")));
    const auto sent = Queued<NetworkMessageTransferFileToServer>(c);
    ASSERT_EQ(sent.size(), test.offsets.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i]->offset, test.offsets[i]);
      EXPECT_EQ(sent[i]->curSegment, int32_t(i));
      EXPECT_EQ(sent[i]->totSize, int32_t(test.size));
      // Fed back as the server would send another player's file.
      std::string data(sent[i]->data.Data(), sent[i]->data.Data() + sent[i]->data.Size());
      Deliver(c, Piece(20, "players\\p\\copy.bin", data, sent[i]->totSize, sent[i]->offset,
                       sent[i]->totSegments, sent[i]->curSegment));
    }
    if (test.size > 0) {
      EXPECT_EQ(work.Dir().Read("players/p/copy.bin"), content);
    }
  }
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ClientFiles, AFileThatEndsEarlyIsNotSentAtAll) {
  TestClient &c = Make();
  ASSERT_TRUE(mkfifo("fifo", 0600) == 0);
  c.GetGuaranteedQueue().Clear();
  EXPECT_FALSE(c.SendFileToServer(RefString("players\\p\\f"), RefString("fifo")));
  EXPECT_FALSE(c.SendFileToServer(RefString("players\\p\\f"), RefString("missing.bin")));
  EXPECT_TRUE(Queued<NetworkMessageTransferFileToServer>(c).empty());
  unlink("fifo");
}

TEST_F(ClientFiles, PiecesOutsideTheClientsFoldersOrLimitsAreRefused) {
  struct Case {
    const char *path;
    int32_t totSize;
    const char *absent;
    bool reported;
  };
  const Case cases[] = {
      {"players\\..\\escaped.bin", 4, "escaped.bin", true},
      {"\\etc\\x", 4, "etc/x", true},
      {"c:\\x", 4, "c:/x", true},
      {"missions\\x.bin", 4, "missions/x.bin", true},
      {"$\\..\\up.bin", 4, "../up.bin", true},
      {"players", 4, "players", true},
      // Larger than any custom file: ignored by the reception.
      {"players\\p\\big.bin", 16 * 1024 * 1024 + 1, "players/p/big.bin", false},
  };
  TestClient &c = Make();
  for (const Case &test : cases) {
    SCOPED_TRACE(test.path);
    log.Clear();
    Deliver(c, Piece(20, test.path, "abcd", test.totSize, 0, 1, 0));
    EXPECT_FALSE(Exists(test.absent));
    if (test.reported) {
      EXPECT_EQ(log.Lines(LogChannel::Report),
                std::vector<std::string>{std::string("Client: File ") + test.path + " refused"});
    }
  }
  // A piece of another geometry than the file's first piece, or past its number of pieces,
  // never completes it.
  Deliver(c, Piece(20, "players\\p\\odd.bin", Bytes(462), 466, 0, 2, 0));
  Deliver(c, Piece(20, "players\\p\\odd.bin", "abcdefgh", 470, 462, 2, 1));
  Deliver(c, Piece(20, "players\\p\\odd.bin", "abcd", 466, 462, 2, 2));
  EXPECT_FALSE(Exists("players/p/odd.bin"));
}

TEST_F(ClientFiles, AtMostSixtyFourReceptionsAreOpen) {
  TestClient &c = Make();
  const std::string half = Bytes(462);
  for (int32_t i = 0; i < 64; ++i)
    Deliver(c, Piece(20, FormatString("squads\\s\\f%d", i).Data(), half, 463, 0, 2, 0));
  log.Clear();
  Deliver(c, Piece(20, "squads\\s\\late", "x", 1, 0, 1, 0));
  EXPECT_FALSE(Exists("squads/s/late"));
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Client: File squads\\s\\late refused"});
  // The open ones go on.
  Deliver(c, Piece(20, "squads\\s\\f0", "z", 463, 462, 2, 1));
  EXPECT_EQ(work.Dir().Read("squads/s/f0"), half + "z");
}

TEST_F(ClientFiles, AMissionFileCountsOnlyWhenItIsTheOneTheHeaderAnnounced) {
  const std::string content = Bytes(600);
  ASSERT_TRUE(work.Dir().Write("mpmissionscache/m.pbo", content));
  const uint32_t crc = FileCRC("MPMissionsCache\\m.pbo");
  struct Case {
    const char *name;
    int32_t sizeL, sizeH;
    uint32_t crc;
  };
  const Case cases[] = {
      {"size", 599, 0, crc},
      {"crc", 600, 0, crc ^ 1},
      {"high size", 600, 1, crc},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    MissionHeaderMessage header;
    header.island = RefString("intro");
    header.fileSizeL = test.sizeL;
    header.fileSizeH = test.sizeH;
    header.fileCRC = int32_t(test.crc);
    EXPECT_FALSE(CheckMissionFile("MPMissionsCache\\m", header));
  }

  // A transfer that completes with another file than announced ends the session.
  TestClient &c = Make();
  c._missionHeader.island = RefString("intro");
  c._missionHeader.fileSizeL = 600;
  c._missionHeader.fileSizeH = 0;
  c._missionHeader.fileCRC = int32_t(crc ^ 1);
  Deliver(c, Piece(22, "MPMissionsCache\\n.pbo", content.substr(0, 462), 600, 0, 2, 0));
  EXPECT_NE(c._serverState, 0);
  Deliver(c, Piece(22, "MPMissionsCache\\n.pbo", content.substr(462), 600, 462, 2, 1));
  EXPECT_FALSE(c._missionFileValid);
  EXPECT_EQ(c._serverState, 0);
  EXPECT_EQ(c._clientState, 0);
}

TEST_F(ClientFiles, AMissionFileLargerThanItsHeaderIsRefused) {
  TestClient &c = Make();
  c._missionHeader.fileSizeL = 4;
  c._missionHeader.fileSizeH = 0;
  Deliver(c, Piece(22, "MPMissionsCache\\m.pbo", "abcde", 5, 0, 1, 0));
  EXPECT_FALSE(Exists("mpmissionscache/m.pbo"));
  EXPECT_FALSE(c._missionFileValid);
  c._missionHeader.fileSizeH = 1;
  Deliver(c, Piece(22, "MPMissionsCache\\m.pbo", "abcd", 4, 0, 1, 0));
  EXPECT_FALSE(Exists("mpmissionscache/m.pbo"));
}

TEST_F(ClientFiles, TheCustomFileListIsAnsweredFromRegularFilesOnly) {
  TestClient &c = Make();
  ASSERT_TRUE(work.Dir().Write("players/a/face.paa", "abcdef"));
  ASSERT_TRUE(work.Dir().Write("players/a/sound.ogg", "uvwxyz"));
  ASSERT_TRUE(work.Dir().Write("secret.txt", "abcdef"));
  ASSERT_EQ(mkfifo("players/a/fifo", 0600), 0);
  const uint32_t crc = FileCRC("players\\a\\face.paa");

  struct Case {
    const char *name;
    std::vector<CustomFileInfo> files;
    std::vector<int32_t> wanted;
  };
  auto file = [](const char *dst, uint32_t crc, int32_t len) {
    CustomFileInfo info;
    info.dst = RefString(dst);
    info.crc = crc;
    info.len = len;
    return info;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"current, same size wrong crc",
       {file("$\\players\\a\\face.paa", crc, 6), file("$\\players\\a\\sound.ogg", crc, 6)},
       {1}},
      {"fifo, missing, other size, outside players",
       {file("$\\players\\a\\fifo", 0, 0), file("$\\players\\a\\none", crc, 6),
        file("$\\players\\a\\face.paa", crc, 5), file("$\\secret.txt", crc, 6),
        file("$\\players\\..\\secret.txt", crc, 6)},
       {0, 1, 2, 3, 4}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    CustomFileListMessage list;
    list.player = 7;
    for (const CustomFileInfo &info : test.files)
      list.fileList.Add(info);
    Ref<NetworkMessage> message = NewMessage<NetworkMessageCustomFileList>();
    NetworkMessageContext context(message.GetRef(), &c, true);
    ASSERT_FALSE(TransferResult::Stops(list.TransferMsg(context)));
    c.GetGuaranteedQueue().Clear();
    Deliver(c, message);
    const auto answers = Queued<NetworkMessageCustomFilesWanted>(c);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->player, 7);
    std::vector<int32_t> wanted(answers[0]->filesWanted.Data(),
                                answers[0]->filesWanted.Data() + answers[0]->filesWanted.Size());
    EXPECT_EQ(wanted, test.wanted);
  }
  unlink("players/a/fifo");
}

TEST_F(ClientFiles, StalePlayerFoldersAreDeletedWholeButNeverThePlayersFolder) {
  TestClient &c = Make();
  ASSERT_TRUE(work.Dir().Write("players/a%20b%2ec/face.paa", "x"));
  ASSERT_TRUE(work.Dir().Write("players/a%20b%2ec/sound/s.ogg", "y"));
  ASSERT_TRUE(work.Dir().Write("players/other/face.paa", "z"));
  DeleteCustomFilesMessage payload;
  payload.list.Add(RefString(""));
  payload.list.Add(RefString("a b.c"));
  payload.list.Add(RefString(".."));
  Ref<NetworkMessage> message = NewMessage<NetworkMessageDeleteCustomFiles>();
  NetworkMessageContext context(message.GetRef(), &c, true);
  ASSERT_FALSE(TransferResult::Stops(payload.TransferMsg(context)));
  Deliver(c, message);
  EXPECT_FALSE(Exists("players/a%20b%2ec"));
  EXPECT_TRUE(Exists("players/other/face.paa"));
  EXPECT_TRUE(Exists("players"));
}

// Exposes the signature records of the component.
class SignatureClient : public TestClient {
public:
  using NetworkComponent::_acceptedKeys;
  using NetworkComponent::_additionalFiles;
  using NetworkComponent::_squads;
  using TestClient::TestClient;
};

TEST_F(ClientFiles, KeysAndSignedFilesAreKeptAndAQuestionWithoutCandidatesIsOneReport) {
  auto *made = new SignatureClient(&manager);
  client = made;
  made->UseTransport();
  made->ReceiveOwnFormats();
  made->_serverState = NGSSelectingMission;
  made->_clientState = NCSConnected;

  AcceptedKeyRecord key;
  key.name = RefString("k1");
  Ref<NetworkMessage> keyMessage = NewMessage<NetworkMessageAcceptedKey>();
  {
    AcceptedKeyMessage payload(&key);
    NetworkMessageContext context(keyMessage.GetRef(), made, true);
    ASSERT_FALSE(TransferResult::Stops(payload.TransferMsg(context)));
  }
  Deliver(*made, keyMessage);
  Deliver(*made, keyMessage);
  ASSERT_EQ(made->_acceptedKeys.Size(), 2);
  EXPECT_STREQ(made->_acceptedKeys[1].name.Data(), "k1");

  auto ask = [&](int32_t index) {
    Ref<NetworkMessage> message = NewMessage<NetworkMessageDataSignatureAsk>();
    static_cast<NetworkMessageDataSignatureAsk &>(*message).index = index;
    made->GetGuaranteedQueue().Clear();
    Deliver(*made, message);
    return Queued<NetworkMessageHackedData>(*made);
  };
  // The question the server asks at every connect, with no candidate at all.
  const auto reports = ask(20670);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]->type, 2);
  EXPECT_EQ(std::string(reports[0]->filename.Data() ? reports[0]->filename.Data() : ""), "");

  AutoArray<RefString> files;
  files.Add(RefString("dta\\a.pbo"));
  Ref<NetworkMessage> filesMessage = NewMessage<NetworkMessageAdditionalSignedFiles>();
  {
    AdditionalSignedFilesMessage payload(&files);
    NetworkMessageContext context(filesMessage.GetRef(), made, true);
    ASSERT_FALSE(TransferResult::Stops(payload.TransferMsg(context)));
  }
  Deliver(*made, filesMessage);
  ASSERT_EQ(made->_additionalFiles.Size(), 1);
  EXPECT_STREQ(made->_additionalFiles[0].Data(), "dta\\a.pbo");
  // With a candidate that candidate is answered for: here a file without a signature.
  const auto named = ask(20670);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_STREQ(named[0]->filename.Data(), "dta\\a.pbo");
}

TEST_F(ClientFiles, ASquadIsKeptOncePerExactId) {
  auto *made = new SignatureClient(&manager);
  client = made;
  made->UseTransport();
  made->ReceiveOwnFormats();
  made->_serverState = NGSSelectingMission;
  auto send = [&](const char *id, const char *name) {
    SquadMessage squad;
    squad.id = RefString(id);
    squad.name = RefString(name);
    Ref<NetworkMessage> message = NewMessage<NetworkMessageSquad>();
    NetworkMessageContext context(message.GetRef(), made, true);
    ASSERT_FALSE(TransferResult::Stops(squad.TransferMsg(context)));
    Deliver(*made, message);
  };
  send("A", "first");
  send("A", "second");
  send("a", "third");
  ASSERT_EQ(made->_squads.Size(), 2);
  EXPECT_STREQ(made->_squads[0]->name.Data(), "first");
  EXPECT_STREQ(made->_squads[1]->name.Data(), "third");
}

} // namespace
