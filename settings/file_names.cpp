#include "settings/file_names.h"

#include <cstring>

#include "settings/shell.h"

namespace {

// The result area holds 4,095 characters and the terminator.
constexpr int32_t NameLimit = 4095;

bool IsKeptCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return true;
  return c != 0 && strchr("!#$&'()+,-=[]^_{}~@", c) != nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

} // namespace

RefString EncodeFileName(const char *text) {
  static constexpr char Digits[] = "0123456789abcdef";
  char out[NameLimit + 1];
  int32_t length = 0;
  for (const unsigned char *at =
           reinterpret_cast<const unsigned char *>(text != nullptr ? text : "");
       *at != 0; ++at) {
    unsigned char c = *at;
    if (IsKeptCharacter(c)) {
      if (length >= NameLimit)
        break;
      out[length++] = static_cast<char>(c);
    } else if (c == '%') {
      if (length > NameLimit - 2)
        break;
      out[length++] = '%';
      out[length++] = '%';
    } else {
      if (length > NameLimit - 3)
        break;
      out[length++] = '%';
      out[length++] = Digits[c >> 4];
      out[length++] = Digits[c & 15];
    }
  }
  return RefString(out, length);
}

RefString DecodeFileName(const char *text) {
  if (text == nullptr || *text == 0)
    return RefString();
  // The decoded text is never longer than its input.
  size_t size = strlen(text);
  RefString result;
  char *out = new char[size + 1];
  size_t length = 0;
  for (size_t i = 0; i < size; ++i) {
    char c = text[i];
    if (c == '%' && i + 1 < size && text[i + 1] == '%') {
      out[length++] = '%';
      ++i;
      continue;
    }
    if (c == '%' && i + 2 < size && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      int byte = HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]);
      // "%00" would end the text early; the encoder never writes it, so it stays as it is.
      if (byte != 0) {
        out[length++] = static_cast<char>(byte);
        i += 2;
        continue;
      }
    }
    out[length++] = c;
  }
  result = RefString(out, int32_t(length));
  delete[] out;
  return result;
}

RefString GetProfileFolderName(const RefString &userName) {
  const IApplicationShell *shell = GetApplicationShell();
  return shell != nullptr ? shell->GetProfileFolder(userName) : userName;
}

RefString GetPlatformUserDirectory() {
  const IApplicationShell *shell = GetApplicationShell();
  return shell != nullptr ? shell->GetUserDirectory() : RefString(".");
}

bool GetUserDirectoryBuf(char *buffer) {
  buffer[0] = '.';
  buffer[1] = 0;
  return false;
}

void SetProfilesDirectory(const char *folder) { (void)folder; }
