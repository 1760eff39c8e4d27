#include "core/containers/core_statics.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/containers/dyn_enum.h"
#include "core/containers/enum_names.h"
#include "core/containers/llink.h"
#include "core/containers/shared_string.h"
#include "core/containers/shared_string_bank.h"
#include "core/containers/soft_link.h"
#include "core/memory/free_on_demand.h"
#include "core/memory/memory_limit.h"
#include "core/platform/init_functions.h"
#include "testing/counting_allocator.h"

namespace {

struct Target : RemoveLLinks {};

// What a module's explicit init typically builds: a shared string and a link.
SharedString *GModuleName = nullptr;
LLink<Target> *GModuleLink = nullptr;

void ModuleInit() {
  GModuleName = new SharedString("module-static-name");
  GModuleLink = new LLink<Target>();
}

void ModuleExit() {
  delete GModuleName;
  delete GModuleLink;
  GModuleName = nullptr;
  GModuleLink = nullptr;
}

TEST(CoreStatics, TheTestProcessHasBuiltEveryStageTwoObject) {
  EXPECT_TRUE(CoreStaticsReady());
  EXPECT_NE(GetSharedStringBank(), nullptr);
  ASSERT_NE(GetNullTrackLLinks(), nullptr);
  EXPECT_EQ(GetNullTrackLLinks()->GetTarget(), nullptr);
  ASSERT_NE(SoftLinkTracker::GetNull(), nullptr);
  EXPECT_EQ(SoftLinkTracker::GetNull()->GetId(), ObjectId());
  EXPECT_STREQ(EnumErrorName.Data(), "ERROR");
  EXPECT_EQ(EnumNotFound.value, -1);
  EXPECT_TRUE(EnumNotFound.name.IsNull());
  EXPECT_EQ(EnumNotFound.spare, 0);
  EXPECT_GT(GetMemoryLimit(), 0);
  EXPECT_LE(GetMemoryLimit(), int64_t(1024) * 1048576);
  // A second init changes nothing.
  TrackLLinks *null = GetNullTrackLLinks();
  InitCoreStatics();
  EXPECT_EQ(GetNullTrackLLinks(), null);
}

TEST(CoreStatics, AModuleInitFindsTheBankAndTheNullTracker) {
  InitFunctionsList list;
  InitFunctionsRecord record(2, &ModuleInit);
  list.Register(&record);
  list.Run();
  ASSERT_NE(GModuleName, nullptr);
  const RefString *stored = GetSharedStringBank()->Find("module-static-name");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetBlock(), GModuleName->GetRefString().GetBlock());
  EXPECT_EQ(GModuleLink->GetTracker(), GetNullTrackLLinks());
  ModuleExit();
  EXPECT_EQ(GetSharedStringBank()->Find("module-static-name"), nullptr);
}

// Runs in a child process, so the rest of this process keeps its core; the child's leak
// check (ASan) runs when it exits.
void ExitWithHeldStrings() {
  ModuleInit();
  SharedString held("held-past-exit");
  SoftLink<RemoveSoftLinks> soft(static_cast<RemoveSoftLinks *>(nullptr));
  SoftLinkTracker *nullSoft = SoftLinkTracker::GetNull();
  TrackLLinks *nullTracker = GetNullTrackLLinks();

  ExitCoreStatics();
  bool ok = !CoreStaticsReady() && GetSharedStringBank() == nullptr &&
            GetNullTrackLLinks() == nullptr && SoftLinkTracker::GetNull() == nullptr &&
            EnumErrorName.IsNull();
  // The string is a plain block now, held by its two holders only.
  ok = ok && held.GetRefString().GetRefCount() == 1 &&
       GModuleName->GetRefString().GetRefCount() == 1;
  // The null trackers live on in the links that hold them.
  ok = ok && GModuleLink->GetTracker() == nullTracker && nullTracker->RefCounter() == 1;
  ok = ok && soft.GetTracker() == nullSoft && nullSoft->RefCounter() == 1;
  ModuleExit();
  held.Release();
  soft.Release();
  std::exit(ok ? 0 : 1);
}

struct Cache : MemoryFreeOnDemandHelper {
  uint32_t ReleaseOne() override { return released++, 0; }
  float Weight() const override { return 1; }
  RefString Label() const override { return RefString("cache"); }
  uint32_t BytesHeld() const override { return 0; }
  int released = 0;
};

void ExitAndInitAgain() {
  Cache cache, lowLevel;
  RegisterFreeOnDemandMemory(&cache);
  RegisterFreeOnDemandLowLevelMemory(&lowLevel);
  InitFunctionsRecord record(1, &ModuleInit);
  RegisterInitFunctions(&record);

  ExitCoreStatics();
  bool ok = !cache.IsRegistered() && !lowLevel.IsRegistered() && !record.IsLinked() &&
            cache.released == 0 && lowLevel.released == 0;
  ok = ok && FreeOnDemandMemberCount(false) == 0 && FreeOnDemandMemberCount(true) == 0;

  // Everything the core makes from here on is given back by its exit.
  testkit::CountingAllocator counting;
  InitCoreStatics();
  RegisterInitFunctions(&record);
  RunInitFunctions();
  ok = ok && GModuleName && GetSharedStringBank()->Find("module-static-name") &&
       GModuleLink->GetTracker() == GetNullTrackLLinks();
  ok = ok && counting.LiveBlocks() > 0;
  ModuleExit();
  ExitCoreStatics();
  ok = ok && counting.LiveBlocks() == 0;
  std::exit(ok ? 0 : 1);
}

TEST(CoreStaticsDeathTest, ExitLeavesHeldStringsToTheirHoldersAndLeaksNothing) {
  EXPECT_EXIT(ExitWithHeldStrings(), ::testing::ExitedWithCode(0), "");
}

TEST(CoreStaticsDeathTest, ExitEmptiesTheListsWithoutReleasingAndInitRebuildsTheCore) {
  EXPECT_EXIT(ExitAndInitAgain(), ::testing::ExitedWithCode(0), "");
}

} // namespace
