#include "testing/test_process.h"

#include "core/containers/core_statics.h"

namespace testkit {

// The core's static objects in their fixed order (the shared-string bank and the thread library
// among them); the modules' own explicit inits follow here as their modules land.
void SetUpTestProcess() { InitCoreStatics(); }

void TearDownTestProcess() { ExitCoreStatics(); }

} // namespace testkit
