#include "files/streams/serialize_bin_stream.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "files/streams/input_stream.h"
#include "files/streams/internal/stream_test_support.h"
#include "files/streams/lzss.h"
#include "files/streams/output_stream.h"
#include "testing/recording_log.h"

namespace {

using streamtest::ChunkStream;
using streamtest::Contents;
using testkit::LogChannel;
using testkit::RecordingLog;

int32_t Int32At(const std::string &bytes, size_t pos) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; i--)
    value = value << 8 | static_cast<unsigned char>(bytes[pos + i]);
  return static_cast<int32_t>(value);
}

TEST(SerializeBinStream, PlaceholderIsFilledWithTheLaterPosition) {
  QOStrStream out;
  SerializeBinStream save(&out);
  const std::string head(100, 'h');
  save.TransferBinary(const_cast<char *>(head.data()), 100, false);
  const int32_t placeholder = save.SavePlaceholder();
  EXPECT_EQ(placeholder, 100);
  const std::string body(50, 'b');
  save.TransferBinary(const_cast<char *>(body.data()), 50, false);
  save.SavePosAt(placeholder);
  EXPECT_EQ(save.TellP(), 154);
  int32_t tail = 77;
  save.TransferValue(tail);
  const int32_t second = save.SavePlaceholder();
  save.SaveIntAt(second, -2);

  const std::string bytes = Contents(out);
  ASSERT_EQ(bytes.size(), 162u);
  EXPECT_EQ(Int32At(bytes, 100), 154);
  EXPECT_EQ(Int32At(bytes, 154), 77);
  EXPECT_EQ(Int32At(bytes, 158), -2);
  EXPECT_EQ(bytes.substr(104, 50), body);
}

class SerializeBinFile : public streamtest::FileTest {};

TEST_F(SerializeBinFile, PatchesAFileAcrossItsBlock) {
  {
    QOFStream out("patch.bin");
    SerializeBinStream save(&out);
    const int32_t first = save.SavePlaceholder();
    const std::string big = streamtest::RandomBytes(100000, 1);
    save.TransferBinary(const_cast<char *>(big.data()), 100000, false);
    save.SavePosAt(first);
    int32_t end = 9;
    save.TransferValue(end);
    out.Close();
    EXPECT_EQ(out.GetError(), LSOK);
  }
  const std::string bytes = ReadFile("patch.bin");
  ASSERT_EQ(bytes.size(), 100008u);
  EXPECT_EQ(Int32At(bytes, 0), 100004);
  EXPECT_EQ(Int32At(bytes, 100004), 9);
}

// Saves one array and loads it back with the same settings.
void RoundTripArray(const std::string &data, bool useLZO, bool compressed, size_t expectedStored) {
  QOStrStream out;
  {
    SerializeBinStream save(&out);
    save.SetUseLZO(useLZO);
    save.TransferBinary(const_cast<char *>(data.data()), static_cast<int32_t>(data.size()),
                        compressed);
    EXPECT_EQ(save.GetError(), LSOK);
    int32_t marker = 0x12345678;
    save.TransferValue(marker);
  }
  const std::string bytes = Contents(out);
  if (expectedStored)
    EXPECT_EQ(bytes.size(), expectedStored + 4);
  else
    EXPECT_LT(bytes.size(), data.size());

  for (int chunk : {3, 4096}) {
    SCOPED_TRACE(chunk);
    ChunkStream in(bytes, chunk);
    SerializeBinStream load(&in);
    load.SetUseLZO(useLZO);
    std::string back(data.size(), 0);
    load.TransferBinary(back.data(), static_cast<int32_t>(back.size()), compressed);
    EXPECT_EQ(load.GetError(), LSOK);
    EXPECT_TRUE(back == data);
    int32_t marker = 0;
    load.TransferValue(marker);
    EXPECT_EQ(marker, 0x12345678);

    // Passing over it lands on the same byte.
    ChunkStream skip(bytes, chunk);
    SerializeBinStream skipper(&skip);
    skipper.SetUseLZO(useLZO);
    skipper.SkipData(static_cast<int32_t>(data.size()), compressed);
    EXPECT_EQ(skipper.GetError(), LSOK);
    EXPECT_EQ(skip.TellG(), static_cast<int>(bytes.size()) - 4);
  }
}

