// The command of `sqsrun`, the test tool for line-based scripts:
//   sqsrun [--max-lines N] [--steps N] [--step-ms MS] [--watch NAME]... [--save-after STEP]
//          [--binary] FILE
// starts one line script from FILE (maximum lines per step N, default -1) and steps it, and
// every script it starts with "exec", once per step on a game clock that starts at 0 and
// advances by MS milliseconds (default 100) after each step, for at most --steps steps (default
// 100). After each step it prints "step S time T line L/C" followed by " NAME=VALUE" for each
// watched local variable of the first script. With --save-after the script is saved after that
// step into an archive (text, or binary with --binary), dropped and loaded into a new script
// that runs on ("saved after step S" is printed). "echo" lines go to the output; the last line
// is "ended after step S" or "still running after S steps". Main thread, after the core, file
// server, bank and configuration statics, with the class-database hook installed.
#pragma once

#include <cstdio>

// Runs one command line (argv[0] is the program); answers the exit status: 0 the script ended,
// 1 still running at the step limit, 2 a usage error, 3 the save or load failed.
int RunSqsRun(int argc, char **argv, FILE *out, FILE *err);
