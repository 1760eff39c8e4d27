// `Link`: a pointer to a `RemoveLinks` object that becomes null by itself when the object dies.
// The target keeps an intrusive list of the links pointing at it. A link and its target are
// used by one thread at a time; the list has no lock. Arrays of link items rebuild every link
// at its new address when they grow or shift (see `ArrayRelocation`).
#pragma once

#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"

class RemoveLinks;

// The untyped part of a link: its place in the target's list and the target.
class BaseLink {
public:
  // Links are registered by address: arrays rebuild them one by one when items move.
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::PerItem;

  BaseLink() = default;
  explicit BaseLink(RemoveLinks *target) { SetTarget(target); }
  // A copy links to the same target; links are never copied bitwise.
  BaseLink(const BaseLink &other) { SetTarget(other._target); }
  BaseLink &operator=(const BaseLink &other) {
    SetTarget(other._target);
    return *this;
  }
  ~BaseLink() { Clear(); }

  // Clears the link, then pushes it at the head of the new target's list (null leaves it free).
  void SetTarget(RemoveLinks *target);
  // Unhooks the link from its target's list ("Item not in list" when it is missing there) and
  // makes it null; nothing for a null link.
  void Clear() {
    if (_target)
      Unhook();
  }
  RemoveLinks *GetTarget() const { return _target; }
  bool IsNull() const { return _target == nullptr; }
  // The next link of the same target's list (null at the end).
  BaseLink *NextLink() const { return _next; }

private:
  friend class RemoveLinks;
  void Unhook();

  BaseLink *_next = nullptr;
  RemoveLinks *_target = nullptr;
};

// Base of objects that links point at. Its destructor makes every link to it null.
class RemoveLinks : public RefCount {
public:
  RemoveLinks() = default;
  // A copy starts with no links; assignment keeps this object's own links.
  RemoveLinks(const RemoveLinks &other) : RefCount(other) {}
  RemoveLinks &operator=(const RemoveLinks &other) {
    RefCount::operator=(other);
    return *this;
  }
  ~RemoveLinks() override;

  // The link pushed last, null when no link points here.
  BaseLink *FirstLink() const { return _first; }

private:
  friend class BaseLink;
  BaseLink *_first = nullptr;
};

// A link to an object of `Type`, which derives from `RemoveLinks`.
template <class Type> class Link : public BaseLink {
public:
  Link() = default;
  Link(Type *object) : BaseLink(object) {}
  Link &operator=(Type *object) {
    SetTarget(object);
    return *this;
  }

  Type *GetLink() const { return static_cast<Type *>(GetTarget()); }
  operator Type *() const { return GetLink(); }
  Type *operator->() const { return GetLink(); }
};
