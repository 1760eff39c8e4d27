// A texture reference of a section or material stage that can show one frame of an animated
// texture. Owned by its section or stage; main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

class Texture;

// The frame count of an animated texture; 0 for a still one. Seam of the animated textures:
// the texture bank has none yet, so every texture answers 0 and slots never change. Replaced
// by the texture bank's animated textures, which install their answers below.
int32_t AnimatedTextureFrameCount(const Texture *texture);
// The texture that shows frame k of an animated texture (the texture itself until animated
// textures exist).
Texture *AnimatedTextureFrameOf(Texture *texture, int32_t frame);

// The answers of the animated textures; null functions keep the answers above.
struct AnimatedTextureFrames {
  int32_t (*frameCount)(const Texture *texture) = nullptr;
  Texture *(*frameOf)(Texture *texture, int32_t frame) = nullptr;
};
void SetAnimatedTextureFrames(const AnimatedTextureFrames &frames);

class AnimatedTextureSlot {
public:
  AnimatedTextureSlot();
  ~AnimatedTextureSlot();
  AnimatedTextureSlot(const AnimatedTextureSlot &) = delete;
  AnimatedTextureSlot &operator=(const AnimatedTextureSlot &) = delete;

  Texture *Get() const { return _texture; }
  // The texture, and the animation it belongs to when it is a frame of one.
  void Set(Texture *texture);
  // Shows the frame of the phase (0..1) when the slot holds an animated texture of at least
  // two frames; nothing otherwise.
  void SetPhase(float phase);

private:
  Ref<Texture> _animation;
  Ref<Texture> _texture;
};
