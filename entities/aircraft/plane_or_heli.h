// `PlaneOrHeli`: the common base of airplanes and helicopters. The aircraft base's members and
// operations come with its own work; here is the one default body its classes inherit. Main
// thread.
#pragma once

#include "entities/transport/transport.h"

class PlaneOrHeli : public Transport {
public:
  static const ClassToken Token;

  explicit PlaneOrHeli(LODShapeWithShadow *shape = nullptr, TransportType *type = nullptr,
                       const ObjectIds &ids = ObjectIds{}, bool ownVisualState = true);
  ~PlaneOrHeli() override;

  int32_t GetObjectSize() const override { return int32_t(sizeof(PlaneOrHeli)); }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || Transport::IsKindOf(token);
  }

  // The stop position (landing, getting in or out) changed; nothing here.
  virtual void StopPositionChanged() {}
};
