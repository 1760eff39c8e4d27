#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_save.h"
#include "config/stringtable/stringtable.h"
#include "core/log/clock_testing.h"
#include "core/log/frame_functions.h"
#include "engine/engine_dummy.h"
#include "engine/game_functions.h"
#include "engine/sound_stubs.h"
#include "engine/texture/texture_source.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "settings/global_config.h"
#include "settings/shell.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"

namespace {

using testkit::FakeClock;
using testkit::LogChannel;
using testkit::RecordingLog;

std::string PrintClass(const ParamClass &cls) {
  QOStrStream out;
  ParamEntriesSave(out, cls, 0, "\n");
  return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
}

void ParseInto(ParamFile &file, const std::string &text) {
  QIStrStream in(text.data(), int(text.size()));
  ASSERT_EQ(ParamFileParseStream(file, in, ParamParseOptions()), ParamParseOk);
}

// The dummy engine with a screen of any size that records what reaches the 2D primitive.
class RecordingEngine : public EngineDummy {
public:
  RecordingEngine(int width = 160, int height = 120) : _width(width), _height(height) {}

  int GetWidth() override { return _width; }
  int GetHeight() override { return _height; }
  void Draw2DExt(const Draw2DParametersExt &pars, const Rect &rect, const Rect &clip) override {
    drawn.push_back({pars, rect, clip});
  }

  struct Call {
    Draw2DParametersExt pars;
    Rect rect, clip;
  };
  std::vector<Call> drawn;

private:
  int _width, _height;
};

class EngineTest : public ::testing::Test {
protected:
  EngineTest() { InitConfigStatics(); }
  ~EngineTest() override { DoneEngine(); }

