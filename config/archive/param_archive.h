// Save and load archives over configuration trees: an object writes and reads its fields by
// name through one `Serialize` that serves both directions; nested objects are sub-classes. A
// world loads in two passes over the same tree: pass 1 creates objects and reads values, pass
// 2 resolves links. Every operation answers an archive result code (0 success, the class
// database's no-entry and structure codes). Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "core/containers/auto_array.h"
#include "core/containers/enum_names.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class ClassDb;
class ClassEntry;
class LockedObjectLink;
class Matrix3;
class Matrix4P;
class Vector3;
struct Color;
struct NetworkId;
class NetworkMessage;
class IEvaluatorNamespace;
class IEvaluatorVariables;
class ParamArchive;
class QIStream;
class QOStream;

class SerializeClass {
public:
  virtual ~SerializeClass() = default;
  // True when the object holds only defaults (a saving archive may skip it).
  virtual bool IsDefaultValue(ParamArchive &archive) const { return (void)archive, false; }
  virtual int32_t Serialize(ParamArchive &archive) = 0;
  // The defaults of an object whose class is missing in a loading archive.
  virtual void LoadDefaultValues(ParamArchive &archive) { (void)archive; }
};

// The context path of the last failed member (empty after CancelError).
const RefString &GetParamArchiveErrorContext();

class ParamArchive {
public:
  ParamArchive() = default;
  ParamArchive(const ParamArchive &) = delete;
  ParamArchive &operator=(const ParamArchive &) = delete;
  virtual ~ParamArchive();

  bool IsSaving() const { return _saving; }
  int32_t GetVersion() const { return _version; }
  int32_t GetPass() const { return _pass; }
  void SetPass(int32_t pass) { _pass = pass; }
  void *GetParams() const { return _params; }
  void SetParams(void *params) { _params = params; }
  ClassEntry *GetEntryObject() const { return _entry; }

  bool OpenSubclass(const char *name, ParamArchive &child, bool guaranteedUnique = false);
  void CloseSubclass(ParamArchive &child);
  // The child stands on the entry (taken from the holder, which is left null).
  void InitChild(ClassEntry *&entry, ParamArchive &child);
  // New entry owned by the caller; null when loading and missing.
  ClassEntry *OpenArray(const char *name);
  void CloseArray(ClassEntry *array);
  bool EntryExists(const char *name) const;
  int32_t GetEntryCount() const;
  void OnError(int32_t code, const char *name);
  static void CancelError();

  int32_t Serialize(const char *name, RefString &value, int32_t minVersion);
  int32_t Serialize(const char *name, float &value, int32_t minVersion);
  int32_t Serialize(const char *name, int32_t &value, int32_t minVersion);
  int32_t Serialize(const char *name, unsigned char &value, int32_t minVersion);
  int32_t Serialize(const char *name, signed char &value, int32_t minVersion);
  int32_t Serialize(const char *name, bool &value, int32_t minVersion);
  int32_t SerializeEnum(const char *name, int32_t &value, int32_t minVersion,
                        const EnumName *table);
  int32_t Serialize(const char *name, SerializeClass &value, int32_t minVersion);
  int32_t SerializeDef(const char *name, SerializeClass &value, int32_t minVersion);

