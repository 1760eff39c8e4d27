// The records of players, squads and the mission header that a network component keeps, and
// the payloads that carry them: the identity (login type 7, statistics type 123), the squad
// (type 9) and the mission header (type 16). They live with the component because it holds
// them by value; the squad checks, the pending identities and the file payloads are built on
// them in network/payload. Main thread.
#pragma once

#include <cstdint>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "network/messages/network_simple_object.h"

// One local player of an online service (the records of type 241).
struct LocalPlayerInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int64_t xuid = 0;
  int32_t xuidFlags = 0;
  bool signedToLive = false;
};

// Type 242: this program neither sends nor reads it; the list transfers nothing.
class LocalPlayerInfoList : public NetworkSimpleObject, public AutoArray<LocalPlayerInfo> {
public:
  static constexpr int32_t TypeId = 242;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;
};

// Type 9: a squad as its description names it. `id` (the address of the description) is the
// squad's key everywhere.
class SquadMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 9;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString id;
  // The squad's short tag, shown after a member's name.
  RefString nick;
  RefString name;
  RefString email;
  RefString web;
  // The picture's file name, relative to the description's folder.
  RefString picture;
  RefString title;
};

// A squad kept by a component, shared by the squad list and its members' identities.
class SquadIdentity : public RefCount, public SquadMessage {};

// The numeric form of a player id: "DEV" (exact case) and digits give the negated number (at
// least INT64_MIN); otherwise the leading decimal digits as an unsigned 64-bit number that
// saturates at UINT64_MAX instead of wrapping (its bits kept in the signed result); no leading
// digit gives 0.
int64_t ParseIdNumber(const char *id);

// The identity of one player and the payload of the login (type 7, class -1 or 0) and of the
// statistics update (type 123, class 1). Copies share the strings and the squad.
class PlayerIdentity : public NetworkSimpleObject {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  static constexpr int32_t LoginTypeId = 7;
  static constexpr int32_t UpdateTypeId = 123;

  // Class 1 gives 123, the default class 7, any other none.
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Class 1: the eight statistics; otherwise the login items (and `idNumber` derived from `id`
  // when reading). Always `TransferResult::Ok`.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The name, followed by " [" the squad's nick "]" when the player has a squad.
  RefString GetName() const;

  // The player's id in the transport session; 2 is the server's own client.
  int32_t dpnid = 0;
  int32_t playerid = 0;
  int64_t idNumber = 0;
  LocalPlayerInfoList localPlayerInfoList;
  // The voice channel's IPv4 socket address (family 2, port, address, 8 zero bytes).
  uint8_t voiceAddress[16] = {};
  // How the client reaches this player's voice: 0 not yet, 1 directly, 2 through NAT
  // negotiation; kept by the client, never sent.
  int32_t voiceConnection = 0;
  RefString id;
  RefString name;
  // "custom" means a face image the player supplies.
  RefString face;
  RefString glasses;
  RefString speaker;
  float pitch = 0;
  // The checked squad, or null.
  Ref<SquadIdentity> squadIdentity;
  // The address of the squad description; empty for none.
  RefString squad;
  RefString fullname;
  RefString email;
  RefString icq;
  RefString remark;
  int32_t filesCount = 0;
  bool kickPending = false;
  // Milliseconds of the global tick at which the server drops the player.
  int32_t kickTime = 0;
  int32_t clientState = 0;
  // Program version times 100.
  int32_t version = 0;
  int32_t minPing = 0;
  int32_t avgPing = 0;
  int32_t maxPing = 0;
  int32_t minBandwidth = 0;
  int32_t avgBandwidth = 0;
  int32_t maxBandwidth = 0;
  int32_t desync = 0;
  int32_t rights = 0;
  // Copied with the identity; nothing reads it.
  int32_t reserved = 0;
};

// Type 16: which mission the server runs. The 21 difficulty switches ("diffArmor" to
// "diffVonID") are kept as one array in the order of the difficulty options.
class MissionHeaderMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 16;
  static constexpr int32_t DifficultyFlagCount = 21;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString gameType;
  RefString island;
  LocalizedString name;
  LocalizedString description;
  RefString fileName;
  // May begin with "$" (the receiver's user folder).
  RefString fileDir;
  // The mission file's size: low and high 32 bits (the server sends 0 as high part).
  int32_t fileSizeL = 0;
  int32_t fileSizeH = 0;
  // `FileCRC` of the mission file.
  int32_t fileCRC = 0;
  int32_t respawn = 0;
  float respawnDelay = 0;
  float respawnVehicleDelay = 0;
  bool teamSwitchEnabled = false;
  RefString diffName;
  bool disabledAI = false;
  bool enableAIDisable = false;
  bool aiKills = false;
  bool updateOnly = false;
  bool hasMissionParams = false;
  bool noCopy = false;
  bool difficultyFlags[DifficultyFlagCount] = {};
  AutoArray<RefString> addOns;
  int32_t estimatedEndTime = 0;
  LocalizedString titleParam1;
  AutoArray<float> valuesParam1;
  AutoArray<LocalizedString> textsParam1;
  float defValueParam1 = 0;
  LocalizedString titleParam2;
  AutoArray<float> valuesParam2;
  AutoArray<LocalizedString> textsParam2;
  float defValueParam2 = 0;
  // One entry per further parameter: its number of values.
  AutoArray<float> sizesParamArray;
  // The value texts and values of all further parameters, one after the other.
  AutoArray<LocalizedString> textsParamArray;
  AutoArray<float> valuesParamArray;
  AutoArray<LocalizedString> titleParamArray;
  AutoArray<float> defaultParamArray;
};

// The header of the current mission, as a component keeps it.
class MissionHeader : public MissionHeaderMessage {};
