// The voice topology: from the players' reports of direct links, groups in which every member
// reaches every other one directly (cliques), sent to the voice clients as type-6 messages.
// These are the pure steps; `VoNServer::updateTopology` (voice_topology.cpp) runs them on the
// server's state under its lock. No state, any thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

// Cliques as one flat list: clique c is `members[starts[c]]` .. `members[starts[c + 1] - 1]`
// (`starts` has one entry more than there are cliques, the first 0).
struct VoiceCliques {
  AutoArray<int32_t> members;
  AutoArray<int32_t> starts;

  int32_t Count() const { return starts.Size() > 0 ? starts.Size() - 1 : 0; }
  int32_t Size(int32_t c) const { return starts[c + 1] - starts[c]; }
  const int32_t *Members(int32_t c) const { return members.Data() + starts[c]; }
  void Clear();
};

// The cliques of the symmetric link matrix `links` (n × n bytes, row-major, every diagonal entry
// set). Vertices with equal rows are merged into classes first (a vertex joins the first class
// whose representative's row equals its own); then, for each class in order, a greedy clique
// starts from it and takes every later or earlier class, in class order, linked to all taken so
// far; equal cliques are kept once. Each clique is expanded into its vertices, members
// ascending, and a clique equal to the one before it is dropped. No cliques for n <= 0.
void FindVoiceCliques(const uint8_t *links, int32_t n, VoiceCliques &out);

// How many integers a type-6 payload holds at most, plus one (the messages hold fewer than
// this): (maxPacketSize - 52) / 4, lowered so that the 11-byte control header and the payload
// stay within the channels' data limit (maxPacketSize - 52). 357 for the default 1490.
int32_t VoiceTopologyIntLimit(uint32_t maxPacketSize);

// The type-6 payloads of the cliques, whose members are mapped through `ids`: a clique count,
// then per clique its member count and ids. A message holds fewer than `limit` integers; a
// clique that does not fit the current message starts the next one, and one that fits no
// message at all is sent in parts of at most limit - 3 members. The first message's count is
// the number of cliques in it, every later one's is negated; an empty topology is one message
// with count 0. `send` gets each payload as integers.
void BuildVoiceTopologyMessages(const VoiceCliques &cliques, const int32_t *ids, int32_t limit,
                                void (*send)(const int32_t *values, int32_t count, void *context),
                                void *context);
