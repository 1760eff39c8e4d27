#include "engine/texture/texture_names.h"

#include <gtest/gtest.h>

#include <string>

#include "core/containers/ref_string.h"

namespace {

TEST(TextureTypeTest, ByNameSuffix) {
  struct Case {
    const char *name;
    int32_t type;
  };
  const Case cases[] = {
      {"data\\x_co.paa", 0},
      {"data\\x_nohq.paa", 3},
      {"data\\x_smdi.paa", 9},
      {"data\\x_dtsmdi.paa", 11},
      {"data\\x.paa", 0},
      {"data\\y_z.paa", 0},
      {"data\\x_lco.paa", 1},
      {"data\\s_012_034_lco.paa", 0}, // a satellite tile
      {"data\\s_01_034_lco.paa", 1},  // not at the tile position
      {"data\\t_012_034_lco.paa", 1}, // not a tile name
      {"c:x_sky.paa", 1},
      {"data\\x_mask.paa", 12},
      {"data\\x_mc.paa", 7},
      {"data\\x_as.paa", 8},
      {"data\\x_detail.paa", 2},
      {"data\\x_normalmap.paa", 3},
      {"data\\x_NOHQ.paa", 0},  // case-sensitive
      {"data\\x_no_co.paa", 0}, // the last '_' decides
      {"data_co\\x.paa", 0},    // a '_' in a folder does not count
      {"data\\x_co", 0},        // without extension the suffix lacks its '.'
      {"x_nohq.paa.bak", 3},    // the last '.' ends the scan, the suffix runs on
      {"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextureTypeOfName(c.name), c.type);
  }
  EXPECT_EQ(TextureTypeOfName(nullptr), 0);
}

TEST(TextureTypeTest, SuffixesMatchTheirEntryPrefix) {
  struct Case {
    const char *suffix;
    int32_t type;
  };
  const Case cases[] = {
      {"_co.", 0},  {"_nofex.paa", 3}, {"_sm.x", 9},      {"_smdi.", 9},    {"_sky.", 1},
      {"_cdt.", 2}, {"_co", 0},        {"_nofhq.paa", 3}, {"_unknown.", 0}, {"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.suffix);
    EXPECT_EQ(TextureTypeOfSuffix(c.suffix), c.type);
  }
}

TEST(ConvertedTextureNameTest, SourceImagesBecomeTextureFiles) {
  struct Case {
    std::string name;
    std::string converted;
  };
  const std::string longName = std::string(1996, 'a');
  const Case cases[] = {
      {"dir\\tex.tga", "dir\\tex.paa"},
      {"a\\b.c\\tex.png", "a\\b.c\\tex.paa"},
      {"tex.png", "tex.paa"},
      {"TEX.TGA", "TEX.TGA"},
      {"tex.PNG", "tex.PNG"},
      {"tex.tga.bak", "tex.tga.bak"},
      {"dir.tga\\tex", "dir.tga\\tex"},
      {"tex.paa", "tex.paa"},
      {"tex.tgax", "tex.tgax"},
      {"C:tex.tga", "C:tex.paa"},
      {".tga", ".paa"},
      {longName + ".tga", longName + ".paa"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_STREQ(ConvertedTextureName(RefString(c.name.c_str())).Data(), c.converted.c_str());
  }
}

TEST(ConvertedTextureNameTest, OtherNamesComeBackAsTheSameString) {
  for (const char *text : {"", "noext", "dir\\tex.paa", "TEX.TGA"}) {
    SCOPED_TRACE(text);
    const RefString name(text);
    const RefString result = ConvertedTextureName(name);
    EXPECT_EQ(result.GetBlock(), name.GetBlock());
    EXPECT_STREQ(result.Data(), text);
  }
}

} // namespace
