// CParticleSystemManager: one per scene. It walks the scene's particle-system models a few per
// frame so that far systems release their resources, and animates every frame the models whose
// systems must animate even when unseen. A process-wide list of the managers lets every particle
// sound be stopped and restarted when the sound server changes.
#ifndef VX3D_PARTICLE_SYSTEM_MANAGER_H
#define VX3D_PARTICLE_SYSTEM_MANAGER_H

#include <list>
#include <vector>

#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::uint32;

class CParticleSystemModel;

class CParticleSystemManager
{
public:
	// A model permanently animated, with the matrix that keeps it on its ancestor skeleton.
	struct CAlwaysAnimatedPS
	{
		CParticleSystemModel* Model = nullptr;
		VXMISC::CMatrix OldAncestorMatOrRelPos;
		bool IsRelMatrix = false;
		bool HasValidOldAncestorMatrix = false;
	};
	typedef std::list<CParticleSystemModel*> TModelList;
	typedef std::list<CAlwaysAnimatedPS> TAlwaysAnimatedModelList;
	struct TModelHandle
	{
		TModelList::iterator Iter;
		bool Valid = false;
	};
	struct TAlwaysAnimatedModelHandle
	{
		TAlwaysAnimatedModelList::iterator Iter;
		bool Valid = false;
	};

	CParticleSystemManager();
	~CParticleSystemManager();
	CParticleSystemManager(const CParticleSystemManager&) = delete;
	CParticleSystemManager& operator=(const CParticleSystemManager&) = delete;

	TModelHandle addSystemModel(CParticleSystemModel* model);
	void removeSystemModel(TModelHandle& handle);
	TAlwaysAnimatedModelHandle addPermanentlyAnimatedSystem(CParticleSystemModel* model);
	void removePermanentlyAnimatedSystem(TAlwaysAnimatedModelHandle& handle);

	// Round robin over the models, three per call: each may release its system's resources.
	void refreshModels(const std::vector<VXMISC::CPlane>& worldFrustumPyramid, const VXMISC::CVector& viewerPos);
	// Animates every permanently animated system (each with its model's own elapsed time).
	void animatePermanentSystems(float ellapsedTime);

	uint32 getNumModels() const { return _NumModels; }
	const TModelList& getModelList() const { return _ModelList; }
	const TAlwaysAnimatedModelList& getPermanentlyAnimatedList() const { return _AlwaysAnimatedEntries; }

	void stopSound();
	void reactivateSound();
	static void stopSoundForAllManagers();
	static void reactivateSoundForAllManagers();
	// Frees the process-wide list of managers.
	static void releaseManagerList();

private:
	TModelList _ModelList;
	TModelList::iterator _CurrListIterator;
	TAlwaysAnimatedModelList _AlwaysAnimatedEntries;
	uint32 _NumModels = 0;
	std::list<CParticleSystemManager*>::iterator _GlobalListHandle;
	bool _InGlobalList = false;
};

} // namespace VX3D

#endif
