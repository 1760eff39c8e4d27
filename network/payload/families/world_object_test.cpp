// The families' world classes on the engine's world object: one `Object` in the program (the
// families' units and a unit that sees only the engine's header agree on its size, alignment
// and token, and an object built by the engine's code reads right here), the stand-ins answer
// the engine's kind tests, and an engine object named by family messages is found where an
// `Object` is wanted, refused where an entity is, and holds its landscape cell through the
// engine's lock while a locked reference keeps it.
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/families/families_test_objects.h"
#include "network/payload/families/object_test_view.h"
#include "network/payload/families/variable_messages.h"
#include "network/payload/families/world_classes.h"
#include "network/payload/family_test_table.h"

static_assert(std::is_base_of_v<NetworkObject, Object>);
static_assert(std::is_base_of_v<Object, Entity> && std::is_base_of_v<Object, Person> &&
              std::is_base_of_v<Object, Transport> && std::is_base_of_v<Object, Mine> &&
              std::is_base_of_v<Object, Fireplace> && std::is_base_of_v<Object, Detector>);
static_assert(!std::is_base_of_v<Object, Turret> && !std::is_base_of_v<Object, AIGroup> &&
              !std::is_base_of_v<Object, AISubgroup> && !std::is_base_of_v<Object, AITeamMember>);

namespace {

using testkit::PayloadRoundTrip;

// A landscape holding one static object: finding it by id takes a hold on its cell's object
// list, as a lock does; the engine's object locks and unlocks that list through the landscape
// services. Installed while it lives.
class CellLocks final : public IObjectLandscape {
public:
  explicit CellLocks(Object &object)
      : object(object), previous(SetObjectLandscape(this)),
        previousLookup(SetObjectByIdFunction(&Lookup)) {
    Current() = this;
  }
  ~CellLocks() override {
    SetObjectByIdFunction(previousLookup);
    SetObjectLandscape(previous);
    Current() = nullptr;
  }
  CellLocks(const CellLocks &) = delete;
  CellLocks &operator=(const CellLocks &) = delete;
  void MoveObjectTransform(Object &, const Matrix4P &) override {}
  void MoveObjectPosition(Object &, const Vector3 &) override {}
  void LockObjectList(int32_t x, int32_t z) override { ++holds[{x, z}]; }
  void UnlockObjectList(int32_t x, int32_t z) override { --holds[{x, z}]; }
  float SurfaceHeight(float, float) const override { return 0; }
  int32_t Holds(int32_t x, int32_t z) const {
    auto found = holds.find({x, z});
    return found != holds.end() ? found->second : 0;
  }

private:
  static CellLocks *&Current() {
    static CellLocks *current = nullptr;
    return current;
  }
  static RemoveSoftLinks *Lookup(ObjectId id) {
    CellLocks *self = Current();
    if (self == nullptr || !(id == self->object.GetStoredObjectId()))
      return nullptr;
    self->LockObjectList(id.GetCellX(), id.GetCellZ());
    return &self->object;
  }

  Object &object;
  std::map<std::pair<int32_t, int32_t>, int32_t> holds;
  IObjectLandscape *previous;
  ObjectByIdFunction previousLookup;
};

TEST(WorldObjectClass, OneObjectInTheProgram) {
  const testkit::ObjectClassView engine = testkit::EngineObjectView();
  EXPECT_EQ(engine.size, sizeof(Object));
  EXPECT_EQ(engine.alignment, alignof(Object));
  EXPECT_EQ(engine.token, &Object::Token);

  // Made by the engine's code, read through this unit's view of the class.
  Ref<NetworkObject> plain = testkit::NewEnginePlainObject(21, ObjectId(22));
  Object *object = DynCast<Object>(plain.GetRef());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetWorldId(), 21);
  EXPECT_EQ(object->GetStoredObjectId(), ObjectId(22));
  EXPECT_EQ(object->GetObjectType(), TypePrimary);
  EXPECT_STREQ(object->GetDebugName().Data(), "21: <no shape>");
  EXPECT_EQ(object->GetNetworkId().creator, 1);
  EXPECT_EQ(object->GetNetworkId().id, 22);
  EXPECT_EQ(DynCast<Entity>(plain.GetRef()), nullptr);

  // A stand-in is built by the entity's constructor and answers the entity kinds.
  Ref<Person> soldier = new Person();
  EXPECT_EQ(soldier->GetWorldId(), -1);
  EXPECT_STREQ(soldier->GetDebugName().Data(), "NOID <no shape>");
  EXPECT_EQ(soldier->GetObjectType(), TypeVehicle);
  const ClassToken *const kinds[] = {&Person::Token,       &EntityAIFull::Token, &EntityAI::Token,
                                     &Entity::Token,       &ObjectTyped::Token,  &Object::Token,
                                     &NetworkObject::Token};
  for (const ClassToken *kind : kinds) {
    SCOPED_TRACE(kind->className);
    EXPECT_TRUE(soldier->IsKindOf(kind));
  }
  EXPECT_FALSE(soldier->IsKindOf(&Transport::Token));
  Entity placed(nullptr, nullptr, ObjectIds{5, ObjectId(6)});
  EXPECT_STREQ(placed.GetDebugName().Data(), "5: <no shape>");
  EXPECT_EQ(DynCast<Object>(static_cast<NetworkObject *>(&placed)), &placed);
}

class WorldObjectFamilies : public testkit::FamilyTest {};

// An engine object goes where the item wants an `Object` and is refused where it wants an
// entity; a locked reference to a static one holds its landscape cell while it lives and lets
// it go through the engine's unlock.
TEST_F(WorldObjectFamilies, EngineObjectsThroughReferences) {
  Ref<NetworkObject> plain = testkit::NewEnginePlainObject(30, ObjectId(31));
  component.Add(plain.GetRef());
  Object *object = DynCast<Object>(plain.GetRef());
  ASSERT_NE(object, nullptr);

  ObjectSetVariableMessage sent, received;
  sent.object = object;
  sent.name = "owner";
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.object.GetLink(), object);

  // 142 wants an entity: the plain object gives none.
  Ref<NetworkMessage> message = CreateNetworkMessage(AskForAnimationPhaseMessage::TypeId);
  static_cast<NetworkMessageAskForAnimationPhase &>(*message).vehicle = object->GetNetworkId();
  AskForAnimationPhaseMessage phase;
  EXPECT_EQ(Receive(message.GetRef(), phase), 0);
  EXPECT_TRUE(phase.vehicle.IsNull());

  const ObjectId staticId = ObjectId::Static(7, 3, 2);
  Ref<NetworkObject> gate = testkit::NewEnginePlainObject(40, staticId);
  component.Add(gate.GetRef());
  CellLocks landscape(*DynCast<Object>(gate.GetRef()));
  EXPECT_TRUE(gate->IsStatic());
  EXPECT_EQ(gate->GetNetworkId().id, staticId.Encode());
  {
    AskForSetDamageMessage damage, hit;
    damage.who = LockedObjectLink(gate.GetRef());
    damage.dammage = 0.5f;
    EXPECT_EQ(landscape.Holds(7, 3), 1) << "the sender's reference";
    ASSERT_TRUE(PayloadRoundTrip(component, damage, hit));
    EXPECT_EQ(hit.who.GetLink(), gate.GetRef());
    EXPECT_FLOAT_EQ(hit.dammage, 0.5f);
    EXPECT_EQ(landscape.Holds(7, 3), 2) << "the sender's and the receiver's";
  }
  EXPECT_EQ(landscape.Holds(7, 3), 0);
}

} // namespace
