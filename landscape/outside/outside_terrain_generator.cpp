#include "landscape/outside/outside_terrain_generator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/memory/mem_functions.h"

// Aligned blocks: the allocator's block, the distance to the aligned start kept in the byte
// before it.

float *AllocateAlignedFloats(int32_t count) {
  if (count < 0 || count > (INT32_MAX - 16) / 4)
    return nullptr;
  auto *raw = static_cast<uint8_t *>(MainAllocator->Allocate(count * 4 + 16));
  if (!raw)
    return nullptr;
  const auto offset = static_cast<uint8_t>(16 - (reinterpret_cast<uintptr_t>(raw) & 15));
  uint8_t *aligned = raw + offset;
  aligned[-1] = offset;
  return reinterpret_cast<float *>(aligned);
}

void FreeAlignedFloats(float *block) {
  if (!block)
    return;
  auto *aligned = reinterpret_cast<uint8_t *>(block);
  MainAllocator->Free(aligned - aligned[-1]);
}

namespace {

constexpr int32_t Block = OutsideTerrainGenerator::BlockSize;
constexpr int32_t Octaves = 5;

// i AND -s in two's complement, without signed overflow.
int32_t AlignDown(int32_t i, int32_t s) {
  return static_cast<int32_t>(static_cast<uint32_t>(i) & ~static_cast<uint32_t>(s - 1));
}

int32_t Plus(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

float SmoothMix(float a00, float a10, float a01, float a11, float sx, float sz) {
  return (a00 * (1.0f - sx) + a10 * sx) * (1.0f - sz) + (a01 * (1.0f - sx) + a11 * sx) * sz;
}

} // namespace

OutsideTerrainGenerator::OutsideTerrainGenerator() { _work = AllocateAlignedFloats(Block * Block); }

OutsideTerrainGenerator::~OutsideTerrainGenerator() { FreeAlignedFloats(_work); }

float OutsideTerrainGenerator::LatticeValue(int32_t x, int32_t z, int32_t octave) {
  const auto ux = static_cast<uint32_t>(x), uz = static_cast<uint32_t>(z);
  uint32_t n = (64u * ux + 4u * uz) ^ ((ux + uz) << 8) ^ (ux + uz);
  n = (n << 13) ^ n;
  const uint32_t v = (n * (n * n * 15731u + 789221u + (74u << octave)) + 1376312589u) & 0x7FFFFFFFu;
  return 1.0f - static_cast<float>(v) / 1073741824.0f;
}

int32_t OutsideTerrainGenerator::SectorOf(int32_t i, int32_t j) const {
  const auto dx = static_cast<float>(int64_t(i) - _gridX0 - _gridWidth / 2);
  const auto dz = static_cast<float>(int64_t(j) - _gridZ0 - _gridHeight / 2);
  const float r = std::sqrt(dx * dx + dz * dz);
  float u = 0, w = 0;
  if (r > 0) {
    u = std::clamp(dx / r, -1.0f, 1.0f);
    w = dz / r;
  }
  const float angle = w >= 0 ? std::acos(u) : std::acos(-u) + 3.141592f;
  return static_cast<int32_t>(angle * 81.48735f + 0.5f) % Sectors;
}

void OutsideTerrainGenerator::WalkSegment(const float *grid, int32_t x1, int32_t z1, int32_t x2,
                                          int32_t z2, float &low, float &high) const {
  low = 1e10f;
  high = -1e10f;
  const auto sample = [&](int32_t column, int32_t row) {
    const float h = grid[int64_t(row) * _gridWidth + column];
    low = std::min(low, h);
    high = std::max(high, h);
  };
  const bool majorZ = std::abs(z2 - z1) > std::abs(x2 - x1);
  // Major coordinate a, minor b.
  int32_t a1 = majorZ ? z1 : x1, b1 = majorZ ? x1 : z1;
  int32_t a2 = majorZ ? z2 : x2, b2 = majorZ ? x2 : z2;
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  // A segment of no length still samples its one vertex (else the sector keeps +-1e10).
  if (a1 == a2) {
    sample(x1, z1);
    return;
  }
  const float slope = static_cast<float>(std::abs(b2 - b1)) / static_cast<float>(a2 - a1);
  const int32_t stepB = b2 > b1 ? 1 : -1;
  float error = 0;
  int32_t b = b1;
  for (int32_t a = a1; a < a2; a++) {
    if (majorZ)
      sample(b, a);
    else
      sample(a, b);
    error += slope;
    if (error >= 0.5f) {
      b += stepB;
      error -= 1.0f;
    }
  }
}

bool OutsideTerrainGenerator::Init(const float *grid, int32_t x0, int32_t z0, int32_t width,
                                   int32_t height, float terrainGrid) {
  if (!grid || width < 1 || height < 1)
    return false;
  _gridX0 = x0;
  _gridZ0 = z0;
  _gridWidth = width;
  _gridHeight = height;
  const float cx = static_cast<float>(x0) + static_cast<float>(width) * 0.5f;
  const float cz = static_cast<float>(z0) + static_cast<float>(height) * 0.5f;
  const float depth =
      std::min(1200.0f / terrainGrid, 0.75f * static_cast<float>(std::min(width, height)));
  // Border lines in the order they are tried: z = z0 + height, z = z0, x = x0 + width, x = x0.
  struct Line {
    bool alongZ;
    float value;
  };
  const Line lines[4] = {{true, static_cast<float>(z0 + height)},
                         {true, static_cast<float>(z0)},
                         {false, static_cast<float>(x0 + width)},
                         {false, static_cast<float>(x0)}};
  const auto clampX = [&](float v) {
    return std::clamp(static_cast<int32_t>(v), x0, x0 + width - 1);
  };
  const auto clampZ = [&](float v) {
    return std::clamp(static_cast<int32_t>(v), z0, z0 + height - 1);
  };
  int32_t innerX = 0, innerZ = 0, borderX = 0, borderZ = 0;
  for (int32_t k = 0; k < Sectors; k++) {
    const float angle = static_cast<float>(k) * 6.283184f * 0.001953125f;
    const float dirX = std::cos(angle), dirZ = std::sin(angle);
    float chosen = -1;
    float nearest = FLT_MAX;
    for (const Line &line : lines) {
      const float along = line.alongZ ? dirZ : dirX;
      if (std::fabs(along) < 1e-6f)
        continue;
      const float t = (line.value - (line.alongZ ? cz : cx)) / along;
      if (t > 0 && t < 1500.0f) {
        chosen = t;
        break;
      }
      if (t > 0)
        nearest = std::min(nearest, t);
    }
    // No qualifying line: the previous sector's points again; sector 0 takes the nearest line.
    if (chosen < 0 && k == 0 && nearest < FLT_MAX)
      chosen = nearest;
    if (chosen >= 0) {
      borderX = clampX(cx + chosen * dirX);
      borderZ = clampZ(cz + chosen * dirZ);
      innerX = clampX(cx + (chosen - depth) * dirX);
      innerZ = clampZ(cz + (chosen - depth) * dirZ);
    }
    WalkSegment(grid, innerX, innerZ, borderX, borderZ, _sectorMin[k], _sectorMax[k]);
  }
  _initialized = true;
  return true;
}

OutsideTerrainGenerator::Envelope OutsideTerrainGenerator::BlockEnvelope(int32_t bx,
                                                                         int32_t bz) const {
  const int32_t corners[4][2] = {
      {bx, bz}, {Plus(bx, Block), bz}, {bx, Plus(bz, Block)}, {Plus(bx, Block), Plus(bz, Block)}};
  Envelope envelope;
  for (int c = 0; c < 4; c++) {
    const int32_t k = SectorOf(corners[c][0], corners[c][1]);
    envelope.mid[c] = (_sectorMax[k] + _sectorMin[k]) * 0.5f;
    envelope.range[c] = _sectorMax[k] - _sectorMin[k];
  }
  return envelope;
}

float OutsideTerrainGenerator::GeneratedHeight(int32_t i, int32_t j) const {
  if (!_initialized)
    return 0;
  const int32_t bx = AlignDown(i, Block), bz = AlignDown(j, Block);
  const Envelope e = BlockEnvelope(bx, bz);
  const float fx = static_cast<float>(i - bx) / static_cast<float>(Block);
  const float fz = static_cast<float>(j - bz) / static_cast<float>(Block);
  const float base =
      SmoothMix(e.mid[0], e.mid[1], e.mid[2], e.mid[3], SmoothBlend(fx), SmoothBlend(fz));
  float noise = 0;
  float amplitude = 0.5f;
  for (int32_t o = 0; o < Octaves; o++, amplitude *= 0.5f) {
    const int32_t s = Block >> o;
    const int32_t xa = AlignDown(i, s), za = AlignDown(j, s);
    const float a00 = LatticeValue(xa, za, o), a10 = LatticeValue(Plus(xa, s), za, o);
    const float a01 = LatticeValue(xa, Plus(za, s), o);
    const float a11 = LatticeValue(Plus(xa, s), Plus(za, s), o);
    const float sx = SmoothBlend(static_cast<float>(i - xa) / static_cast<float>(s));
    const float sz = SmoothBlend(static_cast<float>(j - za) / static_cast<float>(s));
    noise += amplitude * SmoothMix(a00, a10, a01, a11, sx, sz);
  }
  const float range = (e.range[0] * (1.0f - fx) + e.range[1] * fx) * (1.0f - fz) +
                      (e.range[2] * (1.0f - fx) + e.range[3] * fx) * fz;
  return base + range * noise;
}

void OutsideTerrainGenerator::HeightRange(int32_t i0, int32_t j0, int32_t i1, int32_t j1,
                                          float &low, float &high) const {
  // A vertex's height blends the envelopes of its 128-block's corners: the corners looked at
  // are those of the blocks the rectangle touches, else a small rectangle inside one block
  // could miss the sectors its heights come from.
  const int32_t x0 = AlignDown(std::min(i0, i1), Block);
  const int32_t x1 = Plus(AlignDown(std::max(i0, i1), Block), Block);
  const int32_t z0 = AlignDown(std::min(j0, j1), Block);
  const int32_t z1 = Plus(AlignDown(std::max(j0, j1), Block), Block);
  int32_t s[4] = {SectorOf(x0, z0), SectorOf(x1, z0), SectorOf(x0, z1), SectorOf(x1, z1)};
  std::sort(s, s + 4);
  // Corners on both sides of sector 0: scan across it instead of around the circle.
  if (s[3] - s[0] > Sectors / 2) {
    for (int c = 0; c < 3; c++)
      if (s[3] - s[c] > Sectors / 2)
        s[c] += Sectors;
    std::sort(s, s + 4);
  }
  float h = -FLT_MAX, l = FLT_MAX;
  for (int32_t k = s[0]; k <= s[3]; k++) {
    h = std::max(h, _sectorMax[k % Sectors]);
    l = std::min(l, _sectorMin[k % Sectors]);
  }
  const float mid = (h + l) * 0.5f;
  const float d = (h - l) * 0.96875f;
  low = mid - d;
  high = mid + d;
}

bool OutsideTerrainGenerator::FillBlock(float *out, int32_t bx, int32_t bz, int32_t step,
                                        const SampleRect *rect) const {
  if (!out || !_initialized || !_work)
    return false;
  if (step != 1 && step != 2 && step != 4 && step != 8 && step != 16)
    return false;
  if ((bx & (Block - 1)) != 0 || (bz & (Block - 1)) != 0)
    return false;
  const int32_t n = Block / step;
  const SampleRect r = rect ? *rect : SampleRect{0, n, 0, n};
  if (r.firstRow < 0 || r.endRow > n || r.firstRow >= r.endRow || r.firstColumn < 0 ||
      r.endColumn > n || r.firstColumn >= r.endColumn || r.firstColumn % 4 != 0 ||
      r.endColumn % 4 != 0)
    return false;
  const int32_t columns = r.endColumn - r.firstColumn;
  const Envelope e = BlockEnvelope(bx, bz);
  const int32_t octaves = step <= 4 ? 5 : step == 8 ? 4 : 2;

  float *work = _work;
  for (int32_t b = r.firstRow; b < r.endRow; b++)
    std::memset(work + b * n + r.firstColumn, 0, size_t(columns) * sizeof(float));

  // Per column: the smooth weight inside the octave's lattice cell; per lattice row pair the
  // blends along x of the cell's upper and lower corners (each lattice cell hashed once).
  float weight[Block], top[Block], bottom[Block];
  int32_t cell[Block];
  float amplitude = 0.5f;
  for (int32_t o = 0; o < octaves; o++, amplitude *= 0.5f) {
    const int32_t s = Block >> o;
    for (int32_t a = r.firstColumn; a < r.endColumn; a++) {
      const int32_t i = Plus(bx, a * step);
      cell[a] = AlignDown(i, s);
      weight[a] = SmoothBlend(static_cast<float>(i - cell[a]) / static_cast<float>(s));
    }
    int32_t rowCell = 0;
    bool haveRow = false;
    for (int32_t b = r.firstRow; b < r.endRow; b++) {
      const int32_t j = Plus(bz, b * step);
      const int32_t za = AlignDown(j, s);
      if (!haveRow || za != rowCell) {
        rowCell = za;
        haveRow = true;
        float a00 = 0, a10 = 0, a01 = 0, a11 = 0;
        for (int32_t a = r.firstColumn; a < r.endColumn; a++) {
          const int32_t xa = cell[a];
          if (a == r.firstColumn || xa != cell[a - 1]) {
            a00 = LatticeValue(xa, za, o);
            a10 = LatticeValue(Plus(xa, s), za, o);
            a01 = LatticeValue(xa, Plus(za, s), o);
            a11 = LatticeValue(Plus(xa, s), Plus(za, s), o);
          }
          top[a] = a00 * (1.0f - weight[a]) + a10 * weight[a];
          bottom[a] = a01 * (1.0f - weight[a]) + a11 * weight[a];
        }
      }
      const float sz = SmoothBlend(static_cast<float>(j - za) / static_cast<float>(s));
      const float keep = 1.0f - sz;
      float *row = work + b * n;
      for (int32_t a = r.firstColumn; a < r.endColumn; a++)
        row[a] += amplitude * (top[a] * keep + bottom[a] * sz);
    }
  }

  for (int32_t b = r.firstRow; b < r.endRow; b++) {
    const float fz = static_cast<float>(b) / static_cast<float>(n);
    const float sz = SmoothBlend(fz);
    const float *row = work + b * n;
    float *dst = out + int64_t(b - r.firstRow) * columns - r.firstColumn;
    for (int32_t a = r.firstColumn; a < r.endColumn; a++) {
      const float fx = static_cast<float>(a) / static_cast<float>(n);
      const float base = SmoothMix(e.mid[0], e.mid[1], e.mid[2], e.mid[3], SmoothBlend(fx), sz);
      const float range = (e.range[0] * (1.0f - fx) + e.range[1] * fx) * (1.0f - fz) +
                          (e.range[2] * (1.0f - fx) + e.range[3] * fx) * fz;
      dst[a] = base + range * row[a];
    }
  }
  return true;
}
