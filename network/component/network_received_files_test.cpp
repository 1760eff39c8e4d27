#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "files/banks/bank_test_support.h"
#include "files/banks/bank_writer.h"
#include "network/component/network_component.h"
#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "testing/counting_allocator.h"

namespace {

using testkit::TestComponent;
using testkit::TestOwner;

constexpr int32_t Cap = 131072;
constexpr int32_t ServerUnfinished = ServerUnfinishedFiles;

// A part as a sender cuts a file: parts of 462 bytes, part i at 462 * i.
struct Part {
  std::string path;
  std::string data;
  int32_t totSize;
  int32_t offset;
  int32_t totSegments;
  int32_t curSegment;
};

std::vector<Part> CutFile(const std::string &path, const std::string &bytes) {
  const int32_t size = int32_t(bytes.size());
  const int32_t segments = std::max(1, (size + FilePartSize - 1) / FilePartSize);
  std::vector<Part> parts;
  for (int32_t i = 0; i < segments; ++i) {
    const int32_t offset = i * FilePartSize;
    const int32_t length = std::min(FilePartSize, size - offset);
    parts.push_back(
        {path, bytes.substr(size_t(offset), size_t(length)), size, offset, segments, i});
  }
  return parts;
}

Ref<NetworkMessageTransferFile> MakeMessage(const Part &part) {
  Ref<NetworkMessageTransferFile> message = new NetworkMessageTransferFile();
  message->path = RefString(part.path.c_str(), int32_t(part.path.size()));
  message->data.Resize(int32_t(part.data.size()));
  std::copy(part.data.begin(), part.data.end(), message->data.Data());
  message->totSize = part.totSize;
  message->offset = part.offset;
  message->totSegments = part.totSegments;
  message->curSegment = part.curSegment;
  return message;
}

// Every file and folder below the working folder.
std::vector<std::string> Listing() {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::recursive_directory_iterator("."))
    names.push_back(entry.path().generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

class ReceivedFiles : public banktest::BankTest {
protected:
  int32_t Receive(int32_t sender, const Part &part, int32_t maxUnfinished = ServerUnfinished) {
    return component.ReceiveFilePart(sender, *MakeMessage(part), Cap, maxUnfinished);
  }
  // Sends every part in order; the results.
  std::vector<int32_t> ReceiveAll(int32_t sender, const std::vector<Part> &parts) {
    std::vector<int32_t> results;
    for (const Part &part : parts)
      results.push_back(Receive(sender, part));
    return results;
  }

  TestOwner owner;
  TestComponent component{&owner, true};
};

TEST_F(ReceivedFiles, ThreePartsInAnyOrderWriteTheFileOnTheLast) {
  const std::string bytes = banktest::RandomBytes(1000, 7);
  std::vector<Part> parts = CutFile("in\\mission.pbo", bytes);
  ASSERT_EQ(parts.size(), 3u);
  ASSERT_EQ(parts[2].data.size(), 76u);
  std::vector<int> order = {0, 1, 2};
  int orders = 0;
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    std::filesystem::remove_all("in");
    EXPECT_EQ(Receive(4, parts[size_t(order[0])]), 0);
    EXPECT_EQ(Receive(4, parts[size_t(order[1])]), 0);
    EXPECT_FALSE(std::filesystem::exists("in/mission.pbo"));
    EXPECT_EQ(Receive(4, parts[size_t(order[2])]), 1);
    EXPECT_EQ(Read("in/mission.pbo"), bytes);
    EXPECT_FALSE(std::filesystem::exists("in/mission.pbo.part"));
    EXPECT_EQ(component.GetFileTransfers().Size(), 0);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 6);
}

TEST_F(ReceivedFiles, OnePartFilesAndASecondTransferOverwrites) {
  EXPECT_EQ(ReceiveAll(4, CutFile("one.txt", "first")), std::vector<int32_t>{1});
  EXPECT_EQ(Read("one.txt"), "first");
  EXPECT_EQ(ReceiveAll(4, CutFile("one.txt", "second")), std::vector<int32_t>{1});
  EXPECT_EQ(Read("one.txt"), "second");
  // An empty file is one part without data.
  EXPECT_EQ(ReceiveAll(4, CutFile("empty.txt", "")), std::vector<int32_t>{1});
  EXPECT_TRUE(std::filesystem::exists("empty.txt"));
  EXPECT_EQ(Read("empty.txt"), "");
}

TEST_F(ReceivedFiles, TwoSendersOfOnePathKeepTwoRecords) {
  const std::string a = banktest::RandomBytes(600, 1);
  const std::string b = banktest::RandomBytes(600, 2);
  const std::vector<Part> partsA = CutFile("face.paa", a);
  const std::vector<Part> partsB = CutFile("face.paa", b);
  EXPECT_EQ(Receive(5, partsA[0]), 0);
  EXPECT_EQ(Receive(6, partsB[0]), 0);
  ASSERT_EQ(component.GetFileTransfers().Size(), 2);
  EXPECT_EQ(component.GetFileTransfers()[0].sender, 5);
  EXPECT_EQ(component.GetFileTransfers()[1].sender, 6);
  EXPECT_EQ(Receive(6, partsB[1]), 1);
  EXPECT_EQ(Read("face.paa"), b);
  EXPECT_EQ(Receive(5, partsA[1]), 1);
  EXPECT_EQ(Read("face.paa"), a);
}

TEST_F(ReceivedFiles, ARepeatedPartIsStoredAgain) {
  std::vector<Part> parts = CutFile("again.bin", std::string(500, 'a'));
  Part early = parts[0];
  early.data = std::string(462, 'x');
  EXPECT_EQ(Receive(4, early), 0);
  EXPECT_EQ(Receive(4, parts[0]), 0);
  EXPECT_EQ(component.GetFileTransfers()[0].bytesReceived, 924);
  EXPECT_EQ(Receive(4, parts[1]), 1);
  EXPECT_EQ(Read("again.bin"), std::string(500, 'a'));
}

TEST_F(ReceivedFiles, PartsThatDisagreeAreIgnoredWithoutAllocating) {
  const Part good = CutFile("f.bin", std::string(1000, 'g'))[1];
  struct Case {
    const char *name;
    int32_t totSize;
    int32_t offset;
    int32_t totSegments;
    int32_t curSegment;
    int32_t length;
  };
  const Case cases[] = {
      {"negative size", -1, 462, 3, 1, 462},
      {"size above the cap", Cap + 1, 462, 285, 1, 462},
      {"largest size", INT32_MAX, 462, 4648221, 1, 462},
      {"smallest size", INT32_MIN, 462, 3, 1, 462},
      {"too few parts", 1000, 462, 2, 1, 462},
      {"no parts", 1000, 462, 0, 1, 462},
      {"negative part count", 1000, 462, -3, 1, 462},
      {"negative index", 1000, 462, 3, -1, 462},
      {"index past the parts", 1000, 462, 3, 3, 462},
      {"negative offset", 1000, -462, 3, 1, 462},
      {"offset past the end", 1000, 900, 3, 1, 462},
      {"offset wrapping in 32 bits", 1000, INT32_MAX, 3, 1, 462},
      {"part too long", 1000, 0, 3, 0, 463},
      {"data beyond an empty file", 0, 0, 1, 0, 1},
  };
  testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Part part = good;
    part.totSize = c.totSize;
    part.offset = c.offset;
    part.totSegments = c.totSegments;
    part.curSegment = c.curSegment;
    part.data = std::string(size_t(c.length), 'b');
    counting.Reset();
    EXPECT_EQ(Receive(4, part), 0);
    EXPECT_EQ(component.GetFileTransfers().Size(), 0);
    // The message itself only; nothing of the size the part claims.
    EXPECT_LT(counting.PeakBytesInUse(), 4096);
  }
  // A part of another size than its record's.
  counting.Reset();
  EXPECT_EQ(Receive(4, good), 0);
  EXPECT_LT(counting.PeakBytesInUse(), 8192);
  Part other = CutFile("f.bin", std::string(900, 'o'))[0];
  EXPECT_EQ(Receive(4, other), 0);
  ASSERT_EQ(component.GetFileTransfers().Size(), 1);
  EXPECT_EQ(component.GetFileTransfers()[0].data.Size(), 1000);
  EXPECT_EQ(component.GetFileTransfers()[0].bytesReceived, 462);
}

