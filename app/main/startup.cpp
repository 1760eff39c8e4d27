#include "app/main/startup.h"

#include <cstdlib>

#include "ai/ai_tables.h"
#include "app/addons/addon_banks.h"
#include "app/initgame/client_services.h"
#include "app/initgame/init_game.h"
#include "app/main/app_info.h"
#include "app/main/main_loop.h"
#include "app/preload/preload.h"
#include "app/shell/console_shell.h"
#include "config/archive/param_class_db.h"
#include "config/config_origin.h"
#include "config/config_statics.h"
#include "config/param_bin.h"
#include "config/param_class_owner.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "config/stringtable/stringtable.h"
#include "core/containers/core_statics.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/containers/shared_string_bank.h"
#include "core/log/console.h"
#include "core/log/frame_functions.h"
#include "core/log/net_log.h"
#include "core/memory/memory_limit.h"
#include "core/memory/scratch_stack.h"
#include "core/platform/init_functions.h"
#include "core/platform/keep_alive.h"
#include "core/threads/job_manager.h"
#include "core/threads/sync_primitives.h"
#include "engine/animation/animation_holder.h"
#include "engine/animation/animation_rt_cache.h"
#include "engine/animation/animation_source.h"
#include "engine/core_data.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/game_functions.h"
#include "engine/material/material_bank.h"
#include "engine/objects/object.h"
#include "engine/scene/scene_shape_bank.h"
#include "engine/shape/file_make.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/time_budget.h"
#include "entities/entity/entity_statics.h"
#include "entities/entity_tables.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "landscape/clock/clock.h"
#include "landscape/landscape.h"
#include "landscape/landscape_lock_cache.h"
#include "landscape/lightning/thunder_bolt.h"
#include "landscape/object_ids.h"
#include "mission/locations/location.h"
#include "mission/locations/location_type.h"
#include "mission/missiondirs/mission_dirs.h"
#include "network/channel/net_channel_basic.h"
#include "network/client/client_script_values.h"
#include "network/client/network_client.h"
#include "network/kit/net_kit.h"
#include "network/manager/network_manager.h"
#include "network/messages/network_string_tables.h"
#include "network/payload/message_formats.h"
#include "network/server/dedicated_server.h"
#include "network/server/network_server.h"
#include "network/session/network_library.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/voice/voice_diagnostics.h"
#include "network/voice/voice_system.h"
#include "script/base/random_generator.h"
#include "script/configeval/game_state_evaluator.h"
#include "script/expression/expression_game_state.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/sqs/find_script.h"
#include "script/sqs/script_commands.h"
#include "script/vm/vm_init.h"
#include "settings/basic_config.h"
#include "settings/command_line.h"
#include "settings/console_output.h"
#include "settings/file_names.h"
#include "settings/global_config.h"
#include "settings/language.h"
#include "settings/mod_files.h"
#include "settings/mods.h"
#include "settings/options.h"
#include "settings/product.h"
#include "settings/shell.h"
#include "ui/chat/chat_list.h"
#include "ui/difficulty/config.h"
#include "ui/input/input.h"
#include "ui/input/user_actions.h"
#include "ui/progress/loading_screens.h"
#include "ui/progress/progress.h"
#include "ui/richtext/richtext.h"
#include "world/sound_system.h"
#include "world/world.h"
#include "world/world_clock.h"

