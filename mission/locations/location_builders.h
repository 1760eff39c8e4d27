// The builders of static locations as the world loader calls them: one for each class of a
// world's "Names" (a named place) and one for each summit point of the world file or the height
// grid. The caller adds the result to the landscape's index. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

class Location;
class ParamEntry;
class Vector3;

// The place of entry j of the N entries of "Names": "position" (x, z; height 0) and "name" are
// reported by the configuration when missing and read as empty; "type" defaults to "Name",
// "radiusA", "radiusB" and "angle" (degrees, brought into one turn) to 0; "speech" and the
// classes of "SpeechVariants" (the first of a name kept) give the speech. The importance is the
// type's plus (N - j) / N. Null for an entry that is not a class.
Ref<Location> MakeNamedLocation(const ParamEntry &entry, int32_t j, int32_t count);
// A summit of type "Mount" at the point, a and b 0, its importance the point's height.
Ref<Location> MakeMountLocation(const Vector3 &point);
