// A script that runs alongside the simulation (`ScriptVM`): made from a code value (ready at once)
// or from a file (read through the file server, preprocessed and compiled when its data are
// there), stepped by a scheduler within a time budget and saved with the game. It owns one
// VMContext for its whole life; the GameState it runs in is borrowed and must outlive it.
// Whoever steps it holds a reference. Main thread only.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/fileserver/requestable_object.h"
#include "script/game_value.h"
#include "script/vm/vm_context.h"

class GameDataCode;
class GameDataNamespace;
class GameState;

class ScriptVM : public RequestableObject, public SerializeClass {
public:
  // From a code value, ready to run: the first level runs the code's instructions (compiled now
  // when the value is not), with "_this" set to argument, read-only.
  ScriptVM(GameState &state, GameDataCode *code, const GameValue &argument, GameDataNamespace *ns);
  // From a file, requested now (ScriptVM::LoadFile); "_this" is argument.
  ScriptVM(GameState &state, const char *fileName, const GameValue &argument,
           GameDataNamespace *ns);
  // From a file without an argument: "_this" is nil and reading an undefined variable is an
  // error.
  ScriptVM(GameState &state, const char *fileName, GameDataNamespace *ns);
  // Empty, to be filled by Serialize from a saved game.
  explicit ScriptVM(GameState &state);
  ~ScriptVM() override;
  ScriptVM(const ScriptVM &) = delete;
  ScriptVM &operator=(const ScriptVM &) = delete;

  // Runs the script until it ends, waits, or the budget (seconds, counted on the program's
  // clock) is spent at a statement boundary; at least one instruction runs. True once the
  // script has ended (also when it was terminated or had nothing to run); false while it waits
  // or its file is loading. deltaT is not used.
  bool Simulate(float deltaT, float budget);
  // The file server's notice that the file data are there: preprocesses and compiles the file
  // into the first level. Runs once; later calls do nothing.
  void RequestDone(RequestContext *context, bool failed) override;
  // Notices are delivered on the main thread, which compiles through the GameState.
  int32_t RequestThread() const override { return 0; }
  // Asks for the file named by the context's document. A name that leaves the data root or does
  // not exist: "ScriptVM file %s does not exists!"; one that cannot be opened: "ScriptVM file %s
  // cannot be opened!"; either way the script ends at its next run. Data already there are
  // processed at once.
  void LoadFile();
  // Empties the call stack; the next Simulate answers true. Safe from the script's own command.
  void Terminate();
  // The script name set by "scriptName", else the file name, else "<spawn>".
  RefString GetDisplayName() const;

  // "Context", "Argument" and "loaded". The archive's params must be the GameState. A load that
  // fails leaves the script ended (empty call stack, loaded, nothing requested), writes "Script
  // %s not loaded from the save (error %d)" once with the display name and answers the error.
  // A script saved while its file was loading asks for the file again at its next run.
  int32_t Serialize(ParamArchive &archive) override;

  VMContext &GetContext() { return _context; }
  const VMContext &GetContext() const { return _context; }
  GameDataNamespace *GetNamespace() const { return _namespace; }
  const GameValue &GetArgument() const { return _argument; }
  bool IsLoaded() const { return _loaded; }
  // A file request is outstanding (the notice has not arrived yet).
  bool IsRequestPending() const { return _requested && !_loaded; }

private:
  // The namespace a compile or a run uses: the script's own, else the default one when the
  // state allows it, else none (with the debug line).
  GameDataNamespace *RunNamespace() const;
  // Pushes the first level over doc (compiled under ns, or the given instructions) and declares
  // "_this" in it.
  void PushFirstLevel(GameDataCode *code, GameDataNamespace *ns);
  void End();

  VMContext _context;
  Ref<GameDataNamespace> _namespace;
  GameValue _argument;
  bool _loaded = false;
  GameState *_state;
  // LoadFile has asked for the file; false after a load that left the script loading.
  bool _requested = false;
  // Set when pass 1 of a load failed: pass 2 answers this code again and touches nothing.
  int32_t _loadError = 0;
};
