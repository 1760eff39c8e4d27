// Payload transfers side by side with plain C++ copies of the same fields.
//
// BM_PayloadRoundTrip_*: one iteration builds a payload from the game's data, makes a fresh
// message of its type stamped with the network time and runs the sending transfer (what
// `NetworkComponent::SendMsg` does before it posts), then builds a new payload and runs the
// receiving transfer over that message, and releases both. Object references are resolved
// through a component that finds ids in an std::unordered_map, as the client does.
// The family cases: WaypointCreate (a group's waypoint, with the waypoint's effects nested in
// it, about the size of a mission header) and AddMagazineCargo (a vehicle and a whole magazine).
// BM_PlainStruct_*: the reference: the same fields as a struct of std::string/std::vector
// members (object references as pointers), built from the same data, copied into a new struct
// through `new` and from it into a second one, both deleted.
//
// BM_TransferRefWarm: receiving one object reference whose object already has its tracker
// (the link already tracks it). BM_WeakPtrLockFind: the reference: one
// std::unordered_map::find of the id and std::weak_ptr::lock of the object found. Both run in a
// process that has started a thread, as the server has (see `World`).
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "config/stringtable/stringtable.h"
#include "core/containers/core_statics.h"
#include "core/containers/soft_link.h"
#include "network/component/network_component.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message.h"
#include "network/payload/families/cargo_messages.h"
#include "network/payload/families/group_messages.h"
#include "network/payload/families/magazine.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/message_formats.h"
#include "network/payload/network_object.h"
#include "network/payload/network_transfer.h"

namespace {

// --- Objects and the resolving component ---------------------------------------------------

class BenchObject : public NetworkObject {
public:
  static const ClassToken Token;

  explicit BenchObject(NetworkId id) : _id(id) {}
  int32_t GetNMType(NetworkMessageClass) const override { return NoMessageType; }
  void SetNetworkId(const NetworkId &id) override { _id = id; }
  NetworkId GetNetworkId() const override { return _id; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return false; }
  void SetLocal(bool) override {}
  void DestroyObject() override {}
  int32_t GetObjectSize() const override { return int32_t(sizeof(BenchObject)); }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || NetworkObject::IsKindOf(token);
  }

private:
  NetworkId _id;
};
const ClassToken BenchObject::Token = {"BenchObject"};

uint64_t Key(const NetworkId &id) {
  return (uint64_t(uint32_t(id.creator)) << 32) | uint32_t(id.id);
}

class BenchComponent : public NetworkComponent {
public:
  BenchComponent() : NetworkComponent(nullptr) {}
  const NetworkMessageFormatBase *GetFormat(int32_t) const override { return nullptr; }
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t) const override { return nullptr; }
  NetworkObject *GetObject(const NetworkId &id) override {
    auto found = objects.find(Key(id));
    return found == objects.end() ? nullptr : found->second;
  }
  bool Transmit(int32_t, const NetworkMessageRaw &, int32_t &, int32_t) override { return false; }
  void DisplayDiagnostics() override {}
  void OnSimulate() override {}
  void OnMessage(int32_t, NetworkMessage *, int32_t) override {}
  int32_t ReleaseMessageMemory() override { return 0; }
  const char *GetName() const override { return "Client"; }
  void EnqueueGuaranteed(int32_t, NetworkMessage *, int32_t) override {}
  void EnqueueCommon(int32_t, NetworkMessage *, int32_t) override {}

  std::unordered_map<uint64_t, NetworkObject *> objects;
};

int32_t BenchTime() { return 123456; }

struct World {
  BenchComponent component;
  std::vector<Ref<BenchObject>> objects;
  // The game's own links keep the objects' trackers alive, as in a running game.
  std::vector<SoftLink<BenchObject>> gameLinks;
  // The reference's objects.
  std::unordered_map<uint64_t, std::weak_ptr<int>> weakObjects;
  std::vector<std::shared_ptr<int>> sharedObjects;

