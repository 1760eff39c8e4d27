#include "landscape/outside/outside_terrain.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t Block = OutsideTerrainGenerator::BlockSize;
// Vertices over which the edge continuation gives way to the generated relief.
constexpr float BlendDepth = 64.0f;

// The running average of the edge heights walking outward: m <- (5.2 m + v) / 6.2. height(k)
// is the height k vertices in from the edge; the slope compares the averages after the inner
// stretch (40..21) and the outer one (20..0).
template <class Height> float EdgeSlope(Height height) {
  float m = height(40);
  for (int32_t k = 39; k >= 21; k--)
    m = (5.2f * m + height(k)) * 0.16129033f;
  const float a = m;
  for (int32_t k = 20; k >= 0; k--)
    m = (5.2f * m + height(k)) * 0.16129033f;
  return (m - a) / 20.0f;
}

bool ValidStep(int32_t step) {
  return step == 1 || step == 2 || step == 4 || step == 8 || step == 16;
}

// A rectangle inside a block whose samples the block fill can produce.
bool ValidRect(const OutsideTerrain::Rect &r, int32_t step) {
  return r.x0 >= 0 && r.z0 >= 0 && r.w > 0 && r.h > 0 && r.x0 <= Block - r.w &&
         r.z0 <= Block - r.h && r.x0 % step == 0 && r.z0 % step == 0 && r.w % step == 0 &&
         r.h % step == 0 && (r.x0 / step) % 4 == 0 && (r.w / step) % 4 == 0;
}

} // namespace

OutsideTerrain::~OutsideTerrain() { FreeAlignedFloats(_edgeSlopes); }

bool OutsideTerrain::Init(const float *grid, int32_t width, int32_t height, float terrainGrid) {
  if (!grid || width < SlopeDepth || height < SlopeDepth)
    return false;
  _gridHeights = grid;
  _width = width;
  _height = height;
  // A second Init measures afresh: slopes of the old size would be read with the new one.
  FreeAlignedFloats(_edgeSlopes);
  _edgeSlopes = nullptr;
  ComputeEdgeSlopes();
  return _generator.Init(grid, 0, 0, width, height, terrainGrid);
}

bool OutsideTerrain::ComputeEdgeSlopes() {
  if (!_gridHeights || _width < SlopeDepth || _height < SlopeDepth || _edgeSlopes)
    return false;
  const int32_t w = _width, h = _height;
  _edgeSlopes = AllocateAlignedFloats(2 * w + 2 * h);
  if (!_edgeSlopes)
    return false;
  const float *g = _gridHeights;
  for (int32_t i = 0; i < w; i++) {
    _edgeSlopes[i] = EdgeSlope([&](int32_t k) { return g[int64_t(k) * w + i]; });
    _edgeSlopes[w + i] = EdgeSlope([&](int32_t k) { return g[int64_t(h - 1 - k) * w + i]; });
  }
  for (int32_t j = 0; j < h; j++) {
    _edgeSlopes[2 * w + j] = EdgeSlope([&](int32_t k) { return g[int64_t(j) * w + k]; });
    _edgeSlopes[2 * w + h + j] =
        EdgeSlope([&](int32_t k) { return g[int64_t(j) * w + (w - 1 - k)]; });
  }
  return true;
}

int32_t OutsideTerrain::ZoneOf(int32_t i, int32_t j) const {
  const int64_t x = i, z = j, w = _width, h = _height;
  const bool columns = x >= 0 && x < w, rows = z >= 0 && z < h;
  const bool left = x >= -Block && x <= -1, right = x >= w && x < w + Block;
  const bool top = z >= -Block && z <= -1, bottom = z >= h && z < h + Block;
  if (columns && rows)
    return 0;
  if (columns)
    return top ? 1 : bottom ? 3 : 0;
  if (rows)
    return left ? 2 : right ? 4 : 0;
  if (top)
    return left ? 5 : right ? 6 : 0;
  if (bottom)
    return left ? 7 : right ? 8 : 0;
  return 0;
}

