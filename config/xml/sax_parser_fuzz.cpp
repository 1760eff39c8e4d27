// Feeds arbitrary bytes to the XML reader with both option sets; every event is consumed.
#include <cstddef>
#include <cstdint>

#include "config/xml/sax_parser.h"
#include "files/streams/input_stream.h"

namespace {

class CountingParser : public SAXParser {
public:
  explicit CountingParser(bool trim) { trimText = trim, decodeAttributeEntities = trim; }
  void OnStartElement(RefString name, XMLAttributes &attributes) override {
    _sum += name.GetLength();
    for (const XMLAttribute &attribute : attributes)
      _sum += attribute.name.GetLength() + attribute.value.GetLength();
    if (attributes.Find("stop"))
      stopParsing = true;
  }
  void OnEndElement(RefString name) override { _sum += name.GetLength(); }
  void OnCharacters(RefString text) override { _sum += text.GetLength(); }

private:
  int64_t _sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 20))
    return 0;
  for (bool trim : {true, false}) {
    QIStrStream in(data, static_cast<int>(size));
    CountingParser parser(trim);
    parser.Parse(in);
  }
  return 0;
}
