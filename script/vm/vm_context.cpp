#include "script/vm/vm_context.h"

#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#include "core/log/frame_functions.h"
#include "script/base/eval_interrupt.h"
#include "script/game_state.h"
#include "script/instruction.h"
#include "script/vm/call_stack_item.h"
#include "script/vm/internal/instruction_fast.h"
#include "script/vm/vm_init.h"

namespace {

// The innermost run on this (the main) thread, for the storage warning of variable spaces.
VMContext *RunningContext = nullptr;

} // namespace

const char *GetRunningScriptName() {
  if (!RunningContext)
    return "";
  if (RunningContext->GetScriptName().GetLength() > 0)
    return RunningContext->GetScriptName();
  return RunningContext->GetDoc().fileName;
}

VMContext::VMContext(bool serialize) : _serialize(serialize) {}

VMContext::~VMContext() {
  // Levels go from the top down, so no level outlives the parent it points to.
  TruncateCallStack(0);
  if (_levelBlock) {
    ASAN_UNPOISON_MEMORY_REGION(_levelBlock, sizeof(CallStackItemData));
    RefCount::operator delete(_levelBlock);
  }
}

void *VMContext::TakeLevelBlock() {
  void *block = _levelBlock;
  if (block) {
    _levelBlock = nullptr;
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(CallStackItemData));
  }
  return block;
}

void VMContext::KeepLevelBlock(void *block) {
  if (!RunningContext || RunningContext->_levelBlock) {
    RefCount::operator delete(block);
    return;
  }
  // Poisoned while kept, so a level used after its end is still caught.
  ASAN_POISON_MEMORY_REGION(block, sizeof(CallStackItemData));
  RunningContext->_levelBlock = block;
}

const SourceDoc &VMContext::GetDoc() const {
  if (_borrowedContent) {
    _doc = SourceDoc(RefString(_borrowedFileName), RefString(_borrowedContent));
    _borrowedFileName = _borrowedContent = nullptr;
  }
  return _doc;
}

void VMContext::SetDoc(const SourceDoc &doc) {
  _doc = doc;
  _borrowedFileName = _borrowedContent = nullptr;
}

void VMContext::SetDocBorrowed(const char *fileName, const char *content) {
  _doc = SourceDoc();
  _borrowedFileName = fileName ? fileName : "";
  _borrowedContent = content ? content : "";
}

CallStackItem *VMContext::GetTopLevel() const {
  return _callStack.Size() > 0 ? _callStack[_callStack.Size() - 1].GetRef() : nullptr;
}

int32_t VMContext::FindLevel(const CallStackItem *level) const {
  if (!level)
    return -1;
  for (int32_t i = _callStack.Size() - 1; i >= 0; --i)
    if (_callStack[i] == level)
      return i;
  return -1;
}

bool VMContext::RefuseLevel(GameState &state, CallStackItem *level) {
  Ref<CallStackItem> hold(level);
  state.SetError(EvalStackOverflow);
  _callStackOverflow = true;
  ++_shape;
  return false;
}

void VMContext::TruncateCallStack(int32_t count) {
  if (count < 0)
    count = 0;
  while (_callStack.Size() > count) {
    Ref<CallStackItem> &last = _callStack[_callStack.Size() - 1];
    // A level a run is in the middle of stays alive until that run is done with it.
    for (RunningLevel *running = _running; running; running = running->outer)
      if (running->level == last && running->removed.IsNull()) {
        running->removed = std::move(last);
        break;
      }
    _callStack.Delete(_callStack.Size() - 1);
    ++_shape;
  }
}

void VMContext::DisableSerialization() {
  _serialize = false;
  for (Ref<CallStackItem> &level : _callStack)
    level->SetSerialize(false);
}

void VMContext::Throw(const GameValue &value) {
  _exceptionThrown = true;
  _exceptionValue = value;
  ++_shape;
}

void VMContext::RequestBreak(const RefString &scope, bool breakOut, const GameValue &value) {
  _break = true;
  ++_shape;
  _breakOut = breakOut;
  _breakScope = scope;
  _breakValue = value;
}

