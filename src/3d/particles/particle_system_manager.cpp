/*
 * Tracks the models that currently hold a particle system and does their recurring work. A model
 * enters through setParticleSystem and leaves through the handle it was given, which wraps a list
 * iterator. refreshModels visits a few models per call so that distant systems get dropped, while
 * animatePermanentSystems steps the systems that run whether or not they are on screen. A global
 * list of managers lets a change of sound server stop and restart sounds across them.
 */
#include "vyx/3d/particle_system_manager.h"

#include <iterator>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_sound_impl.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

namespace
{
typedef std::list<CParticleSystemManager*> TManagerList;
// Made with the first manager.
TManagerList* ManagerList = nullptr;

UPSSoundServer* SoundServer = nullptr;

// Built on the first call and kept until program exit, so the address handed to
// registerSoundServer outlives changes of mixer.
CPSSoundServImpl& soundServImpl()
{
	static CPSSoundServImpl impl;
	return impl;
}
} // namespace

CParticleSystemManager::CParticleSystemManager()
{
	// end() means "start from the front" to refreshModels.
	_CurrListIterator = _ModelList.end();
	if (!ManagerList)
		ManagerList = new TManagerList;
	ManagerList->push_front(this);
	_GlobalListHandle = ManagerList->begin();
	_InGlobalList = true;
}

CParticleSystemManager::~CParticleSystemManager()
{
	// The flag matters besides the pointer: after releaseManagerList a new manager may create a
	// second list, and the old handle must not be erased from that one.
	if (_InGlobalList && ManagerList)
		ManagerList->erase(_GlobalListHandle);
	_ModelList.clear();
	_AlwaysAnimatedEntries.clear();
}

void CParticleSystemManager::releaseManagerList()
{
	if (!ManagerList)
		return;
	for (CParticleSystemManager* m : *ManagerList)
		m->_InGlobalList = false;
	delete ManagerList;
	ManagerList = nullptr;
}

CParticleSystemManager::TModelHandle CParticleSystemManager::addSystemModel(CParticleSystemModel* model)
{
	_ModelList.push_front(model);
	++_NumModels;
	TModelHandle handle;
	// std::list iterators survive insertions and removals of other elements, so the handle stays
	// usable until its own element is erased.
	handle.Iter = _ModelList.begin();
	handle.Valid = true;
	return handle;
}

void CParticleSystemManager::removeSystemModel(TModelHandle& handle)
{
	vxassert(handle.Valid);
	vxassert(_NumModels != 0);
	if (!handle.Valid || _NumModels == 0)
		return;
	// Erasing invalidates this one iterator, so the refresh cursor steps off it first. This also
	// covers a removal made from inside refreshModels.
	if (handle.Iter == _CurrListIterator)
		++_CurrListIterator;
	_ModelList.erase(handle.Iter);
	--_NumModels;
	handle.Valid = false;
}

CParticleSystemManager::TAlwaysAnimatedModelHandle
CParticleSystemManager::addPermanentlyAnimatedSystem(CParticleSystemModel* model)
{
	CAlwaysAnimatedPS entry;
	entry.Model = model;
	_AlwaysAnimatedEntries.push_front(entry);
	TAlwaysAnimatedModelHandle handle;
	handle.Iter = _AlwaysAnimatedEntries.begin();
	handle.Valid = true;
	return handle;
}

void CParticleSystemManager::removePermanentlyAnimatedSystem(TAlwaysAnimatedModelHandle& handle)
{
	vxassert(handle.Valid);
	if (!handle.Valid)
		return;
	_AlwaysAnimatedEntries.erase(handle.Iter);
	handle.Valid = false;
}

void CParticleSystemManager::refreshModels(const std::vector<VXMISC::CPlane>& worldFrustumPyramid,
                                           const VXMISC::CVector& viewerPos)
{
	if (_NumModels == 0)
		return;
	// The cursor persists between calls and wraps at the end. With 5 models, one call visits the
	// 1st to 3rd and the next visits the 4th, 5th and 1st. The count is tested again on each turn
	// because a refresh can empty the list.
	const uint32 toProcess = std::min<uint32>(3, _NumModels);
	for (uint32 k = 0; k < toProcess && _NumModels != 0; ++k)
	{
		if (_CurrListIterator == _ModelList.end())
			_CurrListIterator = _ModelList.begin();
		vxassert(_CurrListIterator != _ModelList.end());
		CParticleSystemModel* model = *_CurrListIterator;
		// The next position first: the model may leave the list while it refreshes.
		// A removal of the following model during the refresh moves the iterator on by itself.
		_CurrListIterator = std::next(_CurrListIterator);
		model->refreshRscDeletion(worldFrustumPyramid, viewerPos);
	}
}

