#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/xml/http_test_server.h"
#include "config/xml/url_source.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/network_command_content.h"
#include "network/payload/payload_formats_fixture.h"
#include "network/payload/payload_test_objects.h"
#include "network/payload/pending_identity.h"
#include "network/payload/pending_identity_queue.h"
#include "network/payload/session_messages.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using SteadyClock = std::chrono::steady_clock;

// Records who every guaranteed message went to.
class ServerComponent : public testkit::ResolvingComponent {
public:
  struct Posted {
    int32_t to;
    int32_t type;
    Ref<NetworkMessage> message;
  };
  ServerComponent() { UseOwnFormats(); }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    posted.push_back({to, type, message});
  }
  void AddPlayer(int32_t dpnid, const char *name) {
    PlayerIdentity &identity = GetIdentities()[GetIdentities().Append()];
    identity.dpnid = dpnid;
    identity.name = name;
  }
  void RemovePlayer(int32_t dpnid) {
    for (int32_t i = 0; i < GetIdentities().Size(); ++i)
      if (GetIdentities()[i].dpnid == dpnid)
        GetIdentities().Delete(i);
  }
  // The pieces (type 20) posted to a player: their files' paths and piece numbers.
  std::vector<std::string> PiecesTo(int32_t to) const {
    std::vector<std::string> pieces;
    for (const Posted &p : posted)
      if (p.to == to && p.type == 20) {
        const auto &piece = static_cast<const NetworkMessageTransferFile &>(*p.message);
        pieces.push_back(std::string(piece.path.Data()) + "#" + std::to_string(piece.curSegment));
      }
    return pieces;
  }
  int Count(int32_t to, int32_t type) const {
    int count = 0;
    for (const Posted &p : posted)
      count += p.to == to && p.type == type;
    return count;
  }
  // The last progress command (code 24) to the player: {total, sent}.
  std::pair<int32_t, int32_t> LastProgress(int32_t to) const {
    std::pair<int32_t, int32_t> result{-1, -1};
    for (const Posted &p : posted)
      if (p.to == to && p.type == 118) {
        const auto &command = static_cast<const NetworkMessageNetworkCommand &>(*p.message);
        EXPECT_EQ(command.type, NetCmdTransferPacing);
        NetworkCommandContent::Reader in(command.content.Data(), command.content.Size());
        result.first = in.ReadInt();
        result.second = in.ReadInt();
      }
    return result;
  }

  std::vector<Posted> posted;
};

int32_t Bandwidth = 0;
int32_t GameState = 0;
float FrameMs = 100.0f;

class PendingIdentityTest : public ::testing::Test {
protected:
  PendingIdentityTest() {
    SetInstanceTempNumber(0);
    SetPlayerBandwidthSource([](int32_t, int32_t) { return Bandwidth; });
    SetLocalClientGameStateSource([] { return GameState; });
    SetAvgFrameDurationSource([](int32_t) { return FrameMs; });
    // A share of 1,000 bytes a second while loading (0.75 of it).
    Bandwidth = 1334;
    GameState = 0;
    FrameMs = 100.0f;
  }
  ~PendingIdentityTest() override {
    SetPlayerBandwidthSource(nullptr);
    SetLocalClientGameStateSource(nullptr);
    SetAvgFrameDurationSource(nullptr);
  }

  // "Joe" (9) with a custom face of 1,000 bytes and one sound of 10 bytes.
  PlayerIdentity Joe() {
    EXPECT_TRUE(work.Dir().Write("tmp0/players/joe/face.paa", std::string(1000, 'f')));
    EXPECT_TRUE(work.Dir().Write("tmp0/players/joe/face.jpg", std::string(10, 'j')));
    EXPECT_TRUE(work.Dir().Write("tmp0/players/joe/sound/hello.ogg", std::string(10, 's')));
    PlayerIdentity joe;
    joe.dpnid = 9;
    joe.name = "Joe";
    joe.face = "Custom";
    return joe;
  }

  static bool Step(PendingIdentity &identity, ServerComponent &server) {
    bool maySend = true;
    return identity.Update(maySend, server);
  }

