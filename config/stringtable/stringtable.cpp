#include "config/stringtable/stringtable.h"

#include <cstdio>
#include <new>

#include "core/log/frame_functions.h"

constinit RefString CurrentLanguage;

namespace {

struct GlobalStringtableData {
  // In descending order of priority; owned.
  AutoArray<StringtableContext *> contexts;
  AutoArray<StringtableItem> registered;
};

GlobalStringtableData &GlobalStringtable() {
  static GlobalStringtableData table;
  return table;
}

constinit StringtableFunctions TheStringtableFunctions;
LocalizeStringFunctions *PreviousLocalizeHook = nullptr;

// A lookup compares the key with every item of one bucket per context, and each stored key
// lies somewhere else on the heap, so the comparisons mostly wait for memory one after the
// other. Asking for all candidate keys of all contexts first lets those waits overlap. Only a
// hint: the lookup itself stays the table's own Find.
void PrefetchCandidateKeys(const char *key) {
  using Items = decltype(StringtableContext::items);
  using Traits = MapClassTraits<StringtableItem>;
  const uint32_t hash = Traits::HashKey(key);
  for (const StringtableContext *context : GlobalStringtable().contexts) {
    const Items &items = context->items;
    if (items.ItemCount() <= 0 || !items.HasBuckets() || items.BucketCount() <= 0)
      continue;
    const auto &bucket = items.Bucket(int32_t(hash % uint32_t(items.BucketCount())));
    for (int32_t i = 0; i < bucket.Size(); ++i)
      __builtin_prefetch(bucket[i].key.GetBlock());
  }
}

const StringtableItem *FindItem(const char *key, RefString *contextName) {
  PrefetchCandidateKeys(key);
  for (StringtableContext *context : GlobalStringtable().contexts) {
    if (const StringtableItem *item = context->items.Find(key)) {
      if (contextName)
        *contextName = context->name;
      return item;
    }
  }
  if (contextName)
    contextName->Release();
  return nullptr;
}

int FindContextIndex(const char *name) {
  AutoArray<StringtableContext *> &contexts = GlobalStringtable().contexts;
  for (int i = 0; i < contexts.Size(); ++i)
    if (StrCmpI(contexts[i]->name.Data(), name ? name : "") == 0)
      return i;
  return -1;
}

// Output text collected in a local buffer first.
class TextBuilder {
public:
  void Append(const char *text, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      _chars.Add(text[i]);
  }
  void Append(const char *text) {
    for (; *text; ++text)
      _chars.Add(*text);
  }
  RefString Text() {
    _chars.Add('\0');
    return RefString(_chars.Data());
  }

private:
  AutoArray<char, MemAllocLocal<char, 512>> _chars;
};

} // namespace

RefString LocalizedString::GetLocalizedValue() const {
  return kind == Stringtable ? LocalizeString(text.Data()) : text;
}

void AddLocalizedString(LocalizedStringList &list, const RefString &text, int kind) {
  int32_t index = list.Append();
  list[index].text = text;
  list[index].kind = kind;
}

void SetLocalizedString(LocalizedStringList &list, const RefString &text, int kind) {
  list.Resize(1);
  list[0].text = text;
  list[0].kind = kind;
}

RefString LocalizeString(const char *key) {
  if (const StringtableItem *item = FindItem(key, nullptr))
    return item->text;
  ReportLog("String %s not found", key ? key : "");
  return RefString();
}

RefString FindString(const char *key) {
  const StringtableItem *item = FindItem(key, nullptr);
  return item ? item->text : RefString();
}

RefString FindStringWithContext(const char *key, RefString &contextName) {
  const StringtableItem *item = FindItem(key, &contextName);
  return item ? item->text : RefString();
}

RefString LocalizeText(const char *text) {
  if (text && text[0] == '@')
    return LocalizeString(text + 1);
  return RefString(text);
}

RefString LocalizeTextWithContext(const char *text, RefString &contextName) {
  if (text && text[0] == '@')
    return FindStringWithContext(text + 1, contextName);
  contextName.Release();
  return RefString(text);
}

