// One level of detail of a model: its vertices (the vertex table it is), packed faces grouped
// into sections with one texture and material each, named selections, properties, textures,
// face planes, animation phases and proxies, with the per-level summaries and section
// ordering. The model reaches it through a level reference; its data are read by the main
// thread or a loader thread only while that reference is locked.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/buffer.h"
#include "core/containers/frame_store_list.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"
#include "core/math/vector3.h"
#include "engine/shape/face_array.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/poly.h"
#include "engine/shape/proxy_object.h"
#include "engine/shape/vertex_table.h"
#include "engine/texture.h"

class ParamEntry;
class AnimationContext;
class IShapeLoadSource;
class LODShape;
class QFBankPointer;
class QIStream;
class SerializeBinStream;
class ShapeRef;
class Skeleton;
class TexMaterial;

// Per-face data kept while a level is built: texture, material, the face flags and the area
// ratios of both texture sets (-1000 when unset).
struct FaceProperties {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  FaceProperties();
  FaceProperties(const FaceProperties &other);
  FaceProperties &operator=(const FaceProperties &other);
  ~FaceProperties();

  Ref<Texture> texture;
  TexMaterial *GetMaterial() const { return _material; }
  // The new reference is taken before the old one is released.
  void SetMaterial(TexMaterial *material);
  uint32_t flags = 0;
  float values[2] = {-1000.0f, -1000.0f};

  // No texture or material, flags 0, both values -1000.
  void Reset();

private:
  TexMaterial *_material = nullptr;
};

// One keyframe of vertex animation: a position per vertex and its time.
struct AnimationPhase {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  AutoArray<Vector3> positions;
  float time = 0;
};

// The texel density of one texture of the level.
struct TextureArea {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  Ref<Texture> texture;
  float areaFactor = 0;
  bool flag = false;
};

// A texture of a level being read, by the name the model file gives.
struct NamedTextureRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString name;
  Ref<Texture> texture;

  // Loads the texture of the file name the extension mapping derives from the name.
  void Load();
};

// A face range [beg, end) in bytes of the packed faces.
struct SectionRange {
  int32_t beg = 0;
  int32_t end = 0;
};

// Texture addressing bits of faces and sections.
inline constexpr uint32_t FaceAddressingMask = 0xe000;
inline constexpr uint32_t FaceAddressWrap = 0x2000;
inline constexpr uint32_t FaceClampU = 0x4000;
inline constexpr uint32_t FaceClampV = 0x8000;
// Section flags the level's area sums look at.
inline constexpr uint32_t SectionNotDrawn = 0x10000000;
inline constexpr uint32_t SectionTwoSided = 0x1000;

// The vertex that follows and the one that precedes a vertex around a usable face, with their
// bone lists (-1 until a face sets them).
struct VertexNeighbourInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  int32_t next = -1;
  VertexBoneRef nextBones;
  int32_t previous = -1;
  VertexBoneRef previousBones;
};

// One corner of a face taken apart for the back-face merge.
struct EditableVertex {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  Vector3 position{0, 0, 0};
  Vector3 normal{0, 0, 0};
  float uv[2] = {0, 0};
  float uv2[2] = {0, 0};
  int32_t clipFlags = 0;
  // The model point (through the vertex-to-point map when there is one) and the vertex.
  int16_t point = 0;
  int16_t vertex = 0;
};

// A face taken apart with its properties (at most 32 corners).
struct EditableFace {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  static constexpr int32_t MaxVertices = 32;
  SharedString selection;
  FaceProperties properties;
  AutoArray<EditableVertex> vertices;
};

// What a drawing pass tells the shape it draws: how many depth passes it has (sections of
// see-through vegetation stay out of passes with depth passes).
struct ShapeDrawPass {
  int32_t depthPassCount = 0;
};

// Section flags of the drawing path: never drawn, and the depth-bias field (two bits).
inline constexpr uint32_t SectionSkipDraw = 0x10400000;
inline constexpr int32_t DepthBiasShift = 26;

// The bit depths (S, T) a normal map of that pixel format gives tangents: 2, 6, 7, 8 (5, 6);
// 3 (5, 5); 4 (4, 4); 9, 10 (8, 6); anything else (8, 8).
void NormalMapBitDepths(int32_t format, int32_t &bitsS, int32_t &bitsT);

