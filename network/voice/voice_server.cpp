#include "network/voice/voice_server.h"

#include <algorithm>
#include <utility>

#include "core/memory/mem_functions.h"
#include "network/session/net_server.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/ref_hash_table.h"
#include "network/voice/voice_system.h"
#include "network/voice/voice_wire.h"
#include "network/voice/von_client.h"

// --- VoiceIdSet ---

namespace {
constexpr float IdSetMaxLoad = 0.5f;
}

int32_t VoiceIdSet::Find(int32_t id) const {
  const uint32_t capacity = uint32_t(_slots.Size());
  if (_used == 0 || IsReserved(id))
    return -1;
  uint32_t at = uint32_t(id) % capacity;
  for (uint32_t n = 0; n < capacity; ++n) {
    const int32_t held = _slots[int32_t(at)];
    if (held == EmptyId)
      return -1;
    if (held == id)
      return int32_t(at);
    if (++at == capacity)
      at = 0;
  }
  return -1;
}

bool VoiceIdSet::Contains(int32_t id) const { return Find(id) >= 0; }

void VoiceIdSet::Rebuild(uint32_t n) {
  const uint32_t capacity = RefHashCapacityFor(n, IdSetMaxLoad);
  if (capacity == 0 || capacity < _used)
    return;
  AutoArray<int32_t> old;
  old.Move(_slots);
  _slots.Resize(int32_t(capacity));
  for (uint32_t i = 0; i < capacity; ++i)
    _slots[int32_t(i)] = EmptyId;
  for (int32_t i = 0; i < old.Size(); ++i) {
    if (IsReserved(old[i]))
      continue;
    uint32_t at = uint32_t(old[i]) % capacity;
    while (_slots[int32_t(at)] != EmptyId)
      at = at + 1 == capacity ? 0 : at + 1;
    _slots[int32_t(at)] = old[i];
  }
  _removed = 0;
  _threshold = RefHashThreshold(capacity, IdSetMaxLoad);
}

bool VoiceIdSet::Insert(int32_t id) {
  if (IsReserved(id) || Find(id) >= 0)
    return false;
  if (_slots.Size() == 0 || _used + _removed + 1 >= _threshold) {
    const uint32_t target = _slots.Size() == 0 ? 2 : RefHashGrowTarget(_used, _removed);
    if (target == 0)
      return false;
    Rebuild(target);
    if (_slots.Size() == 0)
      return false;
  }
  const uint32_t capacity = uint32_t(_slots.Size());
  uint32_t at = uint32_t(id) % capacity;
  // The load stays at most one half, so an empty or removed slot comes.
  while (!IsReserved(_slots[int32_t(at)]))
    at = at + 1 == capacity ? 0 : at + 1;
  if (_slots[int32_t(at)] == RemovedId)
    --_removed;
  _slots[int32_t(at)] = id;
  ++_used;
  return true;
}

bool VoiceIdSet::Remove(int32_t id) {
  const int32_t at = Find(id);
  if (at < 0)
    return false;
  _slots[at] = RemovedId;
  --_used;
  ++_removed;
  return true;
}

void VoiceIdSet::Clear() {
  for (int32_t i = 0; i < _slots.Size(); ++i)
    _slots[i] = EmptyId;
  _used = 0;
  _removed = 0;
}

// --- VoNChannel ---

void *VoNChannel::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void VoNChannel::operator delete(void *block) { SafeAllocator->Free(block); }

VoNChannel::~VoNChannel() {
  ScopedLock lock(_setLock);
  _ids.Clear();
}

bool VoNChannel::contains(int32_t id) {
  ScopedLock lock(_setLock);
  return _ids.Contains(id);
}

void VoNChannel::insert(int32_t id) {
  ScopedLock lock(_setLock);
  _ids.Insert(id);
}

bool VoNChannel::remove(int32_t id) {
  ScopedLock lock(_setLock);
  return _ids.Remove(id);
}

void VoNChannel::assign(const int32_t *ids, int32_t count) {
  ScopedLock lock(_setLock);
  _ids.Clear();
  for (int32_t i = 0; i < count; ++i)
    _ids.Insert(ids[i]);
}

