#include "tools/msgfmt_dump_commands.h"

#include <cstdlib>

#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_registry.h"

namespace {

bool IsIdentity(const Matrix3 &matrix) {
  for (int row = 0; row < 3; row++) {
    for (int column = 0; column < 3; column++) {
      if (matrix.Get(row, column) != (row == column ? 1.0f : 0.0f))
        return false;
    }
  }
  return true;
}

void PrintDefault(FILE *out, const NetworkTypedValue &value) {
  if (!value.HasStorage()) {
    std::fputs("-", out);
    return;
  }
  switch (value.GetType()) {
  case DataBool:
    std::fputs(*value.GetBool() ? "true" : "false", out);
    break;
  case DataInt:
    std::fprintf(out, "%d", *value.GetInt());
    break;
  case DataInt64:
    std::fprintf(out, "%lld", static_cast<long long>(*value.GetInt64()));
    break;
  case DataTime:
    std::fprintf(out, "%d", *value.GetTime());
    break;
  case DataFloat:
    std::fprintf(out, "%g", double(*value.GetFloat()));
    break;
  case DataString:
    if (value.GetString()->IsNull())
      std::fputs("empty", out);
    else
      std::fprintf(out, "\"%s\"", value.GetString()->Data());
    break;
  case DataVector: {
    const Vector3 &v = *value.GetVector();
    std::fprintf(out, "(%g, %g, %g)", double(v.x), double(v.y), double(v.z));
    break;
  }
  case DataMatrix:
  case DataMatrixRaw:
    std::fputs(
        IsIdentity(*static_cast<const Matrix3 *>(value.GetStorage())) ? "identity" : "matrix", out);
    break;
  case DataRef:
    std::fprintf(out, "{%d, %d}", value.GetRef()->creator, value.GetRef()->id);
    break;
  case DataObject:
  case DataObjectArray:
  case DataOptionalObject:
    std::fprintf(out, "type %d", *value.GetNested());
    break;
  default:
    std::fputs("empty", out);
    break;
  }
}

void PrintFormat(FILE *out, int32_t type) {
  const NetworkMessageTypeInfo *info = FindMessageTypeInfo(type);
  if (info == nullptr || info->name == nullptr) {
    std::fprintf(out, "%d reserved\n", type);
    return;
  }
  std::fprintf(out, "%d %s\n", type, info->name);
  const NetworkMessageFormat &format = *MessageFormats[type];
  for (int32_t i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem &item = format.GetItem(i);
    std::fprintf(out, "  %s %d %d ", item.name.Data(), int(item.defValue.GetType()),
                 int(item.defValue.GetCompression()));
    PrintDefault(out, item.defValue);
    std::fputs("\n", out);
  }
}

} // namespace

int RunMsgfmtDump(int argc, char **argv, FILE *out, FILE *err) {
  int32_t only = -1;
  if (argc > 2) {
    std::fputs("usage: msgfmt-dump [TYPE]\n", err);
    return 2;
  }
  if (argc == 2) {
    char *end = nullptr;
    const long value = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != 0 || value < 0 || value >= NetworkMessageTypeCount) {
      std::fprintf(err, "msgfmt-dump: no message type id: %s\n", argv[1]);
      return 2;
    }
    only = int32_t(value);
  }
  InitNetworkManagerStatics();
  InstallMessageCatalogue(GetMessageCatalogue());
  RegisterMessageFormats();
  for (int32_t type = 0; type < NetworkMessageTypeCount; type++) {
    if (only < 0 || type == only)
      PrintFormat(out, type);
  }
  ClearMessageFormats();
  ExitNetworkManagerStatics();
  InstallMessageCatalogue(nullptr);
  return 0;
}
