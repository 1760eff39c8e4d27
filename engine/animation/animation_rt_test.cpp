#include "engine/animation/animation_rt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/animation/animation_test_support.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/shape_bank.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using animtest::MemoryFiles;
using testkit::LogChannel;
using testkit::RecordingLog;

int32_t Q(double angle) { return int32_t(std::nearbyint(16384.0 * std::sin(angle / 2))); }
int32_t W(double angle) { return int32_t(std::nearbyint(16384.0 * std::cos(angle / 2))); }

bool SameBytes(const BoneTransformCompressed &a, const BoneTransformCompressed &b) {
  return memcmp(&a, &b, sizeof(a)) == 0;
}

class AnimationFileTest : public ::testing::Test {
protected:
  void SetUp() override { InitGlobalConfig(); }
  void TearDown() override { ExitGlobalConfig(); }

  Ref<AnimationRT> Load(const char *name, Skeleton *skeleton, bool reversed = false,
                        bool streaming = false) {
    AnimationRTName request;
    request.name = name;
    request.skeleton = skeleton;
    request.reversed = reversed;
    request.streamingEnabled = streaming;
    return new AnimationRT(request);
  }
  // The static animation a missing or unusable file leaves.
  void ExpectStatic(const AnimationRT &a, const Skeleton &skeleton, int32_t phaseCountInFile) {
    EXPECT_EQ(phaseCountInFile, a.GetPhaseCountInFile());
    EXPECT_EQ(0, a.GetBoneMap().Size());
    ASSERT_EQ(1, a.GetPhaseTimes().Size());
    EXPECT_EQ(0.0f, a.GetPhaseTimes()[0]);
    EXPECT_EQ(0, a.GetLooped());
    EXPECT_EQ(0, a.GetLoadCount());
    EXPECT_EQ(1, a.GetPhases().GetPhaseCount());
    ASSERT_EQ(skeleton.NBones(), a.GetPhases().GetPhase0().Size());
    for (const BoneTransformCompressed &t : a.GetPhases().GetPhase0())
      EXPECT_TRUE(SameBytes(BoneTransformCompressed(), t));
  }

  MemoryFiles files;
  RecordingLog log;
};

// The walk's transforms: bone, axis of its rotation, angle and position in phase f.
struct Expected {
  const char *bone;
  int axis;
  double angle;
  Vector3 position;
};

std::vector<Expected> WalkPhase(int f) {
  return {{"pelvis", 1, 0.2 * f, Vector3(0, 1, 0.5f * f)},
          {"spine", 0, 0.3 * f, Vector3(0, 0.25f, 0)},
          {"head", 2, 0.1 * f + 0.1, Vector3(0, 0.5f, 0)}};
}

void ExpectWalk(const AnimationRT &a, const Skeleton &skeleton, bool reversed) {
  for (int f = 0; f < 4; ++f) {
    for (const Expected &e : WalkPhase(f)) {
      SCOPED_TRACE(testing::Message() << "phase " << f << " " << e.bone);
      const BoneTransformCompressed &t = animtest::TransformOf(a, skeleton, e.bone, f);
      int32_t q[3] = {0, 0, 0};
      q[e.axis] = Q(e.angle);
      Vector3 p = e.position;
      // The half turn about up negates rotations about aside and direction, and x and z.
      if (reversed) {
        q[0] = -q[0];
        q[2] = -q[2];
        p = Vector3(-p.x, p.y, -p.z);
      }
      EXPECT_NEAR(q[0], t.x, 2);
      EXPECT_NEAR(q[1], t.y, 2);
      EXPECT_NEAR(q[2], t.z, 2);
      EXPECT_NEAR(W(e.angle), t.w, 2);
      EXPECT_NEAR(p.x, t.px.Get(), 2e-3);
      EXPECT_NEAR(p.y, t.py.Get(), 2e-3);
      EXPECT_NEAR(p.z, t.pz.Get(), 2e-3);
    }
  }
}

