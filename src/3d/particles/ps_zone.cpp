// The collision zones: the base's targets and records, and the five shapes.
#include "vyx/3d/ps_zone.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_util.h"

namespace VX3D
{

namespace
{
// Flat shapes accept a crossing within this much on either side of the surface.
constexpr float FlatTolerance = 0.5f * CPSZone::CollisionEpsilon;

// Mirrors v at the plane with normal n, which must have unit length. The sign of n does not
// matter: v = (1, 0, -2) with n = (0, 0, 1) or (0, 0, -1) gives (1, 0, 2).
CVector reflect(const CVector& v, const CVector& n)
{
	return v - (2.f * (v * n)) * n;
}

// The per-instance values the sphere and the disc share with the editor.
void setRadius(CPSAttrib<CRadiusPair>& radius, uint32 index, float r)
{
	vxassert(index < radius.getSize());
	if (index < radius.getSize())
		radius[index] = CRadiusPair{r, r * r};
}

CVector getRadiusScale(const CPSAttrib<CRadiusPair>& radius, uint32 index)
{
	vxassert(index < radius.getSize());
	// An index out of range asserts and then falls back to a neutral scale of 1.
	if (index >= radius.getSize())
		return CVector(1, 1, 1);
	const float r = radius[index].R1;
	return CVector(r, r, r);
}

CVector getNormalAt(const CPSAttrib<CVector>& normals, uint32 index)
{
	vxassert(index < normals.getSize());
	return index < normals.getSize() ? normals[index] : CVector(0, 0, 0);
}

void setNormalAt(CPSAttrib<CVector>& normals, uint32 index, const CVector& n)
{
	vxassert(index < normals.getSize());
	if (index < normals.getSize())
		normals[index] = n;
}

// The instances of an owner that every table covers.
uint32 instanceCount(const CPSLocated* owner, uint32 tableSize)
{
	// The smaller of the two sizes keeps loops within both the owner's positions and the zone's
	// tables. Without an owner the count is 0, so the loops that use it do nothing.
	return owner ? std::min(owner->getSize(), tableSize) : 0;
}

// The mover of a zone placed by one normal per instance (the plane, the disc): the matrix's K is
// the normal, its position the instance's. tableSize: the instances every table of the zone holds.
void setNormalMatrix(CPSLocated* owner, CPSAttrib<CVector>& normals, uint32 tableSize, uint32 index, const CMatrix& m)
{
	vxassert(index < tableSize);
	if (!owner || index >= instanceCount(owner, std::min(tableSize, normals.getSize())))
		return;
	// The position goes to the owner, which shares it with whatever else is bound to that
	// instance; the normal alone belongs to the zone. K is stored as it comes, and the collision
	// tests normalize it later.
	owner->getPos()[index] = m.getPos();
	normals[index] = m.getK();
}

CMatrix getNormalMatrix(const CPSLocated* owner, const CPSAttrib<CVector>& normals, uint32 tableSize, uint32 index)
{
	CMatrix m;
	vxassert(index < tableSize);
	if (!owner || index >= instanceCount(owner, std::min(tableSize, normals.getSize())))
		return m;
	CPSUtil::buildBasisFromVector(normals[index], m);
	m.setPos(owner->getPos()[index]);
	return m;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Base

void CPSZone::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSTargetLocatedBindable::serial(f);
	if (f.isReading())
	{
		// The behaviour is read as a plain integer and checked before the cast, so an unknown
		// value ends in an exception and not in an enum without meaning.
		VXMISC::sint32 behaviour = 0;
		f.serial(behaviour);
		if (behaviour != bounce && behaviour != destroy)
			throw VXMISC::EInvalidDataStream(f, "particle zone collision behaviour out of range");
		_CollisionBehaviour = TCollisionBehaviour(behaviour);
	}
	else
		f.serialEnum(_CollisionBehaviour);
	f.serial(_BounceFactor);
	// The targets restore their collision references themselves when they are read.
	if (f.isReading())
		for (CPSLocated* target : _Targets)
			target->addNonIntegrableForceRef();
}

void CPSZone::attachTarget(CPSLocated* ptr)
{
	// The base decides whether the target is accepted, and a grown list is the sign that it was.
	// ptr is used after that test, so a refused null is not dereferenced and a duplicate takes no
	// second reference.
	const size_t before = _Targets.size();
	CPSTargetLocatedBindable::attachTarget(ptr);
	// Nothing is taken for a target refused (null or already there).
	if (_Targets.size() == before)
		return;
	ptr->queryCollisionInfo();
	ptr->addNonIntegrableForceRef();
}

// Gives back the two references that attachTarget takes. The two methods must stay in step, or the
// counts of the target drift.
void CPSZone::releaseTargetRsc(CPSLocated* target)
{
	target->releaseCollisionInfo();
	target->releaseNonIntegrableForceRef();
}

void CPSZone::step(TPSProcessPass pass)
{
	// Of the passes, a zone reacts to the tool drawing alone; the collisions go through
	// computeCollisions.
	if (pass == PSToolRender)
		show();
}

CRGBA CPSZone::getToolColor(uint32 index) const
{
	const CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	if (ps)
	{
		CPSLocated* loc = nullptr;
		CPSLocatedBindable* bd = nullptr;
		uint32 edited = 0;
		ps->getCurrentEditedElement(loc, edited, bd);
		// Red marks the element being edited: the same located and index, with either no bindable
		// selected, meaning the whole instance, or this very zone. Anything else is grey.
		if (loc == _Owner && edited == index && (!bd || bd == this))
			return CRGBA(255, 0, 0, 255);
	}
	return CRGBA(127, 127, 127, 255);
}

// Packs one hit for the target's instance index. dist is the length of the move up to the impact,
// and newPos and newSpeed must already be in the target's space.
void CPSZone::record(uint32 index, float dist, const CVector& newPos, const CVector& newSpeed)
{
	CPSCollisionRecord rec;
	rec.Dist = dist;
	rec.NewPos = newPos;
	rec.NewSpeed = newSpeed;
	rec.CollisionZone = this;
	CPSLocated::collisionUpdate(rec, index);
}

void CPSZone::checkTableSize(VXMISC::IStream& f, uint32 size) const
{
	// Without an owner there is nothing to compare with and the check passes, which is why zones
	// with several tables also compare those with one another.
	if (_Owner && size != _Owner->getSize())
		throw VXMISC::EInvalidDataStream(f, "particle zone tables do not match its located");
}

// ---------------------------------------------------------------------------------------------
// Plane

namespace
{
// The flat crossing test shared by the plane, the disc and the rectangle: the move from the
// normal's side to the other side, and the fraction of the move at the crossing.
bool crossesPlane(const CVector& n, float d, const CVector& p0, const CVector& p1, float& alpha)
{
	// Signed distances to the plane before and after the move, positive on the side the normal
	// points to.
	const float s0 = n * p0 - d;
	const float s1 = n * p1 - d;
	// A move coming from behind the plane is let through, so the surface stops particles from one
	// side. Written as a negated condition, the test also rejects distances that are not numbers.
	if (!(s0 >= -FlatTolerance && s1 <= FlatTolerance))
		return false;
	const float diff = s0 - s1;
	// For a move from 3 above the plane to 1 below, diff is 4 and alpha 0.75. A move along the
	// surface has almost no difference, and 0 puts the impact at its start.
	alpha = std::fabs(diff) > FLT_MIN ? s0 / diff : 0.f;
	return true;
}
} // namespace

void CPSZonePlane::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSZone::serial(f);
	f.serial(_Normal);
	// The table must have one entry per instance of the owner, since both are indexed with the
	// same number.
	if (f.isReading())
		checkTableSize(f, _Normal.getSize());
}

void CPSZonePlane::computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
                                     const CVector* posAfter)
{
	// Brings the zone into the space of the target, so the transform is done once per zone
	// instance and not for each particle.
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const CPSAttrib<CVector>& speed = target.getSpeed();
	const uint32 count = instanceCount(_Owner, _Normal.getSize());
	for (uint32 k = 0; k < count; ++k)
	{
		const CVector n = m.mulVector(_Normal[k]).normed();
		// The plane equation is n * p = d; d is taken from the converted position of the instance.
		const float d = n * m.mulPoint(_Owner->getPos()[k]);
		// posBefore and posAfter are indexed by the particle's own number, not counted from
		// firstInstanceIndex.
		for (uint32 j = firstInstanceIndex; j < target.getSize(); ++j)
		{
			float alpha;
			if (!crossesPlane(n, d, posBefore[j], posAfter[j], alpha))
				continue;
			const CVector move = alpha * (posAfter[j] - posBefore[j]);
			// The new position is lifted off the surface by CollisionEpsilon along the normal, so
			// the next move starts on the outer side. The bounce factor scales the whole mirrored
			// speed.
			record(j, move.norm(), posBefore[j] + move + CollisionEpsilon * n, _BounceFactor * reflect(speed[j], n));
		}
	}
}

