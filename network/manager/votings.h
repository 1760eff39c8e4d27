// The server's vote bookkeeping: a list of votings, each about one subject (raw bytes from the
// voters' commands) with a threshold and one vote per voter, the tally that decides a voting,
// and the removal of a departed player's votes. What a decided voting does is the server's
// `NetworkServer::ApplyVoteResult`, which gets a copy of the voting after it has left the list.
// Subjects and values are untrusted bytes: they are compared by length and bytes only.
// Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"

class NetworkServer;
class PlayerIdentity;

// The bytes of a subject or a value.
using VoteBytes = AutoArray<uint8_t>;

// Same length and same bytes.
bool SameVoteBytes(const VoteBytes &a, const VoteBytes &b);

// What one player voted for.
struct Vote {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t voter = 0;
  VoteBytes value;
};

// One distinct value with the number of votes for it.
struct VoteTallyEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // A vote whose value stands for all equal values.
  const Vote *vote = nullptr;
  int32_t count = 0;
};

class Voting {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The voter's vote (appended when he has none) takes a copy of the bytes; null gives an empty
  // value, as does a negative length.
  void SetVote(int32_t voter, const uint8_t *value, int32_t length);
  // The value with the most votes (ties: the value seen first), with its count and the largest
  // count of another value (0 when none). Null without votes; the outputs are then untouched.
  const VoteBytes *GetWinner(int32_t &topCount, int32_t &secondCount) const;
  // Whether the players present (`players`) have decided the voting; see the source for the
  // rule. Votes of players who have left do not count.
  bool IsDecided(const AutoArray<PlayerIdentity> &players) const;
  // One entry per distinct value, highest count first (equal counts in order of appearance).
  // The entries point into this voting's votes.
  void Tally(AutoArray<VoteTallyEntry> &entries) const;
  // Removes every vote of the voter.
  void RemoveVoter(int32_t voter);

  // One vote per voter, in the order of the voters' first votes.
  AutoArray<Vote> votes;
  VoteBytes subject;
  // The share of the players that a winning value needs.
  float threshold = 0;
  // Decide as soon as the remaining players can no longer overtake the leader.
  bool earlyDecision = false;
  // With `earlyDecision`: the number of players assumed at least.
  int32_t minVoters = 0;
};

// The server's votings, in order of creation.
class Votings : public AutoArray<Voting> {
public:
  // `CheckAll` applies at most this many results per call.
  static constexpr int32_t MaxResultsPerCheck = 1024;

  // The index of the first voting on an equal subject, -1 when none.
  int32_t Find(const uint8_t *subject, int32_t length) const;
  // Casts the voter's vote on the subject, starting a voting with the given settings when there
  // is none (an existing one keeps its own). When the server's players have then decided it,
  // the voting leaves the list and its copy goes to `NetworkServer::ApplyVoteResult`.
  void AddVote(NetworkServer &server, const uint8_t *subject, int32_t subjectLength,
               float threshold, int32_t voter, const uint8_t *value, int32_t valueLength,
               bool earlyDecision, int32_t minVoters);
  // Ends the voting on the subject now and applies its winner; false when there is none or it
  // has no votes.
  bool Close(NetworkServer &server, const uint8_t *subject, int32_t length);
  // Applies, in order, every voting the server's players have decided.
  void CheckAll(NetworkServer &server);
  // Removes the voting on the subject; "Voting not found" (debug log) when there is none.
  void Remove(const uint8_t *subject, int32_t length);
  // Removes the voter's votes from every voting.
  void RemoveVoter(int32_t voter);

private:
  // Takes the voting out of the list and hands it with its winner to the server.
  void Apply(NetworkServer &server, int32_t index);
};
