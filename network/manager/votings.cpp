#include "network/manager/votings.h"

#include <cstring>

#include "core/log/frame_functions.h"
#include "network/component/network_identities.h"
#include "network/manager/network_components.h"

namespace {

bool SameBytes(const VoteBytes &a, const uint8_t *data, int32_t length) {
  if (length < 0 || data == nullptr)
    length = 0;
  if (a.Size() != length)
    return false;
  return length == 0 || std::memcmp(a.Data(), data, size_t(length)) == 0;
}

void AssignBytes(VoteBytes &to, const uint8_t *data, int32_t length) {
  if (data == nullptr || length <= 0) {
    to.Clear();
    return;
  }
  to.Copy(data, length);
}

} // namespace

bool SameVoteBytes(const VoteBytes &a, const VoteBytes &b) {
  return SameBytes(a, b.Data(), b.Size());
}

void Voting::SetVote(int32_t voter, const uint8_t *value, int32_t length) {
  Vote *vote = nullptr;
  for (Vote &candidate : votes) {
    if (candidate.voter == voter) {
      vote = &candidate;
      break;
    }
  }
  if (vote == nullptr) {
    vote = &votes[votes.Append()];
    vote->voter = voter;
  }
  AssignBytes(vote->value, value, length);
}

void Voting::Tally(AutoArray<VoteTallyEntry> &entries) const {
  entries.Clear();
  for (const Vote &vote : votes) {
    bool counted = false;
    for (VoteTallyEntry &entry : entries) {
      if (SameVoteBytes(entry.vote->value, vote.value)) {
        entry.count++;
        counted = true;
        break;
      }
    }
    if (!counted) {
      VoteTallyEntry &entry = entries[entries.Append()];
      entry.vote = &vote;
      entry.count = 1;
    }
  }
  // A stable insertion sort: equal counts keep the order in which their values appeared.
  for (int32_t i = 1; i < entries.Size(); i++) {
    const VoteTallyEntry moving = entries[i];
    int32_t j = i;
    while (j > 0 && entries[j - 1].count < moving.count) {
      entries[j] = entries[j - 1];
      j--;
    }
    entries[j] = moving;
  }
}

const VoteBytes *Voting::GetWinner(int32_t &topCount, int32_t &secondCount) const {
  if (votes.Size() == 0)
    return nullptr;
  AutoArray<VoteTallyEntry> entries;
  Tally(entries);
  // The sort is stable, so the first entry is the first-seen value among the largest counts.
  topCount = entries[0].count;
  secondCount = entries.Size() > 1 ? entries[1].count : 0;
  return &entries[0].vote->value;
}

bool Voting::IsDecided(const AutoArray<PlayerIdentity> &players) const {
  int64_t cast = 0;
  for (const Vote &vote : votes) {
    for (const PlayerIdentity &player : players) {
      if (player.dpnid == vote.voter) {
        cast++;
        break;
      }
    }
  }
  int64_t total = players.Size();
  if (earlyDecision && total < minVoters)
    total = minVoters;
  if (float(cast) > float(total) * threshold)
    return true;
  if (!earlyDecision)
    return false;
  // The leader keeps the lead even if every player yet to vote picks the runner-up. Votes of
  // departed players still count in the winner until they are removed.
  int32_t topCount = 0;
  int32_t secondCount = 0;
  GetWinner(topCount, secondCount);
  return int64_t(topCount) >= int64_t(secondCount) + (total - cast);
}

void Voting::RemoveVoter(int32_t voter) {
  for (int32_t i = votes.Size() - 1; i >= 0; i--) {
    if (votes[i].voter == voter)
      votes.Delete(i);
  }
}

int32_t Votings::Find(const uint8_t *subject, int32_t length) const {
  for (int32_t i = 0; i < Size(); i++) {
    if (SameBytes((*this)[i].subject, subject, length))
      return i;
  }
  return -1;
}

void Votings::Apply(NetworkServer &server, int32_t index) {
  // The handler may add or remove votings: it works on a copy, with the list already updated.
  const Voting decided = (*this)[index];
  Delete(index);
  int32_t topCount = 0;
  int32_t secondCount = 0;
  server.ApplyVoteResult(decided, decided.GetWinner(topCount, secondCount));
}

void Votings::AddVote(NetworkServer &server, const uint8_t *subject, int32_t subjectLength,
                      float threshold, int32_t voter, const uint8_t *value, int32_t valueLength,
                      bool earlyDecision, int32_t minVoters) {
  int32_t index = Find(subject, subjectLength);
  if (index < 0) {
    index = Append();
    Voting &voting = (*this)[index];
    AssignBytes(voting.subject, subject, subjectLength);
    voting.threshold = threshold;
    voting.earlyDecision = earlyDecision;
    voting.minVoters = minVoters;
  }
  Voting &voting = (*this)[index];
  voting.SetVote(voter, value, valueLength);
  if (voting.IsDecided(server.GetIdentities()))
    Apply(server, index);
}

bool Votings::Close(NetworkServer &server, const uint8_t *subject, int32_t length) {
  const int32_t index = Find(subject, length);
  if (index < 0 || (*this)[index].votes.Size() == 0)
    return false;
  Apply(server, index);
  return true;
}

void Votings::CheckAll(NetworkServer &server) {
  // Every round removes a voting or moves on. Votings a result handler adds are appended
  // behind the walk and checked too; a cap keeps a handler that keeps adding decided ones
  // from holding the frame.
  int32_t applied = 0;
  int32_t i = 0;
  while (i < Size() && applied < MaxResultsPerCheck) {
    if ((*this)[i].IsDecided(server.GetIdentities())) {
      Apply(server, i);
      applied++;
    } else {
      i++;
    }
  }
}

void Votings::Remove(const uint8_t *subject, int32_t length) {
  const int32_t index = Find(subject, length);
  if (index < 0) {
    DebugLog("%s", "Voting not found");
    return;
  }
  Delete(index);
}

void Votings::RemoveVoter(int32_t voter) {
  for (Voting &voting : *this)
    voting.RemoveVoter(voter);
}
