// Message items of `netprobe` as text: a value written in a step file goes into a message's
// member, a received member comes out as text for the probe's lines and its expectations. Works
// on any format (the probe's own or one received from a server) through the members its items
// are bound to. Main thread.
//
// Text forms by data type: bool "true"/"false" (also 1/0); int and time decimal (or 0x hex,
// up to 32 bits); int64 decimal; float as "%.9g"; string as it is; bytes as hex; vector "x,y,z";
// reference "creator:id"; arrays of those (and localized texts) with "," between elements;
// a localized text is its text. Other data types (orientations, nested messages, sentences,
// typed values, records) have no text form.
#pragma once

#include <cstdint>
#include <string>

class NetworkMessage;
class NetworkMessageFormatBase;
struct NetworkMessageFormatItem;

// The type id of a decimal id 0..272 or of a type name (A-Z folded); -1 otherwise.
int32_t ResolveMessageType(const std::string &text);
// The catalogue name of the type, "Type_%d" when it has none.
std::string MessageTypeText(int32_t type);

// The first item of that name (A-Z folded), or null.
const NetworkMessageFormatItem *FindFormatItem(const NetworkMessageFormatBase &format,
                                               const std::string &name);

// Writes the value into the item's member; false with `error` set when the item is unbound,
// its data type has no text form or the text does not read as that type.
bool SetItemFromText(NetworkMessage &message, const NetworkMessageFormatItem &item,
                     const std::string &text, std::string &error);
// The member's value as text (whole); false when the item is unbound or has no text form.
bool ItemToText(NetworkMessage &message, const NetworkMessageFormatItem &item, std::string &text);

// Sets every "name=value" of the list; false at the first failure, `error` naming the item.
bool SetItemsFromText(NetworkMessage &message, const NetworkMessageFormatBase &format,
                      const std::string *names, const std::string *values, size_t count,
                      std::string &error);

// True when the member holds the value the text names, compared in text form after the text
// went through the item's own type (so "1.50" equals 1.5); false also when the text does not
// read as that type.
bool ItemEquals(NetworkMessage &message, int32_t type, const NetworkMessageFormatItem &item,
                const std::string &text);

// One line for a received message: "<type> <name>" and " item=value" for every bound item with
// a text form, strings in quotes with '"', '\' and control bytes escaped, long values cut
// ("..." and the full length). A format message shows its index and item count only.
std::string MessageSummary(NetworkMessage &message, int32_t type,
                           const NetworkMessageFormatBase &format);