void CPSZonePlane::show()
{
	const uint32 count = instanceCount(_Owner, _Normal.getSize());
	IDriver* driver = count ? getDriver() : nullptr;
	if (!driver)
		return;
	CFontGenerator* fg = getFontGenerator();
	CFontManager* fm = getFontManager();
	for (uint32 k = 0; k < count; ++k)
	{
		const CMatrix basis = getMatrix(k);
		if (fg && fm)
			CPSUtil::displayBasis(driver, getLocalToWorldMatrix(), basis, 1.f, *fg, *fm);
		// displayBasis puts its own model matrix in the driver, so the zone's has to be set again
		// before the lines are drawn.
		setupDriverModelMatrix();
		const CVector I = basis.getI(), J = basis.getJ(), p = _Owner->getPos()[k];
		const CVector ends[8] = {p - 5.f * I + 2.f * J, p + 5.f * I + 2.f * J, p - 5.f * I - 2.f * J,
		                         p + 5.f * I - 2.f * J, p + 2.f * I - 5.f * J, p + 2.f * I + 5.f * J,
		                         p - 2.f * I - 5.f * J, p - 2.f * I + 5.f * J};
		CPSUtil::drawLines(*driver, ends, 4, getToolColor(k));
	}
}

void CPSZonePlane::newElement(const CPSEmitterState& /* info */)
{
	// The owner is expected to have made room beforehand through resize.
	vxassert(_Normal.getSize() != _Normal.getMaxSize());
	// A new plane faces along Z until setNormal or setMatrix changes it.
	_Normal.insert(CVector(0, 0, 1));
}

