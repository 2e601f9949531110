/*
 * Implements time, vector, matrix, quaternion, box and bit-array arithmetic. Points are row
 * vectors multiplied from the left, so in A * B the matrix A acts first, and row 3 holds the
 * translation. Matrix3 carries identity flags beside its rows, and code that changes the rows has
 * to keep the flags true. decomp_affine builds on the rest: it splits a matrix into translation,
 * sign, rotation and stretch with double-precision helpers and returns them as Quat and Point3
 * values.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "host/max_types.h"

namespace
{
// One rate for the whole process; being atomic, it can be read and set from different threads
// without a lock.
std::atomic<int> FrameRate{30};
}

int GetFrameRate()
{
	return FrameRate.load();
}

void SetFrameRate(int fps)
{
	// Rates that do not divide TIME_TICKSPERSEC evenly are ignored, so a frame is a whole number
	// of ticks. The fps > 0 test must come first, since it also keeps the modulo from dividing by
	// zero.
	if (fps > 0 && TIME_TICKSPERSEC % fps == 0)
		FrameRate.store(fps);
}

Interval Interval::operator&(const Interval& o) const
{
	if (Empty() || o.Empty())
		return Interval();
	// Both ends are inclusive: 0..10 and 10..20 meet in 10..10, while 0..9 and 10..20 give s > e
	// and so the default Interval.
	TimeValue s = std::max(_Start, o._Start), e = std::min(_End, o._End);
	if (s > e)
		return Interval();
	return Interval(s, e);
}

Point3 Point3::Normalize() const
{
	float l = Length();
	// A zero vector has no direction and comes back unchanged instead of being divided by zero.
	return l == 0 ? *this : *this / l;
}

Matrix3::Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& r3)
{
	_M[0] = r0;
	_M[1] = r1;
	_M[2] = r2;
	_M[3] = r3;
	ValidateFlags();
}

void Matrix3::IdentityMatrix()
{
	_M[0] = Point3(1.f, 0.f, 0.f);
	_M[1] = Point3(0.f, 1.f, 0.f);
	_M[2] = Point3(0.f, 0.f, 1.f);
	_M[3] = Point3();
	_Flags = MAT_IDENT;
}

void Matrix3::Zero()
{
	for (Point3& r : _M)
		r = Point3();
	// A zero translation row is also the identity translation, so the position flag holds while
	// the other two do not.
	_Flags = POS_IDENT;
}

void Matrix3::SetRow(int i, const Point3& p)
{
	_M[i] = p;
	// A flag may be set only while its part really is identity. The new row is not inspected, so
	// the flag is dropped even if the values happen to be identity; ValidateFlags can restore it.
	_Flags &= i == 3 ? ~POS_IDENT : ~(ROT_IDENT | SCL_IDENT);
}

void Matrix3::SetTrans(const Point3& p)
{
	_M[3] = p;
	_Flags &= ~POS_IDENT;
}

void Matrix3::NoRot()
{
	_M[0] = Point3(1.f, 0.f, 0.f);
	_M[1] = Point3(0.f, 1.f, 0.f);
	_M[2] = Point3(0.f, 0.f, 1.f);
	_Flags |= ROT_IDENT | SCL_IDENT;
}

bool Matrix3::IsIdentity() const
{
	return Equals(Matrix3(), 0.f);
}

void Matrix3::ValidateFlags()
{
	// The comparisons are exact, so rounding noise leaves a flag clear. Rotation and scale share
	// one test and are set together.
	_Flags = 0;
	if (_M[3] == Point3())
		_Flags |= POS_IDENT;
	if (_M[0] == Point3(1.f, 0.f, 0.f) && _M[1] == Point3(0.f, 1.f, 0.f) && _M[2] == Point3(0.f, 0.f, 1.f))
		_Flags |= ROT_IDENT | SCL_IDENT;
}

float Matrix3::Determinant3() const
{
	return DotProd(_M[0], CrossProd(_M[1], _M[2]));
}

Matrix3 Matrix3::operator*(const Matrix3& o) const
{
	Matrix3 r(FALSE);
	// The upper three rows are directions and skip the translation of o; row 3 is a point and
	// takes it.
	for (int i = 0; i < 3; ++i)
		r._M[i] = VectorTransform(o, _M[i]);
	r._M[3] = _M[3] * o;
	// A part of the product is known to be identity only if it is identity in both factors.
	r._Flags = _Flags & o._Flags;
	return r;
}

Point3 operator*(const Point3& p, const Matrix3& m)
{
	return Point3(p.x * m[0].x + p.y * m[1].x + p.z * m[2].x + m[3].x,
	              p.x * m[0].y + p.y * m[1].y + p.z * m[2].y + m[3].y,
	              p.x * m[0].z + p.y * m[1].z + p.z * m[2].z + m[3].z);
}

Point3 VectorTransform(const Matrix3& m, const Point3& p)
{
	return Point3(p.x * m[0].x + p.y * m[1].x + p.z * m[2].x, p.x * m[0].y + p.y * m[1].y + p.z * m[2].y,
	              p.x * m[0].z + p.y * m[1].z + p.z * m[2].z);
}

void Matrix3::Invert()
{
	*this = Inverse(*this);
}

Matrix3 Inverse(const Matrix3& m)
{
	double a[3][3];
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			a[i][j] = m[i][j];
	double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
	             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
	Matrix3 r;
	if (det == 0)
		return r; // a singular matrix has no inverse; identity keeps callers finite
	double inv[3][3];
	inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
	inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
	inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
	inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
	inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
	inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
	inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
	inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
	inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
	for (int i = 0; i < 3; ++i)
		r[i] = Point3(inv[i][0], inv[i][1], inv[i][2]);
	Point3 t = m[3];
	// From p' = p * L + t follows p = p' * inverse(L) - t * inverse(L), so the inverted rows must
	// be in place before the translation is computed from them.
	r[3] = -VectorTransform(r, t);
	r.ValidateFlags();
	return r;
}

bool Matrix3::Equals(const Matrix3& o, float epsilon) const
{
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 3; ++j)
			if (std::fabs(_M[i][j] - o._M[i][j]) > epsilon)
				return false;
	return true;
}

Matrix3 TransMatrix(const Point3& p)
{
	Matrix3 m;
	m.SetTrans(p);
	return m;
}

Matrix3 ScaleMatrix(const Point3& s)
{
	Matrix3 m;
	m.SetRow(0, Point3(s.x, 0.f, 0.f));
	m.SetRow(1, Point3(0.f, s.y, 0.f));
	m.SetRow(2, Point3(0.f, 0.f, s.z));
	m.ClearIdentFlag(SCL_IDENT);
	return m;
}

Matrix3 RotateXMatrix(float a)
{
	float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
	return Matrix3(Point3(1.f, 0.f, 0.f), Point3(0.f, c, s), Point3(0.f, -s, c), Point3());
}

Matrix3 RotateYMatrix(float a)
{
	float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
	return Matrix3(Point3(c, 0.f, -s), Point3(0.f, 1.f, 0.f), Point3(s, 0.f, c), Point3());
}

Matrix3 RotateZMatrix(float a)
{
	float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
	// With row vectors a positive quarter turn takes x to y: a = pi/2 gives c = 0 and s = 1, so
	// (1,0,0) becomes row 0, which is (0,1,0).
	return Matrix3(Point3(c, s, 0.f), Point3(-s, c, 0.f), Point3(0.f, 0.f, 1.f), Point3());
}

void Matrix3::Translate(const Point3& p)
{
	SetTrans(_M[3] + p);
}

void Matrix3::RotateX(float a)
{
	*this = *this * RotateXMatrix(a);
}
void Matrix3::RotateY(float a)
{
	*this = *this * RotateYMatrix(a);
}
void Matrix3::RotateZ(float a)
{
	*this = *this * RotateZMatrix(a);
}

void Matrix3::Scale(const Point3& s, BOOL trans)
{
	// Scaling the columns equals multiplying by ScaleMatrix(s) on the right, so the scale acts
	// after the existing transform. The translation is scaled only when trans is set.
	for (int i = 0; i < 3; ++i)
		_M[i] = Point3(_M[i].x * s.x, _M[i].y * s.y, _M[i].z * s.z);
	if (trans)
		_M[3] = Point3(_M[3].x * s.x, _M[3].y * s.y, _M[3].z * s.z);
	_Flags &= ~SCL_IDENT;
}

void Matrix3::SetRotate(const Quat& q)
{
	// MakeMatrix overwrites all four rows and zeroes the translation, so row 3 is saved and put
	// back. Any scale in the old rows is lost.
	Point3 t = _M[3];
	q.MakeMatrix(*this);
	_M[3] = t;
	ValidateFlags();
}

// Rows of the rotation matrix of q, in the usual (column-vector) layout.
void Quat::MakeMatrix(Matrix3& m, bool) const
{
	double X = x, Y = y, Z = z, W = w;
	double n = X * X + Y * Y + Z * Z + W * W;
	// Dividing by the squared length lets a quaternion of any nonzero length work; a zero one
	// gives s = 0 and so the identity matrix.
	double s = n > 0 ? 2.0 / n : 0.0;
	double xx = X * X * s, yy = Y * Y * s, zz = Z * Z * s, xy = X * Y * s, xz = X * Z * s, yz = Y * Z * s,
	       wx = W * X * s, wy = W * Y * s, wz = W * Z * s;
	// A quarter turn about z has z = w = 0.7071, so zz = wz = 1 and the rows are (0,-1,0),
	// (1,0,0), (0,0,1), the transpose of RotateZMatrix(pi/2).
	m = Matrix3(Point3(1 - yy - zz, xy - wz, xz + wy), Point3(xy + wz, 1 - xx - zz, yz - wx),
	            Point3(xz - wy, yz + wx, 1 - xx - yy), Point3());
}

Quat::Quat(const Matrix3& m)
{
	double r[3][3];
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			r[i][j] = m[i][j];
	// The branches choose a component well away from zero, because s is four times that component
	// and divides the others. A half turn about x has the diagonal (1,-1,-1): tr = -1, s = 4, X =
	// 1 and W = 0. The rows must form a pure rotation, without scale or mirroring.
	double tr = r[0][0] + r[1][1] + r[2][2];
	double X, Y, Z, W;
	if (tr > 0)
	{
		double s = std::sqrt(tr + 1.0) * 2;
		W = 0.25 * s;
		X = (r[2][1] - r[1][2]) / s;
		Y = (r[0][2] - r[2][0]) / s;
		Z = (r[1][0] - r[0][1]) / s;
	}
	else if (r[0][0] > r[1][1] && r[0][0] > r[2][2])
	{
		double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
		W = (r[2][1] - r[1][2]) / s;
		X = 0.25 * s;
		Y = (r[0][1] + r[1][0]) / s;
		Z = (r[0][2] + r[2][0]) / s;
	}
	else if (r[1][1] > r[2][2])
	{
		double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
		W = (r[0][2] - r[2][0]) / s;
		X = (r[0][1] + r[1][0]) / s;
		Y = 0.25 * s;
		Z = (r[1][2] + r[2][1]) / s;
	}
	else
	{
		double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
		W = (r[1][0] - r[0][1]) / s;
		X = (r[0][2] + r[2][0]) / s;
		Y = (r[1][2] + r[2][1]) / s;
		Z = 0.25 * s;
	}
	x = float(X);
	y = float(Y);
	z = float(Z);
	w = float(W);
}

Quat Quat::Normalize() const
{
	float n = std::sqrt(x * x + y * y + z * z + w * w);
	return n == 0 ? Quat() : Quat(x / n, y / n, z / n, w / n);
}

Quat Quat::operator*(const Quat& o) const
{
	// With the layout used by MakeMatrix, the matrix of a * b is the matrix of a times that of b,
	// so for row vectors a acts first, as in Matrix3 products.
	return Quat(w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
	            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z);
}

AngAxis::AngAxis(const Quat& q)
{
	Quat n = q.Normalize();
	// Rounding can leave w slightly above 1, which would turn the root and acos into NaN, hence
	// the clamps. s is the sine of the half angle.
	double s = std::sqrt(std::max(0.0, 1.0 - double(n.w) * n.w));
	angle = float(2.0 * std::acos(std::clamp(double(n.w), -1.0, 1.0)));
	// Near a zero angle the axis is undefined, so z stands in for it.
	axis = s < 1e-9 ? Point3(0.f, 0.f, 1.f) : Point3(n.x / s, n.y / s, n.z / s);
}

Quat QFromAngAxis(float angle, const Point3& axis)
{
	// The axis may have any nonzero length. The quaternion holds the half angle, so a quarter turn
	// stores the sine and cosine of 45 degrees.
	Point3 a = axis.Normalize();
	double h = double(angle) / 2, s = std::sin(h);
	return Quat(float(a.x * s), float(a.y * s), float(a.z * s), float(std::cos(h)));
}

namespace
{
using M3 = std::array<std::array<double, 3>, 3>;

M3 mul(const M3& a, const M3& b)
{
	M3 r{};
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			for (int k = 0; k < 3; ++k)
				r[i][j] += a[i][k] * b[k][j];
	return r;
}

M3 transpose(const M3& a)
{
	M3 r{};
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			r[i][j] = a[j][i];
	return r;
}

double det(const M3& a)
{
	return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
	       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

bool inverse(const M3& a, M3& r)
{
	double d = det(a);
	if (std::fabs(d) < 1e-300)
		return false;
	// r is written only on success. It must be a different matrix from a, whose elements are still
	// being read while r is filled.
	r[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / d;
	r[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / d;
	r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / d;
	r[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / d;
	r[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / d;
	r[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / d;
	r[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / d;
	r[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / d;
	r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / d;
	return true;
}

// Eigen decomposition of a symmetric matrix by Jacobi rotations: s = v * diag(e) * v^T.
void jacobi(M3 s, M3& v, double e[3])
{
	// s is a by-value working copy that is driven towards diagonal form while v gathers the
	// rotations. Column i of v belongs to e[i], and the eigenvalues come out unsorted.
	v = M3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
	for (int sweep = 0; sweep < 50; ++sweep)
	{
		double off = std::fabs(s[0][1]) + std::fabs(s[0][2]) + std::fabs(s[1][2]);
		if (off < 1e-15)
			break;
		for (int p = 0; p < 2; ++p)
			for (int q = p + 1; q < 3; ++q)
			{
				if (std::fabs(s[p][q]) < 1e-300)
					continue;
				// Taking the smaller root for the tangent keeps each turn within 45 degrees while
				// it zeroes s[p][q]. For the block 2,1 / 1,2: theta = 0, t = 1, c = sn = 0.7071,
				// which leaves 1 and 3 on the diagonal.
				double theta = (s[q][q] - s[p][p]) / (2 * s[p][q]);
				double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
				double c = 1 / std::sqrt(t * t + 1), sn = t * c;
				M3 j{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
				j[p][p] = c;
				j[q][q] = c;
				j[p][q] = sn;
				j[q][p] = -sn;
				s = mul(transpose(j), mul(s, j));
				v = mul(v, j);
			}
	}
	for (int i = 0; i < 3; ++i)
		e[i] = s[i][i];
}

// The rotation of a matrix flattened along one axis or more (no inverse): a = q * s, from the
// eigenvectors v of a^T a, u = a v / sigma completed into a right-handed basis, q = u v^T.
M3 flattenedRotation(const M3& a)
{
	M3 v;
	double e[3];
	jacobi(mul(transpose(a), a), v, e);
	double sigma[3], largest = 0;
	// Singular values are the roots of the eigenvalues of a^T a. Rounding can push a zero
	// eigenvalue slightly negative, so it is clamped before the root.
	for (int i = 0; i < 3; ++i)
		largest = std::max(largest, sigma[i] = std::sqrt(std::max(0.0, e[i])));
	// Column i of u, as a vector.
	M3 u{};
	bool kept[3];
	int rank = 0;
	for (int i = 0; i < 3; ++i)
	{
		// The limit is relative to the largest value, so it works at any scale. Double rounding of
		// about 1e-16 in a^T a grows to about 1e-8 after the root, which stays below it. Dropped
		// columns must not be divided by their sigma.
		kept[i] = sigma[i] > largest * 1e-7;
		if (!kept[i])
			continue;
		++rank;
		for (int r = 0; r < 3; ++r)
			u[i][r] = (a[r][0] * v[0][i] + a[r][1] * v[1][i] + a[r][2] * v[2][i]) / sigma[i];
	}
	if (rank == 0)
		return M3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
	auto cross = [](const std::array<double, 3>& x, const std::array<double, 3>& y)
	{
		std::array<double, 3> c = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
		const double n = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
		for (double& t : c)
			t /= n;
		return c;
	};
	if (rank == 1)
	{
		const int i = kept[0] ? 0 : kept[1] ? 1 : 2, j = (i + 1) % 3;
		// Any unit vector across u_i.
		const std::array<double, 3>& w = u[i];
		// If |w[0]| is at least 0.6, the y part of w is at most 0.8, so the chosen axis is never
		// parallel to w and the cross product has a length to divide by.
		const std::array<double, 3> axis =
		    std::fabs(w[0]) < 0.6 ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 1, 0};
		u[j] = cross(axis, w);
		kept[j] = true;
	}
	// The last column closes a right-handed basis, as v's is (v is a product of rotations).
	const int k = !kept[0] ? 0 : !kept[1] ? 1 : 2;
	// The cyclic order k+1, k+2 is what makes the determinant +1. For diag(2,3,0), u[0] is x, u[1]
	// is y and u[2] becomes z, so the resulting rotation is the identity.
	u[k] = cross(u[(k + 1) % 3], u[(k + 2) % 3]);
	// u holds the columns as rows.
	return mul(transpose(u), transpose(v));
}

Quat quatOfRows(const M3& r)
{
	Matrix3 m(Point3(r[0][0], r[0][1], r[0][2]), Point3(r[1][0], r[1][1], r[1][2]), Point3(r[2][0], r[2][1], r[2][2]),
	          Point3());
	return Quat(m).Normalize();
}
} // namespace

void decomp_affine(const Matrix3& m, AffineParts* parts)
{
	if (!parts)
		return;
	parts->t = m.GetTrans();
	// Column form of the linear part: a = m^T.
	M3 a{};
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			a[i][j] = m[j][i];
	double d = det(a);
	// Negating a 3x3 matrix flips the sign of its determinant, so a mirroring matrix becomes a
	// rotation with stretch once f holds the -1. Scaling by (-1,1,1) gives f = -1, a half turn
	// about x and k = (1,1,1).
	parts->f = d < 0 ? -1.f : 1.f;
	M3 signedA = a;
	if (d < 0)
		for (auto& row : signedA)
			for (double& v : row)
				v = -v;
	// Polar decomposition signedA = q * s, q a rotation, s symmetric.
	M3 q = signedA;
	M3 unused;
	// Only the result of the test matters here: the iteration below needs an inverse at each step,
	// which a singular matrix does not have.
	if (!inverse(signedA, unused))
		q = flattenedRotation(signedA);
	else
		for (int it = 0; it < 100; ++it)
		{
			M3 inv;
			if (!inverse(q, inv))
				break;
			M3 invT = transpose(inv);
			M3 next{};
			double change = 0;
			for (int i = 0; i < 3; ++i)
				for (int j = 0; j < 3; ++j)
				{
					// Averaging with the inverse transpose pulls the stretch factors towards 1 and
					// leaves the rotation: a factor of 2 goes to 1.25, 1.025, then 1.0003.
					next[i][j] = 0.5 * (q[i][j] + invT[i][j]);
					change += std::fabs(next[i][j] - q[i][j]);
				}
			q = next;
			if (change < 1e-14)
				break;
		}
	// As q is orthogonal, its transpose undoes the rotation and leaves the symmetric stretch. The
	// linear part in column form is then f * q * v * diag(k) * v^T.
	M3 s = mul(transpose(q), signedA);
	M3 v;
	double e[3];
	jacobi(s, v, e);
	// A host rotation matrix is the transpose (row form) of the column-form rotation.
	parts->q = quatOfRows(transpose(q));
	parts->u = quatOfRows(transpose(v));
	// k keeps the order of the columns of v, so u and k are only meaningful together.
	parts->k = Point3(e[0], e[1], e[2]);
}

void Box3::Init()
{
	// The box starts inside out, so the first point added sets both corners: (1,2,3) becomes pmin
	// and pmax at once. A box that received no point keeps pmin above pmax.
	pmin = Point3(1e30f, 1e30f, 1e30f);
	pmax = Point3(-1e30f, -1e30f, -1e30f);
}

Box3& Box3::operator+=(const Point3& p)
{
	pmin = Point3(std::min(pmin.x, p.x), std::min(pmin.y, p.y), std::min(pmin.z, p.z));
	pmax = Point3(std::max(pmax.x, p.x), std::max(pmax.y, p.y), std::max(pmax.z, p.z));
	return *this;
}

void BitArray::SetSize(int n, int save)
{
	if (n < 0)
		n = 0;
	// Without save all bits end up clear, even if the size does not change. With save the
	// surviving bits stay and added ones start clear.
	if (!save)
		_Bits.assign(size_t(n), false);
	else
		_Bits.resize(size_t(n), false);
}

void BitArray::SetAll()
{
	std::fill(_Bits.begin(), _Bits.end(), true);
}

void BitArray::ClearAll()
{
	std::fill(_Bits.begin(), _Bits.end(), false);
}

int BitArray::NumberSet() const
{
	return int(std::count(_Bits.begin(), _Bits.end(), true));
}

BitArray BitArray::operator~() const
{
	BitArray r = *this;
	r._Bits.flip();
	return r;
}

BitArray& BitArray::operator|=(const BitArray& o)
{
	// Bits beyond the end of the shorter array keep their value, and the size does not change.
	for (int i = 0; i < GetSize() && i < o.GetSize(); ++i)
		if (o[i])
			Set(i);
	return *this;
}

BitArray& BitArray::operator&=(const BitArray& o)
{
	for (int i = 0; i < GetSize(); ++i)
		if (!o[i])
			Clear(i);
	return *this;
}

BitArray& BitArray::operator^=(const BitArray& o)
{
	for (int i = 0; i < GetSize() && i < o.GetSize(); ++i)
		if (o[i])
			Set(i, !(*this)[i]);
	return *this;
}

void BitArray::DeleteSet(const BitArray& del)
{
	std::vector<bool> kept;
	kept.reserve(_Bits.size());
	// Survivors move down to close the gaps: 1,0,1,1 with only index 1 marked in del becomes
	// 1,1,1. Arrays that run parallel to this one need the same deletion to stay aligned.
	for (int i = 0; i < GetSize(); ++i)
		if (!del[i])
			kept.push_back(_Bits[size_t(i)]);
	_Bits = std::move(kept);
}
