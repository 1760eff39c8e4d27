// A decoded bank entry in memory. Unlike `FileBufferMemory` its storage may fail to allocate:
// a header can announce any unpacked size, so the bank reports the failure instead of ending
// the program.
#pragma once

#include <cstdint>

#include "core/memory/mem_functions.h"
#include "files/streams/file_buffer.h"

class BankEntryBuffer final : public IFileBuffer {
public:
  BankEntryBuffer() = default;
  ~BankEntryBuffer() override {
    if (_data != nullptr)
      MainAllocator->Free(_data);
  }

  // Room for `size` bytes (contents undefined); false when the memory cannot be had.
  bool Allocate(int32_t size) {
    if (size <= 0)
      return true;
    _data = static_cast<char *>(MainAllocator->Allocate(size));
    _size = _data != nullptr ? size : 0;
    return _data != nullptr;
  }
  char *GetWritableData() { return _data; }

  bool IsError() const override { return false; }
  const char *GetData() const override { return _data; }
  int32_t GetSize() const override { return _size; }
  bool PreloadRange(Ref<FileRequest> &request, RequestableObject *notify, RequestContext *context,
                    int32_t priority, int32_t pos, int32_t len) override;
  double GetMemoryUsed() const override { return _size; }

private:
  char *_data = nullptr;
  int32_t _size = 0;
};
