// Structured (rich) text: trees of groups, text runs, images and line breaks, each node with a
// sparse table of typed attributes (size, alignment, colour, font, image, shadow, underline).
// Trees are built from markup, plain text or node by node, compared, and archived. Two
// registries map names to node types and attribute types; `InitStructuredText` fills them.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/dyn_enum.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class AttributeStack;
class Font;
class ParamArchive;
class ParamClass;
class ProcessTextContext;
class Texture;
class UIViewport;
struct Rect;

// Packed colour: alpha in bits 24-31, then red, green, blue.
using PackedColor = uint32_t;

class IAttribute : public RefCount {
public:
  virtual void SetFromText(const RefString &text) = 0;
  virtual int32_t Serialize(ParamArchive &archive) = 0;
  // The other attribute is of the same class.
  virtual bool IsEqual(const IAttribute &other) const = 0;
};

class AttrFloat : public IAttribute {
public:
  void SetFromText(const RefString &text) override;
  int32_t Serialize(ParamArchive &archive) override;
  bool IsEqual(const IAttribute &other) const override;
  float GetValue() const { return _value; }
  void SetValue(float value) { _value = value; }

private:
  float _value = 0;
};

class AttrInt : public IAttribute {
public:
  void SetFromText(const RefString &text) override;
  int32_t Serialize(ParamArchive &archive) override;
  bool IsEqual(const IAttribute &other) const override;
  int32_t GetValue() const { return _value; }
  void SetValue(int32_t value) { _value = value; }

protected:
  int32_t _value = 0;
};

class AttrBool : public IAttribute {
public:
  void SetFromText(const RefString &text) override;
  int32_t Serialize(ParamArchive &archive) override;
  bool IsEqual(const IAttribute &other) const override;
  bool GetValue() const { return _value; }
  void SetValue(bool value) { _value = value; }

private:
  bool _value = false;
};

class AttrString : public IAttribute {
public:
  void SetFromText(const RefString &text) override { _value = text; }
  int32_t Serialize(ParamArchive &archive) override;
  bool IsEqual(const IAttribute &other) const override;
  const RefString &GetValue() const { return _value; }
  void SetValue(const RefString &value) { _value = value; }

private:
  RefString _value;
};

// Same 32-bit layout as `AttrInt`; the value is a `PackedColor`.
class AttrColor : public AttrInt {
public:
  void SetFromText(const RefString &text) override;
  int32_t Serialize(ParamArchive &archive) override;
  PackedColor GetColor() const { return static_cast<PackedColor>(_value); }
};

// 0 left, 1 center, 2 right.
class AttrAlign : public AttrInt {
public:
  void SetFromText(const RefString &text) override;
  int32_t Serialize(ParamArchive &archive) override;
};

// 0 top, 1 middle, 2 bottom.
class AttrVAlign : public AttrInt {
public:
  void SetFromText(const RefString &text) override;
  int32_t Serialize(ParamArchive &archive) override;
};

class AttrFont : public IAttribute {
public:
  AttrFont();
  ~AttrFont() override;
  void SetFromText(const RefString &text) override;
  int32_t Serialize(ParamArchive &archive) override;
  bool IsEqual(const IAttribute &other) const override;
  Font *GetValue() const { return _font; }
  void SetValue(Font *font);

private:
  Ref<Font> _font;
};

class AttrImage : public IAttribute {
public:
  AttrImage();
  ~AttrImage() override;
  void SetFromText(const RefString &text) override;
  int32_t Serialize(ParamArchive &archive) override;
  bool IsEqual(const IAttribute &other) const override;
  Texture *GetValue() const { return _texture; }
  void SetValue(Texture *texture);

private:
  Ref<Texture> _texture;
};

class INode;

// Name -> id enumeration with one factory per id.
template <class Type> class TypeRegistry {
public:
  using Factory = Type *(*)();

  // The id of the new name (-1 once closed).
  int32_t Register(const char *name, Factory factory);
  // Exact comparison; -1 when not registered.
  int32_t Find(const char *name) const { return _names.GetValue(name); }
  // A new object of the type (count 0), null for an id outside the registry.
  Type *Create(int32_t id) const;
  // Null text outside the registry.
  const char *GetName(int32_t id) const;
  int32_t Count() const { return _factories.Size(); }
  void Close();
  bool IsClosed() const { return _closed; }

private:
  DynEnum _names;
  AutoArray<Factory> _factories;
  bool _closed = false;
};

using AttributeRegistry = TypeRegistry<IAttribute>;
using NodeTypeRegistry = TypeRegistry<INode>;

extern template class TypeRegistry<IAttribute>;
extern template class TypeRegistry<INode>;

AttributeRegistry &GetAttributeRegistry();
NodeTypeRegistry &GetNodeTypeRegistry();

// Attribute ids of the registry.
enum TextAttributeId : int32_t {
  AttrIdSize,
  AttrIdAlign,
  AttrIdVAlign,
  AttrIdColor,
  AttrIdFont,
  AttrIdImage,
  AttrIdShadow,
  AttrIdShadowOffset,
  AttrIdShadowColor,
  AttrIdUnderline,
  AttrIdCount
};

