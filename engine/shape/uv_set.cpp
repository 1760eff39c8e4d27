#include "engine/shape/uv_set.h"

#include <cmath>

namespace {

int16_t EncodeOne(float value, float minimum, float inverse) {
  const float s = std::rint((value - minimum) * inverse * 65534.0f - 32767.0f);
  // Out of range (or not a number): the nearer end instead of the low 16 bits.
  if (!(s >= -32767.0f))
    return s > 0 ? 32767 : -32767;
  if (s > 32767.0f)
    return 32767;
  return int16_t(s);
}

} // namespace

UVPairF UVSet::SetRange(UVPairF minimum, UVPairF maximum) {
  if (maximum.u - minimum.u < 1e-6f)
    maximum.u = minimum.u + 1e-6f;
  if (maximum.v - minimum.v < 1e-6f)
    maximum.v = minimum.v + 1e-6f;
  _minU = minimum.u;
  _minV = minimum.v;
  _maxU = maximum.u;
  _maxV = maximum.v;
  return {1.0f / (_maxU - _minU), 1.0f / (_maxV - _minV)};
}

UVPair UVSet::Encode(UVPairF inverse, float u, float v) const {
  return {EncodeOne(u, _minU, inverse.u), EncodeOne(v, _minV, inverse.v)};
}

UVPairF UVSet::Decode(UVPair pair) const {
  const float scale = 1.0f / 65534.0f;
  return {_minU + float(pair.u + 32767) * scale * (_maxU - _minU),
          _minV + float(pair.v + 32767) * scale * (_maxV - _minV)};
}

UVPairF UVSet::Rescale(UVPairF minimum, UVPairF maximum) {
  const UVPairF inverse{1.0f / (maximum.u - minimum.u), 1.0f / (maximum.v - minimum.v)};
  if (minimum == GetMin() && maximum == GetMax())
    return inverse;
  UVSet target;
  target._minU = minimum.u;
  target._minV = minimum.v;
  if (_pairs.IsCompressed()) {
    const UVPairF uv = Decode(_pairs.Value());
    _pairs.SetValue(target.Encode(inverse, uv.u, uv.v));
  } else {
    for (int32_t i = 0; i < _pairs.Size(); i++) {
      const UVPairF uv = Get(i);
      _pairs.Set(i) = target.Encode(inverse, uv.u, uv.v);
    }
  }
  _minU = minimum.u;
  _minV = minimum.v;
  _maxU = maximum.u;
  _maxV = maximum.v;
  return inverse;
}

void UVSet::SetUniform(UVPairF uv, int32_t count) {
  _minU = uv.u;
  _minV = uv.v;
  _maxU = uv.u + 1e-6f;
  _maxV = uv.v + 1e-6f;
  _pairs.SetRun({-32767, -32767}, count);
}

void UVSet::SerializeBin(SerializeBinStream &f) {
  f.TransferValue(_minU);
  f.TransferValue(_minV);
  f.TransferValue(_maxU);
  f.TransferValue(_maxV);
  _pairs.SerializeBin(f, true);
}
