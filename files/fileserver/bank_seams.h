// What the file server needs of the bank layer, as seams the banks fill in once they exist:
// letting go of a bank file before it is flushed, telling whether a bank reads through a handle,
// and the bank text of a request's description. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

class QFBank;
class ReadHandleInfo;

// The bank layer's functions the file server calls. The base lets go of everything.
class QFBankFunctions {
public:
  virtual ~QFBankFunctions() = default;
  // Lets a bank let go of its file before the file is flushed; true when nothing holds it.
  virtual bool ReleaseFile(const char *name) {
    (void)name;
    return true;
  }
  virtual bool SpareQuery() { return false; }
};

// Never null: the base object until the bank layer installs its own.
extern QFBankFunctions *GQFBankFunctions;

// `QFBank::UsesHandle`: whether the bank reads through the handle. Null (no banks) makes
// `FlushBank` drop nothing.
extern bool (*GQFBankUsesHandle)(const QFBank *bank, const ReadHandleInfo *handle);

// The text a request's description gives for the bank range of a handle: empty in this system.
RefString DescribeBankRange(const ReadHandleInfo *handle, int32_t start, int32_t end);
