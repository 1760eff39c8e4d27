#include "ui/richtext/richtext.h"

#include <cstdio>
#include <cstdlib>

#include "config/archive/param_archive.h"
#include "config/param_class.h"
#include "config/param_entry.h"
#include "core/containers/enum_names.h"
#include "core/log/frame_functions.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/engine.h"
#include "engine/font/font.h"
#include "engine/texture.h"
#include "ui/richtext/richtext_markup.h"
#include "ui/richtext/richtext_viewport.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b))
      return false;
  return *a == *b;
}

bool EqualBytes(const RefString &a, const RefString &b) {
  const int32_t n = a.GetLength();
  if (n != b.GetLength())
    return false;
  const char *x = a.Data();
  const char *y = b.Data();
  for (int32_t i = 0; i < n; ++i)
    if (x[i] != y[i])
      return false;
  return true;
}

RefString LowerCopy(const RefString &text) {
  RefString copy(text.Data(), text.GetLength());
  char *out = const_cast<char *>(copy.Data());
  for (int32_t i = 0; i < copy.GetLength(); ++i)
    out[i] = LowerAscii(out[i]);
  return copy;
}

// An int entry with a default: a loading archive without the entry gives the default.
int32_t SerializeIntDefault(ParamArchive &ar, const char *name, int32_t &value, int32_t def) {
  if (!ar.IsSaving() && ar.GetPass() == 1 && ar.GetVersion() >= 1 && !ar.EntryExists(name)) {
    value = def;
    return 0;
  }
  return ar.Serialize(name, value, 1);
}

template <class Type> const Type &As(const IAttribute &other) {
  return static_cast<const Type &>(other);
}

const EnumName AlignNames[] = {{0, "Left"}, {1, "Center"}, {2, "Right"}, {0, nullptr}};
const EnumName VAlignNames[] = {{0, "Top"}, {1, "Middle"}, {2, "Bottom"}, {0, nullptr}};

int32_t SerializeAlignment(ParamArchive &ar, int32_t &value, const EnumName *names) {
  if (ar.GetVersion() < 1)
    return 0;
  if (ar.IsSaving()) {
    if (value == 0)
      return 0;
    return ar.SerializeEnum("value", value, 1, names);
  }
  if (ar.GetPass() != 1)
    return 0;
  if (!ar.EntryExists("value")) {
    value = 0;
    return 0;
  }
  return ar.SerializeEnum("value", value, 1, names);
}

// Nesting of the archive walk (main thread only); the root is at 1.
int32_t SerializeDepth = 0;

struct DepthGuard {
  DepthGuard() { ++SerializeDepth; }
  ~DepthGuard() { --SerializeDepth; }
};

} // namespace

// Attributes

void AttrFloat::SetFromText(const RefString &text) {
  _value = static_cast<float>(strtod(text.Data(), nullptr));
}
int32_t AttrFloat::Serialize(ParamArchive &archive) {
  return archive.Serialize("value", _value, 1);
}
bool AttrFloat::IsEqual(const IAttribute &other) const {
  return _value == As<AttrFloat>(other)._value;
}

void AttrInt::SetFromText(const RefString &text) {
  _value = static_cast<int32_t>(strtol(text.Data(), nullptr, 10));
}
int32_t AttrInt::Serialize(ParamArchive &archive) { return archive.Serialize("value", _value, 1); }
bool AttrInt::IsEqual(const IAttribute &other) const { return _value == As<AttrInt>(other)._value; }

void AttrBool::SetFromText(const RefString &text) {
  const char *t = text.Data();
  _value = EqualNoCase(t, "true") || (t[0] == '1' && t[1] == 0);
}
int32_t AttrBool::Serialize(ParamArchive &archive) { return archive.Serialize("value", _value, 1); }
bool AttrBool::IsEqual(const IAttribute &other) const {
  return _value == As<AttrBool>(other)._value;
}

int32_t AttrString::Serialize(ParamArchive &archive) {
  return archive.Serialize("value", _value, 1);
}
bool AttrString::IsEqual(const IAttribute &other) const {
  return EqualBytes(_value, As<AttrString>(other)._value);
}

void AttrColor::SetFromText(const RefString &text) {
  _value = static_cast<int32_t>(ParseColor(text));
}
int32_t AttrColor::Serialize(ParamArchive &archive) {
  // Read in the first loading pass only (the archive reads nothing in the second).
  return archive.Serialize("value", _value, 1);
}

