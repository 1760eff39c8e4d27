#include "config/evaluator.h"
#include "config/internal/param_bin_internal.h"
#include "config/param_bin.h"
#include "config/param_class.h"
#include "config/param_class_source.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

void WriteByte(SerializeBinStream &stream, uint8_t byte) { stream.TransferValue(byte); }

void WriteText(SerializeBinStream &stream, const RefString &text) {
  SharedString shared(text);
  stream.Transfer(shared);
}

void WriteCount(SerializeBinStream &stream, int32_t count) {
  uint32_t value = uint32_t(count);
  TransferCompactInt(stream, value);
}

template <class Item> uint8_t ItemType(const Item &item) {
  if (item.IsExpression())
    return 4;
  if (item.IsFloatValue())
    return 1;
  if (item.IsIntValue())
    return 2;
  return 0;
}

void WriteItems(SerializeBinStream &stream, const IParamArrayValue &items);

void WriteItem(SerializeBinStream &stream, const IParamArrayValue &item) {
  if (item.IsArrayValue()) {
    WriteByte(stream, 3);
    WriteItems(stream, item);
    return;
  }
  const uint8_t type = ItemType(item);
  WriteByte(stream, type);
  if (type == 1) {
    float value = item.GetFloat();
    stream.TransferValue(value);
  } else if (type == 2) {
    int32_t value = item.GetInt();
    stream.TransferValue(value);
  } else {
    WriteText(stream, item.GetValueRaw());
  }
}

void WriteItems(SerializeBinStream &stream, const IParamArrayValue &items) {
  const int32_t count = items.GetSize();
  WriteCount(stream, count);
  for (int32_t i = 0; i < count; ++i)
    WriteItem(stream, *items[i]);
}

void WriteBody(ParamClass &target, SerializeBinStream &stream) {
  const ParamClass *base = target.BaseClass();
  WriteText(stream, base ? base->GetName().GetRefString() : RefString());
  const int32_t count = target.LocalEntryCount();
  WriteCount(stream, count);
  AutoArray<int32_t> slots;
  slots.Resize(count);
  for (int32_t i = 0; i < count; ++i) {
    slots[i] = -1;
    if (target.LocalEntry(i)->GetPlaceholder())
      target.LoadEntry(i);
    ParamEntry &entry = *target.LocalEntry(i);
    SharedString name = entry.GetName();
    if (entry.IsDelete()) {
      WriteByte(stream, 4);
      stream.Transfer(name);
    } else if (entry.IsClass() && !entry.IsDefined()) {
      WriteByte(stream, 3);
      stream.Transfer(name);
    } else if (entry.IsClass()) {
      WriteByte(stream, 0);
      stream.Transfer(name);
      slots[i] = stream.SavePlaceholder();
    } else if (entry.IsArray()) {
      WriteByte(stream, 2);
      stream.Transfer(name);
      const int32_t size = entry.GetSize();
      WriteCount(stream, size);
      for (int32_t k = 0; k < size; ++k)
        WriteItem(stream, entry[k]);
    } else {
      WriteByte(stream, 1);
      const uint8_t type = ItemType(entry);
      WriteByte(stream, type);
      stream.Transfer(name);
      if (type == 1) {
        float value = entry.GetFloat();
        stream.TransferValue(value);
      } else if (type == 2) {
        int32_t value = entry.GetInt();
        stream.TransferValue(value);
      } else {
        WriteText(stream, entry.GetValueRaw());
      }
    }
  }
  const int32_t endSlot = stream.SavePlaceholder();
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i] < 0)
      continue;
    stream.SavePosAt(slots[i]);
    WriteBody(*target.LocalEntry(i)->GetClassInterface(), stream);
  }
  stream.SavePosAt(endSlot);
}

void WriteEnums(ParamFile &file, SerializeBinStream &stream) {
  if (file.GetEvaluator() == nullptr)
    file.SetEvaluator(EvaluatorHook->CreateEvaluator(nullptr, nullptr, true));
  file.GetEvaluator()->SaveVariables(stream);
}

} // namespace

int32_t ParamFileWriteBin(ParamFile &file, SerializeBinStream &stream, ParamFileContext &context) {
  context.version = 8;
  context.TransferMagic(stream);
  uint32_t zero = 0;
  uint32_t version = 8;
  stream.TransferValue(zero);
  stream.TransferValue(version);
  const int32_t enumSlot = stream.SavePlaceholder();
  WriteBody(file, stream);
  stream.SavePosAt(enumSlot);
  ParamFileRegisterSource(file, context.source);
  return stream.GetError();
}

void ParamFileRegisterSource(ParamFile &file, IParamClassSource *source) {
  // The unload cache of a file holds classes of sources that can unload; a file read or saved
  // without such a source keeps every class resident.
  file.RegisterSource(source);
}

bool ParamFileSaveBin(ParamFile &file, const char *fileName) {
  QOFStream out;
  out.Open(fileName);
  SerializeBinStream stream(&out);
  ParamFileContext context;
  ParamFileWriteBin(file, stream, context);
  WriteEnums(file, stream);
  out.Close();
  return stream.GetError() == 0 && !out.HasFailed() && out.GetError() == 0;
}

bool ParamFileSaveBin(ParamFile &file, QOStream &out) {
  SerializeBinStream stream(&out);
  ParamFileContext context;
  ParamFileWriteBin(file, stream, context);
  WriteEnums(file, stream);
  return stream.GetError() == 0 && !out.HasFailed();
}
