#include "tools/sqsrun_commands.h"

#include <cstdlib>
#include <cstring>

#include "config/archive/game_world.h"
#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/registry.h"
#include "script/sqs/script.h"
#include "script/sqs/script_commands.h"
#include "script/vm/vm_init.h"

namespace {

int Usage(FILE *err) {
  fprintf(err, "usage: sqsrun [--max-lines N] [--steps N] [--step-ms MS] [--watch NAME]... "
               "[--save-after STEP] [--binary] FILE\n");
  return 2;
}

class EchoState : public GameState {
public:
  explicit EchoState(FILE *out) : _out(out) {}
  void Echo(const char *text) override { fprintf(_out, "%s\n", text); }

private:
  FILE *_out;
};

// The world of the tool: a game clock moved by the harness and the list of running scripts.
class RunWorld : public IGameWorld {
public:
  RunWorld() : _previous(SetGameWorld(this)) {}
  ~RunWorld() { SetGameWorld(_previous); }
  int32_t GetGameTime() const override { return time; }
  void AddScript(Script *script, bool runNow) override {
    scripts.Add(Ref<Script>(script));
    if (runNow) {
      script->Load();
      if (script->Simulate())
        scripts.Delete(scripts.Size() - 1);
    }
  }

  int32_t time = 0;
  AutoArray<Ref<Script>> scripts;

private:
  IGameWorld *_previous;
};

// "exec" as the command registry will register it.
GameValue ExecScript(GameState &state, const GameValue &left, const GameValue &right) {
  Ref<Script> script = new Script(state, right.GetString(), left, state.GetNamespace(), -1);
  if (IGameWorld *world = GetGameWorld())
    world->AddScript(script, false);
  if (CurrentScript)
    CurrentScript->AddChild(script);
  return GameValue();
}

void DeliverFiles() {
  if (GFileServer) {
    GFileServer->WaitForAll();
    GFileServer->Update();
  }
}

bool SaveAndLoad(GameState &state, Ref<Script> &script, bool binary) {
  ParamArchiveSave save(5);
  ParamArchive child;
  if (!save.OpenSubclass("Script", child) || script->Serialize(child) != 0)
    return false;
  save.CloseSubclass(child);
  QOStrStream out;
  if (!save.Save(out, binary))
    return false;
  QIStrStream in(out.GetData(), out.GetLength());
  ParamArchiveLoad load;
  if (!load.Load(in, binary))
    return false;
  Ref<Script> loaded = new Script(state);
  for (int32_t pass : {1, 2}) {
    load.SetPass(pass);
    ParamArchive element;
    if (!load.OpenSubclass("Script", element) || loaded->Serialize(element) != 0)
      return false;
  }
  script = loaded;
  return true;
}

} // namespace

int RunSqsRun(int argc, char **argv, FILE *out, FILE *err) {
  int32_t maxLines = -1;
  int32_t steps = 100;
  int32_t stepMs = 100;
  int32_t saveAfter = -1;
  bool binary = false;
  AutoArray<const char *> watched;
  const char *file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (strcmp(arg, "--max-lines") == 0 && hasValue)
      maxLines = int32_t(atoi(argv[++i]));
    else if (strcmp(arg, "--steps") == 0 && hasValue)
      steps = int32_t(atoi(argv[++i]));
    else if (strcmp(arg, "--step-ms") == 0 && hasValue)
      stepMs = int32_t(atoi(argv[++i]));
    else if (strcmp(arg, "--save-after") == 0 && hasValue)
      saveAfter = int32_t(atoi(argv[++i]));
    else if (strcmp(arg, "--watch") == 0 && hasValue)
      watched.Add(argv[++i]);
    else if (strcmp(arg, "--binary") == 0)
      binary = true;
    else if (arg[0] == '-' && arg[1] == '-')
      return Usage(err);
    else if (file)
      return Usage(err);
    else
      file = arg;
  }
  if (!file || steps < 0)
    return Usage(err);

  EchoState state(out);
  InitScriptMachine(state);
  InitScriptCommandTables(state);
  state.AddBinaryOperator(GameOperator(GameNothing, "exec", 4, ExecScript, GameAny, GameString));
  RunWorld world;
  Ref<Script> main = new Script(state, file, GameValue(), GetDefaultNamespace(), maxLines);
  int result = 1;
  int32_t step = 1;
  for (; step <= steps; ++step) {
    DeliverFiles();
    const bool ended = main->Simulate();
    for (int32_t i = 0; i < world.scripts.Size();)
      if (world.scripts[i]->Simulate())
        world.scripts.Delete(i);
      else
        ++i;
    fprintf(out, "step %d time %d line %d/%d", int(step), int(world.time),
            int(main->GetCurrentLine()), int(main->GetLines().Size()));
    for (const char *name : watched) {
      GameValue value;
      main->GetVariables().VarGet(name, value);
      fprintf(out, " %s=%s", name, value.GetText().Data());
    }
    fprintf(out, "\n");
    if (ended) {
      result = 0;
      break;
    }
    world.time += stepMs;
    if (step == saveAfter) {
      if (!SaveAndLoad(state, main, binary)) {
        fprintf(err, "sqsrun: the script could not be saved and loaded\n");
        return 3;
      }
      fprintf(out, "saved after step %d\n", int(step));
    }
  }
  if (result == 0)
    fprintf(out, "ended after step %d\n", int(step));
  else
    fprintf(out, "still running after %d steps\n", int(steps));
  world.scripts.Clear();
  return result;
}
