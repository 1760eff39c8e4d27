#include "tools/cfgtool_commands.h"

#include <cstring>
#include <string>

#include "config/config_hooks.h"
#include "config/param_bin.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_save.h"
#include "config/preproc/preprocess_options.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/streams/output_stream.h"

namespace {

int Usage(FILE *err) {
  fprintf(err, "usage: cfgtool pp [--content] [--nomarkers] FILE\n"
               "       cfgtool print [--content] FILE [CLASS/PATH]\n"
               "       cfgtool bin [--content] IN OUT\n");
  return 2;
}

void WriteOut(const QOStrStream &text, FILE *out) {
  if (text.GetLength() > 0)
    fwrite(text.GetData(), 1, size_t(text.GetLength()), out);
  fflush(out);
}

int Preprocess(const char *path, ConfigOrigin origin, bool markers, FILE *out, FILE *err) {
  if (!FileExists(path)) {
    fprintf(err, "cfgtool: %s not found\n", path);
    return 1;
  }
  PreprocessOptions options;
  options.lineMarkers = markers;
  options.origin = origin;
  QOStrStream text;
  const bool ok = PreprocessorHook->Preprocess(text, path, &options);
  WriteOut(text, out);
  return ok ? 0 : 1;
}

// Parses a text file into `file`; false (with the reason on `err`) when it is missing or does
// not parse.
bool LoadText(ParamFile &file, const char *path, ConfigOrigin origin, FILE *err) {
  if (!FileExists(path)) {
    fprintf(err, "cfgtool: %s not found\n", path);
    return false;
  }
  ParamParseOptions options;
  options.origin = origin;
  const int32_t result = ParamFileParse(file, path, options);
  if (result != ParamParseOk) {
    fprintf(err, "cfgtool: %s does not parse (%d)\n", path, result);
    return false;
  }
  return true;
}

int Print(const char *path, const char *classPath, ConfigOrigin origin, FILE *out, FILE *err) {
  ParamFile file;
  if (!LoadText(file, path, origin, err))
    return 1;
  QOStrStream text;
  if (classPath == nullptr) {
    ParamEntriesSave(text, file, 0, "\r\n");
  } else {
    const ParamEntryRef found = file.FindEntryPath(classPath);
    if (found.GetEntry() == &file) {
      fprintf(err, "cfgtool: no class %s\n", classPath);
      return 1;
    }
    ParamEntrySave(text, *found, 0, "\r\n");
  }
  WriteOut(text, out);
  return 0;
}

// Parses a text file and writes its tree as a binarized file.
int Binarize(const char *path, const char *target, ConfigOrigin origin, FILE *err) {
  ParamFile file;
  if (!LoadText(file, path, origin, err))
    return 1;
  if (!ParamFileSaveBin(file, target)) {
    fprintf(err, "cfgtool: cannot write %s\n", target);
    return 1;
  }
  return 0;
}

} // namespace

int RunCfgTool(int argc, char **argv, FILE *out, FILE *err) {
  if (argc < 2)
    return Usage(err);
  // Files named on the command line are used as written (absolute or relative, any case).
  std::string paths[2];
  const char *command = argv[1];
  ConfigOrigin origin = ConfigOrigin::Own;
  bool markers = true;
  const char *operands[2] = {nullptr, nullptr};
  int operandCount = 0;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--content") == 0)
      origin = ConfigOrigin::Content;
    else if (strcmp(argv[i], "--nomarkers") == 0)
      markers = false;
    else if (operandCount < 2)
      paths[operandCount++] = argv[i];
    else
      return Usage(err);
  }
  // The second operand of "print" is a class path, not a file.
  const int files = strcmp(command, "print") == 0 && operandCount > 1 ? 1 : operandCount;
  for (int i = 0; i < operandCount; ++i) {
    char path[MaxPathLength + 1];
    if (i < files && OperatorPath(paths[i].c_str(), path))
      paths[i] = path;
    operands[i] = paths[i].c_str();
  }
  if (strcmp(command, "pp") == 0 && operandCount == 1)
    return Preprocess(operands[0], origin, markers, out, err);
  if (strcmp(command, "print") == 0 && operandCount >= 1)
    return Print(operands[0], operands[1], origin, out, err);
  if (strcmp(command, "bin") == 0 && operandCount == 2)
    return Binarize(operands[0], operands[1], origin, err);
  return Usage(err);
}
