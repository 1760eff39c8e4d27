// Who the client is in the session and which mission it plays: the server's introduction
// (type 2) answered with the login and the player's custom face and sounds, the mission header
// (type 16) with its addon check, difficulty and the search for a stored copy of the mission
// file, and the client's request for a role. Names from the server stay below the folders they
// are resolved against. Main thread.
#include <cstring>
#include <strings.h>

#include "config/param_file.h"
#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "core/platform/file_system.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "mission/missiondirs/mission_dirs.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/component/network_file_pieces.h"
#include "network/component/network_seams.h"
#include "network/manager/network_manager.h"
#include "network/payload/player_role.h"
#include "network/voice/voice_forwarders.h"
#include "settings/file_names.h"
#include "settings/global_config.h"
#include "settings/shell.h"
#include "settings/user_profile.h"

namespace {

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// The value of the key in the class "Identity" of the parsed profile, or null.
ParamEntryRef FindIdentityValue(const ParamFile &profile, const char *key) {
  ParamEntryRef identity = profile.FindEntry("Identity");
  if (identity.IsNull() || !identity->IsClass())
    return ParamEntryRef();
  return FindProfileValue(*identity->GetClassInterface(), key);
}

// The entry "squad" of the class "Identity" of the current user's profile; empty when the
// profile cannot be read or has none.
RefString ReadProfileSquad() {
  ParamFile profile;
  if (!ParseUserProfile(profile, nullptr))
    return RefString();
  ParamEntryRef squad = FindIdentityValue(profile, "squad");
  return squad.NotNull() ? RefString(squad->GetValue()) : RefString();
}

// The custom file goes to the player's own folder, then to the server's: a copy when this
// process hosts the session, else pieces sent to it.
void PlaceFile(NetworkClientImpl &client, const RefString &source, const RefString &name,
               const RefString &local, const RefString &server, bool hosting) {
  CopyFile(Text(source), Text(local + name));
  if (server.IsNull())
    return;
  if (hosting)
    CopyFile(Text(source), Text(server + name));
  else
    client.SendFileToServer(server + name, source);
}

} // namespace

void ReadProfileIdentity(RefString &face, RefString &glasses, RefString &speaker, float &pitch) {
  face = RefString("Default");
  glasses = RefString("None");
  speaker = RefString();
  pitch = 1.0f;
  ParamFile profile;
  if (!ParseUserProfile(profile, nullptr))
    return;
  if (ParamEntryRef entry = FindIdentityValue(profile, "face"); entry.NotNull())
    face = RefString(entry->GetValue());
  if (ParamEntryRef entry = FindIdentityValue(profile, "glasses"); entry.NotNull())
    glasses = RefString(entry->GetValue());
  if (ParamEntryRef entry = FindIdentityValue(profile, "speaker"); entry.NotNull())
    speaker = RefString(entry->GetValue());
  if (ParamEntryRef entry = FindIdentityValue(profile, "pitch"); entry.NotNull())
    pitch = entry->GetFloat();
}

bool NetworkClientImpl::IsHosting() const {
  return _manager != nullptr && _manager->GetServerComponent() != nullptr;
}

RefString NetworkClientImpl::GetLoginIdText() { return RefString(GetPlayerIdText()); }

RefString NetworkClientImpl::GetHostMissionBankFile() { return RefString(); }

void NetworkClientImpl::OnPlayerMessage(NetworkMessageContext &context) {
  PlayerMessage payload;
  if (TransferResult::Stops(payload.TransferMsg(context)))
    return;
  _player = payload.player;
  // The hosting server's own client: the server builds that identity itself.
  if (payload.server)
    return;

  _signatureCheck = payload.sigVerRequired;
  if (_manager != nullptr) {
    NetworkManager &manager = *static_cast<NetworkManager *>(_manager);
    manager.SetVoNCodecQuality(payload.vonCodecQuality);
    manager.SetVoNDisabled(payload.vonDisabled);
  }
  if (payload.vonDisabled)
    ReleaseVoiceSystem();

  PlayerIdentity identity;
  identity.dpnid = _player;
  identity.id = GetLoginIdText();
  identity.name = payload.name;
  GetClientGameServices().CurrentUserIdentity(identity.face, identity.glasses, identity.speaker,
                                              identity.pitch);
  identity.squad = ReadProfileSquad();
  const BankList *banks = GetBankList();
  identity.filesCount = (banks != nullptr ? banks->Size() : 0) + _additionalFiles.Size();
  identity.version = ClientVersion;

  // The custom files leave before the login, which the server checks them against.
  PlaceCustomFiles(identity, IsHosting());
  SendToServer(&identity, MsgGuaranteed);
}

