// Message items as text for `netprobe` (see netprobe_items.h).
#include "tools/netprobe/netprobe_items.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_data_types.h"
#include "network/messages/network_id.h"
#include "network/messages/network_message.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_registry.h"

namespace {

// Longest string and most array elements a summary shows whole.
constexpr size_t SummaryTextLimit = 80;
constexpr size_t SummaryBytesLimit = 32;

template <class Value> Value &As(void *value) { return *static_cast<Value *>(value); }

std::vector<std::string> SplitList(const std::string &text) {
  std::vector<std::string> parts;
  if (text.empty())
    return parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos)
      return parts;
    start = comma + 1;
  }
}

bool ReadBool(const std::string &text, bool &out) {
  if (text == "true" || text == "1") {
    out = true;
    return true;
  }
  if (text == "false" || text == "0") {
    out = false;
    return true;
  }
  return false;
}

// Decimal (signed) or "0x" hex; anything up to 32 bits, unsigned values wrap.
bool ReadInt(const std::string &text, int32_t &out) {
  if (text.empty() || text.size() > 24 || text[0] == ' ' || text[0] == '+')
    return false;
  char *end = nullptr;
  errno = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const unsigned long long value = std::strtoull(text.c_str() + 2, &end, 16);
    if (errno != 0 || *end != 0 || value > 0xFFFFFFFFull || text[2] == '-' || text[2] == ' ')
      return false;
    out = int32_t(uint32_t(value));
    return true;
  }
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != 0 || value < INT32_MIN ||
      value > int64_t(UINT32_MAX))
    return false;
  out = int32_t(uint32_t(value));
  return true;
}

bool ReadInt64(const std::string &text, int64_t &out) {
  if (text.empty() || text.size() > 24 || text[0] == ' ' || text[0] == '+')
    return false;
  char *end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != 0)
    return false;
  out = value;
  return true;
}

bool ReadFloat(const std::string &text, float &out) {
  if (text.empty() || text.size() > 64 || text[0] == ' ')
    return false;
  char *end = nullptr;
  errno = 0;
  const float value = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || *end != 0)
    return false;
  out = value;
  return true;
}

bool ReadRef(const std::string &text, NetworkId &out) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    return false;
  return ReadInt(text.substr(0, colon), out.creator) && ReadInt(text.substr(colon + 1), out.id);
}

bool ReadHex(const std::string &text, AutoArray<uint8_t> &out) {
  if (text.size() % 2 != 0)
    return false;
  out.Clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int32_t value = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const char c = text[j];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0)
        return false;
      value = value * 16 + digit;
    }
    out.Add(uint8_t(value));
  }
  return true;
}

template <class Element, class Read>
bool ReadArray(const std::string &text, AutoArray<Element> &out, Read read) {
  AutoArray<Element> values;
  for (const std::string &part : SplitList(text)) {
    Element element{};
    if (!read(part, element))
      return false;
    values.Add(element);
  }
  out = values;
  return true;
}

std::string FloatText(float value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
  return buffer;
}

std::string IntText(int32_t value) { return std::to_string(value); }

std::string RefText(const NetworkId &id) {
  return std::to_string(id.creator) + ":" + std::to_string(id.id);
}

template <class Element, class Write>
std::string JoinArray(const AutoArray<Element> &values, Write write) {
  std::string text;
  for (int32_t i = 0; i < values.Size(); ++i) {
    if (i > 0)
      text += ',';
    text += write(values[i]);
  }
  return text;
}

// The member of a bound item, or null.
void *MemberOf(NetworkMessage &message, const NetworkMessageFormatItem &item) {
  return item.member.IsBound() ? item.member.access(message) : nullptr;
}

bool IsTextItem(const NetworkMessageFormatItem &item) {
  switch (item.defValue.GetType()) {
  case DataString:
  case DataStringArray:
  case DataLocalizedString:
  case DataLocalizedStringArray:
    return true;
  default:
    return false;
  }
}

// A text in quotes for a summary: '"' and '\' escaped, bytes below 0x20 and 0x7F as \xNN,
// cut after the limit.
std::string QuotedText(const std::string &text) {
  std::string out = "\"";
  const size_t shown = text.size() > SummaryTextLimit ? SummaryTextLimit : text.size();
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  out += '"';
  if (shown < text.size())
    out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

} // namespace