  World() {
    // The server runs network threads, so std::shared_ptr counts change atomically there as
    // ours always do; a process that never started a thread lets the standard library count
    // without atomics. One short-lived thread puts the reference in the server's mode.
    std::thread([] {}).join();
    InitCoreStatics();
    InitMessageFormats();
    SetGlobalGameTimeSource(&BenchTime);
    for (int32_t i = 0; i < 1000; ++i) {
      const NetworkId id{2, 100 + i};
      objects.emplace_back(new BenchObject(id));
      component.objects[Key(id)] = objects.back().GetRef();
      gameLinks.emplace_back(objects.back().GetRef());
      sharedObjects.push_back(std::make_shared<int>(i));
      weakObjects[Key(id)] = sharedObjects.back();
    }
  }
};

World &TheWorld() {
  static World *world = new World;
  return *world;
}

// Runs the sending transfer into a fresh message (the send path) and the receiving one into
// `received`; answers the message's time so that nothing is optimised away.
template <class Payload> int32_t RoundTrip(Payload &sent, Payload &received) {
  World &world = TheWorld();
  Ref<NetworkMessage> message = CreateNetworkMessage(sent.GetNMType(NMCCreate));
  message->SetTime(GlobalGameTime());
  NetworkMessageContext sending(message.GetRef(), &world.component, true);
  if (sent.TransferMsg(sending) != 0)
    return -1;
  NetworkMessageContext receiving(message.GetRef(), &world.component, false);
  if (received.TransferMsg(receiving) != 0)
    return -1;
  return message->GetTime();
}

// --- AskForDamage (7 items) ------------------------------------------------------------------

struct DamageData {
  BenchObject *who;
  BenchObject *owner;
  Vector3 modelPos{0.25f, 1.5f, -0.75f};
  float val = 0.35f;
  float valRange = -0.05f;
  RefString ammo{"B_762x51_Tracer_Red"};
  std::string ammoText{"B_762x51_Tracer_Red"};
  Vector3 originDir{0.0f, 0.1f, 0.99f};
};

class AskForDamagePayload : public NetworkSimpleObject {
public:
  int32_t GetNMType(NetworkMessageClass) const override { return 24; }
  int32_t TransferMsg(NetworkMessageContext &context) override {
    auto *message = static_cast<NetworkMessageAskForDamage *>(context.message);
    TransferRef(context, message->who, who);
    TransferRef(context, message->owner, owner);
    context.TransferValue(message->modelPos, modelPos);
    context.TransferValue(message->val, val);
    context.TransferValue(message->valRange, valRange);
    context.TransferString(message->ammo, ammo);
    context.TransferValue(message->originDir, originDir);
    return TransferResult::Ok;
  }

  SoftLink<BenchObject> who;
  SoftLink<BenchObject> owner;
  Vector3 modelPos;
  float val = 0;
  float valRange = 0;
  RefString ammo;
  Vector3 originDir;
};

struct PlainAskForDamage {
  BenchObject *who = nullptr;
  BenchObject *owner = nullptr;
  Vector3 modelPos;
  float val = 0;
  float valRange = 0;
  std::string ammo;
  Vector3 originDir;
};

const DamageData &Damage() {
  static const DamageData data = [] {
    DamageData made;
    made.who = TheWorld().objects[7].GetRef();
    made.owner = TheWorld().objects[8].GetRef();
    return made;
  }();
  return data;
}

void BM_PayloadRoundTrip_AskForDamage(benchmark::State &state) {
  const DamageData &data = Damage();
  for (auto _ : state) {
    AskForDamagePayload sent;
    sent.who = data.who;
    sent.owner = data.owner;
    sent.modelPos = data.modelPos;
    sent.val = data.val;
    sent.valRange = data.valRange;
    sent.ammo = data.ammo;
    sent.originDir = data.originDir;
    AskForDamagePayload received;
    benchmark::DoNotOptimize(RoundTrip(sent, received));
    benchmark::DoNotOptimize(received.owner.GetLink());
  }
}
BENCHMARK(BM_PayloadRoundTrip_AskForDamage);

