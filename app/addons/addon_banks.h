// Opening the addon banks: every ".pbo" of the fixed folders of the base game and of each mod,
// the folders inside them that hold an addon configuration or a string table, the digests and
// hash texts recorded for every opened bank, and the bank named by the plain command-line
// argument. Runs once during start-up on the main thread; the records live for the whole run.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/signatures/byte_block.h"

class QFBank;

// One request to open the banks of a folder; the caller changes folder and options between
// calls and reads the collected addon folders at the end.
struct BankFolderRequest {
  // The folder's name; it also begins default bank prefixes ("addons", "common", ...).
  RefString folder;
  // A bank without a prefix of its own gets name + "\" when true, else folder + "\" + name +
  // "\".
  bool prefixIsName = true;
  // Run CollectConfigFolders on each opened bank.
  bool collectConfigurations = false;
  // Read the bank's entry table right after opening it.
  bool readEntriesNow = false;
  // Hand the bank's read handle to the file server for the whole run.
  bool registerHandle = false;
  // The bank takes part in the data-signature checks.
  bool signatureCheck = false;
  // Bank prefix + folder inside the bank (ending with "\"), or the prefix alone for the root.
  AutoArray<RefString> addonFolders;
};

// What the filter and the after-open callback get for one bank.
class CheckAddonContext : public RefCount {
public:
  explicit CheckAddonContext(AutoArray<RefString> *addonFolders) : _addonFolders(addonFolders) {}

  AutoArray<RefString> *AddonFolders() const { return _addonFolders; }
  bool HasConfiguration() const { return _hasConfiguration; }
  void SetHasConfiguration() { _hasConfiguration = true; }

private:
  // The request's list (not owned).
  AutoArray<RefString> *_addonFolders;
  // The bank holds a "config.cpp" or "config.bin".
  bool _hasConfiguration = false;
};

// Opens every bank file of the folder at path (a name of at least 5 characters ending with
// ".pbo" in lower case), in ascending byte order of the lower-cased names, and records each
// opened bank in the signature table and the hash list. A folder that does not exist opens
// nothing; a listed file that cannot be opened ends the program (start-up banks).
void OpenBanksInFolder(BankFolderRequest &request, const char *path);
// One file of an opened bank: a "config.cpp" or "config.bin" sets the context's flag; these and
// "stringtable.csv", ".xml", ".bin" (any case) add prefix + the file's folder to the list once.
void CollectAddonFolder(const char *entryName, const char *bankPrefix, CheckAddonContext &context);

// One row of the bank signature table: the three digests the network's data checks answer with.
struct BankSignatureRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString prefix;
  // Type 1; type 2 version 0; type 2 version 2.
  ByteBlock storedDigest;
  ByteBlock dataDigestV0;
  ByteBlock dataDigestV2;
};
int32_t GetBankSignatureCount();
const BankSignatureRecord &GetBankSignature(int32_t index);

// One entry of the bank hash list: the header's "hash" property when not empty, else the stored
// digest as 40 lower-case hexadecimal digits (empty when the bank has none).
struct BankHashRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString prefix;
  RefString hash;
};
int32_t GetBankHashCount();
const BankHashRecord &GetBankHash(int32_t index);

// Empties both tables (shutdown, tests).
void ClearBankRecords();

// The plain argument's results, read by the start screens.
bool IsPlainArgumentOpenBank();
bool IsPlainArgumentMissionBank();
// The bank prefix, or the mission path (folder + name without extension).
const RefString &GetPlainArgumentNote();

// The plain argument's bank: a ".pbo" that exists and names an open bank sets the open-bank
// flag; otherwise it is opened under its own name: an addon (with a configuration), a mission
// bank (released again, its addon folders dropped) or a plain data bank.
void OpenPlainArgumentBank(const char *argument, AutoArray<RefString> &addonFolders);

// The addon part of InitGame: registers NotifyBankReleased, opens the banks of "addons" (mods,
// then the base), "common" (base) and "Campaigns" (mods, then the base) and the plain
// argument's bank, loads and merges the addon configurations into GlobalConfig and marks the
// banks of the registered patches preloaded.
void InitGameAddons();
