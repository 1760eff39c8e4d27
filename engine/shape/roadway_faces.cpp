#include "engine/shape/roadway_faces.h"

#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"

RoadwayFaces::~RoadwayFaces() { Clear(); }

void LODShape::InitRoadway() {
  Ref<RoadwayFaces> tree;
  const Shape *level = LevelShape(RoadwayLevel());
  if (level != nullptr) {
    tree = new RoadwayFaces();
    const Vector3 &minimum = level->Min();
    const Vector3 &maximum = level->Max();
    const float dx = maximum.x - minimum.x, dz = maximum.z - minimum.z;
    const float d = dx > dz ? dx : dz;
    const float e = 0.001f * d;
    tree->Init(minimum.x - e, minimum.z - e, d + 2 * e);
    const FaceArray &faces = level->Faces();
    const int32_t bytes = faces.ByteSize();
    const int32_t vertices = level->NVertex();
    int32_t faceIndex = 0;
    for (int32_t s = 0; s < level->NSections(); s++) {
      const ShapeSection &section = level->GetSection(s);
      const int32_t end = section.end < bytes ? section.end : bytes;
      for (int32_t offset = section.beg; offset >= 0 && offset + 2 <= end;
           offset = faces.NextFace(offset), faceIndex++) {
        const Poly face = level->FaceAt(offset);
        if (offset + face.ByteSize() > bytes)
          break;
        RoadwayFace item;
        bool any = false;
        for (int32_t i = 0; i < face.N(); i++) {
          const int32_t v = face.Vertex(i);
          if (v >= vertices)
            continue;
          const Vector3 &p = level->Pos(v);
          if (!any) {
            item.minX = item.maxX = p.x;
            item.minZ = item.maxZ = p.z;
            any = true;
            continue;
          }
          item.minX = p.x < item.minX ? p.x : item.minX;
          item.maxX = p.x > item.maxX ? p.x : item.maxX;
          item.minZ = p.z < item.minZ ? p.z : item.minZ;
          item.maxZ = p.z > item.maxZ ? p.z : item.maxZ;
        }
        if (!any || !(item.maxX > item.minX) || !(item.maxZ > item.minZ))
          continue;
        item.offset = offset;
        item.face = faceIndex;
        item.section = s;
        tree->Add(item);
      }
    }
  }
  _roadwayFaces = tree;
}

RoadwayFaces *LODShape::GetRoadway() {
  if (_roadwayFaces.IsNull())
    InitRoadway();
  return _roadwayFaces;
}
