#include "files/signatures/bank_hash_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "files/banks/bank_list.h"
#include "files/banks/bank_test_support.h"
#include "files/banks/bank_writer.h"
#include "files/banks/qf_bank.h"
#include "testing/fake_clock.h"

namespace banktest {
namespace {

class BankHashCheckTest : public BankTest {
protected:
  // Frames of 20 ms: the check's step, then the file server's per-frame update; the reads the
  // server started are performed before the next frame (there is no worker thread).
  int Run(BankHashCheck &check, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      if (check.Update())
        return frame;
      clock.AdvanceMs(20);
      server.Update();
      Drain();
    }
    return -1;
  }
  // Mounts the bytes as a bank and answers its index.
  int32_t Mount(const std::string &name, const std::string &bytes) {
    EXPECT_TRUE(Write(name + ".pbo", bytes));
    MountBankAs(name.c_str(), (name + "\\").c_str());
    return GetBankList()->Size() - 1;
  }
  bool Check(int32_t index, int limit = 500) {
    BankHashCheck check(index);
    EXPECT_GT(Run(check, limit), 0);
    return check.Compare();
  }
  // A bank of stored files with the trailer in file order.
  static std::string Signed(const std::string &bank) {
    return bank + std::string(1, '\0') + Sha1(bank);
  }

  testkit::FakeClock clock;
};

TEST_F(BankHashCheckTest, PackedBanksPass) {
  Write("src/a.sqf", TextBytes(30000, 1));
  Write("src/b.ogg", RandomBytes(9000, 2));
  Write("src/sub/c.txt", "c");
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    const std::string name = compress ? "packed" : "stored";
    ASSERT_EQ(PackFolder((name + ".pbo").c_str(), "src", compress, nullptr, DefaultStoredExtensions,
                         nullptr, 0, nullptr, 0, false),
              0);
    MountBankAs(name.c_str(), (name + "\\").c_str());
    EXPECT_TRUE(Check(GetBankList()->Size() - 1));
  }
}

TEST_F(BankHashCheckTest, ChangedBytesFail) {
  const std::string bank = Signed(MakeBank({{"a.bin", RandomBytes(10000, 3)}}));
  struct Case {
    const char *label;
    size_t position; // of the flipped byte
    bool pass;
  };
  const size_t orderByte = bank.size() - 21;
  const Case cases[] = {{"untouched", 0, true},
                        {"data byte", 5000, false},
                        {"header byte", 3, false},
                        {"order byte", orderByte, false},
                        {"digest byte", bank.size() - 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = bank;
    if (!c.pass)
      bytes[c.position] = char(bytes[c.position] ^ 1);
    const std::string name = std::string("b") + std::to_string(&c - cases);
    EXPECT_EQ(Check(Mount(name, bytes)), c.pass);
  }
}

TEST_F(BankHashCheckTest, TruncatedBanksEndAndFail) {
  const std::string bank = Signed(MakeBank({{"a.bin", RandomBytes(300000, 4)}}));
  // Cut before mounting: the bank does not load, nothing is hashed.
  int32_t cut = Mount("cut", bank.substr(0, 200000));
  {
    BankHashCheck check(cut);
    EXPECT_EQ(Run(check, 10), 1);
    EXPECT_FALSE(check.Compare());
  }
  // Cut under a running check: the reads deliver nothing and the check ends.
  int32_t shrinking = Mount("shrink", bank);
  BankHashCheck check(shrinking);
  ASSERT_EQ(truncate("shrink.pbo", 150000), 0);
  EXPECT_GT(Run(check, 1000), 0);
  EXPECT_FALSE(check.Compare());
  EXPECT_FALSE(check.IsSkipped());
}

TEST_F(BankHashCheckTest, BankGoneFromTheListMakesASkippedCheck) {
  int32_t index = Mount("g", Signed(MakeBank({{"a.bin", RandomBytes(3000000, 5)}})));
  BankHashCheck check(index);
  EXPECT_FALSE(check.Update());
  UnloadBanks("");
  EXPECT_TRUE(check.Update());
  EXPECT_TRUE(check.IsSkipped());
  EXPECT_TRUE(check.Compare());

  // A bank at the index with another prefix is another bank.
  index = Mount("h", Signed(MakeBank({{"a.bin", "x"}})));
  BankHashCheck replaced(index);
  UnloadBanks("");
  Mount("i", Signed(MakeBank({{"a.bin", "x"}})));
  EXPECT_TRUE(replaced.Update());
  EXPECT_TRUE(replaced.Compare());

  BankHashCheck outside(GetBankList()->Size());
  EXPECT_TRUE(outside.Update());
  EXPECT_TRUE(outside.Compare());
}

TEST_F(BankHashCheckTest, DataFirstDigestStartsInsideTheFirstBlock) {
  const std::string data = RandomBytes(5000, 6);
  // 27 + 926 bytes of version header and 47 of entries: the data start at 1000.
  const std::string header = VersionHeader({{"pad", std::string(926, 'x')}}) +
                             RawEntry("d.bin", 0, 0, 0, 0, 5000) + EndEntry();
  ASSERT_EQ(header.size(), 1000u);
  int32_t dataFirst = Mount("o1", header + data + std::string(1, '\1') + Sha1(data + header));
  uint32_t first = 0, end = 0;
  ASSERT_TRUE(GetBankList()->Get(dataFirst)->GetDataRange(first, end));
  EXPECT_EQ(first, 1000u);
  EXPECT_TRUE(Check(dataFirst));
  // The same bytes in file order are another digest.
  int32_t fileOrder = Mount("o2", header + data + std::string(1, '\1') + Sha1(header + data));
  EXPECT_FALSE(Check(fileOrder));
  // A bank without digest fails.
  int32_t bare = Mount("o3", header + data + std::string(1, '\0'));
  EXPECT_FALSE(Check(bare));
}

TEST_F(BankHashCheckTest, LargeBankFinishesWithinTwoThousandFrames) {
  std::string data(16 << 20, 'x');
  for (size_t i = 0; i < data.size(); i += 4093)
    data[i] = char(i);
  int32_t index = Mount("large", Signed(MakeBank({{"big.bin", data}})));
  BankHashCheck check(index);
  int frames = Run(check, 2000);
  EXPECT_GT(frames, 0);
  EXPECT_TRUE(check.Compare());
}

} // namespace
} // namespace banktest