void AttrAlign::SetFromText(const RefString &text) {
  _value = EqualNoCase(text.Data(), "right") ? 2 : EqualNoCase(text.Data(), "center") ? 1 : 0;
}
int32_t AttrAlign::Serialize(ParamArchive &archive) {
  return SerializeAlignment(archive, _value, AlignNames);
}

void AttrVAlign::SetFromText(const RefString &text) {
  _value = EqualNoCase(text.Data(), "bottom") ? 2 : EqualNoCase(text.Data(), "middle") ? 1 : 0;
}
int32_t AttrVAlign::Serialize(ParamArchive &archive) {
  return SerializeAlignment(archive, _value, VAlignNames);
}

AttrFont::AttrFont() = default;
AttrFont::~AttrFont() = default;
void AttrFont::SetValue(Font *font) { _font = font; }

void AttrFont::SetFromText(const RefString &text) {
  _font = GEngine != nullptr ? GEngine->LoadFont(GetFontID(text.Data())) : Ref<Font>();
}

int32_t AttrFont::Serialize(ParamArchive &archive) {
  RefString name;
  int32_t langID = 0;
  if (archive.IsSaving() && _font) {
    name = _font->GetName();
    langID = _font->GetLangID();
  }
  if (int32_t error = archive.Serialize("name", name, 1))
    return error;
  if (int32_t error = SerializeIntDefault(archive, "langID", langID, 0))
    return error;
  if (!archive.IsSaving() && archive.GetPass() == 1) {
    _font = nullptr;
    if (name.GetLength() > 0) {
      FontID id;
      id.name = name;
      id.langID = langID;
      _font = GEngine != nullptr ? GEngine->LoadFont(id) : Ref<Font>();
    }
  }
  return 0;
}

bool AttrFont::IsEqual(const IAttribute &other) const {
  const Font *a = _font;
  const Font *b = As<AttrFont>(other)._font;
  if (a == nullptr || b == nullptr)
    return a == b;
  return EqualNoCase(a->GetName().Data(), b->GetName().Data()) && a->GetLangID() == b->GetLangID();
}

AttrImage::AttrImage() = default;
AttrImage::~AttrImage() = default;
void AttrImage::SetValue(Texture *texture) { _texture = texture; }

void AttrImage::SetFromText(const RefString &text) {
  const RefString path = LowerCopy(FindPicture(text.Data()));
  _texture = path.GetLength() > 0 ? LoadTextureByName(path.Data()) : Ref<Texture>();
  if (_texture)
    _texture->SetUsageHint(3);
}

int32_t AttrImage::Serialize(ParamArchive &archive) {
  RefString name;
  if (archive.IsSaving() && _texture)
    name = _texture->GetName();
  if (int32_t error = archive.Serialize("value", name, 1))
    return error;
  if (!archive.IsSaving() && archive.GetPass() == 1) {
    const RefString lower = LowerCopy(name);
    _texture = lower.GetLength() > 0 ? LoadTextureByName(lower.Data()) : Ref<Texture>();
  }
  return 0;
}

bool AttrImage::IsEqual(const IAttribute &other) const {
  const Texture *a = _texture;
  const Texture *b = As<AttrImage>(other)._texture;
  if (a == nullptr || b == nullptr)
    return a == b;
  return EqualNoCase(a->GetName().Data(), b->GetName().Data());
}

// Registries

template <class Type> int32_t TypeRegistry<Type>::Register(const char *name, Factory factory) {
  if (_closed)
    return -1;
  const int32_t id = _names.AddValue(SharedString(name));
  if (id >= _factories.Size()) {
    const int32_t old = _factories.Size();
    _factories.Resize(id + 1);
    for (int32_t i = old; i <= id; ++i)
      _factories[i] = nullptr;
  }
  _factories[id] = factory;
  return id;
}

template <class Type> Type *TypeRegistry<Type>::Create(int32_t id) const {
  if (id < 0 || id >= _factories.Size() || _factories[id] == nullptr)
    return nullptr;
  return _factories[id]();
}

template <class Type> const char *TypeRegistry<Type>::GetName(int32_t id) const {
  if (id < 0 || id >= _factories.Size())
    return nullptr;
  return _names.GetName(id).Data();
}

template <class Type> void TypeRegistry<Type>::Close() {
  if (!_closed)
    _names.Close();
  _closed = true;
}

template class TypeRegistry<IAttribute>;
template class TypeRegistry<INode>;

