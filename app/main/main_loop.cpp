#include "app/main/main_loop.h"

#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <cstring>

#include "ai/ai_tables.h"
#include "app/addons/addon_configs.h"
#include "app/main/startup.h"
#include "config/config_origin.h"
#include "config/param_file.h"
#include "config/stringtable/stringtable.h"
#include "core/log/clock.h"
#include "core/log/console.h"
#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "core/memory/scratch_stack.h"
#include "core/platform/keep_alive.h"
#include "core/platform/paths.h"
#include "core/threads/job_manager.h"
#include "core/threads/sync_primitives.h"
#include "engine/animation/animation_rt_cache.h"
#include "engine/core_data.h"
#include "engine/engine.h"
#include "engine/material/material_bank.h"
#include "engine/scene/scene_setup.h"
#include "engine/scene/scene_shape_bank.h"
#include "engine/shape/skeleton.h"
#include "engine/shape_bank.h"
#include "entities/entity/entity_statics.h"
#include "entities/entity_tables.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "landscape/landscape.h"
#include "landscape/object_ids.h"
#include "mission/locations/location_type.h"
#include "mission/missiondirs/mission_dirs.h"
#include "network/manager/network_manager.h"
#include "network/messages/network_string_tables.h"
#include "network/payload/message_formats.h"
#include "network/server/dedicated_server.h"
#include "network/session/network_library.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "settings/basic_config.h"
#include "settings/console_output.h"
#include "settings/global_config.h"
#include "settings/options.h"
#include "settings/shell.h"
#include "ui/chat/chat_list.h"
#include "ui/difficulty/front_end_tables.h"
#include "ui/input/input.h"
#include "ui/progress/mission_flow.h"
#include "world/sound_system.h"
#include "world/world.h"

bool AppStarted = false;
bool FrameStepEnabled = false;

