#include "settings/command_line.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/param_class.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/log/console.h"
#include "core/log/frame_functions.h"
#include "core/log/net_log.h"
#include "core/memory/memory_limit.h"
#include "core/platform/paths.h"
#include "core/threads/job_manager.h"
#include "core/threads/sync_primitives.h"
#include "files/banks/bank_list.h"
#include "settings/basic_config.h"
#include "settings/file_names.h"
#include "settings/internal/option_settings.h"
#include "settings/mods.h"
#include "settings/options.h"

namespace {

constexpr const char *ProgramVersion = "1.59";
constexpr int32_t ProgramBuild = 79548;

// The text, one blank after each argument, two zero bytes at the end.
constinit char CommandLine[CommandLineBufferSize] = {};

bool IsOptionStart(char c) { return c == '-' || c == '/'; }

// A file named on the command line is used as the operator wrote it (absolute, relative, any
// letter case); only the program's own relative names are lowered.
RefString PathText(const RefString &text) {
  char path[MaxPathLength + 1];
  return OperatorPath(text.Data(), path) ? RefString(path) : text;
}

// Sign and leading digits of [text, end); 0 without digits; kept within the 32-bit range.
int32_t ReadOptionNumber(const char *text, const char *end) {
  bool negative = false;
  if (text < end && (*text == '-' || *text == '+')) {
    negative = *text == '-';
    ++text;
  }
  int64_t value = 0;
  constexpr int64_t Limit = int64_t(INT32_MAX) + 1;
  while (text < end && *text >= '0' && *text <= '9') {
    value = value * 10 + (*text - '0');
    if (value > Limit)
      value = Limit;
    ++text;
  }
  if (negative)
    return static_cast<int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// A port option's value: digits only, 1 to 65535; anything else ends start-up.
int32_t ReadPort(const char *text, const char *end) {
  int32_t value = 0;
  bool valid = text < end;
  for (const char *c = text; c < end && valid; ++c) {
    valid = *c >= '0' && *c <= '9';
    value = valid ? value * 10 + (*c - '0') : value;
    valid = valid && value <= 65535;
  }
  if (!valid || value < 1)
    FatalErrorMessage("Invalid port '%.*s': a number from 1 to 65535 is expected", int(end - text),
                      text);
  return value;
}

// One option token: the text behind its "-" or "/", and where it ends.
struct OptionToken {
  const char *text;
  const char *end;

  bool Is(const char *name) const { return IsOption(text, end, name); }
  // A value option: on a match, `value` points behind the name's "=".
  bool Value(const char *name, const char *&value) const {
    if (!IsOptionWithValue(text, end, name))
      return false;
    value = text + strlen(name);
    return true;
  }
  RefString Text(const char *value) const { return RefString(value, int32_t(end - value)); }
  int32_t Number(const char *value) const { return ReadOptionNumber(value, end); }
};

// False for an empty token or one that is no option.
bool GetOptionToken(const char *begin, const char *end, OptionToken &token) {
  if (begin >= end || !IsOptionStart(*begin))
    return false;
  token.text = begin + 1;
  token.end = end;
  return true;
}

// Not a member of the dedicated server's options.
[[noreturn]] void PrintVersionAndExit() {
  GetStartupOptionSettings().writeBackSuppressed = true;
  printf("Vasq Linux Server, ver. %s.%d\n", ProgramVersion, ProgramBuild);
  fflush(stdout);
  ShutdownApplication();
  exit(0);
}

void SetBindAddress(const RefString &text) {
  in_addr address;
  if (inet_pton(AF_INET, text.Data(), &address) == 1) {
    GetStartupOptionSettings().bindAddress = address.s_addr;
    return;
  }
  ReportLog("Invalid IP address %s", text.Data());
  GetStartupOptionSettings().bindAddress = INADDR_NONE;
}

bool ParFileEntries(const ParamClass &holder, OptionFunction function) {
  for (int32_t i = 0; i < holder.GetEntryCount(); ++i) {
    ParamEntryRef entry = holder.GetEntry(i);
    if (entry.IsNull())
      continue;
    if (entry->IsClass()) {
      const char *name = entry->GetName().Data();
      if (StrCmpI(name, "XBOX") == 0 || StrCmpI(name, "DEBUG") == 0)
        continue;
      ParamClass *nested = entry->GetClassInterface();
      if (nested != nullptr && ParFileEntries(*nested, function))
        return true;
      continue;
    }
    if (!entry->IsTextValue())
      continue;
    RefString value = entry->GetValue();
    const char *text = value.Data();
    if (function(text, text + strlen(text)))
      return true;
  }
  return false;
}

} // namespace

void JoinCommandLine(int argc, const char *const *argv) {
  // The text may take all but the two closing zero bytes.
  constexpr size_t Room = CommandLineBufferSize - 2;
  size_t used = 0;
  for (int i = 1; i < argc; ++i) {
    size_t length = strlen(argv[i]);
    if (length + 1 > Room - used) {
      ReportLog("Command line too long, %d arguments ignored", argc - i);
      break;
    }
    memcpy(CommandLine + used, argv[i], length);
    CommandLine[used + length] = ' ';
    used += length + 1;
  }
  CommandLine[used] = 0;
  CommandLine[used + 1] = 0;
}

const char *GetCommandLineText() { return CommandLine; }

bool ForEachArgument(const char *line, OptionFunction function) {
  const char *at = line;
  for (;;) {
    while (isspace(static_cast<unsigned char>(*at)))
      ++at;
    if (*at == 0)
      return false;
    const char *begin;
    const char *end;
    if (*at == '"') {
      begin = at + 1;
      end = begin;
      while (*end != 0 && *end != '"')
        ++end;
      at = *end == '"' ? end + 1 : end;
    } else {
      begin = at;
      end = begin;
      while (*end != 0 && !isspace(static_cast<unsigned char>(*end)))
        ++end;
      at = end;
    }
    if (function(begin, end))
      return true;
  }
}

bool ForEachParFileArgument(const ParamClass &argClass, OptionFunction function) {
  return ParFileEntries(argClass, function);
}

bool IsOptionWithValue(const char *text, const char *end, const char *name) {
  size_t length = strlen(name);
  if (size_t(end - text) < length)
    return false;
  return StrNICmp(text, name, int32_t(length)) == 0;
}

bool IsOption(const char *text, const char *end, const char *name) {
  size_t length = strlen(name);
  if (size_t(end - text) != length)
    return false;
  return length == 0 || StrNICmp(text, name, int32_t(length)) == 0;
}

bool ParseOptionsPass1(const char *begin, const char *end) {
  OptionToken option;
  if (!GetOptionToken(begin, end, option))
    return false;
  StartupOptionSettings &settings = GetStartupOptionSettings();
  const char *value;
  if (option.Value("profiles=", value)) {
    SetProfilesDirectory(option.Text(value));
  } else if (option.Value("mod=", value)) {
    AddMods(option.Text(value));
    settings.modsGiven = true;
  } else if (option.Value("maxVRAM=", value)) {
    int32_t mib = option.Number(value);
    if (mib < 128)
      mib = 128;
    else if (mib >= 2048)
      mib = 2047;
    settings.maxVideoMemory = int64_t(mib) * 1048576;
  }
  return false;
}

bool ParseOptionsPass2(const char *begin, const char *end) {
  if (begin >= end)
    return false;
  StartupOptionSettings &settings = GetStartupOptionSettings();
  if (!IsOptionStart(*begin)) {
    size_t length = size_t(end - begin);
    if (length > PlainArgumentBufferSize - 1)
      length = PlainArgumentBufferSize - 1;
    memcpy(settings.plainArgument, begin, length);
    settings.plainArgument[length] = 0;
    return false;
  }
  OptionToken option{begin + 1, end};
  const char *value;
  if (option.Value("cfg=", value)) {
    settings.basicConfigName = PathText(option.Text(value));
  } else if (option.Is("noLauncher")) {
    settings.launcherDisabled = true;
  } else if (option.Value("name=", value)) {
    // The name becomes the profile's folder and file name.
    for (const char *c = value; c < end; ++c)
      if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f)
        FatalErrorMessage("Invalid player name: control characters are not allowed");
    settings.playerName = option.Text(value);
    settings.playerNameGiven = true;
  } else if (option.Is("skipintro")) {
    settings.skipIntro = true;
  } else if (option.Is("noFilePatching")) {
    GFilePatching = false;
  }
  return false;
}