void CPSZonePlane::deleteElement(uint32 index)
{
	if (index < _Normal.getSize())
		_Normal.remove(index);
}

void CPSZonePlane::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	// Changes the capacity to match the owner's; elements are added by newElement.
	_Normal.resize(size);
}

CVector CPSZonePlane::getNormal(uint32 index)
{
	return getNormalAt(_Normal, index);
}

void CPSZonePlane::setNormal(uint32 index, CVector n)
{
	setNormalAt(_Normal, index, n);
}

void CPSZonePlane::setMatrix(uint32 index, const CMatrix& m)
{
	setNormalMatrix(_Owner, _Normal, _Normal.getSize(), index, m);
}

CMatrix CPSZonePlane::getMatrix(uint32 index) const
{
	return getNormalMatrix(_Owner, _Normal, _Normal.getSize(), index);
}

// ---------------------------------------------------------------------------------------------
// Sphere

CPSZoneSphere::CPSZoneSphere()
{
	if (CParticleSystem::LoadNames)
		_Name = "ZoneSphere";
}

void CPSZoneSphere::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSZone::serial(f);
	f.serial(_Radius);
	if (f.isReading())
		checkTableSize(f, _Radius.getSize());
}

void CPSZoneSphere::computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
                                      const CVector* posAfter)
{
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const CPSAttrib<CVector>& speed = target.getSpeed();
	const uint32 count = instanceCount(_Owner, _Radius.getSize());
	for (uint32 k = 0; k < count; ++k)
	{
		// The centre of this zone instance in the space of the target, where both particle
		// positions already are.
		const CVector c = m.mulPoint(_Owner->getPos()[k]);
		const float r = _Radius[k].R1, r2 = _Radius[k].R2;
		for (uint32 j = firstInstanceIndex; j < target.getSize(); ++j)
		{
			const CVector& p0 = posBefore[j];
			const CVector& p1 = posAfter[j];
			// Only a move that starts outside and ends inside or on the surface.
			if (!((p0 - c).sqrnorm() > r2 && (p1 - c).sqrnorm() <= r2))
				continue;
			// Solves |p0 + t * D - c| = r for t. D cannot be null here, because its ends lie on
			// different sides of the surface, so the divisions by 2 * a hold.
			const CVector D = p1 - p0;
			const float a = D * D;
			const float b = 2.f * (p0 * D - D * c);
			const float cc = c * c + p0 * p0 - 2.f * (p0 * c) - r2;
			const float delta = b * b - 4.f * a * cc;
			if (delta <= 0.f)
				continue;
			const float root = std::sqrt(delta);
			// The smaller root is the entry, the larger the exit. For radius 1 at the origin and a
			// move from x = 3 to x = 0: a = 9, b = -18, cc = 8, delta = 36, so the roots are 4/3
			// and 2/3, and t = 2/3 gives the impact at x = 1.
			const float t = std::min((-b + root) / (2.f * a), (-b - root) / (2.f * a));
			const CVector move = t * D;
			const CVector impact = p0 + move;
			// The impact lies at distance r from the centre, so dividing by r gives a unit normal
			// pointing outwards without another square root.
			const CVector n = (impact - c) * (1.f / r);
			record(j, move.norm(), impact + CollisionEpsilon * n, _BounceFactor * reflect(speed[j], n));
		}
	}
}

