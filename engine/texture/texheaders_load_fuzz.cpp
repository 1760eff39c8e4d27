// Texture header files from arbitrary bytes: the whole transfer with a prefix, then lookups and
// a walk over what was kept, and a save of it.
#include <cstddef>
#include <cstdint>

#include "engine/texture/texture_headers.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

void Touch(TextureHeader &header, TextureHeaderManager &manager, void *context) {
  *static_cast<int64_t *>(context) += header.levels.Size();
  (void)manager.FindNormalized(header.Name());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20))
    return 0;
  QIStrStream in(data, int(size));
  TextureHeaderManager manager;
  SerializeBinStream load(&in);
  manager.Serialize(load, true, "Addon\\");
  int64_t levels = 0;
  manager.ForEach(Touch, &levels);
  (void)manager.Find("addon\\data\\a_co.paa");
  QOStrStream out;
  SerializeBinStream save(&out);
  manager.Serialize(save, false, "");
  return 0;
}
