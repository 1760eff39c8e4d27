// What the client component needs of the game above it (the World and its entity lists, the AI
// centers, world loading, the mission template and editor, the engine, the landscape, the
// in-game UI, the chat list and the user profile): one interface of seams that those
// subsystems install at start-up. Every body here is the least behaviour (nothing, or the
// neutral answer stated); the comment of each names the subsystem that replaces it. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/messages/network_id.h"

class AIBrain;
class AIGroup;
class AITeamMember;
class AIUnit;
class EntityAI;
class GameDataNamespace;
class GameVarSpace;
class GameValue;
class NetworkObject;
class Person;
class RadioChannel;
class SoundPars;
struct GameTypeType;
struct NetworkSentence;
using RadioSentence = NetworkSentence;

// A unit whose person a player plays: the player and the person's object.
struct ClientPlayedPerson {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t player = 0;
  Person *person = nullptr;
};

// One AI side as the hosting client sends it after loading: the objects in sending order (per
// group: each unit, its subgroup, the group; the center last) and the units played by players.
struct ClientCenterObjects {
  AutoArray<NetworkObject *> objects;
  AutoArray<ClientPlayedPerson> players;
};

// The entries "face", "glasses", "speaker" and "pitch" of the class "Identity" of the current
// user's profile; each missing one (or all, when the profile cannot be read) takes the profile
// screen's default: "Default", "None", none and 1.
void ReadProfileIdentity(RefString &face, RefString &glasses, RefString &speaker, float &pitch);

class IClientGameServices {
public:
  virtual ~IClientGameServices() = default;

  // --- World simulation (subsystem 31)
  // Empties the World's list of client camera position objects. Here: no list, nothing.
  virtual void ClearCameraPositions() {}
  // `World::GetCenter` (side 0 West .. 3 Civilian, 7 Logic): true when the side has an AI
  // center, with its objects. Here: no center, false.
  virtual bool GetCenter(int32_t side, ClientCenterObjects &out) {
    (void)side, (void)out;
    return false;
  }
  // The entities of the World's lists in the World's order, each followed by its turrets. Here:
  // none.
  virtual void CollectEntities(AutoArray<NetworkObject *> &out) { (void)out; }
  // The World's agents (team members), sent through the network manager, and those played by
  // players. Here: none.
  virtual void SendAgents(AutoArray<ClientPlayedPerson> &played) { (void)played; }
  // Resets the World's player, camera and side links for a new network game. Here: nothing.
  virtual void PrepareNetworkGame() {}
  // `World::GetRealPlayer`: the person this machine's player plays. Here: none.
  virtual Person *GetRealPlayer() { return nullptr; }

  // --- World load and save (subsystem 32)
  // `World::SwitchLandscape`: switches the World to the island. Here: nothing.
  virtual void SwitchLandscape(const RefString &worldName) { (void)worldName; }
  // `World::StartLoadProgress` with the mission's "onLoadMission" text, and its finish. Here:
  // nothing.
  virtual void StartLoadProgress(const RefString &text) { (void)text; }
  virtual void FinishLoadProgress() {}
  // `World::ActivateAddons` with the template's addons for the island. Here: nothing.
  virtual void ActivateMissionAddons(const RefString &island) { (void)island; }

  // --- AI center and statistics (subsystem 33)
  // The group structure check of the side's center (" - group with no center", " - group from
  // another center" reported by it). Here: consistent, true.
  virtual bool CheckCenterStructure(int32_t side) {
    (void)side;
    return true;
  }

  // --- Start-up and main loop (subsystem 5)
  // `SetBaseDirectory` with reset: clears the World, the landscape and the script state and
  // selects no campaign. Here: nothing.
  virtual void ClearWorldForMission() {}
  // `SetMission` / `SetMissionFromBank` (bank null or empty: from the folder). Here: nothing.
  virtual void SelectMission(const RefString &world, const RefString &mission,
                             const RefString &folder, const RefString &bank,
                             const RefString &displayName) {
    (void)world, (void)mission, (void)folder, (void)bank, (void)displayName;
  }
  // The program's current mission file name. Here: nothing.
  virtual void SetMissionFileName(const RefString &name) { (void)name; }

  // --- Mission templates (subsystem 39) and the mission editor (subsystem 50)
  // `ArcadeTemplate::Clear`. Here: nothing.
  virtual void ClearMissionTemplate() {}
  // `ParseMission`: the current mission file into the template. Here: nothing parsed, false.
  virtual bool ParseMission() { return false; }
  // The template's name when it is not valid (empty: valid). Here: empty.
  virtual RefString InvalidTemplateName() { return RefString(); }
  // Empties the global marker list and copies the template's markers into it. Here: nothing.
  virtual void CopyTemplateMarkers() {}
  // The text the template's intel gives when the last warning text is empty. Here: empty.
  virtual RefString IntelText() { return RefString(); }

