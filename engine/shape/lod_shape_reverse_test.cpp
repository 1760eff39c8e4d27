#include <gtest/gtest.h>

#include <vector>

#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"

namespace {

Vector3 Turned(const Vector3 &v) { return Vector3(-v.x, v.y, -v.z); }

struct LevelState {
  std::vector<Vector3> positions;
  std::vector<uint32_t> normals;
  std::vector<Plane> planes;
  std::vector<Matrix4P> proxies; // transform, inverse, ...
  std::vector<std::vector<Vector3>> phases;
  Vector3 min, max, centre;
};

struct ModelState {
  std::vector<LevelState> levels;
  Vector3 min, max, visualMin, visualMax;
  Vector3 boundingCentre, loadCentre, geometryCentre, aimingCentre, centreOfMass;
  Matrix3 inertia, invInertia;
  std::vector<Vector3> components; // min, max, centre, rectangle centre per component
};

ModelState Capture(const LODShape &model, const std::vector<ConvexComponents *> &sets) {
  ModelState s;
  for (int32_t i = 0; i < model.NLevels(); i++) {
    const Shape *shape = model.LevelShape(i);
    LevelState level;
    for (int32_t v = 0; v < shape->NVertex(); v++) {
      level.positions.push_back(shape->Pos(v));
      level.normals.push_back(shape->GetData()->normals[v]);
    }
    for (int32_t p = 0; p < shape->Planes().Size(); p++)
      level.planes.push_back(shape->Planes()[p]);
    for (int32_t p = 0; p < shape->NProxies(); p++) {
      level.proxies.push_back(shape->GetProxy(p)->transform);
      level.proxies.push_back(shape->GetProxy(p)->invTransform);
    }
    for (int32_t p = 0; p < shape->NPhases(); p++) {
      const AutoArray<Vector3> &positions = shape->GetPhase(p).positions;
      level.phases.emplace_back(positions.Data(), positions.Data() + positions.Size());
    }
    level.min = shape->Min();
    level.max = shape->Max();
    level.centre = shape->BoundingCenter();
    s.levels.push_back(level);
  }
  s.min = model.Min();
  s.max = model.Max();
  s.visualMin = model.VisualMin();
  s.visualMax = model.VisualMax();
  s.boundingCentre = model.BoundingCenter();
  s.loadCentre = model.LoadBoundingCenter();
  s.geometryCentre = model.GeometryCenter();
  s.aimingCentre = model.AimingCenter();
  s.centreOfMass = model.CenterOfMass();
  s.inertia = model.Inertia();
  s.invInertia = model.InvInertia();
  for (ConvexComponents *set : sets) {
    for (int32_t c = 0; c < set->Size(); c++) {
      const ConvexComponent *component = (*set)[c];
      s.components.insert(s.components.end(), {component->minPoint, component->maxPoint,
                                               component->center, component->rectCenter});
    }
  }
  return s;
}

bool SamePlane(const Plane &a, const Plane &b) { return a.normal == b.normal && a.d == b.d; }

void ExpectSame(const ModelState &a, const ModelState &b) {
  ASSERT_EQ(a.levels.size(), b.levels.size());
  for (size_t i = 0; i < a.levels.size(); i++) {
    SCOPED_TRACE(i);
    const LevelState &x = a.levels[i], &y = b.levels[i];
    EXPECT_EQ(x.positions, y.positions);
    EXPECT_EQ(x.normals, y.normals);
    ASSERT_EQ(x.planes.size(), y.planes.size());
    for (size_t p = 0; p < x.planes.size(); p++)
      EXPECT_TRUE(SamePlane(x.planes[p], y.planes[p])) << p;
    EXPECT_EQ(x.proxies, y.proxies);
    EXPECT_EQ(x.phases, y.phases);
    EXPECT_EQ(x.min, y.min);
    EXPECT_EQ(x.max, y.max);
    EXPECT_EQ(x.centre, y.centre);
  }
  EXPECT_EQ(a.min, b.min);
  EXPECT_EQ(a.max, b.max);
  EXPECT_EQ(a.visualMin, b.visualMin);
  EXPECT_EQ(a.visualMax, b.visualMax);
  EXPECT_EQ(a.boundingCentre, b.boundingCentre);
  EXPECT_EQ(a.loadCentre, b.loadCentre);
  EXPECT_EQ(a.geometryCentre, b.geometryCentre);
  EXPECT_EQ(a.aimingCentre, b.aimingCentre);
  EXPECT_EQ(a.centreOfMass, b.centreOfMass);
  EXPECT_TRUE(a.inertia == b.inertia);
  EXPECT_TRUE(a.invInertia == b.invInertia);
  EXPECT_EQ(a.components, b.components);
}

Matrix3 Tensor(float base) {
  Matrix3 m;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      m.Set(r, c, base + float(3 * r + c));
  return m;
}

class Reversal : public ::testing::Test {
protected:
  void SetUp() override {
    Matrix4P place;
    place.SetRotationY(0.7f);
    place.SetPosition(Vector3(1.5f, 2, -3));
    ModelBuilder builder("data\\jeep.p3d");
    builder.Level(1)
        .Point(Vector3(-1, 0, -2), 0, Vector3(0.6f, 0, 0.8f))
        .Point(Vector3(1.25f, 0.5f, -2), 0, Vector3(0, 0.6f, -0.8f))
        .Point(Vector3(1, 2, 1.75f), 0, Vector3(-0.48f, 0.6f, 0.64f))
        .Point(Vector3(-1, 2, 1), 0, Vector3(0, 1, 0))
        .Face({0, 1, 2})
        .Face({0, 2, 3})
        .Proxy("data\\proxy\\driver", place)
        .Phase(0, {Vector3(1, 0, 2), Vector3(3, 0, 4), Vector3(5, 6, 7), Vector3(-8, 9, -1)})
        .Phase(1, {Vector3(-1, 0, 2), Vector3(3, -3, 4), Vector3(5, 6, 7), Vector3(8, 9, 1)});
    // Every normal the same: the run form.
    builder.Level(ResolutionGeometry)
        .Point(Vector3(-3, 0, -4), 0, Vector3(0.6f, 0, 0.8f))
        .Point(Vector3(2, 3, 5), 0, Vector3(0.6f, 0, 0.8f))
        .Point(Vector3(2, 0, 5), 0, Vector3(0.6f, 0, 0.8f))
        .Face({0, 1, 2});
    model = builder.Build();
    model->SetBoundingCenter(Vector3(0.25f, 1, -0.5f));
    model->SetLoadBoundingCenter(Vector3(0.5f, 2, -1));
    model->SetAimingCenter(Vector3(-0.5f, 0.25f, 3));
    model->SetCenterOfMass(Vector3(0.125f, 0.5f, 0.75f));
    model->SetInertia(Tensor(1), Tensor(20));

    // The geometry set also serves as view set: it must turn only once.
    shared = new ConvexComponents();
    fire = new ConvexComponents();
    for (ConvexComponents *set : {shared.GetRef(), fire.GetRef()}) {
      Ref<ConvexComponent> component = new ConvexComponent(set->Size() + 1);
      component->minPoint = Vector3(-1, 0, -3);
      component->maxPoint = Vector3(2, 1, 4);
      component->center = Vector3(0.5f, 0.5f, 0.5f);
      component->rectCenter = Vector3(0.5f, 0, 0.25f);
      set->Items().Add(component);
    }
    model->SetComponents(shared, shared, fire);
  }