// True when the material's vertex shader is one of the tree and through shaders (11, 18, 19,
// 20, 25, 26, 27, 28, 31, 32); the material is loaded first.
bool ShapeMaterialKindTest(TexMaterial *material);

// A level is an item of the shape bank's geometry release list while its geometry is releasable.
class Shape : public VertexTable, public FrameStoreLink {
public:
  // The vertex data kinds: the first whose mask covers a need mask wins.
  static constexpr int32_t VertexDataKindCount = 13;

  Shape();
  // A copy for a model copy: phases and named selections only when asked; tangents, second
  // texture set, bones and shadow neighbours of the vertex data only with withVertexExtras.
  // Faces, sections and the other arrays are copied, proxies into new records; texture areas,
  // face offsets, owner start empty.
  Shape(const Shape &other, bool withPhases, bool withSelections, bool withVertexExtras);
  Shape(const Shape &) = delete;
  Shape &operator=(const Shape &) = delete;
  ~Shape() override;

  // Memory of the vertex table, faces and every array, in bytes.
  double GetMemoryUsed() const override;
  // The vertex table's estimate - 80, plus sections and faces (with vertex data), the
  // allocated entries of every array, the selections' own sizes, 4 per face offset, and 348.
  double MemoryEstimate(bool withVertexData) const;
  // The vertex data's size estimate, 0 without data.
  double VertexDataMemory() const;

  // Empties vertex table, planes, textures, selections, phases, faces, sections and texture
  // areas.
  void Clear();
  // Shrinks every array to its size.
  void Compact();

  // Whether the vertex data are in memory.
  bool IsGeometryLoaded() const { return GetData() != nullptr; }

  // The reference that owns this level (set and cleared by the reference).
  ShapeRef *GetOwner() const { return _owner; }
  void SetOwner(ShapeRef *owner) { _owner = owner; }

  // Special flags, kept in the level and every section.
  uint32_t GetSpecialFlags() const { return _specialFlags; }
  void SetSpecialFlags(uint32_t flags);
  void OrSpecialFlags(uint32_t flags);
  void AndSpecialFlags(uint32_t mask);

  // Faces and sections.
  const FaceArray &Faces() const { return _faces; }
  FaceArray &Faces() { return _faces; }
  int32_t NFaces() const { return _faces.FaceCount(); }
  int32_t NSections() const { return _faces.SectionCount(); }
  const ShapeSection &GetSection(int32_t i) const { return _faces.Section(i); }
  ShapeSection &GetSection(int32_t i) { return _faces.Section(i); }
  // The face record at a byte offset.
  Poly FaceAt(int32_t offset) const { return Poly(_faces.Bytes() + offset); }
  // Takes over the faces and sections of another face list; face offsets are rebuilt on
  // demand.
  void SetFaces(const FaceArray &faces);
  // Appends a section; a level with named selections only reports "AddSection no longer
  // supports selections" and answers false.
  bool AddSection(const ShapeSection &section);
  void MergeSections(int32_t first);
  // Groups the faces by their face properties into sections in section order (selections
  // that need their own section split their groups), then gives sections without material the
  // one configured for their texture; the material class is then stale.
  void BuildSections();
  // One section with these properties over the whole face list (0..0 without faces).
  void SetSingleSection(const FaceProperties &properties);
  // Appends the other level's vertices (transformed), faces and sections; with selections on
  // either level the sections are refused (see AddSection) and the faces stay without one.
  void Merge(const Shape &other, const Matrix4P &transform);
  // Orders the sections: 0x20000 last; class (0x100000, none, 0x80, 0x40000, 0x10); material
  // (shader kinds, stage texture names, material name, first use); flags; texture name.
  void SortSections();
  // Sum of the face areas of the sections (skipping 0x10000000, twice for 0x1000).
  void CalculateTotalArea();
  float TotalArea() const { return _totalArea; }

  // Face planes.
  const AutoArray<Plane> &Planes() const { return _planes; }
  AutoArray<Plane> &Planes() { return _planes; }
  bool ArePlanesValid() const { return _planesValid; }
  void SetPlanesValid(bool valid) { _planesValid = valid; }
  // all: every plane anew (zero plane for faces of 2 or fewer vertices); else, while the
  // planes are valid, only every d anew (nothing when they are not). The planes are then valid.
  void CalculatePlanes(bool all);
  // Sizes the planes to the faces and calculates them, unless the level has planes.
  void InitPlanes();
  // False when a recomputed plane differs by more than 0.01 from the stored one.
  bool PlanesUpToDate() const;

