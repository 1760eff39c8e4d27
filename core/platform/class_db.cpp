#include "core/platform/class_db.h"

#include "core/platform/class_entry.h"

namespace {

constinit ParamClassDbFunctions GParamClassDbFunctions;

} // namespace

ClassDbFunctions *const GlobalClassDbFunctions = &GParamClassDbFunctions;

ClassEntry::~ClassEntry() = default;

ClassEntry *ClassDb::GetRootEntry() { return new ClassEntry; }

bool ClassDb::LoadFile(const char *, bool, bool, IEvaluatorVariables *, IEvaluatorNamespace *) {
  return true;
}

bool ClassDb::LoadStream(QIStream &, bool, bool, IEvaluatorVariables *, IEvaluatorNamespace *) {
  return true;
}

bool ClassDb::SaveFile(const char *, bool, bool) { return true; }

bool ClassDb::SaveStream(QOStream &, bool) { return true; }

void ClassDb::Clear() {}

ClassDb *ClassDbFunctions::CreateClassDb() { return new ClassDb; }

int32_t ClassDbFunctions::NoEntryResult() { return 0; }

int32_t ClassDbFunctions::OtherResult() { return 0; }

ClassDb *ParamClassDbFunctions::CreateClassDb() { return new ClassDb; }

int32_t ParamClassDbFunctions::NoEntryResult() { return 10; }

int32_t ParamClassDbFunctions::OtherResult() { return 3; }
