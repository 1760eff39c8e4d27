// Reference counting: the atomic counter operations, the intrusive base `RefCount` and the
// holder `Ref`. Counts may change on any thread; exactly one thread sees a count reach 0 and
// runs `OnUnused`. A single `Ref` variable must not be assigned on two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

// Counter operations on a signed 32-bit word: each is one locked read-modify-write and
// returns the resulting value (the exchange returns the previous one).
inline int32_t AtomicIncrement(int32_t *word) {
  return __atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
}
inline int32_t AtomicDecrement(int32_t *word) {
  return __atomic_sub_fetch(word, 1, __ATOMIC_SEQ_CST);
}
inline int32_t AtomicAdd(int32_t *word, int32_t amount) {
  return __atomic_add_fetch(word, amount, __ATOMIC_SEQ_CST);
}
inline int32_t AtomicExchange(int32_t *word, int32_t value) {
  return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}
// A plain read of a counted word that other threads may change.
inline int32_t AtomicRead(const int32_t *word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

template <bool Atomic> class RefCountBaseT;

// The counter of `RefCount`: one signed 32-bit count, changed only by the counter operations.
template <> class RefCountBaseT<true> {
public:
  int32_t RefCounter() const { return AtomicRead(&_count); }

protected:
  RefCountBaseT() = default;
  // A copied object starts with its own count of 0.
  RefCountBaseT(const RefCountBaseT &) {}
  RefCountBaseT &operator=(const RefCountBaseT &) { return *this; }
  ~RefCountBaseT() = default;

  int32_t AddRefCount() const { return AtomicIncrement(&_count); }
  int32_t ReleaseRefCount() const { return AtomicDecrement(&_count); }

private:
  mutable int32_t _count = 0;
};

// Base of reference-counted objects. Born with count 0; the first holder raises it to 1.
// Objects are allocated through `MainAllocator` and end through `OnUnused` when the last
// reference goes; never `delete` a counted object directly.
class RefCount : public RefCountBaseT<true> {
public:
  RefCount() = default;
  RefCount(const RefCount &) = default;
  RefCount &operator=(const RefCount &) = default;
  virtual ~RefCount();

  int32_t AddRef() const { return AddRefCount(); }
  // Lowers the count; at exactly 0 hands the object to `OnUnused`. Returns the new count. The
  // object is not touched after a decrement that left a non-zero count.
  int32_t Release() const;

  // Runs when the count has fallen to 0; the default deletes the object. An override may keep
  // it (a cache takes it back) and a later holder raises the count from 0 again.
  virtual void OnUnused() const;
  // Bytes of memory the object holds beyond itself.
  virtual double GetMemoryUsed() const;

  // Storage of counted objects comes from `MainAllocator`; a failure is fatal.
  static void *operator new(size_t size);
  static void *operator new(size_t size, void *place) noexcept { return (void)size, place; }
  static void operator delete(void *block);
  static void operator delete(void *block, void *place) noexcept { (void)block, (void)place; }
};

// Base of counted objects that one thread owns for their whole life (script values, compiled
// code, the levels of a running script): plain count operations hide the atomic ones of
// RefCount, whose own count stays 0. Holders (`Ref`) see no difference; never release such an
// object through a `RefCount` pointer.
class RefCountLocal : public RefCount {
public:
  RefCountLocal() = default;
  // A copied object starts with its own count of 0.
  RefCountLocal(const RefCountLocal &other) : RefCount(other) {}
  RefCountLocal &operator=(const RefCountLocal &other) {
    RefCount::operator=(other);
    return *this;
  }

  int32_t AddRef() const { return ++_localCount; }
  // As RefCount::Release: at exactly 0 the object goes to `OnUnused`.
  int32_t Release() const {
    int32_t count = --_localCount;
    if (count == 0)
      OnUnused();
    return count;
  }
  int32_t RefCounter() const { return _localCount; }

private:
  mutable int32_t _localCount = 0;
};

// Holder of one reference to a counted object (anything with `AddRef` and `Release`), or null.
template <class Type> class Ref {
public:
  Ref() = default;
  Ref(Type *object) : _ref(object) {
    if (_ref)
      _ref->AddRef();
  }
  Ref(const Ref &other) : Ref(other._ref) {}
  template <class Other> Ref(const Ref<Other> &other) : Ref(other.GetRef()) {}
  Ref(Ref &&other) noexcept : _ref(other._ref) { other._ref = nullptr; }
  ~Ref() { Release(); }

  Ref &operator=(const Ref &other) { return Assign(other._ref); }
  Ref &operator=(Type *object) { return Assign(object); }
  Ref &operator=(Ref &&other) noexcept {
    if (this != &other) {
      Type *old = _ref;
      _ref = other._ref;
      other._ref = nullptr;
      if (old)
        old->Release();
    }
    return *this;
  }

  // Adds a reference to the new object first, then releases the old one, so assigning the
  // object already held never lets its count pass through 0.
  Ref &Assign(Type *object) {
    if (object)
      object->AddRef();
    Type *old = _ref;
    _ref = object;
    if (old)
      old->Release();
    return *this;
  }

  // Drops the held reference (if any); the holder becomes null.
  void Release() {
    Type *old = _ref;
    if (old) {
      _ref = nullptr;
      old->Release();
    }
  }

  Type *GetRef() const { return _ref; }
  bool IsNull() const { return _ref == nullptr; }
  bool NotNull() const { return _ref != nullptr; }
  Type *operator->() const { return _ref; }
  Type &operator*() const { return *_ref; }
  operator Type *() const { return _ref; }

private:
  Type *_ref = nullptr;
};