TEST_F(AnimationFileTest, RtmLoadsPhaseZeroFirstAndEveryPhaseWhenLocked) {
  files.AddFixture("walk.rtm");
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    log.Clear();
    Ref<AnimationRT> a = Load("walk.rtm", skeleton, reversed);
    EXPECT_EQ(std::vector<std::string>{"Error: Bone tail doesn't exist in some skeleton "},
              log.Lines(LogChannel::Report));
    EXPECT_EQ(0, a->GetLoadCount());
    EXPECT_EQ(0, a->GetPreloadCount());
    EXPECT_EQ(4, a->GetPhaseCountInFile());
    EXPECT_EQ(1, a->GetPhases().GetPhaseCount());
    EXPECT_EQ(0, a->GetPhases().GetRing().Size());
    EXPECT_EQ(1, a->GetPhaseTimes().Size());
    EXPECT_EQ(Vector3(0, 0, 1.5f), a->GetStep());
    EXPECT_EQ(0, a->GetBinaryVersion());
    EXPECT_EQ(reversed, a->IsDataReversed());
    ASSERT_EQ(3, a->GetBoneNames().Size());
    EXPECT_STREQ("head", a->GetBoneNames()[2]);
    EXPECT_EQ(3, a->GetTransformCount());

    EXPECT_EQ(1, a->LockPhases(true));
    EXPECT_EQ(4, a->GetPhases().GetPhaseCount());
    EXPECT_EQ(3, a->GetPhases().GetRing().Size());
    ASSERT_EQ(4, a->GetPhaseTimes().Size());
    EXPECT_FLOAT_EQ(2.0f / 3, a->GetPhaseTimes()[2]);
    ExpectWalk(*a, *skeleton, reversed);
    // The tail's line came with the header only.
    EXPECT_EQ(1u, log.Count(LogChannel::Report));

    // The last lock frees every phase but phase 0.
    EXPECT_EQ(0, a->UnlockPhases());
    EXPECT_EQ(1, a->GetPhases().GetPhaseCount());
    EXPECT_EQ(0, a->GetPhases().GetRing().Size());
    EXPECT_EQ(1, a->GetPhaseTimes().Size());
    EXPECT_TRUE(a->GetPhases().IsPhase0Loaded());
    EXPECT_EQ(0, a->UnlockPhases());
  }
}

TEST_F(AnimationFileTest, ShortAndOldFilesKeepEveryPhase) {
  files.AddFixture("walk3.rtm");
  files.AddFixture("old.rtm");
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  Ref<AnimationRT> three = Load("walk3.rtm", skeleton);
  EXPECT_EQ(1, three->GetLoadCount());
  EXPECT_EQ(1, three->GetPreloadCount());
  EXPECT_EQ(2, three->GetPhases().GetRing().Size());
  three->AddPreload();
  EXPECT_EQ(1, three->GetLoadCount());
  EXPECT_EQ(1, three->GetPreloadCount());

  log.Clear();
  Ref<AnimationRT> old = Load("old.rtm", skeleton);
  EXPECT_EQ(std::vector<std::string>{"Old format used in animation old.rtm"},
            log.Lines(LogChannel::Report));
  EXPECT_EQ(1, old->GetLoadCount());
  EXPECT_EQ(1, old->GetPreloadCount());
  EXPECT_EQ(4, old->GetPhases().GetPhaseCount());
  EXPECT_EQ(3, old->GetPhases().GetRing().Size());
  EXPECT_EQ(Vector3(0, 0, 2), old->GetStep());
  EXPECT_EQ(-1, old->GetBoneMap()[2]);
  EXPECT_NEAR(Q(0.3 * 3), animtest::TransformOf(*old, *skeleton, "spine", 3).x, 2);
}

TEST_F(AnimationFileTest, ReversedFilesTurnSixComponentsBeforeConversion) {
  files.AddFixture("reversed.rtm");
  Ref<Skeleton> skeleton = animtest::MakeSkeleton({{"pelvis", ""}});
  struct Case {
    bool reversed;
    Matrix3 m;
    Vector3 p;
  } cases[] = {
      {false, Matrix3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)), Vector3(10, 11, 12)},
      {true, Matrix3(Vector3(1, -2, 3), Vector3(-4, 5, -6), Vector3(7, -8, 9)),
       Vector3(-10, 11, -12)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reversed);
    Ref<AnimationRT> a = Load("reversed.rtm", skeleton, c.reversed);
    BoneTransformCompressed expected;
    EncodeRotationScaled(c.m, expected);
    expected.SetPosition(c.p);
    EXPECT_TRUE(SameBytes(expected, a->GetPhases().GetPhase0()[0]));
    EXPECT_EQ(c.p, a->GetPhases().GetPhase0()[0].GetPosition());
  }
}

