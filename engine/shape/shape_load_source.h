// Where the bytes of a streamed model level come from: a file range over the model file's
// buffer (`QFBankPointerToBuffer`), and the geometry source of a level (`IShapeLoadSource`,
// `ShapeLoadSourceQFStreamB`) that reads its vertex and face blocks when they are wanted. The
// availability questions only ask the file layer and never wait. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/banks/bank_pointer.h"

class IFileBuffer;
class LODShape;
class Shape;
class Skeleton;

// A range [start, start + size) of a file whose buffer is already open (a model file read
// from a bank, a plain file or memory). Its parts never leave the range.
class QFBankPointerToBuffer final : public QFBankPointer {
public:
  QFBankPointerToBuffer(IFileBuffer *file, const RefString &name, uint32_t start, uint32_t size);
  ~QFBankPointerToBuffer() override;

  Ref<IFileBuffer> OpenBuffer() override;
  RefString GetName() const override { return _name; }
  // start and size are clipped to the range.
  Ref<QFBankPointer> SubRange(uint32_t start, uint32_t size) const override;

  uint32_t GetStart() const { return _start; }
  uint32_t GetSize() const { return _size; }
  // Whether the file layer has the range's bytes now, asking for them at the priority when not.
  bool IsAvailable(int32_t priority) const;

private:
  Ref<IFileBuffer> _file;
  RefString _name;
  uint32_t _start;
  uint32_t _size;
};

// Availability of any file range: asked of the range's buffer.
bool IsRangeAvailable(QFBankPointer *range, int32_t priority);

class IShapeLoadSource : public RefCount {
public:
  // Reads the level's missing geometry.
  virtual void Load(Shape *level) = 0;
  // Whether the geometry's bytes are available now, asking for them when not.
  virtual bool Request(Shape *level) = 0;
  // The name of the data, for messages.
  virtual RefString GetName() const = 0;
  virtual Skeleton *GetSkeleton() const = 0;
};

class ShapeLoadSourceQFStreamB final : public IShapeLoadSource {
public:
  ShapeLoadSourceQFStreamB(QFBankPointer *vertices, QFBankPointer *faces, LODShape *model,
                           int32_t version, bool useLZO);
  ~ShapeLoadSourceQFStreamB() override;

  // The vertex block (when the level has no vertex data), then the face block (when it has
  // no face list). A damaged block leaves the level empty and marked as failed.
  void Load(Shape *level) override;
  bool Request(Shape *level) override;
  // "<null>" without a vertex source.
  RefString GetName() const override;
  Skeleton *GetSkeleton() const override { return nullptr; }

private:
  Ref<QFBankPointer> _vertices;
  Ref<QFBankPointer> _faces;
  LODShape *_model;
  int32_t _version;
  bool _useLZO;
};
