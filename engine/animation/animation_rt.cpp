#include "engine/animation/animation_rt.h"

#include <cstring>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "core/math/matrix3.h"
#include "core/platform/paths.h"
#include "engine/animation/animation_rt_cache.h"
#include "engine/shape/skeleton.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constexpr int32_t BmtrMagic = 'B' | 'M' << 8 | 'T' << 16 | 'R' << 24;
constexpr int32_t BmtrOldest = 2;
constexpr int32_t BmtrNewest = 3;
// Error of a refused save of a streamed store.
constexpr int32_t SaveStreamedError = 6;
constexpr int32_t MatrixBytes = 48;
constexpr int32_t RecordBytes = AnimationRT::NameField + MatrixBytes;
constexpr double LoopEnd = 0.999;

void OpenThroughBanks(QIFStreamB &stream, const char *name) { stream.Open(name); }

AnimationFileOpen InstalledOpen = nullptr;

int32_t ReadInt(QIStream &in) {
  int32_t value = -1;
  in.Read(&value, 4);
  return value;
}

float ReadFloat(QIStream &in) {
  float value = 0;
  in.Read(&value, 4);
  return value;
}

// A 32-byte name field: at most 31 characters count; ASCII letters lowered.
SharedString ReadNameField(QIStream &in) {
  char field[AnimationRT::NameField];
  in.Read(field, AnimationRT::NameField);
  field[AnimationRT::NameField - 1] = 0;
  StrLwr(field);
  return SharedString(field);
}

enum class RtmKind { None, Old, New };

RtmKind ReadRtmMagic(QIStream &in) {
  char magic[8];
  const int32_t got = in.Read(magic, 8);
  if (got == 8 && memcmp(magic, "RTM_0100", 8) == 0)
    return RtmKind::Old;
  if (got == 8 && memcmp(magic, "RTM_0101", 8) == 0)
    return RtmKind::New;
  return RtmKind::None;
}

// Whether the counts of an RTM header fit the bytes from the header's start on.
bool RtmCountsFit(int32_t phases, int32_t bones, bool old, int64_t available) {
  if (phases < 0 || bones < 0)
    return false;
  const int64_t header = (old ? 20 : 28) + int64_t(AnimationRT::NameField) * bones;
  if (header > available)
    return false;
  return int64_t(phases) * (4 + int64_t(RecordBytes) * bones) <= available - header;
}

// The first phase from index 1 on whose time exceeds the loop's end; -1 when none.
int32_t LoopCut(const AutoArray<float> &times) {
  for (int32_t i = 1; i < times.Size(); ++i) {
    if (double(times[i]) > LoopEnd)
      return i;
  }
  return -1;
}

} // namespace

AnimationFileOpen SetAnimationFileOpen(AnimationFileOpen open) {
  const AnimationFileOpen previous = InstalledOpen;
  InstalledOpen = open;
  return previous;
}

bool OpenAnimationFile(QIFStreamB &stream, const char *name) {
  if (name == nullptr || !IsConfinedName(name))
    return false;
  (InstalledOpen ? InstalledOpen : OpenThroughBanks)(stream, name);
  return true;
}

AnimationRT::AnimationRT() = default;

AnimationRT::AnimationRT(const AnimationRTName &name)
    : _name(name.name), _skeleton(name.skeleton), _reversed(name.reversed),
      _streamingEnabled(name.streamingEnabled) {
  LoadFile(_skeleton, _name, _reversed);
}

AnimationRT::~AnimationRT() {
  if (IsLinked()) {
    if (AnimationRTCache *cache = GetAnimationRTCache())
      cache->Remove(this);
    else
      Unlink();
  }
  CloseStream();
  delete[] _referenceInverses;
}

void AnimationRT::CloseStream() {
  delete _stream;
  _stream = nullptr;
}

void AnimationRT::OpenStream() {
  CloseStream();
  QIFStreamB *stream = new QIFStreamB();
  if (!OpenAnimationFile(*stream, _name) || stream->fail() || stream->GetDataSize() <= 0) {
    delete stream;
    return;
  }
  _stream = stream;
}

void AnimationRT::MakeStatic(const Skeleton *skeleton, int32_t phaseCountInFile) {
  CloseStream();
  _phases.SetDefaultPose(skeleton);
  _phaseTimes.Clear();
  _phaseTimes.Add(0.0f);
  _boneMap.Clear();
  _boneNames.Clear();
  _step = Vector3();
  _looped = 0;
  _loadCount = 0;
  _binaryVersion = 0;
  _compressedArrays = false;
  _phaseCountInFile = phaseCountInFile;
}

