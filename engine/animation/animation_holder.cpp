#include "engine/animation/animation_holder.h"

#include <climits>

#include "config/param_entry.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "engine/animation/animation_binary.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/skeleton.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

// Base classes walked at most: a longer chain is a loop.
constexpr int32_t MaxBaseDepth = 64;

// A count read from the block: not negative and its items (4 bytes each at least) fit the rest
// of the data.
bool CountFits(SerializeBinStream &f, int32_t count) {
  if (f.GetError() != LSOK || count < 0)
    return false;
  const int64_t bytes = int64_t(count) * 4;
  return bytes <= INT32_MAX && f.CanHold(int32_t(bytes), false);
}

ModelAnimations *MakeHolder() { return new AnimationHolder(); }

} // namespace

void InitModelAnimations() { SetModelAnimationsFactory(&MakeHolder); }

void SkipIntArray(SerializeBinStream &f) {
  if (f.IsSaving()) {
    DebugLog("%s", "Skip canout be used when saving");
    return;
  }
  const int32_t count = f.LoadInt();
  const int64_t bytes = int64_t(count) * 4;
  if (f.GetError() != LSOK || count < 0 || bytes > INT32_MAX || !f.CanHold(int32_t(bytes), true)) {
    f.SetError(LSUnsupportedFormat);
    return;
  }
  f.SkipData(int32_t(bytes), true);
}

void AnimationHolder::Reset() {
  animations.Clear();
  levelBones.Clear();
}

void AnimationHolder::Clear() { animations.Clear(); }

void AnimationHolder::Load(LODShape *shape, const ParamEntry &entry) {
  animations.Clear();
  if (entry.IsClass()) {
    const ParamEntry *chain[MaxBaseDepth];
    int32_t depth = 0;
    for (ParamEntryRef base = entry.GetBase(); base.NotNull() && depth < MaxBaseDepth;
         base = base->GetBase())
      chain[depth++] = base.GetEntry();
    auto add = [&](const ParamEntry &cls) {
      if (!cls.IsClass())
        return;
      Ref<AnimationType> type = AnimationType::CreateFromConfig(cls, shape);
      if (type.NotNull())
        animations.Add(type);
    };
    for (int32_t k = depth - 1; k >= 0; k--) {
      const ParamEntry &base = *chain[k];
      for (int32_t i = 0; i < base.GetEntryCount(); i++) {
        ParamEntryRef own = base.GetEntry(i);
        if (own.IsNull())
          continue;
        // Only where no nearer class overrides it.
        ParamEntryRef seen = entry.FindEntry(own->GetName().Data());
        if (seen.GetEntry() == own.GetEntry())
          add(*own);
      }
    }
    for (int32_t i = 0; i < entry.GetEntryCount(); i++) {
      ParamEntryRef own = entry.GetEntry(i);
      if (own.NotNull())
        add(*own);
    }
  }
  animations.Realloc(animations.Size());
  levelBones.Clear();
  if (animations.Size() > 0 && shape != nullptr)
    levelBones.Resize(shape->NLevels());
}

void AnimationHolder::LevelLoaded(LODShape *shape, int32_t level) {
  if (shape == nullptr || level < 0 || level >= AnimationMaxLevels)
    return;
  for (int32_t i = 0; i < animations.Size(); i++)
    animations[i]->InitLevel(shape, level);
  const Skeleton *skeleton = shape->CurrentSkeleton();
  if (animations.Size() == 0 || skeleton == nullptr)
    return;
  // A block read from a file may hold fewer tables than the model has levels.
  if (levelBones.Size() < shape->NLevels())
    levelBones.Resize(shape->NLevels());
  if (level >= levelBones.Size())
    return;
  const int32_t bones = skeleton->NBones();
  AutoArray<AutoArray<int32_t>> &table = levelBones[level];
  table.Clear();
  table.Resize(bones);
  for (int32_t i = 0; i < animations.Size(); i++) {
    const int32_t bone = animations[i]->GetSelection(level);
    if (bone >= 0 && bone < bones)
      table[bone].Add(i);
  }
  for (int32_t b = 0; b < bones; b++)
    table[b].Realloc(table[b].Size());
}

void AnimationHolder::DeinitLevel(LODShape *shape, int32_t level) {
  if (animations.Size() == 0)
    return;
  for (int32_t i = 0; i < animations.Size(); i++)
    animations[i]->DeinitLevel(shape, level);
  if (level >= 0 && level < levelBones.Size())
    levelBones[level].Clear();
}

