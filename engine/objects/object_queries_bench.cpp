// Segment and contact queries of objects beside the naive oracle on the same cases: a
// 12-component object against 4096 segments (nine in ten far from it), and two 12-component
// objects touching at one pair of components. The set-up counts heap allocations per call.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/objects/collision.h"
#include "engine/objects/object.h"
#include "engine/objects/object_query_test_support.h"
#include "testing/counting_allocator.h"

namespace {

class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

constexpr int32_t SegmentCount = 4096;

// Twelve boxes of 0.8 m in a grid of 4 × 3 (x from -3 to 3, z from -2 to 2).
std::vector<testkit::BoxSpec> GridBoxes() {
  std::vector<testkit::BoxSpec> boxes;
  for (int32_t i = 0; i < 4; i++)
    for (int32_t k = 0; k < 3; k++) {
      const Vector3 centre(-3.0f + 2.0f * float(i), 0, -2.0f + 2.0f * float(k));
      boxes.push_back({centre - Vector3(0.4f, 0.4f, 0.4f), centre + Vector3(0.4f, 0.4f, 0.4f)});
    }
  return boxes;
}

struct Fixture {
  Ref<testkit::ProxyObject> object;
  Ref<testkit::ProxyObject> other;
  std::vector<Vector3> starts, ends;
  CollisionBuffer buffer;
};

Fixture &Shared() {
  static Fixture *fixture = [] {
    InitCoreStatics();
    SetFrameFunctionsForTesting(&Quiet);
    auto *f = new Fixture;
    f->object = new testkit::ProxyObject(testkit::BoxModel(GridBoxes(), "grid"));
    f->object->SetTransform(Matrix4PIdentity);
    f->other = new testkit::ProxyObject(testkit::BoxModel(GridBoxes(), "grid"));
    // Only the other's corner box at (-3, 0, -2) reaches into this one's box at (3, 0, 2).
    f->other->SetTransform(Matrix4P(Matrix3Identity, Vector3(5.7f, 0.1f, 3.7f)));
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int32_t i = 0; i < SegmentCount; i++) {
      Vector3 a(unit(random) * 4, unit(random) * 2, unit(random) * 3);
      Vector3 b(unit(random) * 4, unit(random) * 2, unit(random) * 3);
      if (i % 10 != 0) {
        // Far off: beyond the reach sphere or above the box.
        const Vector3 away = i % 2 ? Vector3(30, 0, 20) : Vector3(0, 5, 0);
        a += away;
        b += away;
      }
      f->starts.push_back(a);
      f->ends.push_back(b);
    }
    f->buffer.Init();
    return f;
  }();
  return *fixture;
}

template <class Query> void CountAllocations(benchmark::State &state, Query &&query) {
  testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
  query();
  state.counters["allocations"] = double(counting.Allocations());
}

void RunSegments(Fixture &f, bool oracle) {
  for (int32_t i = 0; i < SegmentCount; i++) {
    f.buffer.Resize(0);
    if (oracle)
      testkit::OracleIntersectSegment(*f.object, f.buffer, f.starts[size_t(i)], f.ends[size_t(i)],
                                      IntersectKind::Geom);
    else
      f.object->IntersectSegment(f.buffer, f.starts[size_t(i)], f.ends[size_t(i)], 0,
                                 IntersectKind::Geom);
  }
  f.buffer.Resize(0);
}

void BM_Object_IntersectSegment(benchmark::State &state) {
  Fixture &f = Shared();
  CountAllocations(state, [&] { RunSegments(f, false); });
  for (auto _ : state) {
    RunSegments(f, false);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * SegmentCount);
}
BENCHMARK(BM_Object_IntersectSegment);

void BM_Oracle_IntersectSegment(benchmark::State &state) {
  Fixture &f = Shared();
  for (auto _ : state) {
    RunSegments(f, true);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * SegmentCount);
}
BENCHMARK(BM_Oracle_IntersectSegment);

void RunContacts(Fixture &f, bool oracle) {
  f.buffer.Resize(0);
  if (oracle)
    testkit::OracleCollectContacts(*f.object, *f.other, f.buffer);
  else
    f.object->CollectContacts(f.buffer, *f.other, f.object->GetFrame(), f.other->GetFrame(), 0,
                              false);
}

void BM_Object_CollectContacts(benchmark::State &state) {
  Fixture &f = Shared();
  CountAllocations(state, [&] { RunContacts(f, false); });
  state.counters["contacts"] = double(f.buffer.Size());
  for (auto _ : state) {
    RunContacts(f, false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Object_CollectContacts);

void BM_Oracle_CollectContacts(benchmark::State &state) {
  Fixture &f = Shared();
  RunContacts(f, true);
  state.counters["contacts"] = double(f.buffer.Size());
  for (auto _ : state) {
    RunContacts(f, true);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Oracle_CollectContacts);

} // namespace