namespace {

constexpr int64_t FileCacheReserve = 469762048;  // 448 MiB
constexpr int64_t FileCacheMinimum = 67108864;   // 64 MiB
constexpr int64_t FileCacheMaximum = 4294967295; // what a 32-bit limit can name
constexpr int32_t ItemsPerBucket = 16;
constexpr int64_t StartupStringCount = 16384;

bool ModulesReady = false;
GameState *TheGameState = nullptr;
Ref<ProgressHandle> StartupProgress;

// Each start-up step is a point where a fatal error handed over by another thread is taken, and
// where a stop signal that came during start-up ends it: what exists is torn down as at the end
// of a run.
void Step() {
  TakePendingFatalError();
  if (QuitRequested())
    exit(FinishRun());
}

// The steps from 29 on also signal progress and let the start-up display refresh.
void StepWithProgress() {
  Step();
  GlobalAlive();
  ProgressRefresh();
}

FILE *ServerLogFile() { return GetNetworkManager().GetLogFile(); }

void NetworkStep() { GetNetworkManager().OnSimulate(); }

// The progress item the network manager has open while it makes or searches for a session.
Ref<ProgressHandle> NetworkProgress;

void StartNetworkProgress(const char *key, int32_t timeMs) {
  NetworkProgress = ProgressStart(false, LocalizeString(key), RefString("%s"), false, timeMs, 0);
}

void RefreshNetworkProgress() {
  if (ProgressHandle *current = GetCurrentProgress())
    current->Refresh();
}

void FinishNetworkProgress() {
  if (NetworkProgress) {
    NetworkProgress->Finish();
    NetworkProgress = nullptr;
  }
}

void FlushAllBanks() {
  if (GFileServer == nullptr || GetBankList() == nullptr)
    return;
  BankList &banks = *GetBankList();
  for (int32_t i = 0; i < banks.Size(); ++i)
    GFileServer->FlushBank(banks.Get(i));
}

void StartProgressDisplay() {
  RefString title = FindString("STR_LOAD_INIT");
  IProgressDisplay *display = CreateProgressDisplay(title, "RscDisplayStart");
  StartupProgress = ProgressStart(false, display, true, 0, 0);
}

} // namespace

GameState &GetGameState() { return *TheGameState; }

void ReadProduct() {
  Ref<GameDataNamespace> scratch(new GameDataNamespace(nullptr, RefString(), false, false));
  LoadProductDescription(scratch);
}

void SetStartupLanguage(const ParamFile &basic) {
  RefString language("English");
  ParamEntryRef entry = basic.FindEntry("language");
  if (entry.NotNull() && !entry->IsClass())
    language = entry->GetValue();
  language = MapLanguageName(language);
  SetLanguage(language.Data());
  CurrentLanguage = language;
}

void OpenDataBanks() {
  ReleaseAllBanks();
  BankFolderRequest request;
  request.folder = RefString("dta");
  request.prefixIsName = true;
  request.collectConfigurations = false;
  request.readEntriesNow = true;
  request.registerHandle = true;
  request.signatureCheck = true;
  OpenModBanks("dta", request, OpenBanksInFolder);
}

void ReadCfgModsInOrder(bool lastFirst) {
  const int32_t count = GetActiveModCount();
  for (int32_t i = 0; i < count; ++i)
    ReadCfgMods(GetActiveModForChange(lastFirst ? count - 1 - i : i), GlobalConfig());
}

void InitProgramModules() {
  if (ModulesReady)
    return;
  ModulesReady = true;
  InitCoreStatics();
  InitScratchStack();
  InitLocationTypeBank();
  InitNetMessagePool();
  InitVoiceDiagnostics();
  SetChannelOversizeHook(&RecordChannelOversize);
  InstallVoiceSystemFactory();
  InitFileServer();
  InitBanks();
  InitConfigStatics();
  InitClockStatics();
  InitLightning();
  InitObjectStatics();
  InitEntityStatics();
  InitModelAnimations();
  SetAnimationGameTime([]() { return WorldGameTime; });
  InstallCPreprocessorFunctions();
  InstallParamClassDbHook();
  InitStringtables();
  InitStructuredText();
  InitScriptCore();
  SetBasicConfigNamespace(GetDefaultNamespace());
  InitJobManager();
  InitScriptBase();
  TheGameState = new GameState();
  SetLocationGameState(TheGameState);
  SetClientScriptState(TheGameState);
  InitScriptMachine(*TheGameState);
  InitScriptCommandTables(*TheGameState);
  InitGameStateEvaluator(*TheGameState);
  RegisterExpressionGameStateInit();
  SetMissionDirectoryFunction(GetMissionDirectory);
  InitStartupOptions();
  InitProductSettings();
  InitMods();
  InitMissionDirs();
  InitGlobalConfig();
  InitGameFunctions();
  InitUserActions();
  InitInput();
  InitConfig();
  InitChatList();
  SetServerChatListSink([](const char *sender, const char *text) {
    if (GChatList != nullptr)
      GChatList->AddLine(0, sender, text, false, false);
  });
  InitProgress();
  InitNetworkStringTables();
  InitMessageFormats();
  SetServerLogFileHook(ServerLogFile);
  SetWorldNetworkStep(NetworkStep);
  NetworkProgressHooks progress;
  progress.start = StartNetworkProgress;
  progress.refresh = RefreshNetworkProgress;
  progress.finish = FinishNetworkProgress;
  SetNetworkProgressHooks(progress);
  SetShutdownApplicationHook(ShutdownApp);
}