TEST_F(ReceivedFiles, SendersKeepAtMostTheirUnfinishedFilesAndLoseThemWhenTheyLeave) {
  EXPECT_EQ(Receive(9, CutFile("other", std::string(600, 'o'))[0]), 0);
  for (int i = 0; i <= ServerUnfinished; ++i)
    EXPECT_EQ(Receive(3, CutFile("f" + std::to_string(i), std::string(600, 'x'))[0]), 0);
  const AutoArray<ReceivingFile> &files = component.GetFileTransfers();
  ASSERT_EQ(files.Size(), ServerUnfinished + 1);
  EXPECT_EQ(files[0].sender, 9);
  EXPECT_STREQ(files[1].fileName.Data(), "f1");
  EXPECT_STREQ(files[files.Size() - 1].fileName.Data(), "f16");
  // The dropped file starts over: its second part alone completes nothing.
  EXPECT_EQ(Receive(3, CutFile("f0", std::string(600, 'x'))[1]), 0);
  EXPECT_STREQ(files[1].fileName.Data(), "f2");

  component.DropFileTransfers(3);
  ASSERT_EQ(files.Size(), 1);
  EXPECT_EQ(files[0].sender, 9);
}

TEST_F(ReceivedFiles, PathsOutsideTheFolderAreNotWritten) {
  const struct {
    const char *name;
    std::string path;
  } cases[] = {
      {"climbing in the middle", "a\\..\\b"},
      {"climbing first", "../x"},
      {"backslash root", "\\abs"},
      {"slash root", "/abs"},
      {"drive", "C:x"},
      {"empty component", "a\\\\b"},
      {"empty component with slashes", "a//b"},
      {"trailing separator", "a\\"},
      {"empty path", ""},
      {"NUL inside", std::string("a\0b", 3)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReceiveAll(4, CutFile(c.path, "data")), std::vector<int32_t>{-1});
    EXPECT_EQ(component.GetFileTransfers().Size(), 0);
    EXPECT_EQ(Listing(), std::vector<std::string>{});
  }
  EXPECT_FALSE(std::filesystem::exists("../x"));
  EXPECT_FALSE(std::filesystem::exists("/abs"));

  const std::string bytes = banktest::RandomBytes(700, 3);
  EXPECT_EQ(ReceiveAll(4, CutFile(".", bytes)), (std::vector<int32_t>{0, 1}));
  const AutoArray<uint8_t> &kept = GetReceivedDotFile();
  EXPECT_EQ(std::string(kept.Data(), kept.Data() + kept.Size()), bytes);
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(ReceivedFiles, AFailedWriteLeavesNeitherNameNorTemporary) {
  // A folder where the file goes: the rename fails.
  std::filesystem::create_directories("out/face.paa");
  EXPECT_EQ(ReceiveAll(4, CutFile("out\\face.paa", "face")), std::vector<int32_t>{-1});
  EXPECT_TRUE(std::filesystem::is_directory("out/face.paa"));
  EXPECT_FALSE(std::filesystem::exists("out/face.paa.part"));
  // A file where a folder goes: nothing can be created.
  ASSERT_TRUE(Write("blocked", "plain"));
  EXPECT_EQ(ReceiveAll(4, CutFile("blocked\\x.bin", "data")), std::vector<int32_t>{-1});
  EXPECT_EQ(Read("blocked"), "plain");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"./blocked", "./out", "./out/face.paa"}));
  EXPECT_EQ(component.GetFileTransfers().Size(), 0);
}

