// The voice steps of the client's frame: a player not alive in the game is held to the group
// channel and heard only by the dead and spectators; otherwise the channel's players and those
// nearby hear him; every other player stays a voice peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/client/client_message_test_support.h"
#include "network/manager/network_manager.h"

namespace {

using clienttest::MessageTest;
using testkit::LogChannel;

class VoiceClient : public clienttest::TestClient {
public:
  using NetworkClient::_admin;
  using NetworkClient::_voiceChannel;
  using NetworkClientImpl::_identities;
  using NetworkClientImpl::_remoteMuteList;
  using NetworkClientImpl::UpdateVoiceRestriction;
  using TestClient::TestClient;

  OwnPersonVoice GetOwnPersonVoice() override { return own; }
  void CollectChannelPlayers(int32_t channel, AutoArray<int32_t> &players) override {
    asked.push_back(channel);
    for (int32_t player : channelPlayers)
      players.Add(player);
  }
  void ListSilentPlayers(AutoArray<int32_t> &players) override {
    for (int32_t player : silent)
      players.Add(player);
  }
  void CloseUserDialog() override { ++dialogsClosed; }
  void FindVoicePlayersInRange(AutoArray<int32_t> &players, const Vector3 &position,
                               float range) override {
    (void)position;
    ranges.push_back(range);
    for (int32_t player : nearby)
      players.Add(player);
  }
  void ApplyVoiceLists(const VoiceTargetList &targetList, const VoicePeerList &peerList) override {
    targets = Text(targetList);
    peers = Text(peerList);
  }

  // "id:flags" of each record, in order.
  template <class List> static std::vector<std::string> Text(const List &list) {
    std::vector<std::string> out;
    for (const VoNTarget &record : list)
      out.push_back(std::to_string(record.id) + ":" + std::to_string(record.channel));
    return out;
  }

