#include "engine/texture/texture_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/ref_count.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/texture_test_support.h"
#include "files/fileserver/requestable_object.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// The factories, and the file server and bank list that the file factory reads through (unless
// the process has them already).
class TextureFactoriesTest : public texturetest::TextureServicesTest {
protected:
  TextureFactoriesTest() : TextureServicesTest(false) {}
};

TEST_F(TextureFactoriesTest, FactoryByName) {
  enum Kind { Procedural, File, Video, None };
  struct Case {
    const char *name;
    Kind kind;
    const char *line; // the report line, if any
  };
  const Case cases[] = {
      {"#(argb,8,8,3)color(1,0,0,1)", Procedural, nullptr},
      {"#anything", Procedural, nullptr},
      {"a\\b.paa", File, nullptr},
      {"a\\b.pac", File, nullptr},
      {"c:b.paa", File, nullptr},
      {"a\\b.ogv", Video, nullptr},
      {"a\\b.ogg", Video, nullptr},
      {"a\\B.PAA", None, "Unrecognized texture type '.PAA': 'a\\B.PAA'"},
      {"c:tex", None, "Unrecognized texture type '': 'c:tex'"},
      {"a.paa\\tex", None, "Unrecognized texture type '': 'a.paa\\tex'"},
      {"a\\b.paa.bak", None, "Unrecognized texture type '.bak': 'a\\b.paa.bak'"},
      {nullptr, None, nullptr},
  };
  ITextureSourceFactory *const factories[] = {ProceduralTextureSourceFactory(),
                                              FileTextureSourceFactory(),
                                              VideoTextureSourceFactory(), nullptr};
  ASSERT_NE(factories[0], nullptr);
  ASSERT_NE(factories[1], factories[0]);
  ASSERT_NE(factories[2], factories[1]);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    RecordingLog log;
    EXPECT_EQ(SelectTextureSourceFactory(c.name), factories[c.kind]);
    std::vector<std::string> lines;
    if (c.line != nullptr)
      lines.push_back(c.line);
    EXPECT_EQ(log.Lines(LogChannel::Report), lines);
    EXPECT_EQ(log.Entries().size(), lines.size());
  }
}

TEST(TextureFactoriesLifeTest, NoFactoriesOutsideInitAndDone) {
  EXPECT_EQ(SelectTextureSourceFactory("#(ai,1,1,1)point()"), nullptr);
  InitTextureSourceFactories();
  EXPECT_NE(SelectTextureSourceFactory("#(ai,1,1,1)point()"), nullptr);
  DoneTextureSourceFactories();
  EXPECT_EQ(ProceduralTextureSourceFactory(), nullptr);
}

class CountingContext final : public RequestContext {
public:
  explicit CountingContext(int *deleted) : _deleted(deleted) {}
  ~CountingContext() override { ++*_deleted; }

private:
  int *_deleted;
};

class Requester final : public RequestableObject {
public:
  int32_t RequestThread() const override { return 0; }
  void RequestDone(RequestContext *context, bool failed) override {
    notices.push_back({context, failed});
  }
  struct Notice {
    RequestContext *context;
    bool failed;
  };
  std::vector<Notice> notices;
};

TEST_F(TextureFactoriesTest, HeaderRequests) {
  Ref<Requester> requester(new Requester);
  int deleted = 0;
  // Procedural names: told at once, and the context is let go after the notice.
  auto *context = new CountingContext(&deleted);
  EXPECT_TRUE(ProceduralTextureSourceFactory()->RequestHeader("#(ai,1,1,1)point()",
                                                              requester.GetRef(), context));
  ASSERT_EQ(requester->notices.size(), 1u);
  EXPECT_EQ(requester->notices[0].context, context);
  EXPECT_FALSE(requester->notices[0].failed);
  EXPECT_EQ(deleted, 1);
  // Video: nothing to wait for, nobody told.
  EXPECT_TRUE(VideoTextureSourceFactory()->RequestHeader("a.ogv", requester.GetRef(),
                                                         new CountingContext(&deleted)));
  EXPECT_EQ(deleted, 2);
  // A file that cannot be opened: not ready, and the context does not leak.
  EXPECT_FALSE(FileTextureSourceFactory()->RequestHeader("no\\such\\file.paa", requester.GetRef(),
                                                         new CountingContext(&deleted)));
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(requester->notices.size(), 1u);
}

