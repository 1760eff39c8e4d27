// 3x3 orientation matrices and 4x3 transforms (orientation plus position). A matrix is stored
// column by column: aside, up, direction; element (row r, column c) is float 3c + r. Stored
// data and the network rely on this layout and on the rotation senses below. Plain values, no
// allocation, any thread.
#pragma once

#include "core/math/vector3.h"

class Matrix3 {
public:
  // The zero matrix.
  constexpr Matrix3() = default;
  constexpr Matrix3(const Vector3 &aside, const Vector3 &up, const Vector3 &direction)
      : _e{aside.x, aside.y, aside.z, up.x, up.y, up.z, direction.x, direction.y, direction.z} {}

  float Get(int row, int column) const { return _e[3 * column + row]; }
  void Set(int row, int column, float value) { _e[3 * column + row] = value; }
  // The nine floats in storage order.
  const float *Data() const { return _e; }

  Vector3 Column(int column) const {
    return {_e[3 * column], _e[3 * column + 1], _e[3 * column + 2]};
  }
  Vector3 Row(int row) const { return {_e[row], _e[3 + row], _e[6 + row]}; }
  void SetColumn(int column, const Vector3 &v);
  Vector3 Aside() const { return Column(0); }
  Vector3 Up() const { return Column(1); }
  Vector3 Direction() const { return Column(2); }
  void SetAside(const Vector3 &v) { SetColumn(0, v); }
  void SetUp(const Vector3 &v) { SetColumn(1, v); }
  void SetDirection(const Vector3 &v) { SetColumn(2, v); }

  // aside * v.x + up * v.y + direction * v.z.
  Vector3 operator*(const Vector3 &v) const;
  Matrix3 operator*(const Matrix3 &o) const;
  bool operator==(const Matrix3 &o) const;

  void SetIdentity();
  void SetZero();
  // Zero matrix with the three values on the diagonal.
  void SetDiagonal(float d0, float d1, float d2);

  Matrix3 &operator+=(const Matrix3 &o);
  Matrix3 &operator-=(const Matrix3 &o);
  Matrix3 operator+(const Matrix3 &o) const;
  Matrix3 operator-(const Matrix3 &o) const;
  Matrix3 &operator*=(float f);
  // Writes this times f into `result`.
  void MultiplyByFloat(float f, Matrix3 &result) const;

  void SetTranspose(const Matrix3 &o);
  void SetMultiply(const Matrix3 &a, const Matrix3 &b);
  float Determinant() const;
  // Sum of the squares of the nine elements / 3: the mean squared column length.
  float ScaleSquared() const;
  // mean = `ScaleSquared`; bound = largest squared column length plus twice the largest
  // absolute dot product of two different columns.
  void SquaredScaleBounds(float &mean, float &bound) const;
  float MaxSquaredScale() const;
  // True when the columns are orthogonal within 0.001 (relative to the first or second
  // column's length); `squaredLengths`, when given, receives the three squared column lengths.
  bool IsOrthogonal(Vector3 *squaredLengths = nullptr) const;

  // Orthonormal bases from two axes; the first axis named keeps its direction, the second is
  // straightened against it and the third is their cross product.
  void SetDirectionAndUp(const Vector3 &direction, const Vector3 &up);
  void SetUpAndDirection(const Vector3 &up, const Vector3 &direction);
  void SetDirectionAndAside(const Vector3 &direction, const Vector3 &aside);
  void SetUpAndAside(const Vector3 &up, const Vector3 &aside);
  // Direction wins; up is straightened against it.
  void Orthogonalize();
  // Scales so that the mean squared column length becomes s^2; a zero matrix stays zero.
  void SetScale(float s);

