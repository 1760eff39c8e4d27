// The command of `msgfmt-dump`, the test tool of the message catalogue:
//   msgfmt-dump [TYPE]
// registers every message format and prints each (or only TYPE) as canonical text: a line
// "ID NAME" ("ID reserved" for a reserved id), then one line per item, indented by two spaces:
// its name, data type number, compression code and default ("-" without one; "empty"; numbers
// as %g; strings in double quotes; vectors "(x, y, z)"; "identity"; ids "{creator, id}";
// nested types "type N"). Main thread, after the core statics.
#pragma once

#include <cstdio>

// Runs one command line (argv[0] is the program); answers the exit status: 0 printed, 2 a usage
// error (an argument that is no type id 0..272, or more than one).
int RunMsgfmtDump(int argc, char **argv, FILE *out, FILE *err);
