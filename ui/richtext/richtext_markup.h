// Markup of structured text: the elements `t` (a group), `img` (a picture) and `br` (a line
// break); element attributes are the registered attribute names.
#pragma once

#include <cstdint>

#include "config/xml/sax_parser.h"
#include "core/containers/auto_array.h"

class INode;

class TextParser : public SAXParser {
public:
  // The root takes the top-level content; it must outlive the parser.
  explicit TextParser(INode *root);
  ~TextParser() override;

  void OnStartElement(RefString name, XMLAttributes &attributes) override;
  void OnEndElement(RefString name) override;
  void OnCharacters(RefString text) override;

private:
  // Not owned; a null entry drops the content at its level.
  AutoArray<INode *> _stack;
  bool _depthReported = false;
};

// Fills the root from the markup.
void ParseTextMarkup(INode *root, const RefString &markup);
