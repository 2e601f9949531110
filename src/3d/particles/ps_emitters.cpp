/*
 * Computes where a new particle starts and how fast it leaves for several emitter shapes: a point
 * with random, fixed, radial or conic directions, a rectangle and a sphere. The speed is scaled by
 * the strength code at the top, which uses a scheme when one is set and a constant otherwise. The
 * rectangle and the sphere also keep tables indexed like the positions of their located, so
 * insertions, removals and resizes must reach those tables and the strength scheme alike. Reading
 * rejects tables whose sizes disagree. Wireframe drawing of both shapes comes last.
 */
#include "vyx/3d/ps_emitters.h"

#include <algorithm>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_util.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using VXMISC::crtRand;

namespace
{
// A component in [-1, 1] from the 15-bit generator.
inline float randSigned()
{
	return 2.f * float(crtRand()) / 32767.f - 1.f;
}

// A random vector of the cube [-1, 1]^3, drawn x, y then z.
inline CVector randCube()
{
	// Three statements fix the order of the draws; as arguments of one call their order would be
	// unspecified and the same seed could give other vectors.
	const float x = randSigned();
	const float y = randSigned();
	const float z = randSigned();
	return CVector(x, y, z);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Strength

CPSModulatedEmitter::~CPSModulatedEmitter()
{
	delete _EmissionStrengthScheme;
}

// The constant counts only while no scheme is set, so the scheme is deleted here; otherwise
// getStrength would go on using it.
void CPSModulatedEmitter::setEmissionStrength(float strength)
{
	delete _EmissionStrengthScheme;
	_EmissionStrengthScheme = nullptr;
	_EmissionStrength = strength;
}

// The emitter takes ownership of the scheme, which its destructor deletes. A null scheme asserts
// and otherwise leaves the present strength as it is.
void CPSModulatedEmitter::setEmissionStrengthScheme(CPSAttribMaker<float>* scheme)
{
	vxassert(scheme);
	if (scheme)
		psReplaceScheme(_EmissionStrengthScheme, scheme, getModulatedOwner());
}

void CPSModulatedEmitter::serialEmissionStrength(VXMISC::IStream& f)
{
	// The flag goes first in the stream, because it tells the reader whether a scheme or a plain
	// float follows.
	bool useScheme = _EmissionStrengthScheme != nullptr;
	f.serial(useScheme);
	if (useScheme)
	{
		if (f.isReading())
		{
			// Reading starts from a null pointer, so the scheme held until now is freed first and
			// does not leak.
			delete _EmissionStrengthScheme;
			_EmissionStrengthScheme = nullptr;
		}
		serialScheme(f, _EmissionStrengthScheme);
	}
	else
		f.serial(_EmissionStrength);
}

float CPSModulatedEmitter::getStrength(uint32 index)
{
	return _EmissionStrengthScheme ? _EmissionStrengthScheme->get(getModulatedOwner(), index) : _EmissionStrength;
}

// Only a scheme with memory holds a value per element, so only such a scheme has to follow the
// insertions, removals and resizes of the located.
void CPSModulatedEmitter::newStrengthElement(const CPSEmitterState& info)
{
	if (_EmissionStrengthScheme && _EmissionStrengthScheme->hasMemory())
		_EmissionStrengthScheme->newElement(info);
}

void CPSModulatedEmitter::deleteStrengthElement(uint32 index)
{
	if (_EmissionStrengthScheme && _EmissionStrengthScheme->hasMemory())
		_EmissionStrengthScheme->deleteElement(index);
}

void CPSModulatedEmitter::resizeStrength(uint32 capacity)
{
	if (_EmissionStrengthScheme && _EmissionStrengthScheme->hasMemory())
	{
		// The scheme needs the number of live elements beside the new capacity; without an owner
		// there are none.
		CPSLocated* owner = getModulatedOwner();
		_EmissionStrengthScheme->resize(capacity, owner ? owner->getSize() : 0);
	}
}

// ---------------------------------------------------------------------------------------------
// Omni-directional

CPSEmitterOmni::CPSEmitterOmni()
{
	if (CParticleSystem::LoadNames)
		_Name = "EmitterOmni";
}

void CPSEmitterOmni::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSEmitter::serial(f);
	serialEmissionStrength(f);
}

void CPSEmitterOmni::emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed)
{
	vxassert(_EmittedType);
	// Each component runs from -1 to 0.998 in steps of 0.002: a draw of 1750 gives 750, then 250,
	// then 0.5. Normalizing leaves only the direction, so the strength alone sets the speed.
	const float x = float(crtRand() % 1000 - 500) / 500.f;
	const float y = float(crtRand() % 1000 - 500) / 500.f;
	const float z = float(crtRand() % 1000 - 500) / 500.f;
	CVector v(x, y, z);
	v.normalize();
	speed = getStrength(index) * v;
	pos = srcPos;
}