void CPSZoneSphere::show()
{
	const uint32 count = instanceCount(_Owner, _Radius.getSize());
	IDriver* driver = count ? getDriver() : nullptr;
	if (!driver)
		return;
	setupDriverModelMatrix();
	for (uint32 k = 0; k < count; ++k)
		CPSUtil::drawWireSphere(*driver, _Radius[k].R1, _Owner->getPos()[k], 5, getToolColor(k));
}

void CPSZoneSphere::newElement(const CPSEmitterState& /* info */)
{
	vxassert(_Radius.getSize() != _Radius.getMaxSize());
	// Radius 1 has the square 1, so both members start equal and consistent.
	_Radius.insert(CRadiusPair{1.f, 1.f});
}

void CPSZoneSphere::deleteElement(uint32 index)
{
	if (index < _Radius.getSize())
		_Radius.remove(index);
}

void CPSZoneSphere::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	_Radius.resize(size);
}

void CPSZoneSphere::setScale(uint32 index, float scale)
{
	setRadius(_Radius, index, scale);
}

CVector CPSZoneSphere::getScale(uint32 index) const
{
	return getRadiusScale(_Radius, index);
}

void CPSZoneSphere::setMatrix(uint32 index, const CMatrix& m)
{
	vxassert(index < _Radius.getSize());
	if (!_Owner || index >= _Radius.getSize() || index >= _Owner->getSize())
		return;
	// A sphere has no orientation to store, so the position is all that is taken from the matrix;
	// the radius goes through setScale.
	_Owner->getPos()[index] = m.getPos();
}

CMatrix CPSZoneSphere::getMatrix(uint32 index) const
{
	CMatrix m;
	vxassert(index < _Radius.getSize());
	if (!_Owner || index >= _Radius.getSize() || index >= _Owner->getSize())
		return m;
	// The rotation part stays that of a fresh CMatrix, and the radius is not included.
	m.setPos(_Owner->getPos()[index]);
	return m;
}

// ---------------------------------------------------------------------------------------------
// Disc

CPSZoneDisc::CPSZoneDisc()
{
	if (CParticleSystem::LoadNames)
		_Name = "ZoneDisc";
}

void CPSZoneDisc::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSZone::serial(f);
	f.serial(_Normal, _Radius);
	if (f.isReading())
	{
		checkTableSize(f, _Normal.getSize());
		checkTableSize(f, _Radius.getSize());
		// Both tables are indexed by the same instance number, and this comparison holds even when
		// no owner is there to check against.
		if (_Normal.getSize() != _Radius.getSize())
			throw VXMISC::EInvalidDataStream(f, "particle disc zone tables differ in size");
	}
}

