#include "config/param_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "config/config_test_fixture.h"
#include "config/param_bin.h"
#include "config/param_file.h"
#include "config/param_name_table.h"
#include "config/param_parser.h"
#include "config/param_update.h"
#include "config/param_value.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

class ParamArenaTest : public configtest::ConfigTest {
protected:
  static int32_t Parse(ParamFile &file, const std::string &text) {
    auto *raw = new QIStrStream(text.data(), int(text.size()));
    QIPreprocessedStream in(raw);
    return ParamFileParseStream(file, in, ParamParseOptions());
  }
};

TEST_F(ParamArenaTest, BlocksComeFromChunksOnlyWhileAScopeIsOpen) {
  const int32_t before = paramarena::LiveChunks();
  void *outside = paramarena::Allocate(24);
  EXPECT_FALSE(paramarena::InChunk(outside));
  void *inside = nullptr;
  void *large = nullptr;
  {
    const ParamArenaScope scope;
    inside = paramarena::Allocate(24);
    large = paramarena::Allocate(size_t(1) << 20);
    EXPECT_TRUE(paramarena::InChunk(inside));
    // Blocks too large for a chunk come from the heap.
    EXPECT_FALSE(paramarena::InChunk(large));
    EXPECT_EQ(paramarena::LiveChunks(), before + 1);
  }
  // The scope has ended, but a block of the chunk still lives.
  EXPECT_EQ(paramarena::LiveChunks(), before + 1);
  paramarena::Free(inside);
  EXPECT_EQ(paramarena::LiveChunks(), before);
  paramarena::Free(large);
  paramarena::Free(outside);
  paramarena::Free(nullptr);
}

TEST_F(ParamArenaTest, TheNewestBlockGrowsInPlaceAndAnyBlockShrinks) {
  const ParamArenaScope scope;
  auto *first = static_cast<char *>(paramarena::Allocate(16));
  EXPECT_TRUE(paramarena::ResizeInPlace(first, 8));
  EXPECT_TRUE(paramarena::ResizeInPlace(first, 64));
  memset(first, 1, 64);
  auto *second = static_cast<char *>(paramarena::Allocate(16));
  // No longer the newest: the first block cannot grow over the second.
  EXPECT_FALSE(paramarena::ResizeInPlace(first, 128));
  EXPECT_TRUE(paramarena::ResizeInPlace(first, 64));
  EXPECT_GE(second, first + 64);
  paramarena::Free(first);
  paramarena::Free(second);
}

TEST_F(ParamArenaTest, ABlockLargerThanTheNextChunkGetsAChunkItFits) {
  // From just under the first chunk's room to the largest block a chunk takes.
  for (size_t size :
       {size_t(4072), size_t(4096), size_t(6000), size_t(8192), size_t(12000), size_t(16376)}) {
    SCOPED_TRACE(size);
    const int32_t before = paramarena::LiveChunks();
    {
      const ParamArenaScope scope;
      auto *first = static_cast<char *>(paramarena::Allocate(24));
      auto *block = static_cast<char *>(paramarena::Allocate(size));
      auto *next = static_cast<char *>(paramarena::Allocate(24));
      EXPECT_TRUE(paramarena::InChunk(block));
      // Every byte is the block's own (the address sanitizer reports a write past the chunk),
      // and the block after it does not overlap it.
      memset(first, 1, 24);
      memset(block, 0x5A, size);
      memset(next, 2, 24);
      EXPECT_TRUE(next >= block + size || next + 24 <= block);
      EXPECT_EQ(std::count(block, block + size, char(0x5A)), std::ptrdiff_t(size));
      paramarena::Free(first);
      paramarena::Free(block);
      paramarena::Free(next);
    }
    EXPECT_EQ(paramarena::LiveChunks(), before);
  }
}

TEST_F(ParamArenaTest, ATreeGivesItsChunksBackWhenDestroyed) {
  const int32_t before = paramarena::LiveChunks();
  std::string text = "class Cfg {\n";
  for (int i = 0; i < 2000; ++i)
    text += "  class C" + std::to_string(i) + " { a = " + std::to_string(i) +
            "; t = \"x\"; list[] = {1, 2.5, \"three\", {4}}; };\n";
  text += "};\n";
  {
    ParamFile file;
    ASSERT_EQ(Parse(file, text), ParamParseOk);
    EXPECT_GT(paramarena::LiveChunks(), before + 1);
    ParamEntryRef cfg = file.FindEntry("Cfg");
    ASSERT_TRUE(cfg.NotNull());
    EXPECT_TRUE(paramarena::InChunk(cfg.GetEntry()));
    EXPECT_EQ(cfg->GetEntryCount(), 2000);
    cfg.Release();
    // A failed parse of the same file releases the first tree and leaves nothing behind.
    EXPECT_EQ(Parse(file, "class Broken {"), ParamParseBadFormat);
    EXPECT_EQ(paramarena::LiveChunks(), before);
    ASSERT_EQ(Parse(file, text), ParamParseOk);
  }
  EXPECT_EQ(paramarena::LiveChunks(), before);
}