TEST(SerializeBinStream, ArraysFrom1024BytesAreCompressed) {
  const std::string text1023 = streamtest::TextBytes(1023, 2);
  const std::string text1024 = streamtest::TextBytes(1024, 3);
  const std::string big = streamtest::TextBytes(200000, 4);
  for (bool useLZO : {false, true}) {
    SCOPED_TRACE(useLZO ? "LZO" : "LZSS");
    RoundTripArray(text1023, useLZO, true, 1023);
    RoundTripArray(text1024, useLZO, true, 0);
    RoundTripArray(big, useLZO, true, 0);
    RoundTripArray(text1024, useLZO, false, 1024);
  }
}

TEST(SerializeBinStream, TheLZSSArrayIsTheCodersOutput) {
  const std::string data(2000, 'k');
  QOStrStream viaSerialize;
  SerializeBinStream save(&viaSerialize);
  save.TransferBinary(const_cast<char *>(data.data()), 2000, true);
  QOStrStream direct;
  auto work = std::make_unique<LzssEncodeWork>();
  LzssEncodeMemory(*work, direct, data.data(), 2000);
  EXPECT_EQ(Contents(viaSerialize), Contents(direct));
}

TEST(SerializeBinStream, ADamagedArrayIsAnError) {
  const std::string data = streamtest::TextBytes(3000, 5);
  QOStrStream out;
  SerializeBinStream save(&out);
  save.TransferBinary(const_cast<char *>(data.data()), 3000, true);
  std::string bytes = Contents(out);
  bytes[bytes.size() - 1] ^= 1;

  {
    RecordingLog log;
    QIStrStream in(bytes.data(), static_cast<int>(bytes.size()));
    SerializeBinStream load(&in);
    std::string back(3000, 0);
    load.LoadCompressed(back.data(), 3000);
    EXPECT_EQ(load.GetError(), LSUnsupportedFormat);
    EXPECT_EQ(log.Transcript(), (std::vector<std::string>{
                                    "Debug: Checksum",
                                    "Report: Error in SerializeBinStream decoding",
                                }));
  }
  {
    RecordingLog log;
    QIStrStream in(bytes.data(), static_cast<int>(bytes.size()));
    SerializeBinStream skip(&in);
    skip.SkipData(3000, true);
    EXPECT_EQ(skip.GetError(), LSUnsupportedFormat);
    EXPECT_EQ(log.Lines(LogChannel::Report),
              std::vector<std::string>{"Error in SerializeBinStream decoding"});
  }
}

TEST(SerializeBinStream, ADamagedLZOArrayIsAnErrorWithoutMessage) {
  const std::string data = streamtest::TextBytes(3000, 6);
  QOStrStream out;
  SerializeBinStream save(&out);
  save.SetUseLZO(true);
  save.TransferBinary(const_cast<char *>(data.data()), 3000, true);
  const std::string bytes = Contents(out);
  struct Case {
    const char *name;
    std::string bytes;
    int32_t size;
  } cases[] = {
      {"cut", bytes.substr(0, bytes.size() - 2), 3000},
      // The block holds fewer bytes than the array.
      {"short", bytes, 3001},
      {"long", bytes, 2999},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    QIStrStream in(c.bytes.data(), static_cast<int>(c.bytes.size()));
    SerializeBinStream load(&in);
    load.SetUseLZO(true);
    std::vector<char> back(c.size);
    load.LoadCompressed(back.data(), c.size);
    EXPECT_EQ(load.GetError(), LSUnsupportedFormat);
    EXPECT_TRUE(log.Entries().empty());
  }
}