  testkit::ScopedWorkingDir work;
  FileServerST fileServer;
  InstalledTestServer installed{fileServer};
  testkit::FakeClock clock;
  testkit::InstalledFormats formats;
  testkit::RecordingLog log;
  ServerComponent server;
};

TEST_F(PendingIdentityTest, OffersFaceAndSoundsToEveryOtherPlayer) {
  server.AddPlayer(5, "Ann");
  server.AddPlayer(6, "Bob");
  PendingIdentity joe(Joe(), nullptr, false, RefString(), server, nullptr);
  EXPECT_EQ(joe.GetState(), Distributing);
  // Only face.paa, then the sound.
  ASSERT_EQ(joe.GetFiles().Size(), 2);
  EXPECT_STREQ(joe.GetFiles()[0].dst.Data(), "$\\players\\Joe\\face.paa");
  EXPECT_EQ(joe.GetFiles()[0].len, 1000);
  EXPECT_EQ(joe.GetFiles()[0].crc, FileCRC("tmp0/players/joe/face.paa"));
  EXPECT_STREQ(joe.GetFiles()[1].dst.Data(), "$\\players\\Joe\\sound\\hello.ogg");
  EXPECT_EQ(server.Count(5, 237), 1);
  EXPECT_EQ(server.Count(6, 237), 1);
  ASSERT_EQ(joe.GetRecipients().Size(), 2);
  EXPECT_EQ(joe.GetRecipients()[0].totalPieces, 200);
  const auto &offer = static_cast<const NetworkMessageCustomFileList &>(*server.posted[0].message);
  EXPECT_EQ(offer.player, 9);
  EXPECT_STREQ(offer.name.Data(), "Joe");
  EXPECT_EQ(offer.fileList.Size(), 2);
  // Waiting for answers.
  EXPECT_FALSE(Step(joe, server));
}

TEST_F(PendingIdentityTest, NothingToOfferFinishesAtOnce) {
  server.AddPlayer(5, "Ann");
  PlayerIdentity plain;
  plain.dpnid = 9;
  plain.name = "Plain";
  plain.face = "Face01";
  PendingIdentity identity(plain, nullptr, false, RefString(), server, nullptr);
  EXPECT_EQ(identity.GetState(), Finished);
  EXPECT_TRUE(Step(identity, server));
  EXPECT_TRUE(server.posted.empty());
}

TEST_F(PendingIdentityTest, PacingOfBursts) {
  struct Case {
    int32_t bandwidth;
    int32_t gameState;
    float frameMs;
    int piecesFirst;
    uint32_t nextBurstMs;
  } cases[] = {
      // Share 1,000 B/s and 100 ms frames: 100 bytes round to no piece, so one; 512 ms apart.
      {1334, 0, 100.0f, 1, 512},
      // From "LOADING GAME" on a third of the bandwidth: the same share.
      {3031, 5, 100.0f, 1, 512},
      // A tiny share: at most a second between bursts.
      {1, 0, 100.0f, 1, 1000},
      {0, 0, 100.0f, 1, 1000},
      // 40,000 B/s of share and 20 ms frames: 800 bytes, two pieces, 26 ms apart.
      {53334, 0, 20.0f, 2, 26},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bandwidth);
    Bandwidth = c.bandwidth;
    GameState = c.gameState;
    FrameMs = c.frameMs;
    ServerComponent local;
    local.AddPlayer(5, "Ann");
    PendingIdentity joe(Joe(), nullptr, false, RefString(), local, nullptr);
    AutoArray<int32_t> wanted;
    wanted.Add(0);
    joe.SetFilesWanted(5, wanted);
    ASSERT_EQ(joe.GetRecipients()[0].state, RecipientSending);
    EXPECT_EQ(joe.GetRecipients()[0].totalPieces, 3);
    EXPECT_FALSE(Step(joe, local));
    EXPECT_EQ(int(local.PiecesTo(5).size()), c.piecesFirst);
    EXPECT_EQ(local.LastProgress(9), std::make_pair(3, c.piecesFirst));
    clock.AdvanceMs(c.nextBurstMs - 1);
    EXPECT_FALSE(Step(joe, local));
    EXPECT_EQ(int(local.PiecesTo(5).size()), c.piecesFirst);
    clock.AdvanceMs(1);
    Step(joe, local);
    EXPECT_EQ(int(local.PiecesTo(5).size()), std::min(3, 2 * c.piecesFirst));
  }
}

