#include "network/messages/network_message_format.h"

NetworkMessageFormatBase::~NetworkMessageFormatBase() = default;

void NetworkMessageFormatBase::SetItemOffset(const char *name,
                                             const NetworkMessageItemMember &member) {
  for (NetworkMessageFormatItem &item : _items) {
    if (StrCmpI(item.name, name) != 0)
      continue;
    // Only the first item of the name is considered; it binds only to a member of its own
    // storage type (and nested type id), so a value never lands in a member of another shape.
    if (item.defValue.GetType() != member.type)
      return;
    if (IsNestedDataType(member.type)) {
      const auto *nested = static_cast<const int32_t *>(item.defValue.GetStorage());
      if (nested == nullptr || *nested != member.nestedType)
        return;
    }
    item.member = member;
    return;
  }
}

void NetworkMessageFormatBase::Clear() { _items.Clear(); }

void NetworkMessageFormatBase::ResizeItems(int32_t count) { _items.Resize(count); }

int32_t NetworkMessageFormat::Add(const char *name, NetworkDataType type,
                                  NetworkCompression compression) {
  const int32_t index = _items.Append();
  NetworkMessageFormatItem &item = _items[index];
  item.name = RefString(name);
  item.defValue.SetType(type, compression);
  return index;
}
