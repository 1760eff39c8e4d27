// UI-area metrics, the conversions between screen pixels, UI-area pixels and UI units, and the
// base bodies of the 2D drawing operations (real conversions ending in the engine's
// primitives).
#include <cmath>

#include "engine/engine.h"

const Rect NoClipRect{-1000000.0f, -1000000.0f, 2000000.0f, 2000000.0f};
const Rect FullScreenClipRect{0.0f, 0.0f, 1000000.0f, 1000000.0f};
const Rect TextNoClipRect{-1000.0f, -1000.0f, 2000.0f, 2000.0f};

namespace {

// Into UI units: an empty area gives 0 rather than a division by zero.
float ToUnits(float pixels, float size) { return size != 0.0f ? pixels / size : 0.0f; }

} // namespace

void Draw2DParameters::Init() {
  flags = 0x8C108;
  uTL = 0;
  vTL = 0;
  uBR = 1;
  vBR = 1;
}

void Draw2DParametersExt::Init() {
  flags = 0x8C108;
  uTL = 0, vTL = 0;
  uTR = 1, vTR = 0;
  uBL = 0, vBL = 1;
  uBR = 1, vBR = 1;
}

int Engine::UIAreaWidth() {
  return EngineRound(static_cast<float>(Get2DWidth()) * (uiBottomRightX - uiTopLeftX));
}

int Engine::UIAreaHeight() {
  return EngineRound(static_cast<float>(Get2DHeight()) * (uiBottomRightY - uiTopLeftY));
}

int Engine::UIAreaLeft() { return EngineRound(uiTopLeftX * static_cast<float>(Get2DWidth())); }

int Engine::UIAreaTop() { return EngineRound(uiTopLeftY * static_cast<float>(Get2DHeight())); }

void Engine::AreaToPixelPoint(float &outX, float &outY, float x, float y) {
  outX = x + static_cast<float>(UIAreaLeft());
  outY = y + static_cast<float>(UIAreaTop());
}

void Engine::UIToPixelPos(float &outX, float &outY, float x, float y) {
  outX = static_cast<float>(UIAreaLeft()) + static_cast<float>(UIAreaWidth()) * x;
  outY = static_cast<float>(UIAreaTop()) + static_cast<float>(UIAreaHeight()) * y;
}

void Engine::PixelToAreaPoint(float &outX, float &outY, float x, float y) {
  outX = x - static_cast<float>(UIAreaLeft());
  outY = y - static_cast<float>(UIAreaTop());
}

void Engine::PixelToUIPos(float &outX, float &outY, float x, float y) {
  outX = ToUnits(x - static_cast<float>(UIAreaLeft()), static_cast<float>(UIAreaWidth()));
  outY = ToUnits(y - static_cast<float>(UIAreaTop()), static_cast<float>(UIAreaHeight()));
}

void Engine::UIToPixelPoint(Rect &out, const Rect &rect) {
  out = Rect{rect.x + static_cast<float>(UIAreaLeft()), rect.y + static_cast<float>(UIAreaTop()),
             rect.w, rect.h};
}

void Engine::UIToPixelRect(Rect &out, const Rect &rect) {
  float w = static_cast<float>(UIAreaWidth());
  float h = static_cast<float>(UIAreaHeight());
  out = Rect{static_cast<float>(UIAreaLeft()) + w * rect.x,
             static_cast<float>(UIAreaTop()) + h * rect.y, w * rect.w, h * rect.h};
}

void Engine::PixelToAreaRect(Rect &out, const Rect &rect) {
  out = Rect{rect.x - static_cast<float>(UIAreaLeft()), rect.y - static_cast<float>(UIAreaTop()),
             rect.w, rect.h};
}

void Engine::PixelToUIRect(Rect &out, const Rect &rect) {
  float w = static_cast<float>(UIAreaWidth());
  float h = static_cast<float>(UIAreaHeight());
  out = Rect{ToUnits(rect.x - static_cast<float>(UIAreaLeft()), w),
             ToUnits(rect.y - static_cast<float>(UIAreaTop()), h), ToUnits(rect.w, w),
             ToUnits(rect.h, h)};
}

