#include "network/manager/votings.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/component/network_identities.h"
#include "network/manager/network_components.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

const uint8_t *Bytes(const char *text) { return reinterpret_cast<const uint8_t *>(text); }
int32_t Length(const char *text) { return int32_t(std::strlen(text)); }
std::string Text(const VoteBytes &bytes) {
  return std::string(reinterpret_cast<const char *>(bytes.Data()), size_t(bytes.Size()));
}

// A server whose players are 1..count and whose result handler can be given extra work.
class VoteServer : public NetworkServer {
public:
  VoteServer() : NetworkServer(nullptr, RefString(), RefString(), 0, 2302) {}
  void SetPlayers(int32_t count) {
    _identities.Clear();
    for (int32_t i = 1; i <= count; i++)
      _identities[_identities.Append()].dpnid = i;
  }
  void ApplyVoteResult(const Voting &voting, const VoteBytes *winner) override {
    // The decided voting has already left the list.
    listedWhenApplied.push_back(GetVotings().Find(voting.subject.Data(), voting.subject.Size()) >=
                                0);
    NetworkServer::ApplyVoteResult(voting, winner);
    if (onResult)
      onResult(voting);
  }
  // "subject=winner" per applied result.
  std::vector<std::string> Results() const {
    std::vector<std::string> results;
    for (const AppliedVoteResult &result : GetAppliedVoteResults())
      results.push_back(Text(result.voting.subject) + "=" +
                        (result.hasWinner ? Text(result.winner) : "<none>"));
    return results;
  }

  std::vector<bool> listedWhenApplied;
  std::function<void(const Voting &)> onResult;
};

void Cast(VoteServer &server, const char *subject, int32_t voter, const char *value,
          float threshold = 0.5f, bool early = false, int32_t minVoters = 0) {
  server.GetVotings().AddVote(server, Bytes(subject), Length(subject), threshold, voter,
                              Bytes(value), Length(value), early, minVoters);
}

struct VoteCase {
  const char *name;
  int32_t players;
  bool early;
  int32_t minVoters;
  // Votes in order, voter and value; the expected outcome after the last one.
  std::vector<std::pair<int32_t, const char *>> votes;
  std::vector<std::string> results;
};

TEST(VotingsTest, DecisionTable) {
  const VoteCase cases[] = {
      {"five of ten is not more than half",
       10,
       false,
       0,
       {{1, "a"}, {2, "b"}, {3, "a"}, {4, "b"}, {5, "a"}},
       {}},
      {"the sixth vote decides for the most frequent value",
       10,
       false,
       0,
       {{1, "a"}, {2, "b"}, {3, "a"}, {4, "b"}, {5, "a"}, {6, "c"}},
       {"m=a"}},
      {"ties go to the value seen first",
       6,
       false,
       0,
       {{1, "b"}, {2, "a"}, {3, "a"}, {4, "b"}},
       {"m=b"}},
      {"minVoters raises two players to three", 2, true, 3, {{1, "x"}, {2, "x"}}, {"m=x"}},
      {"without early decision minVoters is ignored", 2, false, 3, {{1, "x"}}, {}},
      {"four to one leaves five who could still overtake",
       10,
       true,
       0,
       {{1, "A"}, {2, "A"}, {3, "A"}, {4, "A"}, {5, "B"}},
       {}},
      {"five alone cannot be overtaken",
       10,
       true,
       0,
       {{1, "A"}, {2, "A"}, {3, "A"}, {4, "A"}, {5, "A"}},
       {"m=A"}},
      {"a repeated voter keeps one vote",
       10,
       true,
       0,
       {{1, "A"}, {2, "A"}, {3, "A"}, {4, "A"}, {1, "B"}, {1, "A"}},
       {}},
  };
  for (const VoteCase &c : cases) {
    SCOPED_TRACE(c.name);
    VoteServer server;
    server.SetPlayers(c.players);
    for (const auto &[voter, value] : c.votes)
      Cast(server, "m", voter, value, 0.5f, c.early, c.minVoters);
    EXPECT_EQ(server.Results(), c.results);
    EXPECT_EQ(server.GetVotings().Size(), c.results.empty() ? 1 : 0);
  }
}

