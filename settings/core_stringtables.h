// The program's own string tables (texts of actions, difficulty options and other built-in
// keys), loaded at start-up before any configuration is read. Main thread only.
#pragma once

#include "core/containers/ref_string.h"

// Loads dir + "\bin\stringtable.csv" and dir + "\languageCore\stringtable.csv" ("bin\..." and
// "languageCore\..." for an empty dir) into the context "Global" with VASQ=1 and VASQ2=1
// defined. True when either loaded.
bool LoadCoreStringtables(const RefString &dir);