void CPSZoneDisc::computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
                                    const CVector* posAfter)
{
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const CPSAttrib<CVector>& speed = target.getSpeed();
	const uint32 count = instanceCount(_Owner, std::min(_Normal.getSize(), _Radius.getSize()));
	// The plane test comes first and is shared with the plane zone; the distance to the centre
	// then limits the hit to the disc.
	for (uint32 k = 0; k < count; ++k)
	{
		const CVector n = m.mulVector(_Normal[k]).normed();
		const CVector c = m.mulPoint(_Owner->getPos()[k]);
		const float d = n * c;
		const float r2 = _Radius[k].R2;
		for (uint32 j = firstInstanceIndex; j < target.getSize(); ++j)
		{
			float alpha;
			if (!crossesPlane(n, d, posBefore[j], posAfter[j], alpha))
				continue;
			const CVector move = alpha * (posAfter[j] - posBefore[j]);
			const CVector newPos = posBefore[j] + move + CollisionEpsilon * n;
			// Compares squared lengths to avoid a square root. The rim itself is outside, as the
			// comparison is strict.
			if ((newPos - c).sqrnorm() < r2)
				record(j, move.norm(), newPos, _BounceFactor * reflect(speed[j], n));
		}
	}
}

void CPSZoneDisc::show()
{
	const uint32 count = instanceCount(_Owner, std::min(_Normal.getSize(), _Radius.getSize()));
	IDriver* driver = count ? getDriver() : nullptr;
	if (!driver)
		return;
	CFontGenerator* fg = getFontGenerator();
	CFontManager* fm = getFontManager();
	for (uint32 k = 0; k < count; ++k)
	{
		const CMatrix basis = getMatrix(k);
		// Set anew for each disc, because displayBasis at the end of the previous round left
		// another matrix in the driver.
		setupDriverModelMatrix();
		CPSUtil::drawWireDisc(*driver, _Radius[k].R1, _Owner->getPos()[k], basis, 32, getToolColor(k));
		if (fg && fm)
			CPSUtil::displayBasis(driver, getLocalToWorldMatrix(), basis, 1.f, *fg, *fm);
	}
}

void CPSZoneDisc::newElement(const CPSEmitterState& /* info */)
{
	vxassert(_Radius.getSize() != _Radius.getMaxSize());
	// Both tables grow together, so that an index means the same disc in each of them.
	_Normal.insert(CVector(0, 0, 1));
	_Radius.insert(CRadiusPair{1.f, 1.f});
}

void CPSZoneDisc::deleteElement(uint32 index)
{
	if (index < _Normal.getSize())
		_Normal.remove(index);
	if (index < _Radius.getSize())
		_Radius.remove(index);
}

void CPSZoneDisc::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	_Normal.resize(size);
	_Radius.resize(size);
}

void CPSZoneDisc::setScale(uint32 index, float scale)
{
	setRadius(_Radius, index, scale);
}

CVector CPSZoneDisc::getScale(uint32 index) const
{
	return getRadiusScale(_Radius, index);
}

CVector CPSZoneDisc::getNormal(uint32 index)
{
	return getNormalAt(_Normal, index);
}

void CPSZoneDisc::setNormal(uint32 index, CVector n)
{
	setNormalAt(_Normal, index, n);
}

void CPSZoneDisc::setMatrix(uint32 index, const CMatrix& m)
{
	// Passes the size of the radius table as the limit; the helper also takes the size of the
	// normals into account, so both tables must cover the index.
	setNormalMatrix(_Owner, _Normal, _Radius.getSize(), index, m);
}

CMatrix CPSZoneDisc::getMatrix(uint32 index) const
{
	return getNormalMatrix(_Owner, _Normal, _Radius.getSize(), index);
}

// ---------------------------------------------------------------------------------------------
// Cylinder

CPSZoneCylinder::CPSZoneCylinder()
{
	if (CParticleSystem::LoadNames)
		_Name = "ZoneCylinder";
}

void CPSZoneCylinder::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSZone::serial(f);
	f.serial(_Basis, _Dim);
	if (f.isReading())
	{
		checkTableSize(f, _Basis.getSize());
		checkTableSize(f, _Dim.getSize());
		if (_Basis.getSize() != _Dim.getSize())
			throw VXMISC::EInvalidDataStream(f, "particle cylinder zone tables differ in size");
	}
}