TEST(VotingsTest, OneVotePerVoterWithTheLastValue) {
  Voting voting;
  voting.SetVote(7, Bytes("a"), 1);
  voting.SetVote(8, Bytes("b"), 1);
  voting.SetVote(7, Bytes("bb"), 2);
  voting.SetVote(9, nullptr, 5);
  ASSERT_EQ(voting.votes.Size(), 3);
  EXPECT_EQ(voting.votes[0].voter, 7);
  EXPECT_EQ(Text(voting.votes[0].value), "bb");
  EXPECT_EQ(voting.votes[2].value.Size(), 0);
}

TEST(VotingsTest, ValuesAndSubjectsCompareByLengthAndBytes) {
  Voting voting;
  voting.SetVote(1, Bytes("abc"), 3);
  voting.SetVote(2, Bytes("abc"), 4); // with the terminating zero
  voting.SetVote(3, Bytes("abc"), 4);
  int32_t top = -1;
  int32_t second = -1;
  const VoteBytes *winner = voting.GetWinner(top, second);
  ASSERT_NE(winner, nullptr);
  EXPECT_EQ(winner->Size(), 4);
  EXPECT_EQ(top, 2);
  EXPECT_EQ(second, 1);

  AutoArray<VoteTallyEntry> tally;
  voting.Tally(tally);
  ASSERT_EQ(tally.Size(), 2);
  EXPECT_EQ(tally[0].count, 2);
  EXPECT_EQ(tally[0].vote->value.Size(), 4);
  EXPECT_EQ(tally[1].count, 1);

  VoteServer server;
  server.SetPlayers(100);
  server.GetVotings().AddVote(server, Bytes("abc"), 3, 0.5f, 1, Bytes("v"), 1, false, 0);
  server.GetVotings().AddVote(server, Bytes("abc"), 4, 0.5f, 1, Bytes("v"), 1, false, 0);
  EXPECT_EQ(server.GetVotings().Size(), 2);
  EXPECT_EQ(server.GetVotings().Find(Bytes("abc"), 4), 1);
  EXPECT_EQ(server.GetVotings().Find(Bytes("ab"), 2), -1);
}

TEST(VotingsTest, NoVotesLeavesTheWinnerOutputsAlone) {
  Voting voting;
  int32_t top = 11;
  int32_t second = 12;
  EXPECT_EQ(voting.GetWinner(top, second), nullptr);
  EXPECT_EQ(top, 11);
  EXPECT_EQ(second, 12);
}

TEST(VotingsTest, DepartedVotersCountInTheWinnerUntilRemoved) {
  VoteServer server;
  server.SetPlayers(4);
  Cast(server, "m", 1, "old", 0.9f);
  Cast(server, "m", 2, "old", 0.9f);
  Cast(server, "m", 3, "new", 0.9f);
  ASSERT_EQ(server.GetVotings().Size(), 1);
  // Players 1 and 2 leave: the one vote left among two players is not more than half.
  server.SetPlayers(0);
  for (int32_t id : {3, 4})
    server.GetIdentities()[server.GetIdentities().Append()].dpnid = id;
  Voting &voting = server.GetVotings()[0];
  EXPECT_FALSE(voting.IsDecided(server.GetIdentities()));
  int32_t top = 0;
  int32_t second = 0;
  EXPECT_EQ(Text(*voting.GetWinner(top, second)), "old");

  server.GetVotings().RemoveVoter(1);
  server.GetVotings().RemoveVoter(2);
  EXPECT_EQ(Text(*voting.GetWinner(top, second)), "new");
  // The fourth player's vote now makes two of two (more than 0.9 of them).
  Cast(server, "m", 4, "new");
  EXPECT_EQ(server.Results(), std::vector<std::string>{"m=new"});
}

