// The small operations of the addon loading: the filter that decides whether a bank may be
// opened, the callbacks run on opened and released banks, the texture-header lists of the banks,
// the marking of preloaded banks, the ordering and list helpers of addon configurations, the
// model preload and the file checksum of the network's data checks. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

class ParamClass;
class ParamFile;
class QFBank;
struct BankEntry;

// False when a bank whose prefix equals this one's without regard to case is already open, or
// when its header has a non-empty "encryption" or "pboVersion" property. Writes no message.
bool AcceptBank(QFBank *bank);
// The after-open callback of the addon loading: hands every file of the bank, with the bank's
// prefix, to CollectAddonFolder. `context` is a CheckAddonContext. Always true.
bool CollectConfigFolders(QFBank *bank, void *context);
// The before-release callback of the bank list: the sound system (none in this program), the
// texture bank and the file server let go of what they hold from the bank.
void NotifyBankReleased(QFBank *bank);
// Sets the mark of the open bank whose prefix equals the name exactly; nothing when none does.
void MarkBankPreloaded(const char *name);
// Sets the texture-header switch from the start-up option and empties the header table; with the
// switch on, the "texHeaders.bin" files of every bank that is the registered bank of its own
// prefix are read into the table, which is then validated against the files.
void LoadTextureHeaders();
// A file whose name ends with "texHeaders.bin" (any case): the header table reads it for the
// folder prefix (bank prefix + the file's folder, lower-cased), bound to the bank unless a loose
// file overrides the entry. A failure is reported:
// "Failed adding texture headers from file \"%s\"" with the full name.
void AddTextureHeadersFromFile(const BankEntry &file, const char *bankPrefix);
// The name of the first class inside "CfgPatches"; empty when there is none.
RefString GetFirstPatchName(const ParamClass &config);
// Orders two addon configurations by the folder parts of their file names (up to the last "\",
// else a leading drive, else nothing), A-Z folded; a part that is a prefix of the other sorts
// first. Negative, 0 or positive.
int CompareByFolder(const ParamFile *a, const ParamFile *b);
// Removes every occurrence of the configuration, keeping the order of the rest.
void RemoveConfigFromList(AutoArray<ParamFile *> &list, const ParamFile *config);
// Loads the model through the shape bank and makes every level of detail resident with its
// textures. A model that cannot be loaded is skipped.
void PreloadModel(const char *name);
// CRC-32/BZIP2 of the whole file (bank entry or plain file). 0 for a path that begins with "\"
// or "/" or "~", holds ".." or ":", and for a file that cannot be opened.
uint32_t FileChecksum(const char *path);
// Whether a path is relative to the working folder: it neither begins with "\" or "/" nor
// holds ".." or ":".
bool IsPlainRelativePath(const char *path);