  // Common field types (param_archive_types.cpp). Values with a default: below minVersion a load
  // sets the default; a save leaves out a value equal to it; a missing entry loads it (the
  // error context cleared). Texts compare byte for byte (null reads as empty); a float compares
  // with an int32 default exactly and with a double default after widening.
  int32_t Serialize(const char *name, RefString &value, int32_t minVersion,
                    const RefString &defValue);
  int32_t Serialize(const char *name, RefString &value, int32_t minVersion, const char *defValue);
  int32_t Serialize(const char *name, int32_t &value, int32_t minVersion, int32_t defValue);
  int32_t Serialize(const char *name, bool &value, int32_t minVersion, bool defValue);
  int32_t Serialize(const char *name, float &value, int32_t minVersion, int32_t defValue);
  int32_t Serialize(const char *name, float &value, int32_t minVersion, float defValue);
  int32_t Serialize(const char *name, float &value, int32_t minVersion, double defValue);
  // Game times (ms, or s for the short form) stored as float seconds relative to `GameTime`
  // (config/archive/game_world.h) when written; read in pass 1 and clamped to +-2147483647 ms
  // (+-32767 s).
  int32_t SerializeTime(const char *name, int32_t &time, int32_t minVersion);
  int32_t SerializeTime(const char *name, int16_t &time, int32_t minVersion);
  // A vector, or a game time (ms, stored as `SerializeTime` stores it), with a default, for the
  // entities' save code. Below minVersion only a load in pass 1 sets the default; a save of a
  // value equal to the default (exactly: a NaN component never is) writes nothing; a load that
  // finds no entry sets the default, clears the error context and succeeds; any other result of
  // the plain serialiser is answered unchanged.
  int32_t SerializeDef(const char *name, Vector3 &value, int32_t minVersion,
                       const Vector3 &defValue);
  int32_t SerializeDef(const char *name, int32_t &time, int32_t minVersion, int32_t defValue);
  // Arrays of numbers: a missing or empty array gives the no-entry code without error context,
  // one with fewer items than components the structure code; the member is then unchanged.
  int32_t Serialize(const char *name, Vector3 &value, int32_t minVersion);
  int32_t Serialize(const char *name, Color &value, int32_t minVersion);
  // Sub-classes of "dir", "up", "aside" (Matrix4P: "pos" first); all read or the member stays.
  int32_t Serialize(const char *name, Matrix3 &value, int32_t minVersion);
  int32_t Serialize(const char *name, Matrix4P &value, int32_t minVersion);
  // Sub-classes of "items" and "vector%d" / "color%d"; pass 1 only when loading. A stored count
  // outside 0..entries of the sub-class gives the structure code before anything is resized.
  int32_t Serialize(const char *name, AutoArray<Vector3> &value, int32_t minVersion);
  int32_t Serialize(const char *name, AutoArray<Color> &value, int32_t minVersion);
  // Hands over to `NetworkId::Serialize`; defined with the network id
  // (network/messages/network_id.cpp).
  int32_t Serialize(const char *name, NetworkId &value, int32_t minVersion);
  // A member holding a nested message, as a sub-class in the saved-message form; defined with
  // the messages (network/messages/network_message.cpp). Loading creates the stored type, and
  // only a type that can be saved (and `expectedType` when it is not -1).
  int32_t Serialize(const char *name, Ref<NetworkMessage> &value, int32_t minVersion,
                    int32_t expectedType = -1);
  // A link as a sub-class holding "oid": written only while the link holds its target, read
  // in pass 2 only (a missing sub-class loads a null link).
  int32_t SerializeRef(const char *name, LockedObjectLink &link, int32_t minVersion);
  static int32_t SaveLinkId(ParamArchive &archive, LockedObjectLink &link);
  // "oid" < 0 tracks a landscape object by id; otherwise `FindWorldObject`.
  static int32_t LoadLinkId(ParamArchive &archive, LockedObjectLink &link);

  // A hash table of objects (MapStringToClass of elements that serialise themselves): "items",
  // "slots" and one "Item%d" sub-class per element.
  template <class Table> int32_t SerializeTable(const char *name, Table &table, int32_t minVersion);

  static int32_t NoEntryCode();
  static int32_t StructureCode();

protected:
  void ReplaceEntry(ClassEntry *entry);

  ClassEntry *_entry = nullptr;
  int32_t _version = -1;
  int32_t _pass = 0;
  void *_params = nullptr;
  bool _saving = false;

private:
  // Loading a table: "items" checked against the sub-class, "slots" clamped. Non-zero on error.
  int32_t ReadTableShape(ParamArchive &child, const char *name, int32_t &items, int32_t &slots);
  // Pass 2 of a table load: the stored "items" (read as in pass 1) must equal the elements the
  // table holds now, else "Item count not matching" and the structure code.
  int32_t CheckTableCount(ParamArchive &child, int32_t current);
};

class ParamArchiveSave : public ParamArchive {
public:
  explicit ParamArchiveSave(int32_t version, void *params = nullptr);
  ~ParamArchiveSave() override;

  bool Parse(const char *fileName, bool binary = false, bool mode = false,
             IEvaluatorVariables *parentVars = nullptr, IEvaluatorNamespace *globals = nullptr);
  bool Parse(QIStream &in, bool binary = false, bool mode = false,
             IEvaluatorVariables *parentVars = nullptr, IEvaluatorNamespace *globals = nullptr);
  bool Save(const char *fileName, bool binary = false, bool mode = false);
  bool Save(QOStream &out, bool binary = false);
  bool IsSaved() const { return _saved; }

private:
  void WriteVersion();

