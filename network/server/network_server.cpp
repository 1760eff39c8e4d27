#include "network/server/network_server.h"

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ai/ai_tables.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "core/log/clock.h"
#include "core/log/console.h"
#include "core/platform/paths.h"
#include "core/platform/wildcard.h"
#include "files/fileserver/file_server_functions.h"
#include "files/signatures/byte_block.h"
#include "files/signatures/data_signature.h"
#include "files/signatures/signature_files.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "network/component/network_seams.h"
#include "network/manager/network_manager.h"
#include "network/session/net_server.h"
#include "network/session/net_transp.h"
#include "network/session/session_factories.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/vm_init.h"
#include "settings/language.h"
#include "settings/mod_list.h"
#include "settings/options.h"

namespace {

// The version this program announces and requires of its clients (times 100).
constexpr int32_t ActualVersion = 159;
constexpr int32_t RequiredVersion = 159;
// The word every connection request for this program's sessions carries.
constexpr uint32_t SessionMagic = 0x25252525;
// Longest entry of a ban file.
constexpr int32_t MaxBanEntry = 255;

// The order of the configuration keys, which is the order of the event's names table.
const char *const EventHandlerKeys[NetworkServerImpl::EventHandlerCount] = {
    "DoubleIdDetected", "OnUserConnected", "OnUserDisconnected", "OnHackedData",
    "OnDifferentData",  "OnUnsignedData",  "RegularCheck"};

// Parses a configuration file; a missing or unreadable one leaves the file empty.
void ParseConfig(ParamFile &config, const RefString &path) {
  ParamParseOptions options;
  options.origin = ConfigOrigin::Own;
  if (path.IsNull() || path.GetLength() == 0 ||
      ParamFileParse(config, path.Data(), options) != ParamParseOk)
    config.Clear();
}

RefString ReadText(const ParamFile &config, const char *key, const RefString &otherwise) {
  ParamEntryRef entry = config.FindEntry(key);
  return entry.NotNull() ? entry->GetValue() : otherwise;
}

bool ReadBool(const ParamFile &config, const char *key, bool otherwise) {
  ParamEntryRef entry = config.FindEntry(key);
  return entry.NotNull() ? entry->GetBool() : otherwise;
}

int32_t UnlinkEntry(const char *path, const struct stat *, int, FTW *) {
  remove(path);
  return 0;
}

// Removes everything below the folder (a "\"-style path), and the folder itself when asked.
void RemoveFolderTree(const RefString &folder, bool removeFolder) {
  if (folder.IsNull() || folder.GetLength() == 0)
    return;
  char path[MaxPathLength + 1];
  snprintf(path, sizeof(path), "%s", folder.Data());
  ConvertToUnixPath(path);
  if (removeFolder) {
    nftw(path, UnlinkEntry, 16, FTW_DEPTH | FTW_PHYS);
    return;
  }
  DIR *dir = opendir(path);
  if (dir == nullptr)
    return;
  while (dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
      continue;
    char child[MaxPathLength + 1];
    if (snprintf(child, sizeof(child), "%s/%s", path, entry->d_name) >= int(sizeof(child)))
      continue;
    nftw(child, UnlinkEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  closedir(dir);
}

// The names of the loaded mods joined by ";", cut to the description's 79 characters.
void FillModList(NetVersionRecord &version) {
  RefString mods = GetModList();
  snprintf(version.mods, sizeof(version.mods), "%s", mods.IsNull() ? "" : mods.Data());
}

struct KeyScan {
  NetworkServerImpl *server;
};

void AddKeyFile(const char *folder, const char *name, void *context) {
  // The name as found on disk, which may hold capitals: the path goes to the file layer as an
  // operator path so that its letters are kept.
  char joined[MaxPathLength + 1];
  if (snprintf(joined, sizeof(joined), "%s%s", folder, name) >= int(sizeof(joined)))
    return;
  ConvertToUnixPath(joined);
  size_t folderLength = strlen(folder);
  memcpy(joined + folderLength, name, strlen(name));
  char path[MaxPathLength + 1];
  if (!OperatorPath(joined, path))
    return;
  static_cast<KeyScan *>(context)->server->AddAcceptedKey(path);
}

bool IsBanSeparator(int c) { return c == ',' || c == ';' || isspace(c) != 0; }

bool ListHas(const AutoArray<RefString> &list, const char *text) {
  for (int32_t i = 0; i < list.Size(); ++i)
    if (strcmp(list[i].Data() != nullptr ? list[i].Data() : "", text) == 0)
      return true;
  return false;
}

void AddUnique(AutoArray<RefString> &list, const char *text) {
  if (text[0] != 0 && !ListHas(list, text))
    list.Add(RefString(text));
}

} // namespace

void LoadBanList(QIStream &in, AutoArray<RefString> &list) {
  list.Clear();
  char entry[MaxBanEntry + 1];
  int32_t length = 0;
  for (;;) {
    int c = in.Get();
    if (c < 0 || IsBanSeparator(c)) {
      entry[length] = 0;
      AddUnique(list, entry);
      length = 0;
      if (c < 0)
        break;
      continue;
    }
    if (length == MaxBanEntry) {
      // A run longer than an entry: its first 255 bytes are one entry, the byte after them
      // goes, and what follows is read as a further entry.
      entry[length] = 0;
      AddUnique(list, entry);
      length = 0;
      continue;
    }
    entry[length++] = char(c);
  }
}

void LoadBanList(const char *fileName, AutoArray<RefString> &list) {
  list.Clear();
  QIFStream in;
  in.Open(fileName);
  if (in.fail())
    return;
  LoadBanList(in, list);
}

bool SaveBanList(const char *fileName, const AutoArray<RefString> &list) {
  QOFStream out(fileName);
  for (int32_t i = 0; i < list.Size(); ++i) {
    const RefString &id = list[i];
    out.Write(id.Data() != nullptr ? id.Data() : "", id.GetLength());
    out.Write("\r\n", 2);
  }
  out.Close();
  if (out.HasFailed()) {
    ReportLog("Cannot write the ban list %s", fileName);
    return false;
  }
  return true;
}

bool AddToBanFile(const char *fileName, const RefString &id) {
  // Whatever was cached of the file may predate an entry the operator added meanwhile.
  if (GFileServerFunctions != nullptr)
    GFileServerFunctions->ForgetFile(fileName);
  AutoArray<RefString> list;
  LoadBanList(fileName, list);
  if (id.GetLength() > 0 && !ListHas(list, id.Data()))
    list.Add(id);
  bool written = SaveBanList(fileName, list);
  if (GFileServerFunctions != nullptr)
    GFileServerFunctions->ForgetFile(fileName);
  return written;
}

void ForEachFileMatching(const char *folder, const char *pattern,
                         void (*function)(const char *folder, const char *name, void *context),
                         void *context) {
  struct Walk {
    const char *folder;
    void (*function)(const char *, const char *, void *);
    void *context;
  } walk = {folder, function, context};
  ForEachFile(
      folder, pattern,
      [](const FolderEntry &entry, void *data) {
        Walk &w = *static_cast<Walk *>(data);
        if (!entry.isDirectory)
          w.function(w.folder, entry.name, w.context);
        return false;
      },
      &walk);
}

NetworkServerImpl::NetworkServerImpl(NetworkManager *manager, const RefString &sessionName,
                                     const RefString &password, int32_t maxPlayers, int32_t port)
    : NetworkServer(manager, sessionName, password, maxPlayers, port) {
  _maxPlayers = maxPlayers;
  _passwordProtected = password.GetLength() > 0;
  InitMembers();
  if (!Init(sessionName, password, maxPlayers, port))
    return;
  // What players uploaded to an earlier session on this port goes; the folder stays.
  RemoveFolderTree(GetInstanceTempDirectory(), false);
  // The matchmaking kit's availability check answers at once in this program's kit: nothing
  // to wait for here.
}

NetworkServerImpl::NetworkServerImpl(NetworkManager *manager, NoTransport)
    : NetworkServer(manager, RefString(), RefString(), DefaultMaxPlayers, 0) {
  InitMembers();
}

void NetworkServerImpl::InitMembers() {
  _scriptState = new GameState();
  // The handlers and "exec" run the whole language: the machine's levels and control structures.
  InitScriptMachine(*_scriptState);
  _namespace = new GameDataNamespace(_scriptState, RefString("server"), false, false);
  _gameState = 1;
  _creationTime = TimeMicroseconds() / 1000;
  _elapsed = 0;
  _nextServerTimeBroadcast = 300000;
  _stateStartTime = int32_t(GlobalTickCount());
  _nextPlayerStatsTime = int32_t(GlobalTickCount() + 5000);
  _missionCycleIndex = -1;
  _adminPlayer = NoAdmin;
  _debugNextTime = 0x7FFFFFFF;
  _debugInterval = 0;
  SetMonitorInterval(0);
  RegisterScriptFunctions();
  _resumeSaveType = -1;
  _skipBriefing = false;
  _sessionLocked = false;
  // Seam: `_selectedDifficulty` takes the game's difficulty setting once the difficulty
  // options are reachable from here; until then the first difficulty (0).
  AIStatsMission::Clear();
}

NetworkServerImpl::~NetworkServerImpl() {
  if (_transport != nullptr)
    _transport->CancelAllSends();
  SetGameState(0);
  StopReporting();
  DestroyTransport();
  _namespace = nullptr;
  delete _scriptState;
  _scriptState = nullptr;
  if (_config != nullptr)
    delete _config;
  _config = nullptr;
}

NetTranspServer *NetworkServerImpl::GetTransport() const { return _transport; }

bool NetworkServerImpl::Init(const RefString &sessionName, const RefString &password,
                             int32_t maxPlayers, int32_t port) {
  ParamFile basic;
  ParseConfig(basic, GetBasicConfigName());
  RefString proxy = ReadText(basic, "proxy", RefString());
  if (proxy.GetLength() > 0)
    _proxy = proxy;
  _transport = CreateSessionServer(basic);
  if (_transport == nullptr)
    return false;
  _transport->UpdateNetworkParams(basic);

  NetVersionRecord version;
  version.actualVersion = ActualVersion;
  version.requiredVersion = RequiredVersion;
  FillModList(version);

  ParamFile server;
  ParseConfig(server, GetServerConfigName());
  RefString name = ReadText(server, "hostname", sessionName);
  if (name.GetLength() == 0)
    name = GetDefaultSessionName(RefString());
  bool voice = ReadBool(server, "voiceOverNet", true);
  _equalModRequired = ReadBool(server, "equalModRequired", false);

  if (!_transport->Init(name, password, maxPlayers, port, GetLangID() | 0x10000,
                        _selectedDifficulty, version, _equalModRequired, SessionMagic)) {
    delete _transport;
    _transport = nullptr;
    return false;
  }
  if (voice)
    _transport->InitVoice();
  SetInstanceTempNumber(_transport->GetPort());
  return true;
}

void NetworkServerImpl::DestroyTransport() {
  if (_transport == nullptr)
    return;
  RemoveFolderTree(GetInstanceTempDirectory(), true);
  delete _transport;
  _transport = nullptr;
}

// The administration command "init": the configuration file named at start-up parsed again;
// nothing read from it before is applied again.
void NetworkServerImpl::ReloadConfig() {
  if (_config == nullptr)
    return;
  // The operator edits the file between the two reads: what the file server kept of it is stale.
  if (GFileServerFunctions != nullptr)
    GFileServerFunctions->ForgetFile(_configPath.Data());
  ParseConfig(*_config, _configPath);
}

bool NetworkServerImpl::LoadConfig(const RefString &path) {
  _dedicated = true;
  _configPath = path; // read again by the administration command "init"
  if (_config == nullptr)
    _config = new ParamFile();
  ParseConfig(*_config, path);
  _missionCycleIndex = -1;
  const ParamFile &config = *_config;

  if (ParamEntryRef entry = config.FindEntry("motdInterval"); entry.NotNull())
    _motdInterval = entry->GetFloat();
  if (ParamEntryRef entry = config.FindEntry("motd"); entry.NotNull() && entry->IsArray())
    for (int32_t i = 0; i < entry->GetSize(); ++i)
      _motd.Add((*entry)[i].GetValue());
  if (ParamEntryRef entry = config.FindEntry("voteThreshold"); entry.NotNull())
    _voteThreshold = entry->GetFloat();
  if (ParamEntryRef entry = config.FindEntry("reportingIP"); entry.NotNull()) {
    RefString ip = entry->GetValue();
    // The kit keeps 63 characters of the host.
    _reportingIP = ip.GetLength() > 63 ? RefString(ip.Data(), 63) : ip;
  }
  _kickDuplicate = ReadBool(config, "kickDuplicate", _kickDuplicate);
  _equalModRequired = ReadBool(config, "equalModRequired", _equalModRequired);
  if (ParamEntryRef entry = config.FindEntry("verifySignatures"); entry.NotNull()) {
    int32_t level = entry->GetInt();
    if (level != 0)
      LoadAcceptedKeys(level);
  }
  _persistent = ReadBool(config, "persistent", _persistent);
  if (ParamEntryRef entry = config.FindEntry("additionalSignedFiles");
      entry.NotNull() && entry->IsArray()) {
    _additionalFiles.Clear();
    for (int32_t i = 0; i < entry->GetSize(); ++i)
      _additionalFiles.Add((*entry)[i].GetValue());
  }
  if (ParamEntryRef entry = config.FindEntry("maxPlayers"); entry.NotNull())
    _maxPlayers = entry->GetInt();
  else
    _maxPlayers = DefaultMaxPlayers;
  if (ParamEntryRef entry = config.FindEntry("timeStampFormat"); entry.NotNull())
    SetTimeStampModeFromText(entry->GetValue().Data());
  for (int32_t i = 0; i < EventHandlerCount; ++i)
    _eventHandlers[i] = ReadText(config, EventHandlerKeys[i], RefString());
  return true;
}

void NetworkServerImpl::LoadAcceptedKeys(int32_t level) {
  _signaturesVerified = true;
  _signatureCheck = level;
  KeyScan scan = {this};
  ForEachFileMatching("keys\\", "*.zvkey", AddKeyFile, &scan);
  ForEachFileMatching("expansion\\keys\\", "*.zvkey", AddKeyFile, &scan);
  _acceptedKeys.Realloc(_acceptedKeys.Size());
}

bool NetworkServerImpl::AddAcceptedKey(const char *path) {
  PublicKey key;
  if (!LoadPublicKey(key, path)) {
    ReportLog("Cannot load the public key %s", path);
    return false;
  }
  AcceptedKeyRecord &record = _acceptedKeys[_acceptedKeys.Append()];
  record.name = key.name;
  record.content.Assign(key.content.Data(), key.content.Size());
  return true;
}

void NetworkServerImpl::BanPlayer(int32_t player) {
  PlayerIdentity *identity = FindIdentity(player);
  if (identity == nullptr)
    return;
  RefString id = identity->id;
  AddUnique(_sessionBanList, id.Data() != nullptr ? id.Data() : "");
  // The ban must outlive the session and meet the list logins read: the working folder's
  // "ban.txt", read afresh so that entries written there meanwhile stay.
  AddToBanFile("ban.txt", id);
  if (_transport != nullptr)
    _transport->KickOff(uint32_t(player), 3, nullptr);
}

NetworkServer *ServerComponentFactory::CreateServer(NetworkManager *manager,
                                                    const RefString &sessionName,
                                                    const RefString &password, int32_t maxPlayers,
                                                    int32_t port) {
  return new NetworkServerImpl(manager, sessionName, password, maxPlayers, port);
}

namespace {

// The client component beside the server in the same process. Its messages to the server go
// into the server's local queue and never touch a transport, so it counts as connected.
// Stand-in until the network client subsystem makes the real one.
class InProcessClient final : public NetworkClient {
public:
  InProcessClient(NetworkManager *manager, NetworkServer *server, int32_t flags)
      : NetworkClient(manager, server, flags) {}
  bool HasTransport() const override { return true; }
};

ServerComponentFactory TheFactory;

} // namespace

NetworkClient *ServerComponentFactory::CreateLocalClient(NetworkManager *manager,
                                                         NetworkServer *server, int32_t flags) {
  return new InProcessClient(manager, server, flags);
}

void InstallServerComponentFactory() { SetNetworkComponentFactory(&TheFactory); }
