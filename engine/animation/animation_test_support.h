// Test support of the keyframe animation tests: skeletons from bone pairs (the binary
// definition), animation files served from memory by name through the file-open seam (with a
// switch that makes the file layer answer "not ready"), and the committed fixture files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/ref_count.h"
#include "engine/animation/animation_rt.h"

class Skeleton;

namespace animtest {

// A skeleton whose source holds the (bone, parent) pairs in order; an empty parent is a root.
Ref<Skeleton> MakeSkeleton(const std::vector<std::pair<std::string, std::string>> &pairs);
// pelvis, spine (child of pelvis), head (child of spine).
Ref<Skeleton> WalkSkeleton();
// count bones prefix + number (zero-padded to width), all roots.
Ref<Skeleton> FlatSkeleton(const char *prefix, int32_t count, int32_t width);

// The bytes of a committed keyframe fixture ("walk.rtm"); empty when missing.
std::string Fixture(const std::string &name);
// The bytes of a large input the generator writes into the build folder at test time.
std::string LargeInput(const std::string &name);

// Serves files by name from memory while it lives; names it does not hold open as missing.
class MemoryFiles {
public:
  MemoryFiles();
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles &) = delete;
  MemoryFiles &operator=(const MemoryFiles &) = delete;

  void Add(const std::string &name, std::string bytes) { files[name] = std::move(bytes); }
  // Adds a committed fixture under its own name.
  void AddFixture(const std::string &name) { Add(name, Fixture(name)); }

  std::map<std::string, std::string> files;
  // The file layer's readiness answer for every range asked.
  bool ready = true;
  // Ranges asked of the file layer: (priority, offset, length).
  std::vector<std::vector<int32_t>> asked;
  // Names opened, in order.
  std::vector<std::string> opened;

private:
  AnimationFileOpen _previous;
};

// Runs the file server (for writing files) while it lives, unless one runs already.
class FileServerOn {
public:
  FileServerOn();
  ~FileServerOn();
  FileServerOn(const FileServerOn &) = delete;
  FileServerOn &operator=(const FileServerOn &) = delete;

private:
  bool _started = false;
};

// The transform of bone `name` of phase `phase` (0: phase 0, else the ring entry of that
// phase in a non-streamed store).
const BoneTransformCompressed &TransformOf(const AnimationRT &animation, const Skeleton &skeleton,
                                           const char *name, int32_t phase);

} // namespace animtest
