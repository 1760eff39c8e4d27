// Keyframe animation files from arbitrary bytes: the bytes are the whole file of one animation
// (served from memory through the file-open seam) for a fixed three-bone skeleton, with
// streaming allowed. Whatever loads must give phases of one transform count that the bone map
// indexes within, through locking, phase lookups, window advances, looping and unlocking.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/animation/animation_rt.h"
#include "engine/shape/skeleton.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"

namespace {

std::string Bytes;
Skeleton *TheSkeleton = nullptr;

void OpenFromMemory(QIFStreamB &stream, const char *name) {
  (void)name;
  Ref<FileBufferMemory> buffer = new FileBufferMemory(int32_t(Bytes.size()));
  if (!Bytes.empty())
    memcpy(buffer->GetWritableData(), Bytes.data(), Bytes.size());
  stream.AttachSource(buffer.GetRef());
}

Skeleton *MakeSkeleton() {
  static const char Definition[] = "\0\3\0\0\0pelvis\0\0spine\0pelvis\0head\0spine\0";
  QIStrStream in(Definition, int(sizeof(Definition)));
  SerializeBinStream f(&in);
  f.SetVersion(41);
  Ref<SkeletonSource> source = new SkeletonSource("fuzz", f);
  Skeleton *skeleton = new Skeleton();
  skeleton->AddRef();
  skeleton->SetSource(source);
  return skeleton;
}

// Every item of a phase is read, so a phase shorter than it claims shows up.
int32_t Touch(const BoneTransformArray *phase, int32_t expected) {
  if (phase == nullptr || phase->Size() != expected)
    std::abort();
  int32_t sum = 0;
  for (const BoneTransformCompressed &t : *phase)
    sum += t.x + t.y + t.z + t.w + int32_t(t.GetPosition().x != 0);
  return sum;
}

void Check(const AnimationRT &animation, const AnimationRTWindow *window) {
  const AnimationRTPhases &phases = animation.GetPhases();
  const int32_t transforms = phases.GetPhase0().Size();
  for (int32_t k : animation.GetBoneMap()) {
    if (k >= transforms)
      std::abort();
  }
  const int32_t count = phases.GetPhaseCount();
  const int32_t pairs[][2] = {{0, 1}, {1, 2}, {5, 3}, {count - 1, 0}, {-3, 1000}, {count, count}};
  for (const auto &pair : pairs) {
    for (bool looped : {false, true}) {
      int32_t earlier = pair[0], later = pair[1];
      const BoneTransformArray *e = nullptr, *l = nullptr;
      phases.GetPhases(earlier, later, looped, window, e, l);
      Touch(e, transforms);
      Touch(l, transforms);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  SilenceFrameFunctionsForTesting();
  InitGlobalConfig();
  SetAnimationFileOpen(OpenFromMemory);
  TheSkeleton = MakeSkeleton();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20))
    return 0;
  Bytes.assign(reinterpret_cast<const char *>(data), size);
  AnimationRTName request;
  request.name = "fuzz.bmtr";
  request.skeleton = TheSkeleton;
  request.streamingEnabled = true;
  Ref<AnimationRT> animation = new AnimationRT(request);
  Check(*animation, nullptr);
  animation->LockPhases(true);
  Check(*animation, nullptr);
  AnimationRTWindow window;
  for (float time : {0.3f, 0.9f, 0.1f, 0.6f}) {
    animation->AdvanceWindow(window, time, TheSkeleton);
    Check(*animation, &window);
    animation->GetPhases().CanAdvanceWindow(window);
  }
  animation->SetLooped(true);
  Check(*animation, nullptr);
  animation->UnlockPhases();
  Check(*animation, &window);
  return 0;
}