void AnimationRT::LoadFile(const Skeleton *skeleton, const char *name, bool reversed) {
  QIFStreamB in;
  if (!OpenAnimationFile(in, name) || in.fail() || in.GetDataSize() <= 0) {
    ReportLog("Animation %s not found or empty", name ? name : "");
    MakeStatic(skeleton, 1);
    return;
  }
  Load(in, skeleton, name, reversed);
}

void AnimationRT::Load(QIStream &in, const Skeleton *skeleton, const char *name, bool reversed) {
  _loadCount = 0;
  _looped = -1;
  _dataReversed = reversed;
  _step = Vector3();
  _phases.Reset();
  _phaseTimes.Clear();
  _boneNames.Clear();
  _boneMap.Clear();
  CloseStream();

  const int32_t start = in.TellG();
  const RtmKind kind = ReadRtmMagic(in);
  if (kind == RtmKind::None) {
    in.SeekG(start);
    in.ClearFlags();
    if (!LoadBinary(skeleton, in)) {
      ReportLog("Bad animation file format in file '%s'.", name);
      MakeStatic(skeleton, 0);
    }
    return;
  }
  const bool old = kind == RtmKind::Old;
  if (old) {
    ReportLog("Old format used in animation %s", name);
    _step.z = ReadFloat(in);
  } else {
    _step.x = ReadFloat(in);
    _step.y = ReadFloat(in);
    _step.z = ReadFloat(in);
  }
  const int32_t phases = ReadInt(in);
  const int32_t bones = ReadInt(in);
  _phaseCountInFile = phases;
  if (in.fail() || !RtmCountsFit(phases, bones, old, int64_t(in.GetDataSize()) - start)) {
    ReportLog("Broken animation file");
    MakeStatic(skeleton, 1);
    return;
  }
  if (phases == 0) {
    MakeStatic(skeleton, 0);
    return;
  }

  const int32_t skeletonBones = skeleton ? skeleton->NBones() : 0;
  _boneMap.Resize(skeletonBones);
  for (int32_t &entry : _boneMap)
    entry = -1;
  for (int32_t i = 0; i < bones; ++i) {
    const SharedString bone = ReadNameField(in);
    const int32_t index = skeleton ? skeleton->FindBone(bone) : -1;
    // A name listed twice counts once.
    if (index >= 0 && index < skeletonBones && _boneMap[index] < 0) {
      _boneMap[index] = _boneNames.Size();
      _boneNames.Add(bone);
    }
  }

  if (_preloadCount < 1 && phases > 3 && !old) {
    ReadPhases(in, skeleton, bones, 0, 1);
  } else {
    ReadPhases(in, skeleton, bones, 0, phases);
    _loadCount = 1;
    if (_preloadCount == 0)
      _preloadCount = 1;
  }
}

void AnimationRT::ReadPhases(QIStream &in, const Skeleton *skeleton, int32_t bones, int32_t skip,
                             int32_t phaseCount) {
  _phases._phaseCount = phaseCount;
  _phases._windowStart = 0;
  _phases._windowFirst = 1;
  if (phaseCount <= 0)
    return;
  _phases._window.Resize(phaseCount - 1);
  _phaseTimes.Resize(phaseCount);
  // The absolute matrices of the previous phase, for bones a phase does not list.
  AutoArray<Matrix4P> carry;
  carry.Resize(_boneNames.Size());
  for (Matrix4P &m : carry)
    m = Matrix4PIdentity;
  bool brokenReported = false;
  int32_t next = 1;
  if (skip == 0) {
    _phaseTimes[0] =
        ReadRTMPhase(in, skeleton, bones, &_phases._phase0, carry.Data(), brokenReported);
    _phases._phase0Loaded = true;
  } else {
    for (int32_t i = 0; i < skip && i < phaseCount; ++i)
      ReadRTMPhase(in, skeleton, bones, nullptr, carry.Data(), brokenReported);
    next = skip;
  }
  for (int32_t f = next; f < phaseCount; ++f) {
    _phaseTimes[f] =
        ReadRTMPhase(in, skeleton, bones, &_phases._window[f - 1], carry.Data(), brokenReported);
  }
}

