// The located's motion: plain integration, forces, collisions with zones and parametric motion.
#include <algorithm>
#include <cmath>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_force.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// Lets each force bound to this located act on it as a whole; the force receives the located and
// does its own walk over the instances.
void CPSLocated::computeForces()
{
	vxassert(CParticleSystem::InsideSimLoop);
	// A force may release its target while it acts: walk a copy.
	const std::vector<CPSLocatedBindable*> observers = _DtorObserversVect;
	for (CPSLocatedBindable* lb : observers)
		if (lb->getType() == PSBindableForce)
			static_cast<CPSForce*>(lb)->computeForces(*this);
}

// Advances the instances by one step with position plus dt times speed. Without a collision buffer
// the result goes straight into _Pos. With one, the uncollided positions are built apart, the
// zones record their hits against both ends of the path, and updateCollisions must run afterwards
// to correct _Pos. At least one instance is expected.
void CPSLocated::computeMotion()
{
	vxassert(_Size);
	const float dt = CParticleSystem::StepEllapsedTime;
	if (!_CollisionNextPos)
	{
		for (uint32 k = 0; k < _Size; ++k)
			_Pos[k] += dt * _Speed[k];
		return;
	}
	CPSAttrib<CVector>& next = *_CollisionNextPos;
	for (uint32 k = 0; k < _Size; ++k)
		next[k] = _Pos[k] + dt * _Speed[k];
	vxassert(CPSLocated::collisions().size() >= _Size);
	// Growing the table also unlinks the pending records. When the table is already large enough
	// nothing is cleared here, so records linked earlier stay in the list.
	if (CPSLocated::collisions().size() < _Size)
		resetCollisions(_Size);
	// Zones need both ends of the path, so this comes before the swap. After it, the buffer holds
	// the positions from the start of the step.
	collide(0, _Pos.data(), next.data());
	// _Pos holds the uncollided next positions until updateCollisions applies the collisions.
	_Pos.swap(next);
}

// Offers the paths to each bound zone. Both arrays start at instance 0 even when
// firstInstanceIndex is higher, as in computeNewParticleMotion, so they must be indexed by the
// instance's own number.
void CPSLocated::collide(uint32 firstInstanceIndex, const CVector* posBefore, const CVector* posAfter)
{
	const std::vector<CPSLocatedBindable*> observers = _DtorObserversVect;
	for (CPSLocatedBindable* lb : observers)
		if (lb->getType() == PSBindableZone)
			static_cast<CPSZone*>(lb)->computeCollisions(*this, firstInstanceIndex, posBefore, posAfter);
}

// Tests new instances on the stretch from their creation position to their present _Pos. The
// collision list is emptied first, so after this call it holds just the hits found here. Positions
// are not altered; updateCollisions does that.
void CPSLocated::computeNewParticleMotion(uint32 firstInstanceIndex)
{
	vxassert(_CollisionNextPos);
	resetCollisions(_Size);
	auto& positions = CParticleSystem::creationPositions();
	if (positions.size() < _Size)
		positions.resize(_Size);
	collide(firstInstanceIndex, positions.data(), _Pos.data());
}

void CPSLocated::resetCollisions(uint32 size)
{
	std::vector<CPSCollisionRecord>& records = collisions();
	// Walking the list touches just the records that were hit, not the whole table. Next is saved
	// first because the record's own link is cleared. This must precede the resize: the links
	// point into the vector, and growing it may move the records.
	for (CPSCollisionRecord* rec = FirstCollision; rec;)
	{
		CPSCollisionRecord* next = rec->Next;
		rec->Dist = -1.f;
		rec->Next = nullptr;
		rec = next;
	}
	FirstCollision = nullptr;
	if (records.size() < size)
	{
		const uint32 old = uint32(records.size());
		records.resize(size);
		for (uint32 k = old; k < size; ++k)
		{
			records[k].reset();
			records[k].Index = k;
		}
	}
}

