// The message-format tables of the network messages. Stand-in until the message payload classes
// replace it: there are no tables yet. Main thread only.
#pragma once

// Releases the message-format tables (shutdown); nothing to release yet.
void ReleaseMessageFormats();