float OutsideTerrain::BlendWithEdge(int32_t zone, int32_t i, int32_t j, float g) const {
  const float *G = _gridHeights;
  const float *S = _edgeSlopes;
  const int64_t W = _width, H = _height;
  float e = 0, s = 0, d = 0;
  if (zone <= 4) {
    switch (zone) {
    case 1:
      e = G[i], s = S[i], d = static_cast<float>(-int64_t(j));
      break;
    case 2:
      e = G[j * W], s = S[2 * W + j], d = static_cast<float>(-int64_t(i));
      break;
    case 3:
      e = G[(H - 1) * W + i], s = S[W + i], d = static_cast<float>(j - H);
      break;
    default:
      e = G[j * W + W - 1], s = S[2 * W + H + j], d = static_cast<float>(i - W);
      break;
    }
  } else {
    int64_t u = 0, v = 0;
    switch (zone) {
    case 5:
      u = -int64_t(i), v = -int64_t(j);
      break;
    case 6:
      u = i - W, v = -int64_t(j);
      break;
    case 7:
      u = -int64_t(i), v = j - H;
      break;
    default:
      u = i - W, v = j - H;
      break;
    }
    const auto fu = static_cast<float>(u), fv = static_cast<float>(v);
    d = std::sqrt(fu * fu + fv * fv);
    const float t = SmoothBlend(std::fabs(std::atan2(fv, fu)) / 1.570796f);
    switch (zone) {
    case 5:
      e = G[0], s = (1 - t) * S[2 * W] + t * S[0];
      break;
    case 6:
      e = G[W - 1], s = t * S[W - 1] + (1 - t) * S[2 * W + H];
      break;
    case 7:
      e = G[(H - 1) * W], s = (1 - t) * S[2 * W + H - 1] + t * S[W];
      break;
    default:
      e = G[W * H - 1], s = t * S[2 * W - 1] + (1 - t) * S[2 * W + 2 * H - 1];
      break;
    }
  }
  if (d >= BlendDepth)
    return g;
  const float k = SmoothBlend(d / BlendDepth);
  return (e + d * s) * (1 - k) + k * g;
}

float OutsideTerrain::VertexHeight(int32_t i, int32_t j) const {
  if (!_gridHeights)
    return 0;
  if (i >= 0 && i < _width && j >= 0 && j < _height)
    return _gridHeights[int64_t(j) * _width + i];
  const float g = _generator.GeneratedHeight(i, j);
  const int32_t zone = ZoneOf(i, j);
  if (zone == 0 || !_edgeSlopes)
    return g;
  return BlendWithEdge(zone, i, j, g);
}

float OutsideTerrain::MaxHeightIn(int32_t i0, int32_t j0, int32_t i1, int32_t j1) const {
  float low = 0, high = 0;
  _generator.HeightRange(i0, j0, i1, j1, low, high);
  return high;
}

float OutsideTerrain::MinHeightIn(int32_t i0, int32_t j0, int32_t i1, int32_t j1) const {
  float low = 0, high = 0;
  _generator.HeightRange(i0, j0, i1, j1, low, high);
  return low - 2;
}

bool OutsideTerrain::FillBlock(float *out, int32_t bx, int32_t bz, int32_t step,
                               const Rect *rect) const {
  if (!out || !ValidStep(step) || !_generator.IsInitialized() || !_edgeSlopes)
    return false;
  if ((bx & (Block - 1)) != 0 || (bz & (Block - 1)) != 0)
    return false;
  const Rect r = rect ? *rect : Rect{0, 0, Block, Block};
  if (!ValidRect(r, step))
    return false;
  const int32_t columns = r.w / step, rows = r.h / step;
  const int64_t W = _width, H = _height;
  const bool inside = bx >= 0 && bz >= 0 && bx + Block <= W && bz + Block <= H;
  if (!inside) {
    const OutsideTerrainGenerator::SampleRect samples{r.z0 / step, (r.z0 + r.h) / step, r.x0 / step,
                                                      (r.x0 + r.w) / step};
    if (!_generator.FillBlock(out, bx, bz, step, &samples))
      return false;
  }
  for (int32_t b = 0; b < rows; b++) {
    const int32_t j = bz + r.z0 + b * step;
    float *row = out + int64_t(b) * columns;
    for (int32_t a = 0; a < columns; a++) {
      const int32_t i = bx + r.x0 + a * step;
      if (i >= 0 && i < W && j >= 0 && j < H) {
        row[a] = _gridHeights[j * W + i];
        continue;
      }
      const int32_t zone = ZoneOf(i, j);
      if (zone != 0)
        row[a] = BlendWithEdge(zone, i, j, row[a]);
    }
  }
  return true;
}

