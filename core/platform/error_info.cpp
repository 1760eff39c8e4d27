#include "core/platform/error_info.h"

#include "core/memory/mem_functions.h"

namespace {

ErrorInfoCollector *CurrentCollector = nullptr;

} // namespace

ErrorInfo::~ErrorInfo() = default;

void *ErrorInfo::operator new(size_t size) {
  return AllocateChecked(MainAllocator, static_cast<int32_t>(size));
}

void ErrorInfo::operator delete(void *block) { MainAllocator->Free(block); }

ErrorInfoCollector::ErrorInfoCollector(bool passToParent)
    : _passToParent(passToParent && CurrentCollector != nullptr), _parent(CurrentCollector) {
  _list.MakeHead();
  CurrentCollector = this;
}

ErrorInfoCollector::~ErrorInfoCollector() {
  CurrentCollector = _parent;
  if (_passToParent) {
    _parent->_list.SpliceAtEnd(&_list);
  } else {
    while (!_list.IsEmptyHead())
      delete static_cast<ErrorInfo *>(_list.Prev());
  }
  _list.Unlink();
}

void ErrorInfoCollector::Add(ErrorInfo *report) {
  report->Unlink();
  report->InsertBefore(&_list);
}

ErrorInfo *ErrorInfoCollector::First() const {
  return _list.Next() == &_list ? nullptr : static_cast<ErrorInfo *>(_list.Next());
}

ErrorInfo *ErrorInfoCollector::Next(const ErrorInfo *report) const {
  TLinkBidir<-1> *next = report->TLinkBidir<-1>::Next();
  return next == &_list ? nullptr : static_cast<ErrorInfo *>(next);
}

ErrorInfoCollector *ErrorInfoCollector::Current() { return CurrentCollector; }

void PostErrorText(const char *text) {
  if (CurrentCollector != nullptr)
    CurrentCollector->Add(new ErrorInfoText(text));
}
