// The server's pending identities: a player that logged in and is not yet announced. Its squad
// description is fetched and checked on a worker thread, then the squad picture; then its
// custom files (squad picture, face, sounds) are offered to the other players and sent, within
// a share of each receiver's bandwidth, to those that want them. Everything but the download
// bodies runs on the main thread; the main thread never waits on a worker: it polls with zero
// waits, and a worker still running when its identity goes is handed to the server's reaper.
#pragma once

#include <cstdint>

#include "config/xml/url_source.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/threads/thread_base.h"
#include "network/component/network_identities.h"
#include "network/payload/file_transfer.h"

class NetworkComponent;

// ---- Seams of the subsystems above this layer; start-up installs their sources.

// Network server: the bytes per second the server grants the player, given the number of
// players. Until the server installs its own: the largest integer for its own client (2), 0 for
// any other player (the pacing then sends one piece a second).
int32_t GetPlayerBandwidth(int32_t player, int32_t players);
void SetPlayerBandwidthSource(int32_t (*source)(int32_t player, int32_t players));
// Network manager: the game state its local client component last received; 0 without one.
int32_t GetLocalClientGameState();
void SetLocalClientGameStateSource(int32_t (*source)());
// Engine: the average duration in milliseconds of the last n frames (`Engine::AvgFrameDuration`);
// 0 until the engine installs it.
float AvgFrameDuration(int32_t n);
void SetAvgFrameDurationSource(float (*source)(int32_t n));
// The limits of the squad and picture fetches (tests shorten the time-outs). The body caps are
// set by the fetches themselves.
void SetSquadFetchOptions(const URLFetchOptions &options);
const URLFetchOptions &GetSquadFetchOptions();

// Largest squad picture fetched, in bytes: the server's "MaxCustomFileSize".
int32_t GetMaxCustomFileSize();
void SetMaxCustomFileSize(int32_t bytes);

// One download of a pending identity, with its own copy of what it needs: the body goes to
// memory (the squad description) or to a file (the picture). The worker thread touches only
// this object's request and result; the main thread reads the result once `HasEnded`.
class IdentityDownload : public MultiThread::ThreadBase {
public:
  // Memory download: `path` empty. File download: the body is written to `path`.
  IdentityDownload(const RefString &url, const RefString &path, const RefString &proxy,
                   int64_t maxSize, const URLFetchOptions &options);
  ~IdentityDownload() override;

  int32_t Run() override;
  // True once the thread ended or never started (a zero wait, never blocks).
  bool HasEnded();
  // Starts the thread; when that fails (one report line) the download counts as failed: it is
  // never run on the calling thread.
  void Begin();

  // Memory download: the received block (malloc; the caller frees it) and its size, or null.
  void *TakeBlock(int32_t &size);
  // The fetch time-outs added up: the longest a download can run.
  int32_t LongestRunMs() const;

private:
  RefString _url;
  RefString _path;
  RefString _proxy;
  URLFetchOptions _options;
  void *_block = nullptr;
  int _size = 0;
};

// Workers whose pending identity went while they ran: polled with zero waits in the server's
// frame step and freed once they have ended. Owned by the server; main thread.
class PendingIdentityReaper {
public:
  PendingIdentityReaper() = default;
  PendingIdentityReaper(const PendingIdentityReaper &) = delete;
  PendingIdentityReaper &operator=(const PendingIdentityReaper &) = delete;
  // `Shutdown`.
  ~PendingIdentityReaper();

  // Takes the worker (and frees its block once it ends).
  void Adopt(IdentityDownload *worker);
  // Frees every worker that has ended; never waits.
  void Poll();
  // Waits for each worker at most its fetch time-outs, then frees them all.
  void Shutdown();
  int32_t Count() const { return _workers.Size(); }

private:
  AutoArray<IdentityDownload *> _workers;
};

enum PendingIdentityState : int32_t {
  FetchingSquad = 0,
  FetchingPicture = 1,
  Distributing = 2,
  Finished = 3,
};

enum CustomFilesRecipientState : int32_t {
  RecipientWaiting = 0,
  RecipientSending = 1,
  RecipientDone = 2,
};

// One other player the custom files were offered to.
struct CustomFilesRecipient {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t dpnid = 0;
  int32_t state = RecipientWaiting;
  // Indices into the offered list, from the answer.
  AutoArray<int32_t> wanted;
  // Index into `wanted` of the file being sent, and the next piece of it.
  int32_t position = 0;
  int32_t piece = 0;
  int64_t totalPieces = 200;
  int64_t sentPieces = 0;
  // Monotonic milliseconds (32 bits, compared wrap-safely) of the next burst.
  uint32_t nextTime = 0;
};

