#include "tools/scriptc_commands.h"

#include <cstring>

#include "core/containers/auto_array.h"
#include "script/eval_error.h"
#include "script/game_state.h"
#include "script/instruction.h"
#include "script/source_doc.h"

namespace {

int Usage(FILE *err) {
  fprintf(err, "usage: scriptc [--check] [--expression] [--no-namespace] [--positions] "
               "(TEXT | --file FILE)\n");
  return 2;
}

// The whole file as text; false when it cannot be read or holds a NUL (the compiler reads
// NUL-terminated text).
bool ReadWholeFile(const char *path, RefString &text, FILE *err) {
  FILE *file = fopen(path, "rb");
  if (!file) {
    fprintf(err, "scriptc: cannot open %s\n", path);
    return false;
  }
  AutoArray<char> content;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (content.Size() > INT32_MAX - 1 - int32_t(n)) {
      fclose(file);
      fprintf(err, "scriptc: %s is too large\n", path);
      return false;
    }
    const int32_t at = content.Size();
    if (content.Capacity() < at + int32_t(n))
      content.Realloc(2 * (at + int32_t(n)));
    content.Resize(at + int32_t(n));
    memcpy(content.Data() + at, chunk, n);
  }
  const bool failed = ferror(file) != 0;
  fclose(file);
  if (failed || (content.Size() > 0 && memchr(content.Data(), 0, size_t(content.Size())))) {
    fprintf(err, "scriptc: cannot read %s as text\n", path);
    return false;
  }
  text = RefString(content.Data(), content.Size());
  return true;
}

} // namespace

int RunScriptc(int argc, char **argv, FILE *out, FILE *err) {
  bool check = false, expression = false, noNamespace = false, positions = false;
  const char *text = nullptr;
  const char *path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--check") == 0)
      check = true;
    else if (strcmp(argv[i], "--expression") == 0)
      expression = true;
    else if (strcmp(argv[i], "--no-namespace") == 0)
      noNamespace = true;
    else if (strcmp(argv[i], "--positions") == 0)
      positions = true;
    else if (strcmp(argv[i], "--file") == 0 && i + 1 < argc && !path)
      path = argv[++i];
    else if (argv[i][0] == '-' && argv[i][1] == '-')
      return Usage(err);
    else if (text)
      return Usage(err);
    else
      text = argv[i];
  }
  if ((text != nullptr) == (path != nullptr))
    return Usage(err);

  SourceDoc doc;
  if (path) {
    doc.fileName = RefString(path);
    if (!ReadWholeFile(path, doc.content, err))
      return 1;
  } else {
    doc.content = RefString(text);
  }

  GameState state;
  state.SetUseDefaultNamespace(!noNamespace);
  state.SetCheckMode(check);
  SourceDocPos position(doc);
  AutoArray<Ref<GameInstruction>> code;
  if (expression)
    state.Compile(doc, position, code, nullptr);
  else
    state.CompileMultiple(doc, position, code, false, nullptr);
  for (const Ref<GameInstruction> &instruction : code) {
    if (positions) {
      const SourceDocPos &at = instruction->GetPosition();
      fprintf(out, "%s:%d:%d ", at.fileName.Data(), int(at.line), int(at.offset));
    }
    fprintf(out, "%s\n", instruction->GetDebugText().Data());
  }
  const int32_t error = state.GetLastError();
  if (error == EvalOK)
    return 0;
  const SourceDocPos &at = state.GetLastErrorSource();
  fprintf(out, "error %d %s at line %d, offset %d\n", int(error), GetEvalErrorName(error).Data(),
          int(at.line), int(at.offset));
  return 1;
}
