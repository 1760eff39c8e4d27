#include "files/signatures/transfer_block.h"

#include <cstdint>

#include "files/signatures/byte_block.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

void RefuseBlock(SerializeBinStream &stream, ByteBlock &block) {
  block.Free();
  stream.GetInput()->SetFail();
  stream.SetError(LSUnsupportedFormat);
}

} // namespace

void TransferBlock(SerializeBinStream &stream, ByteBlock &block) {
  if (QIStream *in = stream.GetInput()) {
    uint8_t bytes[4];
    // Nothing left reads as 0xFF bytes: the length -1, an empty block.
    in->Read(bytes, 4);
    const auto length = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                             uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    if (length <= 0) {
      block.Free();
      return;
    }
    // The length comes from the file: never allocate more than the file can still deliver.
    if (!stream.CanHold(length, false) || !block.Allocate(length)) {
      RefuseBlock(stream, block);
      return;
    }
    if (in->Read(block.Data(), length) != length)
      RefuseBlock(stream, block);
    return;
  }
  if (QOStream *out = stream.GetOutput()) {
    const auto size = static_cast<uint32_t>(block.Size());
    const uint8_t bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    out->Write(bytes, 4);
    if (block.Size() > 0)
      out->Write(block.Data(), block.Size());
  }
}
