#include "network/messages/network_typed_value.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

NetworkTypedValue Allocated(NetworkDataType type) {
  NetworkTypedValue value(type, CompressNone);
  value.Allocate();
  return value;
}

TEST(NetworkTypedValue, AllocateShapesTheStorageByDataType) {
  testkit::RecordingLog log;
  EXPECT_EQ(*Allocated(DataTime).GetTime(), 0);
  const NetworkTypedValue ref = Allocated(DataRef);
  EXPECT_EQ(ref.GetRef()->creator, 0);
  EXPECT_EQ(ref.GetRef()->id, 0);
  const NetworkTypedValue localized = Allocated(DataLocalizedString);
  EXPECT_TRUE(localized.GetLocalizedString()->text.IsNull());
  EXPECT_EQ(localized.GetLocalizedString()->kind, 0);
  EXPECT_TRUE(Allocated(DataString).GetString()->IsNull());
  const NetworkTypedValue sentence = Allocated(DataSentence);
  EXPECT_EQ(sentence.GetSentence()->words.Size(), 0);
  EXPECT_TRUE(sentence.GetSentence()->text.IsNull());
  EXPECT_EQ(Allocated(DataBytes).GetBytes()->Size(), 0);
  EXPECT_EQ(Allocated(DataBoolArray).GetBoolArray()->Size(), 0);
  EXPECT_EQ(Allocated(DataIntArray).GetIntArray()->Size(), 0);
  EXPECT_EQ(Allocated(DataFloatArray).GetFloatArray()->Size(), 0);
  EXPECT_EQ(Allocated(DataStringArray).GetStringArray()->Size(), 0);
  EXPECT_EQ(Allocated(DataRefArray).GetRefArray()->Size(), 0);
  EXPECT_EQ(Allocated(DataInt64Array).GetInt64Array()->Size(), 0);
  EXPECT_EQ(Allocated(DataRecord16Array).GetRecord16Array()->Size(), 0);
  EXPECT_EQ(Allocated(DataLocalizedStringArray).GetLocalizedStringArray()->Size(), 0);
  EXPECT_TRUE(log.Entries().empty());
  // Every data type but 19 has storage after Allocate.
  for (int32_t type = DataBool; type <= DataLocalizedStringArray; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Allocated(NetworkDataType(type)).HasStorage(), type != DataTypedValue);
  }
  EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"Unsupported type"});
}

TEST(NetworkTypedValue, UnsupportedTypesGetNoStorage) {
  for (int32_t type : {int32_t(DataTypedValue), -1, 25, 1000}) {
    SCOPED_TRACE(type);
    testkit::RecordingLog log;
    NetworkTypedValue value(NetworkDataType(type), CompressNone);
    value.Allocate();
    EXPECT_FALSE(value.HasStorage());
    EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>{"Unsupported type"});
    value.Free();
    EXPECT_FALSE(value.HasStorage());
    NetworkTypedValue copy;
    copy.Copy(value);
    EXPECT_FALSE(copy.HasStorage());
    EXPECT_EQ(copy.GetType(), type);
    EXPECT_EQ(log.Lines(LogChannel::Debug).size(), 2u);
  }
}

TEST(NetworkTypedValue, AccessorsCheckTheDataType) {
  testkit::RecordingLog log;
  NetworkTypedValue value = Allocated(DataFloat);
  *value.GetFloat() = 2.5f;
  EXPECT_EQ(*value.GetFloat(), 2.5f);
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(value.GetInt(), nullptr);
  EXPECT_EQ(std::as_const(value).GetNested(), nullptr);
  EXPECT_EQ(value.GetMatrixRaw(), nullptr);
  EXPECT_EQ(log.Lines(LogChannel::Debug), std::vector<std::string>(3, "Unexpected type"));
  // The raw matrix and the matrix share a shape but not an accessor.
  NetworkTypedValue matrix = Allocated(DataMatrix);
  EXPECT_NE(matrix.GetMatrix(), nullptr);
  EXPECT_EQ(matrix.GetMatrixRaw(), nullptr);
}

TEST(NetworkTypedValue, NestedTypesShareOneAccessor) {
  testkit::RecordingLog log;
  for (NetworkDataType type : {DataObject, DataObjectArray, DataOptionalObject}) {
    SCOPED_TRACE(int(type));
    NetworkTypedValue value = Allocated(type);
    ASSERT_NE(value.GetNested(), nullptr);
    *value.GetNested() = 113;
    NetworkTypedValue copy;
    copy.Copy(value);
    EXPECT_EQ(*copy.GetNested(), 113);
  }
  EXPECT_TRUE(log.Entries().empty());
}

TEST(NetworkTypedValue, CopiesShareStringsAndOwnTheirArrays) {
  NetworkTypedValue source = Allocated(DataString);
  *source.GetString() = RefString("M16A4");
  const int32_t count = source.GetString()->GetRefCount();
  {
    NetworkTypedValue copy;
    copy.Copy(source);
    EXPECT_EQ(copy.GetType(), DataString);
    EXPECT_EQ(copy.GetString()->GetBlock(), source.GetString()->GetBlock());
    EXPECT_EQ(source.GetString()->GetRefCount(), count + 1);
    copy.Free();
    EXPECT_FALSE(copy.HasStorage());
  }
  EXPECT_EQ(source.GetString()->GetRefCount(), count);
  EXPECT_STREQ(*source.GetString(), "M16A4");

  NetworkTypedValue sentence(DataSentence, CompressSigned);
  sentence.Allocate();
  sentence.GetSentence()->words.Add(NetworkSentenceWord{RefString("word"), 0.5f});
  sentence.GetSentence()->text = "kept";
  NetworkTypedValue sentenceCopy;
  sentenceCopy.Copy(sentence);
  EXPECT_EQ(sentenceCopy.GetCompression(), CompressSigned);
  sentence.GetSentence()->words[0].value = 1.0f;
  ASSERT_EQ(sentenceCopy.GetSentence()->words.Size(), 1);
  EXPECT_EQ(sentenceCopy.GetSentence()->words[0].value, 0.5f);
  EXPECT_EQ(sentenceCopy.GetSentence()->words[0].text.GetBlock(),
            sentence.GetSentence()->words[0].text.GetBlock());
  EXPECT_EQ(sentenceCopy.GetSentence()->text.GetBlock(), sentence.GetSentence()->text.GetBlock());

  NetworkTypedValue localized = Allocated(DataLocalizedStringArray);
  AddLocalizedString(*localized.GetLocalizedStringArray(), RefString("STR_KEY"), 1);
  NetworkTypedValue localizedCopy;
  localizedCopy.Copy(localized);
  ASSERT_EQ(localizedCopy.GetLocalizedStringArray()->Size(), 1);
  EXPECT_EQ((*localizedCopy.GetLocalizedStringArray())[0].kind, 1);
  EXPECT_EQ((*localizedCopy.GetLocalizedStringArray())[0].text.GetBlock(),
            (*localized.GetLocalizedStringArray())[0].text.GetBlock());
}

} // namespace
