#include "files/banks/bank_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/banks/bank_folder_iterator.h"
#include "files/banks/bank_log.h"
#include "files/banks/bank_pointer.h"
#include "files/banks/bank_test_support.h"
#include "files/banks/qf_bank.h"
#include "files/streams/plain_files.h"

namespace banktest {
namespace {

using testkit::LogChannel;

class BankListTest : public BankTest {
protected:
  // A bank without file, only a prefix.
  QFBank *AddEmpty(const char *prefix) {
    Ref<QFBank> bank = new QFBank();
    bank->SetPrefix(RefString(prefix));
    AddBank(bank);
    return bank;
  }
  QFBank *Mount(const std::string &name, const std::string &prefix, const std::string &bytes) {
    EXPECT_TRUE(Write(name + ".pbo", bytes));
    MountBankAs(name.c_str(), prefix.c_str());
    BankList *list = GetBankList();
    return list->Get(list->Size() - 1);
  }
  std::string ReadStream(QIStream &in) {
    std::string bytes;
    for (int c; (c = in.Get()) >= 0;)
      bytes += char(c);
    return bytes;
  }
};

TEST_F(BankListTest, LongestPrefixWins) {
  QFBank *a = AddEmpty("a\\");
  QFBank *ab = AddEmpty("a\\b\\");
  QFBank *first = AddEmpty("dup\\");
  AddEmpty("DUP\\");
  AddEmpty("");
  struct Case {
    const char *name;
    QFBank *bank;
    const char *rest;
  };
  const Case cases[] = {
      {"a\\b\\c", ab, "c"},   {"A\\B\\c", ab, "c"},         {"a\\x", a, "x"},
      {"a\\b\\", ab, ""},     {"a\\bc", a, "bc"},           {"dup\\f", first, "f"},
      {"a/b/c", nullptr, ""}, {"c:\\a\\b\\c", nullptr, ""}, {"a:\\b", nullptr, ""},
      {"", nullptr, ""},      {"b\\x", nullptr, ""},        {"a", nullptr, ""},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (pass ? " sorted" : ""));
      const char *rest = "";
      QFBank *found = pass ? FindBankSorted(c.name, &rest) : FindBank(c.name, &rest);
      EXPECT_EQ(found, c.bank);
      if (c.bank) {
        EXPECT_STREQ(rest, c.rest);
      }
    }
  }
}

TEST_F(BankListTest, SortedSearchEqualsTheLinearOne) {
  const uint32_t seed = 20240611;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  const char *const parts[] = {"a", "b", "ab", "B", "a.b", "z9", "\xE9"};
  auto path = [&](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
      text += std::string(parts[random() % 7]) + "\\";
    return text;
  };
  for (int i = 0; i < 300; ++i) {
    std::string prefix = path(1 + int(random() % 3));
    if (random() % 5 == 0)
      prefix.pop_back(); // prefixes without the closing backslash
    AddEmpty(prefix.c_str());
    if (i % 50 == 49) {
      // Banks added between searches make the list unsorted again.
      for (int n = 0; n < 200; ++n) {
        std::string name = path(int(random() % 5)) + "f";
        const char *linearRest = nullptr;
        const char *sortedRest = nullptr;
        QFBank *linear = FindBank(name.c_str(), &linearRest);
        QFBank *sorted = FindBankSorted(name.c_str(), &sortedRest);
        ASSERT_EQ(linear, sorted) << name;
        if (linear) {
          EXPECT_EQ(linearRest, sortedRest) << name;
        }
      }
    }
  }
}