  // --- Engine (subsystem 12)
  // The engine's mission-asked notification. Here (as in the dummy engine): nothing.
  virtual void MissionAsked() {}

  // --- Terrain and landscape grid (subsystem 16)
  // The static landscape object of the id (creator 1). Here: none. The landscape decodes the id
  // with unsigned fields and checks cell and index against its grid.
  virtual NetworkObject *FindLandscapeObject(const NetworkId &id) {
    (void)id;
    return nullptr;
  }

  // --- User actions and in-game UI (subsystem 43)
  // Puts the in-game interface back into its starting state. Here: nothing.
  virtual void ResetInGameUI() {}

  // --- Command menus and chat (subsystem 44)
  // `ChatList::AddLine`: a line of the channel under the sender's name. Here: nothing.
  virtual void AddChatLine(int32_t channel, const RefString &name, const RefString &text) {
    (void)channel, (void)name, (void)text;
  }

  // --- Front-end screens (subsystem 49)
  // `CurrentVoiceMask`: the user's voice mask name (profile entry "mask"). Here: empty.
  virtual RefString CurrentVoiceMask() { return RefString(); }

  // --- Session control (i62b): units, statistics rows and camera birds of the players
  // A person's unit as the selection of a player needs it.
  struct UnitLinks {
    // The person's brain; null for none.
    NetworkObject *brain = nullptr;
    bool brainDead = false;
    // The role the brain fills (-1: none).
    int32_t roleIndex = -1;
    // The vehicle the unit is in, its subgroup and that subgroup's group; null for none.
    NetworkObject *vehicle = nullptr;
    NetworkObject *subgroup = nullptr;
    NetworkObject *group = nullptr;
  };
  // The unit of the person (unit AI, subsystem 36): false when it has no brain. Here: false.
  virtual bool GetUnitLinks(Person *person, UnitLinks &out) {
    (void)person, (void)out;
    return false;
  }
  // The World's player becomes the person (World simulation, 31). Here: nothing.
  virtual void SetWorldPlayer(Person *person) { (void)person; }
  // The position of the first entity of the first non-empty of the World's four entity lists
  // (31): false when all are empty. Here: false.
  virtual bool FirstEntityPosition(Vector3 &out) {
    (void)out;
    return false;
  }
  // The unit's role index (unit AI, 36). Here: nothing.
  virtual void SetUnitRoleIndex(AIUnit *unit, int32_t roleIndex) { (void)unit, (void)roleIndex; }
  // The player takes the unit `to` over from `from` (soldiers 22, unit AI 36): only when `from`
  // has a brain and `to` has a brain in life state 0, 4 or 5, is not destroyed and is no
  // player's; then `to` gets the player as its remote player, loses bit 0x10 of its disabled AI
  // flags and takes the larger of the experience and initial experience of `from`. Whether it
  // did. Here: no brains, false.
  virtual bool HandOverUnit(int32_t player, Person *from, Person *to) {
    (void)player, (void)from, (void)to;
    return false;
  }
  // The first multiplayer statistics row of the player gets role -1 (AI statistics, 33): the
  // row, to be sent, or null. Here: no rows, null.
  virtual NetworkObject *ClearStatisticsRole(int32_t player) {
    (void)player;
    return nullptr;
  }
  // The first camera bird in the World's entity lists whose remote player is the player (31),
  // and its removal from the World. Here: none.
  virtual NetworkObject *FindPlayerBird(int32_t player) {
    (void)player;
    return nullptr;
  }
  virtual void RemoveFromWorld(NetworkObject *object) { (void)object; }

  // --- Login identity and mission header (i63b)
  // `CurrentUserIdentity` (front-end screens, subsystem 49): the current user's face, glasses,
  // speaker and voice pitch. Here: read from the profile (`ReadProfileIdentity`).
  virtual void CurrentUserIdentity(RefString &face, RefString &glasses, RefString &speaker,
                                   float &pitch) {
    ReadProfileIdentity(face, glasses, speaker, pitch);
  }
  // The in-game UI's custom radio sounds (subsystem 43): file names below the profile's
  // "sound\" folder, at most 10. Here, as always on the dedicated server: none.
  virtual void CustomRadioSounds(AutoArray<RefString> &out) { (void)out; }
  // `World::ActivateAddons` (World load and save, subsystem 32) with the mission header's addon
  // names and island. Here: nothing.
  virtual void ActivateAddons(const AutoArray<RefString> &addons, const RefString &island) {
    (void)addons, (void)island;
  }
  // The difficulty of a mission header (difficulty settings, subsystem 48): the current
  // difficulty becomes the default one, then the level whose name equals the text (ASCII case
  // ignored); false when no level has that name (the default stays). Here: no table, nothing
  // changes, true.
  virtual bool SelectDifficulty(const RefString &name) {
    (void)name;
    return true;
  }