bool ParseOptionsPass3(const char *begin, const char *end) {
  OptionToken option;
  if (!GetOptionToken(begin, end, option))
    return false;
  StartupOptionSettings &settings = GetStartupOptionSettings();
  const char *value;
  if (option.Value("x=", value)) {
    GetBasicConfigDefaults().screenWidth = option.Number(value);
  } else if (option.Value("y=", value)) {
    GetBasicConfigDefaults().screenHeight = option.Number(value);
  } else if (option.Is("window")) {
    settings.window = true;
    GetBasicConfigSettings().windowed = true;
  } else if (option.Is("nopause")) {
    settings.pauseWhenInactive = false;
  } else if (option.Value("init=", value)) {
    settings.initStatements = option.Text(value);
  } else if (option.Is("netlog")) {
    SetNetLogEnabled(true);
  } else if (option.Is("noland")) {
    settings.noLandscape = true;
  } else if (option.Value("world=", value)) {
    settings.world = option.Text(value);
  } else if (option.Value("cpucount=", value)) {
    int32_t count = option.Number(value);
    SetCpuCount(count > 0 ? count : 0);
  } else if (option.Is("nosplash")) {
    settings.noSplash = true;
  } else if (option.Is("generateshaders")) {
    settings.generateShaders = true;
    SetGenerateShadersOption(true);
  } else if (option.Is("host")) {
    // Hosting is what the server does anyway.
  } else if (option.Value("config=", value)) {
    settings.serverConfig = PathText(option.Text(value));
  } else if (option.Value("connect=", value)) {
    // The server connects nowhere.
  } else if (option.Value("port=", value)) {
    settings.networkPort = ReadPort(value, end);
    settings.actualNetworkPort = settings.networkPort;
  } else if (option.Value("ip=", value)) {
    SetBindAddress(option.Text(value));
  } else if (option.Value("pid=", value)) {
    settings.pidFile = PathText(option.Text(value));
  } else if (option.Value("-version", value)) {
    PrintVersionAndExit();
  } else if (option.Value("maxmem=", value)) {
    InitMemoryLimit(option.Number(value));
  } else if (option.Value("password=", value)) {
    settings.password = option.Text(value);
  } else if (option.Value("gamertag=", value)) {
    settings.gamerTag = option.Text(value);
  } else if (option.Value("bandwidth=", value)) {
    settings.bandwidth = option.Number(value);
  } else if (option.Value("privateSlots=", value)) {
    settings.privateSlots = option.Number(value);
  } else if (option.Value("session=", value) || option.Is("download")) {
    // Read by nothing in the server.
  } else if (option.Is("noesrb")) {
    settings.ratingNotice = false;
  } else if (option.Is("nopatchcheck")) {
    settings.patchCheck = false;
  } else if (option.Is("winxp")) {
    // Read by nothing in the server.
  } else if (option.Is("showscripterrors")) {
    settings.showScriptErrors = true;
  } else if (option.Is("xa2sound")) {
    // The sound output kind it selects is the only one.
  } else if (option.Is("noTexHeaders")) {
    settings.texHeaders = false;
  }
  return false;
}