TEST_F(PendingIdentityTest, SendsTheWantedFilesOnceAndFinishes) {
  server.AddPlayer(5, "Ann");
  PendingIdentity joe(Joe(), nullptr, false, RefString(), server, nullptr);
  AutoArray<int32_t> wanted;
  for (int32_t index : {5, 1, 1, -3})
    wanted.Add(index);
  joe.SetFilesWanted(5, wanted);
  EXPECT_EQ(joe.GetRecipients()[0].totalPieces, 1);
  // The last piece makes the recipient done; the identity finishes at its next step.
  EXPECT_FALSE(Step(joe, server));
  EXPECT_EQ(server.PiecesTo(5), std::vector<std::string>{"$\\players\\Joe\\sound\\hello.ogg#0"});
  EXPECT_EQ(joe.GetRecipients()[0].state, RecipientDone);
  EXPECT_EQ(server.LastProgress(9), std::make_pair(1, 1));
  clock.AdvanceMs(5000);
  EXPECT_TRUE(Step(joe, server));
  EXPECT_EQ(server.PiecesTo(5).size(), 1u);

  // A second answer and an answer of a stranger change nothing.
  joe.SetFilesWanted(5, wanted);
  joe.SetFilesWanted(77, wanted);
  EXPECT_EQ(joe.GetState(), Finished);
}

TEST_F(PendingIdentityTest, RecipientsThatWantNothingOrLeave) {
  server.AddPlayer(5, "Ann");
  server.AddPlayer(6, "Bob");
  {
    PendingIdentity joe(Joe(), nullptr, false, RefString(), server, nullptr);
    joe.SetFilesWanted(5, AutoArray<int32_t>());
    EXPECT_EQ(joe.GetRecipients()[0].state, RecipientDone);
    EXPECT_FALSE(Step(joe, server));
    joe.SetFilesWanted(6, AutoArray<int32_t>());
    const size_t before = server.posted.size();
    // Without the frame's sending turn nothing moves.
    bool maySend = false;
    EXPECT_FALSE(joe.Update(maySend, server));
    EXPECT_TRUE(Step(joe, server));
    EXPECT_EQ(server.posted.size(), before);
  }
  {
    PendingIdentity joe(Joe(), nullptr, false, RefString(), server, nullptr);
    AutoArray<int32_t> wanted;
    wanted.Add(0);
    joe.SetFilesWanted(5, wanted);
    joe.SetFilesWanted(6, AutoArray<int32_t>());
    server.RemovePlayer(5);
    EXPECT_TRUE(Step(joe, server));
    EXPECT_EQ(joe.GetRecipients()[0].state, RecipientDone);
    EXPECT_EQ(joe.GetRecipients()[0].sentPieces, joe.GetRecipients()[0].totalPieces);
    EXPECT_TRUE(server.PiecesTo(5).empty());
  }
}

TEST_F(PendingIdentityTest, OnlyOneIdentitySendsPerFrame) {
  server.AddPlayer(5, "Ann");
  PendingIdentity joe(Joe(), nullptr, false, RefString(), server, nullptr);
  ASSERT_TRUE(work.Dir().Write("tmp0/players/kim/face.paa", std::string(100, 'k')));
  PlayerIdentity kimLogin;
  kimLogin.dpnid = 10;
  kimLogin.name = "Kim";
  kimLogin.face = "custom";
  PendingIdentity kim(kimLogin, nullptr, false, RefString(), server, nullptr);
  AutoArray<int32_t> wanted;
  wanted.Add(0);
  joe.SetFilesWanted(5, wanted);
  kim.SetFilesWanted(5, wanted);
  bool maySend = true;
  EXPECT_FALSE(joe.Update(maySend, server));
  EXPECT_FALSE(maySend);
  EXPECT_FALSE(kim.Update(maySend, server));
  EXPECT_EQ(server.PiecesTo(5), std::vector<std::string>{"$\\players\\Joe\\face.paa#0"});
  EXPECT_EQ(server.Count(10, 118), 0);
}