  // --- Chat and radio, shared variables, administration (i64b)
  // `ChatList::Add` (command menus and chat, subsystem 44): a line labelled from the sending
  // unit and the channel (no label without a unit). Here: `AddChatLine` without a name.
  virtual void ChatListAdd(int32_t channel, AIBrain *sender, const RefString &text,
                           bool highlighted, bool alwaysShown);
  // `ChatList::AddLine` (44): a line under a ready label. Here: `AddChatLine`.
  virtual void ChatListAddLine(int32_t channel, const RefString &label, const RefString &text,
                               bool highlighted, bool alwaysShown);
  // The chat sound: `SoundScene::OpenAndPlay2D` with the sound's volume and frequency, kind 2
  // and the interface flag, then `SoundScene::AddSound` (sound, 30). Here: no sound, nothing.
  virtual void PlayChatSound(const SoundPars &sound) { (void)sound; }
  // The brain of a person and the person of a brain (unit AI, 36). Here: none.
  virtual AIBrain *GetPersonBrain(Person *person) { return (void)person, nullptr; }
  virtual Person *GetBrainPerson(AIBrain *brain) { return (void)brain, nullptr; }
  // `Person::GetName` (soldiers, 22). Here: empty.
  virtual RefString GetPersonName(Person *person) { return (void)person, RefString(); }
  // `AIBrain::GetRadioChannel` for the numbers 0 to 5: the World's global channel (31), the
  // side and command channels of the group's center (33), the group's channel (34), the
  // vehicle's (24), the person's direct channel (23). Here: none.
  virtual RadioChannel *GetRadioChannel(AIBrain *brain, int32_t channel) {
    return (void)brain, (void)channel, nullptr;
  }
  // `RadioSentence::Say` on the channel with the sender's speaker, placed at the sender's
  // person when the channel plays in 3D (radio protocol, 37). Here: nothing.
  virtual void SayRadioSentence(RadioChannel *channel, AIBrain *sender,
                                const RadioSentence &sentence);
  // `RadioChannel::SayWave` (37): the wave played as a transmission of the sender, with its
  // chat line. Here: nothing.
  virtual void SayRadioWave(RadioChannel *channel, const RefString &wave, AIBrain *sender,
                            const RefString &senderName, const RefString &speakerName,
                            float duration);
  // The World's mission namespace (World simulation, 31). Here: the World's, when there is one.
  virtual GameDataNamespace *MissionNamespace();
  // The object, group or team member a script value of type OBJECT, GROUP or TEAM_MEMBER refers
  // to (`ValueToObject`, `ValueToGroup`, `ValueToTeamMember`, script commands 41); null for
  // none. Here: none.
  virtual NetworkObject *ValueToNetworkObject(const GameValue &value);
  // A value of the type (OBJECT, GROUP or TEAM_MEMBER) referring to the thing, the null thing
  // of the type for null (41). Here: no value.
  virtual GameValue NetworkObjectToValue(const GameTypeType *type, NetworkObject *object);
  // The variable space of a group (34) and of a team member (36). Here: none.
  virtual GameVarSpace *GetGroupVars(AIGroup *group) { return (void)group, nullptr; }
  virtual GameVarSpace *GetTeamMemberVars(AITeamMember *member) { return (void)member, nullptr; }
  // Replaces the vehicle's handler texts of the multiplayer event 0..2 (armed entities, 19).
  // Here: nothing.
  virtual void SetMPEventHandlers(EntityAI *vehicle, int32_t event,
                                  const AutoArray<RefString> &handlers);
  // `EntityAI::RunMPEventHandlers` (19): every handler text of the event, in order. Here:
  // nothing.
  virtual void RunMPEventHandlers(EntityAI *vehicle, int32_t event, const GameValue &parameters);
  // The difficulty levels (difficulty settings, 48): the name of the level ("" for none) and
  // the index of the current one. Here: "" and 0.
  virtual RefString DifficultyName(int32_t index) { return (void)index, RefString(); }
  virtual int32_t CurrentDifficulty() { return 0; }
  // Network command 26: the game clock takes the date and time of the content, then lighting
  // and scene settings are recomputed when the World has its lighting (clock 17, engine 12,
  // scene 14). Here: nothing.
  virtual void SetGameClock(const uint8_t *content, int32_t size) { (void)content, (void)size; }
};

// The installed services (not owned); null restores the neutral ones above.
void SetClientGameServices(IClientGameServices *services);
IClientGameServices &GetClientGameServices();
