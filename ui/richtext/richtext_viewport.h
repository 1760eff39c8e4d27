// What structured text draws through and how it names pictures: the drawing interface of
// user-interface controls and the texture path of a picture name. Fonts, textures, text
// measuring and the UI area come from the engine (engine/engine.h). Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"

struct Draw2DParametersExt;
struct Rect;
struct TextDrawAttr;

// The drawing interface of user-interface controls; this one draws nothing. Positions and
// rectangles are pixels.
class UIViewport {
public:
  virtual ~UIViewport() = default;
  virtual void DrawText(float x, float y, const Rect &clip, const TextDrawAttr &attr,
                        const char *text);
  // The second text form.
  virtual void DrawTextAlt(float x, float y, const Rect &clip, const TextDrawAttr &attr,
                           const char *text);
  virtual void Draw2D(const Draw2DParametersExt &params, const Rect &rect, const Rect &clip);
  virtual void Draw2DNoClip(const Draw2DParametersExt &params, const Rect &rect);
  virtual void DrawLine(float x1, float y1, float x2, float y2, uint32_t color1, uint32_t color2,
                        const Rect &clip, int32_t width);
  virtual void DrawLineNoClip(float x1, float y1, float x2, float y2, uint32_t color1,
                              uint32_t color2, float width);
};

// The texture path of a picture name: the name itself. An absolute name, a drive prefix or a
// ".." part gives the null text (the picture is then missing).
RefString FindPicture(const char *name);
