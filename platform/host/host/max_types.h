// Host stand-in: the modelling host's value types. Row vectors: a point transforms as p * M,
// rows 0 to 2 of a Matrix3 are the images of the axes and row 3 the translation.
#ifndef VX_HOST_MAX_TYPES_H
#define VX_HOST_MAX_TYPES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Supplies the value types that the mesh and mode headers build on, with short operations inline
// and longer ones declared for export. Time is counted in integer ticks, and Interval expresses
// validity as a closed range of them. Transforms centre on Matrix3, which carries identity flags
// beside its rows; Quat converts from and to it, and decomp_affine splits one into AffineParts.
// The containers wrap std::vector behind int counts. Range handling differs: BitArray checks its
// indexes, while the subscripts of Point3, Matrix3, Quat and Tab leave that to the caller.
#define VXHOST_API __attribute__((visibility("default")))

using TimeValue = int;
using DWORD_t = unsigned int;
using ULONG = unsigned long;
using SClass_ID = ULONG;
using BOOL = int;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Time: 4800 ticks a second, 30 frames of 160 ticks by default.
constexpr int TIME_TICKSPERSEC = 4800;
// The bit pattern wraps to the smallest int, so both infinities are ordinary values that compare
// correctly with other times. Adding to or subtracting from them can overflow.
constexpr TimeValue TIME_NegInfinity = TimeValue(0x80000000);
constexpr TimeValue TIME_PosInfinity = TimeValue(0x7fffffff);
inline int GetTicksPerFrame();
VXHOST_API int GetFrameRate();
VXHOST_API void SetFrameRate(int fps);
inline int GetTicksPerFrame()
{
	// Integer division: 30 frames a second gives 160 ticks, while 29 gives 165 and drops the
	// remainder. The rate is read on each call, so a result kept across SetFrameRate goes stale.
	// The rate must not be zero.
	return TIME_TICKSPERSEC / GetFrameRate();
}

class VXHOST_API Interval
{
public:
	constexpr Interval() : _Start(TIME_NegInfinity + 1), _End(TIME_NegInfinity + 1) {} // empty
	// The ends are stored as given, without sorting. A reversed pair such as (10, 5) contains no
	// time, yet Empty() is false for it, because emptiness is one particular pair of values.
	constexpr Interval(TimeValue s, TimeValue e) : _Start(s), _End(e) {}
	TimeValue Start() const { return _Start; }
	TimeValue End() const { return _End; }
	void Set(TimeValue s, TimeValue e)
	{
		_Start = s;
		_End = e;
	}
	void SetEmpty() { _Start = _End = TIME_NegInfinity + 1; }
	void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
	void SetInstant(TimeValue t) { Set(t, t); }
	bool Empty() const { return _Start == TIME_NegInfinity + 1 && _End == TIME_NegInfinity + 1; }
	// Both ends are included. The Empty() test is needed because the pair that marks emptiness
	// would otherwise contain its own tick, TIME_NegInfinity + 1.
	bool InInterval(TimeValue t) const { return !Empty() && t >= _Start && t <= _End; }
	Interval operator&(const Interval& o) const;
	Interval& operator&=(const Interval& o) { return *this = *this & o; }
	bool operator==(const Interval& o) const { return _Start == o._Start && _End == o._End; }
	bool operator!=(const Interval& o) const { return !(*this == o); }

private:
	TimeValue _Start, _End;
};
// Constant-initialised: exported data must never wait for a constructor (copy relocations).
constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
// The same pair that a default Interval and SetEmpty produce and Empty() looks for; all of these
// must stay in step.
constexpr Interval NEVER(TIME_NegInfinity + 1, TIME_NegInfinity + 1);

