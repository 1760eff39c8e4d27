// Animation sources: what supplies the value (phase) that drives one configured animation of
// an animated object: the game time, the three hands of the clock, a member function of the
// animated object, or the sources of entity and vehicle types built on the same interface. A
// type that animates models (`AnimatedType`) makes one source per animation of its holder and
// computes the bone matrices of a level from them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/auto_array.h"
#include "core/containers/ref_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"
#include "core/math/matrix3.h"

class AnimationHolder;
class AnimationType;
class LODShape;

// The objects whose animations sources drive (entities, magazine slots, animated controls).
class Animated {
public:
  virtual ~Animated() = default;
};

// One value of an animated object.
class AnimatedMemberFunc0 {
public:
  virtual ~AnimatedMemberFunc0() = default;
  virtual float operator()(Animated *animated) const = 0;
};

// A member function of class T returning the value (T derives from Animated).
template <class T, class Result = float, class Base = Animated,
          class Interface = AnimatedMemberFunc0>
class MembFunc0 : public Interface {
public:
  using Function = Result (T::*)();
  explicit MembFunc0(Function function) : _function(function) {}
  Result operator()(Base *animated) const override {
    return (static_cast<T *>(animated)->*_function)();
  }

private:
  Function _function;
};

class AnimationSource : public RefCount {
public:
  AnimationSource() = default;
  explicit AnimationSource(const SharedString &sourceName) : name(sourceName) {}
  ~AnimationSource() override = default;

  // Puts the source's state kept in the object to its start.
  virtual void InitState(Animated *animated) { (void)animated; }
  virtual float GetPhase(Animated *animated) const = 0;
  // The value to move towards.
  virtual void SetPhaseWanted(Animated *animated, float value) = 0;
  // The object's state entry the source reads; -1 for none.
  virtual int32_t GetStateIndex() const { return -1; }
  // Advances the source's own state; true while the value still changes.
  virtual bool Simulate(Animated *animated, float deltaT) {
    (void)animated, (void)deltaT;
    return false;
  }
  // The animation's transform in the level for the current value.
  virtual Matrix4P GetTransform(const AnimationType &type, Animated *animated, int32_t level) const;

  // The name the source was made for (empty for member-function sources).
  SharedString name;
};

// The world's game time in seconds.
class AnimationSourceTime : public AnimationSource {
public:
  using AnimationSource::AnimationSource;
  float GetPhase(Animated *animated) const override;
  void SetPhaseWanted(Animated *, float) override {}
};

// The hour hand on a 12-hour dial: 0 at 00:00 and 12:00, 0.5 at 06:00 and 18:00.
class AnimationSourceClockHour : public AnimationSource {
public:
  using AnimationSource::AnimationSource;
  float GetPhase(Animated *animated) const override;
  void SetPhaseWanted(Animated *, float) override {}
};

// The minute hand: 0 .. 1 over each hour.
class AnimationSourceClockMinute : public AnimationSource {
public:
  using AnimationSource::AnimationSource;
  float GetPhase(Animated *animated) const override;
  void SetPhaseWanted(Animated *, float) override {}
};

// The second hand in whole steps of 1/60.
class AnimationSourceClockSecond : public AnimationSource {
public:
  using AnimationSource::AnimationSource;
  float GetPhase(Animated *animated) const override;
  void SetPhaseWanted(Animated *, float) override {}
};

// The value of a member function of the object.
class AnimationSourceMemberFunc : public AnimationSource {
public:
  // A new source without name owning the function object.
  static AnimationSourceMemberFunc *Create(AnimatedMemberFunc0 *function);
  float GetPhase(Animated *animated) const override;
  void SetPhaseWanted(Animated *, float) override {}

private:
  explicit AnimationSourceMemberFunc(AnimatedMemberFunc0 *function) : _function(function) {}
  std::unique_ptr<AnimatedMemberFunc0> _function;
};

// A type whose objects are animated: it names the sources.
class AnimatedType {
public:
  virtual ~AnimatedType() = default;
  // "time", "clockHour", "clockMinute", "clockSecond" (compared without case) make their
  // source, named as written; any other name gives null. Types override it with their own
  // names and fall back to this one.
  virtual AnimationSource *CreateAnimationSource(const AnimationType *type,
                                                 const SharedString &name);
};

using AnimationSources = RefArray<AnimationSource>;

// One source per animation of the holder, made by the type from the animation's "source"
// ("user" without one; null when the type knows no such name). The companion word, when
// given, is reset.
void InitAnimationSources(AnimationSources &sources, AnimatedType &type,
                          const AnimationHolder &holder, int32_t *companion = nullptr);
// The first source of that name (without case), -1 when none.
int32_t FindAnimationSource(const AnimationSources &sources, const char *name);
// The bone matrices of one level: per bone of the level (skeleton order of its list) the
// product of its animations' transforms (a later one acts after an earlier one), then the
// parent's matrix on the left; written to each of the bone's matrices in the level. A parent
// not computed in the same call counts as the identity, an animation without source as no
// motion. Unchanged when the holder has no animations. Always true.
bool AnimateSkeleton(const AnimationSources &sources, AutoArray<Matrix4P> &matrices,
                     const LODShape *shape, int32_t level, Animated *animated,
                     const AnimationHolder &holder);

// The world's game time in milliseconds as the time source reads it. The world simulation
// installs its counter at start-up; until then the time reads 0.
using AnimationGameTimeFunction = int32_t (*)();
void SetAnimationGameTime(AnimationGameTimeFunction function);