TEST(SerializeBinStream, SizesTheInputCannotHoldAreRefused) {
  const std::string bytes(200, 'x');
  QIStrStream in(bytes.data(), 200);
  SerializeBinStream load(&in);
  EXPECT_TRUE(load.CanHold(200, false));
  EXPECT_FALSE(load.CanHold(201, false));
  EXPECT_FALSE(load.CanHold(-1, true));
  // Below 1024 bytes a compressed array is stored raw.
  EXPECT_FALSE(load.CanHold(1000, true));
  EXPECT_TRUE(load.CanHold(1799, true));
  EXPECT_FALSE(load.CanHold(1800, true));
  load.SetUseLZO(true);
  EXPECT_TRUE(load.CanHold(51199, true));
  EXPECT_FALSE(load.CanHold(51200, true));

  // Nothing is decoded (or allocated) for an array the input cannot hold.
  load.SkipData(INT32_MAX, true);
  EXPECT_EQ(load.GetError(), LSUnsupportedFormat);
  EXPECT_EQ(in.TellG(), 0);
  SerializeBinStream lzss(&in);
  std::vector<char> small(2000);
  lzss.LoadCompressed(small.data(), 1800);
  EXPECT_EQ(lzss.GetError(), LSUnsupportedFormat);
  EXPECT_EQ(in.TellG(), 0);
}

TEST(SerializeBinStream, Strings) {
  QOStrStream out;
  {
    SerializeBinStream save(&out);
    SharedString null;
    EXPECT_EQ(save.Transfer(null), 1);
    SharedString name("Tank");
    EXPECT_EQ(save.Transfer(name), 6);
    RefString text("abc");
    save.Transfer(text);
    RefString empty;
    save.Transfer(empty);
  }
  EXPECT_EQ(Contents(out), std::string("\0Tank\0abc\0\0", 11));

  const std::string bytes = Contents(out) + std::string("abc\xFFz", 5);
  QIStrStream in(bytes.data(), static_cast<int>(bytes.size()));
  SerializeBinStream load(&in);
  SharedString first("junk");
  load.Transfer(first);
  EXPECT_TRUE(first.IsNull());
  SharedString second;
  load.Transfer(second);
  EXPECT_EQ(second, SharedString("Tank"));
  RefString third;
  load.Transfer(third);
  EXPECT_STREQ(third.Data(), "abc");
  RefString fourth("junk");
  load.Transfer(fourth);
  EXPECT_TRUE(fourth.IsNull());
  // 0xFF also ends a RefString, and the stream stands after it.
  RefString fifth;
  load.Transfer(fifth);
  EXPECT_STREQ(fifth.Data(), "abc");
  EXPECT_EQ(in.Get(), 'z');
  // The end of the data ends a RefString silently.
  RefString sixth;
  load.Transfer(sixth);
  EXPECT_TRUE(sixth.IsNull());
  EXPECT_EQ(load.GetError(), LSOK);
}

TEST(SerializeBinStream, EndOfDataInsideASharedString) {
  RecordingLog log;
  QIStrStream in("Tru", 3);
  SerializeBinStream load(&in);
  SharedString text;
  load.Transfer(text);
  EXPECT_EQ(text, SharedString("Tru"));
  EXPECT_EQ(load.GetError(), LSUnsupportedFormat);
  EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"EOF in string"});
}

TEST(SerializeBinStream, SharedStringsInsideAndAcrossTheStreamsBlocks) {
  // The preprocessed stream hands out blocks that end after each line feed: the first text
  // continues in the next block, the others lie inside one.
  const std::string bytes("ab\ncd\0ef\0\0gh\0", 13);
  QIPreprocessedStream in(new QIStrStream(bytes.data(), static_cast<int>(bytes.size())));
  SerializeBinStream load(&in);
  SharedString texts[4];
  for (SharedString &text : texts)
    load.Transfer(text);
  EXPECT_EQ(texts[0], SharedString("ab\ncd"));
  EXPECT_EQ(texts[1], SharedString("ef"));
  EXPECT_TRUE(texts[2].IsNull());
  EXPECT_EQ(texts[3], SharedString("gh"));
  EXPECT_EQ(in.TellG(), 13);
  EXPECT_EQ(load.GetError(), LSOK);
}