AttributeRegistry &GetAttributeRegistry() {
  static AttributeRegistry registry;
  return registry;
}

NodeTypeRegistry &GetNodeTypeRegistry() {
  static NodeTypeRegistry registry;
  return registry;
}

namespace {

template <class Base, class Type> Base *Make() { return new Type(); }

bool StructuredTextReady = false;

} // namespace

void InitStructuredText() {
  if (StructuredTextReady)
    return;
  StructuredTextReady = true;
  NodeTypeRegistry &types = GetNodeTypeRegistry();
  types.Register("NodeStructured", &Make<INode, NodeStructured>);
  types.Register("TextASCII", &Make<INode, TextASCII>);
  types.Register("TextImage", &Make<INode, TextImage>);
  types.Register("TextBreak", &Make<INode, TextBreak>);
  AttributeRegistry &attrs = GetAttributeRegistry();
  attrs.Register("size", &Make<IAttribute, AttrFloat>);
  attrs.Register("align", &Make<IAttribute, AttrAlign>);
  attrs.Register("valign", &Make<IAttribute, AttrVAlign>);
  attrs.Register("color", &Make<IAttribute, AttrColor>);
  attrs.Register("font", &Make<IAttribute, AttrFont>);
  attrs.Register("image", &Make<IAttribute, AttrImage>);
  attrs.Register("shadow", &Make<IAttribute, AttrInt>);
  attrs.Register("shadowOffset", &Make<IAttribute, AttrFloat>);
  attrs.Register("shadowColor", &Make<IAttribute, AttrColor>);
  attrs.Register("underline", &Make<IAttribute, AttrBool>);
  attrs.Close();
}

// Attribute tables

IAttribute *AttributeTable::GetOrCreate(int32_t id, const AttributeRegistry &registry) {
  if (id < 0)
    return nullptr;
  if (id >= Size()) {
    const int32_t old = Size();
    Resize(id + 1);
    for (int32_t i = old; i <= id; ++i)
      (*this)[i] = nullptr;
  }
  if ((*this)[id].IsNull())
    (*this)[id] = registry.Create(id);
  return (*this)[id];
}

AttributeTable &GetDefaultTextAttributes() {
  static AttributeTable table;
  return table;
}

void LoadDefaultTextAttributes(const ParamClass &cls) {
  const AttributeRegistry &registry = GetAttributeRegistry();
  AttributeTable &table = GetDefaultTextAttributes();
  for (int32_t id = 0; id < registry.Count(); ++id) {
    ParamEntryRef entry = cls.FindEntry(registry.GetName(id));
    if (entry.GetEntry() == nullptr)
      continue;
    Ref<IAttribute> attr = registry.Create(id);
    if (attr.IsNull())
      continue;
    attr->SetFromText(entry->GetValue());
    table.GetOrCreate(id, registry);
    table[id] = attr;
  }
}

// Nodes

void INode::AddAttribute(const RefString &name, const RefString &value) {
  const AttributeRegistry &registry = GetAttributeRegistry();
  const int32_t id = registry.Find(name.Data());
  if (id < 0) {
    ReportLog("Unknown attribute %s", name.Data());
    return;
  }
  Ref<IAttribute> attr = registry.Create(id);
  if (attr.IsNull())
    return;
  attr->SetFromText(value);
  attributes.GetOrCreate(id, registry);
  attributes[id] = attr;
}

namespace {

template <class Type> Type *NamedAttribute(INode &node, const char *name) {
  const AttributeRegistry &registry = GetAttributeRegistry();
  const int32_t id = registry.Find(name);
  if (id < 0) {
    ReportLog("Unknown attribute %s", name);
    return nullptr;
  }
  return static_cast<Type *>(node.attributes.GetOrCreate(id, registry));
}

} // namespace

void INode::SetFont(Font *font) {
  if (AttrFont *attr = NamedAttribute<AttrFont>(*this, "font"))
    attr->SetValue(font);
}
void INode::SetImage(Texture *texture) {
  if (AttrImage *attr = NamedAttribute<AttrImage>(*this, "image"))
    attr->SetValue(texture);
}
void INode::SetColor(PackedColor color) {
  if (AttrColor *attr = NamedAttribute<AttrColor>(*this, "color"))
    attr->SetValue(static_cast<int32_t>(color));
}
void INode::SetShadow(int32_t shadow) {
  if (AttrInt *attr = NamedAttribute<AttrInt>(*this, "shadow"))
    attr->SetValue(shadow);
}
void INode::SetShadowColor(PackedColor color) {
  if (AttrColor *attr = NamedAttribute<AttrColor>(*this, "shadowColor"))
    attr->SetValue(static_cast<int32_t>(color));
}

