#include "network/payload/pending_identity.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/platform/file_system.h"
#include "files/fileserver/file_server.h"
#include "files/streams/plain_files.h"
#include "network/component/network_component.h"
#include "network/component/network_file_pieces.h"
#include "network/component/network_seams.h"
#include "network/payload/network_command_content.h"
#include "network/payload/session_messages.h"
#include "network/payload/squad_parser.h"
#include "settings/file_names.h"

namespace {

int32_t (*BandwidthSource)(int32_t player, int32_t players) = nullptr;
int32_t (*GameStateSource)() = nullptr;
float (*FrameDurationSource)(int32_t n) = nullptr;
URLFetchOptions FetchOptions;
int32_t MaxCustomFileSize = 131072;

// The most sound files one player's folder offers.
constexpr int32_t MaxSoundFiles = 64;
// Bytes of one piece as the pacing counts them.
constexpr double PieceBytes = 512.0;
constexpr int64_t MaxBurstDelayMs = 1000;

uint32_t NowMs() { return uint32_t(MonotonicMicroseconds() / 1000); }

bool Before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

int32_t ClampToInt32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < 0 ? 0 : int32_t(value);
}

// A file name from a folder listing that may travel as the last component of a path.
bool IsPlainComponent(const char *name) {
  if (name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    return false;
  for (const char *c = name; *c != 0; ++c)
    if (uint8_t(*c) < 0x20 || *c == '\\' || *c == '/' || *c == ':')
      return false;
  return true;
}

// Calls `visit` with the name of every regular file of the folder ("\"-style path), in the
// order the folder lists them, at most `limit` of them.
template <class Visit> void ForEachRegularFile(const char *folder, int32_t limit, Visit visit) {
  DIR *directory = OpenDirectory(folder);
  if (directory == nullptr)
    return;
  int32_t count = 0;
  while (count < limit) {
    const dirent *entry = readdir(directory);
    if (entry == nullptr)
      break;
    if (!IsPlainComponent(entry->d_name))
      continue;
    const RefString path = FormatString("%s\\%s", folder, entry->d_name);
    int64_t size = 0;
    if (!IsRegularFile(path.Data(), size))
      continue;
    ++count;
    visit(entry->d_name, path, size);
  }
  closedir(directory);
}

// The local client in this process receives copies instead of messages.
bool IsLocalRecipient(NetworkComponent &server, int32_t recipient) {
  INetworkComponentOwner *manager = server.GetManager();
  return manager != nullptr && manager->GetClientComponent() != nullptr &&
         server.IsLocalClient(recipient);
}

// A "$" path as the local client maps it: the user folder takes the place of "$".
RefString MapToUserFolder(const RefString &dst) {
  const char *rest = dst.Data();
  if (rest[0] == '$')
    ++rest;
  return FormatString("%s%s", GetUserDirectory().Data(), rest);
}

} // namespace

int32_t GetPlayerBandwidth(int32_t player, int32_t players) {
  if (BandwidthSource != nullptr)
    return BandwidthSource(player, players);
  return player == LocalClientPlayerId ? INT32_MAX : 0;
}

void SetPlayerBandwidthSource(int32_t (*source)(int32_t player, int32_t players)) {
  BandwidthSource = source;
}

int32_t GetLocalClientGameState() { return GameStateSource != nullptr ? GameStateSource() : 0; }

void SetLocalClientGameStateSource(int32_t (*source)()) { GameStateSource = source; }

float AvgFrameDuration(int32_t n) {
  return FrameDurationSource != nullptr ? FrameDurationSource(n) : 0.0f;
}

void SetAvgFrameDurationSource(float (*source)(int32_t n)) { FrameDurationSource = source; }

void SetSquadFetchOptions(const URLFetchOptions &options) { FetchOptions = options; }

const URLFetchOptions &GetSquadFetchOptions() { return FetchOptions; }

int32_t GetMaxCustomFileSize() { return MaxCustomFileSize; }

void SetMaxCustomFileSize(int32_t bytes) { MaxCustomFileSize = bytes > 0 ? bytes : 0; }

