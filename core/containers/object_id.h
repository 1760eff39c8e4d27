// Object ids and the id part of soft-link trackers. A negative id names a static landscape
// object by grid cell and index; other non-zero ids name created objects; 0 names none.
// Trackers that carry a non-zero id sit in one circular list with a sentinel, which the
// landscape walks to report links never released. Main thread only; the list has no lock.
#pragma once

#include <cstdint>

class Object;
class ParamArchive;

class ObjectId {
public:
  constexpr ObjectId() = default;
  constexpr explicit ObjectId(int32_t id) : _id(id) {}
  // The id of a static landscape object: index bits 0-10, cell x bits 11-20, cell z 21-30.
  static constexpr ObjectId Static(int32_t cellX, int32_t cellZ, int32_t index) {
    return ObjectId(int32_t(0x80000000u | (uint32_t(cellZ & 0x3FF) << 21) |
                            (uint32_t(cellX & 0x3FF) << 11) | uint32_t(index & 0x7FF)));
  }

  constexpr int32_t Encode() const { return _id; }
  constexpr bool IsNull() const { return _id == 0; }
  constexpr bool IsStatic() const { return _id < 0; }
  // Static ids only.
  constexpr int32_t GetObjIndex() const { return _id & 0x7FF; }
  constexpr int32_t GetCellX() const { return (_id >> 11) & 0x3FF; }
  constexpr int32_t GetCellZ() const { return (_id >> 21) & 0x3FF; }

  friend constexpr bool operator==(ObjectId a, ObjectId b) { return a._id == b._id; }

  // Reads "oid" from a save archive and gives the world object of that id, or null (a failed
  // read, or no such object); a static object's cell is locked and unlocked once on the way.
  // Defined with the world objects (engine/objects/object_refs.cpp).
  static Object *LoadRef(ParamArchive &archive);

private:
  int32_t _id = 0;
};

// A node of the tracker list; the list's sentinel is a bare node.
struct ObjectIdTrackerNode {
  ObjectIdTrackerNode *next = nullptr;
  ObjectIdTrackerNode *prev = nullptr;
};

// The id part of a soft-link tracker: with a non-zero id it is appended at the tail of the
// tracker list on construction and unhooked on destruction; with id 0 it stays out.
class ObjectIdAutoDestroy : public ObjectIdTrackerNode {
public:
  explicit ObjectIdAutoDestroy(ObjectId id);
  ~ObjectIdAutoDestroy() { Unhook(); }
  ObjectIdAutoDestroy(const ObjectIdAutoDestroy &) = delete;
  ObjectIdAutoDestroy &operator=(const ObjectIdAutoDestroy &) = delete;

  ObjectId GetId() const { return _id; }
  bool IsHooked() const { return next != nullptr; }
  // Takes the node out of the list (both links become null); nothing when not in it.
  void Unhook();

private:
  ObjectId _id;
};

// The sentinel of the tracker list (next and previous point at itself when it is empty). The
// landscape walks it; `Unhook` takes a node out.
ObjectIdTrackerNode &ObjectIdTrackerList();