TEST_F(BankListTest, NamesUnderAPrefixComeOnlyFromTheBank) {
  // A loose copy of a bank entry would override it (tested with the bank).
  GFilePatching = false;
  Mount("m", "m\\", MakeBank({{"in.txt", "from bank"}}));
  Write("m/extra.txt", "from disk");
  Write("m/in.txt", "disk copy");
  Write("free.txt", "plain");
  struct Case {
    bool enabled;
    const char *name;
    const char *contents; // null: no buffer
  };
  const Case cases[] = {
      {true, "m\\in.txt", "from bank"},  {true, "M\\IN.TXT", "from bank"},
      {true, "m\\extra.txt", nullptr},   {true, "free.txt", "plain"},
      {false, "m\\in.txt", "disk copy"}, {false, "m\\extra.txt", "from disk"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.enabled ? "" : " disabled"));
    GBanksEnabled = c.enabled;
    Ref<IFileBuffer> buffer = OpenFileBuffer(c.name);
    EXPECT_EQ(FileExists(c.name), c.contents != nullptr);
    if (c.contents == nullptr) {
      EXPECT_TRUE(buffer.IsNull());
      continue;
    }
    ASSERT_TRUE(buffer.NotNull());
    EXPECT_EQ(Contents(buffer), c.contents);
    QIFStreamB in;
    in.Open(c.name);
    EXPECT_EQ(ReadStream(in), c.contents);
  }
  GBanksEnabled = true;
  QIFStreamB missing;
  missing.Open("m\\extra.txt");
  EXPECT_TRUE(missing.fail());
}

TEST_F(BankListTest, FilterRejectingABankStillLoadsIt) {
  QFBank *bank = Mount("f", "f\\", MakeBank({{"x", "1"}}));
  struct Reject final : IBankFilter {
    bool Accept(const QFBank *) const override { return false; }
  } reject;
  struct AcceptAll final : IBankFilter {
    bool Accept(const QFBank *) const override { return true; }
  } accept;
  EXPECT_FALSE(bank->IsLoaded());
  EXPECT_FALSE(FileExists("f\\x", &reject));
  EXPECT_TRUE(bank->IsLoaded());
  EXPECT_TRUE(FileExists("f\\x", &accept));
  EXPECT_EQ(FileTime("f\\x", &reject), 0u);
}

TEST_F(BankListTest, SizesAndTimesComeFromTheHeaderOnceLoaded) {
  const std::string text = TextBytes(5000, 1);
  const std::string packed = Lzss(text);
  QFBank *bank = Mount("q", "q\\",
                       MakeBank({{"stored.bin", "12345", 0, 0, 1234},
                                 {"packed.sqf", packed, BankMethodCompressed, 5000, 99},
                                 {"over.txt", "bank", 0, 0, 7}}));
  Write("q/over.txt", "loose text!");
  // Not loaded yet: the queries do not load it.
  EXPECT_EQ(FileSize("q\\stored.bin"), 0u);
  EXPECT_EQ(FileTime("q\\stored.bin"), 0u);
  EXPECT_FALSE(FileIsInBank("q\\stored.bin"));
  EXPECT_FALSE(bank->IsLoaded());
  ASSERT_TRUE(bank->Load());
  EXPECT_EQ(FileSize("q\\stored.bin"), 5u);
  EXPECT_EQ(FileSize("q\\packed.sqf"), 5000u);
  EXPECT_EQ(FileTime("q\\stored.bin"), 1234u);
  EXPECT_EQ(FileTime("q\\packed.sqf"), 99u);
  EXPECT_TRUE(FileIsInBank("q\\packed.sqf"));
  EXPECT_EQ(FileSize("q\\missing"), 0u);
  EXPECT_FALSE(FileIsInBank("q\\missing"));
  // The loose file answers for the entry it overrides.
  EXPECT_FALSE(FileIsInBank("q\\over.txt"));
  EXPECT_EQ(FileSize("q\\over.txt"), 11u);
  EXPECT_EQ(FileTime("q\\over.txt"), uint32_t(PlainFileTime("q\\over.txt")));
  EXPECT_EQ(FileSize("nowhere.txt"), 0u);
}