TEST_F(AnimationFileTest, NamesCountAtMost31Characters) {
  files.AddFixture("longname.rtm");
  Ref<Skeleton> skeleton = animtest::MakeSkeleton({{"abcdefghijklmnopqrstuvwxyz01234", ""}});
  Ref<AnimationRT> a = Load("longname.rtm", skeleton);
  EXPECT_EQ(0u, log.Count(LogChannel::Report));
  ASSERT_EQ(1, a->GetBoneNames().Size());
  EXPECT_STREQ("abcdefghijklmnopqrstuvwxyz01234", a->GetBoneNames()[0]);
  EXPECT_EQ(0, a->GetBoneMap()[0]);
  EXPECT_NEAR(Q(0.5), a->GetPhases().GetPhase0()[0].y, 2);
  EXPECT_EQ(Vector3(1, 2, 3), a->GetPhases().GetPhase0()[0].GetPosition());

  const std::string bytes = animtest::Fixture("longname.rtm");
  QIStrStream header(bytes.data(), int(bytes.size()));
  EXPECT_EQ(1, CountKnownBones(header, skeleton, "longname.rtm"));
}

TEST_F(AnimationFileTest, PhasesAreMatchedToTheHeaderByName) {
  files.AddFixture("missing_bone.rtm");
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  Ref<AnimationRT> a = Load("missing_bone.rtm", skeleton);
  EXPECT_EQ(0u, log.Count(LogChannel::Report));
  a->LockPhases(true);
  // Phase 2 lists no spine: it keeps its matrix of phase 1 (the pelvis stands still).
  EXPECT_EQ(std::vector<std::string>{"Broken animation file"}, log.Lines(LogChannel::Report));
  EXPECT_TRUE(SameBytes(animtest::TransformOf(*a, *skeleton, "spine", 1),
                        animtest::TransformOf(*a, *skeleton, "spine", 2)));
  EXPECT_NEAR(Q(0.3 * 3), animtest::TransformOf(*a, *skeleton, "spine", 3).x, 2);
  EXPECT_NEAR(Q(0.1), animtest::TransformOf(*a, *skeleton, "head", 1).z, 2);
}

TEST_F(AnimationFileTest, BinaryFilesOfBothVersionsRead) {
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    const std::string name = "walk3_v" + std::to_string(version) + ".bmtr";
    files.AddFixture(name);
    Ref<AnimationRT> a = Load(name.c_str(), skeleton);
    EXPECT_EQ(0u, log.Count(LogChannel::Report));
    EXPECT_EQ(version, a->GetBinaryVersion());
    EXPECT_EQ(version == 3, a->HasCompressedArrays());
    EXPECT_EQ(0, a->GetLoadCount());
    EXPECT_EQ(0, a->GetPreloadCount());
    EXPECT_EQ(4, a->GetPhaseCountInFile());
    EXPECT_EQ(4, a->GetPhaseTimes().Size());
    EXPECT_EQ(1, a->GetPhases().GetPhaseCount());
    EXPECT_EQ(1, a->GetPhases().GetPhaseOffsets().Size());
    EXPECT_EQ(Vector3(0, 0, 1.5f), a->GetStep());
    EXPECT_FALSE(a->IsDataReversed());
    EXPECT_EQ(1, a->LockPhases(true));
    EXPECT_EQ(3, a->GetPhases().GetRing().Size());
    for (int f = 0; f < 4; ++f) {
      SCOPED_TRACE(f);
      const BoneTransformCompressed &pelvis = animtest::TransformOf(*a, *skeleton, "pelvis", f);
      EXPECT_EQ(Q(0.1 * f), pelvis.y);
      EXPECT_EQ(W(0.1 * f), pelvis.w);
      EXPECT_EQ(Vector3(0, 1, 0.5f * f), pelvis.GetPosition());
      EXPECT_EQ(Q(0.2), animtest::TransformOf(*a, *skeleton, "spine", f).x);
      EXPECT_EQ(Q(0.3), animtest::TransformOf(*a, *skeleton, "head", f).z);
    }
    // Binary files keep their times when the phases go.
    a->UnlockPhases();
    EXPECT_EQ(4, a->GetPhaseTimes().Size());
    EXPECT_EQ(1, a->GetPhases().GetPhaseCount());
  }

  files.AddFixture("walk3_preload.bmtr");
  Ref<AnimationRT> preloaded = Load("walk3_preload.bmtr", skeleton);
  EXPECT_EQ(1, preloaded->GetLoadCount());
  EXPECT_EQ(1, preloaded->GetPreloadCount());
  EXPECT_TRUE(preloaded->IsDataReversed());
  EXPECT_EQ(3, preloaded->GetPhases().GetRing().Size());

  files.AddFixture("walk3_unknown.bmtr");
  Ref<AnimationRT> unknown = Load("walk3_unknown.bmtr", skeleton);
  EXPECT_EQ(std::vector<std::string>{"Error: Bone wing doesn't exist in some skeleton "},
            log.Lines(LogChannel::Report));
  EXPECT_EQ(-1, unknown->GetBoneMap()[1]);
  EXPECT_EQ(2, unknown->GetBoneMap()[2]);
  EXPECT_EQ(3, unknown->GetTransformCount());
}