// ---------------------------------------------------------------------------------------------
// Directional, radial, conic

CPSEmitterDirectionnal::CPSEmitterDirectionnal()
{
	if (CParticleSystem::LoadNames)
		_Name = "DirectionnalEmitter";
}

void CPSEmitterDirectionnal::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSEmitter::serial(f);
	serialEmissionStrength(f);
	f.serial(_Dir);
}

void CPSEmitterDirectionnal::emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed)
{
	vxassert(_EmittedType);
	// _Dir is not normalized here, so its length multiplies the strength.
	speed = getStrength(index) * _Dir;
	pos = srcPos;
}

CPSRadialEmitter::CPSRadialEmitter()
{
	if (CParticleSystem::LoadNames)
		_Name = "RadialEmitter";
}

void CPSRadialEmitter::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSEmitterDirectionnal::serial(f);
}

void CPSRadialEmitter::emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed)
{
	vxassert(_EmittedType);
	CVector v = randCube();
	// Takes away the part of v along _Dir, which leaves a direction perpendicular to it; this
	// holds for a _Dir of length 1. With _Dir (0, 0, 1), v (0.3, 0.4, 0.5) becomes (0.3, 0.4, 0)
	// and normalizes to (0.6, 0.8, 0).
	v -= (v * _Dir) * _Dir;
	v.normalize();
	speed = getStrength(index) * v;
	pos = srcPos;
}

CPSEmitterConic::CPSEmitterConic()
{
	if (CParticleSystem::LoadNames)
		_Name = "EmitterConic";
}

void CPSEmitterConic::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSEmitterDirectionnal::serial(f);
	f.serial(_Radius);
}

void CPSEmitterConic::emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed)
{
	vxassert(_EmittedType);
	CVector v = randCube();
	v.normalize();
	// The random vector has length _Radius before its part along _Dir is removed, so the offset
	// from the axis is at most _Radius. Once _Dir of length 1 is added, _Radius is the tangent of
	// the widest half angle: 1 gives a cone of up to 45 degrees around _Dir.
	v *= _Radius;
	v -= (v * _Dir) * _Dir;
	v += _Dir;
	v.normalize();
	speed = getStrength(index) * v;
	pos = srcPos;
}

// ---------------------------------------------------------------------------------------------
// Rectangle

CPSEmitterRectangle::CPSEmitterRectangle()
{
	if (CParticleSystem::LoadNames)
		_Name = "EmitterRectangle";
}

void CPSEmitterRectangle::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSEmitter::serial(f);
	serialEmissionStrength(f);
	f.serial(_Basis, _Width, _Height, _Dir);
	// emit indexes all three tables with the index of the emitting element, so tables of unequal
	// length would be read out of range. The comparison with the located is possible only once
	// there is an owner.
	if (f.isReading() && (_Width.getSize() != _Basis.getSize() || _Height.getSize() != _Basis.getSize() ||
	                      (_Owner && _Basis.getSize() != _Owner->getSize())))
		throw VXMISC::EInvalidDataStream(f, "particle rectangle emitter tables do not match its located");
}

