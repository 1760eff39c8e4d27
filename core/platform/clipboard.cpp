#include "core/platform/clipboard.h"

void CopyToClipboard(const char *text) { (void)text; }

void CopyToClipboardWide(const wchar_t *text) { (void)text; }

RefString GetClipboardText() { return RefString(); }

const wchar_t *GetClipboardTextWide() { return nullptr; }
