// The global string table: named contexts with priorities ("Global" 0, "Campaign" 1, "Mission"
// 2, "Temporary" 10) of key -> text, looked up in priority order; registered strings fetched by
// number; localised formatting; the localise hook. Main thread only, no locks.
#pragma once

#include <cstdint>

#include "config/config_hooks.h"
#include "core/containers/auto_array.h"
#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_string.h"

// The language in which tables are loaded; read only when a table is loaded.
extern RefString CurrentLanguage;

struct StringtableItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString key;
  RefString text;

  const char *GetKey() const { return key.Data(); }
};

// Keys compare without regard to ASCII letter case.
struct StringtableContext {
  MapStringToClass<StringtableItem> items;
  RefString name;
  float priority = 0;
};

// A plain text (kind 0) or a key looked up when read (kind 1).
struct LocalizedString {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  enum Kind { PlainText = 0, Stringtable = 1 };

  RefString text;
  int kind = PlainText;

  RefString GetLocalizedValue() const;
};
using LocalizedStringList = AutoArray<LocalizedString>;
void AddLocalizedString(LocalizedStringList &list, const RefString &text, int kind);
// Makes the list hold exactly this one pair.
void SetLocalizedString(LocalizedStringList &list, const RefString &text, int kind);

// The first hit through the contexts in priority order; a miss logs "String %s not found" and
// gives null.
RefString LocalizeString(const char *key);
// The same without a message.
RefString FindString(const char *key);
// As FindString; contextName gets the name of the context that held the key (null on a miss).
RefString FindStringWithContext(const char *key, RefString &contextName);
// "@KEY" gives LocalizeString("KEY"); any other text is returned unchanged.
RefString LocalizeText(const char *text);
// "@KEY" gives FindStringWithContext("KEY"); other texts come back unchanged, contextName null.
RefString LocalizeTextWithContext(const char *text, RefString &contextName);
// The first item is the format, the others its arguments; only "%s" (the next argument, or
// nothing) and "%%" are substituted, any other "%" is dropped. An empty list logs
// "No localization format string" (debug) and gives null.
RefString LocalizeFormat(const LocalizedStringList &list);
// A number for the key's current text in "Global": -1 with "Cannot register string %s - global
// stringtable not found" when there is no such context; an unknown key logs "Cannot register
// unknown string %s" and registers "Missing string <key>".
int RegisterString(const char *key);
// The registered text; an unknown number logs "String id %d is not registered" and gives null.
RefString LocalizeStringById(int id);

// Adds the pair unless the key is there already ("Item %s listed twice"; the first text stays).
void AddStringtableItem(StringtableContext &context, const char *key, const RefString &text);
// The context of that name (ASCII case ignored), emptied when clear is set; else a new one after
// every context of higher or equal priority.
StringtableContext &FindOrCreateStringtableContext(const char *name, float priority, bool clear);
// The first context of that name, or null.
StringtableContext *FindStringtableContext(const char *name);
void RemoveStringtableContext(const char *name);
// Destroys all contexts and all registered strings.
void ClearStringtables();
// Empties the registered strings only (their numbers become invalid).
void ReleaseRegisteredStrings();
// Contexts in priority order (tests and diagnostics).
int GetStringtableContextCount();
const StringtableContext &GetStringtableContext(int index);

// The localise hook's implementation: LocalizeString.
class StringtableFunctions : public LocalizeStringFunctions {
public:
  constexpr StringtableFunctions() = default;
  RefString Localize(const char *key) override;
};

// Installs the one StringtableFunctions into LocalizeHook and sets CurrentLanguage to "English"
// (start-up, after the configuration statics).
void InitStringtables();
// ClearStringtables, the default localise hook back, CurrentLanguage released.
void ExitStringtables();
