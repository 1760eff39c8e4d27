// The start-up options: process-wide settings written by the three option passes
// (command_line.h) from the parameter file and the command line, and read by the rest of the
// program through the accessors below. `InitStartupOptions` sets every default; start-up calls
// it before the first pass. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

// Sets every option to its default (also used by tests between cases).
void InitStartupOptions();

// --- Pass 1 ---------------------------------------------------------------------------------
// "mod=" was given (even with an empty value); the mod list then keeps only what was given.
bool AreModsGiven();
// "maxVRAM=": video memory limit in bytes, 128 to 2047 MiB once given; 0 when not given.
int64_t GetMaxVideoMemory();

// --- Pass 2 ---------------------------------------------------------------------------------
// The last token that did not begin with "-" or "/", at most 511 characters; empty when none.
const char *GetPlainArgument();
// The basic configuration file ("Vasq2Xq.cfg"; "cfg=" replaces it; start-up may prefix it with
// the user folder after pass 1).
RefString GetBasicConfigName();
void SetBasicConfigName(const RefString &name);
// "noLauncher".
bool IsLauncherDisabled();
// "name=": the player name (empty until given; start-up puts "Player" in its place) and the
// flag that a name was given.
RefString GetPlayerName();
void SetPlayerName(const RefString &name);
bool IsPlayerNameGiven();
void SetPlayerNameGiven(bool given);
// "skipintro".
bool IsSkipIntro();

// --- Pass 3 ---------------------------------------------------------------------------------
// "x=" and "y=" write the screen width and height of the basic configuration
// (GetBasicConfigDefaults), over what the file gave.
// "window": sets the basic configuration's windowed flag and this flag; "Windowed" of the file
// is then neither read nor written back.
bool IsWindowOption();
// Cleared by "nopause".
bool IsPauseWhenInactiveOption();
// "init=": statements start-up runs once (empty: none).
RefString GetInitStatements();
// "noland"; start-up clears it right after pass 3.
bool IsNoLandscapeOption();
void SetNoLandscapeOption(bool on);
// "world=": the start-up world asked for (empty: the configuration's).
RefString GetWorldOption();
// "nosplash" (nothing reads it).
bool IsNoSplashOption();
// "generateshaders": the engine's shader flag (the quiet-warnings flag of the console is set
// with it).
bool IsGenerateShadersOption();
// "config=": the server configuration file (empty: none).
RefString GetServerConfigName();
// "port=": both the network port and the actual network port (2302 until given).
int32_t GetNetworkPort();
int32_t GetActualNetworkPort();
void SetActualNetworkPort(int32_t port);
// "ip=": the IPv4 address the sockets bind to, in network byte order; 0 (any address) until
// given; 255.255.255.255 for a text that is no address.
uint32_t GetBindAddress();
// "pid=": the process-id file (empty: none).
RefString GetPidFileName();
// "password=".
RefString GetPasswordOption();
// "gamertag=".
RefString GetGamerTag();
// "bandwidth=": -1 when not given.
int32_t GetBandwidthOption();
void SetBandwidthOption(int32_t value);
// "privateSlots=".
int32_t GetPrivateSlots();
void SetPrivateSlots(int32_t count);
// Cleared by "noesrb".
bool IsRatingNoticeEnabled();
// Cleared by "nopatchcheck".
bool IsPatchCheckEnabled();
// "showscripterrors"; start-up copies it into the game state after pass 3.
bool IsShowScriptErrorsOption();
// Cleared by "noTexHeaders": the texture-header lists of the banks are read.
bool AreTexHeadersEnabled();
// The version option ran: the shutdown it starts skips the write-back of the basic
// configuration (printing a version changes no file).
bool IsBasicConfigWriteBackSuppressed();
