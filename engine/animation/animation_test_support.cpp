#include "engine/animation/animation_test_support.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/shape/skeleton.h"
#include "files/banks/bank_pointer.h"
#include "files/fileserver/file_server.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "testing/fixtures.h"

namespace animtest {

namespace {

MemoryFiles *Current = nullptr;

// Bytes in memory whose readiness the test decides.
class TestBuffer final : public IFileBuffer {
public:
  explicit TestBuffer(std::string bytes) : _bytes(std::move(bytes)) {}
  bool IsError() const override { return false; }
  const char *GetData() const override { return _bytes.data(); }
  int32_t GetSize() const override { return int32_t(_bytes.size()); }
  bool PreloadRange(Ref<FileRequest> &request, RequestableObject *notify, RequestContext *context,
                    int32_t priority, int32_t pos, int32_t len) override {
    (void)request, (void)notify, (void)context;
    if (Current) {
      Current->asked.push_back({priority, pos, len});
      return Current->ready;
    }
    return true;
  }

private:
  std::string _bytes;
};

void OpenFromMemory(QIFStreamB &stream, const char *name) {
  if (Current)
    Current->opened.push_back(name);
  auto found = Current ? Current->files.find(name) : std::map<std::string, std::string>::iterator();
  if (Current == nullptr || found == Current->files.end()) {
    stream.AttachSource(nullptr);
    return;
  }
  Ref<IFileBuffer> buffer = new TestBuffer(found->second);
  stream.AttachSource(buffer);
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

MemoryFiles::MemoryFiles() : _previous(SetAnimationFileOpen(OpenFromMemory)) { Current = this; }

MemoryFiles::~MemoryFiles() {
  Current = nullptr;
  SetAnimationFileOpen(_previous);
}

FileServerOn::FileServerOn() {
  if (GFileServer == nullptr) {
    InitFileServer();
    _started = true;
  }
}

FileServerOn::~FileServerOn() {
  if (_started)
    ExitFileServer();
}

Ref<Skeleton> MakeSkeleton(const std::vector<std::pair<std::string, std::string>> &pairs) {
  std::string bytes;
  const int32_t version = 41;
  bytes.append(reinterpret_cast<const char *>(&version), 4);
  bytes.push_back(0);
  const int32_t count = int32_t(pairs.size());
  bytes.append(reinterpret_cast<const char *>(&count), 4);
  for (const auto &pair : pairs) {
    bytes.append(pair.first.c_str(), pair.first.size() + 1);
    bytes.append(pair.second.c_str(), pair.second.size() + 1);
  }
  bytes.push_back(0);
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.TransferMagic(0, 1000);
  Ref<SkeletonSource> source = new SkeletonSource("test", f);
  Ref<Skeleton> skeleton = new Skeleton();
  skeleton->SetSource(source);
  return skeleton;
}

Ref<Skeleton> WalkSkeleton() {
  return MakeSkeleton({{"pelvis", ""}, {"spine", "pelvis"}, {"head", "spine"}});
}

Ref<Skeleton> FlatSkeleton(const char *prefix, int32_t count, int32_t width) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int32_t i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "%s%0*d", prefix, int(width), int(i));
    pairs.push_back({name, ""});
  }
  return MakeSkeleton(pairs);
}

std::string Fixture(const std::string &name) {
  return ReadFile(testkit::FixturePath("keyframes/" + name));
}

std::string LargeInput(const std::string &name) {
  return ReadFile(std::string(KEYFRAMES_LARGE_DIR) + "/" + name);
}

const BoneTransformCompressed &TransformOf(const AnimationRT &animation, const Skeleton &skeleton,
                                           const char *name, int32_t phase) {
  const int32_t bone = skeleton.FindBoneShared(SharedString(name));
  const int32_t k = animation.GetBoneMap()[bone];
  const AnimationRTPhases &store = animation.GetPhases();
  return phase == 0 ? store.GetPhase0()[k] : store.GetRing()[phase - 1][k];
}

} // namespace animtest
