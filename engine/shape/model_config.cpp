#include "engine/shape/model_config.h"

#include <cstring>

#include "config/evaluator.h"
#include "config/param_class.h"
#include "config/param_parser.h"
#include "config/param_update.h"
#include "core/containers/auto_array.h"
#include "core/platform/paths.h"
#include "settings/global_config.h"

namespace {

// A path being cut and extended in place; longer texts than the file operations accept are
// refused as a whole.
class PathText {
public:
  bool Set(const char *text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > size_t(MaxPathLength))
      return false;
    std::memcpy(_text, text != nullptr ? text : "", length + 1);
    _length = int32_t(length);
    return true;
  }
  // Appends the first length characters of a text (all of it for -1); false when it would not
  // fit, and then nothing changes.
  bool Append(const char *text, int32_t length = -1) {
    if (length < 0)
      length = int32_t(std::strlen(text));
    if (_length + length > MaxPathLength)
      return false;
    std::memcpy(_text + _length, text, size_t(length));
    _length += length;
    _text[_length] = 0;
    return true;
  }
  void Cut(int32_t length) {
    _length = length;
    _text[length] = 0;
  }
  const char *Data() const { return _text; }
  int32_t Length() const { return _length; }
  // The index of the last backslash before position end, -1 when none.
  int32_t LastBackslash(int32_t end) const {
    for (int32_t i = end - 1; i >= 0; i--) {
      if (_text[i] == '\\')
        return i;
    }
    return -1;
  }

private:
  char _text[MaxPathLength + 1];
  int32_t _length = 0;
};

void ParseFile(ParamFile &file, const char *name, IEvaluatorNamespace *globals) {
  ParamParseOptions options;
  options.globals = globals;
  ParamFileParse(file, name, options);
}

// Merges with the access check on: a protected class reports the refused update and stays.
void Merge(ParamFile &target, ParamFile &source) {
  if (source.GetEntryCount() > 0)
    ParamClassUpdate(target, source, true, false);
}

// The class of that name through the bases, or an empty reference.
ParamEntryRef FindClass(const ParamEntry &holder, const char *name) {
  ParamEntryRef found = holder.FindEntry(name);
  if (found.IsNull() || !found->IsClass())
    return ParamEntryRef();
  return found;
}

} // namespace

ModelConfig::ModelConfig() = default;

ModelConfig::ModelConfig(const char *modelPath, IEvaluatorNamespace *globals) {
  Load(modelPath, globals);
}

// The three references lock classes of this tree; they go before the tree does.
ModelConfig::~ModelConfig() {
  modelClass.Release();
  cfgSkeletons.Release();
  cfgModels.Release();
}

SharedString ModelConfig::ClassName(const char *modelPath) {
  const char *file = std::strrchr(modelPath, '\\');
  file = file != nullptr ? file + 1 : modelPath;
  const char *dot = std::strchr(file, '.');
  const size_t length = dot != nullptr ? size_t(dot - file) : std::strlen(file);
  AutoArray<char> name;
  name.Resize(int32_t(length) + 1);
  for (size_t i = 0; i < length; i++) {
    const char c = file[i];
    name[int32_t(i)] = std::strchr(" -/()", c) != nullptr ? '_' : c;
  }
  name[int32_t(length)] = 0;
  return SharedString(name.Data());
}

void ModelConfig::LoadFolderChain(ParamFile &target, const char *folder,
                                  IEvaluatorNamespace *globals) {
  PathText path;
  if (!path.Set(folder))
    return;
  // The folder files from the given folder upwards; merged from the highest down.
  AutoArray<ParamFile *> files;
  bool readTop = true;
  while (path.LastBackslash(path.Length()) >= 0) {
    // The folder without its trailing backslash; its name is the text behind the backslash
    // before it, cut at its first ".".
    const int32_t end = path.Length() - 1;
    const int32_t previous = path.LastBackslash(end);
    const int32_t nameStart = previous + 1;
    int32_t nameLength = end - nameStart;
    const char *dot =
        static_cast<const char *>(std::memchr(path.Data() + nameStart, '.', size_t(nameLength)));
    if (dot != nullptr)
      nameLength = int32_t(dot - (path.Data() + nameStart));

    PathText name;
    name.Set(path.Data());
    char folderName[MaxPathLength + 1];
    std::memcpy(folderName, path.Data() + nameStart, size_t(nameLength));
    folderName[nameLength] = 0;
    auto *file = new ParamFile();
    files.Add(file);
    if (name.Append(folderName) && name.Append(".cfg"))
      ParseFile(*file, name.Data(), globals);
    if (file->GetEntryCount() == 0) {
      name.Cut(path.Length());
      if (name.Append("model.cfg"))
        ParseFile(*file, name.Data(), globals);
    }
    if (file->FindEntry("root").NotNull()) {
      readTop = false;
      break;
    }
    path.Cut(previous + 1);
  }
  if (readTop) {
    ParamFile top;
    ParseFile(top, "model.cfg", globals);
    Merge(target, top);
  }
  for (int32_t i = files.Size() - 1; i >= 0; i--) {
    Merge(target, *files[i]);
    delete files[i];
  }
}

void ModelConfig::LoadModelFiles(const char *modelPath, IEvaluatorNamespace *globals) {
  SetEvaluator(EvaluatorHook->CreateEvaluator(nullptr, globals, true));

  PathText path;
  if (!path.Set(modelPath))
    return;
  // The file part follows the last backslash; without one, a drive prefix is skipped.
  const int32_t slash = path.LastBackslash(path.Length());
  int32_t fileStart = slash + 1;
  if (slash < 0 && path.Length() >= 2 && path.Data()[1] == ':')
    fileStart = 2;
  int32_t extension = -1;
  for (int32_t i = path.Length() - 1; i >= fileStart; i--) {
    if (path.Data()[i] == '.') {
      extension = i;
      break;
    }
  }
  PathText own;
  own.Set(path.Data());
  if (extension >= 0)
    own.Cut(extension);
  ParamFile ownFile;
  if (own.Append(".cfg"))
    ParseFile(ownFile, own.Data(), globals);

  if (slash >= 0) {
    path.Cut(slash + 1);
    LoadFolderChain(*this, path.Data(), globals);
  }
  Merge(*this, ownFile);
  // Expressions of the merged tree evaluate through this configuration's evaluator.
  SetFile(this);
}

void ModelConfig::Load(const char *modelPath, IEvaluatorNamespace *globals) {
  if (modelPath == nullptr || modelPath[0] == 0)
    return;
  LoadModelFiles(modelPath, globals);
  const SharedString className = ClassName(modelPath);

  const ParamEntryRef localModels = FindClass(*this, "CfgModels");
  if (localModels.NotNull()) {
    modelClass = localModels->FindEntry(className.Data());
    if (modelClass.NotNull())
      cfgModels = localModels;
  }
  cfgSkeletons = FindClass(*this, "CfgSkeletons");

  if (cfgModels.IsNull()) {
    const ParamEntryRef globalModels = FindClass(GlobalConfig(), "CfgModels");
    if (globalModels.NotNull()) {
      ParamEntryRef found = globalModels->FindEntry(className.Data());
      if (found.NotNull()) {
        cfgModels = globalModels;
        modelClass = found;
      } else if (localModels.NotNull()) {
        cfgModels = localModels;
        modelClass = *localModels >> "default";
      } else {
        cfgModels = globalModels;
        modelClass = *globalModels >> "default";
      }
    }
  }
}
