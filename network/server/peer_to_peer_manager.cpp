#include "network/server/peer_to_peer_manager.h"

#include "core/log/frame_functions.h"
#include "network/payload/chat_messages.h"
#include "network/server/network_server.h"

namespace {

// Wrap-safe: the tick lies more than `span` ms after `since`.
bool Elapsed(uint32_t tick, uint32_t since, uint32_t span) {
  return int32_t(tick - since) > int32_t(span);
}

} // namespace

int32_t MakeRandomCookie(int32_t r1, int32_t r2, int32_t r3) {
  return int32_t((uint32_t(r1) & 0x7FFF) | (uint32_t(r2) & 0x7FFF) << 15 | uint32_t(r3) << 30);
}

PeerToPeerManager::P2PPlayerInfo *PeerToPeerManager::GetPlayerInfo(int32_t player) {
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].NotNull() && _players[i]->player == player)
      return _players[i].GetRef();
  const NetworkPlayerInfo *record = _server->FindPlayerInfo(player);
  if (record == nullptr)
    return nullptr;
  Ref<P2PPlayerInfo> info = new P2PPlayerInfo();
  info->player = player;
  info->publicAddr = record->publicAddr;
  for (int32_t i = 0; i < _routers.Size() && info->router.IsNull(); ++i)
    if (_routers[i]->publicAddr == record->publicAddr)
      info->router = _routers[i];
  if (info->router.IsNull()) {
    info->router = new P2PNATInfo();
    info->router->publicAddr = record->publicAddr;
    _routers.Add(info->router);
  }
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].IsNull()) {
      _players[i] = info;
      return info.GetRef();
    }
  _players.Add(info);
  return info.GetRef();
}

void PeerToPeerManager::AddPair(int32_t first, int32_t second) {
  Ref<P2PPlayerInfo> a = GetPlayerInfo(first);
  Ref<P2PPlayerInfo> b = GetPlayerInfo(second);
  if (a.IsNull() || b.IsNull())
    return;
  Pair &pair = _waiting[_waiting.Append()];
  pair.first = a;
  pair.second = b;
  _changed = true;
}

void PeerToPeerManager::EndNegotiation(int32_t index) {
  if (_active[index]->router.NotNull())
    _active[index]->router->busy = false;
  _active[index] = nullptr;
  _changed = true;
}

void PeerToPeerManager::Simulate() {
  const uint32_t now = GlobalTickCount();
  if (!_swept || Elapsed(now, _lastSweep, SweepIntervalMs - 1)) {
    _swept = true;
    _lastSweep = now;
    for (int32_t i = 0; i < _active.Size(); ++i)
      if (_active[i].NotNull() && _active[i]->router.NotNull() &&
          Elapsed(now, _active[i]->router->negotiationStart, NegotiationTimeoutMs))
        EndNegotiation(i);
  }
  if (!_changed)
    return;
  _changed = false;
  for (int32_t i = 0; i < _routers.Size();) {
    // Only this list holds it: no player is behind the router any more.
    if (_routers[i]->RefCounter() == 1)
      _routers.Delete(i);
    else
      ++i;
  }
  for (int32_t i = 0; i < _active.Size();) {
    if (_active[i].IsNull())
      _active.Delete(i);
    else
      ++i;
  }
  for (int32_t i = 0; i < _waiting.Size();) {
    Pair &pair = _waiting[i];
    P2PNATInfo *first = pair.first->router.GetRef();
    P2PNATInfo *second = pair.second->router.GetRef();
    if (first->busy || second->busy) {
      ++i;
      continue;
    }
    first->busy = true;
    first->negotiationStart = now;
    second->busy = true;
    second->negotiationStart = now;
    _active.Add(pair.first);
    _active.Add(pair.second);
    ServerRandom &random = _server->GetRandom();
    const int32_t r1 = random.RandomInt();
    const int32_t r2 = random.RandomInt();
    const int32_t r3 = random.RandomInt();
    ConnectVoiceNatNegMessage toFirst;
    toFirst.dpnid = pair.second->player;
    toFirst.cookie = MakeRandomCookie(r1, r2, r3);
    toFirst.clientIndex = 0;
    ConnectVoiceNatNegMessage toSecond;
    toSecond.dpnid = pair.first->player;
    toSecond.cookie = toFirst.cookie;
    toSecond.clientIndex = 1;
    const int32_t firstPlayer = pair.first->player;
    const int32_t secondPlayer = pair.second->player;
    // The last pair takes this one's place and is visited next.
    _waiting[i] = _waiting[_waiting.Size() - 1];
    _waiting.Resize(_waiting.Size() - 1);
    _server->SendMsg(firstPlayer, &toFirst, MsgGuaranteed);
    _server->SendMsg(secondPlayer, &toSecond, MsgGuaranteed);
  }
}

void PeerToPeerManager::OnNegotiationResult(int32_t player) {
  for (int32_t i = 0; i < _active.Size(); ++i)
    if (_active[i].NotNull() && _active[i]->player == player) {
      EndNegotiation(i);
      return;
    }
}

void PeerToPeerManager::RemovePlayer(int32_t player) {
  _changed = true;
  for (int32_t i = 0; i < _waiting.Size();) {
    if (_waiting[i].first->player == player || _waiting[i].second->player == player)
      _waiting.Delete(i);
    else
      ++i;
  }
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].NotNull() && _players[i]->player == player) {
      _players[i] = nullptr;
      break;
    }
  for (int32_t i = 0; i < _active.Size(); ++i)
    if (_active[i].NotNull() && _active[i]->player == player) {
      EndNegotiation(i);
      break;
    }
}
