// Custom files (faces and sounds) that players upload in segments before and after their
// login. A file must lie in the sender's own folder of the instance's temporary folder,
// "Tmp<port>\players\<escaped name>\"; a path that leaves it, names a drive, holds a control
// byte or is larger than "MaxCustomFileSize" gets the sender kicked. Accepted segments go to
// the component's checked file reception.
#include <cstring>

#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/server/network_server.h"
#include "script/eval_error.h"
#include "settings/basic_config.h"
#include "settings/file_names.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// No ".." component, no drive or stream colon and no control byte.
bool IsPlainRelativePath(const char *path) {
  const char *component = path;
  for (const char *at = path;; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c == 0 || IsSeparator(char(c))) {
      if (at - component == 2 && component[0] == '.' && component[1] == '.')
        return false;
      if (c == 0)
        return true;
      component = at + 1;
      continue;
    }
    if (c < 0x20 || c == ':')
      return false;
  }
}

// True when `path` begins with `folder`, ASCII letter case ignored and both separators alike.
bool BeginsWithFolder(const char *path, const char *folder) {
  for (; *folder != 0; ++folder, ++path) {
    const char a = *path;
    const char b = *folder;
    if (a == 0)
      return false;
    if (IsSeparator(a) && IsSeparator(b))
      continue;
    const char la = a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a;
    const char lb = b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b;
    if (la != lb)
      return false;
  }
  return true;
}

} // namespace

void NetworkServerImpl::OnCustomFileUpload(int32_t from, NetworkMessage *message) {
  if (message == nullptr || message->GetNMType() != NetworkMessageTransferFileToServer::TypeId)
    return;
  auto *segment = static_cast<NetworkMessageTransferFileToServer *>(message);

  // "#" stands for the instance folder; "$" and the character after it for the user folder,
  // which this server does not have: the rest is then relative to the working folder.
  const char *path = segment->path.Data();
  RefString mapped;
  if (path[0] == '#') {
    mapped = FormatString("%s%s", GetInstanceTempDirectory().Data(), path + 1);
  } else if (path[0] == '$') {
    char user[1024];
    const char *rest = path[1] != 0 ? path + 2 : path + 1;
    if (GetUserDirectoryBuf(user)) {
      const size_t length = strlen(user);
      const bool separated = length > 0 && user[length - 1] == '\\';
      mapped = FormatString("%s%s%s", user, separated ? "" : "\\", rest);
    } else {
      mapped = RefString(rest);
    }
  } else {
    mapped = segment->path;
  }

  if (const PlayerIdentity *identity = FindIdentity(from))
    if (identity->kickPending)
      return;
  const NetworkPlayerInfo *info = FindPlayerInfo(from);
  const RefString name = info != nullptr ? info->name : RefString();
  const RefString folder = FormatString("%s\\players\\%s\\", GetInstanceTempDirectory().Data(),
                                        EncodeFileName(name.Data()).Data());
  const char *mappedText = mapped.Data();
  const bool inFolder = !GetInstanceTempDirectory().IsNull() &&
                        !EncodeFileName(name.Data()).IsNull() &&
                        BeginsWithFolder(mappedText, folder.Data());
  const int32_t limit = GetBasicConfigSettings().maxCustomFileSize;

  RefString refusal;
  if (segment->totSize > limit) {
    const char *relative = inFolder ? mappedText + strlen(folder.Data()) : mappedText;
    const EvalErrorArg args[4] = {EvalErrorArg(name), EvalErrorArg(relative),
                                  EvalErrorArg(segment->totSize), EvalErrorArg(limit)};
    refusal =
        FormatEvalErrorText(LocalizeString("STR_DS_PLAYER_KICKED_BIG_CUSTOM_FILE").Data(), args, 4);
  } else if (!inFolder || !IsPlainRelativePath(mappedText)) {
    const EvalErrorArg args[2] = {EvalErrorArg(name), EvalErrorArg(mapped)};
    refusal = FormatEvalErrorText(LocalizeString("STR_DS_PLAYER_KICKED_INVALID_CUSTOM_FILE").Data(),
                                  args, 2);
  } else {
    segment->path = mapped;
    ReceiveFilePart(from, *segment, limit, ServerUnfinishedFiles);
    return;
  }
  AnnounceToAll(refusal.Data());
  KickOff(from, 0, refusal.Data());
}
