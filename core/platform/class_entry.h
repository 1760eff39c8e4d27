// Generic access to one entry of a configuration class tree, handed out by class databases
// (class_db.h). The configuration subsystem derives its entries from it; the bare base has no
// content. Owned by whoever received it.
#pragma once

class ClassEntry {
public:
  ClassEntry() = default;
  ClassEntry(const ClassEntry &) = delete;
  ClassEntry &operator=(const ClassEntry &) = delete;
  virtual ~ClassEntry();
};
