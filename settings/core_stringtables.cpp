#include "settings/core_stringtables.h"

#include "config/preproc/preprocess_options.h"
#include "config/stringtable/stringtable_files.h"

namespace {

// The core tables are preprocessed with the product's own symbols.
constexpr PreprocessDefine CoreDefines[] = {{"VASQ", "1"}, {"VASQ2", "1"}, {nullptr, nullptr}};

bool LoadCoreTable(const RefString &dir, const char *folder) {
  RefString path = dir.IsNull() ? RefString(folder) : dir + RefString("\\") + RefString(folder);
  path = path + RefString("\\stringtable.csv");
  return LoadStringtable("Global", path, 0.0f, false, CoreDefines);
}

} // namespace

bool LoadCoreStringtables(const RefString &dir) {
  bool bin = LoadCoreTable(dir, "bin");
  bool languageCore = LoadCoreTable(dir, "languageCore");
  return languageCore || bin;
}
