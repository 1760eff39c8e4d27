// Runs every value reader of the message buffer over arbitrary bytes with every compression
// code (the accepted ones and a few others): each reader reads values until one fails, and the
// position must stay within the data; decoded orientations must be finite.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/containers/core_statics.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_string_tables.h"

namespace {

template <class Read> void ReadAll(const uint8_t *data, int32_t size, Read read) {
  NetworkMessageRaw raw(data, size);
  // Every successful read consumes at least one byte, so the loop ends within size + 1 rounds.
  for (int32_t round = 0; round <= size; ++round) {
    const int32_t before = raw.GetPos();
    const bool ok = read(raw);
    if (raw.GetPos() < before || raw.GetPos() > size)
      __builtin_trap();
    if (!ok || raw.GetPos() == before)
      break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool initialised = [] {
    InitCoreStatics();
    InitNetworkStringTables();
    return true;
  }();
  (void)initialised;
  if (size > (1 << 16))
    return 0;
  const int32_t n = int32_t(size);
  for (int32_t value = -1; value <= 13; ++value) {
    const NetworkCompression code = NetworkCompression(value);
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      bool v;
      return r.ReadBool(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      uint8_t v;
      return r.ReadByte(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      int32_t v;
      return r.ReadInt(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      int64_t v;
      return r.ReadInt64(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      int32_t v;
      return r.ReadTime(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      float v;
      return r.ReadFloat(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      Vector3 v;
      return r.ReadVector(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      Matrix3 m;
      const bool ok = r.ReadMatrix(m, code);
      if (ok && code == CompressOrientation)
        for (int i = 0; i < 9; ++i)
          if (!std::isfinite(m.Data()[i]))
            __builtin_trap();
      return ok;
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      Matrix3 v;
      return r.ReadMatrixRaw(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      NetworkId v;
      return r.ReadRef(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      NetworkRecord16 v;
      return r.ReadRecord16(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      RefString v;
      return r.ReadString(v, code);
    });
    ReadAll(data, n, [code](NetworkMessageRaw &r) {
      LocalizedString v;
      return r.ReadLocalizedString(v, code);
    });
  }
  return 0;
}