namespace {

// The position of the instruction last executed is kept for every instruction; its texts are
// nearly always those already held, so only differing ones are counted again.
void CopyPosition(SourceDocPos &to, const SourceDocPos &from) {
  if (to.fileName.GetBlock() != from.fileName.GetBlock())
    to.fileName = from.fileName;
  if (to.sourceText.GetBlock() != from.sourceText.GetBlock())
    to.sourceText = from.sourceText;
  to.line = from.line;
  to.offset = from.offset;
}

// Where the loop fetches the instructions of a data or simple level from: their list and the
// level's own position in it, which is kept up to date for everything that reads it (saves,
// error positions). Other levels are stepped through Step (ip null).
struct ListCursor {
  const Ref<GameInstruction> *ops = nullptr;
  int32_t count = 0;
  int32_t *ip = nullptr;

  // A data level (the body a loop re-arms): no dispatch on the kind.
  explicit ListCursor(CallStackItemData *data) : ip(&data->IpSlot()) {
    if (GameDataCode *code = data->GetCode()) {
      const GameInstructionList &list = code->GetInstructions();
      ops = list.Data();
      count = list.Size();
    }
  }
  explicit ListCursor(CallStackItem *level) {
    switch (level->GetStepKind()) {
    case CallStackItem::StepData: {
      auto *data = static_cast<CallStackItemData *>(level);
      if (GameDataCode *code = data->GetCode()) {
        const GameInstructionList &list = code->GetInstructions();
        ops = list.Data();
        count = list.Size();
      }
      ip = &data->IpSlot();
      break;
    }
    case CallStackItem::StepSimple: {
      auto *simple = static_cast<CallStackItemSimple *>(level);
      ops = simple->GetInstructions().Data();
      count = simple->GetInstructions().Size();
      ip = &simple->IpSlot();
      break;
    }
    default:
      break;
    }
  }
};

// The evaluation contexts the loop opened for levels above the base: `open` is the index of the
// highest level with a context of its own.
class LevelContexts {
public:
  LevelContexts(GameState &state, int32_t base) : _state(state), _base(base), _open(base) {}

  int32_t Open() const { return _open; }
  void CloseOne() {
    _state.ShowError();
    _state.EndContext();
    --_open;
  }
  // Closes contexts while the highest open one is above height (and above the base).
  void CloseAbove(int32_t height) {
    while (_open > height && _open > _base)
      CloseOne();
  }
  void OpenUpTo(int32_t top, const CallStackType &callStack) {
    while (_open < top) {
      ++_open;
      _state.BeginContext(&callStack[_open]->GetVariables());
    }
  }

private:
  GameState &_state;
  int32_t _base;
  int32_t _open;
};

// The question of the statement boundary, asked of the two common kinds without a virtual call.
[[gnu::always_inline]] inline bool AskInterrupt(IEvalInterrupt &interrupt,
                                                IEvalInterrupt::Kind kind) {
  switch (kind) {
  case IEvalInterrupt::Kind::Never:
    return false;
  case IEvalInterrupt::Kind::Time:
    return static_cast<EvalTimeInterrupt &>(interrupt).EvalTimeInterrupt::ShouldInterrupt();
  default:
    return interrupt.ShouldInterrupt();
  }
}

} // namespace

void VMContext::TakeLastPosition() const {
  CopyPosition(_lastInstruction, _lastFrom->GetPosition());
  _lastFrom = nullptr;
}

