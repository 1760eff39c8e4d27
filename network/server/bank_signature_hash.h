// The digests of an opened bank that the network's data checks compare with the clients'.
// Stand-in until the network client computes them: it answers false and an empty block.
// Main thread only.
#pragma once

#include <cstdint>

class ByteBlock;
class QFBank;

// Type 1: the bank's stored digest; type 2 with versions 0 to 2: digests over the bank's data
// and file names. False (the block emptied) when the digest is not available.
bool ComputeBankSignatureHash(QFBank &bank, ByteBlock &digest, int32_t type, int32_t version);
