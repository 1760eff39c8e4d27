// An object's working copy of the level it animates: its own vertex positions and packed
// normals, face planes, per-section overrides, the box and sphere of the animated vertices and
// per-selection bounds. Owned by one object (often on the stack); main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/shape/face_array.h"
#include "engine/shape/poly.h"

class ConvexComponents;
class FaceArray;
class LODShape;
class NamedSelection;
class Shape;
class VertexTable;

// The section data an object overrides (the nine words of a section) and whether the entry is
// present.
struct AnimationContextSection {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  ShapeSection section;
  bool present = false;
};

// Box and sphere of one named selection's animated vertices; used marks the selections whose
// bounds the context keeps.
struct SelectionBounds {
  Vector3 minPoint{0, 0, 0};
  Vector3 maxPoint{0, 0, 0};
  Vector3 center{0, 0, 0};
  float radius = 0;
  bool used = false;

  // Box, mean centre and largest distance from it of the selection's vertices (indices outside
  // the positions are skipped); zero values without vertices.
  void Calculate(const NamedSelection &selection, const AutoArray<Vector3> &positions);
};

// Box, centre and radius of one convex component's animated points, and whether the component
// takes part in the queries.
struct ComponentRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  Vector3 minPoint{0, 0, 0};
  Vector3 maxPoint{0, 0, 0};
  Vector3 center{0, 0, 0};
  float radius = 0;
  bool active = true;
};

class AnimationContext {
public:
  AnimationContext() = default;
  AnimationContext(const AnimationContext &) = delete;
  AnimationContext &operator=(const AnimationContext &) = delete;
  ~AnimationContext();

  // On the first call only: copies the table's positions and its normals (a run expanded into
  // items); a table without data only sets the mark.
  void InitVertices(const VertexTable &table);
  // Both corners, centre and radius from the table; the bounds are the table's own and
  // current.
  void CopyBounds(const VertexTable &table);
  // Stores the bounds; they are current.
  void SetBounds(const Vector3 &minimum, const Vector3 &maximum, const Vector3 &centre,
                 float radius);

  // Only once: the section source, and the level's positions when asked.
  void Bind(const Shape &level, const FaceArray *source, bool copyPositions);
  // Only once and only with positions: per source section its data and a present mark (the
  // source's flag becomes the own-sections flag); without source the level's sections.
  void CopySections(const Shape &level);
  // Once per context: one entry per section of the level with its texture, material, flags and
  // area ratios, each present.
  void LoadSections(const Shape &level);
  // Bind, then CopySections.
  void Prepare(const Shape &level, const FaceArray *source, bool copyPositions);
  // Only once and only with positions: a copy of the level's planes and their valid flag, or an
  // invalid plane per face when the level has none.
  void EnsurePlanes(const Shape &level);
  // The positions changed: planes and bounds are out of date.
  void Invalidate(const Shape &level);
  // Planes from the context's positions, then, when out of date, the bounds of the listed
  // selections.
  void UpdatePlanesAndSelections(const Shape &level, const AutoArray<int32_t> &selections);
  // Planes from the context's positions, then, when out of date, box and sphere of the
  // animated positions (zero without vertices).
  void UpdatePlanesAndBounds(const Shape &level);
  // Flags the listed selections and computes their bounds, from the context's positions when
  // it has them, else from the level's.
  void CalculateSelectionBounds(const Shape &level, const AutoArray<int32_t> &selections);
  // One box over the vertices of every flagged selection, its middle and the largest distance
  // from it; the bounds are then valid.
  void UpdateSelectionBounds(const Shape &level);
  // Bounds of selection i: the context's when it keeps them, else worked out from the level.
  Vector3 SelectionMin(const Shape &level, int32_t i) const;
  Vector3 SelectionMax(const Shape &level, int32_t i) const;
  Vector3 SelectionCenter(const Shape &level, int32_t i) const;
  float SelectionRadius(const Shape &level, int32_t i) const;

  // The component-wise box of the context's own positions when it has them, else of the
  // table's; zero corners without vertices.
  void GetPositionBox(const VertexTable &table, Vector3 &minimum, Vector3 &maximum) const;

  // Centre: the middle of the context's corners; radius: the largest distance from it over
  // the context's own positions when it has them, else over the table's.
  void CalculateBoundingSphere(const VertexTable &table);