TEST(SerializeBinStream, LongSharedStringsLeaveTheLocalStorage) {
  const std::string text = streamtest::TextBytes(10000, 8);
  std::string clean;
  for (char c : text)
    clean += c ? c : '.';
  QOStrStream out;
  SerializeBinStream save(&out);
  SharedString name(clean.c_str());
  save.Transfer(name);
  const std::string bytes = Contents(out);
  QIStrStream in(bytes.data(), static_cast<int>(bytes.size()));
  SerializeBinStream load(&in);
  SharedString back;
  load.Transfer(back);
  EXPECT_EQ(back, name);
}

TEST(SerializeBinStream, MagicAndVersionRanges) {
  QOStrStream out;
  SerializeBinStream save(&out);
  EXPECT_TRUE(save.TransferMagic(1, 3));
  EXPECT_EQ(save.GetVersion(), 3);
  EXPECT_EQ(Contents(out), std::string("\x03\x00\x00\x00", 4));

  struct Case {
    int32_t stored;
    bool accepted;
  } cases[] = {{1, false}, {2, true}, {3, true}, {4, false}, {-1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    QIStrStream in(&c.stored, 4);
    SerializeBinStream load(&in);
    EXPECT_EQ(load.TransferMagic(2, 3), c.accepted);
    EXPECT_EQ(load.GetVersion(), c.stored);
  }
  const char magic[] = "OPRW";
  QIStrStream in(magic, 4);
  SerializeBinStream load(&in);
  const int32_t oprw = 'O' | 'P' << 8 | 'R' << 16 | 'W' << 24;
  EXPECT_TRUE(load.TransferMagic(oprw, oprw));
}

TEST(SerializeBinStream, PositionCallsInTheWrongDirection) {
  RecordingLog log;
  QIStrStream in("abcd", 4);
  SerializeBinStream load(&in);
  load.SeekG(2);
  EXPECT_EQ(load.GetPos(), 2);
  EXPECT_EQ(load.TellP(), 0);
  load.SeekP(1);
  QOStrStream out;
  SerializeBinStream save(&out);
  EXPECT_EQ(save.GetPos(), 0);
  save.SeekG(1);
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"File is not writeable", "Cannot SeekP on input stream",
                                      "File is not readable", "Cannot SeekG on output stream"}));
}

} // namespace

TEST(SerializeBinStream, LoadIntReadsMissingBytesAsFF) {
  struct Case {
    std::string data;
    int32_t first, second;
    bool eof, fail;
  };
  const Case cases[] = {
      {std::string("\x78\x56\x34\x12\xfe\xff\xff\xff", 8), 0x12345678, -2, false, false},
      {std::string("\x01\x00\x00\x00", 4), 1, -1, true, false},
      {std::string("\x01\x00\x00\x00\x34\x12", 6), 1, static_cast<int32_t>(0xFFFF1234), true, true},
      {std::string(), -1, -1, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data.size());
    QIStrStream in(c.data.data(), static_cast<int>(c.data.size()));
    SerializeBinStream load(&in);
    EXPECT_EQ(load.LoadInt(), c.first);
    EXPECT_EQ(load.LoadInt(), c.second);
    EXPECT_EQ(in.eof(), c.eof);
    EXPECT_EQ(in.fail(), c.fail);
  }
  QOStrStream out;
  SerializeBinStream save(&out);
  EXPECT_EQ(save.LoadInt(), -1);
  EXPECT_EQ(out.GetLength(), 0);
}