TEST_F(BankListTest, UnloadingCallsTheCallbacksOncePerBank) {
  static std::vector<std::string> called;
  called.clear();
  GetBankList()->AddBeforeUnload([](QFBank *bank) { called.push_back(bank->GetPrefix().Data()); });
  AddEmpty("a\\");
  AddEmpty("a\\b\\");
  AddEmpty("c\\");
  AddEmpty("d\\");
  UnloadBanks("A\\");
  EXPECT_EQ(called, (std::vector<std::string>{"a\\", "a\\b\\"}));
  EXPECT_EQ(GetBankList()->Size(), 2);
  Ref<QFBank> stranger = new QFBank();
  stranger->SetPrefix(RefString("s\\"));
  EXPECT_FALSE(UnloadBank(stranger));
  UnloadBankByName("", "d", true);
  EXPECT_EQ(GetBankList()->Size(), 1);
  called.clear();
  UnloadBanks("");
  EXPECT_EQ(called, std::vector<std::string>{"c\\"});
  EXPECT_EQ(GetBankList()->Size(), 0);
}

TEST_F(BankListTest, MountingRules) {
  Write("addons/weapons.pbo", MakeBank({{"a", "1"}}));
  Write("addons/header.pbo", MakeBank({{"a", "1"}}, VersionHeader({{"prefix", "from\\header"}})));
  struct Case {
    const char *name;
    bool nameIsPrefix;
    const char *prefix;
  };
  const Case cases[] = {{"weapons", false, "base\\weapons\\"},
                        {"weapons", true, "weapons\\"},
                        {"header", false, "from\\header\\"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFBank *bank = MountBank("addons/", "base\\", c.name, c.nameIsPrefix, nullptr, nullptr);
    ASSERT_NE(bank, nullptr);
    EXPECT_STREQ(bank->GetPrefix(), c.prefix);
  }
  static bool accept = false;
  EXPECT_EQ(MountBank(
                "addons/", "", "weapons", true,
                [](QFBank *, void *context) { return *static_cast<bool *>(context); }, &accept),
            nullptr);
  EXPECT_EQ(GetBankList()->Size(), 3);
  EXPECT_EQ(MountBank("addons/", "", "missing", true, nullptr, nullptr), nullptr);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Cannot open file 'addons/missing.pbo'"});
  EXPECT_STREQ(MountBankAs("addons/header", "My\\Prefix\\"), "my\\prefix\\");
  EXPECT_STREQ(GetBankList()->Get(3)->GetPrefix(), "my\\prefix\\");
  MountBankAs("addons/missing", "gone\\");
  EXPECT_EQ(GetBankList()->Size(), 5);
}

TEST_F(BankListTest, LockMarkAndFreeByPrefix) {
  QFBank *one = Mount("one", "one\\", MakeBank({{"x", "1"}}));
  QFBank *two = Mount("two", "two\\", MakeBank({{"y", "2"}}));
  EXPECT_FALSE(LockBank("ONE\\")); // exact text only
  EXPECT_TRUE(LockBank("one\\"));
  EXPECT_TRUE(LockBank("two\\"));
  SetBankMark("two\\", true);
  EXPECT_TRUE(two->GetMark());
  Ref<IFileBuffer> view = one->OpenEntry("x");
  ReleaseBankLock("one\\");
  EXPECT_TRUE(one->IsLoaded()); // the view still holds the file
  // The unlocked bank is held by the view, so the locked one goes first.
  EXPECT_TRUE(FreeOneBank());
  EXPECT_FALSE(two->IsLoaded());
  EXPECT_FALSE(FreeOneBank());
  view.Release();
  EXPECT_TRUE(FreeOneBank());
  EXPECT_FALSE(one->IsLoaded());
}

TEST_F(BankListTest, FileServerAsksBanksToLetGoOfTheirFile) {
  QFBank *bank = Mount("r", "r\\", MakeBank({{"x", "1"}}));
  ASSERT_TRUE(bank->Load());
  ReadHandleInfo *handle = bank->GetFileBuffer()->GetReadHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(GQFBankUsesHandle(bank, handle));
  Ref<IFileBuffer> view = bank->OpenEntry("x");
  EXPECT_FALSE(GQFBankFunctions->ReleaseFile("R.PBO"));
  view.Release();
  EXPECT_TRUE(GQFBankFunctions->ReleaseFile("R.PBO"));
  EXPECT_FALSE(bank->IsLoaded());
  EXPECT_FALSE(GQFBankUsesHandle(bank, handle));
  EXPECT_TRUE(GQFBankFunctions->ReleaseFile("other.pbo"));
}

TEST_F(BankListTest, PointersAndFileOrder) {
  Mount("p", "p\\", MakeBank({{"a.bin", "0123456789"}, {"b.bin", "xyz"}}));
  Mount("o", "o\\", MakeBank({{"c.bin", "c"}}));
  Ref<QFBankPointer> whole = CreateFilePointer("p\\a.bin", 2, 0xFFFFFFFEu);
  EXPECT_EQ(Contents(OpenPointerBuffer(whole)), "23456789");
  struct Case {
    uint32_t start;
    uint32_t size;
    uint32_t newStart;
    uint32_t newSize;
  };
  const Case cases[] = {
      {0, 100, 10, 20}, {5, 10, 15, 10}, {15, 10, 25, 5}, {30, 5, 30, 0}, {100, 5, 30, 0}};
  Ref<QFBankPointer> range = CreateFilePointer("p\\a.bin", 10, 20);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.size);
    Ref<QFBankPointer> part = range->SubRange(c.start, c.size);
    auto *any = static_cast<QFBankPointerToAny *>(part.GetRef());
    EXPECT_EQ(any->GetStart(), c.newStart);
    EXPECT_EQ(any->GetSize(), c.newSize);
    EXPECT_STREQ(part->GetName(), "p\\a.bin");
  }
  Ref<QFBankPointer> small = CreateBankFilePointer(nullptr, "p\\a.bin", "a.bin", 1, 3);
  QIFStreamB in;
  in.OpenPointer(small);
  EXPECT_EQ(ReadStream(in), "123");
  EXPECT_TRUE(OpenPointerBuffer(nullptr).IsNull());

  QIFStreamB entry;
  entry.OpenBankEntry(GetBankList()->Get(0), "b.bin");
  EXPECT_EQ(ReadStream(entry), "xyz");

  ASSERT_TRUE(GetBankList()->Get(0)->Load());
  EXPECT_LT(CompareFileOrder("p\\a.bin", "p\\b.bin"), 0);
  EXPECT_GT(CompareFileOrder("p\\b.bin", "p\\a.bin"), 0);
  EXPECT_EQ(CompareFileOrder("x.txt", "y.txt"), 0);
  int across = CompareFileOrder("p\\a.bin", "o\\c.bin");
  EXPECT_NE(across, 0);
  EXPECT_EQ(CompareFileOrder("o\\c.bin", "p\\b.bin"), -across);
}