RefString LocalizeFormat(const LocalizedStringList &list) {
  if (list.Size() == 0) {
    DebugLog("No localization format string");
    return RefString();
  }
  RefString format = list[0].GetLocalizedValue();
  AutoArray<RefString, MemAllocLocal<RefString, 32>> args;
  for (int32_t i = 1; i < list.Size(); ++i)
    args.Add(list[i].GetLocalizedValue());
  // Only "%s" and "%%" are understood: table texts never reach a printf-style formatter.
  TextBuilder result;
  int32_t next = 0;
  const char *p = format.Data();
  for (;;) {
    const char *percent = p;
    while (*percent && *percent != '%')
      ++percent;
    result.Append(p, static_cast<int32_t>(percent - p));
    if (!*percent)
      break;
    char c = percent[1];
    if (c == '%') {
      result.Append("%");
      p = percent + 2;
    } else if (c == 's') {
      if (next < args.Size())
        result.Append(args[next++].Data());
      p = percent + 2;
    } else {
      // The byte after the '%' is ordinary text (or the end).
      p = percent + 1;
    }
  }
  return result.Text();
}

int RegisterString(const char *key) {
  int index = FindContextIndex("Global");
  if (index < 0) {
    ReportLog("Cannot register string %s - global stringtable not found", key ? key : "");
    return -1;
  }
  AutoArray<StringtableItem> &registered = GlobalStringtable().registered;
  if (const StringtableItem *item = GlobalStringtable().contexts[index]->items.Find(key))
    return registered.Add(*item);
  ReportLog("Cannot register unknown string %s", key ? key : "");
  StringtableItem missing;
  missing.key = key;
  int size = snprintf(nullptr, 0, "Missing string %s", key ? key : "");
  AutoArray<char, MemAllocLocal<char, 256>> text;
  text.Resize(size + 1);
  snprintf(text.Data(), size_t(size + 1), "Missing string %s", key ? key : "");
  missing.text = text.Data();
  return registered.Add(missing);
}

RefString LocalizeStringById(int id) {
  const AutoArray<StringtableItem> &registered = GlobalStringtable().registered;
  if (id < 0 || id >= registered.Size()) {
    ReportLog("String id %d is not registered", id);
    return RefString();
  }
  return registered[id].text;
}

void AddStringtableItem(StringtableContext &context, const char *key, const RefString &text) {
  if (context.items.Find(key)) {
    ReportLog("Item %s listed twice", key ? key : "");
    return;
  }
  StringtableItem item;
  item.key = key;
  item.text = text;
  context.items.Add(item);
}

StringtableContext *FindStringtableContext(const char *name) {
  int index = FindContextIndex(name);
  return index < 0 ? nullptr : GlobalStringtable().contexts[index];
}

StringtableContext &FindOrCreateStringtableContext(const char *name, float priority, bool clear) {
  if (StringtableContext *context = FindStringtableContext(name)) {
    if (clear)
      context->items.Clear(true);
    return *context;
  }
  AutoArray<StringtableContext *> &contexts = GlobalStringtable().contexts;
  int32_t at = 0;
  while (at < contexts.Size() && !(contexts[at]->priority < priority))
    ++at;
  StringtableContext *context = new StringtableContext;
  context->name = name;
  context->priority = priority;
  contexts.Add(nullptr);
  for (int32_t i = contexts.Size() - 1; i > at; --i)
    contexts[i] = contexts[i - 1];
  contexts[at] = context;
  return *context;
}

void RemoveStringtableContext(const char *name) {
  int index = FindContextIndex(name);
  if (index < 0)
    return;
  AutoArray<StringtableContext *> &contexts = GlobalStringtable().contexts;
  delete contexts[index];
  contexts.Delete(index);
}

void ReleaseRegisteredStrings() { GlobalStringtable().registered.Clear(); }

void ClearStringtables() {
  AutoArray<StringtableContext *> &contexts = GlobalStringtable().contexts;
  for (StringtableContext *context : contexts)
    delete context;
  contexts.Clear();
  ReleaseRegisteredStrings();
}

int GetStringtableContextCount() { return GlobalStringtable().contexts.Size(); }

const StringtableContext &GetStringtableContext(int index) {
  return *GlobalStringtable().contexts[index];
}

RefString StringtableFunctions::Localize(const char *key) { return LocalizeString(key); }

void InitStringtables() {
  if (LocalizeHook != &TheStringtableFunctions) {
    PreviousLocalizeHook = LocalizeHook;
    LocalizeHook = &TheStringtableFunctions;
  }
  if (CurrentLanguage.IsNull())
    CurrentLanguage = "English";
}

void ExitStringtables() {
  ClearStringtables();
  if (LocalizeHook == &TheStringtableFunctions && PreviousLocalizeHook)
    LocalizeHook = PreviousLocalizeHook;
  PreviousLocalizeHook = nullptr;
  CurrentLanguage.Release();
}