void VoNChannel::getMembers(AutoArray<int32_t> &out) {
  out.Resize(0);
  ScopedLock lock(_setLock);
  out.Realloc(int32_t(_ids.Used()));
  _ids.ForEach([&](int32_t id) { out.Add(id); });
}

int32_t VoNChannel::size() {
  ScopedLock lock(_setLock);
  return int32_t(_ids.Used());
}

// --- VoNServer ---

void *VoNServer::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void VoNServer::operator delete(void *block) { SafeAllocator->Free(block); }

VoNServer::VoNServer(VoNSystem *system) : _system(system) { _cliqueStarts.Add(0); }

VoNServer::~VoNServer() {
  // The handler entries stay on channels that outlive the server: the handler acts only for the
  // installed server, so they do nothing any more. Taking them off here would call channels
  // from whichever thread drops the last reference.
  {
    ScopedLock lock(_attached.TableLock());
    _attached.Free();
  }
  {
    ScopedLock lock(_replication.TableLock());
    _replication.Free();
  }
  {
    ScopedLock lock(_infos.TableLock());
    _infos.Free();
  }
  {
    ScopedLock lock(_reports.TableLock());
    _reports.Free();
  }
}

Ref<VoNChannel> VoNServer::findSet(int32_t id) {
  ScopedLock lock(_replication.TableLock());
  Ref<VoNChannel> *found = _replication.Find(id);
  return found ? *found : nullptr;
}

void VoNServer::attachPlayer(int32_t id) {
  if (RefHashMap<VoicePlayerMapTraits<VoNChannel>>::IsReserved(id))
    return;
  Ref<NetChannel> channel = getPlayerChannel(id);
  if (!channel)
    return;
  FlagCallback entry;
  entry.mask = ControlMask;
  entry.value = ControlValue;
  entry.callback = &VoNServer::onControlMessage;
  entry.context = reinterpret_cast<uintptr_t>(this);
  {
    ScopedLock lock(_attached.TableLock());
    VoiceAttachment attachment;
    attachment.playerId = id;
    attachment.channel = channel;
    _attached.Put(reinterpret_cast<uintptr_t>(channel.GetRef()), std::move(attachment));
  }
  channel->AddFlagCallback(entry);
}

int64_t VoNServer::playerOfChannel(NetChannel *channel) {
  if (!channel)
    return -1;
  ScopedLock lock(_attached.TableLock());
  VoiceAttachment *found = _attached.Find(reinterpret_cast<uintptr_t>(channel));
  return found ? found->playerId : -1;
}

void VoNServer::removePlayer(int32_t id) {
  sendControl(id, VoiceControlLeave, nullptr, 0, false);
  if (Ref<NetChannel> channel = getPlayerChannel(id)) {
    FlagCallback entry;
    entry.mask = ControlMask;
    entry.value = ControlValue;
    entry.callback = &VoNServer::onControlMessage;
    entry.context = reinterpret_cast<uintptr_t>(this);
    channel->RemoveFlagCallback(entry);
  }
  // The values leave the tables first and are dropped with no lock held.
  AutoArray<VoiceAttachment> detached;
  {
    ScopedLock lock(_attached.TableLock());
    AutoArray<uint64_t> keys;
    _attached.ForEach([&](uint64_t key, VoiceAttachment &attachment) {
      if (attachment.playerId == id)
        keys.Add(key);
    });
    for (int32_t i = 0; i < keys.Size(); ++i) {
      detached.Add(std::move(*_attached.Find(keys[i])));
      _attached.Remove(keys[i]);
    }
  }
  Ref<VoNChannel> set;
  Ref<NetMessage> info;
  Ref<NetMessage> report;
  AutoArray<Ref<VoNChannel>> others;
  {
    ScopedLock server(_serverLock);
    {
      ScopedLock lock(_replication.TableLock());
      if (Ref<VoNChannel> *found = _replication.Find(id))
        set = *found;
      _replication.Remove(id);
      _replication.ForEach([&](int32_t, Ref<VoNChannel> &other) { others.Add(other); });
    }
    {
      ScopedLock lock(_infos.TableLock());
      if (Ref<NetMessage> *found = _infos.Find(id))
        info = *found;
      _infos.Remove(id);
    }
    {
      ScopedLock lock(_reports.TableLock());
      if (Ref<NetMessage> *found = _reports.Find(id))
        report = *found;
      _reports.Remove(id);
    }
    for (int32_t i = 0; i < others.Size(); ++i)
      others[i]->remove(id);
    _dirty.store(true);
  }
}

