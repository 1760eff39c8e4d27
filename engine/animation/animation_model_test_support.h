// Test support of the model-animation tests: configuration texts parsed into files that live as
// long as the fixture, skeletons from a short "CfgSkeletons" text, skeletal models from the
// model builder, animation types from "Animations" classes, and the report lines of a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/param_file.h"
#include "core/containers/ref_count.h"
#include "engine/animation/animation_type.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/skeleton.h"
#include "testing/recording_log.h"

namespace animmodel {

class ModelAnimationTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The root of a configuration text; null (and a failed expectation) when it does not parse.
  const ParamEntry *Parse(const std::string &text);
  // A skeleton of (bone, parent) pairs ("" for a root) as "CfgSkeletons" declares them.
  Skeleton *MakeSkeleton(const std::vector<std::pair<std::string, std::string>> &bones);
  // The model becomes skeletal with the skeleton.
  static void MakeSkeletal(LODShape &model, Skeleton *skeleton);
  // The animation class "a" made from the body (type and keys) for the model.
  Ref<AnimationType> Create(const std::string &body, LODShape *model);
  // Report lines written with this format since the fixture started.
  int32_t ReportCount(const char *format) const;

  testkit::RecordingLog log;

private:
  std::vector<std::unique_ptr<ParamFile>> _files;
  std::vector<Ref<Skeleton>> _skeletons;
};

} // namespace animmodel