TEST_F(PendingIdentityTest, AFileThatShrankIsDroppedForEveryone) {
  server.AddPlayer(5, "Ann");
  server.AddPlayer(6, "Bob");
  PendingIdentity joe(Joe(), nullptr, false, RefString(), server, nullptr);
  ASSERT_TRUE(work.Dir().Write("tmp0/players/joe/face.paa", std::string(400, 'f')));
  AutoArray<int32_t> wanted;
  wanted.Add(0);
  wanted.Add(1);
  joe.SetFilesWanted(5, wanted);
  joe.SetFilesWanted(6, wanted);
  EXPECT_FALSE(Step(joe, server));
  EXPECT_EQ(server.PiecesTo(5), std::vector<std::string>{"$\\players\\Joe\\sound\\hello.ogg#0"});
  EXPECT_EQ(server.PiecesTo(6), std::vector<std::string>{"$\\players\\Joe\\sound\\hello.ogg#0"});
  EXPECT_EQ(log.Lines(LogChannel::Report).size(), 1u);
  EXPECT_EQ(server.LastProgress(9), std::make_pair(2, 2));
  EXPECT_TRUE(Step(joe, server));
}

TEST_F(PendingIdentityTest, TheServersOwnClientGetsCopies) {
  server.AddPlayer(LocalClientPlayerId, "__SERVER__");
  PendingIdentity joe(Joe(), nullptr, false, RefString(), server, nullptr);
  EXPECT_TRUE(server.posted.empty());
  EXPECT_EQ(work.Dir().Read("players/joe/face.paa"), std::string(1000, 'f'));
  EXPECT_EQ(work.Dir().Read("players/joe/sound/hello.ogg"), std::string(10, 's'));
  EXPECT_TRUE(Step(joe, server));
}

TEST_F(PendingIdentityTest, CustomSoundsAreSentFileByFile) {
  Joe();
  ASSERT_TRUE(work.Dir().Write("tmp0/players/joe/sound/bye.ogg", "b"));
  ASSERT_EQ(mkdir("tmp0/players/joe/sound/folder", 0700), 0);
  SendCustomSounds(server, 5, "Joe");
  std::vector<std::string> paths;
  for (const auto &sent : server.sentFiles) {
    EXPECT_EQ(sent.to, 5);
    paths.push_back(sent.path);
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"$\\players\\Joe\\sound\\bye.ogg",
                                             "$\\players\\Joe\\sound\\hello.ogg"}));
  server.sentFiles.clear();
  SendCustomSounds(server, 5, "Nobody");
  SendCustomSounds(server, 5, "");
  EXPECT_TRUE(server.sentFiles.empty());
}

std::vector<int32_t> TypesTo(const ServerComponent &server, int32_t to) {
  std::vector<int32_t> types;
  for (const auto &p : server.posted)
    if (p.to == to)
      types.push_back(p.type);
  return types;
}

