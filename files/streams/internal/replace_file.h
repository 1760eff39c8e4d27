// Replacing and removing plain files while the file server may still hold their old contents.
#pragma once

// Renames the finished temporary file tempPath over targetPath (both operating-system paths)
// and makes the file server forget the old file, which the program names name. The file keeps
// its identity: a link is followed, and the new file takes the owner, group and permission bits
// of the one it replaces; a file with more than one name (or whose owner cannot be given) is
// written over in place from the finished temporary file. False when that failed (after a failed
// rename the target stays as it was).
bool ReplacePlainFile(const char *tempPath, const char *targetPath, const char *name);

// Makes the file server forget a file whose contents changed or which was removed: its idle
// handle and cached blocks are dropped, and a handle still held by readers (who keep reading
// the old file) no longer answers opens of the name. Off the file server's thread the name is
// posted to that thread instead (`QIFileServerFunctions::ForgetFile`).
void ForgetPlainFile(const char *name);
