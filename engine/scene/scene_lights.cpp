// The scene's lights: the registers of the lights objects create, the active arrays and the
// light grid the drawing fills, the sky colours, the main light's colours every world step, the
// main light's contrast, the rays of objects and the glow and flares of bright lights.

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core_data.h"
#include "engine/engine.h"
#include "engine/light/sun_moon_light.h"
#include "engine/objects/shadow_cache.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_services.h"
#include "engine/texture.h"

namespace {

// Sets the first link whose light died, else appends one.
void Register(AutoArray<Link<Light>> &list, Light *light) {
  for (Link<Light> &link : list) {
    if (link.IsNull()) {
      link = light;
      return;
    }
  }
  list.Add(Link<Light>(light));
}

Color Blend(const Color &a, const Color &b, float t) {
  return Color(a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t, a.a);
}

// The water colours: near the surface (W1, W2) and deep below it (W3, W4).
constexpr Color WaterNear(0.02f, 0.08f, 0.12f, 1);
constexpr Color WaterNearTop(0.2f, 0.3f, 0.25f, 1);
constexpr Color WaterDeep(0.01f, 0.06f, 0.14f, 1);
constexpr Color WaterDeepTop(0.1f, 0.18f, 0.22f, 1);

// 1 up to 0.75 of the half screen from the centre, falling to 0 at the edge.
float EdgeFade(float u) {
  if (u < 0.75f)
    return 1.0f;
  if (u > 1.0f)
    return 0.0f;
  return 1.0f - (u - 0.75f) * 4.0f;
}

// Where the lens-flare elements lie on the line from the light (0) to the screen centre (1).
constexpr float FlarePlaces[15] = {-0.2f, -0.1f,  0.25f, 0.275f, 0.3f,   0.4f, 0.5f, 0.65f,
                                   0.7f,  0.725f, 0.75f, 0.875f, 0.885f, 1.0f, 1.1f};

constexpr uint32_t FlareDrawFlags = 0x8C908;

// The colour scale of the engine (its effective light colour); white without an engine.
Color EngineColorScale() { return GEngine != nullptr ? GEngine->effectiveLightColor : WhiteColor; }

// The texture level to draw with once the bank has it loaded (asked at priority 100); none
// without a texture.
MipInfo LoadedMip(Texture *texture) {
  if (texture == nullptr || GEngine == nullptr)
    return MipInfo{};
  const MipInfo mip = GEngine->TextBank()->UseMipmap(texture, 0, 0, 100);
  if (mip.texture == nullptr || !texture->IsLoaded())
    return MipInfo{};
  return mip;
}

} // namespace

// --- Light lists -------------------------------------------------------------------------------

int32_t LightList::Compare(const LightList &a, const LightList &b) {
  if (a.Size() != b.Size())
    return a.Size() - b.Size();
  for (int32_t i = 0; i < a.Size(); ++i) {
    const Light *x = a[i].GetRef();
    const Light *y = b[i].GetRef();
    if (x != y)
      return std::less<const Light *>()(y, x) ? 1 : -1;
  }
  return 0;
}

bool LightList::Equals(const LightList &a, const LightList &b) {
  if (a.Size() != b.Size())
    return false;
  for (int32_t i = 0; i < a.Size(); ++i)
    if (a[i].GetRef() != b[i].GetRef())
      return false;
  return true;
}

// --- Registers and active arrays -----------------------------------------------------------------

void SceneManager::AddLight(Light *light) { Register(_lights, light); }

void SceneManager::AddAggregatedLight(Light *light) { Register(_aggregatedLights, light); }

void SceneManager::ClearLights() {
  for (Link<Light> &link : _lights)
    link.Clear();
  for (Link<Light> &link : _aggregatedLights)
    link.Clear();
  _lights.Clear();
  _aggregatedLights.Clear();
}

void SceneManager::ResetLightLists() {
  _activeLights.Clear();
  _activeAggregatedLights.Clear();
  for (Ref<GridItemLightList> &cell : _lightGrid)
    if (cell.NotNull())
      cell->Clear();
}

void SceneManager::SetActiveLights(const LightList &list) {
  _activeLights.Clear();
  _activeLights.Copy(list.Data(), list.Size());
}

void SceneManager::SetActiveAggregatedLights(const LightList &list) {
  _activeAggregatedLights.Clear();
  _activeAggregatedLights.Copy(list.Data(), list.Size());
}

// --- Light grid ----------------------------------------------------------------------------------

