// Process-wide set-up of every test executable: the core's static objects are brought up
// in their fixed order before the first test and taken down after the last.
#pragma once

namespace testkit {

void SetUpTestProcess();
void TearDownTestProcess();

} // namespace testkit
