// The engine's vertex buffer of a model level: made by the drawing path, which the server
// never takes, so a level on the server holds none. Main thread only.
#pragma once

#include "core/containers/ref_count.h"

class VertexTable;

class EngineVertexBuffer : public RefCount {
public:
  // The table that held this buffer lets it go.
  virtual void OnTableDetached(VertexTable *table) { (void)table; }
};

// Hands a buffer a level drops back to the engine. Stand-in until the engine's drawing path
// gets its vertex buffers (Engine::DropVertexBuffer of the drawing subsystem): the dummy
// engine never makes one, so there is nothing to take back.
inline void DropVertexBufferToEngine(EngineVertexBuffer *buffer) { (void)buffer; }