void SceneManager::SetLightGridRect(const LightGridRect &rect) {
  _lightGrid.Clear();
  _lightGridRect = rect;
  if (rect.maxX < rect.minX || rect.maxZ < rect.minZ)
    return;
  const int64_t count = (int64_t(rect.maxX) - rect.minX + 1) * (int64_t(rect.maxZ) - rect.minZ + 1);
  _lightGrid.Realloc(int32_t(count));
  for (int64_t i = 0; i < count; ++i)
    _lightGrid.Add(Ref<GridItemLightList>(new GridItemLightList));
}

int32_t SceneManager::LightCellIndex(float x, float z) const {
  const LightGridRect &r = _lightGridRect;
  const int32_t cx = std::clamp(int32_t(std::floor(x * 0.02f)), r.minX, r.maxX);
  const int32_t cz = std::clamp(int32_t(std::floor(z * 0.02f)), r.minZ, r.maxZ);
  return (cx - r.minX) + (cz - r.minZ) * (r.maxX - r.minX + 1);
}

LightList &SceneManager::GetCellLights(float x, float z) {
  if (_lightGrid.Size() == 0)
    return _noLights;
  return *_lightGrid[LightCellIndex(x, z)];
}

int32_t SceneManager::CompareCellLights(const Vector3 &a, const Vector3 &b, SceneManager &scene) {
  if (scene._lightGrid.Size() == 0)
    return 0;
  const int32_t i = scene.LightCellIndex(a.x, a.z);
  const int32_t j = scene.LightCellIndex(b.x, b.z);
  if (i == j)
    return 0;
  return LightList::Compare(*scene._lightGrid[i], *scene._lightGrid[j]);
}

// --- Sky and main light
// ----------------------------------------------------------------------------

void SceneManager::SetSkyColors(const Color &color, const Color &topColor) {
  _skyColor = color;
  _skyTopColor = topColor;
}

void SceneManager::UpdateLighting(float factor, ISceneLandscape *landscape) {
  SunMoonLight *main = GetMainLight();
  Color tint = WhiteColor;
  if (landscape != nullptr && main != nullptr) {
    const float k = landscape->GetSkyBrightness();
    const float d = landscape->SunlightFactor(_camera.Position(), -main->GetMainLightDirection());
    const float height = -main->GetSunDirection().y;
    Color ambient, diffuse, sky;
    const float dayFactor = landscape->GetLighting(ambient, diffuse, sky, height, k * d * factor);
    main->SetLighting(ambient, diffuse, sky, dayFactor);
    Color second;
    landscape->GetSkyColors(tint, second, height);
  }

  Color c1 = _skyColor;
  Color c2 = _skyTopColor;
  if (landscape != nullptr) {
    const Vector3 &eye = _camera.Position();
    const float h = landscape->WaterSurfaceHeight(eye.x, eye.z) - eye.y;
    if (h > -0.3f) {
      if (h <= 0.1f) {
        const float t = (h + 0.3f) * 2.5f;
        c1 = Blend(c1, WaterNear, t);
        c2 = Blend(c2, WaterNearTop, t);
      } else {
        const float t = std::min((h - 0.1f) / 9.9f, 1.0f);
        c1 = Blend(WaterNear, WaterDeep, t);
        c2 = Blend(WaterNearTop, WaterDeepTop, t);
      }
    }
  }

  const Color scale = EngineColorScale();
  const Color k(tint.r * scale.r, tint.g * scale.g, tint.b * scale.b, 1);
  c1 = Color(c1.r * k.r, c1.g * k.g, c1.b * k.b, 1);
  c2 = Color(c2.r * k.r, c2.g * k.g, c2.b * k.b, 1);
  if (GEngine != nullptr)
    GEngine->StoreLightColors(&c1, &c2);
}

void SceneManager::ApplyMainLightToEngine() {
  GetShadowCache()->CleanUp();
  const SunMoonLight *main = GetMainLight();
  if (main == nullptr || GEngine == nullptr)
    return;
  const Color &first = main->GetDiffuse();
  const Color &second = main->GetAmbient();
  const auto ratio = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  const float m =
      std::max({ratio(first.r, second.r), ratio(first.g, second.g), ratio(first.b, second.b)});
  Color raised = second;
  if (m > 0) {
    const float f = m / std::min(m, 10.0f);
    raised = Color(second.r * f, second.g * f, second.b * f, second.a);
  }
  const float b = main->GetDayFactor();
  GEngine->colorD = Color(raised.r * (1 - b) + second.r * b, raised.g * (1 - b) + second.g * b,
                          raised.b * (1 - b) + second.b * b, raised.a * (1 - b) + second.a * b);
  GEngine->colorE = first;
  GEngine->factorE = MainLightContrast();
}

