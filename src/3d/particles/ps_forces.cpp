/*
 * Implements the concrete forces: directional, gravity, central gravity, spring, magnetic,
 * cylindric vortex and brownian. In the simulation loop, computeForces() brings each force
 * instance into the target's basis where its geometry matters and adds a change of speed, scaled
 * by the time step, to every particle it affects. Gravity and brownian motion can also give
 * positions straight from a particle's starting state through integrate() and integrateSingle(),
 * as long as their intensity is constant. Their intensity setters therefore move the target
 * registrations along with the scheme. The brownian tables must be filled by initPrecalc() before
 * that force is used.
 */
#include "vyx/3d/ps_forces.h"

#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/crt_rand.h"

namespace VX3D
{

namespace
{
// The stride is in bytes, not vectors, so positions can be written into records that hold other
// fields as well.
inline CVector* advance(CVector* p, uint32 stride)
{
	return reinterpret_cast<CVector*>(reinterpret_cast<uint8*>(p) + stride);
}

// The start of particle index's parametric motion, or null.
const CPSLocated::CParametricInfo* parametricInfo(const CPSLocated* src, uint32 index)
{
	auto& infos = const_cast<CPSLocated*>(src)->getParametricInfos();
	return index < infos.getSize() ? &infos[index] : nullptr;
}

// The age of a first step: rounding may leave it a hair below 0.
float firstAge(float currentDate, float start)
{
	const float t = currentDate - start;
	// A tiny negative age is taken as rounding and clamped to 0; a larger one means that the
	// caller did not skip the steps before the start date.
	vxassert(t >= -1e-4f);
	return std::max(t, 0.f);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Helper

void CPSForceIntensityHelper::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	// The bare record is read here instead of calling CPSForce::serial(), which would register the
	// targets at once. Registration depends on isIntegrable(), so it waits until the intensity,
	// constant or scheme, is known.
	serialForceRecord(f);
	serialForceIntensity(f);
	if (f.isReading())
		registerToTargets();
}

CRGBA CPSForceIntensityHelper::toolColor(uint32 index) const
{
	CPSLocated* editedLoc = nullptr;
	CPSLocatedBindable* editedBindable = nullptr;
	uint32 editedIndex = 0;
	if (_Owner && _Owner->getOwner())
		_Owner->getOwner()->getCurrentEditedElement(editedLoc, editedIndex, editedBindable);
	// When the editor has an instance selected but no particular bindable, every tool of that
	// instance is highlighted.
	const bool edited = editedLoc == _Owner && (!editedBindable || editedBindable == this) && editedIndex == index;
	return edited ? CRGBA(255, 0, 0, 255) : CRGBA(127, 127, 127, 255);
}

// ---------------------------------------------------------------------------------------------
// Directional

CPSDirectionnalForce::CPSDirectionnalForce(float intensity)
{
	setIntensity(intensity);
	if (CParticleSystem::LoadNames)
		_Name = "DirectionnalForce";
}

void CPSDirectionnalForce::enableGlobalVectorValue(const std::string& name)
{
	// An empty name drops the binding, after which currentDirection() goes back to _Dir.
	if (name.empty())
		_GlobalValueHandle = CParticleSystem::CGlobalVectorValueHandle();
	else
		_GlobalValueHandle = CParticleSystem::getGlobalVectorValueHandle(name);
}

std::string CPSDirectionnalForce::getGlobalVectorValueName() const
{
	return _GlobalValueHandle.isValid() ? _GlobalValueHandle.getName() : std::string();
}

CVector CPSDirectionnalForce::currentDirection() const
{
	return _GlobalValueHandle.isValid() ? _GlobalValueHandle.get() : _Dir;
}

void CPSDirectionnalForce::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(2);
	CPSForceIntensityHelper::serial(f);
	// Version 1 knew only a fixed direction, so any binding held before the read is dropped.
	if (ver == 1)
	{
		f.serial(_Dir);
		if (f.isReading())
			_GlobalValueHandle = CParticleSystem::CGlobalVectorValueHandle();
		return;
	}
	// Version 2 stores either the direction or the name of the global value, never both. When a
	// name is read, _Dir keeps the value it had.
	bool bound = _GlobalValueHandle.isValid();
	f.serial(bound);
	if (!bound)
	{
		f.serial(_Dir);
		if (f.isReading())
			_GlobalValueHandle = CParticleSystem::CGlobalVectorValueHandle();
		return;
	}
	std::string name = f.isReading() ? std::string() : _GlobalValueHandle.getName();
	f.serial(name);
	if (f.isReading())
		enableGlobalVectorValue(name);
}

void CPSDirectionnalForce::computeForces(CPSLocated& target)
{
	vxassert(CParticleSystem::InsideSimLoop);
	if (!_Owner)
		return;
	const float dt = CParticleSystem::StepEllapsedTime;
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const uint32 size = target.getSize();
	CVector* speed = target.getSpeed().data();
	const float* invMass = target.getInvMass().data();
	for (uint32 i = 0; i < _Owner->getSize(); ++i)
	{
		// mulVector() leaves out the translation, as suits a direction. The product is force times
		// time, still to be divided by the mass: with dt 0.1, intensity 10 and direction (0, 0, 1)
		// it is (0, 0, 1) under an identity matrix, and a mass of 2 then gains 0.5 in z.
		const CVector a = m.mulVector((dt * getIntensity(i)) * currentDirection());
		if (target.getMassScheme())
			for (uint32 j = 0; j < size; ++j)
				speed[j] += invMass[j] * a;
		else
		{
			// Without a mass scheme all the particles share the initial mass, so the division is
			// done once outside the loop.
			const CVector a2 = a * (1.f / target.getInitialMass());
			for (uint32 j = 0; j < size; ++j)
				speed[j] += a2;
		}
	}
}

void CPSDirectionnalForce::show()
{
	IDriver* drv = getDriver();
	if (!_Owner || !drv)
		return;
	setupDriverModelMatrix();
	const CVector dir = currentDirection();
	for (uint32 i = 0; i < _Owner->getSize(); ++i)
		CPSUtil::drawArrow(*drv, _Owner->getPos()[i], dir, 1.f, toolColor(i), CRGBA(80, 80, 0, 255));
}

// ---------------------------------------------------------------------------------------------
// Gravity

CPSGravity::CPSGravity(float g)
{
	setIntensity(g);
	if (CParticleSystem::LoadNames)
		_Name = "Gravity";
}

void CPSGravity::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSForceIntensityHelper::serial(f);
}

