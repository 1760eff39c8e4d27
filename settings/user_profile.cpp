#include "settings/user_profile.h"

#include <cstring>

#include "config/archive/param_archive.h"
#include "config/evaluator.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_save.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/streams/plain_files.h"
#include "settings/file_names.h"
#include "settings/options.h"
#include "settings/product.h"

namespace {

ParseUserProfileFunction ProfileReader = nullptr;

} // namespace

RefString GetUserProfilePath(const char *name) {
  if (name == nullptr || name[0] == 0 || !IsConfinedName(name))
    return RefString();
  const RefString encoded = EncodeFileName(name);
  if (encoded.IsNull())
    return RefString();
  return GetProfileFolderName(RefString(name)) + RefString("\\") + encoded + RefString(".") +
         GetExtensionProfile();
}

RefString GetUserProfileFileName(const char *name, bool forWriting) {
  (void)forWriting;
  return GetUserProfilePath(name);
}

RefString GetCurrentUserProfileFileName(bool forWriting) {
  return GetUserProfileFileName(GetPlayerName(), forWriting);
}

bool ParseUserProfileOf(ParamFile &config, const char *name, IEvaluatorVariables *variables) {
  const RefString path = GetUserProfilePath(name);
  if (path.NotNull() && PlainFileExists(path)) {
    ParamParseOptions options;
    options.parentVars = variables;
    const bool parsed = ParamFileParse(config, path, options) == ParamParseOk;
    config.SetName(path);
    return parsed;
  }
  config.SetName(path);
  return false;
}

bool ParseUserProfile(ParamFile &config, IEvaluatorVariables *variables) {
  if (ProfileReader != nullptr)
    return ProfileReader(config, variables);
  return ParseUserProfileOf(config, GetPlayerName(), variables);
}

void SetParseUserProfileFunction(ParseUserProfileFunction function) { ProfileReader = function; }

ParamEntryRef FindProfileValue(const ParamClass &cls, const char *key) {
  ParamEntryRef entry = cls.FindEntry(key);
  if (entry.NotNull() && (entry->IsClass() || entry->IsArray()))
    return ParamEntryRef();
  return entry;
}

bool SaveUserProfileFile(const ParamFile &config) {
  const char *path = config.GetName().Data();
  if (path[0] == 0)
    return false;
  int error = 0;
  if (IsUnreadablePlainFile(path, error)) {
    // A profile that could not be read is the user's data: it is never replaced.
    ReportLog("Cannot write user profile %s: %s", path, strerror(error));
    return false;
  }
  // The output stream writes a temporary file beside the profile and renames it over the
  // profile only when every byte was written.
  if (ParamFileSave(config, path) == 0)
    return true;
  ReportLog("Cannot write user profile %s", path);
  return false;
}

bool OpenUserProfileForUpdate(ParamArchiveSave &archive, IEvaluatorVariables *variables) {
  const RefString path = GetCurrentUserProfileFileName(true);
  if (path.IsNull() || !PlainFileExists(path))
    return false;
  return archive.Parse(path, false, false, variables);
}

void SaveUserProfileArchive(ParamArchiveSave &archive) {
  const RefString path = GetCurrentUserProfileFileName(true);
  if (path.IsNull())
    return;
  archive.Save(path, false, false);
}

bool LoadUserProfileArchive(ParamArchiveLoad &archive, IEvaluatorVariables *variables) {
  const RefString path = GetCurrentUserProfileFileName(false);
  if (path.IsNull() || !PlainFileExists(path))
    return false;
  return archive.Load(path, false, false, variables);
}