void NetworkClientImpl::PlaceCustomFiles(const PlayerIdentity &identity, bool hosting) {
  const bool face = strcasecmp(Text(identity.face), "custom") == 0;
  AutoArray<RefString> sounds;
  GetClientGameServices().CustomRadioSounds(sounds);
  if (!face && sounds.Size() == 0)
    return;
  // The name the server gave is one folder name: without one the player's folder would be the
  // players folder itself, so nothing is placed.
  const RefString encoded = EncodeFileName(Text(identity.name));
  if (encoded.IsNull() || !IsConfinedName(Text(encoded)))
    return;

  const RefString local =
      FormatString("%s\\players\\%s\\", Text(GetUserDirectory()), Text(encoded));
  RefString server;
  if (!hosting) {
    server = FormatString("#\\players\\%s\\", Text(encoded));
  } else if (const RefString temp = GetInstanceTempDirectory(); !temp.IsNull()) {
    server = FormatString("%s\\players\\%s\\", Text(temp), Text(encoded));
    CreatePath(Text(server));
  }
  // Without a user (no profile folder) there are no files of his to take.
  const RefString profile = GetUserProfileDirectory();
  const bool profileKnown = !profile.IsNull() && profile.GetLength() > 0;

  if (face) {
    DeleteClientFolder(Text(local));
    CreatePath(Text(local));
    // "face.jpg" only when there is no usable "face.paa".
    static const char *const Faces[] = {"face.paa", "face.jpg"};
    for (const char *name : Faces) {
      if (!profileKnown)
        break;
      const RefString source = profile + RefString(name);
      int64_t size = 0;
      if (!IsRegularFile(Text(source), size) || size > MaxCustomFaceSize)
        continue;
      PlaceFile(*this, source, RefString(name), local, server, hosting);
      break;
    }
  }

  if (sounds.Size() == 0 || !profileKnown)
    return;
  const RefString localSounds = local + RefString("sound\\");
  CreatePath(Text(localSounds));
  RefString serverSounds;
  if (!server.IsNull()) {
    serverSounds = server + RefString("sound\\");
    if (hosting)
      CreatePath(Text(serverSounds));
  }
  for (int32_t i = 0; i < sounds.Size(); ++i) {
    const RefString &name = sounds[i];
    if (name.IsNull() || name.GetLength() == 0 || !IsConfinedName(Text(name)))
      continue;
    const RefString source = profile + RefString("sound\\") + name;
    int64_t size = 0;
    if (!IsRegularFile(Text(source), size) || size >= CustomSoundSizeLimit)
      continue;
    PlaceFile(*this, source, name, localSounds, serverSounds, hosting);
  }
}

void NetworkClientImpl::OnMissionHeader(NetworkMessageContext &context) {
  MissionHeader header;
  if (TransferResult::Stops(header.TransferMsg(context)))
    return;
  const RefString fileDir = header.fileDir;
  _missionHeader = header;
  _playerRespawnDelay = header.respawnDelay;
  _missionHeader.fileDir = ResolveUserPath(Text(fileDir));
  if (header.updateOnly)
    return;

  AutoArray<RefString> missing;
  FindMissingAddons(header.addOns, missing);
  if (missing.Size() > 0) {
    // The session ends before anything else of the header is applied.
    DisconnectWithMessage(GetMissingAddonsText(missing));
    return;
  }
  IClientGameServices &services = GetClientGameServices();
  services.ActivateAddons(header.addOns, header.island);
  if (!services.SelectDifficulty(header.diffName))
    ReportLog("Unknown difficulty: %s", Text(header.diffName));
  // The server sends the roles anew.
  _roles.Clear();
  _missionFileValid = FindMissionFile(fileDir);
  SetClientState(NCSMissionSelected);
}

bool NetworkClientImpl::FindMissionFile(const RefString &fileDir) {
  const MissionHeader &header = _missionHeader;
  if (header.noCopy)
    return true;
  // Names from the server stay below the folders they are resolved against; anything else
  // counts as no copy here.
  const char *fileName = Text(header.fileName);
  const bool nameConfined = fileName[0] != 0 && IsConfinedName(fileName);
  const bool dirConfined = nameConfined && IsConfinedServerPath(Text(fileDir));
  const RefString stored = header.fileDir + header.fileName;
  if (IsHosting()) {
    // The server's own bank is the mission file: its client keeps a copy where the header
    // says.
    const RefString source = GetHostMissionBankFile();
    if (dirConfined && !source.IsNull()) {
      const RefString target = stored + RefString(".pbo");
      CreatePath(Text(target));
      CopyFile(Text(source), Text(target));
    }
    return true;
  }
  if (dirConfined && CheckMissionFile(Text(stored), header))
    return true;
  return nameConfined &&
         CheckMissionFile(Text(RefString("MPMissionsCache\\") + header.fileName), header);
}

void NetworkClientImpl::AssignRole(int32_t roleIndex, int32_t player, int32_t flags, bool update) {
  if (roleIndex < 0 || roleIndex >= _roles.Size())
    return;
  const PlayerRole &role = _roles[roleIndex];
  if (update) {
    PlayerRoleUpdateMessage message;
    message.index = roleIndex;
    message.player = player;
    message.lifeState = role.lifeState;
    SendToServer(&message, MsgGuaranteed);
    return;
  }
  if (role.player == player && role.flags == flags)
    return;
  // The server's answer changes the local role.
  PlayerRole changed = role;
  changed.player = player;
  changed.flags = flags;
  SendRole(*this, ServerPlayerId, changed, roleIndex, MsgGuaranteed);
}

void FindMissingAddons(const AutoArray<RefString> &names, AutoArray<RefString> &missing) {
  ParamEntryRef patches = GlobalConfig().FindEntry("CfgPatches");
  const bool known = patches.NotNull() && patches->IsClass();
  const int32_t first = missing.Size();
  for (int32_t i = 0; i < names.Size(); ++i) {
    bool found = false;
    const int32_t count = known ? patches->GetEntryCount() : 0;
    for (int32_t j = 0; j < count && !found; ++j) {
      ParamEntryRef entry = patches->GetEntry(j);
      found = entry.NotNull() && entry->IsClass() &&
              strcasecmp(entry->GetName().Data(), Text(names[i])) == 0;
    }
    if (!found)
      missing.Add(names[i]);
  }
  if (missing.Size() == first)
    return;
  ReportLog("Missing addons detected:");
  for (int32_t i = first; i < missing.Size(); ++i)
    ReportLog("  %s", Text(missing[i]));
}

RefString GetMissingAddonsText(const AutoArray<RefString> &names) {
  RefString text = LocalizeString("STR_MSG_ADDON_MISSING");
  for (int32_t i = 0; i < names.Size(); ++i)
    text = text + RefString(i == 0 ? "" : ", ") + names[i];
  return text;
}
