// The program's entry and its start-up: the explicit inits of the modules, then the start-up
// sequence that reads the product description, the options, the basic configuration, the banks,
// mods and addons, builds the engine, the World and the landscape, starts the dedicated server
// and hands over to the main loop (main_loop.h). Main thread only.
#pragma once

#include <cstdint>

class GameState;
class ParamFile;
class SharedStringBank;
struct ModInfo;

// The whole program: inits, start-up, main loop. The exit status.
int RunServer(int argc, char **argv);

// The explicit inits of the core and of every module, in dependency order; the one GameState is
// made here. A second call does nothing.
void InitProgramModules();
// The one GameState (after InitProgramModules).
GameState &GetGameState();

// The file cache limit for an allocator memory limit: the limit less 448 MiB, within
// [64 MiB, 4,294,967,295] bytes.
int64_t FileCacheLimit(int64_t memoryLimit);
// Sets the file server's cache limit from GetMemoryLimit (at most what the server can hold)
// and starts the file server.
void InitFileCache();

// The bucket count of a text hash table with `buckets` buckets that is to hold `count` texts:
// unchanged while 16 buckets each suffice, else b = buckets + 1 doubled while 16 (2b - 1) is
// below the count, giving 2b - 1.
int32_t ReservedBucketCount(int32_t buckets, int64_t count);
// Rehashes the bank to ReservedBucketCount when that differs.
void ReserveStringBuckets(SharedStringBank &bank, int64_t count);

// A ForEachModFolder callback: the core configuration from the mod's "\bin" folder (the base's
// "bin" for null): "config.cpp" parsed as text into GlobalConfig, else "config.bin" read as
// binary. True (stop) when one was read.
bool LoadCoreConfig(const ModInfo *mod, void *context);

// Start-up steps that other programs of the tree run as well (the test client):
// step 3, the product description read with a scratch namespace of its own;
void ReadProduct();
// step 10, the language of the parsed basic configuration ("English" without "language");
void SetStartupLanguage(const ParamFile &basic);
// step 14, the banks of the "dta" folders of the mods and the base;
void OpenDataBanks();
// steps 23 and 35, "CfgMods" of every active mod in list order or last first.
void ReadCfgModsInOrder(bool lastFirst);

// Releases the start-up progress display, when it is still shown (shutdown).
void ReleaseStartupProgress();