  bool _saved = false;
  Ref<ClassDb> _database;
  friend class ParamArchiveLoad;
};

class ParamArchiveLoad : public ParamArchive {
public:
  ParamArchiveLoad();
  // Also loads the file (text); check IsLoaded.
  ParamArchiveLoad(const char *fileName, void *params = nullptr,
                   IEvaluatorVariables *parentVars = nullptr,
                   IEvaluatorNamespace *globals = nullptr);
  // Shares the other archive's database, stands on its root.
  explicit ParamArchiveLoad(const ParamArchiveSave &other);
  ~ParamArchiveLoad() override;

  // False (and nothing changed) when the file does not exist or cannot be read.
  bool Load(const char *fileName, bool binary = false, bool mode = false,
            IEvaluatorVariables *parentVars = nullptr, IEvaluatorNamespace *globals = nullptr);
  bool Load(QIStream &in, bool binary = false, bool mode = false,
            IEvaluatorVariables *parentVars = nullptr, IEvaluatorNamespace *globals = nullptr);
  void Unload();
  bool IsLoaded() const { return _loaded; }
  ClassDb *GetDatabase() const { return _database; }

private:
  bool Finish(bool loaded);

  bool _loaded = false;
  Ref<ClassDb> _database;
  friend class ParamArchiveSave;
};

// Reads a class that exists elsewhere (for example of the game configuration).
class ParamArchiveLoadEntry : public ParamArchive {
public:
  // Takes ownership of entry.
  ParamArchiveLoadEntry(ClassEntry *entry, void *params = nullptr);
  ~ParamArchiveLoadEntry() override { Close(); }
  void Close();
  bool IsOpen() const { return _open; }

private:
  bool _open = false;
};

template <class Table>
int32_t ParamArchive::SerializeTable(const char *name, Table &table, int32_t minVersion) {
  if (_version < minVersion)
    return 0;
  ParamArchive child;
  if (!OpenSubclass(name, child)) {
    OnError(NoEntryCode(), name);
    return NoEntryCode();
  }
  char itemName[32];
  if (_saving) {
    int32_t items = table.ItemCount();
    if (int32_t error = child.Serialize("items", items, minVersion))
      return error;
    if (items > 0 && table.HasBuckets()) {
      int32_t slots = table.BucketCount();
      if (int32_t error = child.Serialize("slots", slots, minVersion))
        return error;
    }
    int32_t index = 0;
    int32_t result = 0;
    table.ForEach([&](auto *item, Table *, void *) {
      if (result != 0)
        return;
      snprintf(itemName, sizeof(itemName), "Item%d", index++);
      ParamArchive element;
      if (!child.OpenSubclass(itemName, element, true)) {
        child.OnError(NoEntryCode(), itemName);
        result = NoEntryCode();
        return;
      }
      result = item->Serialize(element);
      child.CloseSubclass(element);
    });
    CloseSubclass(child);
    return result;
  }
  if (_pass == 2) {
    // Links only: the elements read in pass 1 are visited again in the same order.
    if (int32_t error = CheckTableCount(child, table.ItemCount()))
      return error;
    int32_t index = 0;
    int32_t result = 0;
    table.ForEach([&](auto *item, Table *, void *) {
      if (result != 0)
        return;
      snprintf(itemName, sizeof(itemName), "Item%d", index++);
      ParamArchive element;
      if (!child.OpenSubclass(itemName, element)) {
        child.OnError(NoEntryCode(), itemName);
        result = NoEntryCode();
        return;
      }
      result = item->Serialize(element);
    });
    return result;
  }
  int32_t items = 0;
  int32_t slots = 0;
  if (int32_t error = ReadTableShape(child, name, items, slots))
    return error;
  table.Reset(slots);
  for (int32_t n = 0; n < items; ++n) {
    snprintf(itemName, sizeof(itemName), "Item%d", n);
    ParamArchive element;
    if (!child.OpenSubclass(itemName, element)) {
      child.OnError(NoEntryCode(), itemName);
      return NoEntryCode();
    }
    typename std::remove_cvref_t<decltype(Table::NullItem())> item{};
    if (int32_t error = item.Serialize(element))
      return error;
    table.Add(item);
  }
  return 0;
}