  // Face offsets.
  void UpdateFaceOffsets();
  const Buffer<int32_t> &FaceOffsets() const { return _faceOffsets; }
  // Every face's offset, then the size of the packed faces.
  void FaceOffsetsWithEnd(AutoArray<int32_t> &out) const;
  // The index of the face starting at offset; -1 inside a face, beyond, or without faces.
  int32_t FaceIndexFromOffset(int32_t offset) const;

  // Checks offsets, sections and the sections named by selections, then the vertex table.
  bool IsValid() const;
  // Reports "ii.beg>=ii.end: %d,%d" or "Overlapping %d and %d (%d..%d, %d..%d)" and fails.
  static bool CheckSectionRanges(const AutoArray<SectionRange> &ranges);

  // Textures and materials.
  const AutoArray<Ref<Texture>> &Textures() const { return _textures; }
  AutoArray<Ref<Texture>> &Textures() { return _textures; }
  // The first texture whose name equals the text exactly, or null.
  Texture *FindTexture(const char *name) const;
  // Index in the texture list, -1 when absent.
  int32_t TextureIndex(const Texture *texture) const;
  uint32_t TextureFlags() const { return _textureFlags; }
  void UpdateTextureFlags();
  void SetTextureUsage();
  void SetTextureAndMaterial(TexMaterial *material, Texture *texture);
  void SetMaterial(TexMaterial *material);
  void SetEmissive(float r, float g, float b, float a);
  void SetAmbient(float r, float g, float b, float a);
  void SetDiffuse(float r, float g, float b, float a);
  void SetForcedDiffuse(float r, float g, float b, float a);
  // Face addressing bits from the texture coordinates of faces without any ("Texture?" for
  // a face texture missing from the list).
  void UpdateTextureAddressing();
  // Sections sharing a texture keep their common addressing bits (0x2000 when none).
  void UnifyTextureAddressing();
  bool IsDrawable() const { return _drawable; }
  void UpdateDrawable();
  bool IsMergeable() const { return _mergeable; }
  void UpdateMergeable();
  // Chooses the vertex data kind from the sections' material needs.
  void VertexDataKind();
  // The first kind whose mask covers the needs; 2 for no needs or when none covers them.
  static int32_t VertexDataKindFor(int32_t needs);
  int32_t GetVertexDataKind() const { return _vertexDataKind; }
  bool IsVertexDataKindComputed() const { return _kindComputed; }
  const AutoArray<TextureArea> &TextureAreas() const { return _textureAreas; }
  AutoArray<TextureArea> &TextureAreas() { return _textureAreas; }
  bool AreTextureAreasValid() const { return _textureAreasValid; }
  void SetTextureAreasValid(bool valid) { _textureAreasValid = valid; }

  // Face properties of a level being built.
  const AutoArray<FaceProperties> &FaceProps() const { return _faceProperties; }
  AutoArray<FaceProperties> &FaceProps() { return _faceProperties; }

  // Named selections.
  int32_t NNamedSel() const { return _namedSel.Size(); }
  const NamedSelection &NamedSel(int32_t i) const { return _namedSel[i]; }
  NamedSelection &NamedSel(int32_t i) { return _namedSel[i]; }
  const AutoArray<NamedSelection> &NamedSelections() const { return _namedSel; }
  AutoArray<NamedSelection> &NamedSelections() { return _namedSel; }
  // Without regard to ASCII case, first match; -1 for an empty name or none.
  int32_t FindNamedSelection(const char *name) const;
  // name, else altName; -1 when neither exists.
  int32_t FindNamedSelection(const char *name, const char *altName) const;
  // Appends a copy; answers its index.
  int32_t AddNamedSelection(const NamedSelection &selection);
  // Every selection marked as a section that has faces gets the list of sections its faces
  // cover completely.
  void UpdateSelectionSections();
  // Empties the selections and both point maps.
  void ClearSelections();
  // Removes the selections whose names are in the list (names compared as the lookup does);
  // answers how many went.
  int32_t RemoveSelections(const RefString *names, int32_t count);
  // Removes the selections whose names are not in the list; answers how many went.
  int32_t KeepSelections(const RefString *names, int32_t count);
  // Marks as sections the selections named by the "sections" array of the model class, then
  // of the class its "sectionsInherit" names among modelClasses, and so on; names the level
  // lacks are skipped. The walk ends at an empty or unknown name, and after a class met
  // before or the 16th class with "sectionsInherit chain stopped at %s" (shape_properties.cpp).
  void MarkSectionSelections(const ParamEntry &modelClasses, const ParamEntry &modelClass);