// ---- IdentityDownload

IdentityDownload::IdentityDownload(const RefString &url, const RefString &path,
                                   const RefString &proxy, int64_t maxSize,
                                   const URLFetchOptions &options)
    : MultiThread::ThreadBase(2, 65536), _url(url), _path(path), _proxy(proxy), _options(options) {
  _options.maxContentLength = maxSize;
}

IdentityDownload::~IdentityDownload() { std::free(_block); }

int32_t IdentityDownload::Run() {
  const char *proxy = _proxy.Data()[0] != 0 ? _proxy.Data() : nullptr;
  if (_path.Data()[0] == 0) {
    _block = DownloadToMemory(_url.Data(), _size, proxy, _options);
    return _block != nullptr ? 0 : 1;
  }
  if (DownloadToFile(_url.Data(), _path.Data(), proxy, _options))
    return 0;
  // A failed download leaves no file, so that nothing half written is offered.
  RemovePlainFile(_path.Data());
  return 1;
}

bool IdentityDownload::HasEnded() {
  if (MultiThread::GetCurrentThreadBase() != nullptr)
    return WaitForFinish(0);
  // A thread the library did not start borrows a thread object for the wait.
  MultiThread::RunningThread waiter;
  return WaitForFinish(0);
}

void IdentityDownload::Begin() {
  // Fetching on the calling thread could hold the main loop for all the time-outs: a worker
  // that cannot start counts as a failed download.
  if (!Start())
    ReportLog("Squad download of %s could not start", _url.Data());
}

void *IdentityDownload::TakeBlock(int32_t &size) {
  void *block = _block;
  size = block != nullptr ? _size : 0;
  _block = nullptr;
  _size = 0;
  return block;
}

int32_t IdentityDownload::LongestRunMs() const {
  const int64_t sum = int64_t(_options.connectTimeoutMs) + _options.sendTimeoutMs +
                      _options.headerTimeoutMs + _options.bodyTimeoutMs + 1000;
  return ClampToInt32(sum);
}

// ---- PendingIdentityReaper

PendingIdentityReaper::~PendingIdentityReaper() { Shutdown(); }

void PendingIdentityReaper::Adopt(IdentityDownload *worker) {
  if (worker != nullptr)
    _workers.Add(worker);
}

void PendingIdentityReaper::Poll() {
  for (int32_t i = 0; i < _workers.Size();) {
    if (_workers[i]->HasEnded()) {
      delete _workers[i];
      _workers.Delete(i);
    } else {
      ++i;
    }
  }
}

void PendingIdentityReaper::Shutdown() {
  MultiThread::RunningThread *waiter = nullptr;
  if (_workers.Size() > 0 && MultiThread::GetCurrentThreadBase() == nullptr)
    waiter = new MultiThread::RunningThread();
  for (IdentityDownload *worker : _workers) {
    worker->WaitForFinish(uint32_t(worker->LongestRunMs()));
    delete worker;
  }
  _workers.Clear();
  delete waiter;
}

// ---- PendingIdentity

PendingIdentity::PendingIdentity(const PlayerIdentity &login, SquadIdentity *squad,
                                 bool downloadPicture, const RefString &proxy,
                                 NetworkComponent &server, PendingIdentityReaper *reaper)
    : _identity(login), _squad(squad), _downloadPicture(downloadPicture), _proxy(proxy),
      _reaper(reaper) {
  if (_squad.NotNull())
    StartSquadDownload();
  else
    OfferCustomFiles(server);
}

PendingIdentity::~PendingIdentity() {
  if (_worker != nullptr) {
    if (_reaper != nullptr && !_worker->HasEnded())
      _reaper->Adopt(_worker);
    else
      delete _worker;
    _worker = nullptr;
  }
  std::free(_block);
}

void PendingIdentity::StartWorker(IdentityDownload *worker) {
  _worker = worker;
  _worker->Begin();
}

bool PendingIdentity::WorkerEnded() { return _worker == nullptr || _worker->HasEnded(); }

