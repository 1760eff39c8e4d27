// Ban files from arbitrary bytes: every entry read is non-empty, at most 255 bytes, free of
// separators and listed once, and what is written and read back is the same list.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/containers/core_statics.h"
#include "files/streams/input_stream.h"
#include "network/server/network_server.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QIStrStream in(data, int(size));
  AutoArray<RefString> list;
  LoadBanList(in, list);
  for (int32_t i = 0; i < list.Size(); ++i) {
    const RefString &id = list[i];
    if (id.GetLength() < 1 || id.GetLength() > 255)
      std::abort();
    for (int32_t k = 0; k < id.GetLength(); ++k) {
      int c = uint8_t(id.Data()[k]);
      if (c == ',' || c == ';' || isspace(c) || c == 0)
        std::abort();
    }
    for (int32_t j = 0; j < i; ++j)
      if (std::strcmp(list[j].Data(), id.Data()) == 0)
        std::abort();
  }
  // The written form (one id and "\r\n" per line) reads back as the same list.
  std::string written;
  for (int32_t i = 0; i < list.Size(); ++i)
    written.append(list[i].Data()).append("\r\n");
  QIStrStream again(written.data(), int(written.size()));
  AutoArray<RefString> back;
  LoadBanList(again, back);
  if (back.Size() != list.Size())
    std::abort();
  for (int32_t i = 0; i < list.Size(); ++i)
    if (std::strcmp(back[i].Data(), list[i].Data()) != 0)
      std::abort();
  return 0;
}