// Keeps the nearest hit of an instance over several zones. A Dist of -1 marks a record that is not
// in the list; the first hit links it at the head, and later ones overwrite it in place. With hits
// at 3, 5 and 2, the 3 is linked, the 5 ignored and the 2 kept.
void CPSLocated::collisionUpdate(const CPSCollisionRecord& collision, uint32 index)
{
	std::vector<CPSCollisionRecord>& records = collisions();
	vxassert(index < records.size());
	if (index >= records.size())
		return;
	CPSCollisionRecord& rec = records[index];
	if (rec.Dist == -1.f)
	{
		rec.Next = FirstCollision;
		FirstCollision = &rec;
	}
	else if (!(collision.Dist < rec.Dist))
		return;
	rec.Dist = collision.Dist;
	rec.NewPos = collision.NewPos;
	rec.NewSpeed = collision.NewSpeed;
	rec.CollisionZone = collision.CollisionZone;
	rec.Index = index;
}

// Applies the recorded hits: position and speed come from the record, then bound objects hear of
// the bounce with the time left in the step. Records are skipped when their instance no longer
// exists or when the hit was cancelled.
void CPSLocated::updateCollisions()
{
	const bool lastForever = getLastForever();
	for (CPSCollisionRecord* rec = FirstCollision; rec; rec = rec->Next)
	{
		const uint32 index = rec->Index;
		if (index >= _Size || rec->Dist == -1.f)
			continue;
		const bool dead = !lastForever && _Time[index] >= 1.f;
		if (dead)
		{
			// Dropped when the particle died before it reached the zone: it died (age - 1) / increment
			// before the end of the step and reached the zone dist / speed after its start.
			const float speed = _Speed[index].norm();
			// Uses the speed from before the bounce, as the swap comes later. Example with a ratio
			// of 1 and a step of 0.4: age 1.1 and increment 0.5 give 0.2 since death, Dist 3 at
			// speed 10 gives 0.3 to the zone, and 0.5 exceeds 0.4, so the hit is dropped.
			const float t = speed != 0.f ? rec->Dist / speed : 0.f;
			const float sinceDeath = (_Time[index] - 1.f) / _TimeIncrement[index];
			if (sinceDeath + t * CParticleSystem::RealToStepTimeRatio > CParticleSystem::RealEllapsedTime)
			{
				rec->Dist = -1.f;
				continue;
			}
		}
		_Pos[index] = rec->NewPos;
		// Swapped, not copied: the record's NewSpeed now holds the incoming speed, which
		// timeAfterCollision needs to find how long the path to the zone took.
		std::swap(_Speed[index], rec->NewSpeed);
		if (!_LocatedBoundCont.empty())
		{
			const TAnimationTime after = timeAfterCollision(index, getAgeInSeconds(index));
			for (CPSLocatedBindable* lb : _LocatedBoundCont)
				lb->bounceOccurred(index, after);
		}
		if (rec->CollisionZone && rec->CollisionZone->getCollisionBehaviour() == CPSZone::destroy && !dead)
			listForRemoval(index);
	}
}

// Gives the step time left after the hit. It must be called after updateCollisions has swapped the
// speeds. With a ratio of 1 and both elapsed times 0.1, an age of 0.06 means 0.04 passed before
// birth; Dist 0.2 at speed 10 takes 0.02, leaving 0.04. A zero speed or ratio gives 0, which
// avoids the division.
TAnimationTime CPSLocated::timeAfterCollision(uint32 index, TAnimationTime ageInSeconds) const
{
	const std::vector<CPSCollisionRecord>& records = collisions();
	vxassert(index < records.size());
	if (index >= records.size() || CParticleSystem::RealToStepTimeRatio == 0.f)
		return 0.f;
	const CPSCollisionRecord& rec = records[index];
	const float before =
	    std::max(0.f, CParticleSystem::RealEllapsedTime - ageInSeconds) / CParticleSystem::RealToStepTimeRatio;
	const float speed = rec.NewSpeed.norm();
	if (speed == 0.f)
		return 0.f;
	return std::max(0.f, CParticleSystem::StepEllapsedTime - before - rec.Dist / speed);
}

// ---------------------------------------------------------------------------------------------
// Parametric motion

void CPSLocated::enableParametricMotion(bool enable)
{
	vxassert(supportParametricMotion());
	if (enable)
	{
		if (supportParametricMotion())
			allocateParametricInfos();
	}
	else
		releaseParametricInfos();
}