void CPSGravity::setIntensity(float value)
{
	// Noted before the base call, which deletes the scheme. Only a change from scheme to constant
	// may renew the registration; a force that was already constant is registered, and renewing it
	// would unbalance the counts on its targets.
	const bool hadScheme = _IntensityScheme != nullptr;
	CPSForceIntensity::setIntensity(value);
	if (hadScheme)
		renewIntegrable();
}

void CPSGravity::setIntensityScheme(CPSAttribMaker<float>* scheme)
{
	// Only the first scheme ends integrability. Replacing one scheme by another changes nothing
	// for the targets.
	if (!_IntensityScheme && scheme)
		cancelIntegrable();
	CPSForceIntensity::setIntensityScheme(scheme);
}

void CPSGravity::computeForces(CPSLocated& target)
{
	vxassert(CParticleSystem::InsideSimLoop);
	if (!_Owner)
		return;
	const float dt = CParticleSystem::StepEllapsedTime;
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const uint32 size = target.getSize();
	CVector* speed = target.getSpeed().data();
	for (uint32 i = 0; i < _Owner->getSize(); ++i)
	{
		// The intensity is an acceleration, so no mass enters: dt 0.1 and intensity 10 take 1 off
		// the vertical speed of light and heavy particles alike.
		const CVector g = m.mulVector(CVector(0, 0, -dt * getIntensity(i)));
		// When the converted vector is still vertical, which is the case as long as the two bases
		// share their z axis, one component per particle is enough.
		if (g.x == 0.f && g.y == 0.f)
			for (uint32 j = 0; j < size; ++j)
				speed[j].z += g.z;
		else
			for (uint32 j = 0; j < size; ++j)
				speed[j] += g;
	}
}