  FakeClock _clock;
  RecordingLog _log;
};

TEST_F(EngineTest, FrameHistoryStartsAt70Ms) {
  EngineDummy engine;
  EXPECT_FLOAT_EQ(engine.AvgFrameDuration(8), 70.0f);
  EXPECT_FLOAT_EQ(engine.GetMaxFrameTime(), 0.07f);
  EXPECT_FLOAT_EQ(engine.AvgFrameDuration(100), engine.AvgFrameDuration(64));
  EXPECT_FLOAT_EQ(engine.AvgFrameDuration(0), 0.0f);
  EXPECT_FLOAT_EQ(engine.AvgFrameDuration(-3), 0.0f);
  EXPECT_EQ(engine.MaxFrameDuration(0), 0u);
  EXPECT_EQ(engine.lastFrameDuration, 70u);
}

TEST_F(EngineTest, NextFrameShiftsDurationsNewestLastAcrossTheTickWrap) {
  // The tick is (microseconds + 500) / 1000 kept to 32 bits: start 5 ms before it wraps.
  _clock.Set(int64_t(0xFFFFFFFFull - 4) * 1000);
  EngineDummy engine;
  engine.NextFrame(true); // the first frame only takes the time
  EXPECT_EQ(engine.FrameDuration(63), 70u);

  _clock.AdvanceMs(20);
  engine.NextFrame(true);
  _clock.AdvanceMs(30);
  engine.FinishDraw(0, false, nullptr);
  EXPECT_EQ(engine.FrameDuration(63), 30u);
  EXPECT_EQ(engine.FrameDuration(62), 20u);
  EXPECT_EQ(engine.FrameDuration(61), 70u);
  EXPECT_EQ(engine.lastFrameDuration, 30u);
  EXPECT_EQ(engine.MaxFrameDuration(2), 30u);
  EXPECT_EQ(engine.MaxFrameDuration(3), 70u);
  EXPECT_FLOAT_EQ(engine.AvgFrameDuration(2), 25.0f);

  engine.ResetFrameDurations(50);
  EXPECT_FLOAT_EQ(engine.AvgFrameDuration(64), 50.0f);
  EXPECT_EQ(engine.lastFrameDuration, 30u);
  _clock.AdvanceMs(10);
  engine.NextFrame(true);
  EXPECT_EQ(engine.FrameDuration(63), 10u);
}

TEST_F(EngineTest, VisionModeSetsTheEffectiveLightColour) {
  struct Case {
    bool thermal, night;
    float expected; // per channel, before brightness x multiplier
  };
  const Case cases[] = {{true, false, 3000.0f}, {false, true, 1.0f}, {false, false, 1.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "thermal " << c.thermal << " night " << c.night);
    EngineDummy engine;
    engine.brightness = 0.5f;
    engine.SetVisionMode(c.thermal, c.night, 3.0f, false);
    float v = c.expected * 0.5f * 3.0f;
    EXPECT_FLOAT_EQ(engine.effectiveLightColor.r, v);
    EXPECT_FLOAT_EQ(engine.effectiveLightColor.g, v);
    EXPECT_FLOAT_EQ(engine.effectiveLightColor.b, v);
    EXPECT_FLOAT_EQ(engine.effectiveLightColor.a, 1.0f);
    EXPECT_EQ(engine.GetNightVision(), c.night);
    EXPECT_EQ(engine.GetThermalVision(), c.thermal);
  }
}

TEST_F(EngineTest, DummyAnswersAndShaderInstancing) {
  EngineDummy engine;
  EXPECT_STREQ(engine.GetDeviceName(), "No");
  ScreenMode mode = engine.GetScreenMode();
  EXPECT_EQ(mode.width, 160);
  EXPECT_EQ(mode.height, 120);
  EXPECT_EQ(mode.bitsPerPixel, 32);
  float added = 5, factor = 5;
  engine.GetDepthAdjustment(-1, &added, &factor);
  EXPECT_EQ(added, 0.0f);
  EXPECT_EQ(factor, 1.0f);
  struct Case {
    int shader;
    bool instanceable;
  };
  const Case cases[] = {{7, false},  {8, false}, {10, false}, {21, false},
                        {30, false}, {20, true}, {0, true},   {9, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shader);
    EXPECT_EQ(engine.IsVertexShaderInstanceable(&c.shader), c.instanceable);
  }
}

TEST_F(EngineTest, TexturesLoadedByNameWhileAliveAreOne) {
  EngineDummy engine;
  auto *bank = static_cast<TextBankDummy *>(engine.TextBank());
  Ref<Texture> a = bank->Load("data\\grass.paa");
  Ref<Texture> b = bank->Load("data\\grass.paa");
  Ref<Texture> c = bank->Load("data\\sand.paa");
  EXPECT_EQ(a.GetRef(), b.GetRef());
  EXPECT_NE(a.GetRef(), c.GetRef());
  EXPECT_EQ(bank->LiveCount(), 2);
  // Without a texture source a texture answers its defaults.
  EXPECT_EQ(a->Width(0), 0);
  EXPECT_EQ(a->GetFormat(), 11);
  EXPECT_EQ(a->LevelCount(), 8);
  EXPECT_FLOAT_EQ(a->GetColor().r, 0.0f);
  EXPECT_FLOAT_EQ(a->GetColor().a, 1.0f);

  // A dead texture's slot is reused by the next new name.
  c.Release();
  AutoArray<LLink<Texture>> list;
  bank->ListTextures(list);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(list[0].GetLink(), a.GetRef());
  EXPECT_EQ(list[1].GetLink(), nullptr);
  Ref<Texture> d = bank->Load("data\\rock.paa");
  EXPECT_EQ(bank->LiveCount(), 2);
  EXPECT_STREQ(d->GetName(), "data\\rock.paa");
}

TEST_F(EngineTest, FieldOfViewFollowsTheScreenShape) {
  struct Case {
    int width, height;
    float left, top, fovLeft, scale;
  };
  const Case cases[] = {
      {160, 120, 0.0f, 0.0f, 1.0f, 1.0f},
      {1920, 1080, 0.29375f, 0.225f, 1.3333333f, 0.55f},
      {1280, 1024, 0.15f, 0.171875f, 0.9375f, 0.7f},
      {1024, 768, 0.075f, 0.075f, 1.0f, 0.85f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    RecordingEngine engine(c.width, c.height);
    ParamFile profile;
    EXPECT_TRUE(engine.InitFieldOfView(&profile));
    EXPECT_NEAR(engine.uiTopLeftX, c.left, 1e-6);
    EXPECT_NEAR(engine.uiTopLeftY, c.top, 1e-6);
    EXPECT_NEAR(engine.uiBottomRightX, 1.0f - c.left, 1e-6);
    EXPECT_NEAR(engine.uiBottomRightY, 1.0f - c.top, 1e-6);
    EXPECT_NEAR(engine.fovLeft, c.fovLeft, 1e-6);
    EXPECT_FLOAT_EQ(engine.fovTop, 0.75f);
    EXPECT_FLOAT_EQ(IGUIScale, c.scale);
  }
}

TEST_F(EngineTest, LoadConfigReadsStoredValuesOnlyWithBothFovKeys) {
  EngineDummy engine;
  ParamFile both;
  ParseInto(both, "brightness=0.8;fovTop=0.6;fovLeft=0.9;uiTopLeftX=0.1;uiTopLeftY=0.2;"
                  "uiBottomRightX=0.7;uiBottomRightY=0.6;IGUIScale=0.5;tripleHead=1;");
  engine.LoadConfig(&both, nullptr);
  EXPECT_FLOAT_EQ(engine.brightness, 0.8f);
  EXPECT_FLOAT_EQ(engine.fovTop, 0.6f);
  EXPECT_FLOAT_EQ(engine.fovLeft, 0.9f);
  EXPECT_FLOAT_EQ(engine.uiTopLeftX, 0.1f);
  EXPECT_FLOAT_EQ(engine.uiBottomRightY, 0.6f);
  EXPECT_FLOAT_EQ(IGUIScale, 0.5f);
  EXPECT_TRUE(engine.tripleHead);

  // "fovTop" alone: treated as neither, the UI area keys are not read.
  ParamFile topOnly;
  ParseInto(topOnly, "fovTop=0.6;uiTopLeftX=0.3;");
  engine.LoadConfig(&topOnly, nullptr);
  EXPECT_FLOAT_EQ(engine.brightness, 1.0f);
  EXPECT_FLOAT_EQ(engine.fovTop, 0.75f);
  EXPECT_FLOAT_EQ(engine.fovLeft, 1.0f);
  EXPECT_FLOAT_EQ(engine.uiTopLeftX, 0.0f);
  EXPECT_FALSE(engine.tripleHead);
}

TEST_F(EngineTest, SaveConfigWritesTheTenKeysInOrder) {
  EngineDummy engine;
  IGUIScale = 0.85f;
  engine.tripleHead = true;
  ParamFile profile;
  engine.SaveConfig(&profile);
  EXPECT_EQ(PrintClass(profile), "brightness=1;\n"
                                 "useWBuffer=0;\n"
                                 "fovTop=0.75;\n"
                                 "fovLeft=1;\n"
                                 "uiTopLeftX=0.075000003;\n"
                                 "uiTopLeftY=0.075000003;\n"
                                 "uiBottomRightX=0.92500001;\n"
                                 "uiBottomRightY=0.92500001;\n"
                                 "IGUIScale=0.85000002;\n"
                                 "tripleHead=1;\n");
  // Saving again replaces the entries.
  engine.brightness = 0.5f;
  engine.SaveConfig(&profile);
  EXPECT_EQ(profile.GetEntryCount(), 10);
  EXPECT_FLOAT_EQ(profile.FindEntry("brightness")->GetFloat(), 0.5f);
}

TEST_F(EngineTest, UIAreaOfTheDummyScreen) {
  EngineDummy engine;
  EXPECT_EQ(engine.UIAreaWidth(), 136);
  EXPECT_EQ(engine.UIAreaHeight(), 102);
  EXPECT_EQ(engine.UIAreaLeft(), 12);
  EXPECT_EQ(engine.UIAreaTop(), 9);

  Rect pixels;
  engine.UIToPixelRect(pixels, Rect{0, 0, 1, 1});
  EXPECT_FLOAT_EQ(pixels.x, 12);
  EXPECT_FLOAT_EQ(pixels.y, 9);
  EXPECT_FLOAT_EQ(pixels.w, 136);
  EXPECT_FLOAT_EQ(pixels.h, 102);

  struct Case {
    float px, py, ux, uy;
  };
  const Case cases[] = {{12, 9, 0, 0}, {148, 111, 1, 1}, {80, 60, 0.5f, 0.5f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
    float x, y;
    engine.PixelToUIPos(x, y, c.px, c.py);
    EXPECT_FLOAT_EQ(x, c.ux);
    EXPECT_FLOAT_EQ(y, c.uy);
    engine.UIToPixelPos(x, y, c.ux, c.uy);
    EXPECT_FLOAT_EQ(x, c.px);
    EXPECT_FLOAT_EQ(y, c.py);
  }

  Box2D box;
  engine.UIToPixelBox(box, Box2D{0, 0, 1, 1});
  EXPECT_FLOAT_EQ(box.x1, 148);
  EXPECT_FLOAT_EQ(box.y1, 111);
  engine.PixelToUIBox(box, box);
  EXPECT_FLOAT_EQ(box.x0, 0);
  EXPECT_FLOAT_EQ(box.y1, 1);
  engine.PixelToAreaRect(pixels, Rect{20, 30, 5, 6});
  EXPECT_FLOAT_EQ(pixels.x, 8);
  EXPECT_FLOAT_EQ(pixels.y, 21);
  EXPECT_FLOAT_EQ(pixels.w, 5);
}

TEST_F(EngineTest, ZeroSizedUIAreaGivesZeroUIUnits) {
  EngineDummy engine;
  engine.uiBottomRightX = engine.uiTopLeftX;
  engine.uiBottomRightY = engine.uiTopLeftY;
  ASSERT_EQ(engine.UIAreaWidth(), 0);
  float x = 7, y = 7;
  engine.PixelToUIPos(x, y, 100, 100);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  Rect units;
  engine.PixelToUIRect(units, Rect{50, 50, 10, 10});
  EXPECT_EQ(units.x, 0.0f);
  EXPECT_EQ(units.w, 0.0f);
  Box2D box;
  engine.PixelToUIBox(box, Box2D{1, 2, 3, 4});
  EXPECT_EQ(box.x1, 0.0f);
  EXPECT_EQ(box.y1, 0.0f);
}

TEST_F(EngineTest, SnapToPixelRoundsHalvesToEven) {
  struct Case {
    float in, out;
  };
  const Case cases[] = {{3.5f, 4.5f}, {2.5f, 2.5f}, {2.6f, 3.5f}, {-0.5f, 0.5f}, {0.0f, 0.5f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_FLOAT_EQ(Engine::SnapToPixel(c.in), c.out);
  }
  EXPECT_EQ(EngineRound(16777217.0f), 16777216);
  EXPECT_EQ(EngineRound(5000000.5f), 5000000);
}

TEST_F(EngineTest, FillScreenAlphaThroughThePrimitive) {
  RecordingEngine engine;
  engine.FillScreenAlpha(0x12345678, 0.001f);
  EXPECT_TRUE(engine.drawn.empty());
  engine.FillScreenAlpha(0x12345678, 2.0f);
  engine.FillScreenAlpha(0x12345678, 0.5f);
  ASSERT_EQ(engine.drawn.size(), 2u);
  const RecordingEngine::Call &call = engine.drawn[0];
  EXPECT_EQ(call.pars.colorTL, 0xFF345678u);
  EXPECT_EQ(call.pars.colorBR, 0xFF345678u);
  EXPECT_EQ(call.pars.flags, 0x82108);
  EXPECT_FLOAT_EQ(call.rect.w, 160);
  EXPECT_FLOAT_EQ(call.rect.h, 120);
  EXPECT_FLOAT_EQ(call.clip.w, 1000000);
  EXPECT_EQ(call.pars.mip.level, 100);
  // 0.5 x 255 = 127.5 rounds to the even 128.
  EXPECT_EQ(engine.drawn[1].pars.colorTL, 0x80345678u);
}

TEST_F(EngineTest, Draw2DBuildsTheCornerForm) {
  RecordingEngine engine;
  Draw2DParameters pars;
  pars.Init();
  pars.SetColor(0xFFFFFFFF);
  pars.uTL = 0.25f, pars.vTL = 0.5f, pars.uBR = 0.75f, pars.vBR = 1.0f;
  engine.Draw2DUI(pars, Rect{0.5f, 0.5f, 0.5f, 0.5f}, Rect{0, 0, 1, 1});
  ASSERT_EQ(engine.drawn.size(), 1u);
  const RecordingEngine::Call &call = engine.drawn[0];
  EXPECT_EQ(call.pars.flags, 0x8C108);
  EXPECT_FLOAT_EQ(call.pars.uTR, 0.75f);
  EXPECT_FLOAT_EQ(call.pars.vTR, 0.5f);
  EXPECT_FLOAT_EQ(call.pars.uBL, 0.25f);
  EXPECT_FLOAT_EQ(call.pars.vBL, 1.0f);
  EXPECT_FLOAT_EQ(call.rect.x, 80);
  EXPECT_FLOAT_EQ(call.rect.y, 60);
  EXPECT_FLOAT_EQ(call.rect.w, 68);
  EXPECT_FLOAT_EQ(call.clip.x, 12);
}

TEST_F(EngineTest, DiagnosticLinesTakeIdsAndReplace) {
  EngineDummy engine;
  EXPECT_EQ(engine.SetDiagText(-1, 0, 1000, "first"), 0);
  EXPECT_EQ(engine.SetDiagText(-1, 0, 1000, "second"), 1);
  EXPECT_EQ(engine.SetDiagText(0, 0, 5000, "again"), 0);
  EXPECT_EQ(engine.SetDiagText(0, 2, 5000, "other category"), 0);
  const AutoArray<DiagTextLine> &lines = engine.GetDiagTextLines();
  ASSERT_EQ(lines.Size(), 3);
  EXPECT_STREQ(lines[0].text, "again");
  EXPECT_STREQ(lines[1].text, "second");
  EXPECT_STREQ(lines[2].text, "other category");

  // Line 1 expires after 1000 ms; the next post drops it.
  _clock.AdvanceMs(1000);
  EXPECT_EQ(engine.SetDiagText(-1, 0, 1000, ""), 2);
  ASSERT_EQ(lines.Size(), 3);
  EXPECT_EQ(lines[0].id, 0);
  EXPECT_EQ(lines[1].category, 2);
  EXPECT_TRUE(lines[2].text.IsNull());
}

TEST_F(EngineTest, MessagesReachTheEngineOnlyWhenItExists) {
  std::string longText(300, 'x');
  int32_t id = -1;
  GameFrame::ShowMessage(500, "early");
  GameFrame::DiagMessage(&id, 0, 500, "early");
  EXPECT_EQ(id, -1);

  InitGlobalConfig();
  InitEngine();
  ASSERT_NE(GEngine, nullptr);
  EXPECT_TRUE(EngineExists());
  GameFrame::ShowMessage(500, "Lag 100%");
  GameFrame::ShowMessage(500, "Lag %d %s");
  const AutoArray<DiagTextLine> &lines = GEngine->GetDiagTextLines();
  ASSERT_EQ(lines.Size(), 1);
  EXPECT_STREQ(lines[0].text, "Lag %d %s");
  EXPECT_EQ(lines[0].id, GameFrame::SharedMessageId());

  GameFrame::DiagMessage(&id, 3, 500, longText.c_str());
  EXPECT_GE(id, 0);
  ASSERT_EQ(lines.Size(), 2);
  EXPECT_EQ(std::string(lines[1].text), longText);

  // The console's on-screen lines go through the engine's hook too.
  DoneEngine();
  EXPECT_EQ(GEngine, nullptr);
  EXPECT_FALSE(EngineExists());
  ExitGlobalConfig();
}

TEST_F(EngineTest, InitEngineLoadsTheDebugFontSettings) {
  InitGlobalConfig();
  ParseInto(GlobalConfig(), "class CfgInGameUI { class DebugFont { font=\"Mono\"; size=0.03; }; };"
                            "class CfgFonts { class English { Mono=\"MonoReal\"; }; };"
                            "class CfgFontFamilies { class MonoReal { fonts[] = {}; }; };"
                            "class CfgSurfaces {};");
  _log.Clear();
  InitEngine();
  ASSERT_NE(GEngine, nullptr);
  Engine *first = GEngine;
  InitEngine();
  EXPECT_EQ(GEngine, first);
  // The debug font's family is loaded under its resolved name, here without sizes.
  ASSERT_FALSE(GEngine->debugFontCopy.IsNull());
  EXPECT_STREQ(GEngine->debugFontCopy->GetName().Data(), "monoreal");
  EXPECT_EQ(GEngine->debugFontCopy->SizeCount(), 0);
  EXPECT_EQ(GEngine->GetFontCache().Size(), 1);
  EXPECT_EQ(_log.Transcript(), std::vector<std::string>{});
  DoneEngine();
  ExitGlobalConfig();
}

TEST_F(EngineTest, TextureSourceFactoriesLiveWithTheEngine) {
  InitGlobalConfig();
  InitEngine();
  EXPECT_EQ(SelectTextureSourceFactory("#(ai,1,1,1)point()"), ProceduralTextureSourceFactory());
  EXPECT_NE(ProceduralTextureSourceFactory(), nullptr);
  DoneEngine();
  EXPECT_EQ(SelectTextureSourceFactory("#(ai,1,1,1)point()"), nullptr);
  ExitGlobalConfig();
}

TEST_F(EngineTest, NonFatalReadErrorsAreReported) {
  InitGameFunctions();
  ASSERT_NE(GetFileServerFunctions(), nullptr);
  GetFileServerFunctions()->OnReadError(0x1f, "dta\\data.pbo", false);
  EXPECT_EQ(_log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Error 1f reading file 'dta\\data.pbo'"}));
  EXPECT_TRUE(_log.Lines(LogChannel::Fatal).empty());
  ExitGameFunctions();
  EXPECT_EQ(GetFileServerFunctions(), nullptr);
}

TEST(EngineDeathTest, FatalReadErrorExitsPrintingTheTextLiterally) {
  InitConfigStatics();
  AddStringtableItem(FindOrCreateStringtableContext("Global", 0, false), ReadErrorTextKey,
                     RefString("Cannot read %s (100%)"));
  FileServerGameFunctions functions;
  EXPECT_EXIT(functions.OnReadError(5, "x.pbo", true), ::testing::ExitedWithCode(1),
              "Cannot read %s \\(100%\\)");
  ClearStringtables();
}

TEST_F(EngineTest, SoundStubsOnlyReport) {
  EXPECT_EQ(SoundLibraryStubs::alGetError(), 0);
  EXPECT_EQ(_log.Lines(LogChannel::Debug),
            (std::vector<std::string>{
                "OAL API function was called, which should not happen on this platform!"}));
  EXPECT_EQ(SoundLibraryStubs::alcOpenDevice(nullptr), nullptr);
  int32_t value = 42;
  SoundLibraryStubs::alGetSourcei(1, 0x1010, &value);
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(SoundLibraryStubs::alIsExtensionPresent("EAX4.0"));
  EXPECT_EQ(_log.Count(LogChannel::Debug), 4u);
}

TEST_F(EngineTest, DefaultSceneProperties) {
  EngineDummy engine;
  EngineSceneProperties *properties = engine.GetSceneProperties();
  ASSERT_EQ(properties, DefaultSceneProperties());
  float a, b, c;
  properties->GetWaveScales(&a, &b, &c);
  EXPECT_FLOAT_EQ(a, 0.02f);
  EXPECT_FLOAT_EQ(c, 0.5f);
  EngineSceneProperties::FogCoefficients fog = properties->GetFogCoefficients(250.0f);
  uint32_t bits;
  memcpy(&bits, &fog.a, 4);
  EXPECT_EQ(bits, 0xBA238886u);
  EXPECT_FLOAT_EQ(fog.c, 250.0f);
  int32_t words[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(properties->GetFogRanges(words), 0);
  EXPECT_EQ(words[7], 0);
}

} // namespace