  // Properties.
  const ShapePropertyList &Properties() const { return _properties; }
  ShapePropertyList &Properties() { return _properties; }
  void AddProperty(const char *name, const char *value) { _properties.AddProperty(name, value); }
  // Replaces the value of the property of that (lowered) name, else appends the pair.
  void SetProperty(const char *name, const char *value) { _properties.SetProperty(name, value); }
  int32_t FindProperty(const char *name) const { return _properties.FindProperty(name); }
  int32_t FindProperty(const SharedString &name) const { return _properties.FindProperty(name); }
  const SharedString &GetPropertyValue(const char *name) const {
    return _properties.GetPropertyValue(name);
  }
  const SharedString &GetPropertyValue(const SharedString &name) const {
    return _properties.GetPropertyValue(name);
  }

  // Point maps of the source model.
  const AutoArray<int16_t> &PointToVertex() const { return _pointToVertex; }
  AutoArray<int16_t> &PointToVertex() { return _pointToVertex; }
  const AutoArray<int16_t> &VertexToPoint() const { return _vertexToPoint; }
  AutoArray<int16_t> &VertexToPoint() { return _vertexToPoint; }

  // Animation phases, sorted by time.
  int32_t NPhases() const { return _phases.Size(); }
  const AnimationPhase &GetPhase(int32_t i) const { return _phases[i]; }
  AnimationPhase &GetPhase(int32_t i) { return _phases[i]; }
  // Inserts before the first phase with a greater time; answers its index.
  int32_t InsertPhase(const AnimationPhase &phase);

  // Proxies.
  int32_t NProxies() const { return _proxies.Size(); }
  ProxyObject *GetProxy(int32_t i) const { return _proxies[i]; }
  AutoArray<Ref<ProxyObject>> &Proxies() { return _proxies; }
  const AutoArray<Ref<ProxyObject>> &Proxies() const { return _proxies; }

  // Bones of the skeleton this level uses.
  const AutoArray<int32_t> &UsedBones() const { return _usedBones; }
  AutoArray<int32_t> &UsedBones() { return _usedBones; }
  // The readers' 8-byte entries.
  AutoArray<uint64_t> &FurtherArray() { return _further; }
  const AutoArray<uint64_t> &FurtherArray() const { return _further; }

  // Colour and top colour from the faces' textures and materials, weighted by area.
  void CalculateColors();
  uint32_t GetColor() const { return _color; }
  uint32_t GetTopColor() const { return _topColor; }
  void SetColor(uint32_t color) { _color = color; }
  void SetTopColor(uint32_t color) { _topColor = color; }

  // Turns the level half a turn about its vertical axis: x and z of positions, normals,
  // tangents (when loaded), box, centre, proxies, phases and plane normals negated.
  void Reverse();

  // ---- Vertex splitting and ordering ----
  // The vertex at t between a (t = 0) and b (t = 1): position, normal (normalised), both
  // texture sets, clip flags (a & b & 0x0FFFFF00) | 0x3f, tangents and the extra byte when their
  // arrays cover every vertex. Merged with an equal vertex unless alwaysAdd. The index.
  int32_t AddInterpolatedVertex(int32_t a, int32_t b, float t, bool alwaysAdd);
  // A copy of the vertex with its per-vertex data, selection memberships (same weight),
  // point-map entry and phase positions; the new index (-1 when the table is full).
  int32_t DuplicateVertex(int32_t vertex);
  // Every later face corner that uses a vertex already used gets its own copy.
  void SplitSharedVertices();
  // Closes a shadow-volume level: every triangle edge is paired with the edge running the other
  // way between the same corners (points through the vertex-to-point map, else vertices), best
  // aligned face first, and two triangles without area are inserted after the two faces for
  // each pair. Problems are reported with the model name; the level may stay open.
  void BuildShadowVolume(const LODShape *model, bool unshare, const char *modelName);
  // Orders the vertices by (clip bits 0x0FFF0000, point index) and renumbers everything that
  // refers to them.
  void SortVertices();