// The pieces of one offered file, made on first use and shared by all recipients.
struct PreparedFile {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  bool prepared = false;
  // The file could not be cut (it changed or vanished): it is sent to nobody.
  bool failed = false;
  AutoArray<TransferFileMessage> pieces;
};

class PendingIdentity {
public:
  // Copies the login identity and starts fetching the squad description when `squad` is set;
  // otherwise the custom files are collected and offered at once. `reaper` (the server's, may
  // be null in tests: then the destructor waits for a running worker) takes a worker that
  // still runs when this identity goes.
  PendingIdentity(const PlayerIdentity &login, SquadIdentity *squad, bool downloadPicture,
                  const RefString &proxy, NetworkComponent &server, PendingIdentityReaper *reaper);
  ~PendingIdentity();
  PendingIdentity(const PendingIdentity &) = delete;
  PendingIdentity &operator=(const PendingIdentity &) = delete;

  // Once per frame: true when the identity is finished and may be announced. `maySend` is the
  // frame's one sending turn: the first identity with a recipient being served clears it.
  bool Update(bool &maySend, NetworkComponent &server);

  // The answer (238) of player `from`: indices outside the list and repeats are dropped; none
  // left makes the recipient done. Ignored for a player that is not a recipient.
  void SetFilesWanted(int32_t from, const AutoArray<int32_t> &indices);

  // Fetch start and take-over of the squad description.
  void StartSquadDownload();
  void TakeSquadData();
  // The check of the fetched description; on success the picture's address and local path are
  // set when a picture is to be fetched.
  bool ParseSquadData();
  // Clears address and path, runs the check and takes its result: the identity's squad, or no
  // squad (its `squad` text cleared).
  void ApplySquadData();
  // The file list: squad picture, face, sounds (in that order).
  void CollectCustomFiles();
  // Collects and offers the files; true when there is nothing to offer (then `Finished`).
  bool OfferCustomFiles(NetworkComponent &server);

  int32_t GetState() const { return _state; }
  // Monotonic milliseconds at which the distribution began (the server rotates its queue when
  // the first identity distributes for too long).
  uint32_t GetDistributingSince() const { return _distributingSince; }
  const PlayerIdentity &GetIdentity() const { return _identity; }
  PlayerIdentity &GetIdentity() { return _identity; }
  SquadIdentity *GetSquad() const { return _squad.GetRef(); }
  const AutoArray<CustomFileInfo> &GetFiles() const { return _files; }
  const AutoArray<CustomFilesRecipient> &GetRecipients() const { return _recipients; }
  const RefString &GetPictureAddress() const { return _pictureAddress; }
  const RefString &GetPicturePath() const { return _picturePath; }
  bool HasWorker() const { return _worker != nullptr; }

private:
  void StartWorker(IdentityDownload *worker);
  // Frees the worker when it has ended; true then (or when there is none).
  bool WorkerEnded();
  void ServeRecipient(CustomFilesRecipient &recipient, NetworkComponent &server, uint32_t now);
  // The pieces of the file, made on first use; null when the file cannot be sent.
  const AutoArray<TransferFileMessage> *Pieces(int32_t file);
  void SendProgress(NetworkComponent &server);

  PlayerIdentity _identity;
  Ref<SquadIdentity> _squad;
  bool _downloadPicture = false;
  AutoArray<CustomFileInfo> _files;
  AutoArray<PreparedFile> _prepared;
  AutoArray<CustomFilesRecipient> _recipients;
  int32_t _state = FetchingSquad;
  uint32_t _distributingSince = 0;
  // The fetched description (malloc), owned.
  void *_block = nullptr;
  int32_t _blockSize = 0;
  RefString _pictureAddress;
  RefString _picturePath;
  RefString _proxy;
  IdentityDownload *_worker = nullptr;
  PendingIdentityReaper *_reaper = nullptr;
};

// Sends the owner's sound files ("players\<encoded name>\sound\" of the instance's temporary
// folder) to the recipient under "$\players\<encoded name>\sound\", or copies them below the
// user folder when the recipient is the client in this process. Only regular files.
void SendCustomSounds(NetworkComponent &server, int32_t recipient, const char *ownerName);