void PendingIdentity::StartSquadDownload() {
  _state = FetchingSquad;
  std::free(_block);
  _block = nullptr;
  _blockSize = 0;
  StartWorker(new IdentityDownload(_identity.squad, RefString(), _proxy, MaxSquadDescriptionSize,
                                   FetchOptions));
}

void PendingIdentity::TakeSquadData() {
  if (_worker == nullptr)
    return;
  int32_t size = 0;
  void *block = _worker->TakeBlock(size);
  delete _worker;
  _worker = nullptr;
  if (block != _block) {
    std::free(_block);
    _block = block;
  }
  _blockSize = size;
}

bool PendingIdentity::ParseSquadData() {
  if (_squad.IsNull())
    return false;
  const bool ok =
      ::ParseSquadData(static_cast<const uint8_t *>(_block), _blockSize, _identity, *_squad);
  std::free(_block);
  _block = nullptr;
  _blockSize = 0;
  if (!ok)
    return false;
  if (_downloadPicture && _squad->picture.Data()[0] != 0) {
    _picturePath = FormatString("%s\\squads\\%s\\%s", GetInstanceTempDirectory().Data(),
                                _squad->nick.Data(), _squad->picture.Data());
    _pictureAddress = SquadPictureAddress(_squad->id, _squad->picture);
  }
  return true;
}

void PendingIdentity::ApplySquadData() {
  _pictureAddress = RefString();
  _picturePath = RefString();
  if (ParseSquadData()) {
    _identity.squadIdentity = _squad;
    return;
  }
  _squad = nullptr;
  _identity.squadIdentity = nullptr;
  _identity.squad = RefString();
}

bool PendingIdentity::Update(bool &maySend, NetworkComponent &server) {
  if (!WorkerEnded())
    return false;
  switch (_state) {
  case FetchingSquad:
    TakeSquadData();
    ApplySquadData();
    if (_pictureAddress.Data()[0] != 0 && _picturePath.Data()[0] != 0) {
      _state = FetchingPicture;
      CreatePath(_picturePath.Data());
      StartWorker(new IdentityDownload(_pictureAddress, _picturePath, _proxy, MaxCustomFileSize,
                                       FetchOptions));
      return false;
    }
    return OfferCustomFiles(server);
  case FetchingPicture:
    return OfferCustomFiles(server);
  case Finished:
    return true;
  default:
    break;
  }

  if (!maySend)
    return false;
  bool allDone = true;
  bool sent = false;
  const uint32_t now = NowMs();
  for (CustomFilesRecipient &recipient : _recipients) {
    if (recipient.state != RecipientDone && server.FindIdentity(recipient.dpnid) == nullptr) {
      recipient.state = RecipientDone;
      recipient.sentPieces = recipient.totalPieces;
    }
    if (recipient.state == RecipientWaiting) {
      allDone = false;
    } else if (recipient.state == RecipientSending) {
      maySend = false;
      allDone = false;
      if (!Before(now, recipient.nextTime)) {
        ServeRecipient(recipient, server, now);
        sent = true;
      }
    }
  }
  if (sent)
    SendProgress(server);
  if (!allDone)
    return false;
  _state = Finished;
  return true;
}