int32_t ResolveMessageType(const std::string &text) {
  if (text.empty())
    return -1;
  if (text[0] >= '0' && text[0] <= '9') {
    if (text.size() > 3)
      return -1;
    int32_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9')
        return -1;
      value = value * 10 + (c - '0');
    }
    return value < NetworkMessageTypeCount ? value : -1;
  }
  for (int32_t type = 0; type < NetworkMessageTypeCount; ++type) {
    const NetworkMessageTypeInfo *info = FindMessageTypeInfo(type);
    if (info != nullptr && info->name != nullptr && StrICmp(info->name, text.c_str()) == 0)
      return type;
  }
  return -1;
}

std::string MessageTypeText(int32_t type) {
  const NetworkMessageTypeInfo *info = FindMessageTypeInfo(type);
  if (info != nullptr && info->name != nullptr)
    return info->name;
  return MessageTypeName(type).Data();
}

const NetworkMessageFormatItem *FindFormatItem(const NetworkMessageFormatBase &format,
                                               const std::string &name) {
  for (int32_t i = 0; i < format.NItems(); ++i) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    if (StrICmp(item.name.Data(), name.c_str()) == 0)
      return &item;
  }
  return nullptr;
}

bool SetItemFromText(NetworkMessage &message, const NetworkMessageFormatItem &item,
                     const std::string &text, std::string &error) {
  const std::string name = item.name.Data();
  void *member = MemberOf(message, item);
  if (member == nullptr) {
    error = "item '" + name + "' is not bound in this program";
    return false;
  }
  bool good = false;
  switch (item.defValue.GetType()) {
  case DataBool:
    good = ReadBool(text, As<bool>(member));
    break;
  case DataInt:
  case DataTime:
    good = ReadInt(text, As<int32_t>(member));
    break;
  case DataInt64:
    good = ReadInt64(text, As<int64_t>(member));
    break;
  case DataFloat:
    good = ReadFloat(text, As<float>(member));
    break;
  case DataString:
    As<RefString>(member) = RefString(text.c_str());
    good = text.find('\0') == std::string::npos;
    break;
  case DataBytes:
    good = ReadHex(text, As<AutoArray<uint8_t>>(member));
    break;
  case DataVector: {
    const std::vector<std::string> parts = SplitList(text);
    Vector3 &v = As<Vector3>(member);
    good = parts.size() == 3 && ReadFloat(parts[0], v.x) && ReadFloat(parts[1], v.y) &&
           ReadFloat(parts[2], v.z);
    break;
  }
  case DataRef:
    good = ReadRef(text, As<NetworkId>(member));
    break;
  case DataBoolArray:
    good = ReadArray(text, As<AutoArray<bool>>(member), ReadBool);
    break;
  case DataIntArray:
    good = ReadArray(text, As<AutoArray<int32_t>>(member), ReadInt);
    break;
  case DataFloatArray:
    good = ReadArray(text, As<AutoArray<float>>(member), ReadFloat);
    break;
  case DataInt64Array:
    good = ReadArray(text, As<AutoArray<int64_t>>(member), ReadInt64);
    break;
  case DataRefArray:
    good = ReadArray(text, As<AutoArray<NetworkId>>(member), ReadRef);
    break;
  case DataStringArray:
    good = ReadArray(text, As<AutoArray<RefString>>(member),
                     [](const std::string &part, RefString &out) {
                       out = RefString(part.c_str());
                       return true;
                     });
    break;
  case DataLocalizedString:
    As<LocalizedString>(member).text = RefString(text.c_str());
    As<LocalizedString>(member).kind = LocalizedString::PlainText;
    good = true;
    break;
  case DataLocalizedStringArray:
    good = ReadArray(text, As<AutoArray<LocalizedString>>(member),
                     [](const std::string &part, LocalizedString &out) {
                       out.text = RefString(part.c_str());
                       out.kind = LocalizedString::PlainText;
                       return true;
                     });
    break;
  default:
    error = "item '" + name + "' (data type " + std::to_string(item.defValue.GetType()) +
            ") cannot be given as text";
    return false;
  }
  if (!good)
    error = "item '" + name + "': bad value '" + text + "'";
  return good;
}