TEST(VotingsTest, RemoveOfAnUnknownSubjectLogsAndChangesNothing) {
  testkit::RecordingLog log;
  VoteServer server;
  server.SetPlayers(10);
  Cast(server, "a", 1, "x");
  Cast(server, "b", 1, "y");
  server.GetVotings().Remove(Bytes("c"), 1);
  EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"Voting not found"});
  EXPECT_EQ(server.GetVotings().Size(), 2);
  server.GetVotings().Remove(Bytes("a"), 1);
  ASSERT_EQ(server.GetVotings().Size(), 1);
  EXPECT_EQ(Text(server.GetVotings()[0].subject), "b");
  EXPECT_EQ(log.Count(LogChannel::Debug), 1u);
}

TEST(VotingsTest, ResultHandlersSeeTheListWithoutTheDecidedVoting) {
  VoteServer server;
  server.SetPlayers(2);
  // From inside the handler: a vote on another subject that starts a new voting.
  server.onResult = [&server](const Voting &voting) {
    if (Text(voting.subject) == "first")
      Cast(server, "second", 1, "z");
  };
  Cast(server, "first", 1, "y");
  Cast(server, "first", 2, "y");
  EXPECT_EQ(server.Results(), std::vector<std::string>{"first=y"});
  EXPECT_EQ(server.listedWhenApplied, std::vector<bool>{false});
  ASSERT_EQ(server.GetVotings().Size(), 1);
  EXPECT_EQ(Text(server.GetVotings()[0].subject), "second");
  EXPECT_EQ(server.GetVotings()[0].votes.Size(), 1);
}

TEST(VotingsTest, CloseAppliesTheWinnerNow) {
  VoteServer server;
  server.SetPlayers(10);
  Cast(server, "m", 1, "a");
  Cast(server, "m", 2, "b");
  Cast(server, "m", 3, "b");
  EXPECT_FALSE(server.GetVotings().Close(server, Bytes("none"), 4));
  EXPECT_TRUE(server.GetVotings().Close(server, Bytes("m"), 1));
  EXPECT_EQ(server.Results(), std::vector<std::string>{"m=b"});
  EXPECT_EQ(server.listedWhenApplied, std::vector<bool>{false});
  EXPECT_EQ(server.GetVotings().Size(), 0);
  // A voting whose votes were all removed is not closed.
  Cast(server, "n", 1, "a");
  server.GetVotings().RemoveVoter(1);
  EXPECT_FALSE(server.GetVotings().Close(server, Bytes("n"), 1));
  EXPECT_EQ(server.GetVotings().Size(), 1);
}

TEST(VotingsTest, CheckAllAppliesEveryDecidedVotingInOrder) {
  VoteServer server;
  // More than 0.9 of four players is all four.
  server.SetPlayers(4);
  Cast(server, "a", 1, "1", 0.9f);
  Cast(server, "undecided", 1, "u", 0.9f);
  Cast(server, "b", 1, "2", 0.9f);
  Cast(server, "c", 1, "3", 0.9f);
  for (const char *subject : {"a", "b", "c"}) {
    Cast(server, subject, 2, subject[0] == 'a' ? "1" : subject[0] == 'b' ? "2" : "3");
    Cast(server, subject, 3, "other");
  }
  EXPECT_TRUE(server.Results().empty());
  // Player 4 leaves: three of three voted on a, b and c, one of three on "undecided".
  server.SetPlayers(3);
  server.GetVotings().RemoveVoter(4);
  server.GetVotings().CheckAll(server);
  EXPECT_EQ(server.Results(), (std::vector<std::string>{"a=1", "b=2", "c=3"}));
  EXPECT_EQ(server.listedWhenApplied, (std::vector<bool>{false, false, false}));
  ASSERT_EQ(server.GetVotings().Size(), 1);
  EXPECT_EQ(Text(server.GetVotings()[0].subject), "undecided");
}

} // namespace
