#include "network/manager/manager_helpers.h"

#include <cmath>
#include <utility>

#include "files/signatures/byte_block.h"
#include "network/payload/signature_messages.h"

namespace {

// The header's length, and the data length it needs to be exceeded, for the answer's version;
// false for a version without one.
bool HeaderLayout(int32_t version, int32_t &headerSize, int32_t &textOffset) {
  headerSize = 20;
  if (version == 1) {
    textOffset = 20;
    return true;
  }
  if (version == 2) {
    textOffset = 40;
    return true;
  }
  return false;
}

} // namespace

float PositionDistanceFactor(const Vector3 &position, const Vector3 &point) {
  if (point.x == NoPositionX)
    return 1.0f;
  const float square = (position - point).SquareSize();
  // A NaN anywhere gives a NaN square, which fails the comparison below: unknown, not 0.
  if (std::isnan(square) || square <= 400.0f)
    return 1.0f;
  return 400.0f / square;
}

const uint8_t *ReadRecordHeader(const FileSignatureAnswerMessage &record, ByteBlock &buffer) {
  int32_t headerSize = 0;
  int32_t textOffset = 0;
  if (!HeaderLayout(record.signature.version, headerSize, textOffset))
    return nullptr;
  const ByteBlock &data = record.dataToHash;
  if (data.Size() <= textOffset)
    return nullptr;
  ByteBlock header;
  if (!header.Assign(data.Data(), headerSize))
    return nullptr;
  buffer = std::move(header);
  return buffer.Data();
}

RefString ReadRecordText(const FileSignatureAnswerMessage &record) {
  const ByteBlock &data = record.dataToHash;
  if (data.Size() <= 0)
    return RefString();
  int32_t headerSize = 0;
  int32_t textOffset = 0;
  if (!HeaderLayout(record.signature.version, headerSize, textOffset) || data.Size() <= textOffset)
    return RefString();
  const char *text = reinterpret_cast<const char *>(data.Data()) + textOffset;
  const int32_t available = data.Size() - textOffset;
  int32_t length = 0;
  while (length < available && text[length] != 0)
    length++;
  return RefString(text, length);
}

void AddIfNotEmpty(const RefString &text, AutoArray<RefString> &array) {
  if (text.GetLength() > 0)
    array.Add(text);
}
