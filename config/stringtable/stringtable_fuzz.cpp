// Feeds arbitrary bytes to the three string-table readers (binarized, XML, CSV) in a wanted
// language that the input may or may not hold; the tables are dropped after every input.
#include <cstddef>
#include <cstdint>

#include "config/stringtable/stringtable_files.h"
#include "core/containers/core_statics.h"
#include "files/streams/input_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool initialised = [] {
    InitCoreStatics();
    return true;
  }();
  (void)initialised;
  if (size > (1 << 20))
    return 0;
  CurrentLanguage = "German";
  for (StringtableForm form : {StringtableBinarized, StringtableXML, StringtableCSV}) {
    QIStrStream in(data, static_cast<int>(size));
    LoadStringtableStream("Global", in, 0, true, form);
  }
  ClearStringtables();
  return 0;
}
