// Location types: the shared records of "CfgLocationTypes" that decide how the map draws a
// location and give it its default importance, and the one bank that finds them again by name.
// The bank holds weak links only: a type lives while locations (or a script's temporary list)
// hold it, and its slot turns dead when it goes. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/llink.h"
#include "core/containers/ref_string.h"

class Font;
class Texture;
struct EnumName;

// The draw styles of location types.
enum LocationDrawStyle : int32_t {
  LocationDrawIcon = 0,
  LocationDrawArea = 1,
  LocationDrawMount = 2,
  LocationDrawName = 3,
};

// "Icon" 0, "Area" 1, "Mount" 2, "Name" 3, then the end row.
const EnumName *GetLocationDrawStyleNames();
// The draw style of the name (ASCII case folded); INT32_MIN for a name the table lacks.
int32_t GetLocationDrawStyle(const char *name);

class LocationType : public RemoveLLinks {
public:
  // Reads the class of the name in the global configuration's "CfgLocationTypes". Every missing
  // key but "importance" gets the configuration's "No entry" line and its empty value; the type
  // is made all the same.
  explicit LocationType(const char *name);
  ~LocationType() override;
  LocationType(const LocationType &) = delete;
  LocationType &operator=(const LocationType &) = delete;

  // The class name; null for an empty name.
  RefString name;
  // A `LocationDrawStyle`, or INT32_MIN for an unknown "drawStyle" (never drawn).
  int32_t drawStyle = 0;
  Ref<Texture> texture;
  // Packed ARGB.
  uint32_t color = 0xFFFFFFFF;
  // Icon size; 1 for the Area style.
  float size = 0;
  Ref<Font> font;
  float textSize = 0;
  // Default importance of the type's locations; 0 when the class has none.
  float importance = 0;
  // Text shadow mode of the map's text drawing.
  int32_t shadow = 0;
};

class LocationTypeBank {
public:
  LocationTypeBank() = default;
  ~LocationTypeBank();
  LocationTypeBank(const LocationTypeBank &) = delete;
  LocationTypeBank &operator=(const LocationTypeBank &) = delete;

  // The first live type whose name equals the text (ASCII case folded); null when none.
  LocationType *Find(const char *name) const;
  // A new type read from the configuration, entered in the first dead slot (else appended).
  Ref<LocationType> New(const char *name);
  // Find, else New: a type's class is read once while the type lives.
  Ref<LocationType> FindOrCreate(const char *name);

  // Slots, live and dead (for tests and diagnostics).
  int32_t SlotCount() const { return _types.Size(); }
  LocationType *Slot(int32_t index) const { return _types[index].GetLink(); }
  // Drops every link (the types live on while held).
  void Clear() { _types.Clear(); }

private:
  LLinkArray<LocationType> _types;
};

// The one bank: made by the explicit init of start-up (a second call does nothing) and emptied
// and freed by the exit.
void InitLocationTypeBank();
void ExitLocationTypeBank();
// The bank; InitLocationTypeBank must have run.
LocationTypeBank &GetLocationTypeBank();
