// The command of `scripteval`, the test tool for the script machine:
//   scripteval [--strict] [--local-only] [--no-local-space] TEXT
// compiles TEXT once as statements and runs it through GameState::EvaluateCompiled in a fresh
// GameState. It prints the result's text form on one line; when an error is left it prints a
// second line "error CODE NAME at line LINE, offset OFFSET". --strict reports reading undefined
// variables, --local-only makes every assignment local, --no-local-space runs without a local
// variable space in the caller's context. Main thread, after the core and configuration statics.
#pragma once

#include <cstdio>

// Runs one command line (argv[0] is the program); answers the exit status: 0 no error, 1 an
// error left by the compile or the run, 2 a usage error.
int RunScriptEval(int argc, char **argv, FILE *out, FILE *err);