bool INode::IsEqual(const INode *other) const {
  if (other == nullptr)
    return false;
  if (!EqualBytes(GetTypeName(), other->GetTypeName()))
    return false;
  const AttributeTable &a = attributes;
  const AttributeTable &b = other->attributes;
  const int32_t shorter = a.Size() < b.Size() ? a.Size() : b.Size();
  const AttributeTable &longer = a.Size() < b.Size() ? b : a;
  for (int32_t i = shorter; i < longer.Size(); ++i)
    if (longer[i].NotNull())
      return false;
  for (int32_t i = 0; i < shorter; ++i) {
    if (a[i].IsNull() || b[i].IsNull()) {
      if (a[i].NotNull() || b[i].NotNull())
        return false;
      continue;
    }
    if (!a[i]->IsEqual(*b[i]))
      return false;
  }
  return true;
}

int32_t INode::Serialize(ParamArchive &archive, const NodeTypeRegistry &types,
                         const AttributeRegistry &attrs) {
  (void)types;
  ParamArchive sub;
  if (!archive.OpenSubclass("Attributes", sub)) {
    archive.OnError(ParamArchive::NoEntryCode(), "Attributes");
    return ParamArchive::NoEntryCode();
  }
  const bool firstLoad = !archive.IsSaving() && archive.GetPass() == 1;
  int32_t count = attributes.Size();
  int32_t result = SerializeIntDefault(sub, "count", count, 0);
  if (result == 0 && firstLoad) {
    // The count comes from a file: at most one entry per registered attribute.
    if (count < 0 || count > attrs.Count()) {
      result = ParamArchive::StructureCode();
    } else {
      attributes.Resize(count);
      for (int32_t i = 0; i < count; ++i)
        attributes[i] = nullptr;
    }
  }
  for (int32_t i = 0; result == 0 && i < count && i < attributes.Size(); ++i) {
    const char *name = attrs.GetName(i);
    if (name == nullptr)
      break;
    ParamArchive item;
    if (!firstLoad) {
      if (attributes[i].IsNull())
        continue;
      if (!sub.OpenSubclass(name, item))
        continue;
      result = attributes[i]->Serialize(item);
      sub.CloseSubclass(item);
      continue;
    }
    if (!sub.OpenSubclass(name, item))
      continue;
    Ref<IAttribute> attr = attrs.Create(i);
    if (attr.NotNull()) {
      result = attr->Serialize(item);
      attributes[i] = attr;
    }
    sub.CloseSubclass(item);
  }
  archive.CloseSubclass(sub);
  return result;
}

RefString NodeStructured::GetTypeName() const { return RefString("NodeStructured"); }
RefString TextASCII::GetTypeName() const { return RefString("TextASCII"); }
RefString TextImage::GetTypeName() const { return RefString("TextImage"); }
RefString TextBreak::GetTypeName() const { return RefString("TextBreak"); }

bool NodeStructured::AddChild(INode *child) {
  children.Add(Ref<INode>(child));
  return true;
}

bool NodeStructured::IsEqual(const INode *other) const {
  if (!INode::IsEqual(other))
    return false;
  const NodeStructured &o = static_cast<const NodeStructured &>(*other);
  if (children.Size() != o.children.Size())
    return false;
  for (int32_t i = 0; i < children.Size(); ++i) {
    const INode *a = children[i];
    const INode *b = o.children[i];
    if (a == nullptr || b == nullptr) {
      if (a != b)
        return false;
      continue;
    }
    if (!a->IsEqual(b))
      return false;
  }
  return true;
}

int32_t NodeStructured::Serialize(ParamArchive &archive, const NodeTypeRegistry &types,
                                  const AttributeRegistry &attrs) {
  if (int32_t error = INode::Serialize(archive, types, attrs))
    return error;
  const bool firstLoad = !archive.IsSaving() && archive.GetPass() == 1;
  int32_t count = children.Size();
  if (int32_t error = SerializeIntDefault(archive, "count", count, 0))
    return error;
  if (firstLoad) {
    // Every child is an entry of this class.
    if (count < 0 || count > archive.GetEntryCount())
      return ParamArchive::StructureCode();
    children.Resize(count);
    for (int32_t i = 0; i < count; ++i)
      children[i] = nullptr;
  }
  for (int32_t i = 0; i < count && i < children.Size(); ++i) {
    char name[24];
    snprintf(name, sizeof(name), "Item%d", i);
    if (int32_t error = SerializeStructuredText(name, children[i], archive))
      return error;
  }
  return 0;
}

