#include "files/streams/plain_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/streams/internal/stream_test_support.h"
#include "files/streams/output_stream.h"

namespace {

class PlainFiles : public streamtest::FileTest {
protected:
  bool Exists(const std::string &name) const { return access(Dir().File(name).c_str(), F_OK) == 0; }
};

TEST_F(PlainFiles, ExistsSizeAndTime) {
  ASSERT_TRUE(WriteFile("dir/file.txt", "12345"));
  struct utimbuf times = {1000000, 1234567890};
  ASSERT_EQ(utime(Dir().File("dir/file.txt").c_str(), &times), 0);

  EXPECT_TRUE(PlainFileExists("Dir\\File.txt"));
  EXPECT_EQ(PlainFileSize("dir\\file.txt"), 5);
  EXPECT_EQ(PlainFileTime("dir\\file.txt"), 1234567890);

  EXPECT_FALSE(PlainFileExists("dir\\missing.txt"));
  EXPECT_EQ(PlainFileSize("dir\\missing.txt"), 0);
  EXPECT_EQ(PlainFileTime("dir\\missing.txt"), 0);
}

TEST_F(PlainFiles, DeleteRemovesTheLowerCasePath) {
  EXPECT_TRUE(DeletePlainFile("nothing\\here.txt"));
  ASSERT_TRUE(WriteFile("a/b.txt", "x"));
  chmod(Dir().File("a/b.txt").c_str(), 0400);
  EXPECT_TRUE(PlainFileExists("A\\B.txt"));
  EXPECT_TRUE(DeletePlainFile("A\\B.txt"));
  EXPECT_FALSE(Exists("a/b.txt"));
  // The file server forgot it too.
  EXPECT_FALSE(PlainFileExists("A\\B.txt"));
  EXPECT_FALSE(RemovePlainFile("a\\b.txt"));
}

TEST_F(PlainFiles, AccessTests) {
  ASSERT_TRUE(WriteFile("rw.txt", "x"));
  ASSERT_TRUE(WriteFile("ro.txt", "x"));
  chmod(Dir().File("ro.txt").c_str(), 0400);
  EXPECT_FALSE(IsReadOnlyPlainFile("RW.txt"));
  EXPECT_TRUE(IsReadOnlyPlainFile("RO.txt"));
  EXPECT_FALSE(IsReadOnlyPlainFile("missing.txt"));
  EXPECT_TRUE(IsPlainFileWritable("rw.txt"));
  EXPECT_FALSE(IsPlainFileWritable("missing.txt"));
  const std::string tooLong(3000, 'a');
  EXPECT_FALSE(IsReadOnlyPlainFile(tooLong.c_str()));
  EXPECT_FALSE(RemovePlainFile(tooLong.c_str()));
  EXPECT_FALSE(IsPlainFileWritable(tooLong.c_str()));
}

TEST_F(PlainFiles, CopyMovesEveryByte) {
  for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(150001)}) {
    SCOPED_TRACE(size);
    const std::string bytes = streamtest::RandomBytes(size, static_cast<uint32_t>(size));
    ASSERT_TRUE(WriteFile("source.bin", bytes));
    CopyPlainFile("Source.bin", "copy.bin");
    EXPECT_TRUE(Exists("copy.bin"));
    EXPECT_EQ(ReadFile("copy.bin"), bytes);
    GFileServer->Clear();
  }
}

TEST_F(PlainFiles, CopyLeavesTheDestinationWhenItCannotRead) {
  ASSERT_TRUE(WriteFile("same.txt", "same"));
  CopyPlainFile("same.txt", "SAME.TXT");
  EXPECT_EQ(ReadFile("same.txt"), "same");

  ASSERT_TRUE(WriteFile("dest.txt", "keep me"));
  CopyPlainFile("missing.txt", "dest.txt");
  EXPECT_EQ(ReadFile("dest.txt"), "keep me");
}

class PlainFilesConcurrency : public PlainFiles {};

TEST_F(PlainFilesConcurrency, AFileRemovedOnAnotherThreadIsGoneOnTheServerThread) {
  ASSERT_TRUE(WriteFile("gone.txt", "x"));
  // The file server keeps an idle handle of the file.
  EXPECT_TRUE(PlainFileExists("Gone.txt"));
  bool removed = false;
  std::thread remover([&removed] { removed = RemovePlainFile("gone.txt"); });
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_FALSE(Exists("gone.txt"));
  EXPECT_FALSE(PlainFileExists("gone.txt"));
  EXPECT_EQ(PlainFileSize("GONE.TXT"), 0);
}

} // namespace