float AnimationRT::ReadRTMPhase(QIStream &in, const Skeleton *skeleton, int32_t bones,
                                BoneTransformArray *phase, Matrix4P *carry, bool &brokenReported) {
  const int32_t known = _boneNames.Size();
  float time = ReadFloat(in);
  bool broken = in.fail();
  if (broken) {
    time = 0;
  } else {
    AutoArray<bool> seen;
    seen.Resize(known);
    for (bool &s : seen)
      s = false;
    int32_t cursor = 0;
    for (int32_t i = 0; i < bones && !in.fail(); ++i) {
      const SharedString bone = ReadNameField(in);
      float values[12];
      in.Read(values, MatrixBytes);
      // Records are matched to the header by name: the expected one first, else a search.
      int32_t k = -1;
      if (cursor < known && _boneNames[cursor] == bone) {
        k = cursor;
      } else {
        for (int32_t j = 0; j < known; ++j) {
          if (_boneNames[j] == bone) {
            k = j;
            break;
          }
        }
      }
      if (k < 0)
        continue;
      cursor = k + 1;
      if (_dataReversed) {
        for (int32_t c : {1, 3, 5, 7, 9, 11})
          values[c] = -values[c];
      }
      carry[k] = Matrix4P(Matrix3(Vector3(values[0], values[1], values[2]),
                                  Vector3(values[3], values[4], values[5]),
                                  Vector3(values[6], values[7], values[8])),
                          Vector3(values[9], values[10], values[11]));
      seen[k] = true;
    }
    broken = in.fail();
    for (int32_t k = 0; k < known && !broken; ++k)
      broken = !seen[k];
  }
  if (broken && !brokenReported) {
    ReportLog("Broken animation file");
    brokenReported = true;
  }
  if (phase != nullptr) {
    phase->Resize(known);
    EncodePhaseRelative(skeleton, *phase, carry, known, _boneMap);
    ConvertToPivotSpace(*phase, skeleton, _boneMap);
  }
  return time;
}

bool AnimationRT::LoadBinary(const Skeleton *skeleton, QIStream &in) {
  SerializeBinStream f(&in);
  SerializeBin(skeleton, f);
  return f.GetError() == LSOK;
}

void AnimationRT::SerializeBin(const Skeleton *skeleton, SerializeBinStream &f) {
  const bool loading = f.IsLoading();
  if (!loading && _phases._streamed) {
    f.SetError(SaveStreamedError);
    return;
  }
  if (loading) {
    _phases.Reset();
    _phaseTimes.Clear();
    _boneNames.Clear();
    _boneMap.Clear();
    CloseStream();
  }
  if (!f.TransferMagic(BmtrMagic, BmtrMagic)) {
    f.SetError(LSUnsupportedFormat);
    return;
  }
  if (!f.TransferMagic(BmtrOldest, BmtrNewest)) {
    f.SetError(LSStructure);
    return;
  }
  const int32_t version = f.GetVersion();
  if (version > 2)
    f.SetUseLZO(true);
  uint8_t reversed = _dataReversed ? 1 : 0;
  f.TransferValue(reversed);
  _dataReversed = reversed != 0;
  f.TransferValue(_step);
  f.TransferValue(_phaseCountInFile);
  f.TransferValue(_preloadCount);
  int32_t boneCount = _phases._phase0Loaded ? _phases._phase0.Size() : 0;
  f.TransferValue(boneCount);
  if (loading) {
    _binaryVersion = int8_t(version);
    _compressedArrays = f.GetUseLZO();
    if (_preloadCount < 0)
      _preloadCount = 0;
  }
  if (f.GetError() != LSOK)
    return;

  int32_t names = _boneNames.Size();
  f.TransferValue(names);
  if (loading) {
    // Every name takes at least its terminator.
    const QIStream *in = f.GetInput();
    const int64_t remaining = int64_t(in->GetDataSize()) - f.GetPos();
    if (names < 0 || names > remaining) {
      f.SetError(LSUnsupportedFormat);
      return;
    }
    _boneNames.Resize(names);
  }
  for (int32_t i = 0; i < names && f.GetError() == LSOK; ++i)
    f.Transfer(_boneNames[i]);
  if (f.GetError() != LSOK)
    return;
  if (loading) {
    const int32_t skeletonBones = skeleton ? skeleton->NBones() : 0;
    _boneMap.Resize(skeletonBones);
    for (int32_t &entry : _boneMap)
      entry = -1;
    for (int32_t i = 0; i < names && skeleton; ++i) {
      const int32_t index = skeleton->FindBone(_boneNames[i]);
      if (index >= 0 && index < skeletonBones)
        _boneMap[index] = i;
    }
  }

  f.TransferArray(_phaseTimes);
  if (f.GetError() != LSOK)
    return;

  if (!loading) {
    // Written without the pivot adjustment, which the reader applies.
    auto save = [&](const BoneTransformArray &phase) {
      BoneTransformArray copy(phase);
      ConvertToPivotSpace(copy, skeleton, _boneMap, -1.0f);
      f.TransferArray(copy);
    };
    if (_phases._phase0Loaded)
      save(_phases._phase0);
    const int32_t ring = _phases._window.Size();
    for (int32_t i = 0; i < ring; ++i)
      save(_phases._window[(_phases._windowStart + i) % ring]);
    return;
  }

  const int32_t phases = _phaseCountInFile;
  if (phases < 0 || (phases > 0 && _phaseTimes.Size() != phases)) {
    f.SetError(LSUnsupportedFormat);
    return;
  }
  if (phases == 0) {
    // No phase to read: the bone map would name transforms phase 0 does not hold.
    MakeStatic(skeleton, 0);
    return;
  }
  if (!_phases.ReadBinaryPhase0(f, skeleton, _boneMap, names))
    return;
  if (_preloadCount > 0) {
    if (!_phases.ReadBinary(f, phases, _streamingEnabled, skeleton, _boneMap))
      return;
    if (_phases._streamed)
      OpenStream();
  }
  _loadCount = _preloadCount > 0 ? 1 : 0;
}