bool TextASCII::IsEqual(const INode *other) const {
  return INode::IsEqual(other) && EqualBytes(text, static_cast<const TextASCII *>(other)->text);
}

int32_t TextASCII::Serialize(ParamArchive &archive, const NodeTypeRegistry &types,
                             const AttributeRegistry &attrs) {
  if (int32_t error = INode::Serialize(archive, types, attrs))
    return error;
  return archive.Serialize("text", text, 1);
}

int32_t SerializeStructuredText(const char *name, Ref<INode> &node, ParamArchive &archive) {
  DepthGuard guard;
  const NodeTypeRegistry &types = GetNodeTypeRegistry();
  const AttributeRegistry &attrs = GetAttributeRegistry();
  const bool firstLoad = !archive.IsSaving() && archive.GetPass() == 1;
  if (!firstLoad) {
    if (node.IsNull())
      return 0;
    if (SerializeDepth > MaxStructuredTextDepth + 2)
      return ParamArchive::StructureCode();
    ParamArchive sub;
    if (!archive.OpenSubclass(name, sub))
      return 0;
    RefString type = node->GetTypeName();
    int32_t result = sub.Serialize("type", type, 1);
    if (result == 0)
      result = node->Serialize(sub, types, attrs);
    archive.CloseSubclass(sub);
    return result;
  }
  node = nullptr;
  ParamArchive sub;
  if (!archive.OpenSubclass(name, sub))
    return 0;
  if (SerializeDepth > MaxStructuredTextDepth + 2)
    return ParamArchive::StructureCode();
  RefString type;
  int32_t result = sub.Serialize("type", type, 1);
  if (result == 0) {
    Ref<INode> made = types.Create(types.Find(type.Data()));
    if (made.IsNull()) {
      result = ParamArchive::StructureCode();
    } else {
      node = made;
      result = node->Serialize(sub, types, attrs);
    }
  }
  archive.CloseSubclass(sub);
  return result;
}

// Building

namespace {

INode *Offer(INode *parent, INode *node) {
  if (parent == nullptr)
    return node;
  // Held across the offer; a refused node goes with this release.
  node->AddRef();
  const bool taken = parent->AddChild(node);
  node->Release();
  return taken ? node : nullptr;
}

} // namespace

INode *CreateTextASCII(INode *parent, const RefString &text) {
  TextASCII *node = new TextASCII();
  node->text = text;
  return Offer(parent, node);
}

INode *CreateTextImage(INode *parent) { return Offer(parent, new TextImage()); }

INode *CreateTextBreak(INode *parent) { return Offer(parent, new TextBreak()); }

INode *CreateTextPlain(INode *parent, const RefString &text) {
  INode *node = Offer(parent, new NodeStructured());
  if (node == nullptr || text.GetLength() == 0)
    return node;
  const char *data = text.Data();
  const int32_t n = text.GetLength();
  int32_t start = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (data[i] != '\\' || data[i + 1] != 'n')
      continue;
    CreateTextASCII(node, i > start ? RefString(data + start, i - start) : RefString());
    CreateTextBreak(node);
    start = i + 2;
    ++i;
  }
  CreateTextASCII(node, n > start ? RefString(data + start, n - start) : RefString());
  return node;
}

// Colours

PackedColor ParseColor(const RefString &text) {
  const char *t = text.Data();
  if (t[0] != '#') {
    ReportLog("Wrong color format %s", t);
    return 0xFFFFFFFFu;
  }
  uint32_t value = 0;
  int32_t length = 1;
  for (const char *p = t + 1; *p; ++p, ++length) {
    const char c = *p;
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else {
      ReportLog("Wrong color format %s", t);
      return 0xFFFFFFFFu;
    }
    value = (value << 4) | digit;
  }
  if (length == 7)
    return value | 0xFF000000u;
  if (length == 9)
    return value;
  ReportLog("Wrong color format size %s", t);
  return 0xFFFFFFFFu;
}

INode *CreateTextStructured(INode *parent, const RefString &markup) {
  INode *node = Offer(parent, new NodeStructured());
  if (node && markup.GetLength() > 0)
    ParseTextMarkup(node, markup);
  return node;
}
