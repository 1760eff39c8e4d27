#include "tools/modeltool/modeltool_commands.h"

#include <cstring>

#include "core/containers/ref_count.h"
#include "engine/material/tex_material.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"
#include "engine/texture.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

const char *Text(const char *text) { return text != nullptr && *text != 0 ? text : "-"; }

void DumpLevelDetails(const Shape &level, FILE *out) {
  const VertexTableData *data = level.GetData();
  for (int32_t i = 0; data != nullptr && i < level.NVertex(); i++) {
    const Vector3 &p = level.Pos(i);
    const Vector3 n = level.Normal(i);
    std::fprintf(out, "vertex %d %.6g %.6g %.6g normal %.6g %.6g %.6g uv %.6g %.6g clip 0x%x\n", i,
                 double(p.x), double(p.y), double(p.z), double(n.x), double(n.y), double(n.z),
                 double(data->uv.GetU(i)), double(data->uv.GetV(i)), uint32_t(level.Clip(i)));
  }
  int32_t offset = 0;
  for (int32_t i = 0; i < level.NFaces() && level.Faces().Bytes() != nullptr; i++) {
    const Poly face = level.FaceAt(offset);
    std::fprintf(out, "face %d", i);
    for (int32_t k = 0; k < face.N(); k++)
      std::fprintf(out, " %d", face.Vertex(k));
    std::fprintf(out, "\n");
    offset += face.ByteSize();
  }
  for (int32_t i = 0; i < level.NSections(); i++) {
    const ShapeSection &s = level.GetSection(i);
    std::fprintf(out, "section %d %d..%d texture %s material %s flags 0x%x ratios %.6g %.6g\n", i,
                 s.beg, s.end, Text(s.GetTexture() ? s.GetTexture()->GetName().Data() : nullptr),
                 Text(s.GetMaterial() ? s.GetMaterial()->GetName().Data() : nullptr), s.flags,
                 double(s.areaFactor[0]), double(s.areaFactor[1]));
  }
  for (int32_t i = 0; i < level.NNamedSel(); i++) {
    const NamedSelection &sel = level.NamedSel(i);
    std::fprintf(out, "selection %s vertices", Text(sel.Name().Data()));
    for (int32_t k = 0; k < sel.Vertices().Size(); k++)
      std::fprintf(out, " %d:%d", sel.Vertices()[k], sel.Vertices().Weight(k));
    std::fprintf(out, " faces");
    for (int32_t k = 0; k < sel.Faces().Size(); k++)
      std::fprintf(out, " %d", sel.Faces()[k]);
    std::fprintf(out, " sections");
    for (int32_t k = 0; k < sel.Sections().Size(); k++)
      std::fprintf(out, " %d", sel.Sections()[k]);
    std::fprintf(out, "\n");
  }
  for (int32_t i = 0; i < level.Properties().Size(); i++)
    std::fprintf(out, "property %s %s\n", Text(level.Properties()[i].name.Data()),
                 Text(level.Properties()[i].value.Data()));
  for (int32_t i = 0; i < level.NPhases(); i++)
    std::fprintf(out, "phase %d time %.6g positions %d\n", i, double(level.GetPhase(i).time),
                 level.GetPhase(i).positions.Size());
}

// One line per proxy: where it is and how it is turned.
void DumpProxies(const Shape &level, FILE *out) {
  const auto put = [out](const char *label, const Vector3 &v) {
    std::fprintf(out, " %s %.6g %.6g %.6g", label, double(v.x), double(v.y), double(v.z));
  };
  for (int32_t i = 0; i < level.NProxies(); i++) {
    const ProxyObject &p = *level.GetProxy(i);
    std::fprintf(out, "proxy %s id %d selection %d section %d bone %d", Text(p.name.Data()), p.id,
                 p.selection, p.section, p.bone);
    put("at", p.transform.Position());
    put("aside", p.transform.Orientation().Aside());
    put("up", p.transform.Orientation().Up());
    put("dir", p.transform.Orientation().Direction());
    std::fprintf(out, "\n");
  }
}

int32_t ComponentCount(const ConvexComponents *components) {
  return components != nullptr ? components->Size() : 0;
}