class CustomFaces : public banktest::BankTest {
protected:
  CustomFaces() { SetInstanceTempNumber(0); }
  ~CustomFaces() override { ClearInstanceTempDirectory(); }

  // The server's copy of a player's file (the file layer keeps names in lower case).
  void Upload(const std::string &folder, const std::string &file, const std::string &bytes) {
    ASSERT_TRUE(Write("tmp0/players/" + folder + "/" + file, bytes));
  }

  TestOwner owner;
  TestComponent server{&owner, true};
  TestComponent client{&owner, false};
};

TEST_F(CustomFaces, TheFirstFaceGoesToARemotePlayerUnderTheEncodedName) {
  Upload("joe%20doe", "face.paa", "paa");
  Upload("joe%20doe", "face.jpg", "jpg");
  SendCustomFace(server, 7, "Joe Doe");
  ASSERT_EQ(server.sentFiles.size(), 1u);
  EXPECT_EQ(server.sentFiles[0].to, 7);
  EXPECT_EQ(server.sentFiles[0].path, "$\\players\\Joe%20Doe\\face.paa");
  EXPECT_EQ(server.sentFiles[0].localFile, "Tmp0\\players\\Joe%20Doe\\face.paa");

  server.sentFiles.clear();
  Upload("ann", "face.jpg", "jpg");
  SendCustomFace(server, 7, "Ann");
  ASSERT_EQ(server.sentFiles.size(), 1u);
  EXPECT_EQ(server.sentFiles[0].path, "$\\players\\Ann\\face.jpg");

  server.sentFiles.clear();
  SendCustomFace(server, 7, "Nobody");
  SendCustomFace(server, 7, "");
  EXPECT_TRUE(server.sentFiles.empty());
}

