#include "engine/animation/animation_rt_phases.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// Phases as a binary file holds them (count and transforms, LZO arrays); transform 0 of phase p
// carries p in its x so the tests can tell phases apart. counts overrides a phase's size.
std::string Phases(int32_t phases, int32_t transforms, std::vector<int32_t> counts = {}) {
  QOStrStream out;
  SerializeBinStream f(&out);
  f.SetUseLZO(true);
  for (int32_t p = 0; p < phases; ++p) {
    BoneTransformArray phase;
    phase.Resize(p < int32_t(counts.size()) ? counts[p] : transforms);
    for (int32_t i = 0; i < phase.Size(); ++i)
      phase[i].y = int16_t(i);
    if (phase.Size() > 0)
      phase[0].x = int16_t(p);
    f.TransferArray(phase);
  }
  return std::string(out.GetBlock()->Data(), out.GetTotalLength());
}

class PhaseStoreTest : public ::testing::Test {
protected:
  // Reads phase 0 and then the ring of n phases from the bytes.
  bool Read(const std::string &bytes, int32_t n, bool streaming, int32_t transforms) {
    _bytes = bytes;
    _in = std::make_unique<QIStrStream>(_bytes.data(), int(_bytes.size()));
    _f = std::make_unique<SerializeBinStream>(_in.get());
    _f->SetUseLZO(true);
    if (!store.ReadBinaryPhase0(*_f, nullptr, map, transforms))
      return false;
    return store.ReadBinary(*_f, n, streaming, nullptr, map);
  }
  SerializeBinStream &Stream() { return *_f; }

  AnimationRTPhases store;
  AutoArray<int32_t> map;
  RecordingLog log;

private:
  std::string _bytes;
  std::unique_ptr<QIStrStream> _in;
  std::unique_ptr<SerializeBinStream> _f;
};

TEST_F(PhaseStoreTest, StreamingKeepsWhatFitsTheBudget) {
  struct Case {
    int32_t phases;
    bool streaming;
    int32_t ring;
    bool streamed;
  } cases[] = {
      {100, true, 62, true},
      {100, false, 99, false},
      {40, true, 39, false},
  };
  const std::string bytes = Phases(100, 300);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.phases << " " << c.streaming);
    store.Reset();
    ASSERT_TRUE(Read(bytes, c.phases, c.streaming, 300));
    EXPECT_EQ(c.ring, store.GetRing().Size());
    EXPECT_EQ(c.streamed, store.IsStreamed());
    EXPECT_EQ(c.phases, store.GetPhaseCount());
    EXPECT_EQ(c.phases, store.GetPhaseOffsets().Size());
    EXPECT_EQ(c.ring, store.GetRing()[c.ring - 1][0].x);
    EXPECT_EQ(c.ring * 300 * 14, store.GetStreamedMemory());
    // Offsets are known up to the phase after the ring.
    EXPECT_GE(store.GetPhaseOffsets()[c.ring], 0);
    if (c.ring + 1 < c.phases) {
      EXPECT_EQ(-1, store.GetPhaseOffsets()[c.ring + 1]);
    }
  }
}

TEST_F(PhaseStoreTest, PhaseCountsTheFileCannotHoldAreRefused) {
  ASSERT_TRUE(Read(Phases(3, 2), 3, false, 2));
  store.Reset();
  // 1000 phases need at least 4 bytes each after phase 0.
  EXPECT_FALSE(Read(Phases(3, 2), 1000, false, 2));
  EXPECT_EQ(LSUnsupportedFormat, Stream().GetError());
  EXPECT_EQ(1, store.GetPhaseCount());
  EXPECT_EQ(0, store.GetRing().Size());
  // Phase 0 must hold the transforms the names announce.
  store.Reset();
  EXPECT_FALSE(Read(Phases(3, 2), 3, false, 3));
  EXPECT_FALSE(store.IsPhase0Loaded());
  // A ring phase of another size ends the read with phase 0 alone.
  store.Reset();
  EXPECT_FALSE(Read(Phases(3, 2, {2, 2, 1}), 3, false, 2));
  EXPECT_TRUE(store.IsPhase0Loaded());
  EXPECT_EQ(1, store.GetPhaseCount());
  EXPECT_EQ(0, store.GetRing().Size());
}

TEST_F(PhaseStoreTest, GetPhasesResolvesIndicesToResidentPhases) {
  ASSERT_TRUE(Read(Phases(10, 3), 10, false, 3));
  int32_t earlier = 9, later = 0;
  const BoneTransformArray *e = nullptr, *l = nullptr;
  store.GetPhases(earlier, later, false, nullptr, e, l);
  EXPECT_EQ(&store.GetRing()[8], e);
  EXPECT_EQ(&store.GetPhase0(), l);
  EXPECT_EQ(9, (*e)[0].x);

  // An empty ring gives phase 0 for both.
  store.ResetWindow();
  earlier = 4;
  later = 5;
  store.GetPhases(earlier, later, false, nullptr, e, l);
  EXPECT_EQ(0, earlier);
  EXPECT_EQ(0, later);
  EXPECT_EQ(&store.GetPhase0(), e);
  EXPECT_EQ(&store.GetPhase0(), l);
}

