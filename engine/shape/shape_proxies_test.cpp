#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/material/material_test_support.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"

namespace {

using materialtest::MaterialFixture;

class ProxyTest : public MaterialFixture {
protected:
  void TearDown() override {
    _model = nullptr;
    MaterialFixture::TearDown();
  }
  // A level with a right triangle (face 0) at (5, 0, 0), legs 1 along z and 2 along y, in
  // the corner order given, and a second triangle (face 1) elsewhere.
  Shape &MakeLevel(const std::vector<Vector3> &corners) {
    ModelBuilder builder("car.p3d");
    builder.Level(1);
    for (const Vector3 &p : corners)
      builder.Point(p);
    builder.Point(Vector3(9, 9, 9)).Point(Vector3(9, 8, 9)).Point(Vector3(8, 9, 9));
    builder.Face({0, 1, 2}, "", "", 0x400000).Face({3, 4, 5});
    _model = builder.Build();
    return *_model->LevelShape(0);
  }
  static void AddProxySelection(Shape &shape, const std::string &name,
                                std::vector<int16_t> vertices, std::vector<int16_t> faces) {
    std::vector<WeightedPoint> points;
    for (int16_t v : vertices)
      points.push_back(WeightedPoint{v, 255, 0});
    shape.AddNamedSelection(NamedSelection(name.c_str(), points.data(), int32_t(points.size()),
                                           faces.data(), int32_t(faces.size())));
  }

  Ref<LODShapeWithShadow> _model;
};

const std::vector<Vector3> RightTriangle = {{5, 0, 0}, {5, 0, 1}, {5, 2, 0}};

TEST_F(ProxyTest, NameAndNumberComeFromTheTextAfterThePrefix) {
  const struct {
    std::string text;
    std::string name;
    int32_t id;
  } cases[] = {
      {"door.001", "door", 1},
      {"a.b.7", "a.b", 7},
      {"wheel", "wheel", -1},
      {"x.p3d", "x", 0},
      {"a.99999999999", "a", 2147483647},
      {"seat.12abc", "seat", 12},
      {std::string(1030, 'm') + ".5", std::string(1024, 'm'), -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    Shape &shape = MakeLevel(RightTriangle);
    AddProxySelection(shape, "proxy:" + c.text, {0, 1, 2}, {0});
    shape.CreateProxies("car.p3d", "1", false);
    ASSERT_EQ(shape.NProxies(), 1);
    EXPECT_EQ(std::string(shape.GetProxy(0)->name.Data()), c.name);
    EXPECT_EQ(shape.GetProxy(0)->id, c.id);
  }
}

TEST_F(ProxyTest, RightTriangleGivesTheFrame) {
  const std::vector<Vector3> orders[] = {
      RightTriangle,
      {{5, 2, 0}, {5, 0, 0}, {5, 0, 1}},
      {{5, 0, 1}, {5, 2, 0}, {5, 0, 0}},
  };
  for (const auto &corners : orders) {
    SCOPED_TRACE(corners[0].y * 10 + corners[0].z);
    Shape &shape = MakeLevel(corners);
    AddProxySelection(shape, "proxy:gunner", {0, 1, 2}, {0});
    shape.CreateProxies("car.p3d", "1", false);
    ASSERT_EQ(shape.NProxies(), 1);
    const ProxyObject &proxy = *shape.GetProxy(0);
    const Matrix3 &o = proxy.transform.Orientation();
    EXPECT_EQ(proxy.transform.Position(), Vector3(5, 0, 0));
    EXPECT_NEAR((o.Direction() - Vector3(0, 0, 1)).Size(), 0, 1e-6);
    EXPECT_NEAR((o.Up() - Vector3(0, 1, 0)).Size(), 0, 1e-6);
    EXPECT_NEAR((o.Aside() - Vector3(1, 0, 0)).Size(), 0, 1e-6);
    EXPECT_EQ(proxy.selection, 0);
    EXPECT_EQ(proxy.section, 0);
    EXPECT_EQ(proxy.bone, -1);
    const Matrix4P product = proxy.invTransform * proxy.transform;
    for (int32_t r = 0; r < 3; r++) {
      for (int32_t k = 0; k < 3; k++)
        EXPECT_NEAR(product.Orientation().Get(r, k), r == k ? 1.0f : 0.0f, 1e-5);
    }
    EXPECT_NEAR(product.Position().Size(), 0, 1e-5);
  }
}

TEST_F(ProxyTest, BadSelectionsAreReportedAndSkipped) {
  Shape &shape = MakeLevel(RightTriangle);
  AddProxySelection(shape, "proxy:two.1", {0, 1, 2}, {0, 1});
  AddProxySelection(shape, "proxy:none.2", {0, 1, 2}, {});
  AddProxySelection(shape, "proxy:four.3", {0, 1, 2, 3}, {0});
  AddProxySelection(shape, "proxyless", {0, 1, 2}, {0});
  _log.Clear();
  shape.CreateProxies("car.p3d", "1", true);
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "car.p3d: Proxy object should be single face proxy:two.1",
                           "car.p3d: Proxy object should be single face proxy:none.2",
                           "car.p3d:1: Bad proxy object definition proxy:four.3",
                       }));
  ASSERT_EQ(shape.NProxies(), 1);
  EXPECT_EQ(std::string(shape.GetProxy(0)->name.Data()), "two");
  EXPECT_EQ(shape.GetProxy(0)->section, -1);
  EXPECT_EQ(shape.GetProxy(0)->bone, -1); // no weights on the first vertex
}

TEST_F(ProxyTest, ProxyFollowsTheBoneOfItsFirstVertex) {
  Shape &shape = MakeLevel(RightTriangle);
  AddProxySelection(shape, "proxy:hand.1", {1, 0, 2}, {0});
  shape.UsedBones().Add(7);
  shape.UsedBones().Add(12);
  VertexTableData &data = *shape.GetData();
  data.boneRefs.Resize(shape.NVertex());
  data.boneRefs[1].count = 1;
  data.boneRefs[1].bones[0][0] = 1;
  data.boneRefs[1].bones[0][1] = 255;
  const int32_t section = 0;
  shape.NamedSel(0).Sections().Copy(&section, 1);
  shape.CreateProxies("car.p3d", "1", true);
  ASSERT_EQ(shape.NProxies(), 1);
  EXPECT_EQ(shape.GetProxy(0)->bone, 12);
  // The sections of the selection lose their texture.
  EXPECT_EQ(shape.GetSection(0).GetTexture(), nullptr);
  Shape &plain = MakeLevel(RightTriangle);
  AddProxySelection(plain, "proxy:hand.1", {1, 0, 2}, {0});
  plain.CreateProxies("car.p3d", "1", false);
  EXPECT_EQ(plain.GetProxy(0)->bone, -1);
}

TEST_F(ProxyTest, ProxyFacesAreMarkedNotDrawn) {
  Shape &shape = MakeLevel(RightTriangle);
  for (int32_t f = 0; f < 2; f++) {
    FaceProperties props;
    props.flags = 0x400000 | 0x4;
    shape.FaceProps().Add(props);
  }
  AddProxySelection(shape, "proxy:door.02", {0, 1, 2}, {0});
  AddProxySelection(shape, "proxy:bad", {0, 1}, {1});
  shape.MarkProxyFaces("car.p3d", "1");
  EXPECT_EQ(shape.FaceProps()[0].flags, 0x10000004u);
  EXPECT_EQ(shape.FaceProps()[1].flags, 0x400004u);
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"car.p3d:1: Bad proxy object definition proxy:bad"}));
}

} // namespace