int32_t VMContext::Evaluate(GameState &state, int32_t base, void *debugScript,
                            IEvalInterrupt &interrupt) {
  (void)debugScript;
  int32_t nesting = state.GetEvaluationNesting();
  if (nesting >= MaxEvaluationNesting) {
    state.SetError(EvalStackOverflow);
    return 1;
  }
  state.SetEvaluationNesting(nesting + 1);
  VMContext *previous = state.GetVMContext();
  VMContext *previousRunning = RunningContext;
  state.SetVMContext(this);
  RunningContext = this;

  const IEvalInterrupt::Kind interruptKind = interrupt.GetKind();
  LevelContexts contexts(state, base);
  RunningLevel running;
  running.outer = _running;
  _running = &running;
  int32_t result = 1;
  for (;;) {
    running.level = nullptr;
    running.removed.Release();
    if (_callStackOverflow) {
      _callStackOverflow = false;
      contexts.CloseAbove(base);
      result = 1;
      break;
    }
    int32_t top = _callStack.Size() - 1;
    if (top < 0) {
      contexts.CloseAbove(base);
      result = 1;
      break;
    }

    bool unwound = false;
    if (_exceptionThrown) {
      unwound = true;
      bool caught = false;
      for (int32_t i = top; i >= 0 && !caught; --i) {
        Ref<CallStackItem> level = _callStack[i];
        if (level->OnException(state)) {
          caught = true;
          break;
        }
        // A level that never got a context of its own closes none.
        if (contexts.Open() >= i)
          contexts.CloseAbove(i - 1);
        _callStack.Delete(i);
        ++_shape;
      }
      if (!caught)
        state.SetError(EvalUnhandledException, _exceptionValue.GetText());
    } else if (_break) {
      unwound = true;
      bool stopped = false;
      for (int32_t i = top; i >= 0; --i) {
        Ref<CallStackItem> level = _callStack[i];
        if (level->OnBreak(state)) {
          stopped = true;
          break;
        }
        if (contexts.Open() >= i)
          contexts.CloseAbove(i - 1);
        _callStack.Delete(i);
        ++_shape;
      }
      if (!stopped) {
        contexts.CloseAbove(base);
        result = 1;
        break;
      }
    }
    if (unwound) {
      if (state.GetLastError() != EvalOK) {
        contexts.CloseAbove(base);
        result = 1;
        break;
      }
      top = _callStack.Size() - 1;
      if (top < 0)
        continue;
      // A handler may have closed contexts of levels that stay (it pushed or removed levels).
      contexts.CloseAbove(top);
    }

    contexts.OpenUpTo(top, _callStack);

    // A command may remove levels (even this one) while it runs: TruncateCallStack then hands
    // the level's reference to `running`, which keeps it (and the instruction in its code) alive
    // until this pass of the loop ends.
    CallStackItem *level = _callStack[top];
    running.level = level;
    bool suspend = false, again = false, stop = false;
    ListCursor cursor(level);
    // The level steps on at once while its instructions leave the call stack, the requests and
    // the evaluation contexts as they found them.
    for (;;) {
      int32_t status = CallStackItem::StepFinished;
      GameInstruction *instruction = nullptr;
      if (cursor.ip) {
        int32_t ip = *cursor.ip;
        // One unsigned comparison tests 0 <= ip < count.
        if (uint32_t(ip) < uint32_t(cursor.count)) {
          *cursor.ip = ip + 1;
          instruction = cursor.ops[ip].GetRef();
          status = CallStackItem::StepInstruction;
        }
      } else {
        // Step writes its status through a reference: kept apart, so the list path holds its
        // own in a register.
        int32_t stepped = CallStackItem::StepFinished;
        instruction = level->Step(stepped, state);
        status = stepped;
      }
      if (status == CallStackItem::StepAgain) {
        // A level that opened a body on top of itself: the body is stepped at once, in a
        // context of its own, as the next pass would.
        if (_callStack.Size() == top + 2 && _callStack[top] == level && !_callStackOverflow &&
            !_exceptionThrown && !_break && running.removed.IsNull()) {
          ++top;
          contexts.OpenUpTo(top, _callStack);
          level = _callStack[top];
          running.level = level;
          cursor = ListCursor(level);
          continue;
        }
        again = true;
        break;
      }
      if (status == CallStackItem::StepSuspend) {
        suspend = true;
        break;
      }
      if (status != CallStackItem::StepInstruction || !instruction) {
        // A body that ended with nothing pending: it leaves the stack and its parent steps on,
        // as the next pass would.
        if (top > 0 && _callStack.Size() == top + 1 && _callStack[top] == level &&
            !_callStackOverflow && !_exceptionThrown && !_break && running.removed.IsNull()) {
          // A loop whose next body follows at once runs it in the same level and context:
          // both hold what leaving and opening them again would leave.
          if (top > base && contexts.Open() == top && cursor.ip &&
              _callStack[top - 1]->StepsBody(level) && state.ContextEndsClean()) {
            if (_lastFrom)
              TakeLastPosition();
            if (_callStack[top - 1]->StepBody(state, *this)) {
              state.RestartContext(&level->GetVariables());
              // A body a level steps is the data level it opened (CallStackItem::OpenChild).
              cursor = ListCursor(static_cast<CallStackItemData *>(level));
              continue;
            }
          }
          contexts.CloseAbove(top - 1);
          if (_lastFrom)
            TakeLastPosition();
          _callStack.DeleteLast();
          ++_shape;
          --top;
          contexts.OpenUpTo(top, _callStack);
          level = _callStack[top];
          running.level = level;
          cursor = ListCursor(level);
          continue;
        }
        break;
      }
      int32_t height = _stack.Size();
      uint32_t shape = _shape;
      bool marker = instruction->IsStatementMarker();
      _lastFrom = instruction;
      if (marker && instruction->GetKind() == GameInstruction::KindNewExpression) {
        // The statement marker drops the value the previous statement left above the bottom.
        int32_t above = height - level->GetStackBottom();
        level->SetStackLast(above > 0 ? height - above : height);
        if (above == 1 && !state.IsCheckMode())
          _stack.DeleteLast();
        else if (above > 0 && GameInstruction::ExecuteAny(*instruction, state, *this)) {
          stop = true;
          break;
        }
      } else {
        level->SetStackLast(height + instruction->StackChangeNow(*this));
        // The common cases of the kinds that run most are done here; the rest in Execute.
        bool done = false;
        switch (instruction->GetKind()) {
        case GameInstruction::KindConst:
          _stack.Add(static_cast<const GameInstructionConst *>(instruction)->GetValue());
          done = true;
          break;
        case GameInstruction::KindVariable:
          done =
              static_cast<const GameInstructionVariable *>(instruction)->ExecuteFast(state, *this);
          break;
        case GameInstruction::KindOperator:
          done =
              static_cast<const GameInstructionOperator *>(instruction)->ExecuteFast(state, *this);
          break;
        case GameInstruction::KindAssignment:
          done = static_cast<const GameInstructionAssignment *>(instruction)
                     ->ExecuteFast(state, *this);
          break;
        default:
          break;
        }
        if (!done && GameInstruction::ExecuteAny(*instruction, state, *this)) {
          stop = true;
          break;
        }
      }
      if (_shape == shape) {
        // Nothing changed the call stack or the requests.
        if (marker && AskInterrupt(interrupt, interruptKind)) {
          suspend = true;
          break;
        }
        continue;
      }
      if (_callStack.Size() < contexts.Open() + 1)
        contexts.CloseAbove(_callStack.Size() - 1);
      if (marker && !_callStackOverflow && AskInterrupt(interrupt, interruptKind)) {
        suspend = true;
        break;
      }
      // A command that opened one level on top of this one (call, a branch, a loop): it is
      // stepped at once, in a context of its own, as the next pass would.
      if (_callStack.Size() == top + 2 && _callStack[top] == level && !_callStackOverflow &&
          !_exceptionThrown && !_break && running.removed.IsNull()) {
        // Its first step may run before any instruction of its own: the position is copied
        // while this level surely holds the instruction.
        if (_lastFrom)
          TakeLastPosition();
        ++top;
        contexts.OpenUpTo(top, _callStack);
        level = _callStack[top];
        running.level = level;
        cursor = ListCursor(level);
        continue;
      }
      if (_callStackOverflow || _exceptionThrown || _break || running.removed.NotNull() ||
          _callStack.Size() != top + 1 || _callStack[top] != level) {
        again = true;
        break;
      }
    }
    if (_lastFrom)
      TakeLastPosition();
    if (stop) {
      contexts.CloseAbove(base);
      result = 1;
      break;
    }
    if (again)
      continue;

    if (suspend) {
      if (_canSuspend) {
        contexts.CloseAbove(base);
        result = 0;
        break;
      }
      ReportLog("Suspending not allowed in this context");
      state.SetError(EvalGen);
      state.ShowError();
      state.SetError(EvalOK);
    }
    // The level has finished (or may not suspend): its context closes and it leaves the stack.
    int32_t index = FindLevel(level);
    if (index >= 0) {
      contexts.CloseAbove(index - 1);
      _callStack.Delete(index);
      ++_shape;
    }
  }

  _running = running.outer;
  running.level = nullptr;
  running.removed.Release();
  state.SetVMContext(previous);
  RunningContext = previousRunning;
  state.SetEvaluationNesting(nesting);
  return result;
}