  // Rotations by an angle in radians. X: rows (1,0,0), (0,c,-s), (0,s,c). Y: rows (c,0,-s),
  // (0,1,0), (s,0,c), the opposite sense: a positive angle turns +Z towards -X. Z: rows
  // (c,-s,0), (s,c,0), (0,0,1).
  void SetRotationX(float angle);
  void SetRotationY(float angle);
  void SetRotationZ(float angle);
  // Rotation about the axis (normalised first; a near-zero axis is used as is).
  void SetRotationAxis(const Vector3 &axis, float angle);
  // The matrix that applied to w gives v x w.
  void SetCrossProductMatrix(const Vector3 &v);

  // Inverse of a matrix with mutually orthogonal rows: (i, j) = m(j, i) / |row j|^2.
  void SetInverseScaled(const Matrix3 &m);
  // Its transpose, for normals: (i, j) = m(i, j) / |row i|^2.
  void SetInverseTransposeScaled(const Matrix3 &m);
  // Any inverse: the orthogonal path when the rows are orthogonal within 1e-6, else
  // Gauss-Jordan with partial pivoting (a singular column is skipped; callers pass invertible
  // matrices).
  void SetInverseGeneral(const Matrix3 &m);

private:
  float _e[9] = {};
};
static_assert(sizeof(Matrix3) == 36, "nine floats, column by column");

// Orientation followed by position (twelve floats). Applied to a point: orientation * p +
// position; to a direction: orientation * v.
class Matrix4P {
public:
  constexpr Matrix4P() = default;
  constexpr Matrix4P(const Matrix3 &orientation, const Vector3 &position)
      : _orientation(orientation), _position(position) {}

  const Matrix3 &Orientation() const { return _orientation; }
  const Vector3 &Position() const { return _position; }
  void SetOrientation(const Matrix3 &m) { _orientation = m; }
  void SetPosition(const Vector3 &p) { _position = p; }

  Vector3 FastTransform(const Vector3 &point) const;
  Vector3 Rotate(const Vector3 &direction) const { return _orientation * direction; }
  // The transform that applies o first, then this.
  Matrix4P operator*(const Matrix4P &o) const;
  bool operator==(const Matrix4P &o) const;

  void SetIdentity();
  void SetZero();
  void SetTranslation(const Vector3 &position);
  // The three values on the orientation's diagonal, everything else 0.
  void SetDiagonal(float d0, float d1, float d2);
  // Orientation as `Matrix3::SetDirectionAndUp`, position zero.
  void SetDirectionAndUp(const Vector3 &direction, const Vector3 &up);
  void SetRotationX(float angle);
  void SetRotationY(float angle);
  void SetRotationZ(float angle);
  void Orthogonalize() { _orientation.Orthogonalize(); }

  // Element-wise over all twelve floats.
  Matrix4P &operator+=(const Matrix4P &o);
  Matrix4P &operator-=(const Matrix4P &o);
  Matrix4P operator+(const Matrix4P &o) const;
  Matrix4P operator-(const Matrix4P &o) const;
  // This += o * f.
  void AddMultiplied(const Matrix4P &o, float f);
  // This = o * f.
  void SetMultiplyByFloat(const Matrix4P &o, float f);

  // Inverses: the orientation as named, position = new orientation * -(m's position).
  // Rotation: transpose (rigid transforms); scaled: orthogonal axes with scale; general: any.
  void SetInverseRotation(const Matrix4P &m);
  void SetInverseScaled(const Matrix4P &m);
  void SetInverseGeneral(const Matrix4P &m);

  // True when all twelve floats are finite; reports nothing.
  bool IsFinite() const;

private:
  Matrix3 _orientation;
  Vector3 _position;
};
static_assert(sizeof(Matrix4P) == 48, "orientation then position, twelve floats");

inline constexpr Matrix3 Matrix3Zero{};
inline constexpr Matrix3 Matrix3Identity{AsideVector, UpVector, DirectionVector};
inline constexpr Matrix4P Matrix4PZero{};
inline constexpr Matrix4P Matrix4PIdentity{Matrix3Identity, ZeroVector};
