// `FrameStoreList`: the release list of a cache that gives memory back oldest first. Items are
// kept in three generations by the frame in which they were entered: list 0 this frame, list 1
// the previous frame, list 2 earlier. Counts and byte totals are cumulative: bucket 0 covers
// list 0, bucket 1 lists 0 and 1, bucket 2 all three. Every operation is constant time: an item
// carries its links, size and frame (`FrameStoreLink`), and a frame step splices whole lists.
// An item sits in at most one such list. Frame numbers compare wrap-safely. No lock: the
// owner of the list serialises access (the main thread for every cache of the program).
#pragma once

#include <cstdint>

#include "core/containers/link_bidir.h"

inline constexpr int FrameStoreLinkTag = 2;
// The stored frame of an item that is in no list.
inline constexpr int32_t FrameStoreNoFrame = INT32_MIN;

// The part of an item that a `FrameStoreList` links: neighbours, the size it was entered with
// and its frame. Destroying a listed item unlinks it without correcting the list's totals, so
// owners remove their items first.
class FrameStoreLink : public TLinkBidir<FrameStoreLinkTag> {
public:
  FrameStoreLink() = default;
  FrameStoreLink(const FrameStoreLink &) = delete;
  FrameStoreLink &operator=(const FrameStoreLink &) = delete;

  bool IsInFrameStore() const { return TLinkBidir<FrameStoreLinkTag>::IsLinked(); }
  int32_t FrameStoreSize() const { return _storedSize; }
  int32_t FrameStoreFrame() const { return _storedFrame; }

private:
  template <class> friend class FrameStoreList;
  int32_t _storedSize = 0;
  int32_t _storedFrame = FrameStoreNoFrame;
};

// Item: a class derived from `FrameStoreLink`.
template <class Item> class FrameStoreList {
public:
  static constexpr int Generations = 3;

  // frame: the list's starting frame number (the caches pass the free-on-demand frame counter).
  explicit FrameStoreList(int32_t frame = 0) : _frame(frame) {
    for (Node &head : _heads)
      head.MakeHead();
  }
  FrameStoreList(const FrameStoreList &) = delete;
  FrameStoreList &operator=(const FrameStoreList &) = delete;
  // Unlinks every item left without releasing it.
  ~FrameStoreList() { Clear(); }

  // Links the item (in no list) at the tail of list 0 with its size; it counts in all buckets.
  void Append(Item *item, int32_t size) {
    FrameStoreLink *link = item;
    link->Node::InsertBefore(&_heads[0]);
    link->_storedSize = size;
    link->_storedFrame = _frame;
    for (int j = 0; j < Generations; j++) {
      _counts[j]++;
      _totals[j] += size;
    }
  }

  // Unlinks a listed item and takes it out of the buckets it counts in; nothing for an item in
  // no list.
  void Remove(Item *item) {
    FrameStoreLink *link = item;
    if (!link->IsInFrameStore())
      return;
    for (int j = GenerationOf(link); j < Generations; j++) {
      _counts[j]--;
      _totals[j] -= link->_storedSize;
    }
    link->_storedSize = 0;
    link->_storedFrame = FrameStoreNoFrame;
    link->Node::Unlink();
  }

  // The frame step: list 1 joins list 2, list 0 becomes list 1, the frame number advances.
  void FrameStep() {
    _heads[2].SpliceAtEnd(&_heads[1]);
    _heads[1].SpliceAtEnd(&_heads[0]);
    _counts[1] = _counts[0];
    _totals[1] = _totals[0];
    _frame = int32_t(uint32_t(_frame) + 1);
    _counts[0] = 0;
    _totals[0] = 0;
  }

  // The item listed longest ago: the head of list 2, else of list 1, else of list 0; null when
  // the list is empty.
  Item *Oldest() const {
    for (int g = Generations - 1; g >= 0; g--)
      if (!_heads[g].IsEmptyHead())
        return ItemOf(_heads[g].Next());
    return nullptr;
  }

  // The next item in release order after a listed one (the rest of its list, then the younger
  // lists); null after the youngest.
  Item *Younger(const Item *item) const {
    const FrameStoreLink *link = item;
    int g = GenerationOf(link);
    Node *next = link->Node::Next();
    while (next == &_heads[g]) {
      if (--g < 0)
        return nullptr;
      next = _heads[g].Next();
    }
    return ItemOf(next);
  }

  // Unlinks every item (oldest first) without releasing anything; counts and totals become 0.
  void Clear() {
    for (Node &head : _heads) {
      while (!head.IsEmptyHead()) {
        FrameStoreLink *link = static_cast<FrameStoreLink *>(head.Next());
        link->_storedSize = 0;
        link->_storedFrame = FrameStoreNoFrame;
        link->Node::Unlink();
      }
    }
    for (int j = 0; j < Generations; j++) {
      _counts[j] = 0;
      _totals[j] = 0;
    }
  }

  // Bucket j (0..2): the items listed this frame, in this or the previous frame, or at all.
  int32_t Count(int bucket) const { return _counts[bucket]; }
  int64_t Total(int bucket) const { return _totals[bucket]; }
  int32_t Frame() const { return _frame; }
  bool IsEmpty() const { return _counts[2] == 0; }
  // Which generation holds a listed item (0 this frame, 1 the previous one, 2 earlier).
  static int GenerationOf(const FrameStoreLink *link, int32_t frame) {
    const uint32_t age = uint32_t(frame) - uint32_t(link->_storedFrame);
    return age < 2 ? int(age) : 2;
  }
  int GenerationOf(const FrameStoreLink *link) const { return GenerationOf(link, _frame); }

private:
  using Node = TLinkBidir<FrameStoreLinkTag>;
  static Item *ItemOf(Node *node) {
    return static_cast<Item *>(static_cast<FrameStoreLink *>(node));
  }

  Node _heads[Generations];
  int32_t _counts[Generations] = {};
  int64_t _totals[Generations] = {};
  int32_t _frame;
};
