// Module init registry: each module with start-up work (chiefly registering script types and
// commands) hands one record to a global list by an explicit call after the core's static
// init; start-up runs them all once, in ascending priority. Main thread only, no lock.
#pragma once

#include <cstdint>

// The list links of an init record; the list head is a bare node.
struct InitFunctionsNode {
  InitFunctionsNode *prev = nullptr;
  InitFunctionsNode *next = nullptr;
};

// One module's init record. It stays owned by the module (normally a static object); a linked
// record unlinks itself when destroyed.
struct InitFunctionsRecord : InitFunctionsNode {
  using Function = void (*)();

  constexpr InitFunctionsRecord(int32_t priority, Function function)
      : priority(priority), function(function) {}
  InitFunctionsRecord(const InitFunctionsRecord &) = delete;
  InitFunctionsRecord &operator=(const InitFunctionsRecord &) = delete;
  ~InitFunctionsRecord();

  bool IsLinked() const { return next != nullptr; }
  // Takes the record out of whatever list holds it; nothing when it is not linked.
  void Unlink();

  int32_t priority;
  Function function;
};

// A circular list of init records sorted by ascending priority, with a head node.
class InitFunctionsList {
public:
  constexpr InitFunctionsList() : _head{&_head, &_head} {}
  InitFunctionsList(const InitFunctionsList &) = delete;
  InitFunctionsList &operator=(const InitFunctionsList &) = delete;
  ~InitFunctionsList() { Clear(); }

  // Links the record before the first one whose priority is greater or equal, so among equal
  // priorities the record registered last runs first. A linked record moves here.
  void Register(InitFunctionsRecord *record);
  // Calls every record's function from the lowest priority on; records without one are skipped.
  void Run();
  // Unlinks every record (their links become null) and empties the head.
  void Clear();
  bool IsEmpty() const { return _head.next == &_head; }

private:
  InitFunctionsNode _head;
};

// The one list of the program.
void RegisterInitFunctions(InitFunctionsRecord *record);
// Run once by start-up, after every module has registered.
void RunInitFunctions();
// Core static order, second stage (the head is ready from program load on). Exit unlinks what
// is left and empties the head.
void InitInitFunctionsList();
void ExitInitFunctionsList();