bool CheckParFileOptions(const char *begin, const char *end) {
  OptionToken option;
  if (!GetOptionToken(begin, end, option))
    return false;
  if (IsOptionWithValue(option.text, option.end, "exthreads="))
    DebugLog("-exThreads can be specified via command line onle, not in the .par file");
  return false;
}

const ParamClass *ReadParFile(ParamFile &file, IEvaluatorNamespace *ns) {
  ParamParseOptions options;
  options.globals = ns;
  options.origin = ConfigOrigin::Own;
  if (ParamFileParse(file, ParFileName, options) != ParamParseOk)
    return nullptr;
  ParamEntryRef args = file.FindEntry("Arg");
  if (args.IsNull())
    return nullptr;
  return args->GetClassInterface();
}

void RunOptionsPass1(const ParamClass *args) {
  if (args != nullptr) {
    ForEachParFileArgument(*args, &ParseOptionsPass1);
    ForEachParFileArgument(*args, &CheckParFileOptions);
  }
  ForEachArgument(GetCommandLineText(), &ParseOptionsPass1);
}

void RunOptionsPass2(const ParamClass *args) {
  if (args != nullptr)
    ForEachParFileArgument(*args, &ParseOptionsPass2);
  ForEachArgument(GetCommandLineText(), &ParseOptionsPass2);
}

void RunOptionsPass3(const ParamClass *args) {
  if (args != nullptr)
    ForEachParFileArgument(*args, &ParseOptionsPass3);
  ForEachArgument(GetCommandLineText(), &ParseOptionsPass3);
}