// Evaluates the motion at a date from the start record alone: position + speed * d - k * d * d / 2
// in z, where d is the age. With k 10, upward speed 20 and d 2, the particle is 40 - 20 = 20 above
// its start and its vertical speed is 0. Either destination may be null.
void CPSGravity::integrate(float date, CPSLocated* src, uint32 startIndex, uint32 numObjects, CVector* destPos,
                           CVector* destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const
{
	if (!destPos && !destSpeed)
		return;
	const float k = _K;
	for (uint32 n = 0; n < numObjects; ++n)
	{
		// Records are taken in index order, so the first missing one ends the run and the
		// remaining slots stay untouched.
		const CPSLocated::CParametricInfo* info = parametricInfo(src, startIndex + n);
		if (!info)
			return;
		const float d = date - info->Date;
		// Without accumulate the whole motion is written. With it only this force's share is
		// added, so the start position and speed already in the buffer are not counted twice.
		if (!accumulate)
		{
			if (destPos)
				*destPos = CVector(info->Pos.x + d * info->Speed.x, info->Pos.y + d * info->Speed.y,
				                   info->Pos.z + d * info->Speed.z - k * d * (d * 0.5f));
			if (destSpeed)
				*destSpeed = CVector(info->Speed.x, info->Speed.y, info->Speed.z - d * k);
		}
		else
		{
			if (destPos)
				destPos->z -= k * d * (d * 0.5f);
			if (destSpeed)
				destSpeed->z -= d * k;
		}
		if (destPos)
			destPos = advance(destPos, posStride);
		if (destSpeed)
			destSpeed = advance(destSpeed, speedStride);
	}
}

void CPSGravity::integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated* src,
                                 uint32 indexInLocated, CVector* destPos, bool accumulate, uint32 stride) const
{
	vxassert(src->isParametricMotionEnabled());
	vxassert(numStep > 0);
	const CPSLocated::CParametricInfo* info = parametricInfo(src, indexInLocated);
	if (!numStep || !info || !destPos)
		return;
	const float k = _K;
	if (!accumulate)
	{
		float currDate = startDate;
		// This call takes currDate and numStep along and may use up steps at the front of the
		// buffer. What is left starts at the returned slot, and there may be nothing left.
		CVector* dest = fillBufUsingSubdiv(info->Pos, info->Date, currDate, deltaT, numStep, destPos, stride);
		if (!numStep)
			return;
		// The age is then advanced by adding deltaT, so only the first one has to be clamped.
		float t = firstAge(currDate, info->Date);
		for (uint32 s = 0; s < numStep; ++s, dest = advance(dest, stride), t += deltaT)
			*dest = CVector(info->Pos.x + t * info->Speed.x, info->Pos.y + t * info->Speed.y,
			                info->Pos.z + t * info->Speed.z - k * (t * (t * 0.5f)));
		return;
	}
	// Steps before the particle's start date get no contribution. In accumulate mode their slots
	// already hold a value, so they are skipped, not filled.
	const uint32 nb = leadingStepsBefore(info->Date, startDate, deltaT, numStep);
	if (nb >= numStep)
		return;
	CVector* dest = reinterpret_cast<CVector*>(reinterpret_cast<uint8*>(destPos) + size_t(nb) * stride);
	// Age at the first step kept. With a start date of 1, startDate 0.5, deltaT 0.25 and nb 2, it
	// is 0.5 + 0.5 - 1 = 0.
	float t = float(nb) * deltaT + startDate - info->Date;
	for (uint32 s = nb; s < numStep; ++s, dest = advance(dest, stride), t += deltaT)
		dest->z -= k * (t * (t * 0.5f));
}

namespace
{
// Lines of the editor, under the driver's model matrix.
void drawToolLines(IDriver& drv, const CVector* vertices, uint32 nbVertices, const uint32* lines, uint32 nbLines,
                   CRGBA col)
{
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	vb.setNumVertices(nbVertices);
	{
		// The accessor lives in its own block so that it is gone before the buffer is handed to
		// the driver; the index buffer is filled the same way.
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		for (uint32 k = 0; k < nbVertices; ++k)
			vba.setVertexCoord(k, vertices[k]);
	}
	CIndexBuffer ib;
	// Indices are stored on 16 bits, so a vertex number passed in lines has to fit in them.
	ib.setFormat(CIndexBuffer::Indices16);
	ib.setNumIndexes(2 * nbLines);
	{
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		for (uint32 k = 0; k < nbLines; ++k)
			iba.setLine(2 * k, lines[2 * k], lines[2 * k + 1]);
	}
	CMaterial mat;
	mat.initUnlit();
	mat.setColor(col);
	mat.setBlend(true);
	// Colours are added to the background and depth is not written, so the tools do not hide each
	// other.
	mat.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendOne);
	mat.setZWrite(false);
	drv.activeVertexBuffer(vb);
	drv.activeIndexBuffer(ib);
	drv.renderLines(mat, 0, nbLines);
}
} // namespace

void CPSGravity::show()
{
	IDriver* drv = getDriver();
	if (!_Owner || !drv)
		return;
	const float s = 0.2f;
	const CVector I = _Owner->computeI();
	const CVector K(0, 0, 1);
	// A bar through the instance, a shaft going down from it by 6 * s = 1.2 units, and two strokes
	// that meet at the tip. The index pairs below rely on this order.
	const CVector vertices[6] = {
	    -s * I, s * I, CVector(0, 0, 0), -6.f * s * K, -s * I - 5.f * s * K, s * I - 5.f * s * K};
	static const uint32 lines[8] = {0, 1, 2, 3, 4, 3, 3, 5};
	CFontGenerator* fg = getFontGenerator();
	CFontManager* fm = getFontManager();
	vxassert(fg && fm);
	const CMatrix& toWorld = _Owner->getLocalToWorldMatrix();
	for (uint32 i = 0; i < _Owner->getSize(); ++i)
	{
		const CVector& pos = _Owner->getPos()[i];
		CMatrix m = toWorld;
		m.translate(pos);
		drv->setupModelMatrix(m);
		drawToolLines(*drv, vertices, 6, lines, 4, CRGBA(127, 127, 127, 255));
		if (fg && fm)
			CPSUtil::print(drv, "G", *fg, *fm, toWorld.mulPoint(pos) + CVector(1.5f * s, 0, -1.2f * s), 80.f * s);
	}
}

