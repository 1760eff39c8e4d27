#include "config/config_hooks.h"

#include "files/banks/bank_list.h"
#include "files/banks/bank_pointer.h"
#include "files/banks/qf_bank.h"
#include "files/streams/output_stream.h"

namespace {

// Copies the whole stream in blocks of 4096 bytes, until its end or a read failure.
void CopyStream(QIStream &in, QOStrStream &out) {
  char block[4096];
  while (!in.eof() && !in.fail()) {
    const int read = in.Read(block, int(sizeof(block)));
    if (read > 0)
      out.Write(block, read);
    if (read < int(sizeof(block)))
      break;
  }
}

} // namespace

bool PreprocessorFunctions::Preprocess(QOStrStream &out, const char *path,
                                       const PreprocessOptions *options) {
  (void)options;
  if (!FileExists(path))
    return false;
  QIFStreamB in;
  in.Open(path);
  CopyStream(in, out);
  return true;
}

bool PreprocessorFunctions::Preprocess(QOStrStream &out, QFBank &bank, const char *path,
                                       const PreprocessOptions *options) {
  (void)options;
  if (!bank.FileExists(path))
    return false;
  QIFStreamB in;
  in.OpenBankEntry(&bank, path);
  CopyStream(in, out);
  return true;
}