void CPSEmitterRectangle::emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed)
{
	const CPlaneBasis& basis = _Basis[index];
	// b is drawn before a, and swapping the lines would change the sequence for a given seed. Both
	// lie in [-1, 1): a draw of 8000 gives -0.5. Width and height are therefore half extents,
	// measured from the centre.
	const float b = float(crtRand() % 32000) / 16000.f - 1.f;
	const float a = float(crtRand() % 32000) / 16000.f - 1.f;
	pos = srcPos + (a * _Width[index]) * basis.X + (b * _Height[index]) * basis.Y;
	// _Dir is expressed in the rectangle's own basis, with z along the normal X ^ Y, so (0, 0, 1)
	// emits straight out of the plane however the rectangle is turned.
	speed = getStrength(index) * (_Dir.x * basis.X + _Dir.y * basis.Y + _Dir.z * (basis.X ^ basis.Y));
}

// The three tables grow together and must stay equally long. A new rectangle starts with half
// extents of 1.
void CPSEmitterRectangle::newOwnElement(const CPSEmitterState& info)
{
	newStrengthElement(info);
	_Basis.insert(CPlaneBasis(CVector(0, 0, 1)));
	_Width.insert(1.f);
	_Height.insert(1.f);
}

void CPSEmitterRectangle::deleteOwnElement(uint32 index)
{
	deleteStrengthElement(index);
	// The size of _Basis stands for the other two tables as well, since they are changed together.
	if (index < _Basis.getSize())
	{
		_Basis.remove(index);
		_Width.remove(index);
		_Height.remove(index);
	}
}

void CPSEmitterRectangle::resizeOwn(uint32 size)
{
	resizeStrength(size);
	_Basis.resize(size);
	_Width.resize(size);
	_Height.resize(size);
}

void CPSEmitterRectangle::setScale(uint32 index, const CVector& s)
{
	vxassert(index < _Width.getSize());
	if (index >= _Width.getSize())
		return;
	// The z component is dropped, as a rectangle has no depth; getScale gives 1 for it.
	_Width[index] = s.x;
	_Height[index] = s.y;
}

void CPSEmitterRectangle::setScale(uint32 index, float scale)
{
	vxassert(index < _Width.getSize());
	if (index >= _Width.getSize())
		return;
	_Width[index] = _Height[index] = scale;
}

CVector CPSEmitterRectangle::getScale(uint32 index) const
{
	vxassert(index < _Width.getSize());
	if (index >= _Width.getSize())
		return CVector(1, 1, 1);
	return CVector(_Width[index], _Height[index], 1.f);
}

// The position goes to the located's table and the axes to this emitter's basis, so the index must
// be valid in both. The K axis of the matrix is not kept: getMatrix and emit rebuild it as X ^ Y.
void CPSEmitterRectangle::setMatrix(uint32 index, const CMatrix& m)
{
	vxassert(_Owner && index < _Basis.getSize());
	if (!_Owner || index >= _Basis.getSize() || index >= _Owner->getSize())
		return;
	_Owner->getPos()[index] = m.getPos();
	_Basis[index].X = m.getI();
	_Basis[index].Y = m.getJ();
}

CMatrix CPSEmitterRectangle::getMatrix(uint32 index) const
{
	CMatrix m;
	vxassert(_Owner && index < _Basis.getSize());
	if (!_Owner || index >= _Basis.getSize() || index >= _Owner->getSize())
		return m;
	const CPlaneBasis& basis = _Basis[index];
	m.setRot(basis.X, basis.Y, basis.X ^ basis.Y, true);
	m.setPos(_Owner->getPos()[index]);
	return m;
}

// ---------------------------------------------------------------------------------------------
// Sphere

CPSSphericalEmitter::CPSSphericalEmitter()
{
	if (CParticleSystem::LoadNames)
		_Name = "spherical emitter";
}

void CPSSphericalEmitter::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSEmitter::serial(f);
	serialEmissionStrength(f);
	f.serial(_Radius);
	// A radius is read for each emitting element, so the table has to match the located in length.
	if (f.isReading() && _Owner && _Radius.getSize() != _Owner->getSize())
		throw VXMISC::EInvalidDataStream(f, "particle spherical emitter radii do not match its located");
}

