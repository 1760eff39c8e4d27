// `RadioSentence`: what a radio message speaks, as the radio chat payload holds it: a list of
// words, each a text with a float beside it, and a text of its own that stays in memory. The
// meaning of the float and the choice of words belong to the radio protocol; this is its
// stand-in until that subsystem is built (a plain word list of the sentence item's shape).
// Main thread only.
#pragma once

#include <cstdint>

#include "network/messages/network_data_types.h"
#include "network/messages/network_simple_object.h"

using RadioSentence = NetworkSentence;

// The member routine of a sentence item: the word pairs are copied in the context's direction
// and the destination takes a reference to the source's own text, releasing the one it held.
// Always `TransferResult::Ok`.
inline int32_t TransferSentence(const NetworkMessageContext &context,
                                NetworkSentence &messageMember, RadioSentence &payloadMember) {
  NetworkSentence &to = context.sending ? messageMember : payloadMember;
  const NetworkSentence &from = context.sending ? payloadMember : messageMember;
  to.words.Copy(from.words.Data(), from.words.Size());
  to.text = from.text;
  return TransferResult::Ok;
}