void Engine::AreaToPixelBox(Box2D &out, const Box2D &box) {
  float l = static_cast<float>(UIAreaLeft());
  float t = static_cast<float>(UIAreaTop());
  out = Box2D{box.x0 + l, box.y0 + t, box.x1 + l, box.y1 + t};
}

void Engine::UIToPixelBox(Box2D &out, const Box2D &box) {
  float l = static_cast<float>(UIAreaLeft());
  float t = static_cast<float>(UIAreaTop());
  float w = static_cast<float>(UIAreaWidth());
  float h = static_cast<float>(UIAreaHeight());
  out = Box2D{w * box.x0 + l, h * box.y0 + t, w * box.x1 + l, h * box.y1 + t};
}

void Engine::PixelToAreaBox(Box2D &out, const Box2D &box) {
  float l = static_cast<float>(UIAreaLeft());
  float t = static_cast<float>(UIAreaTop());
  out = Box2D{box.x0 - l, box.y0 - t, box.x1 - l, box.y1 - t};
}

void Engine::PixelToUIBox(Box2D &out, const Box2D &box) {
  float l = static_cast<float>(UIAreaLeft());
  float t = static_cast<float>(UIAreaTop());
  float w = static_cast<float>(UIAreaWidth());
  float h = static_cast<float>(UIAreaHeight());
  out = Box2D{ToUnits(box.x0 - l, w), ToUnits(box.y0 - t, h), ToUnits(box.x1 - l, w),
              ToUnits(box.y1 - t, h)};
}

float Engine::SnapToPixel(float value) { return static_cast<float>(EngineRound(value)) + 0.5f; }

void Engine::SnapPointToPixel(float &x, float &y) {
  x = SnapToPixel(x);
  y = SnapToPixel(y);
}

void Engine::SnapPointToPixel(Rect &rect) { SnapPointToPixel(rect.x, rect.y); }

void Engine::SnapYToPixel(float &y) { y = SnapToPixel(y); }

void Engine::SnapValueToPixel(float &value) { value = SnapToPixel(value); }

// ---- 2D drawing ------------------------------------------------------------------------------

void Engine::Draw2D(const Draw2DParameters &pars, const Rect &rect, const Rect &clip) {
  Draw2DParametersExt ext;
  ext.colorTL = pars.colorTL;
  ext.colorTR = pars.colorTR;
  ext.colorBL = pars.colorBL;
  ext.colorBR = pars.colorBR;
  ext.flags = pars.flags;
  ext.mip = pars.mip;
  ext.uTL = pars.uTL, ext.vTL = pars.vTL;
  ext.uTR = pars.uBR, ext.vTR = pars.vTL;
  ext.uBL = pars.uTL, ext.vBL = pars.vBR;
  ext.uBR = pars.uBR, ext.vBR = pars.vBR;
  Draw2DExt(ext, rect, clip);
}

void Engine::Draw2DNoTexture(const Draw2DNoTextureParameters &pars, const Rect &rect,
                             const Rect &clip) {
  Draw2DParametersExt ext;
  ext.Init();
  ext.colorTL = pars.colorTL;
  ext.colorTR = pars.colorTR;
  ext.colorBL = pars.colorBL;
  ext.colorBR = pars.colorBR;
  ext.flags = pars.flags;
  ext.mip = MipInfo{nullptr, 0};
  Draw2DExt(ext, rect, clip);
}

void Engine::Draw2DUI(const Draw2DParameters &pars, const Rect &rect, const Rect &clip) {
  Rect pixelRect, pixelClip;
  UIToPixelRect(pixelRect, rect);
  UIToPixelRect(pixelClip, clip);
  Draw2D(pars, pixelRect, pixelClip);
}

