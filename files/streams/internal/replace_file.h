// Replacing and removing plain files while the file server may still hold their old contents.
#pragma once

// Renames the finished temporary file tempPath over targetPath (both operating-system paths)
// and makes the file server forget the old file, which the program names name. The new file
// takes the permission bits of the file it replaces. False when the rename failed (the target
// then stays as it was).
bool ReplacePlainFile(const char *tempPath, const char *targetPath, const char *name);

// Makes the file server forget a file whose contents changed or which was removed: its idle
// handle and cached blocks are dropped, and a handle still held by readers (who keep reading
// the old file) no longer answers opens of the name. Off the file server's thread the name is
// posted to that thread instead (`QIFileServerFunctions::ForgetFile`).
void ForgetPlainFile(const char *name);
