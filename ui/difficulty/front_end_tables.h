// The front-end tables of the option screens, released at shutdown. Stand-in until the options
// screens: no table exists yet. Main thread only.
#pragma once

void ReleaseFrontEndTables();
