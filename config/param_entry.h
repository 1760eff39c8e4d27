// The configuration tree's entry interface: `ParamEntry` (a value, an array or a class), the
// locked handle `ParamEntryRef` that every lookup returns, and the visibility filters of
// lookups. Every entry answers every question; a question its kind cannot answer logs a
// level-3 warning with the entry's context path and gives a neutral answer. Trees are built and
// read on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"

class IParamArrayValue;
class IParamClassSource;
class ParamArrayValueArray;
class ParamClass;
class ParamClassPlaceholder;
class ParamEntry;
class ParamEntryRef;
class ParamFile;
class SumCalculator;

// A filter of lookups. The operations may be called many times per lookup.
class IParamVisibleTest {
public:
  // Whether a root class (one without a parent) is visible.
  virtual bool IsRootVisible(const ParamEntry &root) const = 0;
  // Whether an entry of a class is visible.
  virtual bool IsEntryVisible(const ParamClass &holder, const ParamEntry &entry) const = 0;

protected:
  constexpr IParamVisibleTest() = default;
  ~IParamVisibleTest() = default;
};

// Admits everything.
class ParamEntryAllVisible final : public IParamVisibleTest {
public:
  constexpr ParamEntryAllVisible() = default;
  bool IsRootVisible(const ParamEntry &root) const override { return (void)root, true; }
  bool IsEntryVisible(const ParamClass &holder, const ParamEntry &entry) const override {
    return (void)holder, (void)entry, true;
  }
};

// The default filter of all lookups (constant data).
extern const ParamEntryAllVisible DefaultParamVisibleTest;

// What a lookup found: the entry (null when nothing was found) and the class that holds one lock
// for the handle's life (the class itself for a class entry, else the class containing the
// entry). Copies add a lock; destruction releases it.
class ParamEntryRef {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  ParamEntryRef() = default;
  ParamEntryRef(ParamClass *holder, ParamEntry *entry);
  ParamEntryRef(const ParamEntryRef &other) : ParamEntryRef(other._holder, other._entry) {}
  ParamEntryRef(ParamEntryRef &&other) noexcept : _holder(other._holder), _entry(other._entry) {
    other._holder = nullptr;
    other._entry = nullptr;
  }
  ~ParamEntryRef() { Release(); }
  ParamEntryRef &operator=(const ParamEntryRef &other);
  ParamEntryRef &operator=(ParamEntryRef &&other) noexcept;

  // Drops the lock; the handle becomes empty.
  void Release();

  ParamEntry *GetEntry() const { return _entry; }
  ParamClass *GetHolder() const { return _holder; }
  bool IsNull() const { return _entry == nullptr; }
  bool NotNull() const { return _entry != nullptr; }
  ParamEntry *operator->() const { return _entry; }
  ParamEntry &operator*() const { return *_entry; }
  operator ParamEntry *() const { return _entry; }
  // The entry's own `operator>>`, for chains such as cfg >> "CfgVehicles" >> "Tank".
  ParamEntryRef operator>>(const char *name) const;

private:
  ParamClass *_holder = nullptr;
  ParamEntry *_entry = nullptr;
};

// Base of all entries: a name (null reads as "") and the virtual interface with its defaults.
class ParamEntry {
public:
  explicit ParamEntry(const char *name) : _name(name) {}
  explicit ParamEntry(const SharedString &name) : _name(name) {}
  ParamEntry(const ParamEntry &) = delete;
  ParamEntry &operator=(const ParamEntry &) = delete;
  virtual ~ParamEntry();

  // Entries of a tree being loaded come from the load's arena (param_arena.h).
  static void *operator new(size_t size);
  static void *operator new(size_t size, void *place) noexcept { return (void)size, place; }
  static void operator delete(void *block);
  static void operator delete(void *block, void *place) noexcept { (void)block, (void)place; }

  const SharedString &GetName() const { return _name; }
  // The context path of this entry (classes joined by "/", the member after "."), at most 511
  // characters.
  RefString GetContext(const char *member = nullptr) const;

  // Owner and streaming (classes and placeholders).
  virtual void SetSource(IParamClassSource *source, bool recursive);
  virtual void CopySource(const ParamEntry &from);
  virtual bool IsClass() const { return false; }
  // False for forward declarations and deletion markers.
  virtual bool IsDefined() const { return true; }
  virtual bool IsDelete() const { return false; }
  virtual ParamClass *GetClassInterface() const { return nullptr; }
  virtual ParamClass *GetLoadedClassInterface() const { return nullptr; }
  virtual ParamClassPlaceholder *GetPlaceholder() const { return nullptr; }
  virtual void DisableStreaming(bool recursive);

