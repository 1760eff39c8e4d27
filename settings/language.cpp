#include "settings/language.h"

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"

namespace {

struct LanguageEntry {
  const char *name;
  int32_t id;
};

constexpr LanguageEntry Languages[] = {
    {"Chinese", 4},     {"Czech", 5},      {"Danish", 6},         {"Dutch", 19},
    {"English", 9},     {"Finnish", 11},   {"French", 12},        {"German", 7},
    {"Greek", 8},       {"Hungarian", 14}, {"Icelandic", 15},     {"Italian", 16},
    {"Japanese", 17},   {"Korean", 18},    {"Norwegian", 20},     {"Polish", 21},
    {"Portuguese", 22}, {"Russian", 25},   {"SerboCroatian", 26}, {"Slovak", 27},
    {"Spanish", 10},    {"Swedish", 29},   {"Turkish", 31},
};
constexpr int32_t LanguageTableSize = sizeof(Languages) / sizeof(Languages[0]);
static_assert(LanguageTableSize == 23, "the program knows 23 languages");

constexpr int32_t EnglishId = 9;
int32_t CurrentLanguageId = EnglishId;

// Johab field value -> index of the initial consonant, vowel and final consonant.
constexpr uint8_t Cho[32] = {0,  0,  1,  2,  3,  4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                             15, 16, 17, 18, 19, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0};
constexpr uint8_t Jung[32] = {0, 0, 0,  1,  2,  3,  4,  5,  0, 0, 6,  7,  8,  9,  10, 11,
                              0, 0, 12, 13, 14, 15, 16, 17, 0, 0, 18, 19, 20, 21, 0,  0};
constexpr uint8_t Jong[32] = {0,  0,  1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                              15, 16, 0, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 0,  0};
// Glyph sets of the 8x4x4 composed-glyph layout, by vowel index (22) or initial index (20).
constexpr uint8_t FSet[22] = {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1};
constexpr uint8_t ISet0[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 1, 2, 4, 4, 4, 2, 1, 3, 0};
constexpr uint8_t ISet1[22] = {0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5};
constexpr uint8_t VSet0[20] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
constexpr uint8_t VSet1[20] = {0, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3};

} // namespace

int32_t GetLangID() { return CurrentLanguageId; }

const char *GetLanguageName(int32_t id) {
  for (const LanguageEntry &entry : Languages)
    if (entry.id == id)
      return entry.name;
  ReportLog("Unsupported language: %d", id);
  return "English";
}

int32_t FindLanguageID(const char *name) {
  for (const LanguageEntry &entry : Languages)
    if (StrCmpI(entry.name, name) == 0)
      return entry.id;
  ReportLog("Unsupported language: %s", name != nullptr ? name : "");
  return EnglishId;
}

int32_t SetLanguage(const char *name) {
  CurrentLanguageId = FindLanguageID(name);
  return CurrentLanguageId;
}

bool DecomposeHangul(uint8_t b0, uint8_t b1, uint16_t out[3]) {
  uint32_t c = static_cast<uint32_t>(b0) * 256u + b1;
  uint32_t i = Cho[(c >> 10) & 31];
  uint32_t v = Jung[(c >> 5) & 31];
  uint32_t f = Jong[c & 31];
  // The tables stop at the largest index each field can give.
  uint32_t setFinal = FSet[v];
  uint32_t setInitial = f == 0 ? ISet0[v] : ISet1[v];
  uint32_t setVowel = f == 0 ? VSet0[i] : VSet1[i];
  out[0] = static_cast<uint16_t>(i != 0 ? i + 20 * setInitial + 128 : 128);
  out[1] = static_cast<uint16_t>(v != 0 ? v + 22 * setVowel + 288 : 128);
  out[2] = static_cast<uint16_t>(f != 0 ? f + 28 * setFinal + 376 : 128);
  return true;
}

void MultiByteStringToPseudoCodeString() {
  DebugLog("MultiByteStringToPseudoCodeString is not implemented");
}

int32_t LanguageCount() { return LanguageTableSize; }

const char *LanguageNameAt(int32_t index) { return Languages[index].name; }

int32_t LanguageIdAt(int32_t index) { return Languages[index].id; }
