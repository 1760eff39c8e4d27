// The two digests of a bank that version-2 signatures cover besides its trailer digest: the
// names digest (which files the bank holds) and the content digest (the data of the files that
// are not textures, models, sounds and the like). Main thread, as the bank itself.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

class ByteBlock;
class QFBank;

// Hashed by the content digest when no entry qualifies. Every party that computes or signs that
// digest must use the same seven bytes: the clients answer the servers' signature questions
// with it.
constexpr const char EmptyContentDigestText[8] = "nothing";

// Where the data of one entry lies in the bank file.
struct BankDataPart {
  uint32_t offset;
  uint32_t size;
};

// SHA-1 of the names of all entries with data, lowered, sorted by their bytes and joined without
// terminators. False (digest unchanged) when the bank does not load.
bool ComputeNamesDigest(QFBank &bank, ByteBlock &digest);
// SHA-1 of the stored data of all entries with data whose extension (after the last "." of the
// last name component, without case) is none of p3d, paa, tga, rvmat, lip, ogg, wss, png, jpg,
// rtm, pac, fxy, wrp, in ascending order of data offset; of `EmptyContentDigestText` when there
// is none. False (digest unchanged) when the bank does not load or its data cannot be read.
bool ComputeContentDigest(QFBank &bank, ByteBlock &digest);
// The parts the content digest covers, in its order (ascending offset, then size). False when the
// bank does not load.
bool CollectContentParts(QFBank &bank, AutoArray<BankDataPart> &parts);
