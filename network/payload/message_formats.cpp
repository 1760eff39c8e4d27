#include "network/payload/message_formats.h"

// Stand-in until the message payload classes: no tables exist.
void ReleaseMessageFormats() {}
