// Start-up and shutdown of the message formats: the static format objects, the generated
// catalogue and the registry. Registration moves into the network manager's initialisation when
// that subsystem is built. Main thread only.
#pragma once

// Makes the static format objects, installs the message catalogue and registers every format;
// a second call changes nothing.
void InitMessageFormats();
// Empties every registered format (shutdown); the static objects stay until the process ends.
void ReleaseMessageFormats();