void AnimationHolder::Delete(int32_t index) {
  if (index < 0 || index >= animations.Size())
    return;
  for (AutoArray<AutoArray<int32_t>> &table : levelBones)
    for (AutoArray<int32_t> &list : table) {
      for (int32_t k = list.Size() - 1; k >= 0; k--) {
        // A number of the animation itself would name another one afterwards: it goes too.
        if (list[k] == index)
          list.Delete(k);
        else if (list[k] > index)
          list[k]--;
      }
    }
  animations.Delete(index);
}

int32_t AnimationHolder::Find(const char *name) const {
  for (int32_t i = 0; i < animations.Size(); i++) {
    const char *own = animations[i]->name.Data();
    if (StrICmp(own != nullptr ? own : "", name != nullptr ? name : "") == 0)
      return i;
  }
  return -1;
}

void AnimationHolder::DropUnbound(LODShape *shape) {
  const int32_t levels = shape != nullptr ? shape->NLevels() : 0;
  for (int32_t i = animations.Size() - 1; i >= 0; i--) {
    bool bound = false;
    for (int32_t level = 0; level < levels && !bound; level++)
      bound = animations[i]->GetSelection(level) >= 0;
    if (bound)
      continue;
    for (int32_t level = 0; level < levels; level++)
      animations[i]->DeinitLevel(shape, level);
    Delete(i);
  }
}

void AnimationHolder::TurnHalfAround(const LODShape *shape) {
  for (int32_t i = 0; i < animations.Size(); i++)
    animations[i]->TurnHalfAround(shape);
}

double AnimationHolder::GetMemoryUsed() const {
  double total = sizeof(*this);
  total += double(animations.Capacity()) * sizeof(Ref<AnimationType>);
  for (int32_t i = 0; i < animations.Size(); i++)
    total += double(animations[i]->GetSize());
  total += double(levelBones.Capacity()) * sizeof(AutoArray<AutoArray<int32_t>>);
  if (levelBones.Size() > 0)
    total += double(levelBones.Size()) * double(levelBones[0].Size()) * sizeof(AutoArray<int32_t>);
  return total;
}

void AnimationHolder::SerializeBin(SerializeBinStream &f) {
  if (f.IsSaving()) {
    int32_t count = animations.Size();
    f.TransferValue(count);
    for (int32_t i = 0; i < count; i++)
      animations[i]->SerializeBin(f);
    int32_t levels = levelBones.Size();
    f.TransferValue(levels);
    for (AutoArray<AutoArray<int32_t>> &table : levelBones) {
      int32_t bones = table.Size();
      f.TransferValue(bones);
      for (AutoArray<int32_t> &list : table) {
        int32_t n = list.Size();
        f.TransferValue(n);
        for (int32_t &number : list)
          f.TransferValue(number);
      }
    }
    return;
  }
  Reset();
  auto refuse = [&]() {
    Reset();
    f.SetError(LSUnsupportedFormat);
  };
  const int32_t count = f.LoadInt();
  if (!CountFits(f, count))
    return refuse();
  animations.Realloc(count);
  for (int32_t i = 0; i < count; i++) {
    Ref<AnimationType> type = AnimationType::CreateFromStream(f);
    // The rest of the block cannot be read past a record of unknown size.
    if (type.IsNull())
      return refuse();
    type->SerializeBin(f);
    if (f.GetError() != LSOK || f.GetInput()->fail() || f.GetInput()->eof())
      return refuse();
    animations.Add(type);
  }
  const int32_t levels = f.LoadInt();
  if (!CountFits(f, levels) || levels > AnimationMaxLevels)
    return refuse();
  levelBones.Resize(levels);
  for (AutoArray<AutoArray<int32_t>> &table : levelBones) {
    const int32_t bones = f.LoadInt();
    if (!CountFits(f, bones))
      return refuse();
    table.Resize(bones);
    for (AutoArray<int32_t> &list : table) {
      const int32_t n = f.LoadInt();
      if (!CountFits(f, n))
        return refuse();
      list.Realloc(n);
      list.Resize(n);
      for (int32_t &number : list) {
        number = f.LoadInt();
        if (f.GetError() != LSOK || number < 0 || number >= count)
          return refuse();
      }
    }
  }
}

void AnimationHolder::SerializeBinLevel(SerializeBinStream &f, int32_t level) {
  for (int32_t i = 0; i < animations.Size() && f.GetError() == LSOK; i++)
    animations[i]->SerializeBinLevel(f, level);
  if (f.IsLoading() && f.GetError() != LSOK)
    Reset();
}