// Computes positions from the stored start data and the absolute date, not from the previous step,
// so dates may be visited in any order without adding up errors. Without integrable forces _Speed
// is left alone.
void CPSLocated::performParametricMotion(TAnimationTime date)
{
	if (!_Size)
		return;
	vxassert(supportParametricMotion() && isParametricMotionEnabled());
	if (!isParametricMotionEnabled())
		return;
	if (_IntegrableForces.empty())
	{
		for (uint32 k = 0; k < _Size; ++k)
		{
			const CParametricInfo& info = _PInfo[k];
			_Pos[k] = info.Pos + (date - info.Date) * info.Speed;
		}
		return;
	}
	// The first force is told not to accumulate and the following ones are, so the start of the
	// result belongs to whichever force comes first in the list.
	bool accumulate = false;
	for (CPSForce* f : _IntegrableForces)
	{
		vxassert(f->isIntegrable());
		f->integrate(date, this, 0, _Size, _Pos.data(), _Speed.data(), accumulate, sizeof(CVector), sizeof(CVector));
		accumulate = true;
	}
}

uint32 leadingStepsBefore(float trajectoryStart, float currentDate, float dateStep, uint32 stepCount)
{
	uint32 numToFill;
	if (trajectoryStart <= currentDate)
		numToFill = 0;
	else
	{
		const float last = currentDate + float(stepCount) * dateStep;
		if (trajectoryStart > last || dateStep <= 0.f)
			numToFill = stepCount;
		else
		{
			// Counted back from the end and rounded down, so the first date kept is not before the
			// start. With a start at 1.1 the 3.6 becomes 3, five steps are filled, and sampling
			// resumes at 1.25.
			const float after = std::floor((last - trajectoryStart) / dateStep);
			numToFill = after >= float(stepCount) ? 0 : stepCount - uint32(after);
		}
	}
	vxassert(numToFill <= stepCount);
	return std::min(numToFill, stepCount);
}

// Writes the fixed value for the samples before the start. currentDate and stepCount are updated
// to describe what remains, and the returned pointer is where the caller goes on writing. The
// stride is in bytes.
CVector* fillBufUsingSubdiv(const CVector& value, float trajectoryStart, float& currentDate, float dateStep,
                            uint32& stepCount, CVector* dest, uint32 stride)
{
	const uint32 numToFill = leadingStepsBefore(trajectoryStart, currentDate, dateStep, stepCount);
	currentDate += float(numToFill) * dateStep;
	stepCount -= numToFill;
	for (uint32 k = 0; k < numToFill; ++k)
	{
		*dest = value;
		dest = reinterpret_cast<CVector*>(reinterpret_cast<uint8*>(dest) + stride);
	}
	return dest;
}

// Samples one instance's path at stepCount dates, into a buffer with a stride in bytes. Dates
// before the instance's own start yield its start position. An unknown index or zero steps leaves
// dest untouched.
void CPSLocated::integrateSingle(float startDate, float dateStep, uint32 stepCount, uint32 index, CVector* dest,
                                 uint32 stride) const
{
	vxassert(supportParametricMotion() && isParametricMotionEnabled());
	if (!isParametricMotionEnabled() || index >= _PInfo.getSize() || !stepCount)
		return;
	if (!_IntegrableForces.empty())
	{
		bool accumulate = false;
		for (CPSForce* f : _IntegrableForces)
		{
			vxassert(f->isIntegrable());
			f->integrateSingle(startDate, dateStep, stepCount, this, index, dest, accumulate, stride);
			accumulate = true;
		}
		return;
	}
	const CParametricInfo& info = _PInfo[index];
	float currentDate = startDate;
	dest = fillBufUsingSubdiv(info.Pos, info.Date, currentDate, dateStep, stepCount, dest, stride);
	float d = currentDate - info.Date;
	// Rounding may leave the first date a hair before the start.
	vxassert(d >= -1e-4f);
	d = std::max(d, 0.f);
	for (uint32 k = 0; k < stepCount; ++k)
	{
		*dest = info.Pos + d * info.Speed;
		d += dateStep;
		dest = reinterpret_cast<CVector*>(reinterpret_cast<uint8*>(dest) + stride);
	}
}

} // namespace VX3D
