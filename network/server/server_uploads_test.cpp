// Custom file uploads in process: the size limit, the sender's own folder (escaped name, any
// letter case, both separators), paths that leave it, segments after a kick and a player who
// leaves before his file is complete.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/server/server_dispatch_test_support.h"

namespace {

using dispatchtest::DispatchTest;

class ServerUploads : public DispatchTest {
public:
  void SetUp() override {
    DispatchTest::SetUp();
    SetInstanceTempNumber(2302);
    StringtableContext &table = FindOrCreateStringtableContext("ServerUploadsTest", 0, false);
    AddStringtableItem(table, "STR_DS_PLAYER_KICKED_BIG_CUSTOM_FILE",
                       "%s kicked: %s is %d bytes, more than %d");
    AddStringtableItem(table, "STR_DS_PLAYER_KICKED_INVALID_CUSTOM_FILE", "%s kicked: %s");
    // Uploads come before the login: the watcher is the only player with an identity.
    AddPlayer(3, "Watcher", NCSConnected);
    AddPlayer(5, "Anna Lee", NCSConnected, false);
    ClearQueues();
  }
  void TearDown() override {
    RemoveStringtableContext("ServerUploadsTest");
    ClearInstanceTempDirectory();
    DispatchTest::TearDown();
  }
  // Sends the file's segments first..end-1 (all by default) as the client cuts them.
  void Upload(int32_t from, const std::string &path, const std::string &bytes, int32_t first = 0,
              int32_t end = -1) {
    const int32_t size = int32_t(bytes.size());
    const int32_t segments = std::max(1, (size + FilePartSize - 1) / FilePartSize);
    if (end < 0)
      end = segments;
    for (int32_t i = first; i < end; ++i) {
      NetworkMessageTransferFileToServer *segment = nullptr;
      Ref<NetworkMessage> message = Make(segment);
      segment->path = RefString(path.c_str());
      const int32_t offset = i * FilePartSize;
      const int32_t length = std::max(0, std::min(FilePartSize, size - offset));
      segment->data.Resize(length);
      for (int32_t j = 0; j < length; ++j)
        segment->data[j] = uint8_t(bytes[size_t(offset + j)]);
      segment->totSize = size;
      segment->offset = offset;
      segment->totSegments = segments;
      segment->curSegment = i;
      server->OnMessage(from, message.GetRef(), TransferFileToServerMessage::TypeId);
    }
  }
  static std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
      bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
  }
  static std::string ReadFile(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> ChatTo(int32_t player) {
    std::vector<std::string> lines;
    const NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    for (int32_t i = 0; info != nullptr && i < info->guaranteedQueue.Size(); ++i)
      if (info->guaranteedQueue[i].type == ChatMessage::TypeId) {
        ChatMessage line;
        NetworkMessageContext context(info->guaranteedQueue[i].message.GetRef(), server, false);
        EXPECT_EQ(line.TransferMsg(context), 0);
        lines.emplace_back(line.text.Data());
      }
    return lines;
  }
};

TEST_F(ServerUploads, AFileUpToTheLimitArrivesWholeAndALargerOneGetsTheSenderKicked) {
  const std::string face = Pattern(131072);
  Upload(5, "#\\players\\Anna%20Lee\\face.paa", face);
  EXPECT_EQ(ReadFile("tmp2302/players/anna%20lee/face.paa"), face);
  EXPECT_TRUE(session.kicks.empty());
  EXPECT_EQ(server->GetFileTransfers().Size(), 0);

  Upload(5, "#\\players\\Anna%20Lee\\big.paa", Pattern(131073), 0, 1);
  ASSERT_EQ(session.kicks.size(), 1u);
  EXPECT_EQ(session.kicks[0], (std::pair<uint32_t, int32_t>{5, 2}));
  EXPECT_EQ(ChatTo(3),
            std::vector<std::string>{"Anna Lee kicked: big.paa is 131073 bytes, more than 131072"});
  EXPECT_EQ(server->GetFileTransfers().Size(), 0);

  // What follows the kick is dropped without a second announcement.
  ClearQueues();
  Upload(5, "#\\players\\Anna%20Lee\\late.paa", Pattern(10));
  EXPECT_TRUE(ChatTo(3).empty());
  EXPECT_EQ(session.kicks.size(), 1u);
  EXPECT_TRUE(ReadFile("tmp2302/players/anna%20lee/late.paa").empty());
}

TEST_F(ServerUploads, OnlyPathsInsideTheSendersOwnFolderAreAccepted) {
  struct Case {
    const char *path;
    bool accepted;
    const char *written;
  };
  const Case cases[] = {
      {"#\\players\\Anna%20Lee\\face.paa", false, nullptr},
      {"#\\players\\Ben\\..\\Anna%20Lee\\face.paa", false, nullptr},
      {"#/players/Ben/../face.paa", false, nullptr},
      {"#\\players\\Ben\\..", false, nullptr},
      {"#\\players\\Ben\\c:x", false, nullptr},
      {"#\\players\\Ben\\a\x01.paa", false, nullptr},
      {"$\\players\\Ben\\face.paa", false, nullptr},
      {"Tmp2302\\players\\Bent\\face.paa", false, nullptr},
      {"", false, nullptr},
      {"#\\PLAYERS\\ben\\face.jpg", true, "tmp2302/players/ben/face.jpg"},
      {"#/players/Ben/sound/hello.ogg", true, "tmp2302/players/ben/sound/hello.ogg"},
      {"Tmp2302\\players\\Ben\\x..y.paa", true, "tmp2302/players/ben/x..y.paa"},
  };
  int32_t player = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    ++player;
    AddPlayer(player, "Ben", NCSConnected, false);
    // Each newcomer named "Ben" gets his own name; the case paths name "Ben" alone.
    server->FindPlayerInfo(player)->name = RefString("Ben");
    ClearQueues();
    const size_t kicks = session.kicks.size();
    Upload(player, c.path, "data");
    EXPECT_EQ(session.kicks.size(), kicks + (c.accepted ? 0 : 1));
    if (c.written != nullptr)
      EXPECT_EQ(ReadFile(c.written), "data");
    else
      EXPECT_EQ(ChatTo(3).size(), 1u);
    server->DeletePlayer(player);
  }
}

TEST_F(ServerUploads, APlayerWhoLeavesMidUploadLeavesNoUnfinishedFile) {
  const std::string face = Pattern(5000);
  Upload(5, "#\\players\\Anna%20Lee\\face.paa", face, 0, 3);
  ASSERT_EQ(server->GetFileTransfers().Size(), 1);
  server->DeletePlayer(5);
  EXPECT_EQ(server->GetFileTransfers().Size(), 0);
  EXPECT_TRUE(ReadFile("tmp2302/players/anna%20lee/face.paa").empty());
}

} // namespace
