// Local files read for sending in pieces ("TransferFile" and its two kin, and the checksums of
// custom files): only regular files are opened, so a FIFO or a device named by a peer or a
// player can never block the main thread, and a file that ends before its size is never
// padded. Any thread; each call uses only its own descriptor and buffers.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

// The number of pieces of `FilePartSize` (462) bytes a file of that many bytes is cut into: 0
// for an empty file.
constexpr int64_t FilePieceCount(int64_t size) { return size > 0 ? (size + 461) / 462 : 0; }

// Opens a plain file (a "\"-style path in any letter case) for reading when it is a regular file;
// the descriptor and the file's size, or -1 (nothing opened: missing, a folder, a FIFO, a
// device, or a path that does not fit). The caller closes it.
int OpenRegularFile(const char *path, int64_t &size);

// True when the path names a regular file (nothing is opened); its size in `size`.
bool IsRegularFile(const char *path, int64_t &size);

// Why a file could not be read for sending.
enum class FileToSendResult {
  Ok,
  // Missing, not a regular file, unreadable, or too large for a piece message (2 GB).
  Unreadable,
  // The file now holds another number of bytes than the size it was offered with, or it ended
  // while being read.
  Changed,
};

// Reads the whole file into `content`. `expectedSize` below 0 takes the size the file has when
// it is opened; otherwise the file must hold exactly that many bytes. On a failure `content` is
// left empty.
FileToSendResult ReadFileToSend(const char *path, AutoArray<uint8_t> &content,
                                int64_t expectedSize = -1);