bool AnimationRT::SaveBinary(const Skeleton *skeleton, const char *name) {
  LockPhases(true);
  QOFStream out(name);
  SerializeBinStream f(&out);
  SerializeBin(skeleton, f);
  const bool serialized = f.GetError() == LSOK;
  if (serialized)
    out.Close();
  else
    out.Discard();
  UnlockPhases();
  return serialized && out.GetError() == 0;
}

bool AnimationRT::LoadBinaryFile(const Skeleton *skeleton, const char *name) {
  QIFStreamB in;
  if (!OpenAnimationFile(in, name) || in.fail())
    return false;
  return LoadBinary(skeleton, in);
}

int32_t AnimationRT::LockPhases(bool wait) {
  const int32_t before = _loadCount;
  _loadCount = before + 1;
  if (before > 0)
    return _loadCount;
  if (!LoadPhases(_skeleton, _name, wait)) {
    _loadCount = before;
    return _loadCount;
  }
  if (AnimationRTCache *cache = GetAnimationRTCache())
    cache->Add(this);
  return _loadCount;
}

int32_t AnimationRT::UnlockPhases() {
  if (_loadCount <= 0)
    return 0;
  if (--_loadCount == 0)
    FreeLoadedPhases();
  return _loadCount;
}

void AnimationRT::AddPreload() {
  if (_phaseCountInFile <= 3)
    return;
  ++_preloadCount;
  LockPhases(true);
}

void AnimationRT::RemovePreload() {
  if (_phaseCountInFile <= 3)
    return;
  --_preloadCount;
  UnlockPhases();
}

bool AnimationRT::LoadPhases(const Skeleton *skeleton, const char *name, bool wait) {
  // Static animations (missing, empty or refused files) and one-phase files hold all they have.
  if (_phaseCountInFile <= 1 || !_phases._phase0Loaded)
    return true;
  QIFStreamB in;
  if (!OpenAnimationFile(in, name) || in.fail() || in.GetDataSize() <= 0) {
    ReportLog("Animation %s not found or empty", name ? name : "");
    return true;
  }
  if (!wait) {
    const int32_t size = in.GetDataSize();
    if (!in.PreloadBuffer(nullptr, nullptr, AnimationRTPhases::ReadPriority, 0,
                          size < PreloadBytes ? size : PreloadBytes))
      return false;
  }
  if (_binaryVersion < 2) {
    const RtmKind kind = ReadRtmMagic(in);
    in.Skip(12);
    const int32_t phases = ReadInt(in);
    const int32_t bones = ReadInt(in);
    if (kind != RtmKind::New || in.fail() || phases != _phaseCountInFile ||
        !RtmCountsFit(phases, bones, false, in.GetDataSize())) {
      ReportLog("Broken animation file");
      return true;
    }
    in.Skip(NameField * bones);
    ReadPhases(in, skeleton, bones, 1, _phaseCountInFile);
    TrimLoop();
    return true;
  }
  SerializeBinStream f(&in);
  f.SetVersion(_binaryVersion);
  f.SetUseLZO(_compressedArrays);
  int32_t wanted = _phaseCountInFile;
  if (_looped == 1) {
    const int32_t cut = LoopCut(_phaseTimes);
    if (cut > 0)
      wanted = cut;
  }
  if (!_phases.ReadBinary(f, wanted, _streamingEnabled, skeleton, _boneMap)) {
    ReportLog("Broken animation file");
    return true;
  }
  if (_phases._streamed)
    OpenStream();
  return true;
}