void CPSZoneCylinder::computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
                                        const CVector* posAfter)
{
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const CPSAttrib<CVector>& speed = target.getSpeed();
	const uint32 count = instanceCount(_Owner, std::min(_Basis.getSize(), _Dim.getSize()));
	for (uint32 k = 0; k < count; ++k)
	{
		const CVector I = m.mulVector(_Basis[k].X);
		const CVector J = m.mulVector(_Basis[k].Y);
		// The third axis is not stored but follows from X and Y, so it cannot disagree with them.
		const CVector K = m.mulVector(_Basis[k].X ^ _Basis[k].Y);
		const CVector c = m.mulPoint(_Owner->getPos()[k]);
		const CVector& dim = _Dim[k];
		const float dx2 = dim.x * dim.x, dy2 = dim.y * dim.y;
		// A point is inside when its height along K is strictly between -dim.z and dim.z and its
		// offsets, divided by the two radii, have a squared sum below 1. With radii 2 and 1, the
		// offset (1, 0.5) gives 0.25 + 0.25 = 0.5 and is inside.
		auto inside = [&](const CVector& p)
		{
			const CVector l = p - c;
			const float h = l * K;
			if (!(h < dim.z && h > -dim.z))
				return false;
			const CVector e = ((I * l) / dim.x) * I + ((J * l) / dim.y) * J;
			return e * e < 1.f;
		};
		for (uint32 j = firstInstanceIndex; j < target.getSize(); ++j)
		{
			const CVector& p0 = posBefore[j];
			// Handles the moves that enter the cylinder; leaving it, or staying inside, is no
			// collision.
			if (inside(p0) || !inside(posAfter[j]))
				continue;
			const CVector D = posAfter[j] - p0;
			const CVector l = p0 - c;
			// Start and move are split into parts along the three axes, which lets the caps and
			// the side be solved separately.
			const float lK = l * K, dK = D * K;
			const float x0 = l * I, y0 = l * J, ex = D * I, ey = D * J;

			// Caps: a move along the caps hits none.
			float tTop = 1.f, tBottom = 1.f;
			if (std::fabs(dK) > CollisionEpsilon)
			{
				// The fraction of the move at which each cap plane is reached. From height 2 with
				// a move of -2 and dim.z = 1, the top gives 0.5 and the bottom 1.5. A negative
				// fraction lies behind the start and is set to 1, the end of the move.
				tTop = (dim.z - lK) / dK;
				tBottom = (-dim.z - lK) / dK;
				if (tTop < 0.f)
					tTop = 1.f;
				if (tBottom < 0.f)
					tBottom = 1.f;
			}

			// Side: the entry into the elliptic section.
			float tSide = 1.f;
			const float a = ex * ex / dx2 + ey * ey / dy2;
			const float b = 2.f * (x0 * ex / dx2 + y0 * ey / dy2);
			const float cc = x0 * x0 / dx2 + y0 * y0 / dy2 - 1.f;
			const float delta = b * b - 4.f * a * cc;
			if (delta >= CollisionEpsilon)
			{
				// For radii of 1 and a move from x = 2 to x = 0: a = 4, b = -8, cc = 3 and delta =
				// 16, so the roots are 1.5 and 0.5, and 0.5 puts the impact at x = 1.
				const float root = std::sqrt(delta);
				const float r1 = (-b + root) / (2.f * a);
				const float r2 = (-b - root) / (2.f * a);
				if (r1 < 0.f)
					tSide = r2;
				else if (r2 < 0.f)
					tSide = r1;
				else
					tSide = std::min(r1, r2);
				if (tSide < 0.f)
					tSide = 1.f;
			}

			CVector n, move, newPos;
			// The fractions of the three surfaces are compared to choose the one that gives the
			// normal and the direction of the push.
			if (tBottom > tTop && tTop < tSide)
			{
				move = tTop * D;
				n = K;
				newPos = p0 + move + CollisionEpsilon * K;
			}
			else if (tBottom < tSide)
			{
				move = tBottom * D;
				// The lower cap faces -K, but reflect gives the same result for either sign. The
				// push below does need the sign and goes along -K.
				n = K;
				newPos = p0 + move - CollisionEpsilon * K;
			}
			else
			{
				const float x = tSide * ex + x0, y = tSide * ey + y0;
				// The normal of an ellipse is its gradient, so each coordinate is divided by the
				// squared radius. With unequal radii the direction from the axis to the impact
				// would be wrong.
				n = ((x / dx2) * I + (y / dy2) * J).normed();
				move = tSide * D;
				newPos = p0 + move + CollisionEpsilon * n;
			}
			// The cylinder reflects the full speed.
			record(j, move.norm(), newPos, reflect(speed[j], n));
		}
	}
}