TEST_F(PendingIdentityTest, TheQueueAnnouncesFinishedIdentities) {
  server.AddPlayer(5, "Ann");
  server.GetIdentities()[0].face = "custom";
  ASSERT_TRUE(work.Dir().Write("tmp0/players/ann/face.paa", "ann"));
  Ref<SquadIdentity> known = new SquadIdentity();
  known->id = "http://example.org/squad.xml";
  known->nick = "ABC";
  known->picture = "logo.paa";
  server.GetSquads().Add(known);
  ASSERT_TRUE(work.Dir().Write("tmp0/squads/abc/logo.paa", "logo"));

  PendingIdentityQueue queue(server);
  PlayerIdentity login;
  login.dpnid = 9;
  login.name = "Joe";
  // A squad object of its own with a known id: the known one is kept.
  login.squadIdentity = new SquadIdentity();
  login.squadIdentity->id = "http://example.org/squad.xml";
  queue.Add(login);
  queue.Add(login);
  EXPECT_EQ(queue.Size(), 1);
  queue.Step();
  EXPECT_EQ(queue.Size(), 0);
  ASSERT_EQ(server.GetIdentities().Size(), 2);
  const PlayerIdentity &joe = server.GetIdentities()[1];
  EXPECT_EQ(joe.dpnid, 9);
  EXPECT_EQ(joe.squadIdentity.GetRef(), known.GetRef());
  EXPECT_EQ(server.GetSquads().Size(), 1);
  // Ann learns of Joe and his squad; Joe gets the stale-file notice, Ann's identity and the
  // squad; the files go by SendFile.
  EXPECT_EQ(TypesTo(server, 5), (std::vector<int32_t>{9, 7}));
  EXPECT_EQ(TypesTo(server, 9), (std::vector<int32_t>{239, 7, 9}));
  const auto &stale =
      static_cast<const NetworkMessageDeleteCustomFiles &>(*server.posted[2].message);
  ASSERT_EQ(stale.list.Size(), 1);
  EXPECT_STREQ(stale.list[0].Data(), "Ann");
  std::vector<std::string> files;
  for (const auto &sent : server.sentFiles)
    files.push_back(std::to_string(sent.to) + " " + sent.path);
  EXPECT_EQ(files, (std::vector<std::string>{"9 $\\players\\Ann\\face.paa",
                                             "9 $\\squads\\ABC\\logo.paa"}));
}

TEST_F(PendingIdentityTest, TheQueueRoutesAnswersAndRotates) {
  server.AddPlayer(5, "Ann");
  ASSERT_TRUE(work.Dir().Write("tmp0/players/kim/face.paa", std::string(100, 'k')));
  PendingIdentityQueue queue(server);
  queue.Add(Joe());
  PlayerIdentity kim;
  kim.dpnid = 10;
  kim.name = "Kim";
  kim.face = "custom";
  queue.Add(kim);
  AutoArray<int32_t> wanted;
  wanted.Add(0);
  queue.OnFilesWanted(5, 10, wanted);
  queue.OnFilesWanted(5, 77, wanted);
  EXPECT_EQ(queue.Get(1).GetRecipients()[0].state, RecipientSending);
  EXPECT_EQ(queue.Get(0).GetRecipients()[0].state, RecipientWaiting);
  // Joe waits for an answer and keeps his place until he distributed for 30 s.
  queue.Step();
  EXPECT_EQ(server.PiecesTo(5), std::vector<std::string>{"$\\players\\Kim\\face.paa#0"});
  // Kim's only piece went; he is announced at the next step.
  EXPECT_EQ(queue.Size(), 2);
  queue.Step();
  EXPECT_EQ(queue.Size(), 1);
  EXPECT_NE(server.FindIdentity(10), nullptr);
  queue.Add(kim);
  clock.AdvanceMs(30001);
  queue.Step();
  EXPECT_EQ(queue.Get(0).GetIdentity().dpnid, 10);
  EXPECT_EQ(queue.Get(1).GetIdentity().dpnid, 9);
  queue.Remove(9);
  EXPECT_EQ(queue.Size(), 1);
}

TEST_F(PendingIdentityTest, TheClientWantsWhatItLacks) {
  ASSERT_TRUE(work.Dir().Write("players/joe/face.paa", "same"));
  ASSERT_TRUE(work.Dir().Write("players/joe/sound/a.ogg", "other"));
  CustomFileListMessage offer;
  struct Entry {
    const char *dst;
    const char *content;
  } entries[] = {
      {"$\\players\\Joe\\face.paa", "same"},      // present: not wanted
      {"$\\players\\Joe\\sound\\a.ogg", "new!!"}, // same size, other content
      {"$\\players\\Joe\\sound\\b.ogg", "b"},     // missing
      {"$\\players\\Joe\\face.paa", "longer"},    // other size
      {"$\\..\\x", "x"},                          // refused
      {"players\\x", "x"},                        // not a "$" path
      {"$\\c:\\x", "x"},                          // refused
  };
  for (const Entry &e : entries) {
    CustomFileInfo &info = offer.fileList[offer.fileList.Append()];
    info.dst = e.dst;
    info.len = int32_t(std::strlen(e.content));
    ASSERT_TRUE(work.Dir().Write("probe", e.content));
    info.crc = FileCRC("probe");
  }
  AutoArray<int32_t> wanted;
  ComputeFilesWanted(offer, wanted);
  EXPECT_EQ(std::vector<int32_t>(wanted.begin(), wanted.end()), (std::vector<int32_t>{1, 2, 3}));
}