void Engine::Draw2DExtUI(const Draw2DParametersExt &pars, const Rect &rect, const Rect &clip) {
  Rect pixelRect, pixelClip;
  UIToPixelRect(pixelRect, rect);
  UIToPixelRect(pixelClip, clip);
  Draw2DExt(pars, pixelRect, pixelClip);
}

void Engine::Draw2DNoTextureUI(const Draw2DNoTextureParameters &pars, const Rect &rect,
                               const Rect &clip) {
  Rect pixelRect, pixelClip;
  UIToPixelRect(pixelRect, rect);
  UIToPixelRect(pixelClip, clip);
  Draw2DNoTexture(pars, pixelRect, pixelClip);
}

void Engine::FillScreen(PackedColor color) {
  Draw2DParameters pars;
  pars.SetColor(color);
  pars.flags = 0x82108;
  pars.mip = NoTextureMip(100);
  pars.uTL = 0, pars.vTL = 0, pars.uBR = 1, pars.vBR = 1;
  Rect rect{0.0f, 0.0f, static_cast<float>(Get2DWidth()), static_cast<float>(Get2DHeight())};
  Draw2D(pars, rect, FullScreenClipRect);
}

void Engine::FillScreenAlpha(PackedColor color, float alpha) {
  int32_t a = EngineRound(alpha * 255.0f);
  if (a <= 0)
    return;
  if (a > 255)
    a = 255;
  FillScreen((static_cast<uint32_t>(a) << 24) | (color & 0x00FFFFFF));
}

void Engine::DrawPolyTextured(const MipInfo &mip, const Vertex2D *vertices, int count,
                              const Rect &clip, int flags) {
  PrepareTriangles(mip, flags);
  DrawPoly(vertices, count, clip);
}

void Engine::DrawPolyMapTextured(const MipInfo &mip, const Vertex2D *vertices, int count,
                                 const Rect &clip, int flags) {
  PrepareTriangles(mip, flags);
  DrawPolyMap(vertices, count, clip);
}

void Engine::DrawLines(const Line2DEntry *lines, int count, const Rect &clip) {
  if (count <= 0)
    return;
  PrepareLines();
  for (int i = 0; i < count; ++i)
    DrawLine(lines[i].line, lines[i].colorStart, lines[i].colorEnd, clip);
}

void Engine::DrawLinesArea(const Line2DEntry *lines, int count, const Rect &clip) {
  if (count <= 0)
    return;
  PrepareLines();
  Rect pixelClip;
  UIToPixelPoint(pixelClip, clip);
  for (int i = 0; i < count; ++i) {
    Box2D line;
    AreaToPixelBox(line, lines[i].line);
    DrawLine(line, lines[i].colorStart, lines[i].colorEnd, pixelClip);
  }
}

void Engine::DrawLineUI(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                        const Rect &clip) {
  Box2D pixelLine;
  Rect pixelClip;
  UIToPixelBox(pixelLine, line);
  UIToPixelRect(pixelClip, clip);
  DrawLine(pixelLine, colorStart, colorEnd, pixelClip);
}

void Engine::DrawLinePixelArea(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                               const Rect &clip) {
  Box2D areaLine;
  Rect areaClip;
  PixelToAreaBox(areaLine, line);
  PixelToAreaRect(areaClip, clip);
  DrawLine(areaLine, colorStart, colorEnd, areaClip);
}

void Engine::DrawLinePrepared(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                              const Rect &clip) {
  PrepareLines();
  DrawLine(line, colorStart, colorEnd, clip);
}

void Engine::DrawLineUIPrepared(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                                const Rect &clip) {
  PrepareLines();
  DrawLineUI(line, colorStart, colorEnd, clip);
}

void Engine::DrawLinePixelAreaPrepared(const Box2D &line, PackedColor colorStart,
                                       PackedColor colorEnd, const Rect &clip) {
  PrepareLines();
  DrawLinePixelArea(line, colorStart, colorEnd, clip);
}