  // ---- Faces, degenerate corners and tangents ----
  // One entry per vertex from the faces of drawn sections; unusable corners end as vertex 0,
  // reported once as "Warning: Degenerated faces found in model %s:%s ".
  void FindVertexNeighbours(const AutoArray<VertexBoneRef> &bones,
                            AutoArray<VertexNeighbourInfo> &out, const char *modelName,
                            float resolution) const;
  // Tangents of every vertex from the drawn faces; a failed triangle is reported with its
  // vertices (or its points, with a point map).
  void GenerateST(const char *modelName, const char *levelName);

  // ---- Texel density ----
  // Each section's area factor per texture set (the ratio at 30 % of its area) and the total
  // area of the drawn sections.
  void CalculateAreaFactors();
  // Per texture the largest factor of the sections and material stages that use it, sorted.
  void CalculateTextureAreas(AutoArray<TextureArea> &out) const;
  // Recomputes the level's own list and marks it valid.
  void UpdateTextureAreas();
  bool TextureAreasUpToDate() const;

  // ---- Skinning ----
  // One bone list per vertex from the skeleton's bone selections (four heaviest, normalised).
  void AssignBones(const Skeleton &skeleton, AutoArray<VertexBoneRef> &out);
  // Each pair's bone replaced by its first sub-skeleton index within [first, last].
  VertexBoneRef RemapBonesToSubSkeleton(const VertexBoneRef &bones, int32_t first,
                                        int32_t last) const;
  static void CollectVertexBones(const VertexBoneRef &bones, const AutoArray<int32_t> &known,
                                 AutoArray<int32_t> &newBones, AutoArray<int32_t> &allBones);
  // The used bones (from the vertex bone lists) and their ancestors become the level's bones,
  // in skeleton order; each gets its place in that list as its one sub-skeleton index.
  void MarkUsedBones(const Skeleton &skeleton);
  // Per skeleton bone its indices in the level's sub-skeletons.
  const AutoArray<AutoArray<int32_t>> &BoneSubSkeletons() const { return _boneSubSkeletons; }
  AutoArray<AutoArray<int32_t>> &BoneSubSkeletons() { return _boneSubSkeletons; }
  bool OneBonePerVertex() const { return _oneBonePerVertex; }

  // ---- Skeleton binding ----
  // Weights from the bone selections, sections split at the bone limit, one sub-skeleton map
  // (UsedBones) with a window per section (first index and count in the section's two engine
  // words), weights re-indexed into the windows and vertices duplicated where two windows
  // meet. The model and resolution only name the level in messages.
  void BindSkeleton(const Skeleton &skeleton, bool shadowVolume, int32_t boneLimit,
                    const LODShape *model, float resolution);
  // The bones the sub-skeleton map holds and their ancestors, as a pre-order tree: a child
  // count per visited node (the virtual root first) and the visited bones.
  void MarkUsedBoneTree(const Skeleton &skeleton);
  const AutoArray<uint8_t> &UsedBoneTree() const { return _usedBoneTree; }
  const AutoArray<int32_t> &UsedBoneTreeBones() const { return _usedBoneTreeBones; }

  // ---- Proxies of an editable level ----
  // Faces of "proxy:" selections (three vertices, at least one face) become not drawn and not
  // hidden in the face properties; bad selections are reported with the model and level name.
  void MarkProxyFaces(const char *modelName, const char *levelName);
  // One proxy per qualifying "proxy:" selection, in selection order: the model name and number
  // from the text after the prefix, the frame from the selection's right triangle, the bone of
  // its first vertex (with a skeleton) and the section of its single face.
  void CreateProxies(const char *modelName, const char *levelName, bool hasSkeleton);

  // ---- Back faces of an editable level ----
  // Without named selections, with one face property per face and a through or tree material
  // on some face: later faces that are the back side of such a face (same corners in reverse
  // order and equal texture coordinates, or the same corners with opposite normals and alike
  // properties) are removed and the face becomes two-sided (0x1000).
  void MergeBackFaces();
  // The faces in face order, with their properties and corners.
  void ToEditableFaces(AutoArray<EditableFace> &out, bool withUV2) const;
  // Rebuilds faces, face properties, vertices and the vertex-to-point map from the records;
  // corners merge within 0.0001 and normals within 0.01 unless exact. Sections are left to be
  // built.
  void FromEditableFaces(const AutoArray<EditableFace> &faces, bool withUV2, bool exact);
  // The reader reported warnings for this level.
  bool ReaderWarnings() const { return _readerWarnings; }
  void SetReaderWarnings(bool warnings) { _readerWarnings = warnings; }

