// The command of `scriptrun`, a harness scheduler of script virtual machines:
//   scriptrun [--budget MS] [--frames N] [--save-after FRAME]... [--save-every]
//             [--archive FILE] [--no-default-namespace] (--code TEXT | FILE)...
// starts one ScriptVM per FILE (no argument) and per --code TEXT, in the order given, and steps
// every script once a frame with a budget of MS milliseconds (default 0: one statement per
// frame), releasing a script once it answers that it has ended. Before each frame the harness
// waits until the file server has delivered every script file asked for, so runs repeat. After
// each frame named by --save-after (or after every frame with --save-every) it saves the
// scripts and the global variables to the archive FILE (default "scriptrun.sav"), drops them
// and the GameState, and loads them into a fresh GameState. "echo" lines go to the output; the
// harness adds "saved N scripts after frame F", "loaded N of M scripts" and a last line "all
// scripts ended after F frames" or "N scripts still running after F frames" (default limit
// 1000 frames). Main thread, after the core, file server, bank and configuration statics, with
// the preprocessor and class-database hooks installed.
#pragma once

#include <cstdio>

// Runs one command line (argv[0] is the program); answers the exit status: 0 every script
// ended, 1 scripts still running at the frame limit, 2 a usage error, 3 the archive could not
// be written or read.
int RunScriptRun(int argc, char **argv, FILE *out, FILE *err);
