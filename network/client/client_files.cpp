// Files on the client: pieces of files the server sends (other players' custom files and the
// mission file), the check and mounting of a stored mission file, the files this client sends
// to the server, the exchange of custom file lists, the deletion of stale player folders and
// the answers to integrity questions. Every name from the server is confined below the working
// (or user) folder and, for files written here, below "players\", "squads\" or
// "MPMissionsCache\"; only regular files are read. Main thread.
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <strings.h>
#include <sys/stat.h>

#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/component/network_file_pieces.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/file_transfer.h"
#include "network/payload/integrity_answer.h"
#include "network/payload/signature_messages.h"
#include "script/eval_error.h"
#include "settings/file_names.h"

namespace {

// The largest file another player's custom file may be (type 20).
constexpr int32_t MaxReceivedCustomFile = 16 * 1024 * 1024;

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// The part of a server path below the folder it is resolved against: "$" and the separator
// after it are dropped.
const char *BelowBase(const char *path) {
  if (path[0] != '$')
    return path;
  return path[1] != 0 ? path + 2 : path + 1;
}

// True when the name (below its base folder) begins with the folder, ASCII case ignored,
// either separator.
bool BeginsWithFolder(const char *name, const char *folder) {
  const size_t length = strlen(folder);
  return strncasecmp(name, folder, length) == 0 && (name[length] == '\\' || name[length] == '/');
}

int32_t RemoveEntry(const char *path, const struct stat *, int, FTW *) {
  remove(path);
  return 0;
}

} // namespace

RefString ResolveUserPath(const char *path) {
  if (path == nullptr)
    return RefString();
  if (path[0] != '$')
    return RefString(path);
  char user[MaxPathLength + 1];
  if (GetUserDirectoryBuf(user))
    return FormatString("%s\\%s", user, BelowBase(path));
  // No user folder: below the working folder.
  return RefString(BelowBase(path));
}

bool IsClientWritablePath(const char *path) {
  if (path == nullptr)
    return false;
  const char *name = BelowBase(path);
  if (!IsConfinedName(name))
    return false;
  return BeginsWithFolder(name, "players") || BeginsWithFolder(name, "squads") ||
         BeginsWithFolder(name, "MPMissionsCache");
}

bool IsConfinedServerPath(const char *path) {
  return path != nullptr && IsConfinedName(BelowBase(path));
}

