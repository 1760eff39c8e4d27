// The server's per-frame step and its guarded send.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/clock.h"
#include "network/component/network_identities.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_raw.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"
#include "network/voice/voice_system.h"

namespace {

// Wall-clock milliseconds.
int64_t WallMs() { return TimeMicroseconds() / 1000; }

// True once the tick has reached the time (wrap-safe).
bool Reached(uint32_t tick, uint32_t time) { return int32_t(tick - time) >= 0; }

// Rounded to the nearest integer (ties to even), saturated to the int32 range.
int32_t RoundSaturated(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded > double(INT32_MIN)))
    return std::isnan(rounded) ? 0 : INT32_MIN;
  if (rounded >= double(INT32_MAX))
    return INT32_MAX;
  return int32_t(rounded);
}

bool CategoryEnabled(const AutoArray<int32_t> &categories, int32_t category) {
  for (int32_t value : categories)
    if (value == category)
      return true;
  return false;
}

} // namespace

// --- SendMsg

int32_t NetworkServerImpl::SendMsg(int32_t to, NetworkSimpleObject *object, int32_t flags) {
  const NetworkPlayerInfo *info = FindPlayerInfo(to);
  if (info == nullptr) {
    ReportLog("Server: cannot send message - player %d is not known.", to);
    return -1;
  }
  if (info->clientState < NCSConnected) {
    const int32_t type = object != nullptr ? object->GetNMType(NMCCreate) : -1;
    if (type < 0 || type > 3) {
      ReportLog("Server: cannot send message - player's %s messages are not registred yet.",
                info->name.Data());
      return -1;
    }
  }
  return NetworkComponent::SendMsg(to, object, flags);
}

bool NetworkServerImpl::Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                                 int32_t flags) {
  NetTranspServer *transport = Transport();
  if (transport == nullptr)
    return false;
  if (_dedicated)
    _monitorSent += frame.GetSize();
  uint32_t id = uint32_t(messageId);
  const bool sent = transport->SendMsg(uint32_t(to), frame.GetData(), frame.GetSize(), id, flags);
  messageId = int32_t(id);
  return sent;
}

// --- OnSimulate

void NetworkServerImpl::OnSimulate() {
  const uint32_t tick = GlobalTickCount();
  if (_dedicated)
    DebugReport(tick);
  ProcessTransportEvents();
  ProcessLocalMessages();
  ReceiveMessages();
  CheckPlayersIntegrity();
  DumpVoiceDiagnostics(tick);
  _peerToPeer.Simulate();
  UpdateGameFlow();
  // Delayed disconnects, last identity first (the removal drops the identity).
  for (int32_t i = _identities.Size() - 1; i >= 0; --i) {
    if (i >= _identities.Size())
      continue;
    const PlayerIdentity &identity = _identities[i];
    if (identity.kickPending && Reached(tick, uint32_t(identity.kickTime)))
      DeletePlayer(identity.dpnid);
  }
  SendQueuedMessages();
  UpdateServerTime();
  UpdateServerLoad(tick);
  UpdatePlayerStatistics(tick);
  CheckIntegrityTimeouts(tick);
  _waitingIdentities.Step();
  // Session description: kept fresh between forced refreshes while the minutes change.
  const int32_t minutes = GetMinutesLeft();
  if ((minutes == _descriptionForcedMinutes ||
       !Reached(tick, uint32_t(_descriptionForcedTime) + 120000 + 1)) &&
      minutes != _descriptionMinutes) {
    UpdateSessionDescription();
    _descriptionMinutes = minutes;
  }
  MatchmakingThink();
  CheckPendingMessages(tick);
  RearmNetworkDiagLog();
  CheckConnectionLosing();
  UpdateVoiceTargets();
}

