// How an object is attached to an entity: nine 32-bit words that the entity classes give their
// meaning and store; plain objects only hand out the shared default (all zero). Plain value.
#pragma once

#include <cstdint>

struct AttachParams {
  int32_t words[9] = {};
};
