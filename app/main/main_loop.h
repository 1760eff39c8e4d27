// The main loop of the dedicated server, its frame step and the teardown. After start-up the main
// thread steps the World once per frame with the time that has passed (capped) and pads the frame
// to 20 ms, running the network's idle step after each sleep; an interrupt or termination signal
// ends the loop, and the program is torn down in a fixed order. Main thread only.
#pragma once

#include <cstdint>

// Set first thing by the program entry; the teardown does nothing while it is false.
extern bool AppStarted;
// Lets DoFrame step the World; set near the end of start-up, cleared by the teardown.
extern bool FrameStepEnabled;

constexpr uint32_t FrameLengthMs = 20;
constexpr uint32_t MaxFrameSleepMs = 10;
constexpr float MaxWorldStep = 0.3f;
constexpr uint32_t FinishPauseMs = 500;

// The world step for a frame at `now` after one at `last` (milliseconds of GlobalTickCount): the
// unsigned difference in seconds, at most MaxWorldStep.
float FrameStepSeconds(uint32_t now, uint32_t last);

// OnInterruptSignal for SIGINT, SIGTERM, SIGHUP and SIGQUIT; SIGPIPE is ignored (a failed
// console write is dropped).
void InstallStopSignals();
// Installs the stop signals and runs { DoFrame; GlobalAlive } until a quit is requested; then
// FinishRun. The exit status.
int RunMainLoop();
// The teardown, the "STR_DS_SERVER_FINISHED" console line, a pause of 500 ms and the debug line
// "Unreachable"; the exit status: 1 when the write-back of the basic configuration failed, else 0.
int FinishRun();
// One frame: true when the frame step is disabled (nothing stepped), false after a step.
void SimulateFrame(float step);
bool DoFrame();
// The teardown: releases what start-up built, in a fixed order; each release runs at most once
// over all runs. Nothing before AppStarted or off the main thread.
void ShutdownApp();

// The GlobalTickCount of the previous frame (0 before the first).
uint32_t GetLastFrameTime();
void SetLastFrameTime(uint32_t ms);

// The localised text of the key as a console line, printed as it stands (a "%" in it is not a
// conversion); an empty line when the key is missing.
void ConsoleMessageLocalized(const char *key);

// Test seams: the name of each release the teardown makes goes to the trace (null: none), and
// the record of what was released can be forgotten.
using TeardownTraceFunction = void (*)(const char *call);
void SetTeardownTrace(TeardownTraceFunction trace);
void ResetTeardownForTesting();
