// Fonts as far as the engine interface names them: the font identifier that configuration
// lookups produce and the counted font object. Loading font files and their sizes comes with
// the font subsystem; until then the engine loads no font. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

// The font class name to load and the number of the language it was chosen for (9 English).
struct FontID {
  RefString name;
  int32_t langID = 9;
};

// A font family, shared by count.
class Font : public RefCount {
public:
  explicit Font(const FontID &id) : _id(id) {}
  const RefString &GetName() const { return _id.name; }
  int32_t GetLangID() const { return _id.langID; }

private:
  FontID _id;
};
