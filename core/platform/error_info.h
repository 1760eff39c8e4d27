// Error reports that deeply nested code (an expression inside a configuration value) posts to
// whoever is loading the surrounding data. Collectors live on the stack of the loading thread
// (the main thread) and nest; the innermost one receives the reports. No lock.
#pragma once

#include <cstddef>

#include "core/containers/link_bidir.h"

// One report. Sits in at most one collector's list; destroying it unlinks it. Reports are
// allocated through `MainAllocator`.
class ErrorInfo : public TLinkBidir<-1> {
public:
  ErrorInfo() = default;
  virtual ~ErrorInfo();

  // Takes the report out of the list that holds it (an owner walking its reports).
  void Unlink() { TLinkBidir<-1>::Unlink(); }

  static void *operator new(size_t size);
  static void operator delete(void *block);
};

// A report carrying a constant text it does not own, such as "Cannot evaluate value".
class ErrorInfoText : public ErrorInfo {
public:
  explicit ErrorInfoText(const char *text) : _text(text) {}
  const char *GetText() const { return _text; }

private:
  const char *_text;
};

// Scope that collects the reports posted while it is the innermost collector.
class ErrorInfoCollector {
public:
  // Becomes the current collector. With `passToParent` (kept only when an enclosing collector
  // exists) the reports move to that collector when this one ends.
  explicit ErrorInfoCollector(bool passToParent);
  // Makes the enclosing collector current again, then hands the reports on (after the
  // parent's own) or deletes those still held, last to first.
  ~ErrorInfoCollector();
  ErrorInfoCollector(const ErrorInfoCollector &) = delete;
  ErrorInfoCollector &operator=(const ErrorInfoCollector &) = delete;

  // Appends the report; the collector takes ownership.
  void Add(ErrorInfo *report);

  // The first report or null; with Next, walks the reports in order.
  ErrorInfo *First() const;
  ErrorInfo *Next(const ErrorInfo *report) const;
  bool PassToParent() const { return _passToParent; }
  ErrorInfoCollector *Parent() const { return _parent; }

  // The innermost live collector, or null.
  static ErrorInfoCollector *Current();

private:
  TLinkBidir<-1> _list;
  bool _passToParent;
  ErrorInfoCollector *_parent;
};

// Posts an ErrorInfoText with the constant text to the current collector; without one nothing
// is allocated or posted.
void PostErrorText(const char *text);
