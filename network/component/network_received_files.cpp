// Files received in parts, the custom faces the server passes on and the current mission bank.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "files/streams/output_stream.h"
#include "files/streams/plain_files.h"
#include "network/component/network_component.h"
#include "network/component/network_file_pieces.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "settings/file_names.h"

namespace {

// The last complete file named ".".
AutoArray<uint8_t> ReceivedDotFile;

// The prefix every current mission bank is mounted under, the world name following.
constexpr const char *MissionBankPrefix = "mpmissions\\__cur_mp.";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A path a peer named may be written only below the working folder: a confined name without a
// NUL inside and without empty components.
bool IsWritableReceivedPath(const RefString &path) {
  const RefStringBlock *block = path.GetBlock();
  if (block == nullptr)
    return false;
  const char *text = block->Text();
  if (int32_t(std::strlen(text)) + 1 != block->size || !IsConfinedName(text))
    return false;
  for (const char *c = text; *c != 0; ++c)
    if (IsSeparator(*c) && (c[1] == 0 || IsSeparator(c[1])))
      return false;
  return true;
}

// The operating-system form of a path; false when it does not fit.
bool UnixPath(char (&out)[MaxPathLength + 1], const char *path) {
  if (std::snprintf(out, sizeof(out), "%s", path) >= int(sizeof(out)))
    return false;
  ConvertToUnixPath(out);
  return true;
}

// Writes "<path>.part" and renames it over the path; on a failure neither name is left.
bool WriteReceivedFile(const char *path, const AutoArray<uint8_t> &data) {
  char part[MaxPathLength + 1];
  if (std::snprintf(part, sizeof(part), "%s.part", path) >= int(sizeof(part)))
    return false;
  CreatePath(path);
  QOFStream out;
  out.Open(part);
  if (data.Size() > 0)
    out.Write(data.Data(), data.Size());
  out.Close();
  if (out.HasFailed()) {
    RemovePlainFile(part);
    return false;
  }
  char from[MaxPathLength + 1];
  char to[MaxPathLength + 1];
  if (!UnixPath(from, part) || !UnixPath(to, path) || std::rename(from, to) != 0) {
    RemovePlainFile(part);
    return false;
  }
  if (GFileServerFunctions != nullptr)
    GFileServerFunctions->ForgetFile(path);
  return true;
}

} // namespace

const AutoArray<uint8_t> &GetReceivedDotFile() { return ReceivedDotFile; }

int32_t NetworkComponent::ReceiveFilePart(int32_t sender, const NetworkMessageTransferFile &part,
                                          int32_t maxSize, int32_t maxUnfinished) {
  // Everything in 64 bits before anything is allocated or copied.
  const int64_t totSize = part.totSize;
  const int64_t length = part.data.Size();
  if (totSize < 0 || totSize > int64_t(maxSize))
    return 0;
  const int64_t segments = std::max<int64_t>(1, (totSize + FilePartSize - 1) / FilePartSize);
  if (int64_t(part.totSegments) != segments || part.curSegment < 0 ||
      int64_t(part.curSegment) >= segments)
    return 0;
  if (length > FilePartSize || part.offset < 0 || int64_t(part.offset) + length > totSize)
    return 0;

  int32_t index = -1;
  int32_t unfinished = 0;
  for (int32_t i = 0; i < _files.Size(); ++i) {
    if (_files[i].sender != sender)
      continue;
    ++unfinished;
    if (index < 0 && std::strcmp(_files[i].fileName.Data(), part.path.Data()) == 0)
      index = i;
  }
  if (index >= 0) {
    const ReceivingFile &file = _files[index];
    if (int64_t(file.data.Size()) != totSize || int64_t(file.receivedParts.Size()) != segments)
      return 0;
  } else {
    // The oldest unfinished files of the sender make room for the new one.
    for (int32_t i = 0; i < _files.Size() && unfinished >= std::max(1, maxUnfinished);) {
      if (_files[i].sender == sender) {
        _files.Delete(i);
        --unfinished;
      } else {
        ++i;
      }
    }
    index = _files.Append();
    ReceivingFile &file = _files[index];
    file.sender = sender;
    file.fileName = part.path;
    file.receivedParts.Resize(int32_t(segments));
    std::memset(file.receivedParts.Data(), 0, size_t(segments));
    file.data.Resize(int32_t(totSize));
    file.bytesReceived = 0;
  }

  ReceivingFile &file = _files[index];
  file.receivedParts[part.curSegment] = 1;
  if (length > 0)
    std::memcpy(file.data.Data() + part.offset, part.data.Data(), size_t(length));
  file.bytesReceived = int32_t(std::min<int64_t>(INT32_MAX, file.bytesReceived + length));
  for (int32_t i = 0; i < file.receivedParts.Size(); ++i)
    if (file.receivedParts[i] == 0)
      return 0;

  // Complete: the record goes whatever happens to the file.
  AutoArray<uint8_t> data;
  data.Move(file.data);
  const RefString path = file.fileName;
  _files.Delete(index);
  if (StrICmp(path.Data(), ".") == 0) {
    ReceivedDotFile.Move(data);
    return 1;
  }
  if (!IsWritableReceivedPath(path))
    return -1;
  return WriteReceivedFile(path.Data(), data) ? 1 : -1;
}