  // Kind.
  virtual bool IsArray() const { return false; }
  virtual bool IsTextValue() const { return false; }
  virtual bool IsFloatValue() const { return false; }
  virtual bool IsIntValue() const { return false; }
  virtual bool IsExpression() const { return false; }
  virtual bool IsError() const { return false; }

  // Memory: the entry object itself, and what it holds beyond it.
  virtual size_t GetObjectSize() const = 0;
  virtual size_t GetMemoryUsed() const { return 0; }

  // Access levels (-1 not set, 0 read-write, 1 add-only, 2 read-only, 3 read-only and summed);
  // only classes and arrays store one.
  virtual void SetAccessMode(int32_t mode) { (void)mode; }
  virtual void SetAccessModeRecursive(int32_t mode) { (void)mode; }
  virtual int32_t GetAccessMode() const { return -1; }

  virtual IParamClassSource *GetSource() const;
  virtual SharedString GetOwnerName() const;
  virtual RefString GetOwnerFullName() const;
  virtual bool IsVisible(const IParamVisibleTest &test) const;

  // Values. A new entry of the same kind, name and value, owned by the caller; null for classes
  // and arrays.
  virtual ParamEntry *Clone() const;
  // The localised or evaluated text.
  virtual RefString GetValue() const;
  RefString GetValueText() const { return GetValue(); }
  RefString GetValueCopy() const { return GetValue(); }
  virtual float GetFloat() const;
  virtual int32_t GetInt() const;
  int32_t GetInteger() const { return GetInt(); }
  bool GetBool() const { return GetInt() != 0; }
  // The text as stored: never localised or evaluated.
  virtual RefString GetValueRaw() const;
  virtual void SetValue(const char *text);
  virtual void SetValue(float value);
  virtual void SetValue(int32_t value);
  // Tells text and expression values whose evaluator serves them.
  virtual void SetFile(ParamFile *file) = 0;

  // Class content.
  virtual void Add(const char *name, const char *text);
  virtual void Add(const char *name, float value);
  virtual void Add(const char *name, int32_t value);
  // The class of that name (made when missing); null when refused or when the name holds a
  // value or an array.
  virtual ParamClass *AddClass(const char *name, bool guaranteedUnique = false,
                               bool declarationOnly = false);
  // The array of that name, emptied, or made when missing; empty when refused.
  virtual ParamEntryRef AddArray(const char *name);
  virtual void Clear();
  virtual void Delete(const char *name);
  virtual int32_t GetEntryCount() const;
  virtual ParamEntryRef GetEntry(int32_t index) const;
  // Builds the hash index of the entries.
  virtual void OptimizeFind();

  // Array content.
  virtual void AddValue(float value);
  virtual void AddValue(int32_t value);
  virtual void AddValue(const char *text);
  virtual ParamArrayValueArray *AddArrayValue();
  virtual const IParamArrayValue &operator[](int32_t index) const;
  virtual void SetValue(int32_t index, const char *text);
  virtual void SetValue(int32_t index, float value);
  virtual void SetValue(int32_t index, int32_t value);
  virtual int32_t GetSize() const;
  virtual void DeleteValue(int32_t index);

  // Lookups.
  // In this class only.
  virtual ParamEntryRef
  FindEntryNoInheritance(const char *name,
                         const IParamVisibleTest &filter = DefaultParamVisibleTest) const;
  // In this class and its base chain.
  virtual ParamEntryRef FindEntry(const char *name,
                                  const IParamVisibleTest &filter = DefaultParamVisibleTest) const;
  // True when the visitor accepts an entry of that name along the bases, then the parents.
  virtual bool FindEntryVisitor(const char *name, const IParamVisibleTest &visitor) const;
  // The class reached by a path of class names joined by "/".
  virtual ParamEntryRef FindEntryPath(const char *path) const;
  // The entry, or the error entry after the "No entry" warning.
  virtual ParamEntryRef operator>>(const char *name) const;
  virtual ParamEntryRef GetParent() const;
  virtual ParamEntryRef GetBase() const;

  // Capacity.
  virtual void Compact() {}
  virtual void Reserve(int32_t n) { (void)n; }
  virtual void ReserveItems(int32_t n) { (void)n; }

  // Check sum of verified content (access level 3).
  virtual void CalculateSum(SumCalculator &calculator) const = 0;
  virtual bool HasCheckedClass() const { return false; }

protected:
  void SetName(const SharedString &name) { _name = name; }

  // The default answers, also used by subclasses.
  void ReportNotValue() const;
  void ReportNotClass() const;
  void ReportNotClassAccessed(const char *name) const;
  void ReportNotArray() const;

private:
  SharedString _name;
};
