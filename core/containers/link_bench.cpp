// Setting and clearing a `Link` and assigning an `LLink`, against a raw pointer store (the
// reference: what a pointer that does not clear itself costs).
#include <vector>

#include <benchmark/benchmark.h>

#include "core/containers/core_statics.h"
#include "core/containers/link.h"
#include "core/containers/llink.h"

namespace {

struct LinkTarget : RemoveLinks {};
struct LLinkTarget : RemoveLLinks {};

// `others` more links to the target sit in its list before the benchmarked one.
void BM_Link_SetClear(benchmark::State &state) {
  Ref<LinkTarget> target = new LinkTarget;
  std::vector<Link<LinkTarget>> others(size_t(state.range(0)));
  for (Link<LinkTarget> &other : others)
    other = target.GetRef();
  Link<LinkTarget> link;
  for (auto _ : state) {
    link = target.GetRef();
    benchmark::DoNotOptimize(link.GetLink());
    // The newest link is the head: clearing it finds it first.
    link.Clear();
  }
}
BENCHMARK(BM_Link_SetClear)->Arg(0)->Arg(8);

// Clearing the oldest link walks the whole list: links are cleared and set again in rotation,
// so the one cleared is always the last in its target's list.
void BM_Link_ClearOldest(benchmark::State &state) {
  Ref<LinkTarget> target = new LinkTarget;
  std::vector<Link<LinkTarget>> links(size_t(state.range(0)));
  for (Link<LinkTarget> &link : links)
    link = target.GetRef();
  size_t next = 0;
  for (auto _ : state) {
    Link<LinkTarget> &oldest = links[next];
    oldest.Clear();
    oldest = target.GetRef();
    benchmark::DoNotOptimize(oldest.GetLink());
    next = next + 1 == links.size() ? 0 : next + 1;
  }
}
BENCHMARK(BM_Link_ClearOldest)->Arg(9)->Arg(64);

void BM_LLink_Assign(benchmark::State &state) {
  InitCoreStatics();
  Ref<LLinkTarget> a = new LLinkTarget;
  Ref<LLinkTarget> b = new LLinkTarget;
  LLink<LLinkTarget> link;
  for (auto _ : state) {
    link = a.GetRef();
    benchmark::DoNotOptimize(link.GetLink());
    link = b.GetRef();
    benchmark::DoNotOptimize(link.GetLink());
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LLink_Assign);

void BM_RawPointer_Store(benchmark::State &state) {
  Ref<LLinkTarget> a = new LLinkTarget;
  Ref<LLinkTarget> b = new LLinkTarget;
  LLinkTarget *pointer = nullptr;
  for (auto _ : state) {
    pointer = a.GetRef();
    benchmark::DoNotOptimize(pointer);
    pointer = b.GetRef();
    benchmark::DoNotOptimize(pointer);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RawPointer_Store);

} // namespace