void CPSSphericalEmitter::emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed)
{
	CVector u = randCube();
	u.normalize();
	// One unit vector serves for both results: the particle starts on the surface and leaves
	// straight away from the centre. A radius of 0 starts it at the centre, still with a
	// direction.
	pos = srcPos + _Radius[index] * u;
	speed = getStrength(index) * u;
}

void CPSSphericalEmitter::newOwnElement(const CPSEmitterState& info)
{
	newStrengthElement(info);
	_Radius.insert(1.f);
}

void CPSSphericalEmitter::deleteOwnElement(uint32 index)
{
	deleteStrengthElement(index);
	if (index < _Radius.getSize())
		_Radius.remove(index);
}

void CPSSphericalEmitter::resizeOwn(uint32 size)
{
	resizeStrength(size);
	_Radius.resize(size);
}

void CPSSphericalEmitter::setScale(uint32 index, float scale)
{
	vxassert(index < _Radius.getSize());
	if (index < _Radius.getSize())
		_Radius[index] = scale;
}

CVector CPSSphericalEmitter::getScale(uint32 index) const
{
	vxassert(index < _Radius.getSize());
	if (index >= _Radius.getSize())
		return CVector(1, 1, 1);
	return CVector(_Radius[index], _Radius[index], _Radius[index]);
}

// Only the position is used, since turning a sphere changes nothing; getMatrix accordingly returns
// no rotation.
void CPSSphericalEmitter::setMatrix(uint32 index, const CMatrix& m)
{
	vxassert(index < _Radius.getSize());
	if (!_Owner || index >= _Radius.getSize() || index >= _Owner->getSize())
		return;
	_Owner->getPos()[index] = m.getPos();
}

CMatrix CPSSphericalEmitter::getMatrix(uint32 index) const
{
	vxassert(index < _Radius.getSize());
	CMatrix m;
	m.identity();
	if (_Owner && index < _Radius.getSize() && index < _Owner->getSize())
		m.setPos(_Owner->getPos()[index]);
	return m;
}

} // namespace VX3D

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Editor display

void CPSEmitterRectangle::showTool()
{
	vxassert(_Owner);
	if (!_Owner || _Owner->getSize() == 0)
		return;
	IDriver* driver = getDriver();
	if (!driver)
		return;
	setupDriverModelMatrix();
	// The loop stops at the shortest table, so that no table is read past its end if their sizes
	// differ.
	const uint32 size = std::min({_Owner->getSize(), _Basis.getSize(), _Width.getSize(), _Height.getSize()});
	for (uint32 k = 0; k < size; ++k)
	{
		const CVector& c = _Owner->getPos()[k];
		const CVector& X = _Basis[k].X;
		const CVector& Y = _Basis[k].Y;
		const float w = _Width[k], h = _Height[k];
		CFontGenerator* fg = getFontGenerator();
		CFontManager* fm = getFontManager();
		if (fg && fm)
		{
			CMatrix basis;
			basis.setRot(X, Y, X ^ Y, false);
			basis.setPos(c);
			CPSUtil::displayBasis(driver, getLocalToWorldMatrix(), basis, 1.f, *fg, *fm);
			// displayBasis was given matrices of its own, so the model matrix is set again for the
			// quad, whose corners are in the located's coordinates.
			setupDriverModelMatrix();
		}
		// The corners follow the outline (++, +-, --, -+); another order would draw crossing
		// lines.
		CPSUtil::drawWireQuad(*driver, c + w * X + h * Y, c + w * X - h * Y, c - w * X - h * Y, c - w * X + h * Y,
		                      getToolColor(k));
	}
}

void CPSSphericalEmitter::showTool()
{
	if (!_Owner || _Owner->getSize() == 0)
		return;
	IDriver* driver = getDriver();
	if (!driver)
		return;
	setupDriverModelMatrix();
	const uint32 size = std::min(_Owner->getSize(), _Radius.getSize());
	for (uint32 k = 0; k < size; ++k)
		CPSUtil::drawWireSphere(*driver, _Radius[k], _Owner->getPos()[k], 5, getToolColor(k));
}

} // namespace VX3D
