// The expression compiler over arbitrary text, in normal and check-only mode: every compile must
// end with a known error code, leave the context stack and the nesting count as it found them,
// give instructions whose positions lie inside the text, and compile the same text to the same
// dump a second time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "script/game_state.h"
#include "script/instruction.h"

namespace {

GameState *State = nullptr;

std::string CompileAndDump(const SourceDoc &doc, bool check, int32_t &error) {
  State->SetCheckMode(check);
  SourceDocPos pos(doc);
  GameInstructionList code;
  State->CompileMultiple(doc, pos, code, false, nullptr);
  error = State->GetLastError();
  State->SetCheckMode(false);
  const int32_t length = doc.content.GetLength();
  if (pos.offset < 0 || pos.offset > length)
    __builtin_trap();
  std::string dump;
  for (const Ref<GameInstruction> &instruction : code) {
    const SourceDocPos &at = instruction->GetPosition();
    if (at.offset < 0 || at.offset > length || at.line < 0)
      __builtin_trap();
    dump += instruction->GetDebugText().Data();
    dump += '\n';
  }
  return dump;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  SilenceFrameFunctionsForTesting();
  State = new GameState();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16))
    return 0;
  const bool check = size > 0 && (data[0] & 1);
  const std::string text(reinterpret_cast<const char *>(data), size);
  const SourceDoc doc(RefString("fuzz.sqf"), RefString(text.c_str()));
  const int32_t contexts = State->ContextCount();
  int32_t first = 0, second = 0;
  const std::string dump = CompileAndDump(doc, check, first);
  if (first < EvalOK || first > EvalHandled)
    __builtin_trap();
  if (State->ContextCount() != contexts || State->GetCompileNesting() != 0 ||
      State->GetNamespace() != nullptr)
    __builtin_trap();
  if (CompileAndDump(doc, check, second) != dump || second != first)
    __builtin_trap();
  State->SetError(EvalOK);
  return 0;
}
