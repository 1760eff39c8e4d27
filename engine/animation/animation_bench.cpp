// Speed of the keyframe code beside outside references in the same binary: the rotation encoder
// beside Eigen's quaternion from a 3x3 matrix, and loading a whole 300-phase, 80-bone binary file
// (version 3, written by our writer) beside LZO's safe decompressor on the same blocks alone.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/animation/animation_rt.h"
#include "engine/animation/animation_type.h"
#include "engine/shape/skeleton.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"

namespace {

class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

void Setup() {
  static bool done = false;
  if (done)
    return;
  done = true;
  InitCoreStatics();
  SetFrameFunctionsForTesting(&Quiet);
  InitGlobalConfig();
  lzo_init();
}

constexpr int RotationCount = 4096;

const std::vector<Matrix3> &Rotations() {
  static std::vector<Matrix3> rotations;
  if (!rotations.empty())
    return rotations;
  std::mt19937 random(85);
  std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
  for (int i = 0; i < RotationCount; ++i) {
    Matrix3 x, y, z;
    x.SetRotationX(angle(random));
    y.SetRotationY(angle(random));
    z.SetRotationZ(angle(random));
    rotations.push_back(x * y * z);
  }
  return rotations;
}

void BM_EncodeRotation(benchmark::State &state) {
  const std::vector<Matrix3> &rotations = Rotations();
  std::vector<BoneTransformCompressed> out(rotations.size());
  for (auto _ : state) {
    for (size_t i = 0; i < rotations.size(); ++i)
      EncodeRotation(rotations[i], out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * RotationCount);
}
BENCHMARK(BM_EncodeRotation);

void BM_EigenQuaternion_FromMatrix3f(benchmark::State &state) {
  const std::vector<Matrix3> &rotations = Rotations();
  std::vector<Eigen::Matrix3f> matrices(rotations.size());
  for (size_t i = 0; i < rotations.size(); ++i) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        matrices[i](r, c) = rotations[i].Get(r, c);
    }
  }
  std::vector<Eigen::Quaternionf> out(rotations.size());
  for (auto _ : state) {
    for (size_t i = 0; i < matrices.size(); ++i)
      out[i] = Eigen::Quaternionf(matrices[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * RotationCount);
}
BENCHMARK(BM_EigenQuaternion_FromMatrix3f);

constexpr int Phases = 300;
constexpr int Bones = 80;

Skeleton *FlatSkeleton() {
  static Skeleton *skeleton = nullptr;
  if (skeleton)
    return skeleton;
  std::string bytes(1, '\0');
  const int32_t count = Bones;
  bytes.append(reinterpret_cast<const char *>(&count), 4);
  for (int i = 0; i < Bones; ++i) {
    char name[16];
    snprintf(name, sizeof(name), "b%02d", i);
    bytes.append(name, strlen(name) + 1);
    bytes.push_back('\0');
  }
  bytes.push_back('\0');
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.SetVersion(41);
  Ref<SkeletonSource> source = new SkeletonSource("bench", f);
  skeleton = new Skeleton();
  skeleton->AddRef();
  skeleton->SetSource(source);
  return skeleton;
}

// Raw phase arrays: bone i of phase f turns about up by (i + 1) * 0.01 * f.
std::vector<BoneTransformArray> RawPhases() {
  std::vector<BoneTransformArray> phases(Phases);
  for (int f = 0; f < Phases; ++f) {
    phases[f].Resize(Bones);
    for (int i = 0; i < Bones; ++i) {
      const double a = (i + 1) * 0.01 * f;
      BoneTransformCompressed &t = phases[f][i];
      t.x = t.z = 0;
      t.y = int16_t(std::lrint(16384 * std::sin(a / 2)));
      t.w = int16_t(std::lrint(16384 * std::cos(a / 2)));
      t.SetPosition(Vector3(i * 0.01f, f * 0.001f, -float(i)));
    }
  }
  return phases;
}

std::vector<float> Times() {
  std::vector<float> times;
  for (int f = 0; f < Phases; ++f)
    times.push_back(float(f) / (Phases - 1));
  return times;
}

// The file as our writer writes it: a file built field by field is read (every phase resident)
// and written again.
const std::string &WrittenFile() {
  static std::string file;
  if (!file.empty())
    return file;
  QOStrStream built;
  {
    SerializeBinStream f(&built);
    f.TransferMagic('B' | 'M' << 8 | 'T' << 16 | 'R' << 24, 'B' | 'M' << 8 | 'T' << 16 | 'R' << 24);
    f.TransferMagic(3, 3);
    f.SetUseLZO(true);
    uint8_t reversed = 0;
    f.TransferValue(reversed);
    Vector3 step;
    f.TransferValue(step);
    int32_t phases = Phases, preload = 1, bones = Bones;
    f.TransferValue(phases);
    f.TransferValue(preload);
    f.TransferValue(bones);
    f.TransferValue(bones);
    for (int i = 0; i < Bones; ++i) {
      char name[16];
      snprintf(name, sizeof(name), "b%02d", i);
      SharedString text(name);
      f.Transfer(text);
    }
    AutoArray<float> times;
    for (float t : Times())
      times.Add(t);
    f.TransferArray(times);
    for (BoneTransformArray &phase : RawPhases())
      f.TransferArray(phase);
  }
  const std::string bytes(built.GetBlock()->Data(), built.GetTotalLength());
  AnimationRT animation;
  QIStrStream in(bytes.data(), int(bytes.size()));
  if (!animation.LoadBinary(FlatSkeleton(), in))
    return file;
  QOStrStream out;
  SerializeBinStream f(&out);
  animation.SerializeBin(FlatSkeleton(), f);
  file.assign(out.GetBlock()->Data(), out.GetTotalLength());
  return file;
}

void BM_LoadBmtrV3(benchmark::State &state) {
  Setup();
  const std::string &file = WrittenFile();
  if (file.empty()) {
    state.SkipWithError("the file did not build");
    return;
  }
  Skeleton *skeleton = FlatSkeleton();
  for (auto _ : state) {
    AnimationRT animation;
    QIStrStream in(file.data(), int(file.size()));
    if (!animation.LoadBinary(skeleton, in) || animation.GetPhases().GetRing().Size() != 299)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(&animation);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_LoadBmtrV3);

// The compressed blocks of that file: the times and every phase, compressed as the writer does
// (LZO1X-999, which is deterministic, so these are the file's very blocks).
std::vector<std::pair<std::vector<unsigned char>, size_t>> Blocks() {
  std::vector<std::pair<std::vector<unsigned char>, size_t>> blocks;
  std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
  auto add = [&](const void *data, size_t size) {
    std::vector<unsigned char> out(size + size / 16 + 67);
    lzo_uint length = out.size();
    lzo1x_999_compress(static_cast<const unsigned char *>(data), size, out.data(), &length,
                       work.data());
    out.resize(length);
    blocks.push_back({out, size});
  };
  const std::vector<float> times = Times();
  add(times.data(), times.size() * sizeof(float));
  for (const BoneTransformArray &phase : RawPhases())
    add(phase.Data(), size_t(phase.Size()) * sizeof(BoneTransformCompressed));
  return blocks;
}

void BM_LzoLibrary_DecompressSafeBmtrBlocks(benchmark::State &state) {
  Setup();
  const auto blocks = Blocks();
  std::vector<unsigned char> out(Bones * sizeof(BoneTransformCompressed) + Phases * 4);
  int64_t bytes = 0;
  for (const auto &block : blocks)
    bytes += int64_t(block.first.size());
  for (auto _ : state) {
    for (const auto &block : blocks) {
      lzo_uint length = block.second;
      if (lzo1x_decompress_safe(block.first.data(), block.first.size(), out.data(), &length,
                                nullptr) != LZO_E_OK)
        state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LzoLibrary_DecompressSafeBmtrBlocks);

// Source values of one animated part over many frames: a door opening and closing.
constexpr int SourceCount = 4096;

std::vector<float> SourceValues() {
  std::vector<float> values(SourceCount);
  std::mt19937 random(87);
  std::uniform_real_distribution<float> value(-0.2f, 1.2f);
  for (float &v : values)
    v = value(random);
  return values;
}

const Vector3 BenchCenter(0.5f, 1.25f, -2);
const Vector3 BenchAxis(0.2f, 0.9f, 0.1f);
constexpr float BenchAngle0 = -0.5f;
constexpr float BenchAngle1 = 1.75f;

void BM_AnimationType_GetTransform(benchmark::State &state) {
  Setup();
  Ref<AnimationRotationType> type = new AnimationRotationType();
  type->angle0 = BenchAngle0;
  type->angle1 = BenchAngle1;
  type->rotation.selection[0] = 0;
  type->rotation.center[0] = BenchCenter;
  type->rotation.axis[0] = BenchAxis.Normalized();
  const std::vector<float> values = SourceValues();
  std::vector<Matrix4P> out(values.size());
  const AnimationType &evaluated = *type;
  for (auto _ : state) {
    for (size_t i = 0; i < values.size(); ++i)
      out[i] = evaluated.GetTransform(0, values[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * SourceCount);
}
BENCHMARK(BM_AnimationType_GetTransform);

// The same turn about the same axis through the same centre, with the same clamped linear
// mapping of the source value onto the angle.
void BM_EigenAngleAxis_PivotTransform(benchmark::State &state) {
  const std::vector<float> values = SourceValues();
  const Eigen::Vector3f c(BenchCenter.x, BenchCenter.y, BenchCenter.z);
  const Vector3 unit = BenchAxis.Normalized();
  const Eigen::Vector3f a(unit.x, unit.y, unit.z);
  std::vector<Eigen::Affine3f> out(values.size());
  for (auto _ : state) {
    for (size_t i = 0; i < values.size(); ++i) {
      const float v = std::min(1.0f, std::max(values[i], 0.0f));
      const float angle = v <= 0   ? BenchAngle0
                          : v >= 1 ? BenchAngle1
                                   : BenchAngle0 + v * (BenchAngle1 - BenchAngle0);
      out[i] = Eigen::Translation3f(c) * Eigen::AngleAxisf(angle, a) * Eigen::Translation3f(-c);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * SourceCount);
}
BENCHMARK(BM_EigenAngleAxis_PivotTransform);

} // namespace
