// Holder blocks of binarized models from arbitrary bytes: the bytes are read as a holder block
// followed by the per-level records of every table it declares (at least two), under versions
// 31 and 32 and with LZO on and off. Whatever is read must keep the holder's invariant (every
// number in a table names an animation) or leave it empty with error 4.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/animation/animation_binary.h"
#include "engine/animation/animation_holder.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

void ReadOnce(const uint8_t *data, size_t size, int32_t version, bool lzo) {
  QIStrStream in(reinterpret_cast<const char *>(data), int(size));
  SerializeBinStream f(&in);
  f.SetVersion(version);
  f.SetUseLZO(lzo);
  AnimationHolder holder;
  holder.SerializeBin(f);
  const int32_t levels = holder.levelBones.Size() > 2 ? holder.levelBones.Size() : 2;
  for (int32_t level = 0; level < levels && f.GetError() == LSOK; level++)
    holder.SerializeBinLevel(f, level);
  if (f.GetError() != LSOK) {
    if (holder.animations.Size() != 0 || holder.levelBones.Size() != 0)
      abort();
    return;
  }
  for (const auto &table : holder.levelBones)
    for (const auto &list : table)
      for (int32_t number : list)
        if (number < 0 || number >= holder.animations.Size())
          abort();
  // What follows may be an int array.
  SkipIntArray(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  SilenceFrameFunctionsForTesting();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (int32_t version : {31, 32})
    for (bool lzo : {false, true})
      ReadOnce(data, size, version, lzo);
  return 0;
}