void VoNServer::setTargets(int32_t id, const int32_t *ids, int32_t count) {
  if (RefHashMap<VoicePlayerMapTraits<VoNChannel>>::IsReserved(id))
    return;
  if (count < 0 || (count > 0 && !ids))
    count = 0;
  Ref<VoNChannel> set;
  {
    ScopedLock server(_serverLock);
    ScopedLock lock(_replication.TableLock());
    if (Ref<VoNChannel> *found = _replication.Find(id)) {
      set = *found;
    } else {
      set = new VoNChannel(id);
      _replication.Put(id, set);
      _dirty.store(true);
    }
  }
  // Ids not in the set yet get the stored information of their player, once per occurrence in
  // the list; ids already there get nothing, however often they are listed.
  AutoArray<int32_t> current;
  set->getMembers(current);
  std::sort(current.Data(), current.Data() + current.Size());
  AutoArray<int32_t> forwards;
  for (int32_t i = 0; i < count; ++i) {
    if (!std::binary_search(current.Data(), current.Data() + current.Size(), ids[i]))
      forwards.Add(ids[i]);
  }
  set->assign(ids, count);
  for (int32_t i = 0; i < forwards.Size(); ++i)
    forwardInfo(forwards[i], id);
}

void VoNServer::getTargets(int32_t id, AutoArray<int32_t> &out) {
  out.Resize(0);
  Ref<VoNChannel> set;
  {
    ScopedLock server(_serverLock);
    set = findSet(id);
  }
  if (set)
    set->getMembers(out);
}

bool VoNServer::sendOn(NetChannel *channel, int32_t id, uint8_t type, const uint8_t *payload,
                       uint16_t length) {
  NetMessagePool *pool = GetNetMessagePool();
  if (!channel || !pool)
    return false;
  const uint32_t size = VoiceControlHeaderSize + length;
  Ref<NetMessage> message = pool->NewMessage(size, channel);
  if (!message)
    return false;
  message->SetFlags(0xFFFF, ControlFlags);
  message->SetDataLength(size);
  if (WriteVoiceControl(message->GetData(), size, id, type, payload, length) != size)
    return false;
  return message->Send(true);
}

bool VoNServer::sendCopyOn(NetChannel *channel, const uint8_t *data, uint32_t length) {
  NetMessagePool *pool = GetNetMessagePool();
  if (!channel || !pool)
    return false;
  Ref<NetMessage> message = pool->NewMessage(length, channel);
  if (!message)
    return false;
  message->SetFlags(0xFFFF, ControlFlags);
  message->SetData(data, length);
  return message->Send(true);
}

void VoNServer::forwardInfo(int32_t fromId, int32_t toId) {
  Ref<NetMessage> info;
  {
    ScopedLock lock(_infos.TableLock());
    if (Ref<NetMessage> *found = _infos.Find(fromId))
      info = *found;
  }
  if (!info)
    return;
  if (Ref<NetChannel> channel = getPlayerChannel(toId))
    sendCopyOn(channel, info->GetData(), info->GetDataLength());
}

void VoNServer::sendControl(int32_t id, uint8_t type, const uint8_t *payload, uint16_t length,
                            bool toPlayerToo) {
  if (toPlayerToo) {
    if (Ref<NetChannel> channel = getPlayerChannel(id))
      sendOn(channel, id, type, payload, length);
  }
  Ref<VoNChannel> set = findSet(id);
  if (!set)
    return;
  AutoArray<int32_t> members;
  set->getMembers(members);
  for (int32_t i = 0; i < members.Size(); ++i) {
    if (Ref<NetChannel> channel = getPlayerChannel(members[i]))
      sendOn(channel, id, type, payload, length);
  }
}

void VoNServer::relay(int32_t sender, const uint8_t *data, uint32_t length) {
  Ref<VoNChannel> set = findSet(sender);
  if (!set)
    return;
  AutoArray<int32_t> members;
  set->getMembers(members);
  for (int32_t i = 0; i < members.Size(); ++i) {
    if (Ref<NetChannel> channel = getPlayerChannel(members[i]))
      sendCopyOn(channel, data, length);
  }
}

