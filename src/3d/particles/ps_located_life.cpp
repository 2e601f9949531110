// The located's ageing: lives, the removal of dead particles at the place of their death, and
// the random thinning of LOD degradation.
#include <algorithm>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_located.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// _Time holds seconds for particles that last forever, otherwise the fraction of life used, from 0
// to 1. At 0.5, an increment of 0.25 per second gives 2 s, and so does a fixed life of 4 s.
TAnimationTime CPSLocated::getAgeInSeconds(uint32 elementIndex) const
{
	vxassert(elementIndex < _Size);
	if (elementIndex >= _Size)
		return 0.f;
	if (getLastForever())
		return _Time[elementIndex];
	if (_LifeScheme)
		return _Time[elementIndex] / _TimeIncrement[elementIndex];
	return _Time[elementIndex] * _InitialLife;
}

// Two shared arrays work together: toRemove lists particle indices, and removeIndex gives each
// particle's place in that list, or -1. The second makes the duplicate test immediate, so a
// particle that both ages out and is listed elsewhere is deleted once.
void CPSLocated::listForRemoval(uint32 index)
{
	auto& toRemove = CParticleSystem::particleToRemove();
	auto& removeIndex = CParticleSystem::particleRemoveListIndex();
	if (removeIndex.size() <= index)
		removeIndex.resize(index + 1, -1);
	if (removeIndex[index] != -1)
		return;
	removeIndex[index] = sint32(toRemove.size());
	toRemove.push_back(index);
}

// Call after each deletion, with the new size as movedIndex, since that is where the last particle
// stood. With 5 particles and the list [1, 4], deleting 1 moves particle 4 into slot 1, and the
// second entry is changed from 4 to 1.
void CPSLocated::fixRemoveListAfterSwap(uint32 index, uint32 movedIndex)
{
	auto& toRemove = CParticleSystem::particleToRemove();
	auto& removeIndex = CParticleSystem::particleRemoveListIndex();
	if (removeIndex.size() <= std::max(index, movedIndex))
		removeIndex.resize(std::max(index, movedIndex) + 1, -1);
	if (index == movedIndex || removeIndex[movedIndex] == -1)
	{
		removeIndex[index] = -1;
		return;
	}
	// The moved particle is listed: its entry now names the hole it filled.
	toRemove[removeIndex[movedIndex]] = index;
	removeIndex[index] = removeIndex[movedIndex];
	removeIndex[movedIndex] = -1;
}

// Advances the ages and lists the dead; nothing is deleted here, so indices stay stable during the
// loops. removeOldParticles does the deletion afterwards.
void CPSLocated::updateLife()
{
	if (!_Size)
		return;
	const float dt = CParticleSystem::RealEllapsedTime;
	if (getLastForever())
	{
		for (uint32 k = 0; k < _Size; ++k)
			_Time[k] += dt;
		return;
	}
	if (_LifeScheme)
	{
		for (uint32 k = 0; k < _Size; ++k)
		{
			_Time[k] += dt * _TimeIncrement[k];
			if (_Time[k] >= 1.f)
				listForRemoval(k);
		}
		return;
	}
	// A zero life would divide by zero below, so all particles are listed at once with their _Time
	// untouched.
	if (_InitialLife == 0.f)
	{
		for (uint32 k = 0; k < _Size; ++k)
			listForRemoval(k);
		return;
	}
	const float inc = dt / _InitialLife;
	const float date = _Owner ? _Owner->getSystemDate() : 0.f;
	// With a life of 10 s, a step of 0.1 s and a system date of 2 s, 9.9 exceeds 2.12 and the
	// death test is skipped for the whole step. The added terms are a margin for rounding and for
	// the step itself.
	if (_InitialLife - dt > date + 0.1f + 2.f * inc)
	{
		// No particle is older than the system: none can die in this step.
		for (uint32 k = 0; k < _Size; ++k)
			_Time[k] += inc;
		return;
	}
	for (uint32 k = 0; k < _Size; ++k)
	{
		_Time[k] += inc;
		if (_Time[k] >= 1.f)
			listForRemoval(k);
	}
}

