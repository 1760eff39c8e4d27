// Counted byte blocks in binary serialization: a signed 32-bit little-endian length, then the
// bytes. Part of `SerializeBinStream`'s family of transfer routines; kept here because the block
// type lives beside the signatures. Same thread rules as the stream it runs on.
#pragma once

class ByteBlock;
class SerializeBinStream;

// Loading: reads the length (the end of the data in its place, or a negative length, gives an
// empty block), then the bytes. A length above what the input still holds, or a block that
// cannot be allocated, fails the input stream and records error 4; the block is then empty.
// Saving: writes the size and the bytes.
void TransferBlock(SerializeBinStream &stream, ByteBlock &block);
