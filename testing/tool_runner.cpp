#include "testing/tool_runner.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace testkit {

namespace {

ToolRun RunArgv(ToolEntry entry, std::vector<char *> &argv) {
  char *outText = nullptr;
  char *errText = nullptr;
  size_t outSize = 0;
  size_t errSize = 0;
  FILE *out = open_memstream(&outText, &outSize);
  FILE *err = open_memstream(&errText, &errSize);
  ToolRun run;
  run.result = entry(int(argv.size()), argv.data(), out, err);
  fclose(out);
  fclose(err);
  run.output.assign(outText, outSize);
  run.errors.assign(errText, errSize);
  free(outText);
  free(errText);
  return run;
}

} // namespace

ToolRun RunTool(ToolEntry entry, const char *program, std::initializer_list<const char *> args) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program));
  for (const char *arg : args)
    argv.push_back(const_cast<char *>(arg));
  return RunArgv(entry, argv);
}

ToolRun RunTool(ToolEntry entry, const char *program, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program));
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  return RunArgv(entry, argv);
}

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

} // namespace testkit