class Class_ID
{
public:
	constexpr Class_ID() : _A(0xffffffff), _B(0xffffffff) {}
	// ULONG is 64 bits wide on LP64 platforms, so the mask keeps 32-bit ids comparable: a part
	// passed as -1 becomes 0xffffffff and equals the default id's part.
	constexpr Class_ID(ULONG a, ULONG b) : _A(a & 0xffffffff), _B(b & 0xffffffff) {}
	constexpr ULONG PartA() const { return _A; }
	constexpr ULONG PartB() const { return _B; }
	constexpr bool operator==(const Class_ID& o) const { return _A == o._A && _B == o._B; }
	constexpr bool operator!=(const Class_ID& o) const { return !(*this == o); }
	// Orders by the first part, then by the second, which agrees with operator== and lets ids be
	// keys of ordered containers.
	constexpr bool operator<(const Class_ID& o) const { return _A < o._A || (_A == o._A && _B < o._B); }

private:
	ULONG _A, _B;
};

// Super class ids the system compares.
constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x2;
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
constexpr SClass_ID SHAPE_CLASS_ID = 0x40;
constexpr SClass_ID HELPER_CLASS_ID = 0x50;
constexpr SClass_ID MATERIAL_CLASS_ID = 0xc00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0xc10;
constexpr SClass_ID OSM_CLASS_ID = 0x810;
constexpr SClass_ID UTILITY_CLASS_ID = 0x1020;
constexpr SClass_ID CTRL_FLOAT_CLASS_ID = 0x9003;
constexpr SClass_ID REF_TARGET_CLASS_ID = 0x300;

constexpr Class_ID triObjectClassID(9, 0);
constexpr Class_ID defObjectClassID(0x10000, 0); // plain geometry stored as a mesh
constexpr Class_ID derivObjClassID(0x3, 0);
constexpr Class_ID DMTL_CLASS_ID(2, 0);
constexpr Class_ID MULTI_CLASS_ID(0x200, 0);
constexpr Class_ID Class_ID_BITMAP(0x240, 0);
// Equal to PartA() of Class_ID_BITMAP, for comparisons against a bare number; the two values have
// to change together.
constexpr ULONG BMTEX_CLASS_ID = 0x240;
constexpr Class_ID splineShapeClassID(0x0a, 0);
constexpr Class_ID dummyClassID(0x876234, 0);

