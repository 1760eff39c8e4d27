// The console build's output beside the core console (core/log/console.h): time-stamped
// console messages on standard output (also to the server log file and the network log), plain
// lines, writes to a descriptor, the trace channel, the two context reports of a crash or
// context file, and the frame functions' small queries. Lines may be written from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/log/frame_functions.h"

class RefString;

// " 9:07:03 " (local time), the message and a newline to standard output, flushed; the same
// line to the server log file when one is open; the stamped line (at most 511 characters) to
// the network log, which writes it only while it is on. Formats come from code only.
void ConsoleMessage(const char *format, ...) FRAME_PRINTF(1, 2);
void ConsoleMessageV(const char *format, va_list args);
// At most 510 characters and a newline to standard output.
void PrintLine(const char *format, ...) FRAME_PRINTF(1, 2);
// At most 1,023 characters written to the descriptor; answers the length of the whole
// formatted text (1,023 when formatting failed).
int32_t WriteToDescriptor(int descriptor, const char *format, ...) FRAME_PRINTF(2, 3);
// The trace of the scripted state machines: a report line like ReportLog.
void TraceLog(const char *format, ...) FRAME_PRINTF(1, 2);

// The network manager's server log file (NetworkManager::GetLogFile), installed by the network
// layer; null hook or null answer: no file.
using ServerLogFileFunction = FILE *(*)();
void SetServerLogFileHook(ServerLogFileFunction hook);

// The distribution number of the engine context: 0.
int32_t GetDistributionId();
// The frame functions' null-value query: the null string.
RefString GetNullValue();
// The engine's answers to its two queries; 0 without an engine.
int32_t GetEngineQuery1();
int32_t GetEngineQuery2();

// One loaded addon: its name and the file it came from.
struct ContextAddonItem {
  const char *name;
  const char *file;
};

// What the two context reports print, filled by the program entry from the live objects.
struct ContextReport {
  // Mission: the current mission's name and file name, world, campaign, battle and mission.
  const char *missionName = "";
  const char *missionFile = "";
  const char *worldName = "";
  const char *campaignName = "";
  const char *battleName = "";
  const char *missionTitle = "";
  // Engine: none when `hasEngine` is false.
  bool hasEngine = false;
  const char *device = "";
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  bool wBuffer = false;
  const ContextAddonItem *addons = nullptr;
  int32_t addonCount = 0;
  const char *mods = "";
  int32_t distributionId = 0;
};

// "file:", "world:" and the non-empty "campaign:", "battle:", "mission:" lines ("\r\n" ends).
void WriteMissionContext(int descriptor, const ContextReport &report);
// "graphics:", "resolution:", the addons in lines of at most 80 characters of item text, the
// mods and the distribution; without an engine nothing is written and the answer is false.
bool WriteEngineContext(int descriptor, const ContextReport &report);
