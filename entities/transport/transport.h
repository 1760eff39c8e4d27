// `Transport`, the crewed vehicle, and its type `TransportType`: the engine-off flag (set at
// construction), the fuel, and the default bodies of the pilot steps and vehicle queries that
// the aircraft, boats and ground vehicles override. Crew, turrets, the radio channel and the
// rest of the vehicle come with the crewed vehicles' own work. Main thread.
#pragma once

#include <cstdint>

#include "entities/armed/entity_ai.h"

class AIBrain;

class TransportType : public EntityAIType {
public:
  TransportType();
  explicit TransportType(const RefString &modelPath);
  ~TransportType() override;
};

class Transport : public EntityAIFull {
public:
  static const ClassToken Token;

  explicit Transport(LODShapeWithShadow *shape = nullptr, TransportType *type = nullptr,
                     const ObjectIds &ids = ObjectIds{}, bool ownVisualState = true);
  ~Transport() override;

  int32_t GetObjectSize() const override { return int32_t(sizeof(Transport)); }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || EntityAIFull::IsKindOf(token);
  }

  // The vehicle's fuel.
  float GetFuel() const override { return fuel; }
  // True while the engine-off flag is clear.
  virtual bool EngineIsOn() const { return !engineOff; }
  virtual bool EngineIsRunning() const { return !engineOff; }
  virtual float GetRotorSpeed() const { return 0.0f; }
  virtual float GetMainRotor() const { return 0.0f; }
  virtual float GetTurnIndicator() const { return 0.0f; }

  // The pilot steps, one of which the crew step calls each frame: a living AI driver, a player
  // driver whose inputs are read, a player driver whose inputs are not read, no driver able to
  // drive. Nothing here.
  virtual void AIPilotStep(AIBrain *unit, float deltaT) { (void)unit, (void)deltaT; }
  virtual void PlayerPilotStep(AIBrain *unit, float deltaT) { (void)unit, (void)deltaT; }
  virtual void HoldPilotStep(AIBrain *unit, float deltaT) { (void)unit, (void)deltaT; }
  virtual void NoPilotStep(float deltaT) { (void)deltaT; }

protected:
  // The vehicle's fuel. Kept here until the transport's visual state carries it.
  float fuel = 0;
  bool engineOff = true;
};
