#include "tools/scripteval_commands.h"

#include <cstring>

#include "core/containers/auto_array.h"
#include "script/eval_error.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/source_doc.h"
#include "script/vm/vm_init.h"

namespace {

int Usage(FILE *err) {
  fprintf(err, "usage: scripteval [--strict] [--local-only] [--no-local-space] TEXT\n");
  return 2;
}

// The line of the error left in the state's current context; 1 when there is one.
int PrintError(GameState &state, FILE *out) {
  int32_t code = state.GetLastError();
  if (code == EvalOK)
    return 0;
  const SourceDocPos &position = state.GetLastErrorSource();
  fprintf(out, "error %d %s at line %d, offset %d\n", int(code), GetEvalErrorName(code).Data(),
          int(position.line), int(position.offset));
  return 1;
}

} // namespace

int RunScriptEval(int argc, char **argv, FILE *out, FILE *err) {
  EvalFlags flags = DefaultEvalFlags;
  bool localSpace = true;
  const char *text = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--strict") == 0)
      flags.undefinedAllowed = false;
    else if (strcmp(argv[i], "--local-only") == 0)
      flags.localOnly = true;
    else if (strcmp(argv[i], "--no-local-space") == 0)
      localSpace = false;
    else if (argv[i][0] == '-' && argv[i][1] == '-')
      return Usage(err);
    else if (text)
      return Usage(err);
    else
      text = argv[i];
  }
  if (!text)
    return Usage(err);

  GameState state;
  InitScriptMachine(state);
  GameVarSpace local(nullptr, false);
  if (localSpace)
    state.BeginContext(&local);
  SourceDoc doc{RefString(), RefString(text)};
  SourceDocPos position(doc);
  AutoArray<Ref<GameInstruction>> code;
  int result = 0;
  if (!state.CompileMultiple(doc, position, code, false, nullptr)) {
    fprintf(out, "%s\n", GameValue().GetText().Data());
    result = PrintError(state, out);
  } else {
    GameValue value = state.EvaluateCompiled(text, code, flags, nullptr);
    fprintf(out, "%s\n", value.GetText().Data());
    result = PrintError(state, out);
  }
  if (localSpace)
    state.EndContext();
  return result;
}