TEST_F(AnimationFileTest, UnusableFilesLeaveStaticAnimations) {
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  const char *const Bad = "Bad animation file format in file '%s'.";
  const char *const Broken = "Broken animation file";
  struct Case {
    const char *file;
    const char *line;
    int32_t phaseCountInFile;
  } cases[] = {
      {"bad_version1.bmtr", Bad, 0},    {"bad_version4.bmtr", Bad, 0},
      {"bad_magic.rtm", Bad, 0},        {"bad_names_neg.bmtr", Bad, 0},
      {"bad_names_max.bmtr", Bad, 0},   {"bad_times_max.bmtr", Bad, 0},
      {"bad_phases_neg.bmtr", Bad, 0},  {"bad_phases_max.bmtr", Bad, 0},
      {"bad_times_count.bmtr", Bad, 0}, {"bad_k.bmtr", Bad, 0},
      {"bad_k0.bmtr", Bad, 0},          {"bad_phases_neg.rtm", Broken, 1},
      {"bad_bones_max.rtm", Broken, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    files.AddFixture(c.file);
    log.Clear();
    Ref<AnimationRT> a = Load(c.file, skeleton);
    std::string line = c.line;
    if (line.find("%s") != std::string::npos)
      line.replace(line.find("%s"), 2, c.file);
    EXPECT_EQ(std::vector<std::string>{line}, log.Lines(LogChannel::Report));
    ExpectStatic(*a, *skeleton, c.phaseCountInFile);
    // Locking adds nothing and reads nothing.
    EXPECT_EQ(1, a->LockPhases(true));
    EXPECT_EQ(1, a->GetPhases().GetPhaseCount());
    EXPECT_EQ(1u, log.Count(LogChannel::Report));
  }

  // A file without phases is static too, without a report: its names map to no transform.
  files.AddFixture("no_phases.bmtr");
  log.Clear();
  Ref<AnimationRT> empty = Load("no_phases.bmtr", skeleton);
  EXPECT_EQ(0u, log.Count(LogChannel::Report));
  ExpectStatic(*empty, *skeleton, 0);
  EXPECT_EQ(1, empty->LockPhases(true));
  EXPECT_EQ(1, empty->GetPhases().GetPhaseCount());

  // A phase with another transform count found only when the phases are loaded.
  files.AddFixture("bad_k_lazy.bmtr");
  log.Clear();
  Ref<AnimationRT> lazy = Load("bad_k_lazy.bmtr", skeleton);
  EXPECT_EQ(0u, log.Count(LogChannel::Report));
  EXPECT_EQ(1, lazy->LockPhases(true));
  EXPECT_EQ(std::vector<std::string>{Broken}, log.Lines(LogChannel::Report));
  EXPECT_EQ(1, lazy->GetPhases().GetPhaseCount());
  EXPECT_EQ(0, lazy->GetPhases().GetRing().Size());
  EXPECT_EQ(3, lazy->GetTransformCount());
}

TEST_F(AnimationFileTest, TruncatedFilesEndWithALine) {
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  int32_t checked = 0;
  for (const auto &entry : std::filesystem::directory_iterator(testkit::FixturePath("keyframes"))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("trunc_", 0) != 0)
      continue;
    SCOPED_TRACE(name);
    files.AddFixture(name);
    log.Clear();
    Ref<AnimationRT> a = Load(name.c_str(), skeleton);
    a->LockPhases(true);
    a->SetLooped(true);
    const std::vector<std::string> lines = log.Lines(LogChannel::Report);
    bool stated = false;
    for (const std::string &line : lines) {
      stated = stated || line == "Broken animation file" ||
               line == "Bad animation file format in file '" + name + "'." ||
               line == "Animation " + name + " not found or empty";
    }
    EXPECT_TRUE(stated);
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

TEST_F(AnimationFileTest, MissingEmptyAndRefusedNamesAreStatic) {
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  files.Add("empty.rtm", "");
  for (const char *name : {"nothing.rtm", "empty.rtm", "..\\outside.rtm", "/etc/passwd", ""}) {
    SCOPED_TRACE(name);
    log.Clear();
    files.opened.clear();
    Ref<AnimationRT> a = Load(name, skeleton);
    EXPECT_EQ(std::vector<std::string>{std::string("Animation ") + name + " not found or empty"},
              log.Lines(LogChannel::Report));
    ExpectStatic(*a, *skeleton, 1);
    if (name[0] == '.' || name[0] == '/') {
      EXPECT_TRUE(files.opened.empty());
    }
  }
}

TEST_F(AnimationFileTest, CountKnownBonesReadsTheHeader) {
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  struct Case {
    const char *file;
    int32_t known;
    size_t lines;
  } cases[] = {
      {"walk.rtm", 3, 0}, {"old.rtm", 2, 1}, {"walk3_v3.bmtr", -1, 0}, {"bad_bones_max.rtm", 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    log.Clear();
    const std::string bytes = animtest::Fixture(c.file);
    QIStrStream in(bytes.data(), int(bytes.size()));
    EXPECT_EQ(c.known, CountKnownBones(in, skeleton, c.file));
    EXPECT_EQ(c.lines, log.Count(LogChannel::Report));
  }
}

TEST_F(AnimationFileTest, BankSharesByNameWithoutCaseAndBySkeleton) {
  files.AddFixture("walk.rtm");
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  Ref<Skeleton> other = animtest::WalkSkeleton();
  AnimationRTBank bank;
  AnimationRTName request;
  request.name = "walk.rtm";
  request.skeleton = skeleton;
  Ref<AnimationRT> a = bank.New(request);
  request.name = "WALK.rtm";
  request.reversed = true;
  EXPECT_EQ(a.GetRef(), bank.New(request).GetRef());
  request.skeleton = other;
  Ref<AnimationRT> b = bank.New(request);
  EXPECT_NE(a.GetRef(), b.GetRef());
  EXPECT_EQ(2, bank.SlotCount());
  // A dead slot is taken by the next new animation.
  a.Release();
  request.skeleton = skeleton;
  EXPECT_EQ(nullptr, bank.Find(request));
  Ref<AnimationRT> c = bank.New(request);
  EXPECT_EQ(2, bank.SlotCount());
  EXPECT_EQ(c.GetRef(), bank.Find(request));
}

TEST_F(AnimationFileTest, LoopingTrimsOnceAndOnlyLoadedData) {
  files.AddFixture("walk.rtm");
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  Ref<AnimationRT> a = Load("walk.rtm", skeleton);
  // Not loaded: the flag alone.
  a->SetLooped(true);
  EXPECT_EQ(1, a->GetLooped());
  EXPECT_EQ(1, a->GetPhaseTimes().Size());
  // The loader trims: phase 3 at time 1 duplicates phase 0.
  a->LockPhases(true);
  EXPECT_EQ(3, a->GetPhaseTimes().Size());
  a->SetLooped(true);
  EXPECT_EQ(3, a->GetPhaseTimes().Size());
  a->SetLooped(false);
  EXPECT_EQ(0, a->GetLooped());
  EXPECT_EQ(2, a->FindNearestPhase(0.6f));
  EXPECT_EQ(0, a->FindNearestPhase(-1.0f));
  EXPECT_EQ(2, a->FindNearestPhase(5.0f));
}

// Serves one pivots model built in code.
class PivotsBank final : public ShapeBank {
public:
  PivotsBank() : _previous(SetShapeBank(this)) {}
  ~PivotsBank() override { SetShapeBank(_previous); }
  LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) override {
    (void)flags;
    if (model.IsNull() || std::string(name) != "pivots.p3d")
      return nullptr;
    return model;
  }
  Ref<LODShapeWithShadow> model;

private:
  ShapeBank *_previous;
};

TEST_F(AnimationFileTest, SavedBinaryReadsBackWithAndWithoutPivots) {
  files.AddFixture("walk.rtm");
  animtest::FileServerOn server;
  testkit::TempDir dir;
  for (bool pivots : {false, true}) {
    SCOPED_TRACE(pivots);
    PivotsBank bank;
    if (pivots) {
      const std::string text = "class CfgSkeletonParameters { class test { pivotsModel = "
                               "\"pivots.p3d\"; }; };";
      QIStrStream in(text.data(), int(text.size()));
      ASSERT_EQ(0, ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()));
      ModelBuilder builder("pivots.p3d");
      builder.Level(ResolutionMemory)
          .Point(Vector3(0, 1, 0))
          .Point(Vector3(0, 1.25f, 0.1f))
          .Point(Vector3(0, 1.75f, 0))
          .Selection("pelvis", {0})
          .Selection("spine", {1})
          .Selection("head", {2});
      bank.model = builder.Build();
    }
    Ref<Skeleton> skeleton = animtest::WalkSkeleton();
    ASSERT_EQ(pivots ? 3 : 0, skeleton->GetPivots().Size());
    Ref<AnimationRT> a = Load("walk.rtm", skeleton);
    const std::string path = dir.File(pivots ? "pivots.bmtr" : "plain.bmtr");
    ASSERT_TRUE(a->SaveBinary(skeleton, path.c_str()));
    EXPECT_EQ(0, a->GetLoadCount());
    files.Add("saved.bmtr", dir.Read(pivots ? "pivots.bmtr" : "plain.bmtr"));
    Ref<AnimationRT> b = Load("saved.bmtr", skeleton);
    EXPECT_EQ(3, b->GetBinaryVersion());
    EXPECT_EQ(4, b->GetPhaseCountInFile());
    a->LockPhases(true);
    b->LockPhases(true);
    for (int f = 0; f < 4; ++f) {
      for (const char *bone : {"pelvis", "spine", "head"}) {
        SCOPED_TRACE(testing::Message() << f << " " << bone);
        const BoneTransformCompressed &x = animtest::TransformOf(*a, *skeleton, bone, f);
        const BoneTransformCompressed &y = animtest::TransformOf(*b, *skeleton, bone, f);
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.w, y.w);
        const Vector3 d = x.GetPosition() - y.GetPosition();
        EXPECT_LT(d.SquareSize(), 1e-5f);
      }
    }
    EXPECT_TRUE(b->LoadBinaryFile(skeleton, "saved.bmtr"));
    EXPECT_FALSE(b->LoadBinaryFile(skeleton, "missing.bmtr"));
    GlobalConfig().Clear();
  }
}

