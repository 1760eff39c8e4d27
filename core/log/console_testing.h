// Test-only: lets the next GlobalTickCount take its start again (under a fake clock). Product
// code never includes this header.
#pragma once

void ResetGlobalTickStartForTesting();
