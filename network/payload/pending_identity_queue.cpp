#include "network/payload/pending_identity_queue.h"

#include <cstring>

#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "network/component/network_component.h"
#include "network/component/network_file_pieces.h"
#include "network/component/network_seams.h"
#include "settings/file_names.h"

namespace {

uint32_t NowMs() { return uint32_t(MonotonicMicroseconds() / 1000); }

SquadIdentity *FindSquad(NetworkComponent &server, const RefString &id) {
  for (Ref<SquadIdentity> &squad : server.GetSquads())
    if (squad.NotNull() && std::strcmp(squad->id.Data(), id.Data()) == 0)
      return squad.GetRef();
  return nullptr;
}

} // namespace

PendingIdentityQueue::~PendingIdentityQueue() {
  for (PendingIdentity *pending : _pending)
    delete pending;
  _pending.Clear();
  _reaper.Shutdown();
}

void PendingIdentityQueue::Add(const PlayerIdentity &login) {
  Remove(login.dpnid);
  Ref<SquadIdentity> squad;
  bool downloadPicture = false;
  if (login.squad.Data()[0] != 0) {
    // Checked into a squad of its own; the known one replaces it at the announcement.
    squad = new SquadIdentity();
    squad->id = login.squad;
    downloadPicture = FindSquad(_server, login.squad) == nullptr;
  }
  _pending.Add(new PendingIdentity(login, squad, downloadPicture, _proxy, _server, &_reaper));
}

void PendingIdentityQueue::Step() {
  _reaper.Poll();
  if (_pending.Size() > 1 && _pending[0]->GetState() == Distributing &&
      NowMs() - _pending[0]->GetDistributingSince() > RotateAfterMs) {
    PendingIdentity *first = _pending[0];
    _pending.Delete(0);
    _pending.Add(first);
  }
  bool maySend = true;
  for (int32_t i = 0; i < _pending.Size();) {
    PendingIdentity *pending = _pending[i];
    if (!pending->Update(maySend, _server)) {
      ++i;
      continue;
    }
    _pending.Delete(i);
    if (_accept != nullptr)
      _accept(*pending, _acceptContext);
    else
      AnnounceIdentity(_server, *pending);
    delete pending;
  }
}

void PendingIdentityQueue::OnFilesWanted(int32_t from, int32_t player,
                                         const AutoArray<int32_t> &indices) {
  for (PendingIdentity *pending : _pending)
    if (pending->GetIdentity().dpnid == player) {
      pending->SetFilesWanted(from, indices);
      return;
    }
}

void PendingIdentityQueue::Remove(int32_t dpnid) {
  for (int32_t i = 0; i < _pending.Size();) {
    if (_pending[i]->GetIdentity().dpnid == dpnid) {
      delete _pending[i];
      _pending.Delete(i);
    } else {
      ++i;
    }
  }
}

void AnnounceIdentity(NetworkComponent &server, PendingIdentity &pending) {
  PlayerIdentity identity = pending.GetIdentity();
  if (identity.squadIdentity.NotNull()) {
    if (SquadIdentity *known = FindSquad(server, identity.squadIdentity->id))
      identity.squadIdentity = known;
    else
      server.GetSquads().Add(identity.squadIdentity);
  }
  const int32_t newcomer = identity.dpnid;
  AutoArray<PlayerIdentity> &identities = server.GetIdentities();
  for (int32_t i = 0; i < identities.Size();) {
    if (identities[i].dpnid == newcomer)
      identities.Delete(i);
    else
      ++i;
  }

  // What the others learn of the newcomer.
  for (int32_t i = 0; i < identities.Size(); ++i) {
    if (identity.squadIdentity.NotNull())
      server.SendMsg(identities[i].dpnid, identity.squadIdentity.GetRef(), MsgGuaranteed);
    server.SendMsg(identities[i].dpnid, &identity, MsgGuaranteed);
  }

  // What the newcomer learns of the others.
  if (identities.Size() > 0) {
    DeleteCustomFilesMessage stale;
    for (const PlayerIdentity &other : identities)
      stale.list.Add(other.name);
    server.SendMsg(newcomer, &stale, MsgGuaranteed);
  }
  for (int32_t i = 0; i < identities.Size(); ++i) {
    PlayerIdentity &other = identities[i];
    if (StrCmpI(other.face.Data(), "custom") == 0)
      SendCustomFace(server, newcomer, other.name.Data());
    SendCustomSounds(server, newcomer, other.name.Data());
    server.SendMsg(newcomer, &other, MsgGuaranteed);
  }
  const RefString temp = GetInstanceTempDirectory();
  for (Ref<SquadIdentity> &squad : server.GetSquads()) {
    if (squad.IsNull())
      continue;
    if (squad->picture.Data()[0] != 0) {
      const RefString local = FormatString("%s\\squads\\%s\\%s", temp.Data(), squad->nick.Data(),
                                           squad->picture.Data());
      int64_t size = 0;
      if (IsRegularFile(local.Data(), size))
        server.SendFile(
            newcomer, FormatString("$\\squads\\%s\\%s", squad->nick.Data(), squad->picture.Data()),
            local);
    }
    server.SendMsg(newcomer, squad.GetRef(), MsgGuaranteed);
  }
  identities.Add(identity);
}

void ComputeFilesWanted(const CustomFileListMessage &offer, AutoArray<int32_t> &wanted) {
  wanted.Clear();
  const RefString user = GetUserDirectory();
  for (int32_t i = 0; i < offer.fileList.Size(); ++i) {
    const char *dst = offer.fileList[i].dst.Data();
    if (dst[0] != '$' || (dst[1] != '\\' && dst[1] != '/'))
      continue;
    const char *rest = dst + 2;
    if (rest[0] == 0 || rest[0] == '\\' || rest[0] == '/' || std::strstr(rest, "..") != nullptr ||
        std::strchr(rest, ':') != nullptr || !IsConfinedName(rest))
      continue;
    const RefString local = FormatString("%s\\%s", user.Data(), rest);
    int64_t size = 0;
    if (!IsRegularFile(local.Data(), size) || size != int64_t(offer.fileList[i].len) ||
        FileCRC(local.Data()) != offer.fileList[i].crc)
      wanted.Add(i);
  }
}