TEST_F(AnimationFileTest, SerializeBinReportsItsErrors) {
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  struct Case {
    const char *file;
    int32_t error;
  } cases[] = {{"bad_version1.bmtr", LSStructure},
               {"bad_version4.bmtr", LSStructure},
               {"walk.rtm", LSUnsupportedFormat},
               {"bad_k.bmtr", LSUnsupportedFormat},
               {"walk3_v2.bmtr", LSOK}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = animtest::Fixture(c.file);
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream f(&in);
    AnimationRT a;
    a.SerializeBin(skeleton, f);
    EXPECT_EQ(c.error, f.GetError());
  }
}

// The large inputs are written into the build folder by the generator before these run.
class KeyframeLargeFiles : public AnimationFileTest {};

TEST_F(KeyframeLargeFiles, BothVersionsOf300PhasesReadToTheSameTransforms) {
  Ref<Skeleton> skeleton = animtest::FlatSkeleton("b", 80, 2);
  Ref<AnimationRT> read[2];
  for (int version : {2, 3}) {
    const std::string name = "bones80_300_v" + std::to_string(version) + ".bmtr";
    files.Add(name, animtest::LargeInput(name));
    ASSERT_GT(files.files[name].size(), 300000u) << "run the keyframes_large test first";
    Ref<AnimationRT> &a = read[version - 2];
    a = Load(name.c_str(), skeleton);
    EXPECT_EQ(1, a->LockPhases(true));
    EXPECT_EQ(299, a->GetPhases().GetRing().Size());
    EXPECT_FALSE(a->GetPhases().IsStreamed());
  }
  EXPECT_EQ(0u, log.Count(LogChannel::Report));
  for (int f = 0; f < 300; ++f) {
    for (int bone = 0; bone < 80; ++bone) {
      const BoneTransformCompressed &a = f == 0 ? read[0]->GetPhases().GetPhase0()[bone]
                                                : read[0]->GetPhases().GetRing()[f - 1][bone];
      const BoneTransformCompressed &b = f == 0 ? read[1]->GetPhases().GetPhase0()[bone]
                                                : read[1]->GetPhases().GetRing()[f - 1][bone];
      ASSERT_TRUE(SameBytes(a, b)) << f << " " << bone;
    }
  }
  const BoneTransformCompressed &last = read[1]->GetPhases().GetRing()[298][79];
  EXPECT_EQ(Q(80 * 0.01 * 299), last.y);
  EXPECT_EQ(W(80 * 0.01 * 299), last.w);
  EXPECT_NEAR(0.79f, last.px.Get(), 1e-3);
  EXPECT_NEAR(0.299f, last.py.Get(), 1e-3);
  EXPECT_EQ(-79.0f, last.pz.Get());
}