// ---------------------------------------------------------------------------------------------
// Central gravity and spring

CPSCentralGravity::CPSCentralGravity(float intensity)
{
	setIntensity(intensity);
	if (CParticleSystem::LoadNames)
		_Name = "CentralGravity";
}

void CPSCentralGravity::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSForceIntensityHelper::serial(f);
}

void CPSCentralGravity::computeForces(CPSLocated& target)
{
	vxassert(CParticleSystem::InsideSimLoop);
	if (!_Owner)
		return;
	const float dt = CParticleSystem::StepEllapsedTime;
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const uint32 size = target.getSize();
	const CVector* pos = target.getPos().data();
	CVector* speed = target.getSpeed().data();
	const float* invMass = target.getInvMass().data();
	for (uint32 i = 0; i < _Owner->getSize(); ++i)
	{
		const float s = dt * getIntensity(i);
		// A centre is a place, so it needs mulPoint(), which applies the translation too.
		const CVector c = m.mulPoint(_Owner->getPos()[i]);
		for (uint32 j = 0; j < size; ++j)
		{
			const CVector e = c - pos[j];
			// Dividing the full offset by its squared length gives a pull that falls with the
			// distance, not with its square. At distance 2, with invMass * s equal to 1, the speed
			// changes by 2 / 4 = 0.5.
			const float q = e * e;
			// A particle almost on the centre is left alone: the offset has no usable direction
			// there and the quotient would explode.
			if (double(q) > double(0.00001f))
				speed[j] += (invMass[j] * s / q) * e;
		}
	}
}

void CPSCentralGravity::show()
{
	static const CVector square[12] = {CVector(-1, -1, 0), CVector(1, -1, 0),  CVector(-1, 1, 0),  CVector(1, 1, 0),
	                                   CVector(1, -1, 0),  CVector(1, 1, 0),   CVector(-1, -1, 0), CVector(-1, 1, 0),
	                                   CVector(1, 1, 0),   CVector(-1, -1, 0), CVector(1, -1, 0),  CVector(-1, 1, 0)};
	// Twelve points make six segments: the four sides of a square and its two diagonals.
	displayIcon2d(square, 6, 0.08f);
}

CPSSpring::CPSSpring(float k)
{
	setIntensity(k);
	if (CParticleSystem::LoadNames)
		_Name = "Spring";
}

void CPSSpring::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSForceIntensityHelper::serial(f);
}

void CPSSpring::computeForces(CPSLocated& target)
{
	vxassert(CParticleSystem::InsideSimLoop);
	if (!_Owner)
		return;
	const float dt = CParticleSystem::StepEllapsedTime;
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const uint32 size = target.getSize();
	const CVector* pos = target.getPos().data();
	CVector* speed = target.getSpeed().data();
	const float* invMass = target.getInvMass().data();
	for (uint32 i = 0; i < _Owner->getSize(); ++i)
	{
		const float s = dt * getIntensity(i);
		const CVector c = m.mulPoint(_Owner->getPos()[i]);
		for (uint32 j = 0; j < size; ++j)
			speed[j] += (invMass[j] * s) * (c - pos[j]);
	}
}

void CPSSpring::show()
{
	// The zig-zag's segments, built once.
	static const std::vector<CVector> segments = []
	{
		const float ys[5] = {2, 1, 0, -1, -2};
		std::vector<CVector> points;
		for (float y : ys)
		{
			points.emplace_back(-1.f, y, 0.f);
			points.emplace_back(1.f, y, 0.f);
		}
		std::vector<CVector> segs;
		for (size_t k = 0; k + 1 < points.size(); ++k)
		{
			segs.push_back(points[k]);
			segs.push_back(points[k + 1]);
		}
		return segs;
	}();
	// Five rows of two points give ten points, and joining each to the next gives the nine
	// segments passed here. Changing the rows changes this count.
	displayIcon2d(segments.data(), 9, 0.08f);
}

// ---------------------------------------------------------------------------------------------
// Magnetic

