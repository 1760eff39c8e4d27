#include "app/shell/console_shell.h"

#include <gtest/gtest.h>

#include "settings/file_names.h"

namespace {

// Installs a shell for one test and puts the one before it back.
class ShellScope {
public:
  explicit ShellScope(const IApplicationShell *shell) : _previous(GetApplicationShell()) {
    InstallApplicationShell(shell);
  }
  ~ShellScope() { InstallApplicationShell(_previous); }

private:
  const IApplicationShell *_previous;
};

// A shell of another program: a client with a local player.
class PlayerShell final : public IApplicationShell {
public:
  bool IsDedicatedServer() const override { return false; }
  float GetScriptTimeBudget() const override { return 0.05f; }
  bool IsApplicationActive() const override { return false; }
  bool IsBloodDisabled() const override { return true; }
  const char *GetPlayerIdText() const override { return "1001"; }
  RefString GetUserDirectory() const override { return RefString("user"); }
  RefString GetProfileFolder(const RefString &userName) const override {
    return RefString("profiles\\") + userName;
  }
};

TEST(ConsoleShell, AnswersOfTheConsoleBuild) {
  ConsoleShell shell;
  ShellScope scope(&shell);
  EXPECT_EQ(GetApplicationShell(), &shell);
  EXPECT_TRUE(IsDedicatedServer());
  EXPECT_FLOAT_EQ(GetScriptTimeBudget(), 0.003f);
  EXPECT_TRUE(IsApplicationActive());
  EXPECT_FALSE(IsBloodDisabled());
  EXPECT_FALSE(ShouldPauseWhenInactive());
  EXPECT_STREQ(GetPlayerIdText(), "999");
  EXPECT_STREQ(GetPlatformUserDirectory().Data(), ".");
  RefString name("Anna");
  EXPECT_EQ(GetProfileFolderName(name).GetBlock(), name.GetBlock());
}

TEST(ConsoleShell, InstallMakesItTheProgramsShell) {
  ShellScope scope(nullptr);
  InstallConsoleShell();
  ASSERT_NE(GetApplicationShell(), nullptr);
  EXPECT_TRUE(GetApplicationShell()->IsDedicatedServer());
  EXPECT_STREQ(GetApplicationShell()->GetPlayerIdText(), "999");
}

TEST(ConsoleShell, WithoutAShellTheConsoleAnswersHold) {
  ShellScope scope(nullptr);
  EXPECT_TRUE(IsDedicatedServer());
  EXPECT_FLOAT_EQ(GetScriptTimeBudget(), 0.003f);
  EXPECT_TRUE(IsApplicationActive());
  EXPECT_FALSE(IsBloodDisabled());
  EXPECT_STREQ(GetPlayerIdText(), "999");
  EXPECT_STREQ(GetPlatformUserDirectory().Data(), ".");
  EXPECT_STREQ(GetProfileFolderName(RefString("Anna")).Data(), "Anna");
}

TEST(ConsoleShell, AnotherShellIsAskedForEveryAnswer) {
  PlayerShell shell;
  ShellScope scope(&shell);
  EXPECT_FALSE(IsDedicatedServer());
  EXPECT_FLOAT_EQ(GetScriptTimeBudget(), 0.05f);
  EXPECT_FALSE(IsApplicationActive());
  EXPECT_TRUE(IsBloodDisabled());
  EXPECT_STREQ(GetPlayerIdText(), "1001");
  EXPECT_STREQ(GetPlatformUserDirectory().Data(), "user");
  EXPECT_STREQ(GetProfileFolderName(RefString("Anna")).Data(), "profiles\\Anna");
  // Not a dedicated server: the pause follows the option, but no build is ever inactive.
  EXPECT_FALSE(ShouldPauseWhenInactive());
}

} // namespace