int Usage(FILE *err) {
  std::fprintf(err, "usage: modeltool dump FILE [--summary]\n"
                    "       modeltool odol IN OUT\n");
  return 2;
}

// A model read from a plain file (any kind); null when the file does not open.
Ref<LODShapeWithShadow> LoadModel(const char *path, FILE *err) {
  QIFStream in;
  in.Open(path);
  if (in.fail()) {
    std::fprintf(err, "Cannot open %s\n", path);
    return nullptr;
  }
  return new LODShapeWithShadow(in, path, false, GetShapeLoadLimits(), nullptr);
}

} // namespace

void DumpModel(LODShape &model, bool summary, FILE *out) {
  SkeletonSource *skeleton = model.BinarizedSkeleton();
  std::fprintf(out, "model %s levels %d special 0x%x animation %d skeleton %s mass %.6g\n",
               Text(model.GetName().Data()), model.NLevels(), model.GetSpecialFlags(),
               model.AnimationKind(), Text(skeleton ? skeleton->GetName().Data() : nullptr),
               double(model.Mass()));
  std::fprintf(out,
               "specials memory %d geometry %d fire %d view %d pilot %d gunner %d cargo %d "
               "landcontact %d roadway %d paths %d hitpoints %d wreck %d shadowvolume %d/%d "
               "shadowbuffer %d/%d shadow %d\n",
               model.MemoryLevel(), model.GeometryLevel(), model.FireGeometryLevel(),
               model.ViewGeometryLevel(), model.ViewPilotGeometryLevel(),
               model.ViewGunnerGeometryLevel(), model.ViewCargoGeometryLevel(),
               model.LandContactLevel(), model.RoadwayLevel(), model.PathsLevel(),
               model.HitPointsLevel(), model.WreckLevel(), model.FirstShadowVolumeLevel(),
               model.ShadowVolumeCount(), model.FirstShadowBufferLevel(), model.ShadowBufferCount(),
               model.ShadowLevel());
  const Vector3 &aiming = model.AimingCenter();
  std::fprintf(out, "components geometry %d fire %d view %d bones %d aiming %.6g %.6g %.6g\n",
               ComponentCount(model.GeometryComponents()), ComponentCount(model.FireComponents()),
               ComponentCount(model.ViewComponents()), skeleton != nullptr ? skeleton->NBones() : 0,
               double(aiming.x), double(aiming.y), double(aiming.z));
  for (int32_t i = 0; i < model.NLevels(); i++) {
    ShapeRef *ref = model.LevelRef(i);
    if (ref == nullptr)
      continue;
    ref->Lock();
    Shape *level = ref->GetShape();
    if (level != nullptr)
      level->LoadGeometry(ref);
    std::fprintf(out,
                 "level %d %.6g %s vertices %d faces %d sections %d selections %d proxies %d "
                 "special 0x%x\n",
                 i, double(model.Resolution(i)), LevelResolutionName(model.Resolution(i)).Text(),
                 level ? level->NVertex() : 0, level ? level->NFaces() : 0,
                 level ? level->NSections() : 0, level ? level->NNamedSel() : 0,
                 level ? level->NProxies() : 0, level ? level->GetSpecialFlags() : 0);
    if (!summary && level != nullptr)
      DumpLevelDetails(*level, out);
    if (level != nullptr)
      DumpProxies(*level, out);
    ref->Unlock();
  }
}

int RunModelTool(int argc, char **argv, FILE *out, FILE *err) {
  if (argc < 3)
    return Usage(err);
  const char *command = argv[1];
  if (std::strcmp(command, "dump") == 0) {
    bool summary = false;
    if (argc == 4 && std::strcmp(argv[3], "--summary") == 0)
      summary = true;
    else if (argc != 3)
      return Usage(err);
    Ref<LODShapeWithShadow> model = LoadModel(argv[2], err);
    if (model.IsNull())
      return 1;
    DumpModel(*model, summary, out);
    return 0;
  }
  if (std::strcmp(command, "odol") == 0) {
    if (argc != 4)
      return Usage(err);
    Ref<LODShapeWithShadow> model = LoadModel(argv[2], err);
    if (model.IsNull())
      return 1;
    if (!model->SaveBinarized(argv[3])) {
      std::fprintf(err, "Cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  return Usage(err);
}