void CPSZoneCylinder::show()
{
	const uint32 count = instanceCount(_Owner, std::min(_Basis.getSize(), _Dim.getSize()));
	IDriver* driver = count ? getDriver() : nullptr;
	if (!driver)
		return;
	CFontGenerator* fg = getFontGenerator();
	CFontManager* fm = getFontManager();
	for (uint32 k = 0; k < count; ++k)
	{
		const CMatrix basis = getMatrix(k);
		setupDriverModelMatrix();
		CPSUtil::drawWireCylinder(*driver, _Owner->getPos()[k], basis, _Dim[k], 32, getToolColor(k));
		if (fg && fm)
			CPSUtil::displayBasis(driver, getLocalToWorldMatrix(), basis, 1.f, *fg, *fm);
	}
}

void CPSZoneCylinder::newElement(const CPSEmitterState& /* info */)
{
	// The basis is built from the Z direction and the sizes are 1: a radius of 1 both ways and a
	// height of 2, since dim.z counts from the centre.
	_Basis.insert(CPlaneBasis(CVector(0, 0, 1)));
	_Dim.insert(CVector(1, 1, 1));
}

void CPSZoneCylinder::deleteElement(uint32 index)
{
	if (index < _Basis.getSize())
		_Basis.remove(index);
	if (index < _Dim.getSize())
		_Dim.remove(index);
}

void CPSZoneCylinder::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	_Basis.resize(size);
	_Dim.resize(size);
}

void CPSZoneCylinder::setScale(uint32 index, const CVector& scale)
{
	vxassert(index < _Dim.getSize());
	if (index < _Dim.getSize())
		_Dim[index] = scale;
}

void CPSZoneCylinder::setScale(uint32 index, float scale)
{
	// One number sets both radii and the half height alike.
	setScale(index, CVector(scale, scale, scale));
}

CVector CPSZoneCylinder::getScale(uint32 index) const
{
	vxassert(index < _Dim.getSize());
	return index < _Dim.getSize() ? _Dim[index] : CVector(1, 1, 1);
}

void CPSZoneCylinder::setMatrix(uint32 index, const CMatrix& m)
{
	vxassert(index < _Basis.getSize());
	if (!_Owner || index >= _Basis.getSize() || index >= _Owner->getSize())
		return;
	_Basis[index].X = m.getI();
	_Basis[index].Y = m.getJ();
	_Owner->getPos()[index] = m.getPos();
}

CMatrix CPSZoneCylinder::getMatrix(uint32 index) const
{
	CMatrix m;
	vxassert(index < _Basis.getSize());
	if (!_Owner || index >= _Basis.getSize() || index >= _Owner->getSize())
		return m;
	const CPlaneBasis& basis = _Basis[index];
	// K is rebuilt as X ^ Y, so a mirrored matrix given to setMatrix comes back with its K
	// reversed.
	m.setRot(basis.X, basis.Y, basis.X ^ basis.Y);
	m.setPos(_Owner->getPos()[index]);
	return m;
}

// ---------------------------------------------------------------------------------------------
// Rectangle

CPSZoneRectangle::CPSZoneRectangle()
{
	if (CParticleSystem::LoadNames)
		_Name = "CPSZoneRectangle";
}

void CPSZoneRectangle::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSZone::serial(f);
	f.serial(_Basis, _Width, _Height);
	if (f.isReading())
	{
		checkTableSize(f, _Basis.getSize());
		// Comparing with the basis table is enough for all three to agree, and that table was
		// checked against the owner just above.
		if (_Width.getSize() != _Basis.getSize() || _Height.getSize() != _Basis.getSize())
			throw VXMISC::EInvalidDataStream(f, "particle rectangle zone tables differ in size");
	}
}

void CPSZoneRectangle::computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
                                         const CVector* posAfter)
{
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const CPSAttrib<CVector>& speed = target.getSpeed();
	const uint32 count = instanceCount(_Owner, std::min({_Basis.getSize(), _Width.getSize(), _Height.getSize()}));
	for (uint32 k = 0; k < count; ++k)
	{
		const CVector I = m.mulVector(_Basis[k].X);
		const CVector J = m.mulVector(_Basis[k].Y);
		// The side that stops particles follows from the order of the axes: swapping X and Y turns
		// the rectangle over.
		const CVector n = (I ^ J).normed();
		const CVector c = m.mulPoint(_Owner->getPos()[k]);
		const float d = n * c;
		for (uint32 j = firstInstanceIndex; j < target.getSize(); ++j)
		{
			float alpha;
			if (!crossesPlane(n, d, posBefore[j], posAfter[j], alpha))
				continue;
			const CVector move = alpha * (posAfter[j] - posBefore[j]);
			const CVector h = posBefore[j] + move;
			// Width and height count from the centre, so a width of 1 covers 2 units along I. The
			// border itself is outside.
			if (std::fabs((h - c) * I) < _Width[k] && std::fabs((h - c) * J) < _Height[k])
				record(j, move.norm(), h + CollisionEpsilon * n, _BounceFactor * reflect(speed[j], n));
		}
	}
}

