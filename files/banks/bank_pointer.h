// File pointers: reference-counted references to a range of a named file, opened later through
// the name resolution (a bank entry or a plain file), and `QIFStreamB`, the input stream that
// opens names, bank entries and pointers that way. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/streams/input_stream.h"

class IFileBuffer;
class QFBank;

class QFBankPointer : public RefCount {
public:
  virtual Ref<IFileBuffer> OpenBuffer() = 0;
  virtual RefString GetName() const = 0;
  // A pointer to a part of this range; the part never leaves the range.
  virtual Ref<QFBankPointer> SubRange(uint32_t start, uint32_t size) const = 0;
};

class QFBankPointerToAny final : public QFBankPointer {
public:
  // `size` -2 (0xFFFFFFFE): to the end of the file.
  QFBankPointerToAny(const RefString &name, uint32_t start, uint32_t size)
      : _name(name), _start(start), _size(size) {}

  Ref<IFileBuffer> OpenBuffer() override;
  RefString GetName() const override { return _name; }
  // start + min(size, s), size min(n, size - min(size, s)); a start past the range gives an
  // empty range at its end.
  Ref<QFBankPointer> SubRange(uint32_t start, uint32_t size) const override;

  uint32_t GetStart() const { return _start; }
  uint32_t GetSize() const { return _size; }

private:
  RefString _name;
  uint32_t _start;
  uint32_t _size;
};

Ref<QFBankPointer> CreateFilePointer(const char *name, uint32_t start, uint32_t size);
// The bank and the entry name are not used: the pointer resolves its name when opened.
Ref<QFBankPointer> CreateBankFilePointer(QFBank *bank, const char *name, const char *rest,
                                         uint32_t start, uint32_t size);
// Null for no pointer.
Ref<IFileBuffer> OpenPointerBuffer(QFBankPointer *pointer);

class QIFStreamB : public QIFStream {
public:
  QIFStreamB() = default;
  // Reads [start, start + size) of a name through the banks (a plain file when no bank serves
  // it); a missing name leaves the stream failed.
  void Open(const char *name, int32_t start = 0, int32_t size = -2);
  // The whole entry of a name inside the bank (without the prefix).
  void OpenBankEntry(QFBank *bank, const char *name);
  void OpenPointer(QFBankPointer *pointer);
};
