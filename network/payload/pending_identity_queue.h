// The server's queue of pending identities: one per login, stepped once per frame with one
// sending turn, and announced to everybody once finished; and the client's answer to a custom
// file offer. The network server owns the queue; main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "network/payload/pending_identity.h"

class NetworkComponent;

class PendingIdentityQueue {
public:
  // The first identity is moved to the end once it has distributed for longer than this.
  static constexpr uint32_t RotateAfterMs = 30000;

  // What completes the login of a finished identity (the pending identity is destroyed after
  // the call); the queue's default announces it (`AnnounceIdentity`).
  using AcceptFunction = void (*)(PendingIdentity &pending, void *context);

  explicit PendingIdentityQueue(NetworkComponent &server, AcceptFunction accept = nullptr,
                                void *context = nullptr)
      : _server(server), _accept(accept), _acceptContext(context) {}
  // Frees every pending identity, then waits for the reaper's workers (at most their fetch
  // time-outs).
  ~PendingIdentityQueue();
  PendingIdentityQueue(const PendingIdentityQueue &) = delete;
  PendingIdentityQueue &operator=(const PendingIdentityQueue &) = delete;

  // The server configuration's "proxy" entry, used for every later fetch.
  void SetProxy(const RefString &proxy) { _proxy = proxy; }
  // A login: a named squad is always fetched and checked (a squad the server knows already by
  // its id keeps its picture); an earlier pending identity of the same player goes.
  void Add(const PlayerIdentity &login);
  // The frame step: frees the ended workers of the reaper, rotates the queue when its first
  // identity distributes for too long, steps every identity and accepts the finished ones.
  void Step();
  // The answer (238) of player `from`: passed to the pending identity of "player"; ignored
  // when there is none.
  void OnFilesWanted(int32_t from, int32_t player, const AutoArray<int32_t> &indices);
  // The player left before his announcement.
  void Remove(int32_t dpnid);

  int32_t Size() const { return _pending.Size(); }
  PendingIdentity &Get(int32_t index) { return *_pending[index]; }
  PendingIdentityReaper &GetReaper() { return _reaper; }

private:
  NetworkComponent &_server;
  AcceptFunction _accept;
  void *_acceptContext;
  RefString _proxy;
  AutoArray<PendingIdentity *> _pending;
  PendingIdentityReaper _reaper;
};

// Announces a finished identity: its squad joins the server's squads (a squad known by the same
// id is kept instead), the identity joins the server's identities and goes with its squad (types
// 9 and 7) to every other player; the new player gets one notice to delete stale files of the
// others (239, not sent when there are none), each other player's face, sounds and identity, and
// each known squad's picture and the squad itself.
void AnnounceIdentity(NetworkComponent &server, PendingIdentity &pending);

// The client's answer to an offer (237): the indices of the entries whose file, mapped below the
// user folder, is missing or differs in size or checksum. An entry whose path is not a confined
// "$" path is never wanted (nothing could be written for it).
void ComputeFilesWanted(const CustomFileListMessage &offer, AutoArray<int32_t> &wanted);
