#include "ui/difficulty/front_end_tables.h"

// Stand-in until the options screens: no table exists.
void ReleaseFrontEndTables() {}