TEST_F(BankListTest, FolderIteratorListsBankFiles) {
  for (const char *name : {"a.pbo", "b.pbo.bak", "c.pbox", "x.pbo"})
    Write(std::string("dir/") + name, "");
  Write("dir/sub.pbo/inner", "");
  BankFolderIterator it;
  std::vector<std::string> names;
  for (bool more = it.Open("dir"); more; more = it.Next())
    names.push_back(it.GetName());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pbo", "sub.pbo", "x.pbo"}));
  EXPECT_STREQ(it.GetName(), "");
  EXPECT_FALSE(it.Open("nowhere"));
}

TEST_F(BankListTest, FileUseLogListsEachNameOnce) {
  Write("filesused/logged/bank.log", "a.txt\n");
  GFileUseLogging = true;
  QFBank *bank = Mount("l", "logged\\bank\\", MakeBank({{"a.txt", "1"}, {"b.txt", "2"}}));
  GFileUseLogging = false;
  EXPECT_TRUE(bank->OpenEntry("b.txt").NotNull());
  EXPECT_TRUE(bank->OpenEntry("a.txt").NotNull());
  EXPECT_TRUE(bank->OpenEntry("b.txt").NotNull());
  EXPECT_EQ(Read("filesused/logged/bank.log"), "a.txt\nb.txt\n");
}

} // namespace
} // namespace banktest