TEST_F(PhaseStoreTest, WindowsMoveForwardAndClampIndices) {
  // 3200 transforms: 44804 bytes a phase, 5 phases in the budget.
  const std::string bytes = Phases(20, 3200);
  ASSERT_TRUE(Read(bytes, 20, true, 3200));
  ASSERT_TRUE(store.IsStreamed());
  ASSERT_EQ(5, store.GetRing().Size());
  AnimationRTWindow window;
  EXPECT_TRUE(store.CanAdvanceWindow(window));
  store.AdvanceWindow(Stream(), window, 6, nullptr, map);
  EXPECT_EQ(5, window.first);
  ASSERT_EQ(5, window.phases.Size());
  EXPECT_EQ(1, store.GetWindowFirst());

  struct Case {
    int32_t earlier, later;
    bool looped;
    int32_t earlierAfter, laterAfter;
  } cases[] = {
      {3, 6, false, 0, 6}, {7, 12, true, 7, 0}, {7, 12, false, 7, 9},
      {9, 2, false, 9, 5}, {5, 0, false, 5, 0}, {15, 9, false, 9, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.earlier << " " << c.later << " " << c.looped);
    int32_t earlier = c.earlier, later = c.later;
    const BoneTransformArray *e = nullptr, *l = nullptr;
    store.GetPhases(earlier, later, c.looped, &window, e, l);
    EXPECT_EQ(c.earlierAfter, earlier);
    EXPECT_EQ(c.laterAfter, later);
    EXPECT_EQ(earlier, (*e)[0].x);
    EXPECT_EQ(later, (*l)[0].x);
  }

  // Around the end: phase 0 enters from memory, then phases 1.. again from the file.
  store.AdvanceWindow(Stream(), window, 19, nullptr, map);
  EXPECT_EQ(18, window.first);
  store.AdvanceWindow(Stream(), window, 3, nullptr, map);
  EXPECT_EQ(2, window.first);
  int32_t earlier = 19, later = 0;
  const BoneTransformArray *e = nullptr, *l = nullptr;
  store.GetPhases(earlier, later, true, &window, e, l);
  EXPECT_EQ(6, earlier);
  EXPECT_EQ(0, later);
  earlier = 4;
  later = 6;
  store.GetPhases(earlier, later, true, &window, e, l);
  EXPECT_EQ(4, (*e)[0].x);
  EXPECT_EQ(6, (*l)[0].x);
  EXPECT_EQ(0u, log.Count(LogChannel::Debug));
}

TEST_F(PhaseStoreTest, ADamagedPhaseStopsTheWindow) {
  // Phase 8 holds fewer transforms: the window stops before it.
  std::vector<int32_t> counts(20, 3200);
  counts[8] = 3;
  const std::string bytes = Phases(20, 3200, counts);
  ASSERT_TRUE(Read(bytes, 20, true, 3200));
  AnimationRTWindow window;
  store.AdvanceWindow(Stream(), window, 11, nullptr, map);
  EXPECT_EQ(3, window.first);
  EXPECT_EQ(std::vector<std::string>{"Bad animation offset"}, log.Lines(LogChannel::Debug));
  EXPECT_EQ(LSOK, Stream().GetError());
  // The offset of phase 8 is known, so the window may try again; phase 9's is not.
  EXPECT_TRUE(store.CanAdvanceWindow(window));
  EXPECT_GE(store.GetPhaseOffsets()[7], 0);
  EXPECT_EQ(-1, store.GetPhaseOffsets()[8]);
  AnimationRTWindow far;
  far.phases.Resize(5);
  far.first = 8;
  EXPECT_FALSE(store.CanAdvanceWindow(far));
  store.AdvanceWindow(Stream(), far, 12, nullptr, map);
  EXPECT_EQ(8, far.first);
  EXPECT_EQ(2u, log.Count(LogChannel::Debug));
}

TEST_F(PhaseStoreTest, ResidentPhasesReadInRingOrder) {
  const std::string bytes = Phases(4, 3);
  ASSERT_TRUE(Read(bytes, 4, false, 3));
  // Offsets and ring entries as allocated, the transforms of the ring as held.
  EXPECT_EQ(4.0 * store.GetPhaseOffsets().Capacity() + 12.0 * store.GetRing().Capacity() +
                14.0 * 3 * 3,
            store.GetMemoryUsed());
  AnimationRTPhases copy = store;
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.SetUseLZO(true);
  copy.ReadResident(f);
  EXPECT_EQ(LSOK, f.GetError());
  for (int32_t p = 1; p < 4; ++p)
    EXPECT_EQ(p, copy.GetRing()[p - 1][0].x);
  EXPECT_EQ(0, copy.GetPhase0()[0].x);
}

TEST_F(PhaseStoreTest, ResetsAndDefaultPose) {
  ASSERT_TRUE(Read(Phases(4, 3), 4, false, 3));
  store.ResetWindow();
  EXPECT_EQ(1, store.GetPhaseCount());
  EXPECT_EQ(0, store.GetRing().Size());
  EXPECT_EQ(4, store.GetPhaseOffsets().Size());
  EXPECT_EQ(3, store.GetTransformCount());
  EXPECT_EQ(0, store.GetStreamedMemory());
  store.Reset();
  EXPECT_EQ(0, store.GetPhaseCount());
  EXPECT_EQ(0, store.Size());
  EXPECT_EQ(0, store.GetPhaseOffsets().Size());
  store.SetDefaultPose(nullptr);
  EXPECT_TRUE(store.IsPhase0Loaded());
  EXPECT_EQ(1, store.GetPhaseCount());
  EXPECT_EQ(0, store.Size());
}

} // namespace