// ---- Fetching through the in-process HTTP server (real time).

std::string Response(const std::string &body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const char Description[] = "<squad nick=\"ABC\"><name>Alpha</name><picture>Logo.PAA</picture>"
                           "<member id=\"4711\" nick=\"rook\"><name>Richard Rook</name>"
                           "</member></squad>";

class SquadFetchTest : public ::testing::Test {
protected:
  SquadFetchTest() {
    InitThreads();
    URLSource::SetAllowPrivateDestinations(true);
    URLFetchOptions options;
    options.connectTimeoutMs = 300;
    options.sendTimeoutMs = 300;
    options.headerTimeoutMs = 300;
    options.bodyTimeoutMs = 300;
    SetSquadFetchOptions(options);
  }
  ~SquadFetchTest() override {
    URLSource::SetAllowPrivateDestinations(false);
    SetSquadFetchOptions(URLFetchOptions());
  }

  static PlayerIdentity Rook(const std::string &squad) {
    PlayerIdentity rook;
    rook.dpnid = 9;
    rook.id = "4711";
    rook.name = "Rook";
    rook.squad = squad.c_str();
    return rook;
  }

  // Steps the identity until its fetches are over (at most 5 s); every step must return at
  // once. True when it got there.
  static bool Fetch(PendingIdentity &identity, NetworkComponent &server) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    while (SteadyClock::now() < deadline) {
      const auto start = SteadyClock::now();
      bool maySend = true;
      identity.Update(maySend, server);
      EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(200));
      if (identity.GetState() >= Distributing)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  testkit::ScopedWorkingDir work;
  testkit::InstalledFormats formats;
  testkit::RecordingLog log;
  ServerComponent server;
};

TEST_F(SquadFetchTest, DescriptionAndPictureLandInTheSquadFolder) {
  testkit::HttpTestServer http([](int fd, int index) {
    testkit::SendText(fd, Response(index == 0 ? Description : "PICTURE"));
  });
  SetInstanceTempNumber(http.Port());
  Ref<SquadIdentity> squad = new SquadIdentity();
  const std::string address = "http://" + http.Url("/squads/squad.xml");
  squad->id = address.c_str();
  server.AddPlayer(5, "Ann");
  PendingIdentity rook(Rook(address), squad, true, RefString(), server, nullptr);
  EXPECT_EQ(rook.GetState(), FetchingSquad);
  ASSERT_TRUE(Fetch(rook, server));
  EXPECT_EQ(rook.GetState(), Distributing);
  const std::vector<std::string> requests = http.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rfind("GET /squads/Logo.PAA ", 0), 0u) << requests[1];
  const std::string folder = "tmp" + std::to_string(http.Port()) + "/squads/abc/";
  EXPECT_EQ(work.Dir().Read(folder + "logo.paa"), "PICTURE");
  EXPECT_EQ(rook.GetIdentity().squadIdentity.GetRef(), squad.GetRef());
  EXPECT_STREQ(rook.GetIdentity().fullname.Data(), "Richard Rook");
  EXPECT_STREQ(rook.GetIdentity().GetName().Data(), "Rook [ABC]");
  ASSERT_EQ(rook.GetFiles().Size(), 1);
  EXPECT_STREQ(rook.GetFiles()[0].dst.Data(), "$\\squads\\ABC\\Logo.PAA");
  SetInstanceTempNumber(0);
}

