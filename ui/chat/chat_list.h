// The chat lines the user interface shows: players' lines, radio texts and system messages,
// newest first, at most 100, with the layout read from a resource class. One global list
// (`GChatList`) exists from InitChatList to ExitChatList; the network, scripts and displays add
// lines. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "world/world_clock.h"

class AIBrain;
class Font;
class ParamEntry;

using PackedColor = uint32_t;

// Chat channels: 0 global, 1 side, 2 command, 3 group, 4 vehicle, 5 direct, 6 the player's
// seventh channel.
constexpr int32_t ChatChannelCount = 7;

struct ChatLine {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t channel = 0;
  // Label of the sender; empty for system lines.
  RefString sender;
  // The world clock when the line was added.
  WorldClock clock;
  RefString text;
  // UI time and game time (ms) when added.
  int32_t uiTime = 0;
  int32_t gameTime = 0;
  bool highlighted = false;
  // Shown even when the chat or the subtitles are switched off.
  bool alwaysShown = false;
};

struct ChatSpeaker {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  int32_t channel = 0;
  int32_t time = 0;
};

class ChatList {
public:
  static constexpr int32_t MaxLines = 100;

  ChatList();
  ~ChatList();
  ChatList(const ChatList &) = delete;
  ChatList &operator=(const ChatList &) = delete;

  // Reads the layout; every key is required (a missing one is reported by the lookup).
  void Load(const ParamEntry &cls);
  // Adds a line with a ready sender label: the oldest beyond 100 goes, the new one is index 0,
  // and a browsing position (scroll above 0) moves along with its lines.
  void AddLine(int32_t channel, const char *sender, const char *text, bool highlighted,
               bool alwaysShown);
  // Adds a line from a sending unit. Sender labels need the unit AI; the line is added without a
  // label until then (also for no sender: a system line).
  void Add(int32_t channel, AIBrain *sender, const char *text, bool highlighted, bool alwaysShown);
  // The same with the text in capitals (UTF-8 upper-cased character by character).
  void AddLineUpper(int32_t channel, const char *sender, const char *text, bool highlighted,
                    bool alwaysShown);
  void AddUpper(int32_t channel, AIBrain *sender, const char *text, bool highlighted,
                bool alwaysShown);

  // Towards older lines while below count - 1.
  void ScrollUp();
  // Towards newer lines while above 0.
  void ScrollDown();
  // Back to following the newest line.
  void ResetScroll() { scroll = -1; }
  void Clear() { lines.Clear(); }

  int32_t Size() const { return lines.Size(); }
  const ChatLine &operator[](int32_t index) const { return lines[index]; }

  AutoArray<ChatLine> lines;
  float x = 0, y = 0, w = 0, h = 0;
  int32_t rows = 0;
  Ref<Font> font;
  float size = 0;
  int32_t shadow = 0;
  PackedColor shadowColor = 0;
  PackedColor colors[ChatChannelCount] = {};
  PackedColor colorBackground = 0;
  PackedColor colorPlayerBackground = 0;
  bool enabled = true;
  bool showSubtitles = true;
  int32_t scroll = -1;
  int32_t lastSpeakerTime = static_cast<int32_t>(0x80000001u);
  AutoArray<ChatSpeaker> speakers;
};

// The UTF-8 text with every character upper-cased (C.UTF-8 rules, whatever the process locale).
RefString ToUpperUTF8(const char *text);

// The one chat list (null outside InitChatList and ExitChatList).
extern ChatList *GChatList;
void InitChatList();
void ExitChatList();
