// The languages the program knows by name and Windows primary language id, the current
// language id that start-up sets from the basic configuration, and the decomposition of
// two-byte Korean (Johab) syllables into the glyph pieces of a composed-glyph font. Main
// thread; the table is constant data.
#pragma once

#include <cstdint>

// The current language id (9, English, until SetLanguage runs).
int32_t GetLangID();
// The name of a language id; an unknown id reports "Unsupported language: %d" and gives
// "English".
const char *GetLanguageName(int32_t id);
// The id of the first language whose name equals the text with ASCII case folded; an unknown
// name reports "Unsupported language: %s" and gives 9.
int32_t FindLanguageID(const char *name);
// Current id := FindLanguageID (name); answers it.
int32_t SetLanguage(const char *name);
// Glyph indices of the initial, vowel and final piece of the syllable b0 * 256 + b1; 128 means
// no piece. Always true.
bool DecomposeHangul(uint8_t b0, uint8_t b1, uint16_t out[3]);
// Not available: writes "MultiByteStringToPseudoCodeString is not implemented" (debug) only.
void MultiByteStringToPseudoCodeString();

// The number of known languages and one of them by index (table order).
int32_t LanguageCount();
const char *LanguageNameAt(int32_t index);
int32_t LanguageIdAt(int32_t index);
