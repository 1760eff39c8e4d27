#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/material/material_names.h"
#include "engine/material/material_test_support.h"
#include "files/streams/ls_error.h"
#include "testing/counting_allocator.h"
#include "testing/fixtures.h"

namespace {

using materialtest::MaterialFixture;
using materialtest::TextureName;

std::string ReadFixture(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutInt(std::string &bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

class MaterialBinaryTest : public MaterialFixture {
protected:
  // The sample material every generated record holds.
  void ExpectSample(TexMaterial *m, int version) {
    EXPECT_EQ(m->GetLoadState(), 2);
    EXPECT_EQ(m->pixelShader, 2);
    EXPECT_EQ(m->vertexShader, 1);
    EXPECT_EQ(m->mainLight, 1);
    EXPECT_EQ(m->fogMode, 1);
    EXPECT_EQ(m->renderFlags, version > 3 ? 0x42u : 0u);
    EXPECT_EQ(m->emissive.a, 1.0f);
    EXPECT_EQ(m->ambient.r, 1.0f);
    EXPECT_EQ(m->specular.a, 1.0f);
    EXPECT_EQ(m->lastStage, 1);
    EXPECT_EQ(m->texGenCount, version > 6 ? 2 : 4);
    EXPECT_FALSE(m->stages[0].texture);
    EXPECT_EQ(m->stages[0].filter, 3);
    EXPECT_EQ(TextureName(m->stages[1]), "t\\n.paa");
    EXPECT_EQ(m->stages[1].filter, version > 4 ? 5 : 3);
    EXPECT_EQ(m->stages[1].texGen, 1);
    EXPECT_EQ(m->texGens[0].uvSource, UVTex);
    EXPECT_EQ(m->texGens[1].uvSource, UVTex);
    EXPECT_EQ(m->texGens[1].uvTransform, Matrix4PIdentity);
    EXPECT_FALSE(m->filtersResolved);
  }
};

TEST_F(MaterialBinaryTest, GoldenVersion10RecordReads) {
  const std::string bytes = ReadFixture("material_v10.bin");
  ASSERT_EQ(bytes.size(), 275u);
  int32_t error = -1;
  int32_t consumed = 0;
  Ref<TexMaterial> m = FromRecord(bytes, "m", &error, &consumed);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(consumed, 275);
  ExpectSample(m, 10);
  EXPECT_FALSE(m->stageTI.texture);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MaterialBinaryTest, EveryAcceptedVersionReadsTheSampleMaterial) {
  for (int version : {1, 3, 4, 7, 9, 10}) {
    SCOPED_TRACE(version);
    const std::string bytes = ReadFixture("material_v" + std::to_string(version) + ".bin");
    ASSERT_FALSE(bytes.empty());
    int32_t error = -1;
    int32_t consumed = 0;
    Ref<TexMaterial> m = FromRecord(bytes, "m", &error, &consumed);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(consumed, int32_t(bytes.size()));
    ExpectSample(m, version);
    if (version < 7) {
      // Older records carry four stages and generators; the rest are reset ones.
      EXPECT_EQ(m->texGens[2].uvSource, UVTex);
      EXPECT_EQ(m->stages[2].texGen, 2);
    }
  }
}

TEST_F(MaterialBinaryTest, Versions8And11AreRefusedAfterTheVersionWord) {
  for (int version : {8, 11}) {
    SCOPED_TRACE(version);
    _log.Clear();
    const std::string bytes = ReadFixture("material_v" + std::to_string(version) + ".bin");
    int32_t error = 0;
    int32_t consumed = 0;
    Ref<TexMaterial> m = FromRecord(bytes, "m", &error, &consumed);
    EXPECT_EQ(error, LSUnsupportedFormat);
    EXPECT_EQ(consumed, 4);
    const std::vector<std::string> reports = Reports();
    ASSERT_GE(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "Cannot load material m - bad version " + std::to_string(version) + " (10 expected)");
    // Falls back to the material file, which does not exist.
    EXPECT_EQ(m->GetLoadState(), 2);
    EXPECT_EQ(m->pixelShader, 0);
  }
}

TEST_F(MaterialBinaryTest, WritingAndReadingBackKeepsTheMaterial) {
  Ref<TexMaterial> golden = FromRecord(ReadFixture("material_v10.bin"), "m", nullptr, nullptr);
  EXPECT_EQ(ToRecord(golden), ReadFixture("material_v10.bin"));

  Ref<TexMaterial> terrain(new TexMaterial());
  terrain->pixelShader = 26 + 2; // Terrain3: layers 0 and 1
  terrain->vertexShader = VSTerrain;
  terrain->emissive = Color(0.25f, 0.5f, 0.75f, 1);
  terrain->specularPower = 12.5f;
  terrain->renderFlags = 0x401;
  for (int i = 0; i <= 8; ++i) {
    terrain->stages[i].texture = LoadTextureByName(("ter" + std::to_string(i) + "_co.paa").c_str());
    terrain->stages[i].texGen = i < 7 ? i : 7;
    terrain->stages[i].filter = i % 8;
  }
  terrain->texGens[3].uvSource = UVPos;
  terrain->texGens[3].uvTransform.SetPosition(Vector3(1, 2, 3));
  terrain->stageTI.texture = LoadTextureByName("ti_co.paa");
  terrain->lastStage = 8;
  terrain->texGenCount = 8;
  terrain->CompactTerrainLayers();
  Ref<TexMaterial> back = FromRecord(ToRecord(terrain), "t", nullptr, nullptr);
  EXPECT_EQ(back->pixelShader, terrain->pixelShader);
  EXPECT_EQ(back->vertexShader, terrain->vertexShader);
  EXPECT_EQ(back->renderFlags, terrain->renderFlags);
  EXPECT_EQ(back->emissive.b, 0.75f);
  EXPECT_EQ(back->specularPower, 12.5f);
  EXPECT_EQ(back->lastStage, terrain->lastStage);
  EXPECT_EQ(back->texGenCount, terrain->texGenCount);
  EXPECT_EQ(back->terrainLayerMask, terrain->terrainLayerMask);
  for (int i = 0; i < MaxMaterialStages; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back->stages[i].texture.GetRef(), terrain->stages[i].texture.GetRef());
    EXPECT_EQ(back->stages[i].filter, terrain->stages[i].filter);
    EXPECT_EQ(back->stages[i].texGen, terrain->stages[i].texGen);
  }
  for (int i = 0; i < MaxMaterialTexGens; ++i) {
    EXPECT_EQ(back->texGens[i].uvSource, terrain->texGens[i].uvSource);
    EXPECT_EQ(back->texGens[i].uvTransform, terrain->texGens[i].uvTransform);
  }
  EXPECT_EQ(back->stageTI.texture.GetRef(), terrain->stageTI.texture.GetRef());
}

TEST_F(MaterialBinaryTest, DamagedRecordsGiveTheirLineAndAUsableMaterial) {
  const std::string golden = ReadFixture("material_v10.bin");
  struct Case {
    const char *what;
    size_t offset;
    int32_t value;
    const char *line; // the first report line, "" for none
    bool refused;
  };
  const Case cases[] = {
      {"stage count -1", 0x81, -1, "Cannot load material m - bad record", true},
      {"stage count huge", 0x81, 0x7FFFFFFF, "Cannot load material m - bad record", true},
      {"generator count 9", 0x85, 9, "Material m: 2 stages, 9 generators, keeping 15 and 8", false},
      {"flag words 3", 0x79, 3, "", false},
      {"pixel shader 500", 0x68, 500, "Material m: bad pixelShaderID 500, using 0", false},
      {"vertex shader -2", 0x6C, -2, "Material m: bad vertexShaderID -2, using 0", false},
      {"generator index 12", 0x9E, 12, "Material m: bad texGen 12, using 1", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    _log.Clear();
    std::string bytes = golden;
    PutInt(bytes, c.offset, c.value);
    if (std::string(c.what) == "generator count 9") {
      // Seven more generator records make the record well formed.
      std::string extra;
      for (int i = 0; i < 7; ++i)
        extra += bytes.substr(0xA2, 52);
      bytes.insert(0x10A, extra);
    }
    if (std::string(c.what) == "flag words 3")
      bytes.insert(0x81, std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));
    testkit::CountingAllocator allocator;
    int32_t error = 0;
    Ref<TexMaterial> m = FromRecord(bytes, "m", &error, nullptr);
    const std::vector<std::string> reports = Reports();
    if (c.line[0]) {
      ASSERT_GE(reports.size(), 1u);
      EXPECT_EQ(reports[0], c.line);
    } else {
      EXPECT_TRUE(reports.empty());
    }
    EXPECT_EQ(error, c.refused ? LSUnsupportedFormat : 0);
    EXPECT_EQ(m->GetLoadState(), 2);
    EXPECT_GE(m->pixelShader, 0);
    EXPECT_LT(m->pixelShader, PixelShaderCount);
    EXPECT_LE(m->texGenCount, 8);
    EXPECT_LE(allocator.PeakBytesInUse(), 64 * 1024);
    if (!c.refused) {
      EXPECT_EQ(m->renderFlags, 0x42u);
    }
  }
}

TEST_F(MaterialBinaryTest, TruncatedRecordsNeverIndexBeyondTheTables) {
  const std::string golden = ReadFixture("material_v10.bin");
  for (size_t length = 0; length < golden.size(); ++length) {
    SCOPED_TRACE(length);
    testkit::CountingAllocator allocator;
    Ref<TexMaterial> m = FromRecord(golden.substr(0, length), "m", nullptr, nullptr);
    EXPECT_EQ(m->GetLoadState(), 2);
    EXPECT_GE(m->pixelShader, 0);
    EXPECT_LT(m->pixelShader, PixelShaderCount);
    EXPECT_GE(m->vertexShader, 0);
    EXPECT_LT(m->vertexShader, VertexShaderCount);
    EXPECT_GE(m->lastStage, 0);
    EXPECT_LT(m->lastStage, MaxMaterialStages);
    EXPECT_LE(m->texGenCount, 8);
    for (const TexStageInfo &stage : m->stages) {
      EXPECT_GE(stage.texGen, 0);
      EXPECT_LT(stage.texGen, 8);
    }
    for (const TexGenInfo &gen : m->texGens) {
      EXPECT_GE(gen.uvSource, 0);
      EXPECT_LT(gen.uvSource, UVSourceCount);
    }
    EXPECT_LE(allocator.PeakBytesInUse(), 64 * 1024);
    m = nullptr;
  }
}

} // namespace