  Ref<LODShapeWithShadow> model;
  Ref<ConvexComponents> shared, fire;
};

TEST_F(Reversal, TwiceGivesTheModelBack) {
  const ModelState before = Capture(*model, {shared, fire});
  ASSERT_EQ(2u, before.levels.size());
  ASSERT_EQ(2u, before.levels[0].planes.size());
  model->Reverse();
  model->Reverse();
  ExpectSame(before, Capture(*model, {shared, fire}));
}

TEST_F(Reversal, OnceTurnsHalfAround) {
  const ModelState b = Capture(*model, {shared, fire});
  model->Reverse();
  const ModelState a = Capture(*model, {shared, fire});

  for (size_t i = 0; i < b.levels.size(); i++) {
    SCOPED_TRACE(i);
    const LevelState &x = b.levels[i], &y = a.levels[i];
    ASSERT_EQ(x.positions.size(), y.positions.size());
    for (size_t v = 0; v < x.positions.size(); v++) {
      EXPECT_EQ(Turned(x.positions[v]), y.positions[v]);
      EXPECT_EQ(Turned(UnpackNormal(x.normals[v])), UnpackNormal(y.normals[v]));
    }
    for (size_t p = 0; p < x.planes.size(); p++) {
      EXPECT_EQ(Turned(x.planes[p].normal), y.planes[p].normal);
      EXPECT_EQ(x.planes[p].d, y.planes[p].d);
    }
    EXPECT_EQ(Vector3(-x.max.x, x.min.y, -x.max.z), y.min);
    EXPECT_EQ(Vector3(-x.min.x, x.max.y, -x.min.z), y.max);
    for (size_t p = 0; p < x.phases.size(); p++)
      for (size_t v = 0; v < x.phases[p].size(); v++)
        EXPECT_EQ(Turned(x.phases[p][v]), y.phases[p][v]);
    for (size_t p = 0; p < x.proxies.size(); p++) {
      const Matrix4P &from = x.proxies[p], &to = y.proxies[p];
      EXPECT_EQ(Turned(from.Position()), to.Position());
      for (int c = 0; c < 3; c++)
        EXPECT_EQ(Turned(from.Orientation().Column(c)), to.Orientation().Column(c));
    }
  }
  // The turned positions still lie on the turned planes.
  const Shape *visual = model->LevelShape(0);
  EXPECT_TRUE(visual->PlanesUpToDate());

  EXPECT_EQ(Vector3(-b.max.x, b.min.y, -b.max.z), a.min);
  EXPECT_EQ(Vector3(-b.min.x, b.max.y, -b.min.z), a.max);
  EXPECT_EQ(Vector3(-b.visualMax.x, b.visualMin.y, -b.visualMax.z), a.visualMin);
  EXPECT_EQ(Turned(b.boundingCentre), a.boundingCentre);
  EXPECT_EQ(Turned(b.loadCentre), a.loadCentre);
  EXPECT_EQ(Turned(b.geometryCentre), a.geometryCentre);
  EXPECT_EQ(Turned(b.aimingCentre), a.aimingCentre);
  EXPECT_EQ(Turned(b.centreOfMass), a.centreOfMass);

  // Off-diagonals that mix y with x or z change sign; xz, zx and the diagonal stay.
  struct Element {
    int row, column;
    float sign;
  };
  const Element elements[] = {{0, 0, 1},  {1, 1, 1},  {2, 2, 1}, {0, 1, -1}, {1, 0, -1},
                              {1, 2, -1}, {2, 1, -1}, {0, 2, 1}, {2, 0, 1}};
  for (const Element &e : elements) {
    SCOPED_TRACE(testing::Message() << e.row << e.column);
    EXPECT_EQ(e.sign * b.inertia.Get(e.row, e.column), a.inertia.Get(e.row, e.column));
    EXPECT_EQ(e.sign * b.invInertia.Get(e.row, e.column), a.invInertia.Get(e.row, e.column));
  }

  // Each component turned once, the shared set included.
  ASSERT_EQ(8u, a.components.size());
  for (size_t c = 0; c < 8; c += 4) {
    EXPECT_EQ(Vector3(-2, 0, -4), a.components[c]);
    EXPECT_EQ(Vector3(1, 1, 3), a.components[c + 1]);
    EXPECT_EQ(Turned(b.components[c + 2]), a.components[c + 2]);
    EXPECT_EQ(Turned(b.components[c + 3]), a.components[c + 3]);
  }
}

} // namespace
