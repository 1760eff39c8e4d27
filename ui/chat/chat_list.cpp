#include "ui/chat/chat_list.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "config/param_entry.h"
#include "core/log/text_conversion.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/engine.h"

ChatList *GChatList = nullptr;

namespace {

// A locale object of its own: upper-casing must not depend on (or change) the process locale.
locale_t Utf8Locale() {
  static locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return made != static_cast<locale_t>(0)
               ? made
               : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

} // namespace

RefString ToUpperUTF8(const char *text) {
  if (text == nullptr || *text == 0)
    return RefString();
  int32_t units = ConvertMultiByteToWide(CodePageUTF8, 0, text, -1, nullptr, 0);
  if (units <= 0)
    return RefString();
  AutoArray<wchar_t> wide;
  wide.Resize(units + 1);
  ConvertMultiByteToWide(CodePageUTF8, 0, text, -1, wide.Data(), units + 1);
  wide[units] = 0;
  locale_t locale = Utf8Locale();
  for (int32_t i = 0; i < units; ++i)
    wide[i] = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(wide[i]), locale));
  int32_t bytes = ConvertWideToMultiByte(CodePageUTF8, 0, wide.Data(), -1, nullptr, 0);
  if (bytes <= 0)
    return RefString();
  AutoArray<char> narrow;
  narrow.Resize(bytes + 1);
  ConvertWideToMultiByte(CodePageUTF8, 0, wide.Data(), -1, narrow.Data(), bytes + 1);
  narrow[bytes] = 0;
  return RefString(narrow.Data());
}

ChatList::ChatList() {
  colorBackground = 0xCC000000;
  colors[0] = 0xFFCCCCCC;
  colors[1] = 0xFF00E6E6;
  colors[2] = 0xFF0000E6;
  colors[3] = 0xFF1AE633;
  colors[4] = 0xFFE6CC00;
  colors[5] = 0xFFE600CC;
}

ChatList::~ChatList() {
  speakers.Clear();
  font.Release();
  lines.Clear();
}

void ChatList::Load(const ParamEntry &cls) {
  x = (cls >> "x")->GetFloat();
  y = (cls >> "y")->GetFloat();
  w = (cls >> "w")->GetFloat();
  h = (cls >> "h")->GetFloat();
  rows = (cls >> "rows")->GetInt();
  RefString fontName = (cls >> "font")->GetValue();
  FontID fontId = GetFontID(fontName);
  font = GEngine != nullptr ? GEngine->LoadFont(fontId) : Ref<Font>();
  size = (cls >> "size")->GetFloat();
  colorBackground = GetPackedColor(*(cls >> "colorBackground"));
  colorPlayerBackground = GetPackedColor(*(cls >> "colorPlayerBackground"));
  static const char *const ChannelKeys[ChatChannelCount] = {
      "colorGlobalChannel",  "colorSideChannel",   "colorCommandChannel", "colorGroupChannel",
      "colorVehicleChannel", "colorDirectChannel", "colorPlayerChannel"};
  for (int32_t i = 0; i < ChatChannelCount; ++i)
    colors[i] = GetPackedColor(*(cls >> ChannelKeys[i]));
  shadow = (cls >> "shadow")->GetInt();
  shadowColor = GetPackedColor(*(cls >> "shadowColor"));
}

void ChatList::AddLine(int32_t channel, const char *sender, const char *text, bool highlighted,
                       bool alwaysShown) {
  if (lines.Size() >= MaxLines)
    lines.Delete(MaxLines - 1, lines.Size() - (MaxLines - 1));
  // Insert at index 0: append, then move every line one place towards the end.
  int32_t last = lines.Append();
  for (int32_t i = last; i > 0; --i)
    lines[i] = static_cast<ChatLine &&>(lines[i - 1]);
  ChatLine &line = lines[0];
  line = ChatLine();
  line.channel = channel;
  line.sender = sender;
  line.clock = GetWorldClock();
  line.text = text;
  line.uiTime = UITime;
  line.gameTime = WorldGameTime;
  line.highlighted = highlighted;
  line.alwaysShown = alwaysShown;
  if (scroll > 0)
    ++scroll;
}

void ChatList::Add(int32_t channel, AIBrain *sender, const char *text, bool highlighted,
                   bool alwaysShown) {
  (void)sender;
  AddLine(channel, nullptr, text, highlighted, alwaysShown);
}

void ChatList::AddLineUpper(int32_t channel, const char *sender, const char *text, bool highlighted,
                            bool alwaysShown) {
  RefString upper = ToUpperUTF8(text);
  AddLine(channel, sender, upper, highlighted, alwaysShown);
}

void ChatList::AddUpper(int32_t channel, AIBrain *sender, const char *text, bool highlighted,
                        bool alwaysShown) {
  RefString upper = ToUpperUTF8(text);
  Add(channel, sender, upper, highlighted, alwaysShown);
}

void ChatList::ScrollUp() {
  if (scroll < lines.Size() - 1)
    ++scroll;
}

void ChatList::ScrollDown() {
  if (scroll > 0)
    --scroll;
}

void InitChatList() {
  if (GChatList == nullptr)
    GChatList = new ChatList;
}

void ExitChatList() {
  delete GChatList;
  GChatList = nullptr;
}
