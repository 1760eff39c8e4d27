#include "network/payload/family_test_table.h"

#include <gtest/gtest.h>

#include "network/messages/network_message_format.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"

namespace testkit {

namespace {

std::string ItemLine(const char *name, int32_t type, int32_t compression) {
  return std::string(name != nullptr ? name : "") + " " + std::to_string(type) + " " +
         std::to_string(compression) + "\n";
}

} // namespace

Ref<NetworkMessage> EncodeDecode(NetworkComponent &component, NetworkMessage *message,
                                 int32_t type) {
  const NetworkMessageFormatBase &format = *MessageFormats[type];
  NetworkMessageRaw out;
  if (!component.EncodeMessageItems(out, message, format)) {
    ADD_FAILURE() << "encoding type " << type;
    return Ref<NetworkMessage>();
  }
  Ref<NetworkMessage> decoded = CreateNetworkMessage(type);
  NetworkMessageRaw in(out.GetData(), out.GetSize());
  if (!component.DecodeMessageItems(decoded.GetRef(), in, format, type)) {
    ADD_FAILURE() << "decoding type " << type;
    return Ref<NetworkMessage>();
  }
  EXPECT_EQ(in.GetPos(), out.GetSize()) << "every encoded byte is read back";
  return decoded;
}

void CheckFamilyTable(NetworkComponent &component, const std::vector<FamilyRow> &rows) {
  for (const FamilyRow &row : rows) {
    SCOPED_TRACE(testing::Message() << "type " << row.type);
    std::string golden;
    for (const GoldenItem &item : row.items)
      golden += ItemLine(item.name, item.type, item.compression);
    std::string own;
    const NetworkMessageFormatBase &format = *MessageFormats[row.type];
    for (int32_t i = 0; i < format.NItems(); ++i) {
      const NetworkMessageFormatItem &item = format.GetItem(i);
      own += ItemLine(item.name.Data(), item.defValue.GetType(), item.defValue.GetCompression());
    }
    EXPECT_EQ(own, golden);
    if (row.roundTrip)
      row.roundTrip(component);
  }
}

} // namespace testkit
