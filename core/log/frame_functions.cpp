#include "core/log/frame_functions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions_testing.h"
#include "core/log/internal/frame_functions_pointer.h"

void AppFrameFunctions::ReportLog(const char *, va_list) {}
void AppFrameFunctions::DiagLog(const char *, va_list) {}
void AppFrameFunctions::DebugLog(const char *, va_list) {}
void AppFrameFunctions::AuxiliaryLog(const char *, va_list) {}
void AppFrameFunctions::WarningMessageLevel(int32_t, const char *, va_list) {}
void AppFrameFunctions::FatalErrorMessage(const char *, va_list) {}
void AppFrameFunctions::WarningMessage(const char *, va_list) {}
void AppFrameFunctions::ShowMessage(int32_t, const char *) {}
void AppFrameFunctions::ShowDiagMessage(int32_t *, int32_t, int32_t, const char *, va_list) {}
uint32_t AppFrameFunctions::GlobalTickCount() { return 0; }
bool AppFrameFunctions::FileServerThreadQuery(uint64_t) { return true; }
bool AppFrameFunctions::FileServerStartQuery() { return true; }

AppFrameFunctions *CurrentFrameFunctions() {
  return FrameFunctionsPointer.load(std::memory_order_acquire);
}

AppFrameFunctions *SetFrameFunctionsForTesting(AppFrameFunctions *functions) {
  return FrameFunctionsPointer.exchange(functions ? functions : StartFrameFunctions(),
                                        std::memory_order_acq_rel);
}

AppFrameFunctions *SilenceFrameFunctionsForTesting() {
  // The base frame functions drop every line.
  class QuietFrameFunctions final : public AppFrameFunctions {};
  static QuietFrameFunctions quiet;
  return SetFrameFunctionsForTesting(&quiet);
}

void ReportLog(const char *format, ...) {
  va_list args;
  va_start(args, format);
  CurrentFrameFunctions()->ReportLog(format, args);
  va_end(args);
}

void DiagLog(const char *format, ...) {
  va_list args;
  va_start(args, format);
  CurrentFrameFunctions()->DiagLog(format, args);
  va_end(args);
}

void DebugLog(const char *format, ...) {
  va_list args;
  va_start(args, format);
  CurrentFrameFunctions()->DebugLog(format, args);
  va_end(args);
}

void AuxiliaryLog(const char *format, ...) {
  va_list args;
  va_start(args, format);
  CurrentFrameFunctions()->AuxiliaryLog(format, args);
  va_end(args);
}

void WarningMessageLevel(int32_t level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  CurrentFrameFunctions()->WarningMessageLevel(level, format, args);
  va_end(args);
}

void FatalErrorMessage(const char *format, ...) {
  va_list args;
  va_start(args, format);
  CurrentFrameFunctions()->FatalErrorMessage(format, args);
  va_end(args);
}

void WarningMessage(const char *format, ...) {
  va_list args;
  va_start(args, format);
  CurrentFrameFunctions()->WarningMessage(format, args);
  va_end(args);
}

namespace {

// On-screen texts are cut to 510 characters.
constexpr int ShowTextBuffer = 512;

void FormatShowText(char (&text)[ShowTextBuffer], const char *format, va_list args) {
  text[0] = 0;
  vsnprintf(text, ShowTextBuffer - 1, format, args);
  text[ShowTextBuffer - 1] = 0;
}

// Hands a finished text to the object's ShowDiagMessage through "%s", so it is not formatted
// again.
void ShowDiagText(AppFrameFunctions *functions, int32_t *handle, int32_t id, int32_t durationMs,
                  const char *format, ...) FRAME_PRINTF(5, 6);

void ShowDiagText(AppFrameFunctions *functions, int32_t *handle, int32_t id, int32_t durationMs,
                  const char *format, ...) {
  va_list args;
  va_start(args, format);
  functions->ShowDiagMessage(handle, id, durationMs, format, args);
  va_end(args);
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void ShowLine(int32_t durationMs, int32_t *handle, const char *line, size_t length) {
  char text[ShowTextBuffer];
  if (length > ShowTextBuffer - 2)
    length = ShowTextBuffer - 2;
  memcpy(text, line, length);
  text[length] = 0;
  ShowDiagMessage(handle, 0, durationMs, "%s", text);
}

} // namespace

void ShowMessage(int32_t durationMs, const char *format, ...) {
  char text[ShowTextBuffer];
  va_list args;
  va_start(args, format);
  FormatShowText(text, format, args);
  va_end(args);
  CurrentFrameFunctions()->ShowMessage(durationMs, text);
}

void ShowDiagMessage(int32_t *handle, int32_t id, int32_t durationMs, const char *format, ...) {
  char text[ShowTextBuffer];
  va_list args;
  va_start(args, format);
  FormatShowText(text, format, args);
  va_end(args);
  ShowDiagText(CurrentFrameFunctions(), handle, id, durationMs, "%s", text);
}

void ShowDiagLines(int32_t durationMs, const char *text, int32_t *handles, int32_t count) {
  constexpr size_t LineLength = 80;
  if (handles == nullptr || count <= 0)
    return;
  const char *rest = text ? text : "";
  int32_t index = 0;
  for (;;) {
    size_t lineLength;
    size_t skip;
    const char *newline =
        static_cast<const char *>(memchr(rest, '\n', strnlen(rest, LineLength + 1)));
    if (newline != nullptr) {
      lineLength = static_cast<size_t>(newline - rest);
      skip = lineLength + 1;
    } else if (strnlen(rest, LineLength + 1) <= LineLength) {
      break;
    } else {
      size_t k = LineLength - 1;
      while (k >= 1 && !IsWhiteSpace(rest[k]))
        --k;
      if (k >= 1) {
        lineLength = k;
        skip = k + 1;
      } else {
        lineLength = LineLength;
        skip = LineLength;
      }
    }
    ShowLine(durationMs, &handles[index], rest, lineLength);
    rest += skip;
    if (index + 1 < count)
      ++index;
  }
  ShowLine(durationMs, &handles[count - 1], rest, strlen(rest));
}

uint32_t GlobalTickCount() { return CurrentFrameFunctions()->GlobalTickCount(); }

bool FileServerThreadQuery(uint64_t threadId) {
  return CurrentFrameFunctions()->FileServerThreadQuery(threadId);
}

bool FileServerStartQuery() { return CurrentFrameFunctions()->FileServerStartQuery(); }

RefString FormatString(const char *format, ...) {
  char text[1024];
  text[0] = 0;
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text) - 1, format, args);
  va_end(args);
  text[sizeof(text) - 1] = 0;
  return RefString(text);
}

RefString FormatInt(int32_t value) {
  char text[256];
  snprintf(text, sizeof(text) - 1, "%d", value);
  return RefString(text);
}

void *MemAllocCLib::Allocate(int32_t &size) {
  if (size < 0)
    return nullptr;
  return malloc(static_cast<size_t>(size));
}

void MemAllocCLib::Free(void *block) { free(block); }

bool MemAllocCLib::ResizeInPlace(void *, int32_t) { return false; }
