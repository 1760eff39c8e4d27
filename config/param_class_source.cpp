#include "config/param_class_source.h"

#include "core/log/frame_functions.h"

ParamClassPlaceholder::ParamClassPlaceholder(const SharedString &name, IParamClassSource *source,
                                             int32_t offset, int32_t size)
    : ParamEntry(name), _source(source), _offset(offset), _size(size) {}

ParamClassPlaceholder::~ParamClassPlaceholder() = default;

void ParamClassPlaceholder::SetSource(IParamClassSource *source, bool recursive) {
  (void)recursive;
  _source = source;
}

ParamClass *ParamClassPlaceholder::GetLoadedClassInterface() const {
  DebugLog("Cannot get interface of unloaded class");
  return nullptr;
}

int32_t ParamClassPlaceholder::GetEntryCount() const {
  DebugLog("Not implemented");
  return ParamEntry::GetEntryCount();
}

void ParamClassPlaceholder::CalculateSum(SumCalculator &calculator) const {
  (void)calculator;
  DebugLog("Not implemented");
}
