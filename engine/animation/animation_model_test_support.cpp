#include "engine/animation/animation_model_test_support.h"

#include <cstring>

#include "config/config_statics.h"
#include "config/param_parser.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"

namespace animmodel {

void ModelAnimationTest::SetUp() {
  InitConfigStatics();
  InitGlobalConfig();
  InitSkeletonBanks();
}

void ModelAnimationTest::TearDown() {
  _skeletons.clear();
  _files.clear();
  ExitSkeletonBanks();
  ExitGlobalConfig();
}

const ParamEntry *ModelAnimationTest::Parse(const std::string &text) {
  QIStrStream in(text.data(), int(text.size()));
  _files.push_back(std::make_unique<ParamFile>());
  ParamFile &file = *_files.back();
  EXPECT_EQ(ParamFileParseStream(file, in, ParamParseOptions()), ParamParseOk) << text;
  return &file;
}

Skeleton *
ModelAnimationTest::MakeSkeleton(const std::vector<std::pair<std::string, std::string>> &bones) {
  std::string text = "class CfgSkeletons { class S { isDiscrete = 0; skeletonBones[] = {";
  for (size_t i = 0; i < bones.size(); i++)
    text += (i ? ", \"" : "\"") + bones[i].first + "\", \"" + bones[i].second + "\"";
  text += "}; }; };";
  const ParamEntry *root = Parse(text);
  Ref<SkeletonSource> source = new SkeletonSource(root->FindEntry("CfgSkeletons").GetEntry(), "S");
  Ref<Skeleton> skeleton = new Skeleton();
  skeleton->SetSource(source);
  _skeletons.push_back(skeleton);
  return skeleton;
}

void ModelAnimationTest::MakeSkeletal(LODShape &model, Skeleton *skeleton) {
  model.AddSkeletonUser(skeleton);
  model.SetAnimationKind(2);
}

Ref<AnimationType> ModelAnimationTest::Create(const std::string &body, LODShape *model) {
  const ParamEntry *root = Parse("class Animations { class a { " + body + " }; };");
  ParamEntryRef cls = *root >> "Animations" >> "a";
  return AnimationType::CreateFromConfig(*cls, model);
}

int32_t ModelAnimationTest::ReportCount(const char *format) const {
  int32_t count = 0;
  for (const testkit::LogEntry &entry : log.Entries())
    if (entry.channel == testkit::LogChannel::Report && entry.format == format)
      count++;
  return count;
}

} // namespace animmodel
