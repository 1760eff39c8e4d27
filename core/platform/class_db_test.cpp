#include "core/platform/class_db.h"

#include <memory>

#include <gtest/gtest.h>

#include "core/platform/class_entry.h"

namespace {

TEST(ClassDb, TheProgramFactoryAnswersItsResultCodes) {
  ASSERT_NE(GlobalClassDbFunctions, nullptr);
  EXPECT_EQ(GlobalClassDbFunctions->NoEntryResult(), 10);
  EXPECT_EQ(GlobalClassDbFunctions->OtherResult(), 3);
  ClassDbFunctions base;
  EXPECT_EQ(base.NoEntryResult(), 0);
  EXPECT_EQ(base.OtherResult(), 0);
}

TEST(ClassDb, ANewDatabaseHasNoHolderYetAndTheBaseSucceedsDoingNothing) {
  ClassDb *created = GlobalClassDbFunctions->CreateClassDb();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->RefCounter(), 0);
  Ref<ClassDb> db = created;
  EXPECT_EQ(db->RefCounter(), 1);

  EXPECT_TRUE(db->LoadFile("missing.cfg", false, false, nullptr, nullptr));
  EXPECT_TRUE(db->LoadFile("missing.bin", true, true, nullptr, nullptr));
  EXPECT_TRUE(db->SaveFile("out.cfg", false, false));
  db->Clear();
  std::unique_ptr<ClassEntry> root(db->GetRootEntry());
  EXPECT_NE(root, nullptr);

  Ref<ClassDb> fromBase = ClassDbFunctions().CreateClassDb();
  EXPECT_EQ(fromBase->RefCounter(), 1);
}

} // namespace
