// The engine's vertex buffer of a model level: made by the drawing path, which the server
// never takes, so a level on the server holds none. Main thread only.
#pragma once

#include "core/containers/ref_count.h"

class VertexTable;

class EngineVertexBuffer : public RefCount {
public:
  // Whether the engine's copy of the geometry can be drawn now.
  virtual bool IsReady() const { return true; }
  // The table that held this buffer lets it go.
  virtual void OnTableDetached(VertexTable *table) { (void)table; }
};
