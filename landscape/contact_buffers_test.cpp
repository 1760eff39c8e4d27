#include <gtest/gtest.h>

#include "core/memory/scratch_stack.h"
#include "landscape/ground_contact.h"
#include "landscape/near_collision.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

// The program's stack size, installed for one test.
class ContactBuffersTest : public ::testing::Test {
protected:
  ContactBuffersTest() : _stack(ScratchStack::DefaultSize) {
    _previous = SetScratchStackForTesting(&_stack);
  }
  ~ContactBuffersTest() override { SetScratchStackForTesting(_previous); }

  ScratchStack _stack;

private:
  ScratchStack *_previous = nullptr;
};

GroundContact Contact(int32_t vertex) {
  GroundContact contact{};
  contact.position = Vector3(float(vertex), 1, 2);
  contact.under = 0.25f;
  contact.vertex = vertex;
  contact.type = vertex & 1;
  return contact;
}

TEST_F(ContactBuffersTest, BlocksHoldTheirCapacityWithoutHeapAndGrowByHalfBeyond) {
  testkit::CountingAllocator counting;
  ContactList contacts;
  contacts.Init();
  NearCollisionBuffer near;
  near.Init();
  for (int32_t i = 0; i < 512; ++i)
    contacts.Add(Contact(i));
  for (int32_t i = 0; i < 128; ++i)
    near[near.Add()] = NearCollision{nullptr, Vector3(0, 0, float(i)), 1.0f, 2.0f};
  EXPECT_EQ(0, counting.Allocations());
  EXPECT_EQ(512, contacts.Capacity());
  EXPECT_EQ(128, near.Capacity());
  EXPECT_EQ(ContactList::BlockBytes + ((-ContactList::BlockBytes) & 7) +
                NearCollisionBuffer::BlockBytes,
            _stack.Top());

  near.Add();
  contacts.Add(Contact(512));
  EXPECT_EQ(192, near.Capacity());
  EXPECT_EQ(768, contacts.Capacity());
  EXPECT_EQ(2, counting.Allocations());
  for (int32_t i = 0; i < 513; ++i)
    ASSERT_EQ(i, contacts[i].vertex);
  for (int32_t i = 0; i < 128; ++i)
    ASSERT_EQ(float(i), near[i].position.z);
  near.Release();
  contacts.Release();
  EXPECT_EQ(0, _stack.Top());
  EXPECT_EQ(0, counting.LiveBlocks());
}

TEST_F(ContactBuffersTest, ContactListDeletesRangesAndRefusesInvalidOnes) {
  testkit::RecordingLog log;
  ContactList contacts;
  contacts.Init();
  for (int32_t i = 0; i < 5; ++i)
    contacts.Add(Contact(i));
  contacts.Delete(1, 2);
  ASSERT_EQ(3, contacts.Size());
  EXPECT_EQ(0, contacts[0].vertex);
  EXPECT_EQ(3, contacts[1].vertex);
  EXPECT_EQ(4, contacts[2].vertex);
  EXPECT_EQ(0u, log.Count(LogChannel::Debug));
  contacts.Delete(2, 2);
  contacts.Delete(-1, 1);
  EXPECT_EQ(3, contacts.Size());
  EXPECT_EQ(std::vector<std::string>(2, "Array index out of range"), log.Lines(LogChannel::Debug));
}

} // namespace
