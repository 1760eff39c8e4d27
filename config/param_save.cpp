#include "config/param_save.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/param_class.h"
#include "config/param_file.h"
#include "config/param_number.h"
#include "config/param_value.h"
#include "core/containers/ref_string.h"
#include "files/streams/output_stream.h"

namespace {

void WriteText(QOStream &out, const char *text) { out.Write(text, int(strlen(text))); }

void WriteIndent(QOStream &out, int32_t level) {
  static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  for (; level > 0; level -= 16)
    out.Write(tabs, level < 16 ? level : 16);
}

void WriteInt(QOStream &out, int32_t value) {
  char text[16];
  const int length = snprintf(text, sizeof(text), "%d", value);
  out.Write(text, length);
}

// "%.8g" in the C locale, "%.9g" where eight digits would not read back as the same float.
void WriteFloat(QOStream &out, float value) {
  const RefString text = FormatParamFloatExact(value);
  out.Write(text.Data(), text.GetLength());
}

// A quoted text: quotes doubled, carriage returns left out, a line feed as " \n ".
void WriteQuoted(QOStream &out, const char *text) {
  out.Write("\"", 1);
  const char *run = text;
  for (const char *c = text;; ++c) {
    if (*c != 0 && *c != '"' && *c != '\r' && *c != '\n')
      continue;
    out.Write(run, int(c - run));
    if (*c == 0)
      break;
    if (*c == '"')
      out.Write("\"\"", 2);
    else if (*c == '\n')
      out.Write("\" \\n \"", 6);
    run = c + 1;
  }
  out.Write("\"", 1);
}

// Whether the C library's strtod reads the whole (non-empty) text.
bool ReadsAsNumber(const char *text) {
  if (text == nullptr || text[0] == 0)
    return false;
  char *end = nullptr;
  ParseCDouble(text, &end);
  return end != text && *end == 0;
}

void WriteArrayBody(QOStream &out, const ParamRawArray &items, int32_t level, const char *eol);

void WriteItem(QOStream &out, const IParamArrayValue &item, int32_t level, const char *eol) {
  if (item.IsArrayValue())
    WriteArrayBody(out, static_cast<const ParamArrayValueArray &>(item), level, eol);
  else if (item.IsExpression()) {
    out.Write("@", 1);
    WriteQuoted(out, item.GetValueRaw());
  } else if (item.IsIntValue())
    WriteInt(out, item.GetInt());
  else if (item.IsFloatValue())
    WriteFloat(out, item.GetFloat());
  else
    WriteQuoted(out, item.GetValueRaw());
}

// On one line when every item is a number by its text; otherwise one item per line.
void WriteArrayBody(QOStream &out, const ParamRawArray &items, int32_t level, const char *eol) {
  const int32_t count = items.GetItemCount();
  bool oneLine = true;
  for (int32_t i = 0; i < count && oneLine; ++i) {
    const IParamArrayValue *item = items.GetItem(i);
    oneLine = !item->IsArrayValue() && ReadsAsNumber(item->GetValueRaw());
  }
  if (oneLine) {
    out.Write("{", 1);
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0)
        out.Write(",", 1);
      WriteItem(out, *items.GetItem(i), level + 1, eol);
    }
    out.Write("}", 1);
    return;
  }
  WriteText(out, eol);
  WriteIndent(out, level);
  out.Write("{", 1);
  WriteText(out, eol);
  for (int32_t i = 0; i < count; ++i) {
    WriteIndent(out, level + 1);
    WriteItem(out, *items.GetItem(i), level + 1, eol);
    if (i + 1 < count)
      out.Write(",", 1);
    WriteText(out, eol);
  }
  WriteIndent(out, level);
  out.Write("}", 1);
}

void WriteName(QOStream &out, const ParamEntry &entry) { WriteText(out, entry.GetName().Data()); }

} // namespace

void ParamEntriesSave(QOStream &out, const ParamClass &holder, int32_t level, const char *eol) {
  // The count is read again after each entry.
  for (int32_t i = 0; i < holder.GetEntryCount(); ++i) {
    const ParamEntryRef entry = holder.GetEntry(i);
    if (entry.NotNull())
      ParamEntrySave(out, *entry, level, eol);
  }
}

void ParamEntrySave(QOStream &out, const ParamEntry &entry, int32_t level, const char *eol) {
  if (entry.IsError() || entry.GetPlaceholder() != nullptr)
    return;
  if (entry.IsClass()) {
    WriteIndent(out, level);
    if (entry.IsDelete()) {
      WriteText(out, "delete ");
      WriteName(out, entry);
      out.Write(";", 1);
      WriteText(out, eol);
      return;
    }
    WriteText(out, "class ");
    WriteName(out, entry);
    if (!entry.IsDefined()) {
      out.Write(";", 1);
      WriteText(out, eol);
      return;
    }
    const ParamClass *holder = entry.GetClassInterface();
    if (holder->BaseClass() != nullptr) {
      WriteText(out, ": ");
      WriteName(out, *holder->BaseClass());
    }
    WriteText(out, eol);
    WriteIndent(out, level);
    out.Write("{", 1);
    WriteText(out, eol);
    ParamEntriesSave(out, *holder, level + 1, eol);
    WriteIndent(out, level);
    out.Write("};", 2);
    WriteText(out, eol);
    return;
  }
  if (entry.IsArray()) {
    WriteIndent(out, level);
    WriteName(out, entry);
    WriteText(out, "[]=");
    WriteArrayBody(out, static_cast<const ParamArray &>(entry), level, eol);
    out.Write(";", 1);
    WriteText(out, eol);
    return;
  }
  WriteIndent(out, level);
  WriteName(out, entry);
  out.Write("=", 1);
  if (entry.IsExpression()) {
    out.Write("@", 1);
    WriteQuoted(out, entry.GetValueRaw());
  } else if (entry.IsIntValue()) {
    WriteInt(out, entry.GetInt());
  } else if (entry.IsFloatValue()) {
    WriteFloat(out, entry.GetFloat());
  } else {
    WriteQuoted(out, entry.GetValueRaw());
  }
  out.Write(";", 1);
  WriteText(out, eol);
}

int32_t ParamFileSave(const ParamFile &file, const char *fileName) {
  QOFStream out(fileName);
  ParamEntriesSave(out, file, 0, "\r\n");
  out.Close();
  return out.GetError();
}
