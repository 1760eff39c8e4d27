// The command of `scriptc`, the test tool for the script compiler:
//   scriptc [--check] [--expression] [--no-namespace] [--positions] TEXT
//   scriptc [--check] [--expression] [--no-namespace] [--positions] --file FILE
// compiles TEXT (or the content of FILE, whose name becomes the document's file name) in a fresh
// GameState with GameState::CompileMultiple (--expression: GameState::Compile) and prints the
// debug text of every instruction, one per line (--positions: "FILE:LINE:OFFSET " before it).
// When the compile leaves an error it prints "error CODE NAME at line LINE, offset OFFSET" last.
// --check compiles in check-only mode; --no-namespace forbids the default namespace. Main
// thread, after the core and configuration statics.
#pragma once

#include <cstdio>

// Runs one command line (argv[0] is the program); answers the exit status: 0 compiled, 1 a
// compile error or a file that cannot be read, 2 a usage error.
int RunScriptc(int argc, char **argv, FILE *out, FILE *err);
