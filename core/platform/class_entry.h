// Generic access to one entry of a configuration class tree, handed out by class databases
// (class_db.h). The configuration subsystem derives its entries from it; the bare base has no
// content: every read gives zero or empty, every write is ignored. Owned by whoever received
// it; every object returned by the operations below is new and belongs to the caller.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"

// One item of an array entry; the bare base reads zero and empty text.
class ClassArrayItem {
public:
  ClassArrayItem() = default;
  ClassArrayItem(const ClassArrayItem &) = delete;
  ClassArrayItem &operator=(const ClassArrayItem &) = delete;
  virtual ~ClassArrayItem() = default;

  virtual float GetFloat() const { return 0.0f; }
  virtual int32_t GetInt() const { return 0; }
  virtual SharedString GetSharedText() const { return SharedString(); }
  virtual RefString GetText() const { return RefString(); }
  virtual bool GetBool() const { return false; }
};

class ClassEntry {
public:
  ClassEntry() = default;
  ClassEntry(const ClassEntry &) = delete;
  ClassEntry &operator=(const ClassEntry &) = delete;
  virtual ~ClassEntry();

  // Own entries of a class (not inherited ones); GetEntry gives null outside 0..count-1.
  virtual int32_t GetEntryCount() const { return 0; }
  virtual ClassEntry *GetEntry(int32_t index) const { return (void)index, nullptr; }
  // The entry through the class and its bases; null when there is none.
  virtual ClassEntry *FindEntry(const char *name) const { return (void)name, nullptr; }

  virtual float GetFloat() const { return 0.0f; }
  virtual int32_t GetInt() const { return 0; }
  virtual SharedString GetSharedText() const { return SharedString(); }
  virtual RefString GetText() const { return RefString(); }
  virtual bool GetBool() const { return false; }
  // The entry's path, with "." and the member when member is not empty.
  virtual RefString GetContext(const char *member) const { return (void)member, RefString(); }

  // Arrays.
  virtual void ReserveArray(int32_t count) { (void)count; }
  virtual void AddItem(float value) { (void)value; }
  virtual void AddItem(int32_t value) { (void)value; }
  virtual void AddItem(const char *text) { (void)text; }
  virtual int32_t GetSize() const { return 0; }
  virtual ClassArrayItem *GetItem(int32_t index) const { return (void)index, new ClassArrayItem; }

  // Classes.
  virtual ClassEntry *AddArray(const char *name) { return (void)name, new ClassEntry; }
  virtual ClassEntry *AddClass(const char *name, bool unique) {
    return (void)name, (void)unique, new ClassEntry;
  }
  virtual void Add(const char *name, const char *text) { (void)name, (void)text; }
  virtual void Add(const char *name, float value) { (void)name, (void)value; }
  virtual void Add(const char *name, int32_t value) { (void)name, (void)value; }
  virtual void Compact() {}
};
