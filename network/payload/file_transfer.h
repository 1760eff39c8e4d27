// The payloads that move files and custom files between players: file pieces (types 20, 22 and
// 23), the offer of a player's custom files (237 with its nested 236 records), the answer with
// the files wanted (238) and the notice to delete stale copies (239); the cutting of a file
// into pieces and the checksum of a file's content. Main thread, but for `FileCRC`, which any
// thread may call.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "network/messages/network_simple_object.h"

// Type 20: one piece of a file; `path` is where the receiver stores it (mapped there first).
class TransferFileMessage : public NetworkSimpleObject {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  static constexpr int32_t TypeId = 20;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString path;
  NetworkByteBuffer data;
  // The whole file's size in bytes.
  int32_t totSize = 0;
  // Where this piece begins in the file.
  int32_t offset = 0;
  int32_t totSegments = 0;
  // This piece's number, from 0.
  int32_t curSegment = 0;

  TransferFileMessage() = default;
  // Copies share the path and copy the bytes.
  TransferFileMessage(const TransferFileMessage &other) { *this = other; }
  TransferFileMessage &operator=(const TransferFileMessage &other);
};

// Type 22: a piece of the mission file, server to client.
class TransferMissionFileMessage : public TransferFileMessage {
public:
  static constexpr int32_t TypeId = 22;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
};

// Type 23: a piece of a file, client to server.
class TransferFileToServerMessage : public TransferFileMessage {
public:
  static constexpr int32_t TypeId = 23;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
};

// Cuts the local file into pieces of at most 462 bytes for the receiver's `path`: piece i
// begins at 462 * i; an empty file gives none. `expectedSize` of 0 or more is the size the file
// was offered with. False, with no piece and one report line naming the file, when the file
// cannot be read as a regular file or holds another number of bytes than expected (a file that
// ends early is never padded).
bool PrepareFilePieces(AutoArray<TransferFileMessage> &pieces, const RefString &path,
                       const RefString &localFile, int64_t expectedSize = -1);

// The checksum of a file's content: the complement of CRC-32/BZIP2 over its bytes, read in
// blocks of 65,536; 0 (the checksum of no data) when it is not a regular file that can be read.
uint32_t FileCRC(const char *path);
// The same checksum read in blocks of that many bytes (at least 1).
uint32_t FileChecksumInBlocks(const char *path, int32_t blockSize);

// One custom file of a player. On the wire it is a nested message of type 236 ("dst", "crc",
// "len").
struct CustomFileInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The owner's local path; never sent.
  RefString src;
  // The path for the receivers, beginning with "$".
  RefString dst;
  uint32_t crc = 0;
  int32_t len = 0;
};

// Type 237: the custom files a player brings, offered to another player.
class CustomFileListMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 237;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  // Writing makes one nested 236 message per entry; reading sizes the list to the nested
  // messages (a missing one reads as an empty entry).
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The owner's `dpnid`.
  int32_t player = 0;
  RefString name;
  AutoArray<CustomFileInfo> fileList;
};

// Type 238: the indices into the owner's offered list of the files the answering player lacks.
class CustomFilesWantedMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 238;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The owner's `dpnid`, echoed.
  int32_t player = 0;
  AutoArray<int32_t> filesWanted;
};

// Type 239: the names of the players whose stale files the receiver deletes.
class DeleteCustomFilesMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 239;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  AutoArray<RefString> list;
};