namespace {

std::string Le32(int32_t value) {
  std::string bytes(4, 0);
  for (int i = 0; i < 4; i++)
    bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  return bytes;
}

TEST(SerializeBinStream, ArraysCarryTheirCountAndOneBlock) {
  Buffer<int16_t> shorts(3);
  shorts[0] = 1;
  shorts[1] = -2;
  shorts[2] = 0x0304;
  AutoArray<int32_t> ints;
  ints.Add(7);
  Buffer<uint8_t> none;
  QOStrStream out;
  SerializeBinStream save(&out);
  save.TransferArray(shorts);
  save.TransferArray(ints);
  save.TransferArray(none);
  const std::string bytes = Contents(out);
  EXPECT_EQ(bytes, Le32(3) + std::string("\x01\x00\xfe\xff\x04\x03", 6) + Le32(1) +
                       std::string("\x07\x00\x00\x00", 4) + Le32(0));

  QIStrStream in(bytes.data(), static_cast<int>(bytes.size()));
  SerializeBinStream load(&in);
  Buffer<int16_t> shortsBack(3);
  const int16_t *storage = shortsBack.Data();
  AutoArray<int32_t> intsBack;
  intsBack.Resize(5);
  Buffer<uint8_t> noneBack(4);
  load.TransferArray(shortsBack);
  load.TransferArray(intsBack);
  load.TransferArray(noneBack);
  EXPECT_EQ(load.GetError(), LSOK);
  // The same count keeps the storage; another one gets exactly that many items.
  EXPECT_EQ(shortsBack.Data(), storage);
  EXPECT_EQ(shortsBack[1], -2);
  EXPECT_EQ(shortsBack[2], 0x0304);
  ASSERT_EQ(intsBack.Size(), 1);
  EXPECT_EQ(intsBack.Capacity(), 1);
  EXPECT_EQ(intsBack[0], 7);
  EXPECT_TRUE(noneBack.Empty());
  EXPECT_EQ(noneBack.Data(), nullptr);
}

TEST(SerializeBinStream, LargeArraysAreCompressedBothWays) {
  for (bool useLZO : {false, true}) {
    SCOPED_TRACE(useLZO ? "LZO" : "LZSS");
    AutoArray<int16_t> items;
    for (int i = 0; i < 600; i++)
      items.Add(static_cast<int16_t>(i * 7 % 50));
    QOStrStream out;
    SerializeBinStream save(&out);
    save.SetUseLZO(useLZO);
    save.TransferArray(items);
    const std::string bytes = Contents(out);
    EXPECT_EQ(Int32At(bytes, 0), 600);
    EXPECT_LT(bytes.size(), 4u + 1200u);

    QIStrStream in(bytes.data(), static_cast<int>(bytes.size()));
    SerializeBinStream load(&in);
    load.SetUseLZO(useLZO);
    Buffer<int16_t> back;
    load.TransferArray(back);
    EXPECT_EQ(load.GetError(), LSOK);
    ASSERT_EQ(back.Size(), 600);
    for (int i = 0; i < 600; i++)
      ASSERT_EQ(back[i], items[i]) << i;
  }
}

TEST(SerializeBinStream, ArrayCountsTheDataCannotHoldLeaveTheArrayEmpty) {
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"negative", Le32(-1) + std::string(8, 'a')},
      {"beyond the data", Le32(5) + std::string(8, 'a')},
      {"end of data", std::string("\x02\x00", 2)},
      // count x 4 does not fit 32 bits.
      {"huge", Le32(0x40000001) + std::string(64, 'a')},
      {"beyond what a compressed block yields", Le32(20000) + std::string(100, 'a')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (int target = 0; target < 2; target++) {
      QIStrStream in(c.bytes.data(), static_cast<int>(c.bytes.size()));
      SerializeBinStream load(&in);
      if (target == 0) {
        Buffer<int32_t> array(3);
        load.TransferArray(array);
        EXPECT_TRUE(array.Empty());
        EXPECT_EQ(array.Data(), nullptr);
      } else {
        AutoArray<int32_t> array;
        array.Resize(3);
        load.TransferArray(array);
        EXPECT_EQ(array.Size(), 0);
        EXPECT_EQ(array.Capacity(), 0);
      }
      EXPECT_EQ(load.GetError(), LSUnsupportedFormat);
      EXPECT_EQ(in.TellG(), std::min<int>(4, static_cast<int>(c.bytes.size())));
    }
  }
}

} // namespace