void BM_PlainStruct_AskForDamage(benchmark::State &state) {
  const DamageData &data = Damage();
  for (auto _ : state) {
    PlainAskForDamage built;
    built.who = data.who;
    built.owner = data.owner;
    built.modelPos = data.modelPos;
    built.val = data.val;
    built.valRange = data.valRange;
    built.ammo = data.ammoText;
    built.originDir = data.originDir;
    auto *message = new PlainAskForDamage(built);
    auto *received = new PlainAskForDamage(*message);
    delete message;
    benchmark::DoNotOptimize(received->owner);
    delete received;
  }
}
BENCHMARK(BM_PlainStruct_AskForDamage);

// --- MissionHeader (every item of the type) --------------------------------------------------

// The items by kind, in no particular order (each transfer is independent).
#define HEADER_STRINGS(X) X(gameType) X(island) X(fileName) X(fileDir) X(diffName)
#define HEADER_LOCALIZED(X) X(name) X(description) X(titleParam1) X(titleParam2)
#define HEADER_INTS(X) X(fileSizeL) X(fileSizeH) X(fileCRC) X(respawn) X(estimatedEndTime)
#define HEADER_FLOATS(X) X(respawnDelay) X(respawnVehicleDelay) X(defValueParam1) X(defValueParam2)
// clang-format off
#define HEADER_BOOLS(X)                                                                          \
  X(teamSwitchEnabled) X(disabledAI) X(enableAIDisable) X(aiKills) X(updateOnly)               \
  X(hasMissionParams) X(noCopy) X(diffArmor) X(diffFriendlyTag) X(diffEnemyTag) X(diffHUD)     \
  X(diffHUDPerm) X(diffHUDWp) X(diffHUDWpPerm) X(diffHUDGroupInfo) X(diffAutoSpot) X(diffMap)  \
  X(diffWeaponCursor) X(diffAutoGuideAT) X(diffClockIndicator) X(diff3rdPersonView)            \
  X(diffUltraAI) X(diffAutoAim) X(diffCameraShake) X(diffUnlimitedSaves)                       \
  X(diffDeathMessages) X(diffNetStats) X(diffVonID)
// clang-format on
#define HEADER_STRING_ARRAYS(X) X(addOns)
#define HEADER_FLOAT_ARRAYS(X)                                                                     \
  X(valuesParam1) X(valuesParam2) X(sizesParamArray) X(valuesParamArray) X(defaultParamArray)
#define HEADER_LOCALIZED_ARRAYS(X)                                                                 \
  X(textsParam1) X(textsParam2) X(textsParamArray) X(titleParamArray)

// The mission's own data the payloads are built from.
struct HeaderData {
  RefString strings[5];
  LocalizedString localized[4];
  AutoArray<RefString> addOns;
  AutoArray<float> floats;
  AutoArray<LocalizedString> texts;
  std::string stdStrings[5];
  std::string stdLocalized[4];
  std::vector<std::string> stdAddOns;
  std::vector<float> stdFloats;
  std::vector<std::string> stdTexts;

  HeaderData() {
    const char *const texts5[] = {"COOP", "Altis", "co08_operation_harvest.Malden",
                                  "mpmissions\\__cur_mp.Malden", "Regular"};
    for (int i = 0; i < 5; ++i) {
      strings[i] = RefString(texts5[i]);
      stdStrings[i] = texts5[i];
    }
    const char *const texts4[] = {"Operation Harvest", "Eight players take the valley back",
                                  "Time of day", "Weather"};
    for (int i = 0; i < 4; ++i) {
      localized[i].text = RefString(texts4[i]);
      stdLocalized[i] = texts4[i];
    }
    const char *const addOnNames[] = {"core_units", "core_weapons", "core_vehicles",
                                      "malden_terrain", "harvest_props"};
    for (const char *addOn : addOnNames) {
      addOns.Add(RefString(addOn));
      stdAddOns.emplace_back(addOn);
    }
    for (float value : {0.0f, 6.0f, 12.0f, 18.0f}) {
      floats.Add(value);
      stdFloats.push_back(value);
    }
    for (const char *text : {"Night", "Morning", "Noon", "Evening"}) {
      LocalizedString item;
      item.text = RefString(text);
      texts.Add(item);
      stdTexts.emplace_back(text);
    }
  }
};

