// Loading arbitrary world files: each input is written as a world file of a new name (the file
// server keeps files by name) into a temporary folder and loaded with the class "tiny". A
// refused load must leave the empty flat world without a world name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/containers/core_statics.h"
#include "engine/engine.h"
#include "landscape/landscape.h"
#include "landscape/world_load_test_support.h"

namespace {

worldload::Environment *Env = nullptr;
Landscape *Land = nullptr;
std::string Folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  Env = new worldload::Environment;
  Land = new Landscape(GEngine, nullptr);
  char pattern[] = "/tmp/fuzz_world_file.XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    abort();
  Folder = pattern;
  // Each input's file is removed after its load; the folder goes at exit.
  std::atexit([] { rmdir(Folder.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 22))
    return 0;
  static uint64_t counter = 0;
  const std::string name = Folder + "/w" + std::to_string(counter++) + ".wrp";
  FILE *file = std::fopen(name.c_str(), "wb");
  if (file == nullptr)
    abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size)
    abort();
  std::fclose(file);
  const int32_t code = Land->LoadWorld(name.c_str(), Env->Tiny());
  if (code != 0 && (Land->landRange != 32 || Land->worldName.GetLength() != 0))
    abort();
  // Every cell of a streamed world is read once.
  if (code == 0 && Land->objectIndex.NotNull()) {
    for (int32_t z = 0; z < Land->landRange && z < 64; ++z)
      for (int32_t x = 0; x < Land->landRange && x < 64; ++x) {
        ObjectListHandle handle = Land->UseObjectList(x, z, 0);
        handle.Release();
      }
  }
  std::remove(name.c_str());
  return 0;
}
