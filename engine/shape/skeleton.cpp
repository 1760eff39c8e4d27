#include "engine/shape/skeleton.h"

#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "config/param_class.h"
#include "config/param_entry.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/shape.h"
#include "engine/shape_bank.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"

namespace {

// The class of that name inside the holder, or null.
const ParamEntry *FindClass(const ParamEntry *holder, const char *name) {
  if (holder == nullptr || !holder->IsClass())
    return nullptr;
  ParamEntryRef entry = holder->FindEntry(name);
  return entry.NotNull() && entry->IsClass() ? entry.GetEntry() : nullptr;
}

SkeletonSourceBank *SourceBank = nullptr;
SkeletonBank *GlobalBank = nullptr;
SkeletonBank *InstalledBank = nullptr;

// Answers no skeleton while the banks are not made.
class NoSkeletonBank final : public SkeletonBank {
public:
  Skeleton *FindOrCreate(const SharedString &name) override { return (void)name, nullptr; }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// SkeletonSource

SkeletonSource::SkeletonSource(const ParamEntry *cfgSkeletons, const char *name) : _name(name) {
  if (name == nullptr)
    name = "";
  const ParamEntry *definition = FindClass(cfgSkeletons, name);
  if (definition == nullptr && name[0] != '$') {
    ReportLog("Obsolete CfgSkeletons for %s, move to model.cfg", name);
    ParamEntryRef global = GlobalConfig().FindEntry("CfgSkeletons");
    definition = FindClass(global.GetEntry(), name);
  }
  if (definition != nullptr) {
    const ParamEntry *chain[MaxInheritanceDepth];
    ReadDefinition(*definition, chain, 0);
    ParamEntryRef discrete = definition->FindEntry("isDiscrete");
    _isDiscrete = discrete.NotNull() && discrete->GetBool();
  }
  ReadPivotsModel();
  BuildHierarchy();
}

SkeletonSource::SkeletonSource(const char *name, SerializeBinStream &f) : _name(name) {
  SerializeBin(f);
  ReadPivotsModel();
}

SkeletonSource::~SkeletonSource() = default;

void SkeletonSource::ReadPivotsModel() {
  ParamEntryRef parameters = GlobalConfig().FindEntry("CfgSkeletonParameters");
  const ParamEntry *own = FindClass(parameters.GetEntry(), _name);
  if (own == nullptr)
    return;
  ParamEntryRef pivots = own->FindEntry("pivotsModel");
  if (pivots.NotNull())
    _pivotsModel = pivots->GetValue();
}

void SkeletonSource::ReadDefinition(const ParamEntry &definition, const ParamEntry **chain,
                                    int32_t depth) {
  ParamEntryRef inherit = definition.FindEntry("skeletonInherit");
  if (inherit.NotNull()) {
    const RefString base = inherit->GetValue();
    if (base.Data() != nullptr && base.Data()[0] != 0) {
      bool loop = strcasecmp(base.Data(), definition.GetName().Data()) == 0 ||
                  depth + 1 >= MaxInheritanceDepth;
      for (int32_t i = 0; i < depth && !loop; ++i)
        loop = strcasecmp(base.Data(), chain[i]->GetName().Data()) == 0;
      if (loop) {
        ReportLog("Error: Infinite inheritance recursion in %s", definition.GetContext().Data());
        return;
      }
      ParamEntryRef holder = definition.GetParent();
      if (const ParamEntry *inherited = FindClass(holder.GetEntry(), base.Data())) {
        chain[depth] = &definition;
        ReadDefinition(*inherited, chain, depth + 1);
      }
    }
  }

  ParamEntryRef bones = definition.FindEntry("skeletonBones");
  if (bones.IsNull() || !bones->IsArray())
    return;
  int32_t count = bones->GetSize();
  if (count % 2 != 0) {
    ReportLog("Error: Bad entry count in %s skeleton", definition.GetContext().Data());
    count--;
  }
  _bones.Realloc(_bones.Size() + count / 2);
  for (int32_t i = 0; i + 1 < count; i += 2) {
    const RefString boneText = (*bones)[i].GetValue();
    const RefString parentText = (*bones)[i + 1].GetValue();
    SkeletonBonePair pair{LowerCaseShared(boneText.Data()), LowerCaseShared(parentText.Data())};
    if (FindBonePair(pair.bone.Data()) >= 0) {
      ReportLog("Warning: bone %s already listed in %s skeleton", pair.bone.Data(),
                definition.GetContext().Data());
      continue;
    }
    if (pair.parent == pair.bone) {
      ReportLog("Error: bone %s is parent of itself", pair.bone.Data());
      continue;
    }
    _bones.Add(pair);
  }
}

int32_t SkeletonSource::FindBonePair(const char *name) const {
  if (name == nullptr)
    return -1;
  for (int32_t i = 0; i < _bones.Size(); ++i) {
    if (strcmp(_bones[i].bone.Data() ? _bones[i].bone.Data() : "", name) == 0)
      return i;
  }
  return -1;
}

void SkeletonSource::ComputeParents() {
  _parents.Resize(_bones.Size());
  for (int32_t i = 0; i < _bones.Size(); ++i) {
    const SkeletonBonePair pair = _bones[i];
    _parents[i] = -1;
    if (pair.parent.GetLength() == 0)
      continue;
    for (int32_t j = 0; j < _bones.Size(); ++j) {
      if (_bones[j].bone == pair.parent) {
        _parents[i] = j;
        break;
      }
    }
    if (_parents[i] < 0) {
      ReportLog("%s: Invalid parent bone '%s' for '%s'", _name.Data(), pair.parent.Data(),
                pair.bone.Data());
      // A root now: its pair says so too.
      _bones[i].parent = SharedString();
    }
  }
}

void SkeletonSource::BuildHierarchy() {
  ComputeParents();
  AutoArray<SkeletonBonePair> ordered;
  ordered.Realloc(_bones.Size());
  _hierarchy.Resize(0);
  Skeleton::EncodeHierarchy(*this, -1, ordered, _hierarchy, nullptr);
  if (ordered.Size() < _bones.Size())
    ReportLog("Skeleton %s contains bones unaccessible by hierarchy chain (cycles?)", _name.Data());
  _bones = ordered;
  ComputeParents();
}

void SkeletonSource::SerializeBin(SerializeBinStream &f) {
  const int32_t version = f.GetVersion();
  if (version >= 23) {
    uint8_t discrete = _isDiscrete ? 1 : 0;
    f.TransferValue(discrete);
    _isDiscrete = discrete != 0;
  } else if (f.IsLoading()) {
    _isDiscrete = true;
  }
  int32_t count = _bones.Size();
  f.TransferValue(count);
  if (f.IsLoading()) {
    _bones.Clear();
    _parents.Clear();
    _hierarchy.Clear();
    _hierarchyOrder.Clear();
    // Every pair takes at least its two terminating zeros.
    if (f.GetError() != LSOK || count < 0 || count > INT32_MAX / 2 ||
        !f.CanHold(2 * count, false)) {
      f.SetError(LSUnsupportedFormat);
      return;
    }
    _bones.Realloc(count);
    _bones.Resize(count);
  }
  for (int32_t i = 0; i < count && f.GetError() == LSOK; ++i) {
    f.Transfer(_bones[i].bone);
    f.Transfer(_bones[i].parent);
  }
  if (version >= 41 || f.IsSaving())
    f.Transfer(_reservedName);
  if (!f.IsLoading())
    return;
  if (f.GetError() != LSOK) {
    _bones.Clear();
    return;
  }

  // A parent must be an earlier bone: anything else (unknown, later, itself) would let a walk
  // up the parents run in circles, so that bone becomes a root.
  _parents.Resize(count);
  std::unordered_map<const char *, int32_t> earlier;
  for (int32_t i = 0; i < count; ++i) {
    SkeletonBonePair &pair = _bones[i];
    _parents[i] = -1;
    if (pair.parent.GetLength() > 0) {
      const auto found = earlier.find(pair.parent.Data());
      if (found != earlier.end()) {
        _parents[i] = found->second;
      } else {
        ReportLog("%s: Invalid parent bone '%s' for '%s'", _name.Data(), pair.parent.Data(),
                  pair.bone.Data());
        pair.parent = SharedString();
      }
    }
    if (pair.bone.Data() != nullptr)
      earlier.emplace(pair.bone.Data(), i);
  }
  AutoArray<SkeletonBonePair> visited;
  visited.Realloc(count);
  _hierarchyOrder.Realloc(count);
  Skeleton::EncodeHierarchy(*this, -1, visited, _hierarchy, &_hierarchyOrder);
}

// ---------------------------------------------------------------------------------------------
// Skeleton

void Skeleton::EncodeHierarchy(const SkeletonSource &source, int32_t node,
                               AutoArray<SkeletonBonePair> &bones, AutoArray<uint8_t> &hierarchy,
                               AutoArray<int32_t> *order) {
  const int32_t count = source._bones.Size();
  // Children lists in bone-index order, so the walk costs one pass per bone.
  AutoArray<int32_t> firstChild, nextSibling, lastChild;
  firstChild.Resize(count + 1);
  lastChild.Resize(count + 1);
  nextSibling.Resize(count);
  for (int32_t i = 0; i <= count; ++i)
    firstChild[i] = lastChild[i] = -1;
  for (int32_t i = 0; i < count; ++i) {
    nextSibling[i] = -1;
    const int32_t parent = source._parents[i];
    if (parent < -1 || parent >= count)
      continue;
    const int32_t slot = parent + 1;
    if (lastChild[slot] < 0)
      firstChild[slot] = i;
    else
      nextSibling[lastChild[slot]] = i;
    lastChild[slot] = i;
  }

  // An explicit stack instead of recursion: chains from files can be long.
  struct Frame {
    int32_t node;
    int32_t position;
    int32_t children;
    int32_t next;
  };
  AutoArray<Frame> stack;
  if (node < -1 || node >= count)
    return;
  stack.Add(Frame{node, hierarchy.Add(uint8_t(255)), 0, firstChild[node + 1]});
  if (node >= 0) {
    bones.Add(source._bones[node]);
    if (order)
      order->Add(node);
  }
  while (stack.Size() > 0) {
    Frame &top = stack[stack.Size() - 1];
    if (top.next < 0) {
      hierarchy[top.position] = uint8_t(top.children);
      stack.Resize(stack.Size() - 1);
      continue;
    }
    const int32_t child = top.next;
    top.next = nextSibling[child];
    top.children++;
    const int32_t position = hierarchy.Add(uint8_t(255));
    bones.Add(source._bones[child]);
    if (order)
      order->Add(child);
    stack.Add(Frame{child, position, 0, firstChild[child + 1]});
  }
}

Skeleton::Skeleton(const SharedString &name) : _name(name) {
  if (name.GetLength() == 0) {
    _isDiscrete = true;
    return;
  }
  if (SourceBank == nullptr)
    return;
  SetSource(SourceBank->FindOrCreate(nullptr, name.Data()));
}

Skeleton::~Skeleton() = default;

void Skeleton::SetSource(SkeletonSource *source) {
  _source = source;
  _bones.Clear();
  _pivots.Clear();
  if (source == nullptr)
    return;
  _isDiscrete = source->_isDiscrete;
  _bones.Realloc(source->NBones());
  for (int32_t i = 0; i < source->NBones(); ++i)
    _bones.Add(source->_bones[i].bone);

  const RefString &pivotsName = source->_pivotsModel;
  if (pivotsName.Data() == nullptr || pivotsName.Data()[0] == 0)
    return;
  Ref<LODShapeWithShadow> model = GetShapeBank()->LoadShape(pivotsName.Data(), 0);
  if (model.IsNull())
    return;
  const int32_t memory = model->MemoryLevel();
  const Shape *level = memory >= 0 ? model->LevelShape(memory) : nullptr;
  if (level == nullptr || level->GetData() == nullptr) {
    ReportLog("Missing Memory level in skeleton pivots file %s.", pivotsName.Data());
    return;
  }
  _pivots.Resize(_bones.Size());
  for (int32_t i = 0; i < _bones.Size(); ++i) {
    const int32_t point = model->PointIndex(level, _bones[i].Data());
    if (point >= 0 && point < level->NVertex()) {
      _pivots[i] = level->Pos(point);
    } else {
      const int32_t parent = source->_parents[i];
      _pivots[i] = parent >= 0 && parent < i ? _pivots[parent] : Vector3(0, 0, 0);
    }
  }
}

void Skeleton::LoadCollisionPatterns(const ParamEntry &moveGraph) {
  if (_collisionVertexPattern.Size() > 0 && _collisionGeomCompPattern.Size() > 0)
    return;
  ParamEntryRef vertices = moveGraph.FindEntry("collisionVertexPattern");
  if (vertices.IsNull())
    return;
  if (vertices->IsArray()) {
    _collisionVertexPattern.Resize(0);
    for (int32_t i = 0; i < vertices->GetSize(); ++i)
      _collisionVertexPattern.Add((*vertices)[i].GetValue());
  }
  ParamEntryRef components = moveGraph.FindEntry("collisionGeomCompPattern");
  if (components.NotNull() && components->IsArray()) {
    _collisionGeomCompPattern.Resize(0);
    for (int32_t i = 0; i < components->GetSize(); ++i)
      _collisionGeomCompPattern.Add((*components)[i].GetInt());
  }
}

int32_t Skeleton::GetParent(int32_t bone) const {
  return _source.NotNull() && bone < _source->_parents.Size() ? _source->_parents[bone] : -1;
}

int32_t Skeleton::FindBone(const char *name) const {
  for (int32_t i = 0; i < _bones.Size(); ++i) {
    if (name != nullptr && _bones[i].Data() != nullptr && strcasecmp(_bones[i].Data(), name) == 0)
      return i;
  }
  ReportLog("Error: Bone %s doesn't exist in some skeleton ", name ? name : "");
  return -1;
}

int32_t Skeleton::FindBoneShared(const SharedString &name) const {
  for (int32_t i = 0; i < _bones.Size(); ++i) {
    if (_bones[i] == name)
      return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Banks

SkeletonSource *SkeletonSourceBank::Find(const char *name) const {
  for (int32_t i = 0; i < _items.Size(); ++i) {
    const SkeletonSource *source = _items[i];
    if (source != nullptr &&
        strcmp(source->GetName().Data() ? source->GetName().Data() : "", name ? name : "") == 0)
      return _items[i];
  }
  return nullptr;
}

SkeletonSource *SkeletonSourceBank::Store(SkeletonSource *source) {
  for (int32_t i = 0; i < _items.Size(); ++i) {
    if (_items[i].IsNull()) {
      _items[i] = source;
      return source;
    }
  }
  _items.Add(Ref<SkeletonSource>(source));
  return source;
}

SkeletonSource *SkeletonSourceBank::FindOrCreate(const ParamEntry *cfgSkeletons, const char *name) {
  if (SkeletonSource *found = Find(name))
    return found;
  return Store(new SkeletonSource(cfgSkeletons, name));
}

SkeletonSource *SkeletonSourceBank::FindOrCreateBinary(const char *name, SerializeBinStream &f) {
  if (SkeletonSource *found = Find(name)) {
    // Sources are never reloaded: the stream only moves past this copy.
    Ref<SkeletonSource> skipped = new SkeletonSource(name, f);
    return found;
  }
  Ref<SkeletonSource> source = new SkeletonSource(name, f);
  if (f.GetError() != LSOK)
    return nullptr;
  return Store(source);
}

Skeleton *SkeletonBank::FindOrCreate(const SharedString &name) {
  int32_t empty = -1;
  for (int32_t i = 0; i < _items.Size(); ++i) {
    if (_items[i].IsNull()) {
      if (empty < 0)
        empty = i;
    } else if (_items[i]->GetName() == name) {
      return _items[i];
    }
  }
  Ref<Skeleton> skeleton = new Skeleton(name);
  if (empty >= 0)
    _items[empty] = skeleton;
  else
    _items.Add(skeleton);
  return skeleton;
}

void InitSkeletonBanks() {
  if (SourceBank == nullptr)
    SourceBank = new SkeletonSourceBank();
  if (GlobalBank == nullptr)
    GlobalBank = new SkeletonBank();
}

void ExitSkeletonBanks() {
  // Skeletons hold their sources: they go first.
  delete GlobalBank;
  GlobalBank = nullptr;
  delete SourceBank;
  SourceBank = nullptr;
}

SkeletonSourceBank *GetSkeletonSourceBank() { return SourceBank; }

SkeletonBank *GetSkeletonBank() {
  static NoSkeletonBank none;
  if (InstalledBank != nullptr)
    return InstalledBank;
  return GlobalBank != nullptr ? GlobalBank : &none;
}

SkeletonBank *SetSkeletonBank(SkeletonBank *bank) {
  SkeletonBank *previous = InstalledBank;
  InstalledBank = bank;
  return previous;
}
