// The bank list: every mounted bank of the process, and the resolution of every file name into
// a bank entry or a plain file. A name that begins with a mounted bank's prefix is served by
// that bank only; any other name by the disk. `InitBanks` builds the list (after the core's and
// the file server's init); nothing here locks: the list changes only while no other thread
// resolves names (the main thread).
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "files/fileserver/bank_seams.h"

class IFileBuffer;
class QFBank;

// Banks serve names only once start-up has mounted them (false at start).
extern bool GBanksEnabled;
// Loose files override bank entries (true at start; "noFilePatching" clears it).
extern bool GFilePatching;

// Chooses whether a query may use a bank.
class IBankFilter {
public:
  virtual bool Accept(const QFBank *bank) const = 0;

protected:
  ~IBankFilter() = default;
};

// The accept filter of `MountBank`.
using MountFilter = bool (*)(QFBank *bank, void *context);
// Called with every bank before it leaves the list (caches drop what they hold of it).
using BeforeUnloadFunction = void (*)(QFBank *bank);

// Where a bank comes from: start-up banks of the program's own and addon folders stop the
// program when their file is broken; every other bank only fails.
enum class BankOrigin { Runtime, Startup };

class BankList {
public:
  BankList() = default;
  ~BankList();
  BankList(const BankList &) = delete;
  BankList &operator=(const BankList &) = delete;

  int32_t Size() const { return _banks.Size(); }
  QFBank *Get(int32_t index) const { return _banks[index]; }

  // The bank with the longest prefix that begins the name (ASCII letters without regard to
  // case, other bytes exactly); the earliest mounted of equally long ones. None for an empty
  // name, a drive letter ("c:...") or an empty prefix. `rest` receives the entry name.
  QFBank *FindBank(const char *name, const char **rest = nullptr) const;
  // The same answer through a binary search over the banks sorted by prefix (sorting the list
  // when banks were added since).
  QFBank *FindBankSorted(const char *name, const char **rest = nullptr);

  void AddBank(QFBank *bank);
  // Calls every before-unload function with each bank whose prefix begins with the text (all
  // for ""), then removes those banks.
  void UnloadBanks(const char *text);
  // False (after the callbacks) when the bank is not in the list.
  bool UnloadBank(QFBank *bank);
  // Removes the bank whose prefix is exactly (nameOnly ? name : base + name) + "\", without
  // callbacks.
  void UnloadBankByName(const char *base, const char *name, bool nameOnly);
  // Empties the list without callbacks.
  void ReleaseAllBanks();
  // The first bank whose prefix equals the text exactly, or null.
  QFBank *FindByPrefix(const char *prefix) const;
  // Unloads one bank that nothing else holds (unlocked ones first); false when none can.
  bool FreeOneBank();

  void AddBeforeUnload(BeforeUnloadFunction function) { _beforeUnload.Add(function); }
  void ClearBeforeUnload() { _beforeUnload.Clear(); }

private:
  void CallBeforeUnload(QFBank *bank);

  AutoArray<Ref<QFBank>> _banks;
  bool _unsorted = false;
  AutoArray<BeforeUnloadFunction> _beforeUnload;
};

// Builds the list and installs the bank layer's seams of the file server. A second call does
// nothing.
void InitBanks();
// Clears the callbacks, releases every bank and the encryption registry, restores the seams.
void ExitBanks();
// The list (null outside Init/Exit).
BankList *GetBankList();

QFBank *FindBank(const char *name, const char **rest = nullptr);
QFBank *FindBankSorted(const char *name, const char **rest = nullptr);
// A buffer over [start, start + size) of a name (start 0, size -2: the whole file): the bank
// entry when a bank serves the name (null when the bank lacks it, even when a plain file of
// that name exists), else the plain file.
Ref<IFileBuffer> OpenFileBuffer(const char *name, int32_t start = 0, int32_t size = -2);
// A rejected bank still loads and answers false.
bool FileExists(const char *name, const IBankFilter *filter = nullptr);
// Seconds since 1970; 0 for a missing name. Bank queries do not load the bank.
uint32_t FileTime(const char *name, const IBankFilter *filter = nullptr);
// Unpacked size of a packed entry, data size of a stored one; 0 for a missing name.
uint32_t FileSize(const char *name);
// A bank serves the name and (with file patching) no loose file overrides it.
bool FileIsInBank(const char *name);
// Orders names by bank and by data offset inside one bank.
int CompareFileOrder(const char *a, const char *b);

// Creates a bank on folder + name + ".pbo"; without a prefix from its header it gets
// (nameIsPrefix ? name : base + name) + "\". Added unless it failed or the filter refuses it.
QFBank *MountBank(const char *folder, const char *base, const char *name, bool nameIsPrefix,
                  MountFilter filter, void *context, BankOrigin origin = BankOrigin::Runtime);
// Mounts name + ".pbo" under the prefix given (lowered; no backslash is added), replacing the
// header's. Added in any case. Answers the lowered prefix.
RefString MountBankAs(const char *name, const char *prefix,
                      BankOrigin origin = BankOrigin::Runtime);
void AddBank(QFBank *bank);
void UnloadBanks(const char *text);
bool UnloadBank(QFBank *bank);
void UnloadBankByName(const char *base, const char *name, bool nameOnly);
void ReleaseAllBanks();
// Lock, unlock request and mark of the bank whose prefix equals the text exactly.
bool LockBank(const char *prefix);
void ReleaseBankLock(const char *prefix);
void SetBankMark(const char *prefix, bool value);
bool FreeOneBank();

// The file server's bank functions: a bank lets go of its file when nothing else holds it.
class QFBankFunctionsQFBank final : public QFBankFunctions {
public:
  // False while a bank on that file (name compared without regard to case) cannot unload.
  bool ReleaseFile(const char *name) override;
};
