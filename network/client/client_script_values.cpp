#include "network/client/client_script_values.h"

#include <cstring>

#include "config/archive/param_archive.h"
#include "core/containers/locked_object_link.h"
#include "core/log/frame_functions.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "network/client/client_game_services.h"
#include "network/component/network_component.h"
#include "network/payload/families/world_classes.h"
#include "script/game_state.h"
#include "script/game_value.h"
#include "script/game_variable.h"

namespace {

GameState *ScriptState = nullptr;

// The three reference kinds: their payload is a network id.
enum class ReferenceKind : uint8_t { None, Object, Group, TeamMember };

ReferenceKind KindOf(const GameState &state, const GameTypeType *type) {
  if (type == nullptr)
    return ReferenceKind::None;
  if (type == state.FindType("OBJECT"))
    return ReferenceKind::Object;
  if (type == state.FindType("GROUP"))
    return ReferenceKind::Group;
  if (type == state.FindType("TEAM_MEMBER"))
    return ReferenceKind::TeamMember;
  return ReferenceKind::None;
}

// The thing of the id when it is of the kind; null otherwise.
NetworkObject *ResolveReference(NetworkComponent *component, ReferenceKind kind,
                                const NetworkId &id) {
  if (component == nullptr || id.creator == 0)
    return nullptr;
  NetworkObject *object = component->GetObject(id);
  switch (kind) {
  case ReferenceKind::Object:
    return DynCast<Object>(object);
  case ReferenceKind::Group:
    return DynCast<AIGroup>(object);
  case ReferenceKind::TeamMember:
    return DynCast<AITeamMember>(object);
  case ReferenceKind::None:
    break;
  }
  return nullptr;
}

void WriteInt32(QOStream &out, int32_t value) {
  const uint32_t bits = uint32_t(value);
  const uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                            uint8_t(bits >> 24)};
  out.Write(bytes, 4);
}

int32_t ReadInt32(const uint8_t *data) {
  return int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                 uint32_t(data[3]) << 24);
}

// The value's payload in the configuration-tree form of a saving archive; true when the value
// saved itself without an error and the tree was written.
bool EncodeArchived(GameState &state, const GameValue &value, QOStream &out) {
  GameData *data = value.GetData();
  if (data == nullptr)
    return false;
  ParamArchiveSave archive(ScriptValueArchiveVersion, &state);
  const int32_t error = data->Serialize(archive);
  QOStrStream tree;
  if (!archive.Save(tree, true) || tree.HasFailed())
    return false;
  if (tree.GetLength() > 0)
    out.Write(tree.GetData(), tree.GetLength());
  return error == 0;
}

// The value of the type loaded from the configuration tree in the bytes; false (and `value`
// unchanged) when the tree cannot be read or the value fails to load in either pass.
bool DecodeArchived(GameState &state, const GameTypeType *type, const uint8_t *data, int32_t size,
                    GameValue &value) {
  GameValue created = state.CreateGameValue(GameType(type));
  GameData *block = created.GetData();
  if (block == nullptr)
    return false;
  QIStrStream in(data, size);
  ParamArchiveLoad archive;
  if (!archive.Load(in, true))
    return false;
  archive.SetParams(&state);

  // Values that name globals resolve them in the mission's namespace while they load; the
  // previous namespace is held meanwhile and comes back afterwards.
  Ref<GameDataNamespace> namespaces(GetClientGameServices().MissionNamespace());
  state.SwapNamespace(namespaces);
  archive.SetPass(1);
  bool loaded = block->Serialize(archive) == 0;
  if (loaded) {
    archive.SetPass(2);
    loaded = block->Serialize(archive) == 0;
  }
  state.SwapNamespace(namespaces);
  if (!loaded) {
    ParamArchive::CancelError();
    return false;
  }
  value = created;
  return true;
}

} // namespace

void SetClientScriptState(GameState *state) { ScriptState = state; }

GameState *GetClientScriptState() { return ScriptState; }