// A merge shares array items of the source tree; they live on in the target after the source
// file (and the load that made them) is gone.
TEST_F(ParamArenaTest, ItemsSharedIntoAnotherTreeOutliveTheirFile) {
  const int32_t before = paramarena::LiveChunks();
  ParamFile target;
  ASSERT_EQ(Parse(target, "class Cfg { list[] = {0}; };\n"), ParamParseOk);
  {
    ParamFile source;
    ASSERT_EQ(
        Parse(source, "class Cfg { list[] = {\"kept\", 7, {8, \"nine\"}}; value = \"v\"; };\n"),
        ParamParseOk);
    ASSERT_TRUE(ParamClassUpdate(target, source, false, true));
  }
  ParamEntryRef list = target >> "Cfg" >> "list";
  ASSERT_TRUE(list.NotNull());
  ASSERT_EQ(list->GetSize(), 3);
  EXPECT_STREQ((*list)[0].GetValue().Data(), "kept");
  EXPECT_EQ((*list)[1].GetInt(), 7);
  EXPECT_STREQ((*list)[2][1]->GetValue().Data(), "nine");
  EXPECT_STREQ((target >> "Cfg" >> "value")->GetValue().Data(), "v");
  list.Release();
  target.Clear();
  EXPECT_EQ(paramarena::LiveChunks(), before);
}

TEST_F(ParamArenaTest, BinaryLoadsUseChunksAndReleaseThem) {
  const int32_t before = paramarena::LiveChunks();
  QOStrStream out;
  {
    ParamFile file;
    ASSERT_EQ(Parse(file, "class Base { x = 1; };\n"
                          "class A { s = \"text\"; class B: Base { y[] = {1, {2}}; }; };\n"),
              ParamParseOk);
    ASSERT_TRUE(ParamFileSaveBin(file, out));
  }
  EXPECT_EQ(paramarena::LiveChunks(), before);
  {
    ParamFile file;
    for (int pass = 0; pass < 2; ++pass) {
      QIStrStream in;
      in.InitFrom(out);
      ASSERT_EQ(ParamFileParseBin(file, in, ParamParseOptions()), ParamBinOk);
    }
    ParamEntryRef b = file >> "A" >> "B";
    ASSERT_TRUE(b.NotNull());
    EXPECT_TRUE(paramarena::InChunk(b.GetEntry()));
    EXPECT_STREQ((file >> "A" >> "s")->GetValue().Data(), "text");
    EXPECT_EQ((b >> "x")->GetInt(), 1);
    EXPECT_EQ((*(b >> "y"))[1][0]->GetInt(), 2);
  }
  EXPECT_EQ(paramarena::LiveChunks(), before);
}

TEST_F(ParamArenaTest, TheNameTableGivesTheBanksStrings) {
  ParamNameTable table;
  const char text[] = "alphaBETA";
  const SharedString alpha = table.Intern(text, 5);
  EXPECT_TRUE(alpha == SharedString("alpha"));
  EXPECT_TRUE(table.Intern("alpha", 5) == alpha);
  // Names that differ only in case are different names.
  EXPECT_FALSE(table.Intern("ALPHA", 5) == alpha);
  EXPECT_TRUE(table.Intern("", 0).IsNull());
  // Many names through one small table: every answer is still the bank's string of the text.
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "n" + std::to_string(i % 1500);
    SCOPED_TRACE(name);
    const SharedString &interned = table.Intern(name.data(), int32_t(name.size()));
    EXPECT_TRUE(interned == SharedString(name.c_str()));
  }
}

// Trees may be released on another thread than the one that loaded them: blocks handed over
// while their chunk is still being cut, and after, are freed there, and every chunk goes back.
TEST(ParamArenaConcurrency, BlocksAreReleasedOnAnotherThreadWhileTheScopeStillCuts) {
  const int32_t before = paramarena::LiveChunks();
  std::mutex lock;
  std::condition_variable ready;
  std::deque<void *> handed;
  bool done = false;
  std::thread releaser([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      ready.wait(hold, [&] { return done || !handed.empty(); });
      while (!handed.empty()) {
        void *block = handed.front();
        handed.pop_front();
        hold.unlock();
        paramarena::Free(block);
        hold.lock();
      }
      if (done)
        return;
    }
  });
  {
    const ParamArenaScope scope;
    for (int i = 0; i < 20000; ++i) {
      void *block = paramarena::Allocate(48);
      static_cast<char *>(block)[0] = char(i);
      const std::lock_guard<std::mutex> hold(lock);
      handed.push_back(block);
      ready.notify_one();
    }
  }
  {
    const std::lock_guard<std::mutex> hold(lock);
    done = true;
    ready.notify_one();
  }
  releaser.join();
  EXPECT_EQ(paramarena::LiveChunks(), before);
}

} // namespace
