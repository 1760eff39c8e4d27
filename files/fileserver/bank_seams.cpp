#include "files/fileserver/bank_seams.h"

namespace {

QFBankFunctions BaseBankFunctions;

} // namespace

QFBankFunctions *GQFBankFunctions = &BaseBankFunctions;

bool (*GQFBankUsesHandle)(const QFBank *bank, const ReadHandleInfo *handle) = nullptr;

RefString DescribeBankRange(const ReadHandleInfo *handle, int32_t start, int32_t end) {
  (void)handle, (void)start, (void)end;
  return RefString();
}
