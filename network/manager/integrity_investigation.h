// `IntegrityInvestigation`: an investigation of one player's data that the server runs over
// several frames after a wrong integrity answer, asking further questions until it can name
// what differs. The player's record holds it; the network server makes and steps it. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class NetworkServer;
struct NetworkPlayerInfo;

class IntegrityInvestigation : public RefCount {
public:
  // Investigations a player record holds, one per integrity question kind.
  static constexpr int32_t SlotCount = 3;

  // The text naming what differs; empty when nothing was found.
  virtual RefString GetResult() const = 0;
  // One frame of work; false once the investigation has ended.
  virtual bool Process(NetworkServer &server, NetworkPlayerInfo &player) = 0;
  // Whether the question (its name) is the one the investigation waits for.
  virtual bool IsAbout(const RefString &question) const = 0;
  // The answer to the question it waits for arrived: whether it matched the expected value.
  virtual void Advance(bool answerMatched) = 0;
};
