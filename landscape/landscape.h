// The landscape: the one terrain grid with its objects. Stand-in until the terrain subsystem:
// only the reset of objects that the mission directories call, with no behaviour. Main thread.
#pragma once

class Landscape {
public:
  Landscape() = default;
  virtual ~Landscape() = default;
  Landscape(const Landscape &) = delete;
  Landscape &operator=(const Landscape &) = delete;

  // Resets the landscape's objects for a new mission.
  virtual void ResetObjects() {}
};

// The one landscape, or null while none exists.
extern Landscape *GLandscape;