  // ---- Animation phases ----
  // The phases around a time (cycle start >= 0: one cycle that wraps by 1; < 0: all phases).
  void FindPhases(float time, float cycleStart, int32_t &earlier, int32_t &later,
                  float &factor) const;
  Vector3 PhasePosition(int32_t vertex, float time, float cycleStart) const;
  void SetPhase(int32_t phase);
  // -1 without phases.
  int32_t PhaseAtOrBefore(float time) const;
  int32_t PhaseAfter(float time) const;
  void AnimatePhaseSelection(AnimationContext &context, int32_t selection, float time,
                             float cycleStart) const;
  void AnimatePhaseAll(AnimationContext &context, float time, float cycleStart) const;

  // ---- Editable level block (shape_editable.cpp) ----
  // Reads one level block ("P3DM", "SP3X" or "SP3D") with its tagged section from the stream's
  // position. levelClass: 0 on a first reading, else the special level's class (bit 0 normals
  // up, bit 1 no texture coordinates). "#Mass#" fills masses unless fileVersion is 0. The model
  // (may be null) names the level in messages. Answers the resolution (0 when it cannot be
  // read), or -1 for a failed level, which must not be used.
  float LoadEditableLevel(QIStream &in, bool reversed, int32_t fileVersion, int32_t levelClass,
                          AutoArray<float> &masses, bool newFormat, LODShape *model,
                          int32_t levelIndex);

  // ---- Binarized level body (shape_binarized.cpp) ----
  // Reads or writes one level body by the stream's direction. Reading checks every count,
  // offset and index and answers false for a damaged body (the level is then unusable);
  // without geometry the face list is dropped and the vertex block passed over. The positions
  // give the face block [faceStart, faceEnd) and the vertex block [vertexStart, vertexEnd).
  bool SerializeBinarized(SerializeBinStream &f, LODShape *model, bool withGeometry,
                          int32_t &faceStart, int32_t &faceEnd, int32_t &vertexStart,
                          int32_t &vertexEnd);
  // The face block alone (a stream over exactly the block); nothing when faces are present.
  bool LoadFaceBlock(SerializeBinStream &f);
  // The vertex block alone, from its size field; nothing when vertex data are present.
  bool LoadVertexBlock(SerializeBinStream &f, LODShape *model);
  void SetTotalArea(float area) { _totalArea = area; }
  // The proxy list at the start of a level body (false for a damaged one).
  static bool ReadBinarizedProxies(SerializeBinStream &f, AutoArray<Ref<ProxyObject>> &out);
  // The vertex count of a level whose vertex data are not in memory.
  void KeepVertexCount(int32_t n);

  // ---- Drawing, vertex buffers and texture requests (shape_drawing.cpp) ----
  // Makes the engine's vertex buffer of the level (kind 1, 3, 5, 6, 7; 8 none); model may be
  // null (level is then not read). With shapes always resident only logs "Vertex buffer needs
  // to be created before rendering. Out of memory? %s".
  void PrepareVertexBuffer(int32_t kind, LODShape *model, int32_t level);
  bool CanDrawFromBuffer(uint32_t drawFlags, uint32_t passFlags) const;
  // Draws the sections [first, end) (all when end <= 0) through the engine's buffer path; the
  // software path has no drawing on this program.
  void Draw(void *context, const AnimationContext *override, const void *lights,
            const ShapeDrawPass &pass, int32_t firstSection, int32_t endSection,
            const void *instances, uint32_t passFlags, uint32_t drawFlags,
            const Matrix4P &transform, const void *fog);
  // Requests the level's textures and materials for drawing at a distance: how many are not
  // ready (0: all). factor, when given, starts at 1 and may be lowered by the requests.
  int32_t PreloadTextures(float distance, const AnimationContext *override, bool withFrames,
                          float *factor);
  // Every texture and material loaded; a true answer is remembered.
  bool AreTexturesReady();
  // Loads every texture and material now (nothing once they are known ready).
  void LoadTexturesNow();
  // The per-draw use request of the level's textures.
  void RequestTextures(float distance, const AnimationContext *override, uint32_t areaFlags,
                       bool materialsOnly);
  // No vertices, clip hint 0x80000, or special flag 2 with a non-terrain placement.
  bool NeedsNoVertexBuffer() const;
  // The level has bone-weighted vertices.
  bool IsSkinned() const;
  bool TexturesReadyFlag() const { return _texturesReady != 0; }