bool OutsideTerrain::FillHeights(float *out, int32_t x, int32_t z, int32_t w, int32_t h,
                                 int32_t step) const {
  if (!out || !ValidStep(step) || w <= 0 || h <= 0 || w % step != 0 || h % step != 0 ||
      !_generator.IsInitialized() || !_edgeSlopes)
    return false;
  const int64_t bx0 = int64_t(x) & -int64_t(Block), bz0 = int64_t(z) & -int64_t(Block);
  const int64_t bxLast = (int64_t(x) + w - 1) & -int64_t(Block);
  const int64_t bzLast = (int64_t(z) + h - 1) & -int64_t(Block);
  if (bxLast - bx0 > Block || bzLast - bz0 > Block)
    return false;
  const int32_t columns = w / step;
  // Column parts: [x, x + w1) in the first block column, the rest in the second.
  const int32_t w1 = bxLast == bx0 ? w : static_cast<int32_t>(bx0 + Block - x);
  const int32_t h1 = bzLast == bz0 ? h : static_cast<int32_t>(bz0 + Block - z);

  // The parts: block columns outer, block rows inner; each part's samples packed in turn.
  struct Piece {
    int32_t bx, bz;
    Rect rect;
  };
  Piece parts[4];
  int32_t count = 0;
  for (int column = 0; column < 2; column++) {
    const int32_t pw = column == 0 ? w1 : w - w1;
    const auto bx = static_cast<int32_t>(bx0 + column * Block);
    const int32_t px = column == 0 ? x : bx;
    for (int row = 0; row < 2 && pw > 0; row++) {
      const int32_t ph = row == 0 ? h1 : h - h1;
      const auto bz = static_cast<int32_t>(bz0 + row * Block);
      const int32_t pz = row == 0 ? z : bz;
      if (ph == 0)
        continue;
      parts[count] = Piece{bx, bz, Rect{px - bx, pz - bz, pw, ph}};
      if (!ValidRect(parts[count].rect, step))
        return false;
      count++;
    }
  }
  // One block column: the parts are whole rows of the output.
  float *buffer = out;
  float *temporary = nullptr;
  if (w1 != w) {
    temporary = AllocateAlignedFloats(columns * (h / step));
    if (!temporary)
      return false;
    buffer = temporary;
  }
  bool ok = true;
  int64_t done = 0;
  for (int32_t p = 0; p < count && ok; p++) {
    ok = FillBlock(buffer + done, parts[p].bx, parts[p].bz, step, &parts[p].rect);
    done += int64_t(parts[p].rect.w / step) * (parts[p].rect.h / step);
  }
  if (ok && temporary) {
    // Left part rows first (w1 / step wide), then the right part's rows.
    const int32_t left = w1 / step, right = columns - left;
    const int32_t rows = h / step;
    for (int32_t b = 0; b < rows; b++) {
      std::memcpy(out + int64_t(b) * columns, temporary + int64_t(b) * left,
                  size_t(left) * sizeof(float));
      std::memcpy(out + int64_t(b) * columns + left,
                  temporary + int64_t(rows) * left + int64_t(b) * right,
                  size_t(right) * sizeof(float));
    }
  }
  FreeAlignedFloats(temporary);
  return ok;
}