TEST_F(TextureFactoriesTest, FileAndVideoFactoriesAnswerByName) {
  testkit::ScopedWorkingDir work;
  ASSERT_TRUE(work.Dir().Write("data/tex_nohq.paa", "x"));
  const std::string present = "data\\tex_nohq.paa";
  const std::string missing = "data\\other_nohq.paa";
  for (ITextureSourceFactory *factory : {FileTextureSourceFactory(), VideoTextureSourceFactory()}) {
    EXPECT_TRUE(factory->Accepts(present.c_str()));
    EXPECT_FALSE(factory->Accepts(missing.c_str()));
    EXPECT_EQ(factory->GetTextureType("data\\x_nohq.paa"), 3);
    EXPECT_EQ(factory->GetTextureType("data\\x.ogv"), 0);
    EXPECT_EQ(factory->GetCategory("data\\x.paa"), 7);
  }
  // A file that is no texture makes no file source; a video source is made for any name.
  MipmapLevelInfo levels[4];
  RecordingLog log;
  EXPECT_EQ(FileTextureSourceFactory()->Create(present.c_str(), levels, 4), nullptr);
  ITextureSource *video = VideoTextureSourceFactory()->Create(present.c_str(), levels, 4);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetMipmapCount(), 1);
  delete video;
}

TEST_F(TextureFactoriesTest, ProceduralFactoryAnswers) {
  ITextureSourceFactory *factory = ProceduralTextureSourceFactory();
  EXPECT_TRUE(factory->Accepts("#(argb,8,8,3)color(1,0,0,1)"));
  EXPECT_FALSE(factory->Accepts("#(argb,6,8,3)color(1,0,0,1)"));
  EXPECT_FALSE(factory->Accepts("#(argb,8,8,3)color(1,0,0)"));
  EXPECT_EQ(factory->GetTextureType("#(argb,8,8,3)color(1,0,0,1)"), 9);
  EXPECT_EQ(factory->GetTextureType("#(ai,8,8,1)irradiance(2)"), 4);
  EXPECT_EQ(factory->GetCategory("#(ai,8,8,1)point()"), 2);
  EXPECT_EQ(factory->GetCategory("#(ai,8,8,1)dither(0,255)"), 1);
  EXPECT_EQ(factory->GetTextureType("#broken"), 0);
  MipmapLevelInfo levels[8];
  ITextureSource *source = factory->Create("#(ai,8,4,3)treecrown(0.5)", levels, 8);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetMipmapCount(), 3);
  EXPECT_EQ(levels[2].width, 2);
  EXPECT_EQ(levels[2].height, 1);
  delete source;
  EXPECT_EQ(factory->Create("#(ai,8,4,3)treecrown()", levels, 8), nullptr);
}

// A generated source of a given size and format, for the level layout.
class SizedSource final : public TextureSourceSimple {
public:
  using TextureSourceSimple::TextureSourceSimple;
  int32_t GetTextureType() const override { return 0; }
  int32_t GetCategory() const override { return 0; }
  bool IsAlpha() const override { return false; }
  bool IsAlphaNonOpaque() const override { return false; }
  bool GetMipmapData(void *, const MipmapLevelInfo &, int32_t, int32_t) override { return false; }
  uint32_t GetAverageColor() const override { return 0; }
  int32_t GetClampFlags() const override { return 0; }
  void SetClampFlags(int32_t) override {}
};

TEST(TextureSourceSimpleTest, LevelsStopAtTheSmallestUsableSize) {
  struct Case {
    int32_t width, height, format, mipmaps, maxLevels;
    std::vector<int32_t> widths;
    std::vector<int32_t> heights;
  };
  const Case cases[] = {
      {4, 4, PixelFormatDXT1, 5, 5, {4}, {4}},
      {8, 8, PixelFormatARGB8888, 10, 10, {8, 4, 2, 1}, {8, 4, 2, 1}},
      {16, 4, PixelFormatAI88, 10, 10, {16, 8, 4}, {4, 2, 1}},
      {32, 32, PixelFormatDXT5, 10, 10, {32, 16, 8, 4}, {32, 16, 8, 4}},
      {64, 64, PixelFormatARGB8888, 3, 10, {64, 32, 16}, {64, 32, 16}},
      {64, 64, PixelFormatARGB8888, 10, 2, {64, 32}, {64, 32}},
      {64, 64, PixelFormatARGB8888, 10, 0, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                 std::to_string(c.format));
    SizedSource source(c.mipmaps, c.width, c.height, c.format);
    MipmapLevelInfo levels[12];
    EXPECT_TRUE(source.Init(levels, c.maxLevels));
    ASSERT_EQ(source.GetMipmapCount(), int32_t(c.widths.size()));
    for (size_t i = 0; i < c.widths.size(); ++i) {
      EXPECT_EQ(levels[i].width, c.widths[i]);
      EXPECT_EQ(levels[i].height, c.heights[i]);
      EXPECT_EQ(levels[i].pitch, 0);
      EXPECT_EQ(levels[i].sourceFormat, c.format);
      EXPECT_EQ(levels[i].destFormat, c.format);
      EXPECT_EQ(levels[i].fileOffset, -1);
    }
    EXPECT_EQ(levels[c.widths.size()].width, 0) << "one level too many";
  }
}

} // namespace
