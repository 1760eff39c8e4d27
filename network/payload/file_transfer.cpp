#include "network/payload/file_transfer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/log/frame_functions.h"
#include "core/math/crc_calculator.h"
#include "network/component/network_component.h"
#include "network/component/network_file_pieces.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

template <class Message> Message &MessageOf(NetworkMessageContext &context) {
  return static_cast<Message &>(*context.message);
}

} // namespace

uint32_t FileChecksumInBlocks(const char *path, int32_t blockSize) {
  int64_t size = 0;
  const int fd = OpenRegularFile(path, size);
  if (fd < 0)
    return 0;
  CRCCalculator crc;
  AutoArray<uint8_t> block;
  block.Resize(blockSize);
  for (;;) {
    const ssize_t n = read(fd, block.Data(), size_t(blockSize));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    crc.Add(block.Data(), int(n));
  }
  close(fd);
  return ~crc.GetValue();
}

TransferFileMessage &TransferFileMessage::operator=(const TransferFileMessage &other) {
  if (this == &other)
    return *this;
  path = other.path;
  data.Assign(other.data.Data(), other.data.Length());
  totSize = other.totSize;
  offset = other.offset;
  totSegments = other.totSegments;
  curSegment = other.curSegment;
  return *this;
}

int32_t TransferFileMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageTransferFile>(context);
  context.TransferString(m.path, path);
  context.TransferBytes(m.data, data);
  context.TransferValue(m.totSize, totSize);
  context.TransferValue(m.offset, offset);
  context.TransferValue(m.totSegments, totSegments);
  context.TransferValue(m.curSegment, curSegment);
  return TransferResult::Ok;
}

bool PrepareFilePieces(AutoArray<TransferFileMessage> &pieces, const RefString &path,
                       const RefString &localFile, int64_t expectedSize) {
  pieces.Clear();
  AutoArray<uint8_t> content;
  const FileToSendResult result = ReadFileToSend(localFile.Data(), content, expectedSize);
  if (result == FileToSendResult::Changed) {
    ReportLog("File %s changed since it was offered (%lld bytes); not sent", localFile.Data(),
              static_cast<long long>(expectedSize));
    return false;
  }
  if (result != FileToSendResult::Ok) {
    ReportLog("File %s cannot be read; not sent", localFile.Data());
    return false;
  }
  const int32_t size = content.Size();
  const int32_t count = int32_t(FilePieceCount(size));
  pieces.Resize(count);
  for (int32_t i = 0; i < count; ++i) {
    TransferFileMessage &piece = pieces[i];
    const int32_t offset = FilePartSize * i;
    piece.path = path;
    piece.data.Assign(content.Data() + offset, std::min(size - offset, FilePartSize));
    piece.totSize = size;
    piece.offset = offset;
    piece.totSegments = count;
    piece.curSegment = i;
  }
  return true;
}

uint32_t FileCRC(const char *path) { return FileChecksumInBlocks(path, 65536); }

int32_t CustomFileListMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageCustomFileList>(context);
  context.TransferValue(m.player, player);
  context.TransferString(m.name, name);
  if (context.sending) {
    m.fileList.Clear();
    for (const CustomFileInfo &info : fileList) {
      Ref<NetworkMessage> nested = CreateNetworkMessage(NetworkMessageCustomFile::TypeId);
      if (nested.IsNull())
        continue;
      auto &file = static_cast<NetworkMessageCustomFile &>(*nested);
      file.dst = info.dst;
      file.crc = int32_t(info.crc);
      file.len = info.len;
      m.fileList.Add(nested);
    }
    return TransferResult::Ok;
  }
  fileList.Resize(m.fileList.Size());
  for (int32_t i = 0; i < m.fileList.Size(); ++i) {
    CustomFileInfo &info = fileList[i];
    info = CustomFileInfo();
    NetworkMessage *nested = m.fileList[i].GetRef();
    if (nested == nullptr || nested->GetNMType() != NetworkMessageCustomFile::TypeId)
      continue;
    const auto &file = static_cast<const NetworkMessageCustomFile &>(*nested);
    info.dst = file.dst;
    info.crc = uint32_t(file.crc);
    info.len = file.len;
  }
  return TransferResult::Ok;
}

int32_t CustomFilesWantedMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageCustomFilesWanted>(context);
  context.TransferValue(m.player, player);
  context.TransferArray(m.filesWanted, filesWanted);
  return TransferResult::Ok;
}

int32_t DeleteCustomFilesMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageDeleteCustomFiles>(context);
  context.TransferArray(m.list, list);
  return TransferResult::Ok;
}
