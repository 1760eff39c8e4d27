// The interface of a title effect: something shown over the whole screen for a while (a text,
// a colour fade, a resource display or a model). The World holds one title effect and one cut
// effect per layer and steps them; the effects themselves live in engine/titles. Counted
// objects with self-clearing links. Main thread only.
#pragma once

#include "core/containers/link.h"

class TitleEffect : public RemoveLinks {
public:
  // Draws the effect (only where the world is drawn).
  virtual void Draw() {}
  // Advances the effect by dt seconds.
  virtual void Simulate(float dt) { (void)dt; }
  // Ends the hold; t >= 0 also sets the fade-out length.
  virtual void FadeOut(float t) { (void)t; }
  // Keeps the effect on for at least t more seconds.
  virtual void Prolong(float t) { (void)t; }
  // Every part the effect draws is loaded (asking starts the loading).
  virtual bool IsReady() { return true; }
  virtual bool IsTerminated() const { return true; }
  virtual bool IsFullStrength() const { return true; }
};
