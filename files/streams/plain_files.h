// Operations on plain files (not bank entries): existence, size, time, access tests, deletion
// and copying. Names are the content's "\"-style paths in any letter case. The tests answer
// false (or 0) for missing files and never log. Existence, size and time go through the file
// server's read handles; deleting and copying are request-side calls of the file server (main
// thread), except where noted.
#pragma once

#include <cstdint>

bool PlainFileExists(const char *name);
// Size in bytes; 0 for a missing file.
int32_t PlainFileSize(const char *name);
// Modification time in seconds since 1970; 0 for a missing file.
int32_t PlainFileTime(const char *name);
// True when the file is gone afterwards (also when it never existed).
bool DeletePlainFile(const char *name);
// Drops the file server's handle of the file, makes it writable and unlinks it; true when the
// unlink succeeded. Any thread may call it (the file server forgets the file on its own thread).
bool RemovePlainFile(const char *name);
// True when something is at the name but cannot be read as a file: a folder, a file the process
// may not read, a loop of links, a folder on the way that may not be searched; `error` then holds
// the reason (an errno value). False for a missing name and for a readable file. A file that
// exists but could not be read is never written over by the program's write-backs.
bool IsUnreadablePlainFile(const char *name, int &error);
// True when the file exists and its owner may not write it.
bool IsReadOnlyPlainFile(const char *name);
// Whether the process may both read and write the file (the name is used as it is).
bool IsPlainFileWritable(const char *name);
// Copies the source over the destination through a temporary file: a missing source or a
// failed read leaves the destination as it was. Nothing when the names are equal ignoring case.
void CopyPlainFile(const char *source, const char *destination);
