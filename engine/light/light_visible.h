// Lights with a body: the glow object that shows a point light (`PointLight`) and the point
// light that draws a flare model or its glow object (`LightPointVisible`). The owners (vehicles,
// effects, the light-point entity) hold them; the scene draws them. Main thread only.
#pragma once

#include "core/containers/ref_count.h"
#include "core/math/color.h"
#include "engine/light/light.h"
#include "engine/objects/object.h"

class LODShapeWithShadow;
class ParamEntry;

// The object through which a point light's glow is drawn: drawn by the landscape's glow
// drawing with the intensity and colour; no shape of its own, no shadow.
class PointLight : public Object {
public:
  // White, intensity 100.
  PointLight(LODShapeWithShadow *shape, const ObjectIds &ids);
  ~PointLight() override;

  // Nothing while night vision is on; else the glow at the object's position.
  void Draw(int32_t level, SortObject *entry) override;
  float GetBoundingRadius() const override { return 1000.0f; }
  bool CanShadowBeInstanced(int32_t level) const override { return (void)level, false; }
  bool HasInstancingShape() const override { return false; }

  void SetColor(const Color &color) { _color = color; }
  const Color &GetColor() const { return _color; }
  void SetIntensity(float intensity) { _intensity = intensity; }
  float GetIntensity() const { return _intensity; }

private:
  Color _color = WhiteColor;
  float _intensity = 100.0f;
};

class LightPointVisible : public LightPoint {
public:
  // No flare shape, size 1.
  explicit LightPointVisible(bool drawnAsObject);
  // Takes a reference to the shape (may be null).
  LightPointVisible(LODShapeWithShadow *flareShape, const Color &diffuse, const Color &ambient,
                    bool drawnAsObject, float size);
  ~LightPointVisible() override;

  // `LightPoint::Load`, then "shape" (a model name, loaded with flags 0) and "size".
  void Load(const ParamEntry &entry);
  // Nothing in daylight (lights factor below 0.01) or when skipped; else the flare shape
  // through the scene, or the glow object (intensity size x 40 / squared camera distance)
  // into the scene's draw list.
  void DrawVisual(bool skip) override;

  LODShapeWithShadow *GetFlareShape() const;
  float GetSize() const { return _size; }
  bool IsDrawnAsObject() const { return _drawnAsObject; }
  PointLight *GetGlow() const { return _glow.GetRef(); }

private:
  void CreateGlow();

  Ref<LODShapeWithShadow> _flareShape;
  float _size = 1.0f;
  bool _drawnAsObject = false;
  Ref<PointLight> _glow;
};