bool ItemToText(NetworkMessage &message, const NetworkMessageFormatItem &item, std::string &text) {
  void *member = MemberOf(message, item);
  if (member == nullptr)
    return false;
  switch (item.defValue.GetType()) {
  case DataBool:
    text = As<bool>(member) ? "true" : "false";
    return true;
  case DataInt:
  case DataTime:
    text = IntText(As<int32_t>(member));
    return true;
  case DataInt64:
    text = std::to_string(As<int64_t>(member));
    return true;
  case DataFloat:
    text = FloatText(As<float>(member));
    return true;
  case DataString:
    text = As<RefString>(member).Data();
    return true;
  case DataBytes: {
    const AutoArray<uint8_t> &bytes = As<AutoArray<uint8_t>>(member);
    text.clear();
    for (int32_t i = 0; i < bytes.Size(); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
      text += hex;
    }
    return true;
  }
  case DataVector: {
    const Vector3 &v = As<Vector3>(member);
    text = FloatText(v.x) + "," + FloatText(v.y) + "," + FloatText(v.z);
    return true;
  }
  case DataRef:
    text = RefText(As<NetworkId>(member));
    return true;
  case DataBoolArray:
    text = JoinArray(As<AutoArray<bool>>(member),
                     [](bool value) { return std::string(value ? "true" : "false"); });
    return true;
  case DataIntArray:
    text = JoinArray(As<AutoArray<int32_t>>(member), IntText);
    return true;
  case DataFloatArray:
    text = JoinArray(As<AutoArray<float>>(member), FloatText);
    return true;
  case DataInt64Array:
    text = JoinArray(As<AutoArray<int64_t>>(member),
                     [](int64_t value) { return std::to_string(value); });
    return true;
  case DataRefArray:
    text = JoinArray(As<AutoArray<NetworkId>>(member), RefText);
    return true;
  case DataStringArray:
    text = JoinArray(As<AutoArray<RefString>>(member),
                     [](const RefString &value) { return std::string(value.Data()); });
    return true;
  case DataLocalizedString:
    text = As<LocalizedString>(member).text.Data();
    return true;
  case DataLocalizedStringArray:
    text = JoinArray(As<AutoArray<LocalizedString>>(member),
                     [](const LocalizedString &value) { return std::string(value.text.Data()); });
    return true;
  default:
    return false;
  }
}

bool SetItemsFromText(NetworkMessage &message, const NetworkMessageFormatBase &format,
                      const std::string *names, const std::string *values, size_t count,
                      std::string &error) {
  for (size_t i = 0; i < count; ++i) {
    const NetworkMessageFormatItem *item = FindFormatItem(format, names[i]);
    if (item == nullptr) {
      error = "no item '" + names[i] + "' in the format";
      return false;
    }
    if (!SetItemFromText(message, *item, values[i], error))
      return false;
  }
  return true;
}

bool ItemEquals(NetworkMessage &message, int32_t type, const NetworkMessageFormatItem &item,
                const std::string &text) {
  std::string actual;
  if (!ItemToText(message, item, actual))
    return false;
  // The expected text goes through the item's type in a scratch message of the same class.
  Ref<NetworkMessage> scratch = CreateNetworkMessage(type);
  if (scratch.IsNull())
    return false;
  std::string error;
  std::string expected;
  if (!SetItemFromText(*scratch, item, text, error) || !ItemToText(*scratch, item, expected))
    return false;
  return actual == expected;
}

std::string MessageSummary(NetworkMessage &message, int32_t type,
                           const NetworkMessageFormatBase &format) {
  std::string line = std::to_string(type) + " " + MessageTypeText(type);
  if (type == NetworkMessageMsgFormat::TypeId) {
    const auto &formatMessage = static_cast<NetworkMessageMsgFormat &>(message);
    return line + " index=" + std::to_string(formatMessage.index) +
           " items=" + std::to_string(formatMessage.items.Size());
  }
  for (int32_t i = 0; i < format.NItems(); ++i) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    std::string text;
    if (!ItemToText(message, item, text))
      continue;
    line += ' ';
    line += item.name.Data();
    line += '=';
    if (IsTextItem(item))
      line += QuotedText(text);
    else if (item.defValue.GetType() == DataBytes && text.size() > 2 * SummaryBytesLimit)
      line += text.substr(0, 2 * SummaryBytesLimit) + "...(" + std::to_string(text.size() / 2) +
              " bytes)";
    else if (text.size() > SummaryTextLimit)
      line += QuotedText(text);
    else
      line += text;
  }
  return line;
}