namespace {

uint32_t LastFrameTime = 0;
TeardownTraceFunction TeardownTrace = nullptr;
// The write-back of the basic configuration failed: the exit status says so.
bool WriteBackFailed = false;

// Every release of the teardown, in order; each runs at most once.
enum TeardownCall : int32_t {
  CallTextureScale,
  CallWorldPrepare,
  CallWorldFont,
  CallWorldSave,
  CallWorldDestroy,
  CallShapeBankRelease,
  CallNetworkDone,
  CallNetworkLibrary,
  CallCoreData,
  CallSoundScene,
  CallSoundSystem,
  CallWriteBack,
  CallFrameStep,
  CallNetworkLog,
  CallUnitAILinks,
  CallFSMLinks,
  CallChatList,
  CallProgressFont,
  CallRegisteredStrings,
  CallManTypes,
  CallEntityAI,
  CallStatsCampaign,
  CallStatsMission,
  CallServerTables,
  CallBanks,
  CallTypeCache,
  CallNetworkServerTables,
  CallTurrets,
  CallTypeTables,
  CallSceneQuality,
  CallMessageFormats,
  CallFrontEnd,
  CallCoreDataAgain,
  CallMaterials,
  CallDestroyEngine,
  CallGlobalConfig,
  CallAddonConfigs,
  CallDescriptions,
  CallJobThreads,
  CallStopFileServer,
  CallFileServerWorker,
  CallScriptSpaces,
  CallPidFile,
  CallStringtables,
  TeardownCallCount
};

constexpr const char *TeardownCallNames[TeardownCallCount] = {
    "TextureBank::SetScaleFactor",
    "World::PrepareTeardown",
    "World::ReleaseFont",
    "World::SaveGame",
    "DestroyWorld",
    "ShutdownShapes",
    "NetworkManager::Done",
    "DoneNetworkLibrary",
    "ReleaseCoreData",
    "DestroySoundScene",
    "ReleaseSoundSystem",
    "WriteBackBasicConfig",
    "ClearFrameStep",
    "NetworkManager::CloseLogFile",
    "ReleaseUnitAILinks",
    "ReleaseFSMScriptedLinks",
    "ExitChatList",
    "ReleaseStartupProgress",
    "ReleaseRegisteredStrings",
    "ReleaseManTypeTables",
    "ReleaseEntityAITables",
    "AIStatsCampaign::Clear",
    "AIStatsMission::Clear",
    "ReleaseDedicatedServerTables",
    "ReleaseAllBanks",
    "VehicleTypeBank::ClearCache",
    "ReleaseNetworkServerTables",
    "ReleaseTurretTable",
    "VehicleTypeBank::ReleaseTables",
    "ReleaseSceneQualityTable",
    "ReleaseMessageFormats",
    "ReleaseFrontEndTables",
    "ReleaseCoreData",
    "ExitMaterials",
    "DestroyEngine",
    "GlobalConfig::Clear",
    "ClearAddonConfigs",
    "ClearDescriptions",
    "JobManager::Clear",
    "StopFileServer",
    "FileServer::Shutdown",
    "ClearScriptNamespaces",
    "DeletePidFile",
    "ClearStringtables",
};

uint64_t TeardownDone = 0;
static_assert(TeardownCallCount <= 64);

// True the first time a release is asked for (it is then traced and marked done).
bool Once(TeardownCall call) {
  const uint64_t bit = uint64_t(1) << call;
  if ((TeardownDone & bit) != 0)
    return false;
  TeardownDone |= bit;
  if (TeardownTrace != nullptr)
    TeardownTrace(TeardownCallNames[call]);
  return true;
}

void InstallSignal(int signal) {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Whether the automatic save at exit may be written.
bool ShouldSaveAtExit() {
  return !SkipSaveAtExit && CanSaveAtExit() && !MainAllocator->MemoryErrorReported();
}

void DeletePidFile() {
  RefString name = GetPidFileName();
  if (name.GetLength() == 0)
    return;
  char path[2049];
  strncpy(path, name.Data(), sizeof(path) - 1);
  path[sizeof(path) - 1] = 0;
  ConvertToUnixPath(path);
  remove(path);
}

void ClearScriptNamespaces() {
  if (GameDataNamespace *ns = GetDefaultNamespace())
    ns->Reset();
  if (GameDataNamespace *ns = GetParsingNamespace())
    ns->Reset();
  if (GWorld != nullptr)
    if (GameDataNamespace *ns = GWorld->MissionNamespace())
      ns->Reset();
}

} // namespace

float FrameStepSeconds(uint32_t now, uint32_t last) {
  const float step = float(uint32_t(now - last)) * 0.001f;
  return step > MaxWorldStep ? MaxWorldStep : step;
}

uint32_t GetLastFrameTime() { return LastFrameTime; }
void SetLastFrameTime(uint32_t ms) { LastFrameTime = ms; }

void SetTeardownTrace(TeardownTraceFunction trace) { TeardownTrace = trace; }
void ResetTeardownForTesting() { TeardownDone = 0; }

void ConsoleMessageLocalized(const char *key) {
  RefString text = FindString(key);
  ConsoleMessage("%s", text.Data());
}

void InstallStopSignals() {
  InstallInterruptHandler();
  // Service managers stop a server with SIGTERM, a closed terminal sends SIGHUP and the quit key
  // SIGQUIT: each ends the loop like an interrupt so that the teardown and the write-back run.
  InstallSignal(SIGTERM);
  InstallSignal(SIGHUP);
  InstallSignal(SIGQUIT);
  // A parent may have started the server with these blocked: they stop it all the same (one
  // already pending is taken now).
  sigset_t stops;
  sigemptyset(&stops);
  for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaddset(&stops, stop);
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  // A console whose reader has gone (a closed pipe) must not end the server: the write fails
  // and the line is dropped.
  signal(SIGPIPE, SIG_IGN);
}

int RunMainLoop() {
  InstallStopSignals();
  while (!QuitRequested()) {
    DoFrame();
    GlobalAlive();
  }
  return FinishRun();
}

int FinishRun() {
  // The line's text is taken before the teardown releases the string tables.
  const RefString finished = FindString("STR_DS_SERVER_FINISHED");
  ShutdownApp();
  ExitEntityStatics();
  // Every query buffer has given its block back with the World.
  ExitScratchStack();
  // Stopped before the string tables were read: there is no line to print.
  if (finished.GetLength() != 0)
    ConsoleMessage("%s", finished.Data());
  SleepMs(FinishPauseMs);
  // The debug line every run has ended with, whether the stop came during start-up or later.
  DebugLog("Unreachable");
  return WriteBackFailed ? 1 : 0;
}

namespace {
// The planned end of the last padded frame, in clock microseconds.
int64_t PlannedFrameEndUs = INT64_MIN / 2;
// How late a frame may start after the previous planned end and still be paced from it.
constexpr int64_t MaxFrameCatchUpUs = 2000;
} // namespace

bool DoFrame() {
  TakePendingFatalError();
  const uint32_t now = GlobalTickCount();
  const float step = FrameStepSeconds(now, LastFrameTime);
  LastFrameTime = now;
  if (!FrameStepEnabled)
    return true;
  if (GInput != nullptr)
    GInput->ClearActionsUsed();
  SimulateFrame(step);
  return false;
}

void SimulateFrame(float step) {
  if (GWorld != nullptr && GWorld->frameDoneRequested)
    SetFrameDoneMark(true);
  if (GWorld == nullptr)
    return;
  GWorld->PreStep();
  const int64_t start = TimeMicroseconds();
  GWorld->drawingRequested = false;
  bool draw = false;
  bool draw2 = false;
  GWorld->Simulate(step, draw, draw2);
  // Pad the frame to its length in sleeps of at most 10 ms; the network's idle work runs after
  // every sleep, so that it never waits longer than one sleep. What is left is measured against
  // the frame's end in microseconds after each sleep, so that neither the millisecond rounding
  // of the step's length nor a sleep's overshoot adds up. A frame that starts just after the
  // previous frame's planned end (a late wake-up) ends one frame length after that end, so the
  // mean period stays the frame length; after a longer step or a stall the count starts afresh.
  const int64_t length = int64_t(FrameLengthMs) * 1000;
  const int64_t behind = start - PlannedFrameEndUs;
  const int64_t end =
      behind >= 0 && behind < MaxFrameCatchUpUs ? PlannedFrameEndUs + length : start + length;
  PlannedFrameEndUs = end;
  for (;;) {
    const int64_t leftUs = end - TimeMicroseconds();
    // Rounded to the nearest millisecond: a frame never runs more than half a millisecond long
    // or short on average.
    if (leftUs < 500)
      return;
    const int64_t leftMs = (leftUs + 500) / 1000;
    SleepMs(uint32_t(leftMs < MaxFrameSleepMs ? leftMs : MaxFrameSleepMs));
    GetNetworkManager().OnIdle();
  }
}

void ShutdownApp() {
  if (!AppStarted || !IsMainThread())
    return;
  // Configuration files parsed from here on (the write-back) never end the program.
  SetConfigStartupRunning(false);

  // 1. The engine's textures.
  if (GEngine != nullptr && Once(CallTextureScale)) {
    AbstractTextBank *bank = GEngine->TextBank();
    bank->SetScaleFactor(bank->GetBaseScaleFactor() * 1.3f);
  }
  // 2. The World, with its automatic save, and the shapes.
  if (GWorld != nullptr) {
    if (Once(CallWorldPrepare))
      GWorld->PrepareTeardown();
    if (Once(CallWorldFont))
      GWorld->ReleaseFont();
    if (ShouldSaveAtExit() && Once(CallWorldSave))
      GWorld->SaveGame(2);
    if (Once(CallWorldDestroy)) {
      delete GWorld;
      GWorld = nullptr;
      RemoveLandscapeObjectRegistry();
      delete GLandscape;
      GLandscape = nullptr;
    }
    if (Once(CallShapeBankRelease))
      ShutdownShapes();
  }
  // 3. The network.
  if (Once(CallNetworkDone))
    GetNetworkManager().Done();
  if (Once(CallNetworkLibrary))
    DoneNetworkLibrary();
  if (Once(CallCoreData))
    ReleaseCoreData();
  // 4. Sound.
  if (Once(CallSoundScene))
    DestroySoundScene();
  if (Once(CallSoundSystem))
    ReleaseSoundSystem();
  // 5. The basic configuration's "Windowed", unless "window" was given or only the version was
  // printed.
  if (!IsWindowOption() && !IsBasicConfigWriteBackSuppressed() && Once(CallWriteBack))
    WriteBackFailed = !WriteBackBasicConfig(GetBasicConfigSettings().windowed);
  // 6.
  if (Once(CallFrameStep))
    FrameStepEnabled = false;
  if (Once(CallNetworkLog))
    GetNetworkManager().CloseLogFile();
  // 7. The global tables of the other subsystems.
  if (Once(CallUnitAILinks))
    ReleaseUnitAILinks();
  if (Once(CallFSMLinks))
    ReleaseFSMScriptedLinks();
  if (Once(CallChatList))
    ExitChatList();
  if (Once(CallProgressFont))
    ReleaseStartupProgress();
  if (Once(CallRegisteredStrings))
    ReleaseRegisteredStrings();
  if (Once(CallManTypes))
    ReleaseManTypeTables();
  if (Once(CallEntityAI))
    ReleaseEntityAITables();
  if (Once(CallStatsCampaign))
    AIStatsCampaign::Clear();
  if (Once(CallStatsMission))
    AIStatsMission::Clear();
  if (Once(CallServerTables))
    ReleaseDedicatedServerTables();
  // 8. The game tables.
  if (Once(CallBanks))
    ReleaseAllBanks();
  if (Once(CallTypeCache))
    GetVehicleTypeBank().ClearCache();
  if (Once(CallNetworkServerTables))
    ReleaseNetworkServerTables();
  if (Once(CallTurrets))
    ReleaseTurretTable();
  if (Once(CallTypeTables))
    GetVehicleTypeBank().ReleaseTables();
  if (Once(CallSceneQuality))
    ReleaseSceneQualityTable();
  if (Once(CallMessageFormats)) {
    ReleaseMessageFormats();
    ExitNetworkStringTables();
  }
  // 9. The front end and the engine.
  if (Once(CallFrontEnd))
    ReleaseFrontEndTables();
  if (Once(CallCoreDataAgain))
    ReleaseCoreData();
  // Materials let go of their textures while the texture bank still takes them back; the
  // skeleton banks and the location types are emptied with them, while the configuration they
  // came from exists. The animation cache lets go of its animations before their skeletons.
  if (Once(CallMaterials)) {
    ExitAnimationRTCache();
    ExitLocationTypeBank();
    ExitShapeBank();
    ExitSkeletonBanks();
    ExitMaterials();
  }
  if (Once(CallDestroyEngine))
    DestroyEngine();
  // 10. The configurations.
  if (Once(CallGlobalConfig))
    GlobalConfig().Clear();
  if (Once(CallAddonConfigs))
    ClearAddonConfigs();
  if (Once(CallDescriptions)) {
    GetBaseDescription().Clear();
    GetMissionDescription().Clear();
  }
  // The job threads end here (a running job is cancelled and waited for), before the file server
  // they may read from: no thread the program started may outlive the teardown, since static
  // objects go once `main` returns.
  if (GetJobManager() != nullptr && Once(CallJobThreads))
    GetJobManager()->Clear();
  // 11. The file server, only after the configurations are gone.
  if (Once(CallStopFileServer))
    StopFileServer();
  if (GFileServer != nullptr && Once(CallFileServerWorker))
    GFileServer->Shutdown();
  // 12.
  if (Once(CallScriptSpaces))
    ClearScriptNamespaces();
  // 13.
  if (DedicatedServerWrotePidFile() && Once(CallPidFile))
    DeletePidFile();
  // 14. The string tables last: nothing is localised after the teardown.
  if (Once(CallStringtables))
    ClearStringtables();
}