int64_t FileCacheLimit(int64_t memoryLimit) {
  int64_t limit = memoryLimit - FileCacheReserve;
  if (limit < FileCacheMinimum)
    return FileCacheMinimum;
  return limit > FileCacheMaximum ? FileCacheMaximum : limit;
}

void InitFileCache() {
  if (GFileServer != nullptr) {
    // The server counts its cache in a signed 32-bit number.
    int64_t limit = FileCacheLimit(GetMemoryLimit());
    GFileServer->SetMaxCacheSize(int32_t(limit > INT32_MAX ? INT32_MAX : limit));
  }
  StartFileServer();
}

int32_t ReservedBucketCount(int32_t buckets, int64_t count) {
  if (int64_t(buckets) * ItemsPerBucket >= count)
    return buckets;
  int64_t b = int64_t(buckets) + 1;
  while (ItemsPerBucket * (2 * b - 1) < count)
    b *= 2;
  const int64_t result = 2 * b - 1;
  return result > INT32_MAX ? INT32_MAX : int32_t(result);
}

void ReserveStringBuckets(SharedStringBank &bank, int64_t count) {
  const int32_t buckets = ReservedBucketCount(bank.BucketCount(), count);
  if (buckets != bank.BucketCount())
    bank.Rehash(buckets);
}

bool LoadCoreConfig(const ModInfo *mod, void *context) {
  (void)context;
  RefString folder = mod != nullptr ? mod->path + RefString("\\bin") : RefString("bin");
  RefString text = folder + RefString("\\config.cpp");
  RefString binary = folder + RefString("\\config.bin");
  ParamParseOptions options;
  options.globals = GetDefaultNamespace();
  options.origin = ConfigOrigin::Own;
  if (FileExists(text.Data())) {
    Ref<IParamClassSource> owner(new ParamClassOwnerNoUnload(text.Data()));
    options.source = owner;
    ParamFileParse(GlobalConfig(), text.Data(), options);
    return true;
  }
  if (FileExists(binary.Data())) {
    Ref<IParamClassSource> owner(
        new ParamClassOwnerFilename(binary.Data(), &GlobalConfig(), binary.Data()));
    options.source = owner;
    ParamFileParseBin(GlobalConfig(), binary.Data(), options);
    return true;
  }
  return false;
}

void ReleaseStartupProgress() {
  if (StartupProgress.IsNull())
    return;
  StartupProgress->Finish();
  StartupProgress.Release();
}

