// Walks over structured text: laying leaves out on lines of three runs (left, centred, right)
// to measure or draw, collecting the plain text, and checking that fonts and pictures are
// ready. Widths and heights of a layout walk are pixels. Text is measured by the engine in
// GEngine; without one, text measures nothing, nothing is drawn and fonts are never ready.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "ui/richtext/richtext.h"
#include "ui/richtext/richtext_viewport.h"

class ITextArgs;

class ProcessTextContext {
public:
  virtual ~ProcessTextContext() = default;
  // 0 layout, 1 plain text, 2 ready check.
  virtual int32_t GetType() const = 0;
};

struct TextLayoutItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // Not owned: the tree outlives the walk.
  IText *node = nullptr;
  RefString text;
  int32_t start = 0;
  int32_t end = 0;
  float width = 0;
  bool isSpace = false;
  bool breakAfter = false;
  AttributeTable attributes;
};

class ProcessTextBuffer;

// Called for every non-space item of a placed line; true stops the walk.
using TextItemCallback = bool (*)(const TextLayoutItem &item, const Rect &itemRect,
                                  const Rect &bufferRect, float unit, void *user);
// Called once per placed line; true stops the walk.
using TextLineCallback = bool (*)(ProcessTextBuffer &buffer, float lineHeight, void *user);

using TextLayoutRun = AutoArray<TextLayoutItem>;

class ProcessTextBuffer : public ProcessTextContext {
public:
  int32_t GetType() const override { return 0; }

  float x = 0, y = 0, w = 0, h = 0;
  float unit = 0;
  TextItemCallback itemCallback = nullptr;
  TextLineCallback lineCallback = nullptr;
  void *user = nullptr;
  ITextArgs *args = nullptr;
  float curY = 0;
  float widthLeft = 0, widthCenter = 0, widthRight = 0;
  TextLayoutRun left, center, right;

  // Alignment 0, 1 or 2; another value adds nothing.
  void AddItem(const TextLayoutItem &item, int32_t align);
  // In every run but the excepted alignment (-1 for none).
  void RemoveTrailingSpaces(int32_t except);
  void MarkBreak(int32_t align);
  float LineHeight() const;
  // True to stop the walk.
  bool PlaceLine();
  // The last line: no space removal, `curY` stays.
  void Flush();
  float Sums() const { return widthLeft + widthCenter + widthRight; }
  // Null for an alignment outside 0..2.
  TextLayoutRun *Run(int32_t align);
  float *RunWidth(int32_t align);

private:
  bool PassItems(float lineHeight);
};

class PlainTextContext : public ProcessTextContext {
public:
  int32_t GetType() const override { return 1; }
  RefString text;
  ITextArgs *args = nullptr;
};

class ReadyToDrawContext : public ProcessTextContext {
public:
  int32_t GetType() const override { return 2; }
  bool ready = true;
  float scale = 1;
};

class AttributeStack : public AutoArray<AttributeTable> {};

// Shift by -0.001 + 0.5, round half to even, shift by -0.5.
float SnapCoordinate(float v);

// Runs the walk from a copy of the default attribute table; true when it was stopped.
bool ProcessStructuredText(INode *node, ProcessTextContext &context);

float GetStructuredTextWidthPixels(INode *node, float unit, ITextArgs *args);
float GetStructuredTextWidth(INode *node, float size, ITextArgs *args);
float GetStructuredTextHeightPixels(INode *node, const Rect &rect, float unit, ITextArgs *args);
float GetStructuredTextHeight(INode *node, const Rect &rect, float size, ITextArgs *args);
RefString GetStructuredTextPlain(INode *node, ITextArgs *args);
bool IsStructuredTextReady(INode *node, float scale);

void DrawStructuredTextPixels(UIViewport &viewport, INode *node, const Rect &rect, float unit,
                              float alpha, ITextArgs *args, bool altForm);
void DrawStructuredText(UIViewport &viewport, INode *node, const Rect &rect, float size,
                        float alpha, ITextArgs *args, bool altForm);
// The alpha byte becomes round-half-even(A * alpha - 0.5) modulo 256.
PackedColor ScaleColorAlpha(PackedColor color, float alpha);