int32_t VoNServer::onControlMessage(NetMessage *message, int32_t event, uintptr_t context) {
  (void)event;
  if (!message)
    return NetMessage::NoMoreEvents;
  Ref<VoNSystem> system = GetVoiceSystem();
  Ref<VoNServer> server = system ? system->getServer() : nullptr;
  if (server && reinterpret_cast<uintptr_t>(server.GetRef()) == context)
    server->handleControlMessage(message, system);
  return NetMessage::NoMoreEvents;
}

void VoNServer::handleControlMessage(NetMessage *message, VoNSystem *system) {
  if (!(message->GetFlags() & NetFlagVoice))
    return;
  const uint8_t *data = message->GetData();
  const uint32_t length = message->GetDataLength();
  if (length < 8)
    return;
  VoiceControlView control;
  if (!ParseVoiceControl(data, length, control))
    return;
  // Only players attached under their own id get here, so the reserved keys never do.
  if (playerOfChannel(message->GetChannel()) != int64_t(control.playerId))
    return;
  const int32_t sender = control.playerId;
  switch (control.type) {
  case VoiceControlInfo: {
    Ref<NetMessage> old;
    {
      ScopedLock lock(_infos.TableLock());
      if (Ref<NetMessage> *found = _infos.Find(sender))
        old = std::move(*found);
      _infos.Put(sender, Ref<NetMessage>(message));
    }
    relay(sender, data, length);
    break;
  }
  case VoiceControlLeave: {
    // The sender's set goes, so the relay that follows finds nobody to tell.
    Ref<VoNChannel> set;
    {
      ScopedLock server(_serverLock);
      ScopedLock lock(_replication.TableLock());
      if (Ref<VoNChannel> *found = _replication.Find(sender))
        set = *found;
      _replication.Remove(sender);
      _dirty.store(true);
    }
    break;
  }
  case VoiceControlPeerReport: {
    Ref<NetMessage> old;
    {
      ScopedLock server(_serverLock);
      ScopedLock lock(_reports.TableLock());
      if (Ref<NetMessage> *found = _reports.Find(sender))
        old = std::move(*found);
      _reports.Put(sender, Ref<NetMessage>(message));
      _dirty.store(true);
    }
    break;
  }
  case VoiceControlPacket: {
    Ref<VoNClient> client = system ? system->getClient() : nullptr;
    if (!client)
      break;
    sockaddr_in from{};
    message->GetAddress(from);
    client->receiveControlPacket(sender, control.payload, int32_t(control.payloadLength), from);
    break;
  }
  case VoiceControlLinkLost: {
    // The client forwards a player's notice only about the player's own lost link.
    if (Ref<VoNClient> client = system ? system->getClient() : nullptr)
      client->forwardLinkLost(sender, control.payload, int32_t(control.payloadLength));
    break;
  }
  default:
    break;
  }
}

bool VoNServer::hasStoredInfo(int32_t id) {
  ScopedLock lock(_infos.TableLock());
  return _infos.Find(id) != nullptr;
}

bool VoNServer::hasStoredReport(int32_t id) {
  ScopedLock lock(_reports.TableLock());
  return _reports.Find(id) != nullptr;
}

bool VoNServer::hasReplicationSet(int32_t id) { return findSet(id) != nullptr; }

// --- VoiceServer ---

Ref<NetChannel> VoiceServer::getPlayerChannel(int32_t id) {
  if (id <= 7) {
    VoNSystem *system = getSystem();
    return system ? Ref<NetChannel>(system->getServerLoopback()) : nullptr;
  }
  // The session server is reached only while it is the current one, pinned meanwhile.
  CurrentServerUse use;
  NetServer *server = use.Get();
  if (!server || server != _session)
    return nullptr;
  return server->GetPlayerChannel(uint32_t(id));
}

void VoiceServer::accountSent(int32_t id, uint32_t bytes) {
  if (id <= 7)
    return;
  if (Ref<NetChannel> channel = getPlayerChannel(id))
    channel->AccountSent(bytes);
}