int RunServer(int argc, char **argv) {
  // Every question to the application shell is answered by the console build's from here on.
  InstallConsoleShell();
  // A stop asked for from the first moment on is kept and ends start-up at its next step,
  // through the teardown, instead of killing the process by the signal's default action.
  InstallStopSignals();
  InitProgramModules();
  // 1. Own configuration files read from here until the loop are fatal on an error.
  AppStarted = true;
  SetConfigStartupRunning(true);
  InitFileCache();
  // 2 and 3.
  Step();
  ReadProduct();
  // 4.
  Step();
  JoinCommandLine(argc, argv);
  ReserveStringBuckets(*GetSharedStringBank(), StartupStringCount);
  // 5.
  Step();
  ParamFile *parFile = new ParamFile();
  Ref<GameDataNamespace> parScratch(new GameDataNamespace(nullptr, RefString(), false, false));
  const ParamClass *args = ReadParFile(*parFile, parScratch);
  // 6.
  Step();
  RunOptionsPass1(args);
  // 7.
  Step();
  if (GetProfilePathDefault().GetLength() != 0)
    SetBasicConfigName(GetPlatformUserDirectory() + RefString("\\") + GetBasicConfigName());
  // 8.
  Step();
  RunOptionsPass2(args);
  // 9.
  Step();
  LoadBasicConfig();
  // 10.
  Step();
  ParamFile *basic = new ParamFile();
  ParseBasicConfig(*basic);
  SetStartupLanguage(*basic);
  // 11.
  Step();
  GBanksEnabled = true;
  // 12.
  Step();
  if (GetPlayerName().GetLength() == 0) {
    SetPlayerName(RefString("Player"));
    SetPlayerNameGiven(true);
  }
  // 13.
  Step();
  BuildActiveMods();
  if (!AreModsGiven()) {
    MarkActiveModsDefault();
    ReadModLauncherList();
  }
  // 14.
  Step();
  OpenDataBanks();
  // 15.
  Step();
  ForEachModFolder(LoadModCoreData, nullptr);
  // 16.
  Step();
  RunInitFunctions();
  GetGameState().Compact();
  // 17.
  Step();
  ForEachModFolder(LoadCoreConfig, nullptr);
  // 18.
  Step();
  InitGroupNames(GlobalConfig());
  AIStatsMission::LoadColors(GlobalConfig());
  delete basic;
  basic = nullptr;
  // 19.
  Step();
  SetNetLogEnabled(false);
  GConfig->UpdateProcessing();
  // 20.
  Step();
  RunOptionsPass3(args);
  // 21.
  Step();
  GetGameState().SetShowErrorsOnScreen(IsShowScriptErrorsOption());
  GetJobManager()->Init();
  SetNoLandscapeOption(false);
  // 22.
  Step();
  InitGame();
  // 23.
  Step();
  LoadExperienceTable(GlobalConfig());
  AIStatsCampaign::Clear();
  AIStatsMission::Clear();
  ReadCfgModsInOrder(false);
  ComputeDataHash();
  ComputeModHashes();
  // 24.
  Step();
  NetLog("%s version: %s", "Vasq2Xq", "1.59");
  // 25.
  Step();
  {
    ParamFile input;
    ParseBasicConfig(input);
    ReadBasicConfigStartupKeys(input, IsWindowOption());
  }
  // 26.
  Step();
  InitEngine();
  InitMaterials();
  InitSkeletonBanks();
  InitAnimationRTCache();
  InitTimeBudget();
  InitShapeBank();
  SetShapeBankProgressRefresh(ProgressRefresh);
  InitFileMakeFunctions();
  CreateSoundSystem();
  ConsoleMessageLocalized("STR_DS_SERVER_CREATED");
  // 27.
  Step();
  InitNetworkLibrary();
  // The kit's data handlers are in place before any peer exists.
  InitNetKit();
  // A client waiting for its server keeps the loading display alive.
  SetSessionProgressRefresh(ProgressRefresh);
  // 28.
  Step();
  GWorld = new World(GEngine, false);
  LoadCoreData();
  // 29.
  StepWithProgress();
  PreloadTextureTree(*(GlobalConfig() >> "PreloadTextures").operator->(), GlobalConfig());
  PreloadConfigTree(*(GlobalConfig() >> "PreloadConfig").operator->(), GlobalConfig());
  // 30.
  StepWithProgress();
  if (GChatList != nullptr)
    GChatList->Load(*(GlobalConfig() >> "RscChatListDefault").operator->());
  StartProgressDisplay();
  // 31.
  StepWithProgress();
  InitLandscapeLockCache();
  GLandscape = new Landscape(GEngine, GWorld);
  InstallLandscapeObjectRegistry(*GLandscape);
  GWorld->FirstInit();
  // 32.
  StepWithProgress();
  RefString init = GetInitStatements();
  if (init.GetLength() != 0) {
    GameDataNamespace *ns = GWorld->MissionNamespace();
    GetGameState().Execute(init.Data(), DefaultEvalFlags,
                           ns != nullptr ? ns : GetDefaultNamespace());
  }
  // 33.
  StepWithProgress();
  GWorld->Init(GLandscape, GConfig->worldName);
  GetVehicleTypeBank().PrepareTypes();
  FlushAllBanks();
  // 34.
  StepWithProgress();
  FrameStepEnabled = true;
  if (GEngine != nullptr)
    GEngine->startTime = GlobalTickCount();
  // 35.
  StepWithProgress();
  parFile->Clear();
  delete parFile;
  parFile = nullptr;
  args = nullptr;
  ReadCfgModsInOrder(true);
  // 36.
  StepWithProgress();
  InstallGameClientServices();
  InstallClientComponentFactory();
  if (StartDedicatedServer(2, GetServerConfigName()))
    ReleaseStartupProgress();
  // 37. From here on the program's own files are read no more; a parse error only reports.
  StepWithProgress();
  SetConfigStartupRunning(false);
  return RunMainLoop();
}