CPSMagneticForce::CPSMagneticForce(float intensity) : CPSDirectionnalForce(intensity)
{
	// The base constructor has already set its own name, which is replaced here.
	if (CParticleSystem::LoadNames)
		_Name = "MagneticForce";
}

void CPSMagneticForce::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSDirectionnalForce::serial(f);
}

// The change of speed is the cross product of the speed and the field, so it is at right angles to
// both and motion along the field is untouched. With speed (1, 0, 0), field (0, 0, 1) and a factor
// of 0.1, the speed becomes (1, -0.1, 0). Each instance works on the speed left by the one before.
void CPSMagneticForce::computeForces(CPSLocated& target)
{
	vxassert(CParticleSystem::InsideSimLoop);
	if (!_Owner)
		return;
	const float dt = CParticleSystem::StepEllapsedTime;
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const uint32 size = target.getSize();
	CVector* speed = target.getSpeed().data();
	const float* invMass = target.getInvMass().data();
	const CVector b = m.mulVector(_Dir);
	for (uint32 i = 0; i < _Owner->getSize(); ++i)
	{
		const float s = dt * getIntensity(i);
		if (target.getMassScheme())
			for (uint32 j = 0; j < size; ++j)
				speed[j] += (s * invMass[j]) * (speed[j] ^ b);
		else
		{
			const float s2 = s / target.getInitialMass();
			for (uint32 j = 0; j < size; ++j)
				speed[j] += s2 * (speed[j] ^ b);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Cylindric vortex

CPSCylindricVortex::CPSCylindricVortex(float intensity)
{
	setIntensity(intensity);
	if (CParticleSystem::LoadNames)
		_Name = "Cylindric Vortex";
}

void CPSCylindricVortex::newElement(const CPSEmitterState& info)
{
	// The intensity, the axis and the radius are parallel tables indexed by instance, so each one
	// gains an entry together. A new vortex turns around z with radius 1.
	newForceIntensityElement(info);
	_Normal.insert(CVector(0, 0, 1));
	_Radius.insert(1.f);
}

void CPSCylindricVortex::deleteElement(uint32 index)
{
	deleteForceIntensityElement(index);
	if (index < _Normal.getSize())
		_Normal.remove(index);
	if (index < _Radius.getSize())
		_Radius.remove(index);
}

void CPSCylindricVortex::resize(uint32 size)
{
	// A capacity that is refused leaves all the tables as they were, so they cannot end up with
	// different limits.
	if (!isValidInstanceCapacity(size))
		return;
	resizeForceIntensity(size);
	_Normal.resize(size);
	_Radius.resize(size);
}

void CPSCylindricVortex::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSForceIntensityHelper::serial(f);
	f.serial(_Normal, _Radius);
	f.serial(_RadialViscosity, _TangentialViscosity);
	if (f.isReading())
	{
		// One axis and one radius per instance, or nothing is read through them.
		const uint32 instances = _Owner ? _Owner->getSize() : _Normal.getSize();
		if (_Normal.getSize() != instances || _Radius.getSize() != instances)
			throw VXMISC::EInvalidDataStream(f, "vortex tables do not match its instances");
	}
}

void CPSCylindricVortex::computeForces(CPSLocated& target)
{
	vxassert(CParticleSystem::InsideSimLoop);
	vxassert(_Owner);
	if (!_Owner)
		return;
	const float dt = CParticleSystem::StepEllapsedTime;
	const CMatrix& m = target.getConversionMatrix(*_Owner);
	const uint32 size = target.getSize();
	const CVector* pos = target.getPos().data();
	CVector* speed = target.getSpeed().data();
	// The shortest of the three tables bounds the loop, so no instance is used without its axis
	// and radius.
	const uint32 instances = std::min({_Owner->getSize(), _Normal.getSize(), _Radius.getSize()});
	for (uint32 i = 0; i < instances; ++i)
	{
		const float radius = _Radius[i];
		// A zero radius makes this infinite, but the distance test below then rejects every
		// particle before it is used.
		const float invRadius = 1.f / radius;
		const float r2 = radius * radius;
		const CVector c = m.mulPoint(_Owner->getPos()[i]);
		// The axis has to be a unit vector in the target's basis, since the projection below
		// subtracts (h * n) * n without dividing by its length.
		const CVector n = m.mulVector(_Normal[i]);
		const float tangential = _TangentialViscosity * getIntensity(i) * dt;
		const float radial = _RadialViscosity * dt;
		for (uint32 j = 0; j < size; ++j)
		{
			const CVector h = pos[j] - c;
			// Removing the part along the axis leaves the offset from the axis itself, so the
			// vortex acts along an endless cylinder, not inside a sphere.
			CVector r = h - (h * n) * n;
			const float q = r * r;
			// Only particles inside the radius are affected, and those nearly on the axis are
			// skipped because their outward direction is undefined.
			if (!(r2 > q && q > 0.00001f))
				continue;
			const float d = std::sqrt(q);
			r *= 1.f / d;
			const CVector t = n ^ r;
			// This is a reference into the array being changed, so both components are taken from
			// it before the first subtraction.
			const CVector& v = speed[j];
			const CVector vt = (v * t) * t;
			const CVector vr = (r * v) * r;
			speed[j] -= radial * vr;
			// Drags the turning speed toward 1 - d / radius, which is 1 near the axis and 0 at the
			// rim. With radius 2 and d 0.5 the goal is 0.75, so a particle that does not turn yet
			// gains 0.075 when the factor is 0.1. The intensity scales this term only, not the
			// radial braking above.
			speed[j] -= tangential * (vt - (1.f - d * invRadius) * t);
		}
	}
}

void CPSCylindricVortex::setScale(uint32 index, float scale)
{
	// The scale of a vortex is its radius, so getScale() returns the same number on all three
	// axes.
	if (index < _Radius.getSize())
		_Radius[index] = scale;
}

CVector CPSCylindricVortex::getScale(uint32 index) const
{
	const float r = index < _Radius.getSize() ? _Radius[index] : 1.f;
	return CVector(r, r, r);
}

CVector CPSCylindricVortex::getNormal(uint32 index)
{
	return index < _Normal.getSize() ? _Normal[index] : CVector(0, 0, 1);
}

void CPSCylindricVortex::setNormal(uint32 index, CVector n)
{
	if (index < _Normal.getSize())
		_Normal[index] = n;
}

void CPSCylindricVortex::setMatrix(uint32 index, const CMatrix& m)
{
	vxassert(index < _Normal.getSize());
	if (index >= _Normal.getSize() || !_Owner || index >= _Owner->getSize())
		return;
	// Only the K axis and the position are kept. getMatrix() rebuilds a basis from that axis, so a
	// rotation around it is not preserved by a round trip.
	_Normal[index] = m.getK();
	// The position belongs to the owner's instance, so this moves everything else that reads it
	// there.
	_Owner->getPos()[index] = m.getPos();
}

CMatrix CPSCylindricVortex::getMatrix(uint32 index) const
{
	CMatrix m;
	// An index out of range yields a default-constructed matrix.
	if (index >= _Normal.getSize() || !_Owner || index >= _Owner->getSize())
		return m;
	CPSUtil::buildBasisFromVector(_Normal[index], m);
	m.setPos(_Owner->getPos()[index]);
	return m;
}

void CPSCylindricVortex::show()
{
	IDriver* drv = getDriver();
	if (!_Owner || !drv)
		return;
	CFontGenerator* fg = getFontGenerator();
	CFontManager* fm = getFontManager();
	vxassert(fg && fm);
	setupDriverModelMatrix();
	const uint32 instances = std::min({_Owner->getSize(), _Normal.getSize(), _Radius.getSize()});
	for (uint32 i = 0; i < instances; ++i)
	{
		const CRGBA col = toolColor(i);
		const CVector& pos = _Owner->getPos()[i];
		CMatrix basis;
		CPSUtil::buildBasisFromVector(_Normal[i], basis);
		CPSUtil::drawWireDisc(*drv, _Radius[i], pos, basis, 32, col);
		CPSUtil::drawArrow(*drv, pos, _Normal[i], 1.f, col, CRGBA(200, 0, 200, 255));
		if (fg && fm)
			CPSUtil::print(drv, "v", *fg, *fm, pos, 80.f);
	}
}

// ---------------------------------------------------------------------------------------------
// Brownian

CVector CPSBrownianForce::PrecomputedPos[BFNumPredefinedPos];
// Differences along the path of PrecomputedPos, entry for entry, so both tables are read with the
// same index.
CVector CPSBrownianForce::PrecomputedSpeed[BFNumPredefinedPos];
// Random kicks for computeForces(); they have no link with the path used by the parametric motion.
CVector CPSBrownianForce::PrecomputedImpulsions[BFNumPrecomputedImpulsions];

void CPSBrownianForce::initPrecalc()
{
	// The path is filled in whole blocks of BFPredefinedNumInterp entries, so a remainder would
	// leave its tail unset.
	vxassert(BFNumPredefinedPos % BFPredefinedNumInterp == 0);
	auto randomKey = []
	{
		CVector key;
		// Maps 0 to 32767 onto -1 to 1. The calls draw from a shared generator, so changing their
		// number or order changes every table built after them.
		key.x = (float(VXMISC::crtRand()) / 32767.f - 0.5f) * 2.f;
		key.y = (float(VXMISC::crtRand()) / 32767.f - 0.5f) * 2.f;
		key.z = (float(VXMISC::crtRand()) / 32767.f - 0.5f) * 2.f;
		return key;
	};
	const uint32 numKeys = BFNumPredefinedPos / BFPredefinedNumInterp;
	CVector prev(0, 0, 0);
	for (uint32 k = 0; k < numKeys; ++k)
	{
		// The path starts from zero and the last key is zero as well, which keeps the jump small
		// when the index wraps from the end to the start.
		const CVector key = k == numKeys - 1 ? CVector(0, 0, 0) : randomKey();
		for (uint32 l = 0; l < BFPredefinedNumInterp; ++l)
		{
			const float a = float(l) / float(BFPredefinedNumInterp);
			// Linear blend from the previous key to this one. The first entry of a block is
			// exactly the previous key, so the new key itself only appears at the start of the
			// next block.
			PrecomputedPos[k * BFPredefinedNumInterp + l] = (1.f - a) * prev + a * key;
		}
		prev = key;
	}
	// Rounds off the corners at the keys: each pass sets every inner entry to the mean of its
	// neighbours, the left one already updated in the same pass. The two end entries are left out
	// and so stay fixed.
	for (uint32 pass = 0; pass < 1024; ++pass)
		for (uint32 j = 1; j < BFNumPredefinedPos - 1; ++j)
			PrecomputedPos[j] = 0.5f * (PrecomputedPos[j - 1] + PrecomputedPos[j + 1]);
	// The ends lack a neighbour on one side, so they get zero in place of a central difference.
	PrecomputedSpeed[0] = PrecomputedSpeed[BFNumPredefinedPos - 1] = CVector(0, 0, 0);
	for (uint32 j = 1; j < BFNumPredefinedPos - 1; ++j)
		PrecomputedSpeed[j] = 0.5f * (PrecomputedPos[j + 1] - PrecomputedPos[j - 1]);
	const float scale = 2.f / 32767.f;
	for (CVector& v : PrecomputedImpulsions)
	{
		v.x = float(VXMISC::crtRand()) * scale - 1.f;
		v.y = float(VXMISC::crtRand()) * scale - 1.f;
		v.z = float(VXMISC::crtRand()) * scale - 1.f;
	}
}

CPSBrownianForce::CPSBrownianForce(float intensity)
{
	setIntensity(intensity);
	if (CParticleSystem::LoadNames)
		_Name = "BrownianForce";
}

void CPSBrownianForce::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(3);
	// Versions 1 and 2 begin with the older layout, with a byte ahead of each block that is read
	// and dropped.
	if (ver <= 2)
	{
		uint8 ignored = 0;
		f.serial(ignored);
		serialForceRecord(f);
		f.serial(ignored);
		serialForceIntensity(f);
		// A version 2 record registers once, after its second block.
		if (ver < 2 && f.isReading())
			registerToTargets();
	}
	// Version 2 carries the record a second time in the newer layout, and this later read decides
	// the final intensity. A version 1 record has no parametric factor, so the current one is
	// kept.
	if (ver >= 2)
	{
		CPSForceIntensityHelper::serial(f);
		f.serial(_ParametricFactor);
	}
}

void CPSBrownianForce::setIntensity(float value)
{
	// As with gravity, the presence of a scheme must be noted before the base call deletes it.
	const bool hadScheme = _IntensityScheme != nullptr;
	CPSForceIntensity::setIntensity(value);
	if (hadScheme)
		renewIntegrable();
}

void CPSBrownianForce::setIntensityScheme(CPSAttribMaker<float>* scheme)
{
	// The targets are told while the force is still constant; from then on it acts step by step
	// through computeForces().
	if (!_IntensityScheme && scheme)
		cancelIntegrable();
	CPSForceIntensity::setIntensityScheme(scheme);
}

void CPSBrownianForce::computeForces(CPSLocated& target)
{
	vxassert(CParticleSystem::InsideSimLoop);
	if (!_Owner || target.getSize() == 0)
		return;
	const float dt = CParticleSystem::StepEllapsedTime;
	CVector* speed = target.getSpeed().data();
	const float* invMass = target.getInvMass().data();
	const bool massScheme = target.getMassScheme() != nullptr;
	for (uint32 i = 0; i < _Owner->getSize(); ++i)
	{
		// One random number per instance picks a starting place in the table and the particles
		// take the entries that follow, which avoids drawing three numbers per particle.
		uint32 start = uint32(VXMISC::crtRand()) % BFNumPrecomputedImpulsions;
		const float s = massScheme ? getIntensity(i) * dt : getIntensity(i) * dt / target.getInitialMass();
		uint32 j = 0;
		uint32 left = target.getSize();
		while (left)
		{
			// Splits the particles into runs that stop at the end of the table. With a table of 8,
			// a start of 6 and 5 particles, the runs are 2 and then 3 from entry 0, while j
			// carries on across them.
			const uint32 run = std::min(left, BFNumPrecomputedImpulsions - start);
			const CVector* imp = PrecomputedImpulsions + start;
			if (massScheme)
				for (uint32 r = 0; r < run; ++r, ++j)
					speed[j] += (s * invMass[j]) * imp[r];
			else
				for (uint32 r = 0; r < run; ++r, ++j)
					speed[j] += s * imp[r];
			left -= run;
			start = 0;
		}
	}
}

namespace
{
// The path's entry at x: truncated toward zero, the low 13 bits kept.
uint32 pathIndex(float x)
{
	const double t = std::trunc(double(x));
	// Converting a NaN, an infinity or a value beyond 64 bits to an integer is undefined, so these
	// fall back to entry 0.
	const sint64 i = (std::isfinite(t) && std::fabs(t) < 9.0e18) ? sint64(t) : 0;
	// The mask wraps in both directions, which needs a table size that is a power of two: with
	// 8192 entries, 8193.7 gives 1 and -1 gives 8191.
	return uint32(uint64(i) & (CPSBrownianForce::BFNumPredefinedPos - 1));
}
} // namespace

// Adds a wandering offset, looked up by the particle's age, to its straight-line motion. No state
// is kept between calls, so any date can be asked for in any order, and particles of equal age
// share the same offset.
void CPSBrownianForce::integrate(float date, CPSLocated* src, uint32 startIndex, uint32 numObjects, CVector* destPos,
                                 CVector* destSpeed, bool accumulate, uint32 posStride, uint32 speedStride) const
{
	if (!destPos && !destSpeed)
		return;
	const float k = _K;
	const float factor = _ParametricFactor;
	for (uint32 n = 0; n < numObjects; ++n)
	{
		const CPSLocated::CParametricInfo* info = parametricInfo(src, startIndex + n);
		if (!info)
			return;
		const float d = date - info->Date;
		const uint32 idx = pathIndex(float(BFNumPredefinedPos) * factor * d);
		if (destPos)
		{
			if (accumulate)
				*destPos += k * PrecomputedPos[idx];
			else
				*destPos = info->Pos + d * info->Speed + k * PrecomputedPos[idx];
			// Each pointer moves by its own stride and only when it is in use, so a null
			// destination stays null.
			destPos = advance(destPos, posStride);
		}
		if (destSpeed)
		{
			if (accumulate)
				*destSpeed += (factor * k) * PrecomputedSpeed[idx];
			else
				*destSpeed = info->Speed + (factor * k) * PrecomputedSpeed[idx];
			destSpeed = advance(destSpeed, speedStride);
		}
	}
}

void CPSBrownianForce::integrateSingle(float startDate, float deltaT, uint32 numStep, const CPSLocated* src,
                                       uint32 indexInLocated, CVector* destPos, bool accumulate, uint32 stride) const
{
	vxassert(src->isParametricMotionEnabled());
	vxassert(numStep > 0);
	const CPSLocated::CParametricInfo* info = parametricInfo(src, indexInLocated);
	if (!numStep || !info || !destPos)
		return;
	const float k = _K;
	const float factor = _ParametricFactor;
	if (!accumulate)
	{
		float currDate = startDate;
		// As for gravity, the steps left, the date and the slot all come back from this call and
		// have to be used together.
		CVector* dest = fillBufUsingSubdiv(info->Pos, info->Date, currDate, deltaT, numStep, destPos, stride);
		if (!numStep)
			return;
		float t = firstAge(currDate, info->Date);
		for (uint32 s = 0; s < numStep; ++s, dest = advance(dest, stride), t += deltaT)
			*dest = info->Pos + t * info->Speed + k * PrecomputedPos[pathIndex(256.f * factor * t)];
		return;
	}
	// The offset exists only from the start date on, so earlier slots keep what they hold.
	const uint32 nb = leadingStepsBefore(info->Date, startDate, deltaT, numStep);
	if (nb >= numStep)
		return;
	CVector* dest = reinterpret_cast<CVector*>(reinterpret_cast<uint8*>(destPos) + size_t(nb) * stride);
	float t = float(nb) * deltaT + startDate - info->Date;
	for (uint32 s = nb; s < numStep; ++s, dest = advance(dest, stride), t += deltaT)
		*dest += k * PrecomputedPos[pathIndex(256.f * factor * t)];
}

} // namespace VX3D
