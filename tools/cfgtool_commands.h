// The commands of `cfgtool`, the test tool for configuration text:
//   cfgtool pp [--content] [--nomarkers] FILE      the preprocessed text (with `#line` markers)
//   cfgtool print [--content] FILE [CLASS/PATH]   the parsed tree (or one class) as text
//   cfgtool bin [--content] IN OUT                 the parsed tree written binarized (version 8)
// Files are the program's own unless --content is given (includes are then confined). Runs on
// the main thread after the core, the file server, the bank list and the configuration statics
// have been set up and the preprocessor hook installed.
#pragma once

#include <cstdio>

// Runs one command line (argv[0] is the program); answers the exit status: 0 success, 1 a file
// that does not preprocess or parse (or a missing class, or an output that cannot be written),
// 2 a usage error.
int RunCfgTool(int argc, char **argv, FILE *out, FILE *err);
