#include "settings/mods.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/config_hooks.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "config/stringtable/stringtable.h"
#include "files/banks/bank_test_support.h"
#include "settings/command_line.h"
#include "settings/mod_list.h"
#include "settings/options.h"
#include "settings/user_profile.h"

namespace {

using testkit::LogChannel;

// The folders the fake access test lets through.
std::set<std::string> AccessibleFolders;
bool FakeAccess(const char *path) { return AccessibleFolders.count(path) > 0; }

std::string Describe(const ModInfo &mod) {
  return std::string(mod.dir.Data()) + "|" + mod.path.Data() + "|" + GetModOriginName(mod.origin);
}

std::vector<std::string> ActiveList() {
  std::vector<std::string> out;
  for (int32_t i = 0; i < GetActiveModCount(); ++i)
    out.push_back(Describe(GetActiveMod(i)));
  return out;
}

class ModsTest : public banktest::BankTest {
protected:
  ModsTest() {
    InitConfigStatics();
    InstallCPreprocessorFunctions();
    InitStartupOptions();
    InitMods();
    AccessibleFolders.clear();
  }
  ~ModsTest() override {
    SetModFolderAccessFunction(nullptr);
    SetParseUserProfileFunction(nullptr);
    ExitMods();
    SetModList(RefString("Qz;Expansion"));
    InstallDefaultConfigHooks();
  }
  void Fake(std::initializer_list<const char *> folders) {
    AccessibleFolders.insert(folders.begin(), folders.end());
    SetModFolderAccessFunction(FakeAccess);
  }
};

TEST_F(ModsTest, ActiveModsFromTheModList) {
  struct Case {
    const char *list;
    std::vector<const char *> accessible;
    std::vector<std::string> active;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"Qz;Expansion", {"Qz", "Expansion"}, {"Expansion|Expansion|GAME DIR", "Qz|Qz|GAME DIR"}, {}},
      {"Qz;Expansion;extra",
       {"Qz", "Expansion", "extra"},
       {"extra|extra|GAME DIR", "Expansion|Expansion|GAME DIR", "Qz|Qz|GAME DIR"},
       {}},
      {"extra;extra", {"extra"}, {"extra|extra|GAME DIR"}, {}},
      {"a;;b", {"a", "b"}, {"b|b|GAME DIR", "a|a|GAME DIR"}, {}},
      {"both", {"both", ".\\both"}, {"both|both|GAME DIR"}, {}},
      {"mine", {".\\mine"}, {"mine|.\\mine|MY DOCUMENTS DIR"}, {}},
      {"x;lost1;y;lost2;lost1",
       {"x", "y"},
       {"lost1||NOT FOUND", "lost2||NOT FOUND", "y|y|GAME DIR", "lost1||NOT FOUND", "x|x|GAME DIR"},
       {"Mod lost1 not found", "Mod lost2 not found"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    log.Clear();
    AccessibleFolders.clear();
    for (const char *folder : c.accessible)
      AccessibleFolders.insert(folder);
    SetModFolderAccessFunction(FakeAccess);
    SetModList(RefString(c.list));
    BuildActiveMods();
    EXPECT_EQ(ActiveList(), c.active);
    EXPECT_EQ(log.Lines(LogChannel::Report), c.reports);
    for (int32_t i = 0; i < GetActiveModCount(); ++i)
      EXPECT_TRUE(GetActiveMod(i).enabled && GetActiveMod(i).described);
  }
}

TEST_F(ModsTest, ReadOnlyFolderIsFound) {
  // The real platform test: read and search access are enough.
  ASSERT_TRUE(Write("ro/readme.txt", "x"));
  ASSERT_EQ(chmod(cwd.Dir().File("ro").c_str(), 0555), 0);
  SetModList(RefString("ro"));
  BuildActiveMods();
  chmod(cwd.Dir().File("ro").c_str(), 0755);
  EXPECT_EQ(ActiveList(), (std::vector<std::string>{"ro|ro|GAME DIR"}));
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ModsTest, NameFromTheFolderOrFromModCpp) {
  ModInfo bare;
  Fake({"mods\\sub/extra"});
  ResolveMod("mods\\sub/extra", bare);
  EXPECT_STREQ(bare.name.Data(), "extra");
  EXPECT_EQ(bare.origin, ModOriginGameDir);

  SetModFolderAccessFunction(nullptr);
  ASSERT_TRUE(Write("described/mod.cpp",
                    "name=\"Nice Mod\";\npicture=\"pic.paa\";\naction=\"http://x\";\n"
                    "actionName=\"Site\";\nhidePicture=1;\nhideName=0;\nhash=\"abc\";\n"));
  ModInfo mod;
  mod.hideName = true;
  ResolveMod("described", mod);
  EXPECT_STREQ(mod.name.Data(), "Nice Mod");
  EXPECT_STREQ(mod.picture.Data(), "pic.paa");
  EXPECT_STREQ(mod.action.Data(), "http://x");
  EXPECT_STREQ(mod.actionName.Data(), "Site");
  EXPECT_STREQ(mod.hash.Data(), "abc");
  EXPECT_TRUE(mod.hidePicture);
  EXPECT_FALSE(mod.hideName);
  EXPECT_STREQ(mod.path.Data(), "described");

  ModInfo untouched;
  untouched.name = "kept";
  EXPECT_FALSE(ReadModCpp("nothing\\mod.cpp", untouched));
  EXPECT_FALSE(ReadModCpp("", untouched));
  EXPECT_STREQ(untouched.name.Data(), "kept");
}

TEST_F(ModsTest, KnownModReference) {
  ModInfo known;
  known.dir = "Known";
  known.name = "From launcher";
  known.path = "c:\\k";
  known.origin = ModOriginRegistry;
  AddKnownMod(known);
  ModInfo mod;
  ResolveMod("%known", mod);
  EXPECT_STREQ(mod.name.Data(), "From launcher");
  EXPECT_EQ(mod.origin, ModOriginRegistry);
  ModInfo missing;
  ResolveMod("%other", missing);
  EXPECT_EQ(missing.origin, ModOriginNotFound);
  EXPECT_STREQ(missing.dir.Data(), "%other");
}

// The profile the fake reader hands out: built by each test.
void (*BuildProfile)(ParamFile &profile) = nullptr;
int ProfileReads = 0;
bool FakeProfile(ParamFile &profile, IEvaluatorVariables *) {
  ++ProfileReads;
  if (BuildProfile == nullptr)
    return false;
  BuildProfile(profile);
  return true;
}

void AddLauncherMod(ParamClass &list, const char *className, const char *dir, const char *origin,
                    const char *fullPath = nullptr) {
  ParamClass *mod = list.AddClass(className);
  mod->Add("name", dir);
  mod->Add("dir", dir);
  if (origin)
    mod->Add("origin", origin);
  if (fullPath)
    mod->Add("fullPath", fullPath);
}

TEST_F(ModsTest, LauncherListPutsItsModsInFront) {
  Fake({"base", "l1", ".\\l2", "/opt/full"});
  SetModList(RefString("base"));
  BuildActiveMods();
  MarkActiveModsDefault();
  BuildProfile = [](ParamFile &profile) {
    ParamClass *list = profile.AddClass("ModLauncherList");
    ParamEntryRef disabled = list->AddArray("disabled");
    disabled->AddValue("nothing");
    AddLauncherMod(*list, "Mod1", "l1", "SPACE");
    AddLauncherMod(*list, "Mod2", "l2", "MY DOCUMENTS DIR");
    AddLauncherMod(*list, "Mod3", "full", "GAME DIR", "/opt/full");
    AddLauncherMod(*list, "Mod4", "gone", "GAME DIR", "/opt/gone");
  };
  ProfileReads = 0;
  SetParseUserProfileFunction(FakeProfile);
  ReadModLauncherList();
  EXPECT_EQ(ProfileReads, 1);
  ASSERT_EQ(GetLauncherModCount(), 4);
  EXPECT_EQ(Describe(GetLauncherMod(0)), "l1|l1|GAME DIR");
  EXPECT_EQ(Describe(GetLauncherMod(1)), "l2|.\\l2|MY DOCUMENTS DIR");
  EXPECT_EQ(Describe(GetLauncherMod(2)), "full|/opt/full|GAME DIR");
  EXPECT_EQ(Describe(GetLauncherMod(3)), "gone|/opt/gone|NOT FOUND");
  EXPECT_EQ(ActiveList(),
            (std::vector<std::string>{"gone|/opt/gone|NOT FOUND", "full|/opt/full|GAME DIR",
                                      "l2|.\\l2|MY DOCUMENTS DIR", "l1|l1|GAME DIR",
                                      "base|base|GAME DIR"}));
  EXPECT_STREQ(GetModList().Data(), "base;l1;l2;full;gone");
  EXPECT_TRUE(GetActiveMod(4).defaultMod);
  BuildProfile = nullptr;
}

TEST_F(ModsTest, LauncherClassesAreCountedByEntries) {
  struct Case {
    bool withDisabled;
    int launcherMods;
  };
  const Case cases[] = {{false, 1}, {true, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.withDisabled);
    ExitMods();
    InitMods();
    SetModList(RefString());
    static bool disabled;
    disabled = c.withDisabled;
    BuildProfile = [](ParamFile &profile) {
      ParamClass *list = profile.AddClass("ModLauncherList");
      if (disabled)
        list->AddArray("disabled");
      AddLauncherMod(*list, "Mod1", "one", "GAME DIR");
      AddLauncherMod(*list, "Mod3", "three", "GAME DIR");
    };
    SetParseUserProfileFunction(FakeProfile);
    ReadModLauncherList();
    EXPECT_EQ(GetLauncherModCount(), c.launcherMods);
  }
  BuildProfile = nullptr;
}

TEST_F(ModsTest, ModOptionSkipsTheLauncherList) {
  const char token[] = "-mod=given";
  ParseOptionsPass1(token, token + sizeof(token) - 1);
  ASSERT_TRUE(AreModsGiven());
  BuildProfile = [](ParamFile &profile) { profile.AddClass("ModLauncherList"); };
  ProfileReads = 0;
  SetParseUserProfileFunction(FakeProfile);
  ReadModLauncherList();
  EXPECT_EQ(ProfileReads, 0);
  EXPECT_EQ(GetLauncherModCount(), 0);
  BuildProfile = nullptr;
}

std::vector<std::string> OpenedFolders;
void RecordOpener(BankFolderRequest &, const char *path) { OpenedFolders.push_back(path); }

TEST_F(ModsTest, OpenModBanksWalksFoundModsThenTheBase) {
  Fake({"a", "c"});
  SetModList(RefString("c;b;a"));
  BuildActiveMods();
  OpenedFolders.clear();
  // The request is handed through untouched; the recording opener never looks at it.
  alignas(16) char storage[64] = {};
  OpenModBanks("addons", *reinterpret_cast<BankFolderRequest *>(storage), RecordOpener);
  EXPECT_EQ(OpenedFolders, (std::vector<std::string>{"a\\addons", "c\\addons", "addons"}));
}

bool RecordName(const RefString &name, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back(name.Data());
  return false;
}

bool RecordFolder(const ModInfo *mod, void *context) {
  static_cast<std::vector<std::string> *>(context)->push_back(mod ? mod->dir.Data() : "(base)");
  return false;
}

TEST_F(ModsTest, ListWalksAndAddMods) {
  SetModList(RefString("a;;b"));
  std::vector<std::string> names;
  EXPECT_FALSE(ForEachModName(RecordName, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "", "a", ""}));

  SetModList(RefString());
  AddMods("x");
  EXPECT_STREQ(GetModList().Data(), "x");
  AddMods("y;z");
  EXPECT_STREQ(GetModList().Data(), "x;y;z");

  Fake({"x", "y"});
  BuildActiveMods();
  std::vector<std::string> folders;
  EXPECT_FALSE(ForEachModFolder(RecordFolder, &folders));
  EXPECT_EQ(folders, (std::vector<std::string>{"z", "y", "x", "(base)"}));
}

TEST_F(ModsTest, CfgModsThenModCpp) {
  ASSERT_TRUE(Write("m/mod.cpp", "name=\"From cpp\";\n"));
  ParamFile config;
  ParamClass *mods = config.AddClass("CfgMods");
  ParamClass *entry = mods->AddClass("m");
  entry->Add("name", "From config");
  entry->Add("picture", "p.paa");
  entry->Add("action", "act");
  entry->Add("hideName", 1);
  ModInfo mod;
  mod.dir = "m";
  mod.path = "m";
  ReadCfgMods(mod, config);
  EXPECT_STREQ(mod.name.Data(), "From cpp");
  EXPECT_STREQ(mod.picture.Data(), "p.paa");
  EXPECT_TRUE(mod.hideName);
  EXPECT_TRUE(log.Entries().empty());
}

} // namespace

namespace {

TEST_F(ModsTest, CoreDataOfFoundModsAndTheBase) {
  InitStringtables();
  ASSERT_TRUE(Write("found/bin/stringtable.csv", "LANGUAGE,English\nSTR_FOUND,Found\n"));
  ASSERT_TRUE(Write("bin/stringtable.csv", "LANGUAGE,English\nSTR_BASE,Base\n"));
  Fake({"found"});
  SetModList(RefString("found;lost"));
  BuildActiveMods();
  EXPECT_FALSE(ForEachModFolder(LoadModCoreData, nullptr));
  EXPECT_STREQ(FindString("STR_FOUND").Data(), "Found");
  EXPECT_STREQ(FindString("STR_BASE").Data(), "Base");
  ExitStringtables();
}

} // namespace