const HeaderData &Header() {
  static const HeaderData data;
  return data;
}

class MissionHeaderPayload : public NetworkSimpleObject {
public:
  int32_t GetNMType(NetworkMessageClass) const override { return 16; }
  int32_t TransferMsg(NetworkMessageContext &context) override {
    auto *message = static_cast<NetworkMessageMissionHeader *>(context.message);
#define TRANSFER_STRING(n) context.TransferString(message->n, n);
#define TRANSFER_VALUE(n) context.TransferValue(message->n, n);
#define TRANSFER_ARRAY(n) context.TransferArray(message->n, n);
    HEADER_STRINGS(TRANSFER_STRING)
    HEADER_LOCALIZED(TRANSFER_VALUE)
    HEADER_INTS(TRANSFER_VALUE)
    HEADER_FLOATS(TRANSFER_VALUE)
    HEADER_BOOLS(TRANSFER_VALUE)
    HEADER_STRING_ARRAYS(TRANSFER_ARRAY)
    HEADER_FLOAT_ARRAYS(TRANSFER_ARRAY)
    HEADER_LOCALIZED_ARRAYS(TRANSFER_ARRAY)
    return TransferResult::Ok;
  }

#define MEMBER_STRING(n) RefString n;
#define MEMBER_LOCALIZED(n) LocalizedString n;
#define MEMBER_INT(n) int32_t n = 0;
#define MEMBER_FLOAT(n) float n = 0;
#define MEMBER_BOOL(n) bool n = false;
#define MEMBER_STRING_ARRAY(n) AutoArray<RefString> n;
#define MEMBER_FLOAT_ARRAY(n) AutoArray<float> n;
#define MEMBER_LOCALIZED_ARRAY(n) AutoArray<LocalizedString> n;
  HEADER_STRINGS(MEMBER_STRING)
  HEADER_LOCALIZED(MEMBER_LOCALIZED)
  HEADER_INTS(MEMBER_INT)
  HEADER_FLOATS(MEMBER_FLOAT)
  HEADER_BOOLS(MEMBER_BOOL)
  HEADER_STRING_ARRAYS(MEMBER_STRING_ARRAY)
  HEADER_FLOAT_ARRAYS(MEMBER_FLOAT_ARRAY)
  HEADER_LOCALIZED_ARRAYS(MEMBER_LOCALIZED_ARRAY)
};

struct PlainLocalized {
  std::string text;
  int kind = 0;
};

struct PlainMissionHeader {
#define PLAIN_STRING(n) std::string n;
#define PLAIN_LOCALIZED(n) PlainLocalized n;
#define PLAIN_STRING_ARRAY(n) std::vector<std::string> n;
#define PLAIN_FLOAT_ARRAY(n) std::vector<float> n;
#define PLAIN_LOCALIZED_ARRAY(n) std::vector<PlainLocalized> n;
  HEADER_STRINGS(PLAIN_STRING)
  HEADER_LOCALIZED(PLAIN_LOCALIZED)
  HEADER_INTS(MEMBER_INT)
  HEADER_FLOATS(MEMBER_FLOAT)
  HEADER_BOOLS(MEMBER_BOOL)
  HEADER_STRING_ARRAYS(PLAIN_STRING_ARRAY)
  HEADER_FLOAT_ARRAYS(PLAIN_FLOAT_ARRAY)
  HEADER_LOCALIZED_ARRAYS(PLAIN_LOCALIZED_ARRAY)
};

