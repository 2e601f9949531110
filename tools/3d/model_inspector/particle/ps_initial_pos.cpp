/*
 * Records the particles of a system before it plays and writes them back afterwards. The size list
 * rebuilds each group, and the other two lists then fill in the values by particle index, so they
 * depend on that first step. The records hold raw pointers to groups and bound objects, so those
 * must be removed here before they are destroyed. A non-null _PS marks a held snapshot; restoring
 * clears it but leaves the lists filled until the next copy.
 */
#include "ps_initial_pos.h"

#include <algorithm>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_mover.h"
#include "vyx/misc/debug.h"

using namespace VX3D;
using namespace VXMISC;

namespace VXMI
{

void CPSInitialPos::reset()
{
	_InitInfoVect.clear();
	_RotScaleInfoVect.clear();
	_InitialSizeVect.clear();
}

void CPSInitialPos::copySystemInitialPos(CParticleSystem* ps)
{
	vxassert(!_PS);
	reset();
	_PS = ps;
	if (!ps)
		return;
	for (uint32 k = 0; k < ps->getNbProcess(); ++k)
	{
		auto* loc = dynamic_cast<CPSLocated*>(ps->getProcess(k));
		if (!loc)
			continue;
		_InitialSizeVect.emplace_back(loc, loc->getSize());
		for (uint32 j = 0; j < loc->getSize(); ++j)
		{
			_InitInfoVect.push_back({j, loc, loc->getSpeed()[j], loc->getPos()[j]});
			// One record per particle and mover: 3 particles with 2 movers give 6 records.
			for (uint32 l = 0; l < loc->getNbBoundObjects(); ++l)
			{
				CPSLocatedBindable* lb = loc->getBoundObject(l);
				if (auto* mover = dynamic_cast<IPSMover*>(lb))
					_RotScaleInfoVect.push_back({j, loc, lb, mover, mover->getMatrix(j), mover->getScale(j)});
			}
		}
	}
}

void CPSInitialPos::restoreSystem()
{
	vxassert(_PS);
	if (!_PS)
		return;
	_PS->stopSound();
	// Neither the deletions nor the creations below may make an emitter fire.
	const bool bypass = CPSEmitter::SuppressEmitOnDeath;
	CPSEmitter::SuppressEmitOnDeath = true;
	for (uint32 k = 0; k < _PS->getNbProcess(); ++k)
		if (auto* loc = dynamic_cast<CPSLocated*>(_PS->getProcess(k)))
		{
			// Deleting the first element until none is left needs no index that shifts as the
			// group shrinks.
			while (loc->getSize() != 0)
				loc->deleteElement(0);
			vxassert(loc->getSize() == 0);
		}
	// The zero vectors only hold the places; the loops below overwrite them. All groups must be
	// refilled before any record is applied.
	for (const auto& [loc, count] : _InitialSizeVect)
		for (uint32 i = 0; i < count; ++i)
			loc->newElement(CVector::Zero, CVector::Zero, nullptr, 0, loc->getMatrixMode(), false);
	CPSEmitter::SuppressEmitOnDeath = bypass;

	for (const CInitPSInstanceInfo& r : _InitInfoVect)
	{
		// A group that holds fewer particles than recorded is never written past its end.
		if (r.Index >= r.Loc->getSize())
			continue;
		r.Loc->getSpeed()[r.Index] = r.Speed;
		r.Loc->getPos()[r.Index] = r.Pos;
		// Parametric motion keeps its own start position, speed and date, so these are reset along
		// with the particle.
		if (r.Loc->isParametricMotionEnabled() && r.Index < r.Loc->getParametricInfos().getSize())
		{
			CPSLocated::CParametricInfo& p = r.Loc->getParametricInfos()[r.Index];
			p.Pos = r.Pos;
			p.Speed = r.Speed;
			p.Date = 0.f;
		}
	}
	for (const CRotScaleInfo& r : _RotScaleInfoVect)
	{
		if (r.Index >= r.Loc->getSize())
			continue;
		r.Psm->setMatrix(r.Index, r.Rot);
		// A uniform mover takes only x, so a recorded (2, 3, 4) becomes 2. A mover with neither
		// kind of scaling gets just its matrix.
		if (r.Psm->supportsNonUniformScaling())
			r.Psm->setScale(r.Index, r.Scale);
		else if (r.Psm->supportsUniformScaling())
			r.Psm->setScale(r.Index, r.Scale.x);
	}
	// The box the system measured while it played goes too: the editor animates only a system
	// whose box is in view, and only an animation measures it again.
	if (_PS->getAutoComputeBBox())
	{
		CAABBox box;
		_PS->recomputeBBox(box);
		_PS->setAutoComputeBBox(false);
		_PS->setPrecomputedBBox(box);
		_PS->setAutoComputeBBox(true);
	}
	_PS = nullptr;
}

void CPSInitialPos::removeLocated(CPSLocated* loc)
{
	std::erase_if(_InitialSizeVect, [loc](const auto& p) { return p.first == loc; });
	std::erase_if(_InitInfoVect, [loc](const CInitPSInstanceInfo& r) { return r.Loc == loc; });
	std::erase_if(_RotScaleInfoVect, [loc](const CRotScaleInfo& r) { return r.Loc == loc; });
}

void CPSInitialPos::removeLocatedBindable(CPSLocatedBindable* lb)
{
	// The size and position records stay, because the particles outlive the bound object.
	std::erase_if(_RotScaleInfoVect, [lb](const CRotScaleInfo& r) { return r.LB == lb; });
}

} // namespace VXMI
