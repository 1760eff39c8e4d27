#include "files/banks/bank_pointer.h"

#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/streams/file_buffer.h"

Ref<IFileBuffer> QFBankPointerToAny::OpenBuffer() {
  return OpenFileBuffer(_name, int32_t(_start), int32_t(_size));
}

Ref<QFBankPointer> QFBankPointerToAny::SubRange(uint32_t start, uint32_t size) const {
  uint32_t from = start < _size ? start : _size;
  uint32_t rest = _size - from;
  return new QFBankPointerToAny(_name, _start + from, size < rest ? size : rest);
}

Ref<QFBankPointer> CreateFilePointer(const char *name, uint32_t start, uint32_t size) {
  return new QFBankPointerToAny(RefString(name), start, size);
}

Ref<QFBankPointer> CreateBankFilePointer(QFBank *bank, const char *name, const char *rest,
                                         uint32_t start, uint32_t size) {
  (void)bank, (void)rest;
  return new QFBankPointerToAny(RefString(name), start, size);
}

Ref<IFileBuffer> OpenPointerBuffer(QFBankPointer *pointer) {
  return pointer != nullptr ? pointer->OpenBuffer() : nullptr;
}

void QIFStreamB::Open(const char *name, int32_t start, int32_t size) {
  Ref<IFileBuffer> buffer = OpenFileBuffer(name, start, size);
  AttachSource(buffer, 0, -2);
}

void QIFStreamB::OpenBankEntry(QFBank *bank, const char *name) {
  Ref<IFileBuffer> buffer = bank != nullptr ? bank->OpenEntry(name, 0, -2) : nullptr;
  AttachSource(buffer, 0, -2);
}

void QIFStreamB::OpenPointer(QFBankPointer *pointer) {
  Ref<IFileBuffer> buffer = OpenPointerBuffer(pointer);
  AttachSource(buffer, 0, -2);
}
