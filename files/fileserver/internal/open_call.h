// The operating-system open call of the file server, replaceable so tests can count or fail
// opens. Change it only while no operation is being performed.
#pragma once

extern int (*GFileOpenCall)(const char *path, int flags, int mode);