float SceneManager::MainLightContrast() const {
  const SunMoonLight *main = GetMainLight();
  if (main == nullptr)
    return 1.0f;
  const float b = main->GetDayFactor();
  float c = std::fabs(2 * b - 1);
  if (b > 0.5f)
    c = std::min(c, 1 - main->GetNightFactor());
  return c;
}

// --- Object rays
// -------------------------------------------------------------------------------------

void SceneManager::SetObjectRay(Object *object, bool on, const Vector3 &position,
                                const Vector3 &direction) {
  int32_t index = -1;
  for (int32_t i = 0; i < _objectRays.Size(); ++i) {
    if (_objectRays[i].object == object) {
      index = i;
      break;
    }
  }
  if (!on) {
    if (index >= 0)
      _objectRays.Delete(index);
    return;
  }
  if (index < 0) {
    ObjectRay ray;
    ray.object = object;
    index = _objectRays.Add(ray);
  }
  _objectRays[index].position = position;
  _objectRays[index].direction = direction;
}

// --- Glow and flares
// ---------------------------------------------------------------------------------

float SceneManager::DrawLightFlare(const Color &color, const Vector3 &position, bool flares,
                                   bool query) {
  const Vector3 p = _camera.GetInvTransform().FastTransform(position);
  if (p.z < 0.1f)
    return 0.0f;

  const Color scale = EngineColorScale();
  const float red = color.r * scale.r;
  const float green = color.g * scale.g;
  const float blue = color.b * scale.b;
  // The alpha of the engine's colour scale serves as its alpha scale.
  const float intensity =
      (0.299f * red + 0.587f * green + 0.114f * blue) * color.a * scale.a * 0.9f;
  if (intensity <= 0.001f)
    return intensity;

  const float width = float(_width);
  const float height = float(_height);
  const float sx0 = p.x * _camera.InvFovLeft() / p.z;
  const float sy0 = p.y * _camera.InvFovTop() / p.z;
  const float x = (1 + sx0) * 0.5f * width;
  const float y = (1 - sy0) * 0.5f * height;
  const float fade =
      EdgeFade(std::fabs(2 * x / width - 1)) * EdgeFade(std::fabs(2 * y / height - 1));
  const float result = intensity * fade;
  if (result < 0.001f)
    return result;

  float s = 0.1f;
  if (!flares)
    s = 0.1f * std::clamp(1 + (result - 0.1f) * (7.0f / 0.4f), 1.0f, 8.0f);
  // The half sizes of the projection: half the screen times the camera's scale.
  const float hx = 0.5f * width * _camera.InvFovLeft();
  const float hy = -0.5f * height * _camera.InvFovTop();
  const float sx = s * hx;
  const float sy = s * hy;

  if (GEngine == nullptr)
    return result;
  TexMaterial *material = CoreMaterialArray::Get(query ? CoreMaterialFlare : CoreMaterialNonTL);
  if (query)
    GEngine->VisibleRectangle(int32_t(std::lround(x)), int32_t(std::lround(y)),
                              int32_t(std::lround(0.025f * hx)), int32_t(std::lround(0.025f * hy)));

  const float clampedAlpha = std::clamp(color.a * 0.9f, 0.0f, 1.0f);
  const Color glowColor(std::clamp(red * fade, 0.0f, 1.0f), std::clamp(green * fade, 0.0f, 1.0f),
                        std::clamp(blue * fade, 0.0f, 1.0f), clampedAlpha);
  Texture *glow = CoreTextureArray::Get(flares ? CoreTextureFlare0 : CoreTextureEyeFlare);
  const MipInfo glowMip = LoadedMip(glow);
  if (glowMip.texture != nullptr) {
    const float size = float(glow->Width(0)) / 64 * 0.5f;
    GEngine->DrawSprite(glowMip, material, x, y, 1.0f, sx * size, sy * size, PackColor(glowColor),
                        FlareDrawFlags);
  }

  if (flares) {
    const Color elementColor(glowColor.r, glowColor.g, glowColor.b,
                             std::clamp(color.a * 0.9f * 0.5f, 0.0f, 1.0f));
    const float cx = 0.5f * width;
    const float cy = 0.5f * height;
    for (int32_t i = 1; i <= 15; ++i) {
      Texture *texture = CoreTextureArray::Get(CoreTextureFlare0 + i);
      const MipInfo mip = LoadedMip(texture);
      if (mip.texture == nullptr)
        continue;
      const float t = FlarePlaces[i - 1];
      const float size = float(texture->Width(0)) / 64;
      GEngine->DrawSprite(mip, material, x + (cx - x) * t, y + (cy - y) * t, 1.0f, sx * size,
                          sy * size, PackColor(elementColor), FlareDrawFlags);
    }
  }
  GEngine->FlushFrameState();
  return result;
}