TEST_F(CustomFaces, TheInProcessClientGetsACopyInTheUserFolder) {
  owner.server = &server;
  owner.client = &client;
  Upload("joe%20doe", "face.paa", "paa");
  Upload("joe%20doe", "face.jpg", "jpg");
  SendCustomFace(server, LocalClientPlayerId, "Joe Doe");
  EXPECT_TRUE(server.sentFiles.empty());
  EXPECT_EQ(Read("players/joe%20doe/face.paa"), "paa");
  EXPECT_FALSE(std::filesystem::exists("players/joe%20doe/face.jpg"));
  // Without a client component player 2 is a remote player.
  owner.client = nullptr;
  SendCustomFace(server, LocalClientPlayerId, "Joe Doe");
  EXPECT_EQ(server.sentFiles.size(), 1u);
}

TEST_F(CustomFaces, ANameCannotLeaveThePlayersFolder) {
  Upload("%2e%2e%2f%2e%2e%2fx", "face.paa", "paa");
  SendCustomFace(server, 7, "../../x");
  ASSERT_EQ(server.sentFiles.size(), 1u);
  EXPECT_EQ(server.sentFiles[0].path, "$\\players\\%2e%2e%2f%2e%2e%2fx\\face.paa");
}

class MissionBank : public banktest::BankTest {
protected:
  // Packs a folder of two files into mpmissions\<name>.pbo with the bank writer.
  void MakeMission(const std::string &name, const std::string &text) {
    ASSERT_TRUE(Write("src/" + name + "/mission.sqm", text));
    ASSERT_TRUE(Write("src/" + name + "/description.ext", "class Header {};"));
    std::filesystem::create_directories("mpmissions");
    const std::string bank = "mpmissions/" + name + ".pbo";
    const std::string folder = "src/" + name;
    ASSERT_EQ(PackFolder(bank.c_str(), folder.c_str(), false, nullptr, DefaultStoredExtensions,
                         nullptr, 0, nullptr, 0, false),
              0);
  }
  std::string ReadMissionFile(const char *name) {
    Ref<IFileBuffer> buffer = OpenFileBuffer(name);
    return banktest::Contents(buffer.GetRef());
  }
};

TEST_F(MissionBank, TheCurrentMissionIsFoundUnderOnePrefix) {
  MakeMission("first.abel", "first");
  MakeMission("second.abel", "second");
  ASSERT_TRUE(Write("other.pbo", banktest::MakeBank({{"x.txt", "x"}})));
  ASSERT_NE(MountBank("", "", "other", true, nullptr, nullptr), nullptr);

  QFBank *first = MountMissionBank("mpmissions\\first.abel", "Abel");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetPrefix().Data(), "mpmissions\\__cur_mp.abel\\");
  EXPECT_EQ(ReadMissionFile("mpmissions\\__cur_mp.abel\\mission.sqm"), "first");
  EXPECT_EQ(GetBankList()->Size(), 2);

  QFBank *second = MountMissionBank("mpmissions\\second.abel", "abel");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetBankList()->Size(), 2);
  EXPECT_EQ(GetBankList()->Get(0)->GetPrefix().Data(), std::string("other\\"));
  EXPECT_EQ(GetBankList()->Get(1), second);
  EXPECT_EQ(ReadMissionFile("mpmissions\\__cur_mp.abel\\mission.sqm"), "second");
  EXPECT_EQ(ReadMissionFile("MPMissions\\__CUR_MP.Abel\\description.ext"), "class Header {};");

  // A missing bank leaves no current mission.
  EXPECT_EQ(MountMissionBank("mpmissions\\missing.abel", "abel"), nullptr);
  EXPECT_EQ(GetBankList()->Size(), 1);
  EXPECT_FALSE(FileExists("mpmissions\\__cur_mp.abel\\mission.sqm"));
}

} // namespace
