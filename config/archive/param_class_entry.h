// The class-entry interface over configuration trees: `ParamClassEntry` wraps one entry of a
// class and keeps that class alive and loaded through one lock; `ParamClassArrayItem` wraps one
// array item and holds nothing (valid while the array lives unchanged). Main thread only.
#pragma once

#include "core/platform/class_entry.h"

class IParamArrayValue;
class ParamClass;
class ParamEntry;

class ParamClassEntry final : public ClassEntry {
public:
  // owner (may be null) holds entry; one lock is taken on owner.
  ParamClassEntry(ParamClass *owner, ParamEntry *entry);
  ~ParamClassEntry() override;

  int32_t GetEntryCount() const override;
  ClassEntry *GetEntry(int32_t index) const override;
  ClassEntry *FindEntry(const char *name) const override;
  float GetFloat() const override;
  int32_t GetInt() const override;
  SharedString GetSharedText() const override;
  RefString GetText() const override;
  bool GetBool() const override { return GetInt() != 0; }
  RefString GetContext(const char *member) const override;
  void ReserveArray(int32_t count) override;
  void AddItem(float value) override;
  void AddItem(int32_t value) override;
  void AddItem(const char *text) override;
  int32_t GetSize() const override;
  ClassArrayItem *GetItem(int32_t index) const override;
  ClassEntry *AddArray(const char *name) override;
  ClassEntry *AddClass(const char *name, bool unique) override;
  void Add(const char *name, const char *text) override;
  void Add(const char *name, float value) override;
  void Add(const char *name, int32_t value) override;
  void Compact() override;

  ParamEntry *GetParamEntry() const { return _entry; }

private:
  ParamClass *_owner;
  ParamEntry *_entry;
};

class ParamClassArrayItem final : public ClassArrayItem {
public:
  explicit ParamClassArrayItem(const IParamArrayValue *item) : _item(item) {}

  float GetFloat() const override;
  int32_t GetInt() const override;
  SharedString GetSharedText() const override;
  RefString GetText() const override;
  bool GetBool() const override { return GetInt() != 0; }

private:
  const IParamArrayValue *_item;
};