// Fills either form from the mission's data: strings, texts and arrays from their lists in
// turn, numbers and flags from a counter.
template <class Header, class Strings, class Localized, class Texts, class MakeText>
void FillHeader(Header &header, const Strings *strings, const Localized *localized,
                const Texts &addOns, const auto &floats, const auto &texts, MakeText makeText) {
  int i = 0;
#define FILL_STRING(n) header.n = strings[i++];
  HEADER_STRINGS(FILL_STRING)
  i = 0;
#define FILL_LOCALIZED(n) header.n = makeText(localized[i++]);
  HEADER_LOCALIZED(FILL_LOCALIZED)
  int32_t counter = 1;
#define FILL_NUMBER(n) header.n = decltype(header.n)(counter++);
#define FILL_BOOL(n) header.n = (counter++ & 1) != 0;
  HEADER_INTS(FILL_NUMBER)
  HEADER_FLOATS(FILL_NUMBER)
  HEADER_BOOLS(FILL_BOOL)
#define FILL_ADDONS(n) header.n = addOns;
#define FILL_FLOATS(n) header.n = floats;
#define FILL_TEXTS(n) header.n = texts;
  HEADER_STRING_ARRAYS(FILL_ADDONS)
  HEADER_FLOAT_ARRAYS(FILL_FLOATS)
  HEADER_LOCALIZED_ARRAYS(FILL_TEXTS)
}

void BM_PayloadRoundTrip_MissionHeader(benchmark::State &state) {
  const HeaderData &data = Header();
  TheWorld();
  for (auto _ : state) {
    MissionHeaderPayload sent;
    FillHeader(sent, data.strings, data.localized, data.addOns, data.floats, data.texts,
               [](const LocalizedString &text) { return text; });
    MissionHeaderPayload received;
    benchmark::DoNotOptimize(RoundTrip(sent, received));
    benchmark::DoNotOptimize(received.textsParamArray.Data());
  }
}
BENCHMARK(BM_PayloadRoundTrip_MissionHeader);

void BM_PlainStruct_MissionHeader(benchmark::State &state) {
  const HeaderData &data = Header();
  std::vector<PlainLocalized> texts;
  for (const std::string &text : data.stdTexts)
    texts.push_back({text, 0});
  for (auto _ : state) {
    PlainMissionHeader built;
    FillHeader(built, data.stdStrings, data.stdLocalized, data.stdAddOns, data.stdFloats, texts,
               [](const std::string &text) {
                 return PlainLocalized{text, 0};
               });
    auto *message = new PlainMissionHeader(built);
    auto *received = new PlainMissionHeader(*message);
    delete message;
    benchmark::DoNotOptimize(received->textsParamArray.data());
    delete received;
  }
}
BENCHMARK(BM_PlainStruct_MissionHeader);

// --- WaypointCreate (a waypoint of type 83 with its effects of type 178 nested) --------------

// A remote object of the class `Base` that answers only its network id.
template <class Base> class BenchRemote : public Base {
public:
  explicit BenchRemote(NetworkId id) : _id(id) {}
  int32_t GetNMType(NetworkMessageClass) const override { return Base::NoMessageType; }
  void SetNetworkId(const NetworkId &id) override { _id = id; }
  NetworkId GetNetworkId() const override { return _id; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return false; }
  void SetLocal(bool) override {}
  void DestroyObject() override {}
  int32_t GetObjectSize() const override { return int32_t(sizeof(BenchRemote)); }

private:
  NetworkId _id;
};
using BenchGroup = BenchRemote<AIGroup>;
using BenchVehicle = BenchRemote<EntityAI>;

// The objects the family payloads name, kept alive and linked by the game as the others are.
struct FamilyObjects {
  Ref<BenchGroup> group{new BenchGroup(NetworkId{2, 5000})};
  Ref<BenchVehicle> vehicle{new BenchVehicle(NetworkId{2, 5001})};
  SoftLink<AIGroup> groupLink{group.GetRef()};
  SoftLink<EntityAI> vehicleLink{vehicle.GetRef()};
  // The magazine type the receiver's bank finds by name.
  Ref<MagazineType> magazineType{new MagazineType(RefString("30Rnd_556x45_Stanag"))};

  FamilyObjects() {
    World &world = TheWorld();
    world.component.objects[Key(group->GetNetworkId())] = group.GetRef();
    world.component.objects[Key(vehicle->GetNetworkId())] = vehicle.GetRef();
    MagazineTypeBank::SetLookup([](const RefString &) { return Family().magazineType; });
  }
  static FamilyObjects &Family() {
    static FamilyObjects *objects = new FamilyObjects;
    return *objects;
  }
};

