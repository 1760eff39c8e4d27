#include "engine/game_functions.h"

#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "engine/engine.h"

namespace {

int32_t SharedId = -1;
FileServerGameFunctions GameFileServerFunctions;
FileServerFunctions *InstalledFileServerFunctions = nullptr;

} // namespace

namespace GameFrame {

void ShowMessage(int32_t timeMs, const char *text) {
  if (GEngine != nullptr)
    DiagMessage(&SharedId, 0, timeMs, text);
}

void DiagMessage(int32_t *id, int32_t category, int32_t timeMs, const char *text) {
  if (GEngine != nullptr)
    *id = GEngine->SetDiagText(*id, category, timeMs, text);
}

int32_t SharedMessageId() { return SharedId; }

} // namespace GameFrame

int32_t EngineShowDiagText(int32_t id, int32_t category, int32_t durationMs, const char *text) {
  GameFrame::DiagMessage(&id, category, durationMs, text);
  return id;
}

RefString FileServerGameFunctions::GetReadErrorText() { return LocalizeString(ReadErrorTextKey); }

void FileServerGameFunctions::OnReadError(int32_t errorCode, const char *fileName, bool fatal) {
  ReportLog("Error %x reading file '%s'", static_cast<unsigned>(errorCode),
            fileName != nullptr ? fileName : "");
  if (!fatal)
    return;
  RefString text = GetReadErrorText();
  FatalErrorMessage("%s", text.Data());
}

FileServerFunctions *GetFileServerFunctions() { return InstalledFileServerFunctions; }

void InitGameFunctions() { InstalledFileServerFunctions = &GameFileServerFunctions; }

void ExitGameFunctions() { InstalledFileServerFunctions = nullptr; }
