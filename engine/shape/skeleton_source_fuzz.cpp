// Binary skeleton definitions from arbitrary bytes: the model version (as the model file's
// magic gives it), then the definition. Whatever is read whole must give a parent for every bone
// that comes before it, a hierarchy code of one byte per bone plus the root count, and write
// back to bytes that read to the same bones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/shape/skeleton.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  SilenceFrameFunctionsForTesting();
  InitGlobalConfig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16))
    return 0;
  Ref<SkeletonSource> first;
  int32_t version = 0;
  {
    QIStrStream in(data, int(size));
    SerializeBinStream f(&in);
    f.TransferMagic(0, 0x7fffffff);
    version = f.GetVersion();
    first = new SkeletonSource("fuzz", f);
    if (f.GetError() != LSOK) {
      if (first->NBones() != 0)
        std::abort();
      return 0;
    }
  }
  const int32_t bones = first->NBones();
  if (first->GetHierarchy().Size() != bones + 1 || first->GetHierarchyOrder().Size() != bones)
    std::abort();
  for (int32_t i = 0; i < bones; ++i) {
    if (first->GetParent(i) < -1 || first->GetParent(i) >= i)
      std::abort();
  }
  QOStrStream out;
  {
    SerializeBinStream f(&out);
    f.TransferMagic(version, version);
    first->SerializeBin(f);
  }
  QIStrStream in(out.GetData(), out.GetLength());
  SerializeBinStream f(&in);
  f.TransferMagic(0, 0x7fffffff);
  Ref<SkeletonSource> second = new SkeletonSource("fuzz", f);
  if (f.GetError() != LSOK || second->NBones() != bones)
    std::abort();
  for (int32_t i = 0; i < bones; ++i) {
    if (!(second->GetBone(i).bone == first->GetBone(i).bone) ||
        !(second->GetBone(i).parent == first->GetBone(i).parent) ||
        second->GetParent(i) != first->GetParent(i))
      std::abort();
  }
  return 0;
}