struct PlainEffects {
  std::string condition, sound, voice, soundEnv, soundDet, track;
  int32_t titleType = 0;
  int32_t titleEffect = 0;
  std::string title;
};

struct PlainWaypoint {
  Vector3 position;
  float placement = 0;
  float completitionRadius = 0;
  int32_t id = -1, idObject = -1, housePos = -1, type = 1, combatMode = -1, formation = -1;
  int32_t speed = 0, combat = 0;
  float timeoutMin = 0, timeoutMid = 0, timeoutMax = 0;
  std::string description, expCond, expActiv, script;
  int32_t showWP = 1;
  std::vector<int32_t> synchronizations;
  PlainEffects effects;
  bool visible = true;
};

struct PlainWaypointCreate {
  AIGroup *group = nullptr;
  int32_t index = 0;
  PlainWaypoint waypoint;
};

// The mission's waypoint both forms are built from.
struct WaypointData {
  RefString texts[10];
  std::string stdTexts[10];
  AutoArray<int32_t> synchronizations;
  std::vector<int32_t> stdSynchronizations;

  WaypointData() {
    const char *const values[] = {"Clear the village and hold until the convoy has passed",
                                  "({alive _x} count units group this) < 3",
                                  "[group this] execVM \"waypointDone.sqf\"",
                                  "scripts\\wp_hold.sqs",
                                  "!isNil \"convoyPassed\" && {convoyPassed}",
                                  "AlarmSiren",
                                  "Radio_Hold",
                                  "Forest",
                                  "Track07",
                                  "HOLD POSITION"};
    for (int i = 0; i < 10; ++i) {
      texts[i] = RefString(values[i]);
      stdTexts[i] = values[i];
    }
    for (int32_t sync : {2, 5, 11}) {
      synchronizations.Add(sync);
      stdSynchronizations.push_back(sync);
    }
  }
};

const WaypointData &Waypoint() {
  static const WaypointData data;
  return data;
}

// Fills either form of a waypoint from the mission's data.
template <class Record, class Texts, class Syncs>
void FillWaypoint(Record &w, const Texts *texts, const Syncs &synchronizations) {
  w.position = Vector3(2412.5f, 31.25f, 5120.75f);
  w.placement = 15;
  w.completitionRadius = 25;
  w.id = 7;
  w.idObject = 120345;
  w.housePos = 2;
  w.type = 5;
  w.combatMode = 3;
  w.formation = 2;
  w.speed = 1;
  w.combat = 3;
  w.timeoutMin = 30;
  w.timeoutMid = 60;
  w.timeoutMax = 90;
  w.description = texts[0];
  w.expCond = texts[1];
  w.expActiv = texts[2];
  w.script = texts[3];
  w.showWP = 1;
  w.synchronizations = synchronizations;
  w.effects.condition = texts[4];
  w.effects.sound = texts[5];
  w.effects.voice = texts[6];
  w.effects.soundEnv = texts[7];
  w.effects.soundDet = texts[5];
  w.effects.track = texts[8];
  w.effects.titleType = 1;
  w.effects.titleEffect = 2;
  w.effects.title = texts[9];
  w.visible = true;
}

void BM_PayloadRoundTrip_WaypointCreate(benchmark::State &state) {
  const WaypointData &data = Waypoint();
  FamilyObjects &family = FamilyObjects::Family();
  for (auto _ : state) {
    WaypointCreateMessage sent;
    sent.group = family.group.GetRef();
    sent.index = 4;
    FillWaypoint(sent.waypoint, data.texts, data.synchronizations);
    WaypointCreateMessage received;
    benchmark::DoNotOptimize(RoundTrip(sent, received));
    benchmark::DoNotOptimize(received.waypoint.effects.title.Data());
  }
}
BENCHMARK(BM_PayloadRoundTrip_WaypointCreate);