void CParticleSystemManager::animatePermanentSystems(float /* ellapsedTime */)
{
	for (auto it = _AlwaysAnimatedEntries.begin(); it != _AlwaysAnimatedEntries.end();)
	{
		// Taken before the work, since the model may be invalidated below and its entry erased
		// with it.
		auto next = std::next(it);
		CAlwaysAnimatedPS& entry = *it;
		CParticleSystemModel* model = entry.Model;
		CParticleSystem* ps = model->getPS();
		if (!ps)
		{
			it = next;
			continue;
		}
		if (ps->getAnimType() != CParticleSystem::AnimAlways)
		{
			// The entry is erased here directly, so the model's handle has to be invalidated too,
			// or the model would later erase the same iterator again.
			model->invalidateAnimatedModelHandle();
			_AlwaysAnimatedEntries.erase(it);
			it = next;
			continue;
		}
		CSkeletonModel* skel = model->getAncestorSkeletonModel();
		if (skel && skel->isHrcVisible())
		{
			if (model->isClipVisible())
			{
				// While visible, the skeleton's latest matrix is remembered. Once clipped, the
				// model's offset from it is computed once and reapplied to the moving skeleton:
				// skeleton at x=10 and model at x=12 give +2, so a skeleton now at x=15 puts the
				// model at x=17.
				entry.OldAncestorMatOrRelPos = skel->getWorldMatrix();
				entry.HasValidOldAncestorMatrix = true;
				entry.IsRelMatrix = false;
			}
			else
			{
				if (!entry.IsRelMatrix)
				{
					if (!entry.HasValidOldAncestorMatrix)
						model->updateWorldMatrixFromFather();
					CMatrix rel = entry.OldAncestorMatOrRelPos.inverted();
					rel *= model->getWorldMatrix();
					entry.OldAncestorMatOrRelPos = rel;
					entry.IsRelMatrix = true;
				}
				CMatrix world = skel->getWorldMatrix();
				world *= entry.OldAncestorMatOrRelPos;
				model->setWorldMatrixFromAncestor(world);
			}
		}
		model->doAnimate();
		if (!model->getEditionMode() && model->getPS() && model->getPS()->isDestroyConditionVerified())
			model->invalidate();
		it = next;
	}
}

void CParticleSystemManager::stopSound()
{
	// Goes straight to the system, so the model's own sound flag keeps its value.
	for (CParticleSystemModel* model : _ModelList)
		if (CParticleSystem* ps = model->getPS())
			ps->stopSound();
}

void CParticleSystemManager::reactivateSound()
{
	for (CParticleSystemModel* model : _ModelList)
		if (CParticleSystem* ps = model->getPS())
			ps->reactivateSound();
}

void CParticleSystemManager::stopSoundForAllManagers()
{
	if (!ManagerList)
		return;
	for (CParticleSystemManager* m : *ManagerList)
	{
		vxassert(m);
		m->stopSound();
	}
}

void CParticleSystemManager::reactivateSoundForAllManagers()
{
	if (!ManagerList)
		return;
	for (CParticleSystemManager* m : *ManagerList)
	{
		vxassert(m);
		m->reactivateSound();
	}
}

// ---------------------------------------------------------------------------------------------
// The particle sound server

void CParticleSystem::setSoundServer(UPSSoundServer* server)
{
	if (server == SoundServer)
		return;
	// Sounds stop while the old server is still installed, and restart only once the new one is in
	// place. A null server leaves them stopped.
	if (SoundServer)
		CParticleSystemManager::stopSoundForAllManagers();
	SoundServer = server;
	if (SoundServer)
		CParticleSystemManager::reactivateSoundForAllManagers();
}

UPSSoundServer* CParticleSystem::getSoundServer()
{
	return SoundServer;
}

void CParticleSystem::setParticleSoundMixer(VXSOUND::UAudioMixer* mixer)
{
	CPSSoundServImpl& impl = soundServImpl();
	impl.init(mixer);
	registerSoundServer(mixer ? &impl : nullptr);
}

} // namespace VX3D
