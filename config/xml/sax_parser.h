// The one XML reader: a tolerant, non-validating SAX parser over an input stream that reports
// elements, attributes and text runs to virtual handlers and keeps no element stack (balancing
// is the subclass's business). A parser object belongs to the thread that calls Parse.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

class QIStream;

struct XMLAttribute {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  // Null when the attribute was written without a value.
  RefString value;
};

// The attributes of one start tag in document order; duplicates stay.
class XMLAttributes : public AutoArray<XMLAttribute> {
public:
  using AutoArray<XMLAttribute>::Add;
  // Appends an empty pair; returns its index.
  int32_t Add() { return Append(); }
  // The first pair with exactly this name (byte comparison), or null.
  const XMLAttribute *Find(const char *name) const;
};

class SAXParser {
public:
  SAXParser() = default;
  SAXParser(const SAXParser &) = delete;
  SAXParser &operator=(const SAXParser &) = delete;
  virtual ~SAXParser() = default;

  // Reads the stream to its end and calls the handlers. True at the end of the input or after a
  // handler set stopParsing; false (with "XML parsing error: cannot read the source file") when
  // the stream reports a read error.
  bool Parse(QIStream &in);

  virtual void OnStartDocument() {}
  // Only when the end of the input is reached (not after a stop or an error).
  virtual void OnEndDocument() {}
  virtual void OnStartElement(RefString name, XMLAttributes &attributes) {
    (void)name, (void)attributes;
  }
  // An end tag or the end of an empty-element tag.
  virtual void OnEndElement(RefString name) { (void)name; }
  // A non-empty run of text between tags.
  virtual void OnCharacters(RefString text) { (void)text; }

protected:
  bool stopParsing = false;
  // Drop white space at both ends of each text run.
  bool trimText = true;
  // Decode entity references inside quoted attribute values.
  bool decodeAttributeEntities = true;

private:
  class Reader;
  void ReadTag(Reader &in);
  RefString ReadAttributeValue(Reader &in);
  RefString ReadText(Reader &in);
};