class VXHOST_API Point3
{
public:
	// The declaration order matters: operator[] steps from x to reach y and z, so index 0 is x and
	// 2 is z. The index is not checked and must be 0 to 2.
	float x = 0, y = 0, z = 0;
	constexpr Point3() = default;
	// Double parameters let float expressions, double values and integer constants all be used in
	// braces without a narrowing error; the values are then cut to float.
	constexpr Point3(double X, double Y, double Z) : x(float(X)), y(float(Y)), z(float(Z)) {}
	float& operator[](int i) { return (&x)[i]; }
	const float& operator[](int i) const { return (&x)[i]; }
	Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
	Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
	Point3 operator-() const { return {-x, -y, -z}; }
	Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
	Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
	Point3& operator+=(const Point3& o) { return *this = *this + o; }
	Point3& operator-=(const Point3& o) { return *this = *this - o; }
	Point3& operator*=(float f) { return *this = *this * f; }
	// Exact comparison without tolerance: results that differ by rounding are unequal, and a point
	// holding a NaN is unequal even to itself.
	bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
	bool operator!=(const Point3& o) const { return !(*this == o); }
	float Length() const { return std::sqrt(x * x + y * y + z * z); }
	// Saves the square root where lengths are only compared with each other or with a squared
	// limit.
	float LengthSquared() const { return x * x + y * y + z * z; }
	Point3 Normalize() const;
};
inline Point3 operator*(float f, const Point3& p)
{
	return p * f;
}
inline float DotProd(const Point3& a, const Point3& b)
{
	return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Point3 CrossProd(const Point3& a, const Point3& b)
{
	// The order of the operands sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
	// swapping them gives (0, 0, -1).
	return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Point3 Normalize(const Point3& p)
{
	return p.Normalize();
}
inline float Length(const Point3& p)
{
	return p.Length();
}
using UVVert = Point3;
using VertColor = Point3;

class Point2
{
public:
	float x = 0, y = 0;
	Point2() = default;
	Point2(double X, double Y) : x(float(X)), y(float(Y)) {}
};

class IPoint2
{
public:
	int x = 0, y = 0;
	constexpr IPoint2() = default;
	constexpr IPoint2(int X, int Y) : x(X), y(Y) {}
	IPoint2 operator+(const IPoint2& o) const { return {x + o.x, y + o.y}; }
	IPoint2 operator-(const IPoint2& o) const { return {x - o.x, y - o.y}; }
	bool operator==(const IPoint2& o) const { return x == o.x && y == o.y; }
	bool operator!=(const IPoint2& o) const { return !(*this == o); }
};

// A half line: its origin and its direction.
class Ray
{
public:
	Point3 p, dir;
};

class Color
{
public:
	float r = 0, g = 0, b = 0;
	Color() = default;
	Color(float R, float G, float B) : r(R), g(G), b(B) {}
	explicit Color(const Point3& p) : r(p.x), g(p.y), b(p.z) {}
	// Implicit in this direction only, so a Color can be passed where a Point3 is expected, while
	// turning a Point3 into a Color has to be spelled out.
	operator Point3() const { return {r, g, b}; }
	bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
};

class AColor
{
public:
	float r = 0, g = 0, b = 0, a = 1;
	AColor() = default;
	AColor(float R, float G, float B, float A = 1.f) : r(R), g(G), b(B), a(A) {}
};

// Identity flags of a Matrix3: the parts known to be identity.
constexpr unsigned POS_IDENT = 1, ROT_IDENT = 2, SCL_IDENT = 4, MAT_IDENT = POS_IDENT | ROT_IDENT | SCL_IDENT;

class Quat;

class VXHOST_API Matrix3
{
public:
	Matrix3() { IdentityMatrix(); }
	explicit Matrix3(BOOL init)
	{
		if (init)
			IdentityMatrix();
		else
			Zero();
	}
	Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& r3);
	void IdentityMatrix();
	void Zero();
	// Writing through this reference does not touch _Flags. After changing a row this way, clear
	// the flags that no longer hold, such as POS_IDENT for row 3, or the matrix still claims to be
	// identity there.
	Point3& operator[](int i) { return _M[i]; }
	const Point3& operator[](int i) const { return _M[i]; }
	Point3 GetRow(int i) const { return _M[i]; }
	void SetRow(int i, const Point3& p);
	Point3 GetTrans() const { return _M[3]; }
	void SetTrans(const Point3& p);
	void NoTrans() { SetTrans(Point3()); }
	void NoRot();
	unsigned GetIdentFlags() const { return _Flags; }
	void SetIdentFlags(unsigned f) { _Flags = f; }
	// Clears only the named parts: from MAT_IDENT (7), clearing POS_IDENT (1) leaves 6, rotation
	// and scale still marked as identity.
	void ClearIdentFlag(unsigned f) { _Flags &= ~f; }
	bool IsIdentity() const;
	void ValidateFlags();
	void Invert();
	void Translate(const Point3& p);
	void RotateX(float angle);
	void RotateY(float angle);
	void RotateZ(float angle);
	void Scale(const Point3& s, BOOL trans = FALSE);
	void SetRotate(const Quat& q);
	Matrix3 operator*(const Matrix3& o) const;
	// With row vectors the right operand acts last, so this appends o after the transform already
	// held; swapping the operands generally gives a different result.
	Matrix3& operator*=(const Matrix3& o) { return *this = *this * o; }
	bool Equals(const Matrix3& o, float epsilon = 1e-6f) const;
	float Determinant3() const;

private:
	Point3 _M[4];
	// The rows start as zero points while this starts as identity, so the initialisers alone do
	// not agree. A constructor has to bring rows and flags into step.
	unsigned _Flags = MAT_IDENT;
};
VXHOST_API Matrix3 Inverse(const Matrix3& m);
VXHOST_API Point3 operator*(const Point3& p, const Matrix3& m);
VXHOST_API Point3 VectorTransform(const Matrix3& m, const Point3& p);
VXHOST_API Matrix3 TransMatrix(const Point3& p);
VXHOST_API Matrix3 ScaleMatrix(const Point3& s);
VXHOST_API Matrix3 RotateXMatrix(float angle);
VXHOST_API Matrix3 RotateYMatrix(float angle);
VXHOST_API Matrix3 RotateZMatrix(float angle);

class VXHOST_API Quat
{
public:
	float x = 0, y = 0, z = 0, w = 1;
	Quat() = default;
	Quat(float X, float Y, float Z, float W) : x(X), y(Y), z(Z), w(W) {}
	explicit Quat(const Matrix3& m); // the rotation of the matrix's upper 3x3 (orthonormal)
	void Identity() { x = y = z = 0, w = 1; }
	// Accepts w of -1 as well, since q and -q are the same rotation. operator== compares the
	// components and does treat those two as different.
	bool IsIdentity() const { return x == 0 && y == 0 && z == 0 && (w == 1 || w == -1); }
	void MakeMatrix(Matrix3& m, bool flag = false) const;
	// Undoes the rotation only for a unit quaternion; normalize first if the length may have
	// drifted.
	Quat Conjugate() const { return {-x, -y, -z, w}; }
	Quat Normalize() const;
	Quat operator*(const Quat& o) const;
	bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
	float& operator[](int i) { return (&x)[i]; }
};

class VXHOST_API AngAxis
{
public:
	// A zero angle rotates nothing about whichever axis, but the default still gives a usable unit
	// axis. The constructor from an axis stores it without normalizing.
	Point3 axis{0, 0, 1};
	float angle = 0;
	AngAxis() = default;
	AngAxis(const Point3& a, float an) : axis(a), angle(an) {}
	explicit AngAxis(const Quat& q);
};
VXHOST_API Quat QFromAngAxis(float angle, const Point3& axis);

class ScaleValue
{
public:
	Point3 s{1, 1, 1};
	Quat q;
	ScaleValue() = default;
	// Not explicit, so a plain Point3 converts to a scale along the unrotated axes.
	ScaleValue(const Point3& scale, const Quat& orient = Quat()) : s(scale), q(orient) {}
};

// Affine decomposition: M = K(u) * F * R(q) * T(t) in row order, with stretch k along the axes of
// u, f the determinant's sign.
struct AffineParts
{
	Point3 t;
	Quat q;
	Quat u;
	// Starts at zero, unlike ScaleValue::s, so a default AffineParts is not the identity until it
	// has been filled.
	Point3 k;
	float f = 1;
};
VXHOST_API void decomp_affine(const Matrix3& m, AffineParts* parts);

class VXHOST_API Box3
{
public:
	Point3 pmin, pmax;
	Box3() { Init(); }
	Box3(const Point3& a, const Point3& b) : pmin(a), pmax(b) {}
	void Init();
	// Only x is examined, so an empty box has to be encoded with pmin.x above pmax.x. A box that
	// is flat in x, with both equal, is not empty. Center() means nothing for an empty box, so
	// test this first.
	bool IsEmpty() const { return pmin.x > pmax.x; }
	Box3& operator+=(const Point3& p);
	Point3 Min() const { return pmin; }
	Point3 Max() const { return pmax; }
	Point3 Center() const { return (pmin + pmax) * 0.5f; }
};

// A bit per element, as the host keeps selections.
class ISave;
class ILoad;
class VXHOST_API BitArray
{
public:
	BitArray() = default;
	explicit BitArray(int n) : _Bits(size_t(n > 0 ? n : 0), false) {}
	int GetSize() const { return int(_Bits.size()); }
	void SetSize(int n, int save = 0);
	void Set(int i) { setBit(i, true); }
	void Set(int i, int v) { setBit(i, v != 0); }
	void Clear(int i) { setBit(i, false); }
	void SetAll();
	void ClearAll();
	int operator[](int i) const { return i >= 0 && i < GetSize() && _Bits[size_t(i)]; }
	int NumberSet() const;
	// The size counts too: two arrays with no bit set are unequal when their sizes differ.
	bool operator==(const BitArray& o) const { return _Bits == o._Bits; }
	bool operator!=(const BitArray& o) const { return !(*this == o); }
	// Bitwise forms over the common size; bits past the other array's size are taken as clear.
	BitArray operator~() const;
	BitArray& operator|=(const BitArray& o);
	BitArray& operator&=(const BitArray& o);
	BitArray& operator^=(const BitArray& o);
	// Removes the bits whose index is set in del, the later bits moving down.
	void DeleteSet(const BitArray& del);
	// The bits in the caller's chunk: their count (int32), then the bytes, low bit first. Load
	// refuses (IO_ERROR, the bits unchanged) a count the chunk does not hold.
	int Save(ISave* isave) const;
	int Load(ILoad* iload);

private:
	void setBit(int i, bool v)
	{
		// An index outside the array is ignored and never grows it, so call SetSize before setting
		// bits past the end. Reading such an index gives 0.
		if (i >= 0 && i < GetSize())
			_Bits[size_t(i)] = v;
	}
	std::vector<bool> _Bits;
};

// The SDK's table: a growable array of plain elements.
template <class T> class Tab
{
public:
	int Count() const { return int(_Items.size()); }
	// Appends n elements from items; returns the index of the first.
	int Append(int n, const T* items)
	{
		int at = Count();
		// items must not point into this same table, because the vector may move its storage while
		// inserting.
		if (n > 0 && items)
			_Items.insert(_Items.end(), items, items + n);
		return at;
	}
	// Deletes n elements from start; returns the count left.
	int Delete(int start, int n)
	{
		// The end is clamped to the count: with 5 elements, Delete(3, 10) removes the last two and
		// returns 3. A start outside the table removes nothing.
		if (start >= 0 && n > 0 && start < Count())
			_Items.erase(_Items.begin() + start, _Items.begin() + std::min(Count(), start + n));
		return Count();
	}
	// Keeps the leading elements and value-initialises added ones, so plain numbers start at zero;
	// a negative n empties the table.
	void SetCount(int n) { _Items.resize(size_t(n > 0 ? n : 0)); }
	void ZeroCount() { _Items.clear(); }
	// The templated twins of SetCount and Delete, and the release of the storage.
	void TBSetCount(int n) { SetCount(n); }
	int TBDelete(int start, int n) { return Delete(start, n); }
	int Insert(int at, int n, const T* items)
	{
		// A position outside the table is moved to the nearest end, so inserting at 9 into 4
		// elements appends, and the return value is 4, the place really used.
		at = std::clamp(at, 0, Count());
		if (n > 0 && items)
			_Items.insert(_Items.begin() + at, items, items + n);
		return at;
	}
	// Reserves capacity only and leaves Count() unchanged; SetCount is the call that creates
	// elements.
	void Resize(int n) { _Items.reserve(size_t(n > 0 ? n : 0)); }
	void Shrink() { _Items.shrink_to_fit(); }
	void zfree()
	{
		_Items.clear();
		// clear() alone keeps the capacity, as ZeroCount does; this asks the vector to give the
		// memory back.
		_Items.shrink_to_fit();
	}
	// Gives null for an index outside the table, where operator[] checks nothing. The pointer is
	// lost once the table grows past its capacity.
	T* Addr(int i) { return i >= 0 && i < Count() ? &_Items[size_t(i)] : nullptr; }
	T& operator[](int i) { return _Items[size_t(i)]; }
	const T& operator[](int i) const { return _Items[size_t(i)]; }
	bool operator==(const Tab& o) const { return _Items == o._Items; }

private:
	std::vector<T> _Items;
};

using MSTR = std::string;
using TSTR = std::string;

#endif