void NetworkServerImpl::DebugReport(uint32_t tick) {
  if (_debugNextTime == INT32_MAX || !Reached(tick, uint32_t(_debugNextTime)))
    return;
  if (_adminPlayer == NoAdmin || _debugInterval < 0.001f)
    _debugNextTime = INT32_MAX;
  else
    _debugNextTime = int32_t(uint32_t(_debugNextTime) +
                             uint32_t(RoundSaturated(double(_debugInterval) * 1000.0)));
  const double rate = _debugInterval > 0 ? 1.0 / double(_debugInterval) : 0.0;
  char line[FormatLineSize];
  if (CategoryEnabled(_debugCategories, DebugUserSent))
    for (const TrafficStats &stats : _traffic) {
      const NetworkPlayerInfo *info = FindPlayerInfo(stats.player);
      if (info == nullptr)
        continue;
      FormatLine(line, "%s: sent %.0f bps (%.2f Msgps), received %.0f bps (%.2f Msgps)",
                 info->name.Data(), stats.bytesSent * rate * 8, stats.messagesSent * rate,
                 stats.bytesReceived * rate * 8, stats.messagesReceived * rate);
      SendDebugText(line);
    }
  if (CategoryEnabled(_debugCategories, DebugTotalSent)) {
    double bytesSent = 0, messagesSent = 0, bytesReceived = 0, messagesReceived = 0;
    for (const TrafficStats &stats : _traffic) {
      bytesSent += stats.bytesSent;
      messagesSent += stats.messagesSent;
      bytesReceived += stats.bytesReceived;
      messagesReceived += stats.messagesReceived;
    }
    FormatLine(line, "** Total: sent %.0f bps (%.2f Msgps), received %.0f bps (%.2f Msgps)",
               bytesSent * rate * 8, messagesSent * rate, bytesReceived * rate * 8,
               messagesReceived * rate);
    SendDebugText(line);
  }
  _traffic.Clear();
  if (CategoryEnabled(_debugCategories, DebugUserQueue))
    for (int32_t i = 0; i < _players.Size(); ++i) {
      NetworkPlayerInfo &info = _players[i];
      int32_t commonBytes = 0, guaranteedBytes = 0;
      for (const NetworkMessageQueueItem &item : info.commonQueue)
        commonBytes += CalculateMessageSize(item.message.GetRef(), item.type);
      for (const NetworkMessageQueueItem &item : info.guaranteedQueue)
        guaranteedBytes += CalculateMessageSize(item.message.GetRef(), item.type);
      FormatLine(line, "%s: Queue %d B (%d) %d B Guaranteed (%d), Desync %.0f", info.name.Data(),
                 commonBytes, info.commonQueue.Size(), guaranteedBytes, info.guaranteedQueue.Size(),
                 double(info.desync.Average()) * 100);
      SendDebugText(line);
    }
  if (CategoryEnabled(_debugCategories, DebugUserInfo))
    for (int32_t i = 0; i < _players.Size(); ++i) {
      NetTranspServer *transport = Transport();
      const RefString text = transport != nullptr
                                 ? transport->GetStatistics(uint32_t(_players[i].dpnid))
                                 : RefString();
      FormatLine(line, "%s: Info %s", _players[i].name.Data(), text.Data());
      SendDebugText(line);
    }
}

void NetworkServerImpl::ProcessTransportEvents() {
  NetTranspServer *transport = Transport();
  if (transport == nullptr)
    return;
  transport->ProcessSendComplete(
      [](uint32_t messageId, bool sent, void *context) {
        static_cast<NetworkServerImpl *>(context)->OnSendComplete(int32_t(messageId), sent);
      },
      this);
  transport->ProcessPlayers(
      [](uint32_t playerId, bool localClient, bool reserved, const char *name, const char *mods,
         uint32_t address, void *context) {
        (void)reserved;
        auto *server = static_cast<NetworkServerImpl *>(context);
        server->CreatePlayerCallback(int32_t(playerId), localClient, RefString(name), mods,
                                     address);
      },
      [](uint32_t playerId, void *context) {
        static_cast<NetworkServerImpl *>(context)->DeletePlayer(int32_t(playerId));
      },
      this);
}

void NetworkServerImpl::ReceiveMessages() {
  NetTranspServer *transport = Transport();
  if (transport == nullptr)
    return;
  transport->ProcessUserMessages(
      [](uint32_t playerId, const uint8_t *data, uint32_t size, void *context) {
        if (size > uint32_t(INT32_MAX))
          return;
        NetworkMessageRaw in(data, int32_t(size));
        static_cast<NetworkServerImpl *>(context)->DecodeMessage(int32_t(playerId), in);
      },
      this);
}

