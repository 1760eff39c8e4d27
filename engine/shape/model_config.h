// The configuration of one editable model: the model's own ".cfg" file merged over the folder
// files of its folder and the folders above it (up to one that holds "root", else up to the
// top "model.cfg"), then the three classes the model readers use: the "CfgModels" the model's
// class came from, the "CfgSkeletons" of the merged files and the model's class. Built by the
// reader that loads the model and dropped when the model is loaded; main thread or the loading
// thread that owns the model being built.
#pragma once

#include "config/param_entry.h"
#include "config/param_file.h"

class IEvaluatorNamespace;

class ModelConfig : public ParamFile {
public:
  // An empty configuration without classes.
  ModelConfig();
  // Load (modelPath, globals).
  ModelConfig(const char *modelPath, IEvaluatorNamespace *globals);
  ~ModelConfig() override;
  ModelConfig(const ModelConfig &) = delete;
  ModelConfig &operator=(const ModelConfig &) = delete;

  // Gathers the files of a model path (backslash form, confined by the model's owner) and
  // picks the three classes; the namespace serves every parse and the configuration's
  // evaluator. Nothing for an empty path. Missing files are skipped silently; a missing
  // "default" class is reported by the lookup ("No entry '%s'.").
  void Load(const char *modelPath, IEvaluatorNamespace *globals);
  // The file part of Load: the folder files, then the model's own ".cfg" over them, and every
  // expression value bound to this configuration.
  void LoadModelFiles(const char *modelPath, IEvaluatorNamespace *globals);
  // Merges into target the folder files of a folder (a path ending in a backslash, or empty
  // for the top) and of the folders above it, highest first, stopping above a file that holds
  // an entry "root".
  static void LoadFolderChain(ParamFile &target, const char *folder, IEvaluatorNamespace *globals);

  // The model's class name derived from a path: the file name up to its first ".", every one
  // of " -/()" replaced by "_".
  static SharedString ClassName(const char *modelPath);

  // The "CfgModels" class the model class was taken from (the merged files' or the game
  // configuration's), the merged files' "CfgSkeletons", and the model's class (or "default");
  // each empty when there is none.
  ParamEntryRef cfgModels;
  ParamEntryRef cfgSkeletons;
  ParamEntryRef modelClass;
};