void BM_PlainStruct_WaypointCreate(benchmark::State &state) {
  const WaypointData &data = Waypoint();
  FamilyObjects &family = FamilyObjects::Family();
  for (auto _ : state) {
    PlainWaypointCreate built;
    built.group = family.group.GetRef();
    built.index = 4;
    FillWaypoint(built.waypoint, data.stdTexts, data.stdSynchronizations);
    auto *message = new PlainWaypointCreate(built);
    auto *received = new PlainWaypointCreate(*message);
    delete message;
    benchmark::DoNotOptimize(received->waypoint.effects.title.data());
    delete received;
  }
}
BENCHMARK(BM_PlainStruct_WaypointCreate);

// --- AddMagazineCargo (a whole magazine of type 113 nested) -----------------------------------

struct PlainMagazine {
  std::string type;
  int32_t ammo = 0, burstLeft = 0;
  float reload = 0, reloadDuration = 0, reloadMagazine = 0, reloadMagazineTotal = 0;
  int32_t creator = 0, id = 0;
};

struct PlainAddMagazineCargo {
  EntityAI *vehicle = nullptr;
  std::unique_ptr<PlainMagazine> magazine;

  PlainAddMagazineCargo() = default;
  PlainAddMagazineCargo(const PlainAddMagazineCargo &other)
      : vehicle(other.vehicle),
        magazine(other.magazine ? new PlainMagazine(*other.magazine) : nullptr) {}
};

template <class Magazine> void FillMagazine(Magazine &magazine) {
  magazine.ammo = 27;
  magazine.burstLeft = 3;
  magazine.reload = 0.125f;
  magazine.reloadDuration = 0.1f;
  magazine.reloadMagazine = 0;
  magazine.reloadMagazineTotal = 2.5f;
  magazine.creator = 2;
  magazine.id = 48213;
}

void BM_PayloadRoundTrip_AddMagazineCargo(benchmark::State &state) {
  FamilyObjects &family = FamilyObjects::Family();
  for (auto _ : state) {
    AddMagazineCargoMessage sent;
    sent.vehicle = LockedObjectLink(family.vehicle.GetRef());
    sent.magazine = new Magazine(family.magazineType.GetRef());
    FillMagazine(*sent.magazine);
    AddMagazineCargoMessage received;
    benchmark::DoNotOptimize(RoundTrip(sent, received));
    benchmark::DoNotOptimize(received.magazine.GetRef());
  }
}
BENCHMARK(BM_PayloadRoundTrip_AddMagazineCargo);

void BM_PlainStruct_AddMagazineCargo(benchmark::State &state) {
  FamilyObjects &family = FamilyObjects::Family();
  const std::string type = family.magazineType->GetName().Data();
  for (auto _ : state) {
    PlainAddMagazineCargo built;
    built.vehicle = family.vehicle.GetRef();
    built.magazine.reset(new PlainMagazine);
    built.magazine->type = type;
    FillMagazine(*built.magazine);
    auto *message = new PlainAddMagazineCargo(built);
    auto *received = new PlainAddMagazineCargo(*message);
    delete message;
    benchmark::DoNotOptimize(received->magazine.get());
    delete received;
  }
}
BENCHMARK(BM_PlainStruct_AddMagazineCargo);

// --- One warm reference -------------------------------------------------------------------------

void BM_TransferRefWarm(benchmark::State &state) {
  World &world = TheWorld();
  NetworkMessageContext receiving(nullptr, &world.component, false);
  SoftLink<BenchObject> link(world.objects[0].GetRef());
  int32_t i = 0;
  for (auto _ : state) {
    NetworkId id{2, 100 + (i++ & 511)};
    TransferRef(receiving, id, link);
    benchmark::DoNotOptimize(link.GetTracker());
  }
}
BENCHMARK(BM_TransferRefWarm);

void BM_WeakPtrLockFind(benchmark::State &state) {
  World &world = TheWorld();
  std::shared_ptr<int> held = world.sharedObjects[0];
  int32_t i = 0;
  for (auto _ : state) {
    NetworkId id{2, 100 + (i++ & 511)};
    auto found = world.weakObjects.find(Key(id));
    held = found->second.lock();
    benchmark::DoNotOptimize(held.get());
  }
}
BENCHMARK(BM_WeakPtrLockFind);

} // namespace
