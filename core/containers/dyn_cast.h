// Down-casts of class hierarchies that answer `IsKindOf` (world objects): each class taking
// part owns one static `ClassToken` named `Token`, and `IsKindOf` answers true for the tokens
// of the object's own class and of all its bases. One virtual call, no allocation; any thread.
#pragma once

#include <type_traits>

// Only the address of a token matters.
struct ClassToken {
  const char *className;
};

// The object as a Target when it is one (its IsKindOf accepts Target::Token), else null. Null
// gives null without a call.
template <class Target, class Source>
std::conditional_t<std::is_const_v<Source>, const Target, Target> *DynCast(Source *object) {
  if (object == nullptr)
    return nullptr;
  if (!object->IsKindOf(&Target::Token))
    return nullptr;
  return static_cast<std::conditional_t<std::is_const_v<Source>, const Target, Target> *>(object);
}