void NetworkComponent::DropFileTransfers(int32_t player) {
  for (int32_t i = 0; i < _files.Size();) {
    if (_files[i].sender == player)
      _files.Delete(i);
    else
      ++i;
  }
}

int32_t NetworkComponent::SendFile(int32_t to, const RefString &path, const RefString &localFile) {
  AutoArray<uint8_t> content;
  if (ReadFileToSend(localFile.Data(), content) != FileToSendResult::Ok)
    return -1;
  const int32_t size = content.Size();
  const int32_t pieces = int32_t(FilePieceCount(size));
  for (int32_t i = 0; i < pieces; ++i) {
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageTransferFile::TypeId);
    if (message.IsNull())
      return -1;
    auto &piece = static_cast<NetworkMessageTransferFile &>(*message);
    const int32_t offset = FilePartSize * i;
    piece.path = path;
    piece.data.Copy(content.Data() + offset, std::min(size - offset, FilePartSize));
    piece.totSize = size;
    piece.offset = offset;
    piece.totSegments = pieces;
    piece.curSegment = i;
    message->SetTime(GlobalGameTime());
    if (PostMsg(to, message.GetRef(), NetworkMessageTransferFile::TypeId, MsgGuaranteed) < 0)
      return -1;
  }
  return 0;
}

QFBank *MountMissionBank(const char *bankFile, const char *world) {
  UnloadBanks(MissionBankPrefix);
  if (GetBankList() == nullptr)
    return nullptr;
  char prefix[MaxPathLength + 1];
  if (std::snprintf(prefix, sizeof(prefix), "%s%s\\", MissionBankPrefix,
                    world != nullptr ? world : "") >= int(sizeof(prefix)))
    return nullptr;
  StrLwr(prefix);
  Ref<QFBank> bank = new QFBank();
  if (!bank->Open(bankFile != nullptr ? bankFile : "") || bank->OpenFailed())
    return nullptr;
  bank->SetPrefix(RefString(prefix));
  // The bank list keeps the bank.
  AddBank(bank);
  return bank;
}

void SendCustomFace(NetworkComponent &server, int32_t receiver, const char *ownerName) {
  static const char *const FaceFiles[] = {"face.paa", "face.jpg"};
  INetworkComponentOwner *manager = server.GetManager();
  const bool local = manager != nullptr && manager->GetClientComponent() != nullptr &&
                     server.IsLocalClient(receiver);
  // The escaped name is one folder name: it cannot lead out of "players\".
  const RefString name = EncodeFileName(ownerName);
  if (name.IsNull())
    return;
  const RefString temp = GetInstanceTempDirectory();
  // Before a session has named its folder there are no uploads (and no root-relative path).
  if (temp.IsNull())
    return;
  const RefString user = GetUserDirectory();
  for (const char *face : FaceFiles) {
    char source[MaxPathLength + 1];
    char destination[MaxPathLength + 1];
    if (std::snprintf(source, sizeof(source), "%s\\players\\%s\\%s", temp.Data(), name.Data(),
                      face) >= int(sizeof(source)) ||
        std::snprintf(destination, sizeof(destination), "%s\\players\\%s\\%s",
                      local ? user.Data() : "$", name.Data(), face) >= int(sizeof(destination)))
      return;
    if (!PlainFileExists(source))
      continue;
    if (local) {
      CreatePath(destination);
      CopyPlainFile(source, destination);
    } else {
      server.SendFile(receiver, RefString(destination), RefString(source));
    }
    return;
  }
}
