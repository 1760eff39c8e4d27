#include "config/param_class_owner.h"

#include <cstring>

#include "config/param_bin.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "core/containers/auto_array.h"
#include "core/log/frame_functions.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

SharedString LowerName(const char *name) {
  if (name == nullptr || name[0] == 0)
    return SharedString();
  AutoArray<char> lower;
  const int32_t length = int32_t(strlen(name));
  lower.Resize(length + 1);
  memcpy(lower.Data(), name, size_t(length) + 1);
  return SharedString(StrLwr(lower.Data()));
}

} // namespace

ParamClassOwner::ParamClassOwner(const char *name) : _name(LowerName(name)) {}

RefString ParamClassOwner::GetFullName() const {
  return _name.GetRefString() + RefString(":") + GetDebugName();
}

void ParamClassOwner::SetOwnerName(const char *name) { _name = LowerName(name); }

bool ParamClassOwnerNoUnload::RequestBody(int32_t offset, int32_t size) {
  (void)offset;
  (void)size;
  return true;
}

void ParamClassOwnerNoUnload::LoadClass(ParamClass &target, const char *name) {
  (void)target;
  (void)name;
  DebugLog("Not implemented");
}

bool ParamClassOwnerNoUnload::GetBaseName(RefString &name,
                                          const ParamClassPlaceholder &placeholder) {
  (void)name;
  (void)placeholder;
  DebugLog("Not implemented");
  return true;
}

RefString ParamClassOwnerNoUnload::GetDebugName() const { return RefString("(no unload)"); }

bool ParamClassOwnerNoUnload::RestoreContext(ParamFileContext &context) {
  (void)context;
  return false;
}

void ParamClassOwnerNoUnload::StoreContext(const ParamFileContext &context) { (void)context; }

bool ParamClassOwnerIndirectNoUnload::RequestBody(int32_t offset, int32_t size) {
  (void)offset;
  (void)size;
  return true;
}

void ParamClassOwnerIndirectNoUnload::LoadClass(ParamClass &target, const char *name) {
  (void)target;
  (void)name;
  DebugLog("Not implemented");
}

bool ParamClassOwnerIndirectNoUnload::GetBaseName(RefString &name,
                                                  const ParamClassPlaceholder &placeholder) {
  (void)name;
  (void)placeholder;
  DebugLog("Not implemented");
  return true;
}

RefString ParamClassOwnerIndirectNoUnload::GetFullName() const {
  return _inner->GetName().GetRefString() + RefString(":") + GetDebugName();
}

RefString ParamClassOwnerIndirectNoUnload::GetDebugName() const {
  return RefString("(") + _inner->GetDebugName() + RefString(" - no unload)");
}

void ParamClassOwnerIndirectNoUnload::SetOwnerName(const char *name) {
  (void)name;
  DebugLog("SetOwnerName should never be used on indirect classes");
}

bool ParamClassOwnerIndirectNoUnload::RestoreContext(ParamFileContext &context) {
  (void)context;
  return false;
}

void ParamClassOwnerIndirectNoUnload::StoreContext(const ParamFileContext &context) {
  (void)context;
}

// Owner of a streamed binarized file

ParamClassOwnerFilename::ParamClassOwnerFilename(const char *name, ParamFile *file,
                                                 const char *fileName)
    : ParamClassOwner(name), _file(file), _fileName(fileName ? fileName : "") {
  auto *stream = new QIFStreamB;
  stream->Open(_fileName.Data());
  _stream = stream;
}

ParamClassOwnerFilename::~ParamClassOwnerFilename() { delete _stream; }

bool ParamClassOwnerFilename::RequestBody(int32_t offset, int32_t size) {
  if (size < 1)
    return true;
  return _stream->PreloadBuffer(nullptr, nullptr, 100, offset, size);
}

void ParamClassOwnerFilename::Damaged(const char *format, const ParamClass &target) {
  const RefString context = target.GetContext();
  WarningMessage(format, context.Data());
  if (_damaged)
    return;
  // The file changed under its streamed classes: nothing of it can be trusted to read again,
  // so every class still unloaded is read (or left empty) now and none leaves memory later.
  _damaged = true;
  const Ref<IParamClassSource> keep(this);
  if (ParamFile *file = _file) {
    file->DisableStreaming(true);
    file->RegisterSource(nullptr);
  }
}

bool ParamClassOwnerFilename::OpenContext(SerializeBinStream &stream, ParamFileContext &context,
                                          const ParamClass &target) {
  if (_damaged) {
    Damaged("Error while loading %s", target);
    return false;
  }
  if (RestoreContext(context))
    return true;
  // Reloaded classes keep this owner.
  context.source = this;
  if (!context.TransferMagic(stream)) {
    Damaged("Bad format while loading %s", target);
    return false;
  }
  if (!context.ReadHeader(stream)) {
    Damaged("Error while loading %s", target);
    return false;
  }
  return true;
}

void ParamClassOwnerFilename::LoadClass(ParamClass &target, const char *name) {
  (void)name;
  QIStream *view = _stream->Clone();
  {
    SerializeBinStream stream(view);
    ParamFileContext context;
    if (OpenContext(stream, context, target)) {
      const int32_t offset = target.GetStreamOffset();
      stream.SeekG(offset);
      if (!ParamClassReadBinBody(target, stream, context, offset + target.GetStreamSize())) {
        // Nothing half-read stays: the class is left empty like one whose header failed.
        while (target.LocalEntryCount() > 0)
          target.Delete(target.LocalEntry(0)->GetName().Data());
        target.SetBase(nullptr);
        Damaged("Error while loading %s", target);
      }
    }
  }
  delete view;
  const ParamClass *root = &target;
  while (root->ParentClass())
    root = root->ParentClass();
  target.SetFile(root->GetFile());
}

bool ParamClassOwnerFilename::GetBaseName(RefString &name,
                                          const ParamClassPlaceholder &placeholder) {
  QIStream *view = _stream->Clone();
  {
    SerializeBinStream stream(view);
    ParamFileContext context;
    if (!RestoreContext(context)) {
      context.TransferMagic(stream);
      if (stream.GetError() == 0)
        context.ReadHeader(stream);
    }
    if (stream.GetError() == 0 && context.version == 8) {
      view->PreRead(1024);
      stream.SeekG(placeholder.GetBodyOffset());
      SharedString base;
      stream.Transfer(base);
      if (stream.GetError() == 0)
        name = base.GetRefString();
    }
  }
  delete view;
  return true;
}

bool ParamClassOwnerFilename::RestoreContext(ParamFileContext &context) {
  if (_cachedVersion <= 7)
    return false;
  context.source = this;
  context.version = _cachedVersion;
  context.enumOffset = _cachedEnumOffset;
  return true;
}

void ParamClassOwnerFilename::FileDestroyed(ParamFile *file) {
  if (_file == file)
    _file = nullptr;
}

void ParamClassOwnerFilename::StoreContext(const ParamFileContext &context) {
  _cachedVersion = context.version;
  _cachedEnumOffset = context.enumOffset;
}