void CPSLocated::removeOldParticles()
{
	vxassert(CParticleSystem::RealEllapsedTime > 0.f);
	auto& toRemove = CParticleSystem::particleToRemove();
	auto& removeIndex = CParticleSystem::particleRemoveListIndex();
	const uint32 listed = uint32(toRemove.size());
	const std::vector<CPSCollisionRecord>& records = collisions();
	// A Dist of -1 marks a particle without a collision in this step; the records may also be
	// fewer than the particles.
	auto collided = [&records](uint32 index) { return index < records.size() && records[index].Dist != -1.f; };

	if (getLastForever())
	{
		// Particles that last forever die only on destroying zones.
		if (_CollisionNextPos)
			for (uint32 n = 0; n < listed; ++n)
			{
				const uint32 index = toRemove[n];
				if (index >= _Size)
					continue;
				if (collided(index))
					deleteElement(index, timeAfterCollision(index, getAgeInSeconds(index)));
				else
					deleteElement(index);
				fixRemoveListAfterSwap(index, _Size);
			}
	}
	else if (CParticleSystem::RealEllapsedTime > 0.f)
	{
		// Share of the real time step covered by the current simulation step; it scales how far a
		// dead particle is moved back.
		const float r = CParticleSystem::StepEllapsedTime / CParticleSystem::RealEllapsedTime;
		for (uint32 n = 0; n < listed; ++n)
		{
			// Read afresh on each pass, because fixRemoveListAfterSwap may have rewritten later
			// entries.
			const uint32 index = toRemove[n];
			if (index >= _Size)
				continue;
			float e = 0.f;
			if (_CollisionNextPos && collided(index))
			{
				// Killed by a zone: what remains of the step after the collision.
				e = timeAfterCollision(index, getAgeInSeconds(index));
				const float lowered =
				    _LifeScheme ? e * _TimeIncrement[index] : e / (_InitialLife != 0.f ? _InitialLife : 1.f);
				_Time[index] = std::clamp(_Time[index] - lowered, 0.f, 1.f);
			}
			else if (_Time[index] > 1.f)
			{
				// Outlived its life: moved back to where it died.
				const float over = _Time[index] - 1.f;
				// Turns the overshoot into seconds: a _Time of 1.05 with a life of 2 s means death
				// came 0.1 s ago. A _Time of exactly 1 needs no move back and is deleted with e at
				// 0.
				const float excess = _LifeScheme ? over / _TimeIncrement[index] : over * _InitialLife;
				if (!isParametricMotionEnabled())
					_Pos[index] -= (excess * r) * _Speed[index];
				else
				{
					const float date =
					    CParticleSystem::RealEllapsedTime + (_Owner ? _Owner->getSystemDate() : 0.f) - excess;
					integrateSingle(date, 1.f, 1, index, &_Pos[index]);
				}
				e = _CollisionNextPos ? excess : excess * r;
				_Time[index] = 0.9999f;
			}
			deleteElement(index, e);
			fixRemoveListAfterSwap(index, _Size);
		}
	}
	// The arrays are shared, so they must be left empty for the next user. Entries skipped above
	// still have their slots set, and the list has to be walked before it is cleared, as it tells
	// which slots to reset.
	for (uint32 n = 0; n < toRemove.size(); ++n)
		if (toRemove[n] < removeIndex.size())
			removeIndex[toRemove[n]] = -1;
	toRemove.clear();
}

void CPSLocated::doLODDegradation()
{
	vxassert(CParticleSystem::InsideSimLoop);
	vxassert(!CParticleSystem::InsideRemoveLoop);
	if (CParticleSystem::InsideRemoveLoop)
		return;
	CParticleSystem::InsideRemoveLoop = true;
	if (CParticleSystem::StepEllapsedTime > 0.f)
	{
		vxassert(_Owner);
		if (_Owner)
		{
			// With _MaxSize 100 and a ratio of 0.25, particles are deleted until 25 remain.
			const uint32 target = uint32(float(_MaxSize) * _Owner->getOneMinusCurrentLODRatio());
			if (_Size > target)
			{
				// A target of 0 would make the modulo divide by zero; index 0 is then deleted
				// repeatedly until none remain.
				uint32 start = target ? uint32(VXMISC::crtRand()) % target : 0;
				const uint32 step = target ? uint32(VXMISC::crtRand()) % target : 0;
				while (_Size > target)
				{
					deleteElement(start);
					start += step;
					// start and step are both below target, so one subtraction brings the sum back
					// in range. As _Size is above target in the loop, start is a valid index.
					if (start >= target)
						start -= target;
				}
			}
		}
	}
	CParticleSystem::InsideRemoveLoop = false;
}

void CPSLocated::checkLife() const
{
	if (getLastForever())
		return;
	for (uint32 k = 0; k < _Size; ++k)
	{
		vxassert(getTime()[k] >= 0.f);
		vxassert(getTime()[k] <= 1.f);
	}
}

// Checks the two arrays against each other: a marked particle must be in the list, and each list
// entry must be the one its slot points back to, which also exposes duplicates.
void CPSLocated::checkRemoveArray(uint32 size)
{
	const auto& toRemove = CParticleSystem::particleToRemove();
	const auto& removeIndex = CParticleSystem::particleRemoveListIndex();
	for (uint32 k = 0; k < size && k < removeIndex.size(); ++k)
		if (removeIndex[k] != -1)
			vxassert(std::find(toRemove.begin(), toRemove.end(), k) != toRemove.end());
	for (uint32 k = 0; k < toRemove.size(); ++k)
		if (toRemove[k] < removeIndex.size())
			vxassert(removeIndex[toRemove[k]] == (sint32)k);
}

} // namespace VX3D