void PendingIdentity::ServeRecipient(CustomFilesRecipient &recipient, NetworkComponent &server,
                                     uint32_t now) {
  const int32_t players = server.GetIdentities().Size();
  const double bandwidth = double(GetPlayerBandwidth(recipient.dpnid, players));
  double share = bandwidth * (GetLocalClientGameState() < NGSLoadingGame ? 0.75 : 0.33);
  if (share < 1.0)
    share = 1.0;
  const double budget = double(AvgFrameDuration(8)) * 0.001 * share;
  double k = std::nearbyint(budget / PieceBytes);
  if (!(k >= 1.0))
    k = 1.0;
  if (k > double(INT32_MAX))
    k = double(INT32_MAX);
  const int64_t delay =
      std::min<int64_t>(int64_t(std::nearbyint(k * PieceBytes * 1000.0 / share)), MaxBurstDelayMs);
  recipient.nextTime += uint32_t(delay);
  if (Before(recipient.nextTime, now))
    recipient.nextTime = now + uint32_t(delay);

  int64_t left = int64_t(k);
  while (left > 0 && recipient.state == RecipientSending) {
    if (recipient.position >= recipient.wanted.Size()) {
      recipient.state = RecipientDone;
      break;
    }
    const int32_t file = recipient.wanted[recipient.position];
    const AutoArray<TransferFileMessage> *pieces = Pieces(file);
    if (pieces == nullptr || recipient.piece >= pieces->Size()) {
      // Nothing (more) to send of this file: a file that could not be cut counts as served.
      if (pieces == nullptr)
        recipient.totalPieces -= FilePieceCount(_files[file].len) - recipient.piece;
      recipient.position++;
      recipient.piece = 0;
      continue;
    }
    server.SendMsg(recipient.dpnid, &_prepared[file].pieces[recipient.piece], MsgGuaranteed);
    recipient.piece++;
    recipient.sentPieces++;
    --left;
  }
  if (recipient.state == RecipientSending) {
    // Skip past the files that are complete or have no piece, so that a recipient whose last
    // piece just went is done at once.
    while (recipient.position < recipient.wanted.Size()) {
      const AutoArray<TransferFileMessage> *pieces = Pieces(recipient.wanted[recipient.position]);
      if (pieces != nullptr && recipient.piece < pieces->Size())
        break;
      if (pieces == nullptr)
        recipient.totalPieces -=
            FilePieceCount(_files[recipient.wanted[recipient.position]].len) - recipient.piece;
      recipient.position++;
      recipient.piece = 0;
    }
    if (recipient.position >= recipient.wanted.Size())
      recipient.state = RecipientDone;
  }
}

const AutoArray<TransferFileMessage> *PendingIdentity::Pieces(int32_t file) {
  PreparedFile &prepared = _prepared[file];
  if (!prepared.prepared) {
    prepared.prepared = true;
    prepared.failed =
        !PrepareFilePieces(prepared.pieces, _files[file].dst, _files[file].src, _files[file].len);
  }
  return prepared.failed ? nullptr : &prepared.pieces;
}

void PendingIdentity::SendProgress(NetworkComponent &server) {
  int64_t total = 0;
  int64_t sent = 0;
  for (const CustomFilesRecipient &recipient : _recipients) {
    total += recipient.totalPieces;
    sent += recipient.sentPieces;
  }
  NetworkCommandMessage progress;
  progress.type = NetCmdTransferPacing;
  NetworkCommandContent::Writer content;
  content.WriteInt(ClampToInt32(total));
  content.WriteInt(ClampToInt32(sent));
  content.CopyTo(progress.content);
  server.SendMsg(_identity.dpnid, &progress, MsgGuaranteed);
}

void PendingIdentity::SetFilesWanted(int32_t from, const AutoArray<int32_t> &indices) {
  CustomFilesRecipient *recipient = nullptr;
  for (CustomFilesRecipient &candidate : _recipients)
    if (candidate.dpnid == from)
      recipient = &candidate;
  if (recipient == nullptr || recipient->state != RecipientWaiting)
    return;
  recipient->wanted.Clear();
  int64_t total = 0;
  for (const int32_t index : indices) {
    if (index < 0 || index >= _files.Size())
      continue;
    bool repeated = false;
    for (const int32_t earlier : recipient->wanted)
      repeated = repeated || earlier == index;
    if (repeated)
      continue;
    recipient->wanted.Add(index);
    total += FilePieceCount(_files[index].len);
  }
  recipient->position = 0;
  recipient->piece = 0;
  recipient->sentPieces = 0;
  if (recipient->wanted.Size() == 0) {
    recipient->state = RecipientDone;
    return;
  }
  recipient->state = RecipientSending;
  recipient->totalPieces = total;
}