void DeleteClientFolder(const char *path) {
  char host[MaxPathLength + 1];
  if (path == nullptr || snprintf(host, sizeof(host), "%s", path) >= int(sizeof(host)))
    return;
  ConvertToUnixPath(host);
  struct stat info;
  if (lstat(host, &info) != 0)
    return;
  nftw(host, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool IsClientReadablePath(const char *path, const char *folder) {
  if (path == nullptr)
    return false;
  const char *name = BelowBase(path);
  if (!IsConfinedName(name) || name[0] == 0)
    return false;
  return folder == nullptr || BeginsWithFolder(name, folder);
}

bool CheckMissionFile(const char *path, const MissionHeaderMessage &header) {
  if (path == nullptr)
    return false;
  char file[MaxPathLength + 1];
  if (snprintf(file, sizeof(file), "%s.pbo", path) >= int(sizeof(file)))
    return false;
  int64_t size = 0;
  if (header.fileSizeH != 0 || !IsRegularFile(file, size) ||
      size != int64_t(uint32_t(header.fileSizeL)))
    return false;
  if (FileChecksumInBlocks(file, 4096) != uint32_t(header.fileCRC))
    return false;
  return MountMissionBank(path, Text(header.island)) != nullptr;
}

void NetworkClientImpl::OnFilesMessage(MessagePart part, int32_t from,
                                       NetworkMessageContext &context, int32_t type) {
  switch (type) {
  case PlayerMessage::TypeId:
    OnPlayerMessage(context);
    return;
  case MissionHeaderMessage::TypeId:
    OnMissionHeader(context);
    return;
  case NetworkMessageTransferFile::TypeId:
  case NetworkMessageTransferMissionFile::TypeId:
    OnTransferFile(from, context.message, type == NetworkMessageTransferMissionFile::TypeId);
    return;
  case SquadMessage::TypeId:
    OnSquad(context);
    return;
  case CustomFileListMessage::TypeId:
    OnCustomFileList(context);
    return;
  case DeleteCustomFilesMessage::TypeId:
    OnDeleteCustomFiles(context);
    return;
  case IntegrityQuestionMessage::TypeId:
    OnIntegrityQuestion(context);
    return;
  case AcceptedKeyMessage::TypeId:
  case AdditionalSignedFilesMessage::TypeId:
  case DataSignatureAskMessage::TypeId:
  case FileSignatureAskMessage::TypeId:
    OnSignatureMessage(context, type);
    return;
  default:
    // The other messages of these parts: not handled here yet.
    (void)part;
    return;
  }
}

void NetworkClientImpl::OnSquad(NetworkMessageContext &context) {
  Ref<SquadIdentity> squad = new SquadIdentity();
  if (TransferResult::Stops(squad->TransferMsg(context)))
    return;
  // Squads are announced once: a known id (exact comparison) changes nothing.
  for (int32_t i = 0; i < _squads.Size(); ++i)
    if (_squads[i] != nullptr && strcmp(Text(_squads[i]->id), Text(squad->id)) == 0)
      return;
  _squads.Add(squad);
}

void NetworkClientImpl::OnTransferFile(int32_t from, NetworkMessage *message, bool mission) {
  if (message == nullptr)
    return;
  const int32_t type = message->GetNMType();
  if (type != NetworkMessageTransferFile::TypeId &&
      type != NetworkMessageTransferMissionFile::TypeId)
    return;
  auto *segment = static_cast<NetworkMessageTransferFile *>(message);

  const RefString received = segment->path;
  if (!IsClientWritablePath(Text(received))) {
    ReportLog("Client: File %s refused", Text(received));
    return;
  }
  const RefString resolved = ResolveUserPath(Text(received));
  // A new file is only taken while fewer than the limit are being received.
  const AutoArray<ReceivingFile> &open = GetFileTransfers();
  int32_t fromSender = 0;
  bool known = false;
  for (int32_t i = 0; i < open.Size(); ++i) {
    if (open[i].sender != from)
      continue;
    ++fromSender;
    known = known || strcmp(Text(open[i].fileName), Text(resolved)) == 0;
  }
  if (!known && fromSender >= ClientUnfinishedFiles) {
    ReportLog("Client: File %s refused", Text(received));
    return;
  }

  int32_t limit = MaxReceivedCustomFile;
  if (mission) {
    // The mission file is exactly as large as its header says.
    if (_missionHeader.fileSizeH != 0 || _missionHeader.fileSizeL < 0) {
      ReportLog("Client: File %s refused", Text(received));
      return;
    }
    limit = _missionHeader.fileSizeL;
    // The file may be overwritten.
    UnloadBanks("mpmissions\\__cur_mp.");
  }
  segment->path = resolved;
  const int32_t result = ReceiveFilePart(from, *segment, limit, ClientUnfinishedFiles);
  if (!mission || result == 0)
    return;

  if (result == 1) {
    // The bank is the path without its extension; it is mounted only when it is the file the
    // header announced.
    const char *text = Text(resolved);
    const char *dot = strrchr(text, '.');
    const RefString bank = dot != nullptr ? RefString(text, int32_t(dot - text)) : resolved;
    if (CheckMissionFile(Text(bank), _missionHeader)) {
      _missionFileValid = true;
      return;
    }
  }
  RefString textOut;
  if (const PlayerIdentity *identity = FindIdentity(_player)) {
    // The table's text is a format only when it takes the name alone.
    const EvalErrorArg args[1] = {EvalErrorArg(identity->name)};
    const RefString named =
        FormatEvalErrorText(Text(LocalizeString("STR_MP_VALIDERROR_2")), args, 1);
    textOut = FormatString("%s - %s", Text(named), Text(resolved));
  }
  DisconnectWithMessage(textOut);
}

void NetworkClientImpl::DisconnectWithMessage(const RefString &text) {
  RequestClose();
  IClientGameServices &services = GetClientGameServices();
  if (const PlayerIdentity *identity = FindIdentity(_player)) {
    services.AddChatLine(0, identity->name, text);
    // Also told as the player's chat on the global channel.
    const AutoArray<AIBrain *> units;
    Chat(0, identity->name, units, text);
    return;
  }
  services.AddChatLine(0, RefString(), text);
  // The warning's own report line adds "Warning Message: "; the text is no template.
  WarningMessage("%s", Text(text));
}

bool NetworkClientImpl::SendFileToServer(const RefString &remotePath, const RefString &localPath) {
  AutoArray<TransferFileMessage> pieces;
  if (!PrepareFilePieces(pieces, remotePath, localPath))
    return false;
  bool sent = true;
  for (int32_t i = 0; i < pieces.Size(); ++i) {
    TransferFileToServerMessage piece;
    static_cast<TransferFileMessage &>(piece) = pieces[i];
    sent = SendToServer(&piece, MsgGuaranteed) >= 0 && sent;
  }
  return sent;
}

void NetworkClientImpl::OnCustomFileList(NetworkMessageContext &context) {
  CustomFileListMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  CustomFilesWantedMessage answer;
  answer.player = payload.player;
  for (int32_t i = 0; i < payload.fileList.Size(); ++i) {
    const CustomFileInfo &file = payload.fileList[i];
    // Only a regular file below "players\" is looked at; anything else counts as absent.
    bool current = false;
    if (IsClientReadablePath(Text(file.dst), "players")) {
      const RefString path = ResolveUserPath(Text(file.dst));
      int64_t size = 0;
      current = IsRegularFile(Text(path), size) && size == int64_t(file.len) &&
                FileCRC(Text(path)) == file.crc;
    }
    if (!current)
      answer.filesWanted.Add(i);
  }
  SendToServer(&answer, MsgGuaranteed);
}

void NetworkClientImpl::OnDeleteCustomFiles(NetworkMessageContext &context) {
  DeleteCustomFilesMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  for (int32_t i = 0; i < payload.list.Size(); ++i) {
    const RefString encoded = EncodeFileName(Text(payload.list[i]));
    if (encoded.IsNull() || encoded.GetLength() == 0)
      continue;
    const RefString path = ResolveUserPath(Text(FormatString("$\\players\\%s", Text(encoded))));
    // Never the players folder itself, nor anything outside it.
    if (path.GetLength() <= 8 || !IsConfinedName(Text(encoded)))
      continue;
    DeleteClientFolder(Text(path));
  }
}

void NetworkClientImpl::OnIntegrityQuestion(NetworkMessageContext &context) {
  IntegrityQuestionMessage question;
  if (TransferResult::Stops(question.TransferMsg(context)))
    return;
  IntegrityAnswerMessage answer;
  answer.id = question.id;
  answer.type = question.type;
  answer.answer = int32_t(ComputeIntegrityAnswer(question.type, Text(question.name)));
  SendToServer(&answer, MsgGuaranteed | MsgUrgent);
}
