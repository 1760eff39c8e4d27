// The commands of `banktool`, the test tool that packs, lists, extracts and checks banks:
//   banktool pack [-c] [-prefix P] [-order FILE] [-exclude PATTERN]... DIR OUT.pbo
//   banktool list BANK
//   banktool extract BANK DIR
//   banktool check BANK
// Paths on the command line are used as written (absolute or relative, any letter case); files
// are packed under their names in lower case, as banks store them. Reports go to the error
// stream, only results to the output. Runs on the main thread after the core, the file server
// and the bank list have been set up.
#pragma once

#include <cstdio>

// Runs one command line (argv[0] is the program); answers the exit status: 0 success, 1 a
// failed command (a bank that does not read or check, entries refused because they lead out of
// the folder), 2 a usage error, 12 a failed pack (also two files of one name in the bank).
int RunBankTool(int argc, char **argv, FILE *out, FILE *err);