  // ---- Geometry on demand (shape_load_source.cpp) ----
  // A level without vertices drops any source; else the two block ranges become its source.
  void SetGeometrySource(QFBankPointer *vertexSource, QFBankPointer *faceSource, LODShape *model,
                         int32_t version, bool useLZO);
  // Whether the geometry's bytes are available now (asking for them when not); true without a
  // source ("Cannot request geometry" reported).
  bool RequestGeometry();
  // Reads the missing vertex data and face list from the source; the reference (may be null)
  // hears of it.
  void LoadGeometry(ShapeRef *ref);
  void LoadGeometryNow(ShapeRef *ref);
  void DropGeometrySource();
  // Drops vertex data and face list; the source stays.
  void ReleaseGeometry();
  // Bytes of the face list (0 without one).
  int32_t GetFaceDataSize() const { return Faces().ByteSize(); }
  // 80, plus the vertex data's estimate when asked for and present.
  double GetMemoryUsedBase(bool withVertexData) const {
    return 80.0 + (withVertexData ? VertexDataMemory() : 0.0);
  }
  // "???" without a source.
  RefString GetGeometrySourceName() const;
  IShapeLoadSource *GetGeometrySource() const;
  int32_t GeometryLockCount() const { return _geometryLockCount; }
  // The geometry lock of the shape bank's accounting: both do nothing and answer false for a
  // level without reload source or while the engine keeps shapes resident; else lock answers
  // whether it was the first lock and unlock whether it was the last.
  bool LockGeometry();
  bool UnlockGeometry();
  // Whether the geometry may be dropped by the release list (always).
  bool CanReleaseGeometry() const { return true; }
  // Whether the geometry stays in memory: no reload source, shapes resident, or locked.
  bool IsGeometryResident() const;
  // A failed late read leaves the level empty: no faces, no vertices.
  void MakeEmptyLevel();
  // The last geometry read failed (the level was emptied).
  bool GeometryFailed() const { return _geometryFailed; }

private:
  friend class ShapeBinarized;
  // Tests of skinning write bone trees no model file gives.
  friend struct KeyframeTestAccess;
  // The geometry source (an IShapeLoadSource) and its lock count; clip flags of an old file
  // kept from the body for the vertex block.
  Ref<RefCount> _geometrySource;
  int32_t _geometryLockCount = 0;
  bool _geometryFailed = false;
  CompactArray<int32_t> _bodyClipFlags;
  bool _keyframeDisabled = false;
  ShapeRef *_owner = nullptr;
  AutoArray<int32_t> _usedBones;
  FaceArray _faces;
  AutoArray<TextureArea> _textureAreas;
  bool _textureAreasValid = false;
  float _totalArea = 0;
  int32_t _vertexDataKind = 2;
  uint32_t _textureFlags = 0;
  bool _kindComputed = true;
  bool _drawable = true;
  bool _mergeable = true;
  bool _spare = true;
  AutoArray<FaceProperties> _faceProperties;
  AutoArray<Plane> _planes;
  AutoArray<Ref<Texture>> _textures;
  AutoArray<int16_t> _pointToVertex;
  AutoArray<int16_t> _vertexToPoint;
  Buffer<int32_t> _faceOffsets;
  AutoArray<NamedSelection> _namedSel;
  ShapePropertyList _properties;
  AutoArray<uint64_t> _further;
  AutoArray<AnimationPhase> _phases;
  uint32_t _topColor = 0xff000000;
  uint32_t _color = 0xff000000;
  uint32_t _specialFlags = 0;
  bool _planesValid = false;
  AutoArray<Ref<ProxyObject>> _proxies;
  AutoArray<AutoArray<int32_t>> _boneSubSkeletons;
  AutoArray<uint8_t> _usedBoneTree;
  AutoArray<int32_t> _usedBoneTreeBones;
  bool _readerWarnings = false;
  bool _oneBonePerVertex = false;
  uint8_t _texturesReady = 0;
};
