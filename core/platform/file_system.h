// Files and directories named by "\"-style paths in any letter case: each call converts a
// private copy to the operating system's form first (paths.h). No function here logs; each
// reports through its result only. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <dirent.h>

// File times count 100-nanosecond intervals since 1 January 1601 UTC.
constexpr int64_t FileTimeUnixEpoch = 116444736000000000LL;

// The directory for listing, or null (also for a null or too long path).
DIR *OpenDirectory(const char *path);
// Removes the file; a null or empty path does nothing.
void DeleteFile(const char *path);
// Creates one directory with the permission bits 0711; parents are not made; a null or empty
// path does nothing.
void MakeDirectory(const char *path);
// Sets the modification time (seconds since 1970 from the file time, 1 second when it is not
// after 1970) and keeps the access time. False for a null or empty path or on failure.
bool SetFileTime(const char *path, int64_t fileTime);
// Copies the bytes of `source` over `destination` (created with 0600 or truncated), then gives
// it the source's modification time. True when every byte was copied and the time was set.
// A destination that is the source itself is refused and left unchanged.
bool CopyFile(const char *source, const char *destination);

// With a buffer and size that hold the current directory: writes it and returns its length.
// Otherwise writes nothing and returns the size needed, terminator included; 0 when the
// directory cannot be read at all.
size_t GetCurrentDirectory(size_t size, char *buffer);
// Reads the executable's path into the buffer and returns the bytes read; the text is
// terminated only when shorter than `size` (callers terminate). -1 on failure, nothing written.
int GetExecutablePath(const void *module, char *buffer, int size);
// Size in bytes of an open file, or -1.
int64_t FileSizeOfDescriptor(int descriptor);

// Appends the bytes to the file (created with 0600 when missing) with one write. Silent on
// every failure, a short write included.
void AppendToFile(const void *bytes, int length, const char *path);
