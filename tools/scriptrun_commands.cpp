#include "tools/scriptrun_commands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "files/fileserver/file_server.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/vm/script_vm.h"
#include "script/vm/vm_init.h"

namespace {

constexpr int32_t ArchiveVersion = 1;
// Rounds of the file server the harness waits for loading scripts before a frame.
constexpr int32_t MaxLoadRounds = 10000;

int Usage(FILE *err) {
  fprintf(err, "usage: scriptrun [--budget MS] [--frames N] [--save-after FRAME]... "
               "[--save-every] [--archive FILE] [--no-default-namespace] "
               "(--code TEXT | FILE)...\n");
  return 2;
}

struct ScriptSource {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  bool code;
  const char *text;
};

struct Options {
  float budgetMs = 0.0f;
  int32_t frames = 1000;
  AutoArray<int32_t> saveAfter;
  bool saveEvery = false;
  const char *archive = "scriptrun.sav";
  bool defaultNamespace = true;
  AutoArray<ScriptSource> sources;
};

bool ParseInt(const char *text, int32_t low, int32_t &value) {
  char *end = nullptr;
  errno = 0;
  long parsed = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || parsed < low || parsed > 0x7FFFFFFF)
    return false;
  value = int32_t(parsed);
  return true;
}

bool ParseBudget(const char *text, float &value) {
  char *end = nullptr;
  errno = 0;
  double parsed = strtod(text, &end);
  if (errno != 0 || end == text || *end != 0 || !(parsed >= 0.0) || parsed > 1.0e6)
    return false;
  value = float(parsed);
  return true;
}

// false: a usage error.
bool ParseOptions(int argc, char **argv, Options &options) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (strcmp(arg, "--budget") == 0) {
      if (!hasValue || !ParseBudget(argv[++i], options.budgetMs))
        return false;
    } else if (strcmp(arg, "--frames") == 0) {
      if (!hasValue || !ParseInt(argv[++i], 1, options.frames))
        return false;
    } else if (strcmp(arg, "--save-after") == 0) {
      int32_t frame = 0;
      if (!hasValue || !ParseInt(argv[++i], 1, frame))
        return false;
      options.saveAfter.Add(frame);
    } else if (strcmp(arg, "--save-every") == 0) {
      options.saveEvery = true;
    } else if (strcmp(arg, "--archive") == 0) {
      if (!hasValue)
        return false;
      options.archive = argv[++i];
    } else if (strcmp(arg, "--no-default-namespace") == 0) {
      options.defaultNamespace = false;
    } else if (strcmp(arg, "--code") == 0) {
      if (!hasValue)
        return false;
      options.sources.Add(ScriptSource{true, argv[++i]});
    } else if (arg[0] == '-' && arg[1] == '-') {
      return false;
    } else {
      options.sources.Add(ScriptSource{false, arg});
    }
  }
  return options.sources.Size() > 0;
}

// Prints the "echo" lines of the scripts.
class RunState final : public GameState {
public:
  explicit RunState(FILE *out) : _out(out) {}
  void Echo(const char *text) override { fprintf(_out, "%s\n", text); }

private:
  FILE *_out;
};

// The scheduler: the scripts alive, stepped in the order they were started.
class Harness {
public:
  Harness(const Options &options, FILE *out, FILE *err) : _options(options), _out(out), _err(err) {
    MakeState();
  }
  ~Harness() {
    _scripts.Clear();
    delete _state;
  }
  Harness(const Harness &) = delete;
  Harness &operator=(const Harness &) = delete;

  void Start() {
    GameDataNamespace *ns = ScriptNamespace();
    for (const ScriptSource &source : _options.sources) {
      if (source.code) {
        Ref<GameDataCode> code = new GameDataCode(RefString(source.text));
        _scripts.Add(Ref<ScriptVM>(new ScriptVM(*_state, code, GameValue(), ns)));
      } else
        _scripts.Add(Ref<ScriptVM>(new ScriptVM(*_state, source.text, ns)));
    }
  }

  // Steps every script once; those that ended are released.
  void Frame() {
    WaitForFiles();
    const float budget = _options.budgetMs * 0.001f;
    for (int32_t i = 0; i < _scripts.Size();) {
      Ref<ScriptVM> script = _scripts[i];
      if (script->Simulate(0.02f, budget))
        _scripts.Delete(i);
      else
        ++i;
    }
  }

  int32_t Running() const { return _scripts.Size(); }

  // Saves every script and the global variables, then loads them into a fresh state. False
  // when the archive could not be written or read back.
  bool SaveAndReload(int32_t frame) {
    if (!Save()) {
      fprintf(_err, "scriptrun: cannot write %s\n", _options.archive);
      return false;
    }
    fprintf(_out, "saved %d scripts after frame %d\n", int(_scripts.Size()), int(frame));
    _scripts.Clear();
    MakeState();
    int32_t saved = 0;
    if (!Load(saved)) {
      fprintf(_err, "scriptrun: cannot read %s\n", _options.archive);
      return false;
    }
    fprintf(_out, "loaded %d of %d scripts\n", int(_scripts.Size()), int(saved));
    return true;
  }

private:
  void MakeState() {
    delete _state;
    _state = new RunState(_out);
    InitScriptMachine(*_state);
    _state->SetUseDefaultNamespace(_options.defaultNamespace);
  }

