// Runs a command-line tool's entry function in process with its standard output and error
// streams captured as text. Test-only.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace testkit {

struct ToolRun {
  int result = 0;
  std::string output;
  std::string errors;
};

using ToolEntry = int (*)(int argc, char **argv, FILE *out, FILE *err);

// Calls `entry` with argv = {program, args...}.
ToolRun RunTool(ToolEntry entry, const char *program, std::initializer_list<const char *> args);
ToolRun RunTool(ToolEntry entry, const char *program, const std::vector<std::string> &args);

// The lines of a text, without their line feeds (a last line without one counts too).
std::vector<std::string> SplitLines(const std::string &text);

} // namespace testkit