void NetworkServerImpl::RequestVoiceDiagnostics(int32_t deadline, int32_t expected) {
  _vonDiagDeadline = deadline;
  _vonDiagExpected = expected;
  _vonDiagReceived = 0;
}

void NetworkServerImpl::DumpVoiceDiagnostics(uint32_t tick) {
  if (_vonDiagDeadline == -1)
    return;
  if (!(int32_t(tick - uint32_t(_vonDiagDeadline)) > 0 || _vonDiagReceived == _vonDiagExpected))
    return;
  FILE *log = GetNetworkManager().GetLogFile();
  static const char Begin[] = "*** VoN Topology Diagnostics ((***\n";
  static const char End[] = "*** VoN Topology Diagnostics ))***\n";
  if (log != nullptr)
    fwrite(Begin, 1, sizeof(Begin) - 1, log);
  AutoArray<VoicePlayerName> names;
  for (const PlayerIdentity &identity : _identities) {
    VoicePlayerName &name = names[names.Append()];
    name.id = identity.dpnid;
    name.name = identity.id.Data();
  }
  const RefString text = FormatVoiceDiagnostics(names.Data(), names.Size());
  _vonDiagDeadline = -1;
  _vonDiagExpected = 0;
  _vonDiagReceived = 0;
  if (log != nullptr) {
    fwrite(text.Data(), 1, strlen(text.Data()), log);
    fwrite(End, 1, sizeof(End) - 1, log);
    fflush(log);
    return;
  }
  // Without a server log the text goes to the report, line by line.
  const char *at = text.Data();
  while (*at != 0) {
    const char *end = strchr(at, '\n');
    const int32_t length = end != nullptr ? int32_t(end - at) : int32_t(strlen(at));
    ReportLog("%.*s", length, at);
    at += length + (end != nullptr ? 1 : 0);
  }
}

void NetworkServerImpl::SendServerTimeToConnected() {
  ServerTimeMessage message;
  message.time = int32_t(_elapsed);
  message.endTime = int32_t(_missionEndTime);
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated)
      SendMsg(_players[i].dpnid, &message, MsgGuaranteed | MsgUrgent);
}

void NetworkServerImpl::UpdateServerTime() {
  uint32_t elapsed = uint32_t(WallMs() - _creationTime);
  if (int32_t(elapsed - _nextServerTimeBroadcast) <= 0)
    return;
  _nextServerTimeBroadcast = elapsed + 300000;
  _elapsed = uint32_t(WallMs() - _creationTime);
  SendServerTimeToConnected();
}

void NetworkServerImpl::UpdateServerLoad(uint32_t tick) {
  float sum = 0, maximum = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < _players.Size(); ++i) {
    if (_players[i].dpnid == LocalClientPlayerId)
      continue;
    const float value = _players[i].desync.last;
    sum += value;
    if (count == 0 || value > maximum)
      maximum = value;
    ++count;
  }
  const float load = count > 0 ? (sum / float(count)) * 0.7f + maximum * 0.3f : 0.0f;
  _loadStat.Add(load, 0.001f);
  if (int32_t(tick - _nextLoadTime) > 0) {
    _smoothedLoad = _loadStat.Average();
    _loadStat.Reset();
    _nextLoadTime = tick + 5000;
  }
  _loadLevel = _smoothedLoad <= 20 ? 0 : _smoothedLoad <= 200 ? 1 : 2;
  _desyncLevel = _loadLevel;
}

