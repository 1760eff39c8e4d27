// The global configuration: the core configuration with every accepted addon merged into it.
// Start-up builds it with one explicit init call and destroys it at the end of the shutdown;
// everything that reads configuration classes of the game reaches it here. Main thread only.
#pragma once

class ParamFile;

// Creates the empty global configuration; a second call does nothing.
void InitGlobalConfig();
// Destroys it (its classes with it).
void ExitGlobalConfig();
// The global configuration; InitGlobalConfig must have run.
ParamFile &GlobalConfig();
