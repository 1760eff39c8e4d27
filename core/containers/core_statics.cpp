#include "core/containers/core_statics.h"

#include "core/containers/enum_names.h"
#include "core/containers/llink.h"
#include "core/containers/shared_string.h"
#include "core/containers/soft_link.h"
#include "core/log/net_log.h"
#include "core/memory/free_on_demand.h"
#include "core/memory/memory_limit.h"
#include "core/platform/init_functions.h"
#include "core/threads/thread_base.h"

namespace {

constexpr int32_t StartUpMemoryCapMiB = 1024;

bool GReady = false;

} // namespace

void InitCoreStatics() {
  if (GReady)
    return;
  // Stage 1: `MainAllocator`, `SafeAllocator` and the frame-functions pointer are constant data.
  InitNetLog();
  InitMemoryLimit(StartUpMemoryCapMiB);
  // Stage 2.
  InitInitFunctionsList();
  InitFreeOnDemandLists();
  InitSharedStringBank();
  InitNullTrackLLinks();
  InitNullSoftLinkTracker();
  // `EnumNotFound` is constant data.
  InitEnumStatics();
  // Stage 3, the core's own part: the thread library's key, start-up hook and names.
  InitThreads();
  GReady = true;
}

void ExitCoreStatics() {
  if (!GReady)
    return;
  GReady = false;
  ExitThreads();
  ExitEnumStatics();
  ExitNullSoftLinkTracker();
  ExitNullTrackLLinks();
  ExitSharedStringBank();
  ExitFreeOnDemandLists();
  ExitInitFunctionsList();
  ExitNetLog();
}

bool CoreStaticsReady() { return GReady; }
