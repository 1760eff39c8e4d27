#include "network/component/network_identities.h"

#include "core/log/frame_functions.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

template <class Message> Message &MessageOf(NetworkMessageContext &context) {
  return static_cast<Message &>(*context.message);
}

// The difficulty items of type 16 in the order of the difficulty options.
constexpr bool NetworkMessageMissionHeader::*DifficultyItems[] = {
    &NetworkMessageMissionHeader::diffArmor,
    &NetworkMessageMissionHeader::diffFriendlyTag,
    &NetworkMessageMissionHeader::diffEnemyTag,
    &NetworkMessageMissionHeader::diffHUD,
    &NetworkMessageMissionHeader::diffHUDPerm,
    &NetworkMessageMissionHeader::diffHUDWp,
    &NetworkMessageMissionHeader::diffHUDWpPerm,
    &NetworkMessageMissionHeader::diffHUDGroupInfo,
    &NetworkMessageMissionHeader::diffAutoSpot,
    &NetworkMessageMissionHeader::diffMap,
    &NetworkMessageMissionHeader::diffWeaponCursor,
    &NetworkMessageMissionHeader::diffAutoGuideAT,
    &NetworkMessageMissionHeader::diffClockIndicator,
    &NetworkMessageMissionHeader::diff3rdPersonView,
    &NetworkMessageMissionHeader::diffUltraAI,
    &NetworkMessageMissionHeader::diffAutoAim,
    &NetworkMessageMissionHeader::diffCameraShake,
    &NetworkMessageMissionHeader::diffUnlimitedSaves,
    &NetworkMessageMissionHeader::diffDeathMessages,
    &NetworkMessageMissionHeader::diffNetStats,
    &NetworkMessageMissionHeader::diffVonID,
};
static_assert(sizeof(DifficultyItems) / sizeof(DifficultyItems[0]) ==
              MissionHeaderMessage::DifficultyFlagCount);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

int32_t LocalPlayerInfoList::TransferMsg(NetworkMessageContext &context) {
  (void)context;
  return TransferResult::Ok;
}

int32_t SquadMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageSquad>(context);
  context.TransferString(m.id, id);
  context.TransferString(m.nick, nick);
  context.TransferString(m.name, name);
  context.TransferString(m.email, email);
  context.TransferString(m.web, web);
  context.TransferString(m.picture, picture);
  context.TransferString(m.title, title);
  return TransferResult::Ok;
}

int64_t ParseIdNumber(const char *id) {
  if (id == nullptr)
    return 0;
  const bool developer = id[0] == 'D' && id[1] == 'E' && id[2] == 'V';
  const char *digit = developer ? id + 3 : id;
  uint64_t value = 0;
  for (; IsDigit(*digit); ++digit) {
    const uint64_t next = uint64_t(*digit - '0');
    if (value > (UINT64_MAX - next) / 10) {
      value = UINT64_MAX;
      break;
    }
    value = value * 10 + next;
  }
  if (!developer)
    return int64_t(value);
  // A developer number too large to negate stays at the most negative value.
  return value > uint64_t(INT64_MAX) ? INT64_MIN : -int64_t(value);
}

int32_t PlayerIdentity::GetNMType(NetworkMessageClass messageClass) const {
  if (messageClass == NMCCreate || messageClass == NMCUpdateGeneric)
    return LoginTypeId;
  if (messageClass == NMCUpdatePosition)
    return UpdateTypeId;
  return NoMessageType;
}

int32_t PlayerIdentity::TransferMsg(NetworkMessageContext &context) {
  if (context.msgClass == NMCUpdatePosition) {
    auto &m = MessageOf<NetworkMessagePlayerUpdate>(context);
    context.TransferValue(m.minPing, minPing);
    context.TransferValue(m.avgPing, avgPing);
    context.TransferValue(m.maxPing, maxPing);
    context.TransferValue(m.minBandwidth, minBandwidth);
    context.TransferValue(m.avgBandwidth, avgBandwidth);
    context.TransferValue(m.maxBandwidth, maxBandwidth);
    context.TransferValue(m.desync, desync);
    context.TransferValue(m.rights, rights);
    return TransferResult::Ok;
  }
  auto &m = MessageOf<NetworkMessageLogin>(context);
  context.TransferValue(m.dpnid, dpnid);
  context.TransferValue(m.playerid, playerid);
  context.TransferString(m.id, id);
  context.TransferString(m.name, name);
  context.TransferString(m.face, face);
  context.TransferString(m.glasses, glasses);
  context.TransferString(m.speaker, speaker);
  context.TransferValue(m.pitch, pitch);
  context.TransferString(m.squad, squad);
  context.TransferString(m.fullname, fullname);
  context.TransferString(m.email, email);
  context.TransferString(m.icq, icq);
  context.TransferString(m.remark, remark);
  context.TransferValue(m.filesCount, filesCount);
  context.TransferValue(m.clientState, clientState);
  context.TransferValue(m.version, version);
  if (!context.sending)
    idNumber = ParseIdNumber(id.Data());
  return TransferResult::Ok;
}

RefString PlayerIdentity::GetName() const {
  if (squadIdentity.IsNull())
    return name;
  return FormatString("%s [%s]", name.Data(), squadIdentity->nick.Data());
}

int32_t MissionHeaderMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageMissionHeader>(context);
  context.TransferString(m.gameType, gameType);
  context.TransferString(m.island, island);
  context.TransferValue(m.name, name);
  context.TransferValue(m.description, description);
  context.TransferString(m.fileName, fileName);
  context.TransferString(m.fileDir, fileDir);
  context.TransferValue(m.fileSizeL, fileSizeL);
  context.TransferValue(m.fileSizeH, fileSizeH);
  context.TransferValue(m.fileCRC, fileCRC);
  context.TransferValue(m.respawn, respawn);
  context.TransferValue(m.respawnDelay, respawnDelay);
  context.TransferValue(m.respawnVehicleDelay, respawnVehicleDelay);
  context.TransferValue(m.teamSwitchEnabled, teamSwitchEnabled);
  context.TransferString(m.diffName, diffName);
  context.TransferValue(m.disabledAI, disabledAI);
  context.TransferValue(m.enableAIDisable, enableAIDisable);
  context.TransferValue(m.aiKills, aiKills);
  context.TransferValue(m.updateOnly, updateOnly);
  context.TransferValue(m.hasMissionParams, hasMissionParams);
  context.TransferValue(m.noCopy, noCopy);
  for (int32_t i = 0; i < DifficultyFlagCount; ++i)
    context.TransferValue(m.*DifficultyItems[i], difficultyFlags[i]);
  context.TransferArray(m.addOns, addOns);
  context.TransferValue(m.estimatedEndTime, estimatedEndTime);
  context.TransferValue(m.titleParam1, titleParam1);
  context.TransferArray(m.valuesParam1, valuesParam1);
  context.TransferArray(m.textsParam1, textsParam1);
  context.TransferValue(m.defValueParam1, defValueParam1);
  context.TransferValue(m.titleParam2, titleParam2);
  context.TransferArray(m.valuesParam2, valuesParam2);
  context.TransferArray(m.textsParam2, textsParam2);
  context.TransferValue(m.defValueParam2, defValueParam2);
  context.TransferArray(m.sizesParamArray, sizesParamArray);
  context.TransferArray(m.textsParamArray, textsParamArray);
  context.TransferArray(m.valuesParamArray, valuesParamArray);
  context.TransferArray(m.titleParamArray, titleParamArray);
  context.TransferArray(m.defaultParamArray, defaultParamArray);
  return TransferResult::Ok;
}
