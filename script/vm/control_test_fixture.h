// Test fixture of the control structures: the script machine's fixture with the control
// commands and levels installed and error texts that show their arguments. Test-only.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "script/vm/vm_test_fixture.h"

namespace ctltest {

inline constexpr scripttest::TextEntry ControlTexts[] = {
    {"STR_EVAL_GEN", "Generic error"},
    {"STR_EVAL_TYPE", "Type %s, expected %s"},
    {"STR_EVAL_DIM", "Dim %d, expected %d"},
    {"STR_EVAL_FOREIGN", "Foreign: %s"},
    {"STR_EVAL_SCOPE_NAME_DEFINED_TWICE", "Scope name twice %d"},
    {"STR_EVAL_UNHANDLED_EXCEPTION", "Unhandled exception: %s"},
    {"STR_EVAL_STACK OVERFLOW", "Stack overflow"},
    {"STR_EVAL_TYPESCALAR", "Number"},
    {"STR_EVAL_TYPEBOOL", "Bool"},
    {"STR_EVAL_TYPEARRAY", "Array"},
    {"STR_EVAL_TYPESTRING", "String"},
    {"STR_EVAL_TYPECODE", "Code"},
    {"STR_EVAL_TYPENOTHING", "Nothing"},
    {"STR_EVAL_TYPEANY", "Anything"},
};

// The text form of a result; a value without data or a nil reads "nil".
inline std::string TextOf(const GameValue &value) {
  if (!value.HasData() || value.IsNil())
    return "nil";
  return value.GetText().Data();
}

class ControlTest : public vmtest::VMTest {
protected:
  ControlTest() {
    _fixtureTexts = LocalizeHook;
    LocalizeHook = &_texts;
  }
  ~ControlTest() override { LocalizeHook = _fixtureTexts; }

public:
  std::string Eval(const char *text) { return TextOf(Run(text)); }
  // The error lines shown ("Error ..." without the indent).
  std::vector<std::string> ShownErrors() const {
    std::vector<std::string> shown;
    for (const std::string &line : Reports())
      if (line.rfind("  Error ", 0) == 0 && line.rfind("  Error position:", 0) != 0)
        shown.push_back(line.substr(2));
    return shown;
  }

private:
  scripttest::TableTexts _texts{ControlTexts};
  LocalizeStringFunctions *_fixtureTexts = nullptr;
};

} // namespace ctltest
