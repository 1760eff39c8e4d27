// The clipboard of the console build: there is none, so pasting always finds it empty.
#pragma once

#include "core/containers/ref_string.h"

void CopyToClipboard(const char *text);
void CopyToClipboardWide(const wchar_t *text);
// Always the null (empty) string.
RefString GetClipboardText();
// Always null.
const wchar_t *GetClipboardTextWide();