bool EncodeScriptValue(const GameValue &value, QOStream &out) {
  GameState *state = ScriptState;
  const GameType type = value.GetType();
  if (state == nullptr || type.IsEmpty() || type.MemberCount() != 1) {
    ReportLog("Transfer of uninitialized variables is not supported");
    return false;
  }
  const GameTypeType *single = type.Member(0);
  const char *name = single->name != nullptr ? single->name : "";
  const int32_t length = int32_t(strlen(name));
  WriteInt32(out, length);
  out.Write(name, length);

  if (single == &GTypeScalar) {
    const float number = value.GetScalar();
    uint32_t bits = 0;
    memcpy(&bits, &number, 4);
    WriteInt32(out, int32_t(bits));
    return true;
  }
  if (single == &GTypeBool) {
    const uint8_t flag = value.GetBool() ? 1 : 0;
    out.Write(&flag, 1);
    return true;
  }
  if (single == &GTypeString) {
    const RefString text = value.GetString();
    if (text.GetLength() > 0)
      out.Write(text.Data(), text.GetLength());
    return true;
  }
  if (KindOf(*state, single) != ReferenceKind::None) {
    NetworkId id;
    if (NetworkObject *object = GetClientGameServices().ValueToNetworkObject(value)) {
      // Held while its id is read: the value's link may be the last hold on it.
      LockedObjectLink hold(object);
      id = object->GetNetworkId();
    }
    WriteInt32(out, id.creator);
    WriteInt32(out, id.id);
    return true;
  }
  return EncodeArchived(*state, value, out);
}

bool EncodeScriptValue(const GameValue &value, AutoArray<uint8_t> &out) {
  QOStrStream stream;
  if (!EncodeScriptValue(value, stream) || stream.HasFailed())
    return false;
  out.Copy(reinterpret_cast<const uint8_t *>(stream.GetData()), stream.GetLength());
  return true;
}

bool DecodeScriptValue(const uint8_t *data, int32_t size, NetworkComponent *component,
                       GameValue &value) {
  GameState *state = ScriptState;
  if (state == nullptr)
    return false;
  if (data == nullptr || size < 0)
    size = 0;
  // Bytes missing at the end read as 0xFF, so a length cut short is -1 or far too large. The
  // length is checked against what follows before anything is made of it; -1 is the name-less
  // type (which no type is).
  uint8_t head[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (size > 0)
    memcpy(head, data, size_t(size < 4 ? size : 4));
  const int32_t length = ReadInt32(head);
  int32_t pos = size < 4 ? size : 4;
  if (length < -1 || length > size - pos)
    return false;
  const int32_t nameLength = length < 0 ? 0 : length;
  const RefString name(reinterpret_cast<const char *>(data + pos), nameLength);
  pos += nameLength;
  const GameTypeType *type = nameLength > 0 && int32_t(strlen(name.Data())) == nameLength
                                 ? state->FindType(name.Data())
                                 : nullptr;
  if (type == nullptr) {
    ReportLog("Unknown variable type %s", name.Data());
    return false;
  }
  const uint8_t *payload = data + pos;
  const int32_t left = size - pos;

  if (type == &GTypeScalar) {
    if (left < 4)
      return false;
    const uint32_t bits = uint32_t(ReadInt32(payload));
    float number = 0;
    memcpy(&number, &bits, 4);
    value = GameValue(number);
    return true;
  }
  if (type == &GTypeBool) {
    if (left < 1)
      return false;
    value = GameValue(payload[0] != 0);
    return true;
  }
  if (type == &GTypeString) {
    value = GameValue(RefString(reinterpret_cast<const char *>(payload), left));
    return true;
  }
  const ReferenceKind kind = KindOf(*state, type);
  if (kind != ReferenceKind::None) {
    if (left < 8)
      return false;
    NetworkId id;
    id.creator = ReadInt32(payload);
    id.id = ReadInt32(payload + 4);
    NetworkObject *object = ResolveReference(component, kind, id);
    value = GetClientGameServices().NetworkObjectToValue(type, object);
    return true;
  }
  return DecodeArchived(*state, type, payload, left, value);
}

bool DecodeScriptValue(QIStream &in, NetworkComponent *component, GameValue &value) {
  const int32_t left = in.GetDataSize() - in.TellG();
  if (left <= 0)
    return DecodeScriptValue(nullptr, 0, component, value);
  AutoArray<uint8_t> bytes;
  bytes.Resize(left);
  const int32_t read = in.Read(bytes.Data(), left);
  return DecodeScriptValue(bytes.Data(), read, component, value);
}
