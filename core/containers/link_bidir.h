// Node of an intrusive circular doubly linked list. A list is a head node whose links point
// at itself when empty; the tag tells apart the lists one object can sit in at once. No lock:
// the owner of the list serialises access.
#pragma once

template <int Tag> class TLinkBidir {
public:
  TLinkBidir() = default;
  TLinkBidir(const TLinkBidir &) = delete;
  TLinkBidir &operator=(const TLinkBidir &) = delete;
  ~TLinkBidir() { Unlink(); }

  TLinkBidir *Next() const { return _next; }
  TLinkBidir *Prev() const { return _prev; }
  bool IsLinked() const { return _next != nullptr; }

  // Makes this node an empty list head.
  void MakeHead() { _next = _prev = this; }
  bool IsEmptyHead() const { return _next == this; }

  // Links this (unlinked) node in front of `node`; in front of a head means at the list's end.
  void InsertBefore(TLinkBidir *node) {
    _next = node;
    _prev = node->_prev;
    _prev->_next = this;
    node->_prev = this;
  }

  // Joins the neighbours and clears both own links; nothing when not linked.
  void Unlink() {
    if (_next == nullptr)
      return;
    _next->_prev = _prev;
    _prev->_next = _next;
    _next = _prev = nullptr;
  }

  // Moves every node of the list headed by `from` (in order) to the end of the list headed by
  // this node; `from` is left an empty head.
  void SpliceAtEnd(TLinkBidir *from) {
    if (from->_next == from)
      return;
    TLinkBidir *first = from->_next;
    TLinkBidir *last = from->_prev;
    first->_prev = _prev;
    _prev->_next = first;
    last->_next = this;
    _prev = last;
    from->MakeHead();
  }

private:
  TLinkBidir *_prev = nullptr;
  TLinkBidir *_next = nullptr;
};