  OwnPersonVoice own;
  std::vector<int32_t> channelPlayers;
  std::vector<int32_t> silent;
  std::vector<int32_t> nearby;
  std::vector<int32_t> asked;
  std::vector<float> ranges;
  int32_t dialogsClosed = 0;
  std::vector<std::string> targets;
  std::vector<std::string> peers;
};

class ClientVoiceTargets : public MessageTest {
protected:
  VoiceClient &Make() {
    auto *made = new VoiceClient(&manager);
    client = made;
    made->UseTransport();
    made->_player = 7;
    made->_clientState = NCSBriefingRead;
    made->own.exists = true;
    made->own.hasBrain = true;
    made->own.livingBrain = true;
    // Players 3 (in the game, muting us), 4 (in the game), 5 (still loading), and ourselves.
    for (const int32_t player : {3, 7, 4, 5}) {
      PlayerIdentity &identity = made->_identities[made->_identities.Append()];
      identity.dpnid = player;
      identity.clientState = player == 5 ? NCSGameLoaded : NCSBriefingRead;
      identity.voiceAddress[3] = uint8_t(player);
    }
    made->_remoteMuteList.Add(3);
    // The server's own player has no identity here but gave its voice address.
    made->_voiceAddress[2] = 0x09;
    return *made;
  }
};

TEST_F(ClientVoiceTargets, APlayerNotAliveInTheGameIsHeldToTheGroupChannel) {
  struct Case {
    const char *name;
    int32_t clientState;
    bool livingBrain;
    int32_t channel;
    bool admin;
    bool restricted;
    int32_t channelAfter;
    int32_t dialogsClosed;
  };
  const Case cases[] = {
      {"alive on side", NCSBriefingRead, true, 1, false, false, 1, 0},
      {"alive in the briefing", NCSBriefingShown, true, 4, false, false, 4, 0},
      {"dead on side", NCSBriefingRead, false, 1, false, true, 3, 1},
      {"dead on direct", NCSBriefingRead, false, 5, false, true, 3, 1},
      {"dead on group", NCSBriefingRead, false, 3, false, true, 3, 0},
      {"dead and silent", NCSBriefingRead, false, -1, false, true, -1, 0},
      {"loading on global", NCSGameLoaded, true, 0, false, true, 3, 1},
      {"dead administrator on global", NCSBriefingRead, false, 0, true, false, 0, 0},
      {"dead administrator on side", NCSBriefingRead, false, 1, true, true, 3, 1},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    delete client;
    VoiceClient &c = Make();
    c._clientState = row.clientState;
    c.own.livingBrain = row.livingBrain;
    c._voiceChannel = row.channel;
    c._admin = row.admin;
    EXPECT_EQ(c.UpdateVoiceRestriction(c.own), row.restricted);
    EXPECT_EQ(c._voiceChannel, row.channelAfter);
    EXPECT_EQ(c.dialogsClosed, row.dialogsClosed);
  }
}

TEST_F(ClientVoiceTargets, TheFrameHandsTargetsAndPeersToTheVoiceSystem) {
  struct Case {
    const char *name;
    int32_t channel;
    bool livingBrain;
    std::vector<int32_t> channelPlayers;
    std::vector<int32_t> silent;
    std::vector<int32_t> nearby;
    std::vector<std::string> targets;
    std::vector<std::string> peers;
    std::vector<float> ranges;
  };
  const Case cases[] = {
      // Everyone but the muting player hears the global channel; 5 is also near (0x80 | 0x40).
      {"global",
       0,
       true,
       {},
       {},
       {5, 9, 3},
       {"4:128", "5:192"},
       {"2:0", "3:0", "4:128", "5:192"},
       {50}},
      // The direct channel has no channel players, only those near (within 80 m).
      {"direct", 5, true, {4}, {}, {5}, {"5:64"}, {"2:0", "3:0", "4:0", "5:64"}, {80}},
      {"command", 2, true, {4}, {}, {}, {"4:128"}, {"2:0", "3:0", "4:128", "5:0"}, {50}},
      // Dead: only the dead in the game hear him, and the living in the game are no peers.
      {"dead",
       3,
       false,
       {4},
       {4, 5, 3},
       {5},
       {"4:128", "3:128"},
       {"2:0", "3:128", "4:128", "5:0"},
       {}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    delete client;
    VoiceClient &c = Make();
    c._voiceChannel = row.channel;
    c.own.livingBrain = row.livingBrain;
    c.channelPlayers = row.channelPlayers;
    c.silent = row.silent;
    c.nearby = row.nearby;
    c.OnSimulate();
    EXPECT_EQ(c.targets, row.targets);
    EXPECT_EQ(c.peers, row.peers);
    EXPECT_EQ(c.ranges, row.ranges);
  }
}

TEST_F(ClientVoiceTargets, TheServersOwnPlayerIsAPeerOnlyWithoutAnIdentityAndWithAPort) {
  VoiceClient &c = Make();
  c._voiceAddress[2] = 0;
  c.OnSimulate();
  EXPECT_EQ(c.peers, (std::vector<std::string>{"3:0", "4:128", "5:128"}));
  PlayerIdentity &server = c._identities[c._identities.Append()];
  server.dpnid = 2;
  c._voiceAddress[2] = 0x09;
  c.OnSimulate();
  EXPECT_EQ(c.peers, (std::vector<std::string>{"2:128", "3:0", "4:128", "5:128"}));
}

TEST_F(ClientVoiceTargets, ChannelPlayersNeedAnOwnPersonAndNeverTheGlobalChannel) {
  VoiceClient &c = Make();
  c.channelPlayers = {4};
  AutoArray<int32_t> players;
  log.Clear();
  c.GetChannelPlayers(players, 0);
  EXPECT_EQ(players.Size(), 0);
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            std::vector<std::string>{"Do not call for global channel"});
  c.GetChannelPlayers(players, 6);
  EXPECT_EQ(players.Size(), 0);
  c.GetChannelPlayers(players, 3);
  ASSERT_EQ(players.Size(), 1);
  c.own.hasBrain = false;
  c.GetChannelPlayers(players, 3);
  EXPECT_EQ(players.Size(), 0);
  EXPECT_EQ(c.asked, std::vector<int32_t>{3});
}

TEST_F(ClientVoiceTargets, MergingOrsTheFlagsOfTheFirstRecordOfAPlayer) {
  NetworkClientImpl::VoiceTargetList into;
  NetworkClientImpl::VoiceTargetList from;
  for (const auto &[id, flags] : std::vector<std::pair<int32_t, uint8_t>>{{4, 0x80}, {4, 0}})
    into.Add(VoNTarget{{}, id, flags});
  for (const auto &[id, flags] : std::vector<std::pair<int32_t, uint8_t>>{{4, 0x40}, {6, 0x40}})
    from.Add(VoNTarget{{}, id, flags});
  NetworkClientImpl::MergeVoiceTargets(into, from);
  EXPECT_EQ(VoiceClient::Text(into), (std::vector<std::string>{"4:192", "4:0", "6:64"}));
}

TEST_F(ClientVoiceTargets, ChoosingAChannelEndsTheRunningTransmission) {
  VoiceClient &c = Make();
  int source = 0;
  manager.SetVoiceSource(&source);
  c.SetVoiceChannel(2);
  EXPECT_EQ(c._voiceChannel, 2);
  EXPECT_EQ(manager.GetVoiceSource(), nullptr);
  c.SetVoiceChannel(-1);
  EXPECT_EQ(c._voiceChannel, -1);
}

} // namespace