TEST_F(KeyframeLargeFiles, LongFilesStreamAWindow) {
  Ref<Skeleton> skeleton = animtest::FlatSkeleton("s", 100, 3);
  const std::string bytes = animtest::LargeInput("stream100_200.bmtr");
  ASSERT_GT(bytes.size(), 280000u) << "run the keyframes_large test first";
  files.Add("stream.bmtr", bytes);
  Ref<AnimationRT> a = Load("stream.bmtr", skeleton, false, true);
  const AnimationRTPhases phase0Only = a->GetPhases();
  EXPECT_EQ(1, a->LockPhases(true));
  EXPECT_TRUE(a->GetPhases().IsStreamed());
  EXPECT_EQ(186, a->GetPhases().GetRing().Size());
  EXPECT_TRUE(a->HasStream());
  EXPECT_EQ(186 * 100 * 14, a->GetStreamedMemory());
  ASSERT_EQ(200, a->GetPhases().GetPhaseOffsets().Size());
  EXPECT_GE(a->GetPhases().GetPhaseOffsets()[186], 0);
  EXPECT_LT(a->GetPhases().GetPhaseOffsets()[187], 0);
  // A streamed store is never saved.
  animtest::FileServerOn server;
  testkit::TempDir dir;
  EXPECT_FALSE(a->SaveBinary(skeleton, dir.File("x.bmtr").c_str()));

  // 187 phases fit entirely; 188 do not.
  for (int32_t n : {187, 188}) {
    SCOPED_TRACE(n);
    AnimationRTPhases store = phase0Only;
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream f(&in);
    f.SetVersion(3);
    f.SetUseLZO(true);
    ASSERT_TRUE(store.ReadBinary(f, n, true, skeleton, a->GetBoneMap()));
    EXPECT_EQ(186, store.GetRing().Size());
    EXPECT_EQ(n == 188, store.IsStreamed());
  }

  // A caller's window follows the time, reading phases as their bytes are ready.
  AnimationRTWindow window;
  files.ready = false;
  a->AdvanceWindow(window, 190.0f / 199, skeleton);
  EXPECT_EQ(1, window.first);
  EXPECT_EQ(186, window.phases.Size());
  ASSERT_FALSE(files.asked.empty());
  EXPECT_EQ((std::vector<int32_t>{10, a->GetPhases().GetPhaseOffsets()[186], 1404}),
            files.asked.back());
  files.ready = true;
  a->AdvanceWindow(window, 190.0f / 199, skeleton);
  EXPECT_EQ(189, window.first);
  EXPECT_TRUE(a->GetPhases().CanAdvanceWindow(window));
  int32_t earlier = 195, later = 196;
  const BoneTransformArray *e = nullptr, *l = nullptr;
  a->GetPhases().GetPhases(earlier, later, true, &window, e, l);
  EXPECT_EQ(195, earlier);
  EXPECT_EQ(196, later);
  EXPECT_EQ(Q(1 * 0.01 * 195), (*e)[0].y);
  EXPECT_EQ(Q(50 * 0.01 * 196), (*l)[49].y);
  EXPECT_NEAR(0.196f, (*l)[49].py.Get(), 1e-3);
  // The shared ring still starts at phase 1.
  EXPECT_EQ(1, a->GetPhases().GetWindowFirst());
  EXPECT_EQ(0u, log.Count(LogChannel::Debug));
}

} // namespace