  // Skinning by bone matrices, one per sub-skeleton index of the level (skinning.cpp). Skin
  // locks the level and takes the discrete path when no vertex has more than one reference;
  // nothing with no matrices. Both paths log "Error: Accessing undefined vertex bone
  // references" and change nothing for a level without references, turn normals when asked,
  // and afterwards invalidate planes and bounds and clear the own-sections flag. A reference
  // of index 255, or beyond the matrices, leaves its share of the vertex unmoved.
  void Skin(const LODShape &shape, int32_t level, const Array<Matrix4P> &matrices);
  // Each vertex by the matrix of its first reference; writes nothing while every matrix is
  // within 1e-10 of the identity.
  void SkinDiscrete(const Shape &level, const Array<Matrix4P> &matrices, bool normals);
  // Each vertex as the weighted sum over its references; every vertex is written.
  void SkinWeighted(const Shape &level, const Array<Matrix4P> &matrices, bool normals);

  // ---- Per-component records (animation_context_components.cpp) ----
  // One active record per component of the list (none without a list); they are not current.
  void PrepareComponents(const ConvexComponents *components);
  // Box, centre (box middle) and largest distance from it of each component's points, from
  // the context's positions when it has them, else the level's; then the records are current.
  void UpdateComponents(const Shape &level, const ConvexComponents &components);
  bool HasComponents() const { return _componentsPresent; }
  bool ComponentsValid() const { return _componentsValid; }
  // Component i's values: the context's record when it keeps records, else the component's.
  const ComponentRecord *Component(int32_t i) const {
    return _componentsPresent && i < _components.Size() ? &_components[i] : nullptr;
  }
  bool ComponentActive(int32_t i) const {
    const ComponentRecord *record = Component(i);
    return record == nullptr || record->active;
  }
  // The planes and positions the queries read: the context's own when it holds them, else the
  // level's.
  const AutoArray<Plane> &QueryPlanes(const Shape &level) const;
  const Vector3 *QueryPositions(const Shape &level) const;

  bool VerticesInitialised() const { return _verticesInitialised; }
  bool HasPositions() const { return _positionsPresent; }
  const AutoArray<Vector3> &Positions() const { return _positions; }
  AutoArray<Vector3> &Positions() { return _positions; }
  const AutoArray<uint32_t> &Normals() const { return _normals; }
  AutoArray<uint32_t> &Normals() { return _normals; }
  const AutoArray<Plane> &Planes() const { return _planes; }
  AutoArray<Plane> &Planes() { return _planes; }
  const AutoArray<AnimationContextSection> &Sections() const { return _sections; }
  AutoArray<AnimationContextSection> &Sections() { return _sections; }
  const AutoArray<SelectionBounds> &Selections() const { return _selections; }
  AutoArray<SelectionBounds> &Selections() { return _selections; }

  const Vector3 &Min() const { return _min; }
  const Vector3 &Max() const { return _max; }
  const Vector3 &BoundingCenter() const { return _boundingCenter; }
  float BoundingRadius() const { return _boundingRadius; }
  // The bounds are out of date (the changed mark).
  bool BoundsChanged() const { return !_boundsValid; }
  bool BoundsFromTable() const { return _boundsFromTable; }

  // The data Bind, CopySections, EnsurePlanes and the bounds updates keep.
  const FaceArray *sectionSource = nullptr;
  bool bound = false;
  bool planesPresent = false;
  bool planesValid = false;
  bool sectionsCopied = false;
  bool sectionsLoaded = false;
  bool ownSections = false;

private:
  // The positions the context animates: its own, else the level's (null without data).
  const AutoArray<Vector3> *CurrentPositions(const Shape &level) const;
  void RecalculatePlanes(const Shape &level);
  SelectionBounds LevelSelectionBounds(const Shape &level, int32_t i) const;

  AutoArray<Vector3> _positions;
  AutoArray<uint32_t> _normals;
  AutoArray<Plane> _planes;
  AutoArray<AnimationContextSection> _sections;
  AutoArray<SelectionBounds> _selections;
  AutoArray<ComponentRecord, MemAllocLocal<ComponentRecord, 400>> _components;
  bool _componentsPresent = false;
  bool _componentsValid = false;
  Vector3 _min{0, 0, 0};
  Vector3 _max{0, 0, 0};
  Vector3 _boundingCenter{0, 0, 0};
  float _boundingRadius = 0;
  bool _verticesInitialised = false;
  bool _positionsPresent = false;
  bool _boundsValid = false;
  bool _boundsFromTable = false;
};