TEST_F(SquadFetchTest, AKnownSquadIsCheckedButItsPictureNotFetched) {
  testkit::HttpTestServer http([](int fd, int) { testkit::SendText(fd, Response(Description)); });
  Ref<SquadIdentity> squad = new SquadIdentity();
  const std::string address = "http://" + http.Url("/squad.xml");
  squad->id = address.c_str();
  PendingIdentity rook(Rook(address), squad, false, RefString(), server, nullptr);
  ASSERT_TRUE(Fetch(rook, server));
  EXPECT_EQ(http.Requests().size(), 1u);
  EXPECT_EQ(rook.GetIdentity().squadIdentity.GetRef(), squad.GetRef());
}

TEST_F(SquadFetchTest, FailedChecksAnnounceWithoutSquad) {
  struct Case {
    const char *name;
    std::string response;
  } cases[] = {
      {"too long",
       Response(std::string(Description) + std::string(70000 - sizeof(Description) + 1, ' '))},
      {"not a member", Response("<squad nick=\"ABC\"><member id=\"1\" nick=\"rook\"/></squad>")},
      {"hostile nick", Response("<squad nick=\"..\"><member id=\"4711\" nick=\"rook\"/></squad>")},
      {"no answer", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string response = c.response;
    testkit::HttpTestServer http([response](int fd, int) { testkit::SendText(fd, response); });
    Ref<SquadIdentity> squad = new SquadIdentity();
    const std::string address = "http://" + http.Url("/squad.xml");
    squad->id = address.c_str();
    PendingIdentity rook(Rook(address), squad, true, RefString(), server, nullptr);
    ASSERT_TRUE(Fetch(rook, server));
    EXPECT_TRUE(rook.GetIdentity().squadIdentity.IsNull());
    EXPECT_TRUE(rook.GetIdentity().squad.IsNull());
    EXPECT_EQ(rook.GetSquad(), nullptr);
    EXPECT_EQ(http.Requests().size(), 1u);
  }
}

TEST_F(SquadFetchTest, ASilentServerNeverBlocksTheMainThread) {
  std::atomic<bool> release{false};
  testkit::HttpTestServer http([&release](int, int) {
    const auto until = SteadyClock::now() + std::chrono::seconds(5);
    while (!release && SteadyClock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  PendingIdentityReaper reaper;
  Ref<SquadIdentity> squad = new SquadIdentity();
  const std::string address = "http://" + http.Url("/squad.xml");
  squad->id = address.c_str();
  auto *rook = new PendingIdentity(Rook(address), squad, true, RefString(), server, &reaper);
  for (int i = 0; i < 5; ++i) {
    const auto start = SteadyClock::now();
    bool maySend = true;
    EXPECT_FALSE(rook->Update(maySend, server));
    EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(rook->HasWorker());
  const auto start = SteadyClock::now();
  delete rook;
  EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(reaper.Count(), 1);
  // The shortened time-outs end the fetch; the frame step's poll then frees the worker.
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (reaper.Count() > 0 && SteadyClock::now() < deadline) {
    const auto poll = SteadyClock::now();
    reaper.Poll();
    EXPECT_LT(SteadyClock::now() - poll, std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(reaper.Count(), 0);
  release = true;
}

TEST_F(SquadFetchTest, ShutdownWaitsForTheWorkersItHolds) {
  std::atomic<bool> release{false};
  testkit::HttpTestServer http([&release](int, int) {
    const auto until = SteadyClock::now() + std::chrono::seconds(5);
    while (!release && SteadyClock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  PendingIdentityReaper reaper;
  Ref<SquadIdentity> squad = new SquadIdentity();
  const std::string address = "http://" + http.Url("/squad.xml");
  squad->id = address.c_str();
  delete new PendingIdentity(Rook(address), squad, true, RefString(), server, &reaper);
  EXPECT_EQ(reaper.Count(), 1);
  const auto start = SteadyClock::now();
  reaper.Shutdown();
  EXPECT_EQ(reaper.Count(), 0);
  EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(2300));
  release = true;
}

} // namespace