  // Scripts get the default namespace through the state when it allows it, else none.
  GameDataNamespace *ScriptNamespace() const { return nullptr; }

  // Script files are read before the frame that first runs them, so runs repeat.
  void WaitForFiles() {
    if (!GFileServer)
      return;
    for (int32_t round = 0; round < MaxLoadRounds; ++round) {
      bool pending = false;
      for (const Ref<ScriptVM> &script : _scripts)
        pending = pending || script->IsRequestPending();
      if (!pending)
        return;
      GFileServer->WaitForCurrent(0);
      GFileServer->Update();
    }
  }

  bool Save() {
    ParamArchiveSave saving(ArchiveVersion, _state);
    ParamArchive globals;
    if (!saving.OpenSubclass("Globals", globals))
      return false;
    if (GetDefaultNamespace()->SerializeVariables(globals) != 0)
      return false;
    saving.CloseSubclass(globals);
    ParamArchive scripts;
    if (!saving.OpenSubclass("Scripts", scripts))
      return false;
    int32_t items = _scripts.Size();
    if (scripts.Serialize("items", items, ArchiveVersion) != 0)
      return false;
    char name[32];
    for (int32_t i = 0; i < items; ++i) {
      snprintf(name, sizeof name, "Item%d", int(i));
      ParamArchive item;
      if (!scripts.OpenSubclass(name, item, true))
        return false;
      int32_t error = _scripts[i]->Serialize(item);
      scripts.CloseSubclass(item);
      if (error != 0)
        return false;
    }
    saving.CloseSubclass(scripts);
    return saving.Save(_options.archive);
  }

  // Both passes, as the world's loader runs them. A script whose load fails is dropped (it has
  // reported why); saved counts the scripts the archive holds.
  bool Load(int32_t &saved) {
    ParamArchiveLoad loading;
    if (!loading.Load(_options.archive))
      return false;
    loading.SetParams(_state);
    GameDataNamespace *previous = _state->GetNamespace();
    _state->SetNamespace(_options.defaultNamespace ? GetDefaultNamespace() : nullptr);
    bool ok = LoadPasses(loading, saved);
    _state->SetNamespace(previous);
    return ok;
  }

  bool LoadPasses(ParamArchiveLoad &loading, int32_t &saved) {
    AutoArray<bool> failed;
    for (int32_t pass = 1; pass <= 2; ++pass) {
      loading.SetPass(pass);
      ParamArchive globals;
      if (!loading.OpenSubclass("Globals", globals))
        return false;
      if (pass == 1)
        GetDefaultNamespace()->Reset();
      if (GetDefaultNamespace()->SerializeVariables(globals) != 0)
        return false;
      ParamArchive scripts;
      if (!loading.OpenSubclass("Scripts", scripts))
        return false;
      if (pass == 1) {
        if (scripts.Serialize("items", saved, ArchiveVersion) != 0 || saved < 0 ||
            saved > scripts.GetEntryCount())
          return false;
        for (int32_t i = 0; i < saved; ++i) {
          _scripts.Add(Ref<ScriptVM>(new ScriptVM(*_state)));
          failed.Add(false);
        }
      }
      char name[32];
      for (int32_t i = 0; i < _scripts.Size(); ++i) {
        if (failed[i])
          continue;
        snprintf(name, sizeof name, "Item%d", int(i));
        ParamArchive item;
        if (!scripts.OpenSubclass(name, item) || _scripts[i]->Serialize(item) != 0)
          failed[i] = true;
      }
    }
    for (int32_t i = _scripts.Size() - 1; i >= 0; --i)
      if (failed[i])
        _scripts.Delete(i);
    return true;
  }

  const Options &_options;
  FILE *_out;
  FILE *_err;
  RunState *_state = nullptr; // owned
  AutoArray<Ref<ScriptVM>> _scripts;
};

bool SavesAfter(const Options &options, int32_t frame) {
  if (options.saveEvery)
    return true;
  for (int32_t saveFrame : options.saveAfter)
    if (saveFrame == frame)
      return true;
  return false;
}

} // namespace

int RunScriptRun(int argc, char **argv, FILE *out, FILE *err) {
  Options options;
  if (!ParseOptions(argc, argv, options))
    return Usage(err);

  Harness harness(options, out, err);
  harness.Start();
  int32_t frame = 0;
  while (harness.Running() > 0 && frame < options.frames) {
    harness.Frame();
    ++frame;
    if (harness.Running() > 0 && SavesAfter(options, frame) && !harness.SaveAndReload(frame))
      return 3;
  }
  if (harness.Running() > 0) {
    fprintf(out, "%d scripts still running after %d frames\n", int(harness.Running()), int(frame));
    return 1;
  }
  fprintf(out, "all scripts ended after %d frames\n", int(frame));
  return 0;
}
