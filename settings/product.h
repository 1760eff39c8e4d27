// The product description ("product.cpp" or "product.bin" in a content folder): profile folder
// names, file extensions and the default mod list, read first thing at start-up into
// process-wide settings. `InitProductSettings` sets the defaults. Main thread only.
#pragma once

#include "core/containers/ref_string.h"

class IEvaluatorNamespace;
class ParamFile;

// Sets the defaults ("ZVK Core Engine", "ZVK Core Engine Other Profiles", "fps", "cfg", "par",
// "pbo", "scripts\").
void InitProductSettings();

// Parses folder + "\product.cpp" as text (with the namespace) when it exists, else reads
// folder + "\product.bin" as binary. True when one of the files exists, however it parsed.
bool ReadProductDescription(ParamFile &config, IEvaluatorNamespace *ns, const char *folder);
// The working folder (read through a 260-byte buffer); empty when it cannot be read.
RefString GetCurrentFolder();
// Test seam: where GetCurrentFolder reads the folder (null restores the real one).
using CurrentFolderFunction = RefString (*)();
void SetCurrentFolderFunction(CurrentFolderFunction function);
// Start-up's look-up: "expansion\dta", "dta", then the working folder + "\expansion\dta" and
// + "\dta" (changing the working directory to that folder when found there); then the six
// settings are read with the reporting look-up ("No entry '%s'." for each missing key) and a
// present "defaultMods" becomes the mod list. True when a description was found.
// `ns` is the scratch namespace of the parse (may be null).
bool LoadProductDescription(IEvaluatorNamespace *ns);

RefString GetProfilePathDefault();
RefString GetProfilePathCommon();
// Extensions without the dot.
RefString GetExtensionSave();
RefString GetExtensionProfile();
RefString GetExtensionWizardMission();
RefString GetExtensionAddon();
// The scripts folder ("scripts\" until the game initialisation sets "scriptsPath").
RefString GetScriptsPath();
void SetScriptsPath(const RefString &path);
