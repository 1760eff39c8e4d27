// Message formats: the ordered items of one message type (name, default value with its data
// type and compression, and the member of the message class the item is bound to). The
// generic encoder and decoder walk a format item by item. A format owns its items' names and
// default storage. Built and bound on the main thread at start-up, read-only afterwards.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "network/messages/network_data_types.h"
#include "network/messages/network_simple_object.h"
#include "network/messages/network_typed_value.h"

class NetworkMessage;

// How an item reaches its member inside a message object: an accessor that answers the
// member's address in the given message, with the member's data type and, for the nested
// types 14 to 16, the nested message type id. Message classes have virtual functions, so a
// byte offset is not a portable form. A null accessor means unbound.
struct NetworkMessageItemMember {
  using Accessor = void *(*)(NetworkMessage &message);

  Accessor access = nullptr;
  NetworkDataType type = DataNone;
  int32_t nestedType = -1;

  bool IsBound() const { return access != nullptr; }
};

// One item of a format.
struct NetworkMessageFormatItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // Null for an item given an empty name.
  RefString name;
  // The item's data type, compression and default value (for 14 to 16: the nested type id).
  NetworkTypedValue defValue;
  NetworkMessageItemMember member;

  // Moves the item into the `MsgFormatItem` message of the context (name and a copy of the
  // default as its specs) or out of it (name, and the default a copy of the specs). 0.
  int32_t TransferMsg(NetworkMessageContext &context);
};

// The items of one message type, in format order; a client keeps the formats received from the
// server as objects of this class. A format is the payload of a format message (type id 1).
class NetworkMessageFormatBase : public NetworkSimpleObject {
public:
  NetworkMessageFormatBase() = default;
  NetworkMessageFormatBase(const NetworkMessageFormatBase &) = delete;
  NetworkMessageFormatBase &operator=(const NetworkMessageFormatBase &) = delete;
  ~NetworkMessageFormatBase() override;

  // 1: a format travels as a `MsgFormat` message.
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Sending: one `MsgFormatItem` per item into the message's "items" (the sender has set its
  // index). Receiving: the items are resized to the message's and take their names and
  // defaults from it, all unbound. A received message with an absent item, or with specs whose
  // data type is outside 0..24 (a default nothing can encode), is refused whole: -1 and the
  // format is left as it was. 0 on success.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t NItems() const { return _items.Size(); }
  // Unchecked: 0 <= index < NItems().
  NetworkMessageFormatItem &GetItem(int32_t index) { return _items[index]; }
  const NetworkMessageFormatItem &GetItem(int32_t index) const { return _items[index]; }

  // Binds the first item whose name equals `name` with A-Z folded, when its data type (and for
  // 14 to 16 its nested type id) is the member's; otherwise, and with no match, nothing changes
  // and nothing is logged.
  void SetItemOffset(const char *name, const NetworkMessageItemMember &member);
  // Destroys every item (default storage freed, name released); the format is empty after.
  void Clear();
  // Sets the item count; new items have no name, a default of type -1 without storage and no
  // member; items cut off are destroyed. For formats read from a format message.
  void ResizeItems(int32_t count);

protected:
  AutoArray<NetworkMessageFormatItem> _items;
};

// The format of a message type as this program defines it, built once by its builder.
class NetworkMessageFormat : public NetworkMessageFormatBase {
public:
  // Appends an unbound item (an empty name gives the null name) whose default has the data
  // type and compression but no storage yet; answers its index.
  int32_t Add(const char *name, NetworkDataType type, NetworkCompression compression);
};