void NetworkServerImpl::UpdatePlayerStatistics(uint32_t tick) {
  if (!Reached(tick, uint32_t(_nextPlayerStatsTime)))
    return;
  _nextPlayerStatsTime = int32_t(tick + 30000);
  for (int32_t i = 0; i < _players.Size(); ++i) {
    NetworkPlayerInfo &info = _players[i];
    PlayerIdentity *identity = FindIdentity(info.dpnid);
    if (identity == nullptr)
      continue;
    auto value = [](const RunningStat &stat, float statValue, double scale) {
      return stat.totalWeight > 0 ? RoundSaturated(double(statValue) / scale) : 0;
    };
    identity->minPing = value(info.latency, info.latency.minimum, 1);
    identity->avgPing = value(info.latency, info.latency.Average(), 1);
    identity->maxPing = value(info.latency, info.latency.maximum, 1);
    identity->minBandwidth = value(info.bandwidth, info.bandwidth.minimum, 128);
    identity->avgBandwidth = value(info.bandwidth, info.bandwidth.Average(), 128);
    identity->maxBandwidth = value(info.bandwidth, info.bandwidth.maximum, 128);
    int32_t desync = value(info.desync, info.desync.Average() * 100.0f, 1);
    identity->desync = desync < 0 ? 0 : desync > 100000 ? 100000 : desync;
    info.latency.Reset();
    info.bandwidth.Reset();
    info.desync.Reset();
  }
  for (int32_t p = 0; p < _players.Size(); ++p) {
    if (_players[p].clientState <= NCSCreated)
      continue;
    const int32_t to = _players[p].dpnid;
    for (int32_t i = 0; i < _identities.Size(); ++i) {
      Ref<NetworkMessage> message = CreateNetworkMessage(PlayerIdentity::UpdateTypeId);
      if (message.GetRef() == nullptr)
        continue;
      message->SetTime(GlobalGameTime());
      NetworkMessageContext context(message.GetRef(), this, true);
      context.msgClass = NMCUpdatePosition;
      if (_identities[i].TransferMsg(context) != TransferResult::Ok)
        continue;
      static_cast<NetworkMessagePlayerUpdate *>(message.GetRef())->dpnid = _identities[i].dpnid;
      PostMsg(to, message.GetRef(), PlayerIdentity::UpdateTypeId, 0);
    }
  }
}

void NetworkServerImpl::CheckIntegrityTimeouts(uint32_t tick) {
  for (int32_t p = 0; p < _players.Size(); ++p) {
    for (int32_t q = 0; q < _players[p].pendingIntegrityQuestions.Size();) {
      const NetworkPlayerInfo::IntegrityQuestion question =
          _players[p].pendingIntegrityQuestions[q];
      if (int32_t(question.deadline - tick) >= 0) {
        ++q;
        continue;
      }
      const int32_t player = _players[p].dpnid;
      _players[p].pendingIntegrityQuestions.Delete(q);
      ReportValidationError(player, question.kind, nullptr, true);
      // The report may have changed the players.
      if (p >= _players.Size() || _players[p].dpnid != player)
        break;
    }
  }
}

void NetworkServerImpl::CheckConnectionLosing() {
  NetTranspServer *transport = Transport();
  if (transport == nullptr)
    return;
  for (int32_t i = 0; i < _players.Size(); ++i) {
    NetworkPlayerInfo &info = _players[i];
    if (info.clientState != NCSBriefingRead || info.dpnid == LocalClientPlayerId)
      continue;
    const float silence = transport->GetLastArrivalAge(uint32_t(info.dpnid));
    if (info.connectionLosing) {
      info.connectionLosing = silence > 5.0f;
    } else if (silence >= 10.0f) {
      LocalizedStringList text;
      AddLocalizedString(text, RefString("STR_MP_CONNECTION_LOOSING"),
                         LocalizedString::Stringtable);
      AddLocalizedString(text, info.name, LocalizedString::PlainText);
      info.connectionLosing = true;
      SendSystemChat(text);
    }
  }
}

void NetworkServerImpl::UpdateVoiceTargets() {
  if (GetTransport() == nullptr)
    return;
  Ref<VoNSystem> system = GetVoiceSystem();
  Ref<VoNServer> relay = system.GetRef() != nullptr ? system->getServer() : Ref<VoNServer>();
  if (relay.GetRef() == nullptr)
    return;
  AutoArray<int32_t> talkers;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSConnected || _players[i].dpnid == LocalClientPlayerId)
      talkers.Add(_players[i].dpnid);
  AutoArray<int32_t> targets;
  for (int32_t i = 0; i < talkers.Size(); ++i) {
    targets.Clear();
    for (int32_t j = 0; j < talkers.Size(); ++j)
      if (j != i)
        targets.Add(talkers[j]);
    relay->setTargets(talkers[i], targets.Data(), targets.Size());
  }
  relay->updateTopology();
}