void CPSZoneRectangle::show()
{
	vxassert(_Owner);
	const uint32 count = instanceCount(_Owner, std::min({_Basis.getSize(), _Width.getSize(), _Height.getSize()}));
	IDriver* driver = count ? getDriver() : nullptr;
	if (!driver)
		return;
	CFontGenerator* fg = getFontGenerator();
	CFontManager* fm = getFontManager();
	for (uint32 k = 0; k < count; ++k)
	{
		const CMatrix basis = getMatrix(k);
		if (fg && fm)
			CPSUtil::displayBasis(driver, getLocalToWorldMatrix(), basis, 1.f, *fg, *fm);
		setupDriverModelMatrix();
		const CVector p = _Owner->getPos()[k];
		// The axes are scaled by the half sizes, so the corners are the centre plus or minus both
		// vectors, listed around the outline as drawWireQuad needs them.
		const CVector I = _Width[k] * _Basis[k].X, J = _Height[k] * _Basis[k].Y;
		CPSUtil::drawWireQuad(*driver, p + I + J, p + I - J, p - I - J, p - I + J, getToolColor(k));
	}
}

void CPSZoneRectangle::newElement(const CPSEmitterState& /* info */)
{
	_Basis.insert(CPlaneBasis(CVector(0, 0, 1)));
	_Width.insert(1.f);
	_Height.insert(1.f);
}

void CPSZoneRectangle::deleteElement(uint32 index)
{
	if (index < _Basis.getSize())
		_Basis.remove(index);
	if (index < _Width.getSize())
		_Width.remove(index);
	if (index < _Height.getSize())
		_Height.remove(index);
}

void CPSZoneRectangle::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	// The three tables share one index and must keep the same capacity.
	_Basis.resize(size);
	_Width.resize(size);
	_Height.resize(size);
}

void CPSZoneRectangle::setScale(uint32 index, const CVector& scale)
{
	vxassert(index < _Width.getSize() && index < _Height.getSize());
	if (index >= _Width.getSize() || index >= _Height.getSize())
		return;
	// x is the width and y the height; the z part has no meaning for a flat shape and is ignored,
	// and getScale reports it as 1.
	_Width[index] = scale.x;
	_Height[index] = scale.y;
}

void CPSZoneRectangle::setScale(uint32 index, float scale)
{
	setScale(index, CVector(scale, scale, 1.f));
}

CVector CPSZoneRectangle::getScale(uint32 index) const
{
	vxassert(index < _Width.getSize() && index < _Height.getSize());
	if (index >= _Width.getSize() || index >= _Height.getSize())
		return CVector(1, 1, 1);
	return CVector(_Width[index], _Height[index], 1.f);
}

void CPSZoneRectangle::setMatrix(uint32 index, const CMatrix& m)
{
	vxassert(_Owner);
	vxassert(index < _Basis.getSize());
	if (!_Owner || index >= _Basis.getSize() || index >= _Owner->getSize())
		return;
	_Owner->getPos()[index] = m.getPos();
	// The first two axes are enough: the normal is derived from them both here and in the
	// collision test.
	_Basis[index].X = m.getI();
	_Basis[index].Y = m.getJ();
}

CMatrix CPSZoneRectangle::getMatrix(uint32 index) const
{
	CMatrix m;
	vxassert(_Owner);
	vxassert(index < _Basis.getSize());
	if (!_Owner || index >= _Basis.getSize() || index >= _Owner->getSize())
		return m;
	const CPlaneBasis& basis = _Basis[index];
	m.setRot(basis.X, basis.Y, basis.X ^ basis.Y);
	m.setPos(_Owner->getPos()[index]);
	return m;
}

} // namespace VX3D