void AnimationRT::RequestLoad(Ref<AnimationRT> &holder) {
  holder = this;
  if (AtomicExchange(&_queued, 1) != 0)
    return;
  AnimationRTCache *cache = GetAnimationRTCache();
  if (cache == nullptr) {
    AtomicExchange(&_queued, 0);
    return;
  }
  AddRef();
  cache->PushRequest(this);
}

void AnimationRT::SetLooped(bool looped) {
  const int32_t value = looped ? 1 : 0;
  if (_looped == value)
    return;
  _looped = value;
  TrimLoop();
}

void AnimationRT::TrimLoop() {
  if (_looped != 1 || _loadCount <= 0)
    return;
  const int32_t cut = LoopCut(_phaseTimes);
  if (cut < 0)
    return;
  _phaseTimes.Resize(cut);
  if (_phases._phaseCount < cut)
    _phases._phaseCount = cut;
}

void AnimationRT::FreeLoadedPhases() {
  if (_binaryVersion < 2 && _phaseTimes.Size() > 1)
    _phaseTimes.Resize(1);
  _phases.ResetWindow();
  CloseStream();
}

void AnimationRT::AdvanceWindow(AnimationRTWindow &window, float time, const Skeleton *skeleton) {
  if (!_phases._streamed || _stream == nullptr)
    return;
  SerializeBinStream f(_stream);
  f.SetVersion(_binaryVersion);
  f.SetUseLZO(_compressedArrays);
  _phases.AdvanceWindow(f, window, FindNearestPhase(time), skeleton, _boneMap);
}

double AnimationRT::GetMemoryUsed() const {
  return _phases.GetMemoryUsed() + 4.0 * _phaseTimes.Capacity() + 4.0 * _boneNames.Capacity();
}

int32_t CountKnownBones(QIStream &in, const Skeleton *skeleton, const char *name) {
  const int32_t start = in.TellG();
  const RtmKind kind = ReadRtmMagic(in);
  if (kind == RtmKind::None)
    return -1;
  if (kind == RtmKind::Old) {
    ReportLog("Old format used in animation %s", name);
    in.Skip(4);
  } else {
    in.Skip(12);
  }
  ReadInt(in);
  const int32_t bones = ReadInt(in);
  const int64_t header = (kind == RtmKind::Old ? 20 : 28) + int64_t(AnimationRT::NameField) * bones;
  if (in.fail() || bones < 0 || header > int64_t(in.GetDataSize()) - start)
    return 0;
  int32_t known = 0;
  for (int32_t i = 0; i < bones; ++i) {
    const SharedString bone = ReadNameField(in);
    if (skeleton && skeleton->FindBoneShared(bone) >= 0)
      ++known;
  }
  return known;
}

AnimationRT *AnimationRTBank::Find(const AnimationRTName &name) const {
  for (const LLink<AnimationRT> &link : _items) {
    AnimationRT *animation = link.GetLink();
    if (animation && animation->GetSkeleton() == name.skeleton.GetRef() &&
        StrICmp(animation->GetName(), name.name) == 0)
      return animation;
  }
  return nullptr;
}

Ref<AnimationRT> AnimationRTBank::New(const AnimationRTName &name) {
  if (AnimationRT *found = Find(name))
    return found;
  Ref<AnimationRT> animation = new AnimationRT(name);
  for (LLink<AnimationRT> &link : _items) {
    if (link.IsNull()) {
      link = animation.GetRef();
      return animation;
    }
  }
  _items.Add(LLink<AnimationRT>(animation.GetRef()));
  return animation;
}
