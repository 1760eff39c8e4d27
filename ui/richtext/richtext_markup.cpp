#include "ui/richtext/richtext_markup.h"

#include <cstring>

#include "core/log/frame_functions.h"
#include "files/streams/input_stream.h"
#include "ui/richtext/richtext.h"

TextParser::TextParser(INode *root) {
  trimText = false;
  decodeAttributeEntities = true;
  _stack.Add(root);
}

TextParser::~TextParser() = default;

void TextParser::OnStartElement(RefString name, XMLAttributes &attributes) {
  if (_stack.Size() == 0)
    return;
  INode *top = _stack[_stack.Size() - 1];
  if (top == nullptr) {
    _stack.Add(nullptr);
    return;
  }
  // The root is level 0; deeper elements would make processing and archiving recurse without
  // bound, so their content is dropped.
  if (_stack.Size() > MaxStructuredTextDepth) {
    if (!_depthReported)
      ReportLog("Text nested deeper than %d levels", MaxStructuredTextDepth);
    _depthReported = true;
    _stack.Add(nullptr);
    return;
  }
  const char *element = name.Data();
  INode *node = nullptr;
  if (strcmp(element, "img") == 0) {
    node = CreateTextImage(nullptr);
  } else if (strcmp(element, "t") == 0) {
    node = CreateTextStructured(nullptr, RefString());
  } else if (strcmp(element, "br") == 0) {
    Ref<INode> lineBreak = CreateTextBreak(nullptr);
    if (!top->AddChild(lineBreak))
      ReportLog("Cannot add line break");
    _stack.Add(nullptr);
    return;
  } else {
    ReportLog("Wrong text element '%s'", element);
    _stack.Add(nullptr);
    return;
  }
  Ref<INode> hold(node);
  if (!top->AddChild(node)) {
    ReportLog("Cannot add text section '%s'", element);
    _stack.Add(nullptr);
    return;
  }
  for (int32_t i = 0; i < attributes.Size(); ++i)
    node->AddAttribute(attributes[i].name, attributes[i].value);
  _stack.Add(node);
}

void TextParser::OnEndElement(RefString name) {
  (void)name;
  if (_stack.Size() > 0)
    _stack.Delete(_stack.Size() - 1);
}

void TextParser::OnCharacters(RefString text) {
  if (_stack.Size() == 0)
    return;
  INode *top = _stack[_stack.Size() - 1];
  if (top == nullptr)
    return;
  Ref<INode> node = CreateTextASCII(nullptr, text);
  if (!top->AddChild(node))
    ReportLog("Cannot add text '%s'", text.Data());
}

void ParseTextMarkup(INode *root, const RefString &markup) {
  TextParser parser(root);
  QIStrStream in(markup.Data(), markup.GetLength());
  parser.Parse(in);
}
