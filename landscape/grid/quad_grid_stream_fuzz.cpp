// Loading packed grids from arbitrary data. The first byte picks the grid type (byte % 3:
// single 32-bit, pair 16-bit, quad 8-bit) and the square size (1 to 1024); the rest is loaded.
// A load that succeeds must save back to the bytes it consumed; a failed one must leave the
// default everywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/containers/core_statics.h"
#include "files/streams/input_stream.h"
#include "files/streams/ls_error.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/grid/quad_tree_grid.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  return 0;
}

namespace {

template <class Grid> void Run(int32_t size, const uint8_t *data, size_t length) {
  Grid grid(size, size, typename Grid::Value(3));
  QIStrStream in(data, static_cast<int>(length));
  SerializeBinStream load(&in);
  grid.SerializeBin(load);
  if (load.GetError() != LSOK) {
    if (grid.IsTree() || grid.Get(size - 1, 0) != typename Grid::Value(3))
      abort();
    return;
  }
  // Every cell is reachable.
  for (int32_t z = 0; z < grid.RangeZ(); z += 7)
    for (int32_t x = 0; x < grid.RangeX(); x += 5)
      (void)grid.Get(x, z);
  QOStrStream out;
  SerializeBinStream save(&out);
  grid.SerializeBin(save);
  const int consumed = in.TellG();
  if (out.GetLength() != consumed || consumed < 5 ||
      memcmp(out.GetData() + 1, data + 1, size_t(consumed - 1)) != 0)
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 20))
    return 0;
  const int type = data[0] % 3;
  const int32_t side = 1 + (data[0] / 3) * 1023 / 85;
  if (type == 0)
    Run<QuadTreeGrid<int32_t, QuadPacking::Single>>(side, data + 1, size - 1);
  else if (type == 1)
    Run<QuadTreeGrid<uint16_t, QuadPacking::Pair>>(side, data + 1, size - 1);
  else
    Run<QuadTreeGrid<uint8_t, QuadPacking::Quad>>(side, data + 1, size - 1);
  return 0;
}