// Fills both registries (node types 0-3, attributes 0-9) and closes the attribute enumeration.
// Runs once; later calls do nothing.
void InitStructuredText();

// Attributes by id; a null entry is an attribute not set.
class AttributeTable : public AutoArray<Ref<IAttribute>> {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The attribute at id (null when not set or beyond the table).
  IAttribute *Get(int32_t id) const {
    return id >= 0 && id < Size() ? (*this)[id].GetRef() : nullptr;
  }
  // Grows to id + 1 (new entries null), making the attribute at id when it is null.
  IAttribute *GetOrCreate(int32_t id, const AttributeRegistry &registry);
};

// The table every processing pass starts from.
AttributeTable &GetDefaultTextAttributes();
// Sets the default table's attributes from the entries of the class (bases included).
void LoadDefaultTextAttributes(const ParamClass &cls);

class INode : public RefCount {
public:
  AttributeTable attributes;

  virtual RefString GetTypeName() const = 0;
  virtual int32_t Serialize(ParamArchive &archive, const NodeTypeRegistry &types,
                            const AttributeRegistry &attrs);
  virtual bool IsEqual(const INode *other) const;
  // True when the child was taken (it is then held by this node).
  virtual bool AddChild(INode *child) { return (void)child, false; }
  // The node's own part of a walk, its attributes already on the stack; true stops the walk.
  virtual bool ProcessSelf(AttributeStack &stack, ProcessTextContext &context) = 0;

  // Pushes the node's effective attributes, runs `ProcessSelf`, pops; true stops the walk.
  bool Process(AttributeStack &stack, ProcessTextContext &context);

  // "Unknown attribute %s" for a name not registered.
  void AddAttribute(const RefString &name, const RefString &value);
  void SetFont(Font *font);
  void SetImage(Texture *texture);
  void SetColor(PackedColor color);
  void SetShadow(int32_t shadow);
  void SetShadowColor(PackedColor color);
};

// A leaf that occupies space on a line.
class IText : public INode {
public:
  // Draws the leaf's part of one line; never stops the walk (false).
  virtual bool Draw(UIViewport &viewport, const Rect &item, const RefString &text, int32_t start,
                    int32_t end, float unit, const Rect &clip, const AttributeTable &attrs,
                    float alpha, bool altForm) const;
  // The height the leaf needs on its line.
  virtual float GetHeight(const RefString &text, float unit, const AttributeTable &attrs) const;
};

class NodeStructured : public INode {
public:
  AutoArray<Ref<INode>> children;

  RefString GetTypeName() const override;
  int32_t Serialize(ParamArchive &archive, const NodeTypeRegistry &types,
                    const AttributeRegistry &attrs) override;
  bool IsEqual(const INode *other) const override;
  bool AddChild(INode *child) override;
  bool ProcessSelf(AttributeStack &stack, ProcessTextContext &context) override;
};

class TextASCII : public IText {
public:
  RefString text;

  RefString GetTypeName() const override;
  int32_t Serialize(ParamArchive &archive, const NodeTypeRegistry &types,
                    const AttributeRegistry &attrs) override;
  bool IsEqual(const INode *other) const override;
  bool ProcessSelf(AttributeStack &stack, ProcessTextContext &context) override;
  bool Draw(UIViewport &viewport, const Rect &item, const RefString &text, int32_t start,
            int32_t end, float unit, const Rect &clip, const AttributeTable &attrs, float alpha,
            bool altForm) const override;
  float GetHeight(const RefString &text, float unit, const AttributeTable &attrs) const override;
};

class TextImage : public IText {
public:
  RefString GetTypeName() const override;
  bool ProcessSelf(AttributeStack &stack, ProcessTextContext &context) override;
  bool Draw(UIViewport &viewport, const Rect &item, const RefString &text, int32_t start,
            int32_t end, float unit, const Rect &clip, const AttributeTable &attrs, float alpha,
            bool altForm) const override;
  float GetHeight(const RefString &text, float unit, const AttributeTable &attrs) const override;
};

class TextBreak : public IText {
public:
  RefString GetTypeName() const override;
  bool ProcessSelf(AttributeStack &stack, ProcessTextContext &context) override;
};

// Deepest nesting of elements below the root that markup builds; archives hold the root, that
// many levels of groups and their leaves.
constexpr int32_t MaxStructuredTextDepth = 64;

// Each offers the new node to the parent (when given); a refusal releases it and gives null.
INode *CreateTextStructured(INode *parent, const RefString &markup);
INode *CreateTextASCII(INode *parent, const RefString &text);
INode *CreateTextImage(INode *parent);
INode *CreateTextBreak(INode *parent);
// The two characters backslash and n break lines.
INode *CreateTextPlain(INode *parent, const RefString &text);

// Archives the tree under the entry name. Nodes more than `MaxStructuredTextDepth` + 1 levels
// below the root fail with the structure code.
int32_t SerializeStructuredText(const char *name, Ref<INode> &node, ParamArchive &archive);

// "#rrggbb" (opaque) or "#aarrggbb"; anything else logs and gives 0xFFFFFFFF.
PackedColor ParseColor(const RefString &text);
