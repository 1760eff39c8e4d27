#include "engine/shape/animated_texture_slot.h"

#include "engine/shape/interval_set.h"
#include "engine/texture.h"

namespace {

AnimatedTextureFrames Frames;

} // namespace

void SetAnimatedTextureFrames(const AnimatedTextureFrames &frames) { Frames = frames; }

int32_t AnimatedTextureFrameCount(const Texture *texture) {
  return Frames.frameCount != nullptr ? Frames.frameCount(texture) : 0;
}

Texture *AnimatedTextureFrameOf(Texture *texture, int32_t frame) {
  return Frames.frameOf != nullptr ? Frames.frameOf(texture, frame) : texture;
}

AnimatedTextureSlot::AnimatedTextureSlot() = default;

AnimatedTextureSlot::~AnimatedTextureSlot() = default;

void AnimatedTextureSlot::Set(Texture *texture) {
  _texture = texture;
  _animation = texture;
}

void AnimatedTextureSlot::SetPhase(float phase) {
  const int32_t frame = AnimatedTextureFrame(AnimatedTextureFrameCount(_animation), phase);
  if (frame < 0)
    return;
  _texture = AnimatedTextureFrameOf(_animation, frame);
}