void PendingIdentity::CollectCustomFiles() {
  _files.Clear();
  const RefString temp = GetInstanceTempDirectory();
  auto add = [this](const RefString &src, const RefString &dst, int64_t size) {
    // A file whose size does not fit a piece message is not offered.
    if (size < 0 || size > INT32_MAX)
      return;
    CustomFileInfo &info = _files[_files.Append()];
    info.src = src;
    info.dst = dst;
    info.crc = FileCRC(src.Data());
    info.len = int32_t(size);
  };
  int64_t size = 0;
  if (_squad.NotNull() && _squad->picture.Data()[0] != 0) {
    const RefString local = FormatString("%s\\squads\\%s\\%s", temp.Data(), _squad->nick.Data(),
                                         _squad->picture.Data());
    if (IsRegularFile(local.Data(), size))
      add(local, FormatString("$\\squads\\%s\\%s", _squad->nick.Data(), _squad->picture.Data()),
          size);
  }
  const RefString name = EncodeFileName(_identity.name.Data());
  if (name.IsNull())
    return;
  if (StrCmpI(_identity.face.Data(), "custom") == 0) {
    for (const char *face : {"face.paa", "face.jpg"}) {
      const RefString local = FormatString("%s\\players\\%s\\%s", temp.Data(), name.Data(), face);
      if (IsRegularFile(local.Data(), size)) {
        add(local, FormatString("$\\players\\%s\\%s", name.Data(), face), size);
        break;
      }
    }
  }
  const RefString sounds = FormatString("%s\\players\\%s\\sound", temp.Data(), name.Data());
  ForEachRegularFile(
      sounds.Data(), MaxSoundFiles, [&](const char *file, const RefString &path, int64_t fileSize) {
        add(path, FormatString("$\\players\\%s\\sound\\%s", name.Data(), file), fileSize);
      });
}

bool PendingIdentity::OfferCustomFiles(NetworkComponent &server) {
  delete _worker;
  _worker = nullptr;
  CollectCustomFiles();
  _prepared.Clear();
  _prepared.Resize(_files.Size());
  if (_files.Size() == 0) {
    _state = Finished;
    return true;
  }
  CustomFileListMessage list;
  list.player = _identity.dpnid;
  list.name = _identity.name;
  list.fileList = _files;
  const uint32_t now = NowMs();
  const AutoArray<PlayerIdentity> &identities = server.GetIdentities();
  for (int32_t i = 0; i < identities.Size(); ++i) {
    const int32_t dpnid = identities[i].dpnid;
    if (dpnid == _identity.dpnid)
      continue;
    if (dpnid == LocalClientPlayerId) {
      for (const CustomFileInfo &file : _files) {
        const RefString mapped = MapToUserFolder(file.dst);
        CreatePath(mapped.Data());
        CopyPlainFile(file.src.Data(), mapped.Data());
      }
      continue;
    }
    CustomFilesRecipient &recipient = _recipients[_recipients.Append()];
    recipient = CustomFilesRecipient();
    recipient.dpnid = dpnid;
    recipient.nextTime = now;
    server.SendMsg(dpnid, &list, MsgGuaranteed);
  }
  _state = Distributing;
  _distributingSince = now;
  return false;
}

void SendCustomSounds(NetworkComponent &server, int32_t recipient, const char *ownerName) {
  const RefString name = EncodeFileName(ownerName);
  if (name.IsNull())
    return;
  const bool local = IsLocalRecipient(server, recipient);
  const RefString source =
      FormatString("%s\\players\\%s\\sound", GetInstanceTempDirectory().Data(), name.Data());
  const RefString base = local ? GetUserDirectory() : RefString("$");
  ForEachRegularFile(
      source.Data(), MaxSoundFiles, [&](const char *file, const RefString &path, int64_t size) {
        (void)size;
        const RefString destination =
            FormatString("%s\\players\\%s\\sound\\%s", base.Data(), name.Data(), file);
        if (local) {
          CreatePath(destination.Data());
          CopyPlainFile(path.Data(), destination.Data());
        } else {
          server.SendFile(recipient, destination, path);
        }
      });
}
