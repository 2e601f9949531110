// CParticleSystemModel: the scene model of one particle-system instance. It builds its system
// from its shape when it becomes visible (or is triggered, edited, forced), hands it its
// matrices, time, user parameters and colours, and drops it again when it leaves the view
// distance or the pyramid, is hidden, untriggered, or when the system's destroy condition holds.
#ifndef VX3D_PARTICLE_SYSTEM_MODEL_H
#define VX3D_PARTICLE_SYSTEM_MODEL_H

#include <vector>

#include "vyx/3d/animated_value.h"
#include "vyx/3d/particle_system_manager.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CParticleSystem;
class CParticleSystemModel;
class CParticleSystemShape;

// Told when a model loses its system for good (its owner should then delete it).
class IPSModelObserver
{
public:
	virtual ~IPSModelObserver() {}
	virtual void systemInvalidated(CParticleSystemModel* model) = 0;
};

class CParticleSystemModel : public CTransformShape
{
public:
	enum TAnimValues
	{
		OwnerBit = TransformValueCount,
		PSParam0,
		PSParam1,
		PSParam2,
		PSParam3,
		PSTrigger,
		AnimValueLast
	};
	static const uint32 MaxPSUserParam = 4;

	static void registerBasic();
	static CTransform* creator();
	CParticleSystemModel();
	~CParticleSystemModel() override;

	// Animated values: the transform's, "PSParam0" to "PSParam3" and "PSTrigger".
	IAnimatedValue* getValue(uint32 valueId) override;
	const char* getValueName(uint32 valueId) const override;
	ITrack* getDefaultTrack(uint32 valueId) override;
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;
	static const char* getPSParamName(uint32 valueId);

	// Traversals.
	void updateWorldMatrixRecurs() override;
	void traverseClip() override;
	void traverseAnimDetail() override;
	void traverseRender() override;
	bool clip() override { return true; }
	void getAABBox(CAABBox& bbox) const override;
	float getNumTriangles(float distance) override;

	void setScene(CScene* scene) { _Scene = scene; }
	CScene* getScene() const { return _Scene; }
	CParticleSystem* getPS() const { return _ParticleSystem; }
	CParticleSystemShape* getPSShape() const;

	// Building and dropping the system.
	void reallocRsc();
	void releasePSPointer();
	// Takes a system built elsewhere (the editor's, tests'): as reallocRsc with that system,
	// registered with the given manager (the scene's when null).
	void setParticleSystem(CParticleSystem* ps, CParticleSystemManager* manager = nullptr);
	// Drops the system if any.
	void releasePS();
	void forceInstantiate();
	// Drops the system and tells the observers: the model is dead for good.
	void invalidate();
	// Whether the next update recomputes the opacity and the lighting.
	bool isTransparencyStateTouched() const { return _TransparencyStateTouched; }
	bool isLightableStateTouched() const { return _LightableStateTouched; }
	// The same as touchOpacityInfos and touchLightingInfos (kept for the pages that call them).
	void touchTransparencyState() { _TransparencyStateTouched = true; }
	void touchLightableState() { _LightableStateTouched = true; }
	bool isInvalidated() const { return _Invalidated; }
	// True (and the model invalidated) when the system's destroy condition holds.
	bool checkDestroyCondition(CParticleSystem* ps);
	// True when the system's box meets the pyramid (world planes, outside in front).
	bool checkAgainstPyramid(const std::vector<VXMISC::CPlane>& worldFrustumPyramid) const;
	// Drops the system when far or, with the shape's setting, outside the pyramid.
	virtual bool refreshRscDeletion(const std::vector<VXMISC::CPlane>& worldFrustumPyramid,
	                                const VXMISC::CVector& viewerPos);
	// One animation step of the system.
	virtual void doAnimate();
	void updateOpacityInfos();
	void updateLightingInfos();
	// The next update recomputes them (after the system's renderers changed).
	void touchOpacityInfos() { _TransparencyStateTouched = true; }
	void touchLightingInfos() { _LightableStateTouched = true; }

	// In edition mode the system is built at once and never released.
	void setEditionMode(bool on);
	bool getEditionMode() const { return _EditionMode; }
	void enableDisplayTools(bool on);
	bool isToolDisplayEnabled() const { return _ToolDisplayEnabled; }
	void activateEmitters(bool active);
	bool hasActiveEmitters() const { return _EmitterActive; }
	void stopSound();
	void reactivateSound();
	bool isSoundActive() const { return _SoundActive; }

	void registerPSModelObserver(IPSModelObserver* obs);
	void removePSModelObserver(IPSModelObserver* obs);
	bool isPSModelObserver(IPSModelObserver* obs) const;

	void setEllapsedTime(float t) { _EllapsedTime = t; }
	float getEllapsedTime() const { return _EllapsedTime; }
	void setEllapsedTimeRatio(float r) { _EllapsedTimeRatio = r; }
	float getEllapsedTimeRatio() const { return _EllapsedTimeRatio; }
	void enableAutoGetEllapsedTime(bool on) { _AutoGetEllapsedTime = on; }
	bool isAutoGetEllapsedTimeEnabled() const { return _AutoGetEllapsedTime; }

	void setUserColor(CRGBA c);
	CRGBA getUserColor() const { return _UserColor; }
	void setZBias(float value);
	float getZBias() const { return _ZBias; }
	void setUserMatrix(const CMatrix& m);
	const CMatrix& getUserMatrix() const { return _UserMatrix; }
	void bypassGlobalUserParamValue(uint32 userParamIndex, bool byPass = true);
	bool isGlobalUserParamValueBypassed(uint32 userParamIndex) const;
	// The value of a user parameter as the model keeps it.
	float getUserParam(uint32 index) const { return _UserParam[index < MaxPSUserParam ? index : 0].Value; }
	void setUserParam(uint32 index, float value);
	bool getTrigger() const { return _TriggerAnimatedValue.Value; }
	void setTrigger(bool on) { _TriggerAnimatedValue.Value = on; }

	// Placed on its ancestor skeleton while it animates unseen (the manager's always animated list).
	void setWorldMatrixFromAncestor(const CMatrix& m) { setWorldMatrix(m); }
	bool isClipVisibleThisFrame() const { return _ClipVisible; }
	bool isInsertedInVisibleList() const { return _InsertedInVisibleList; }
	void invalidateAnimatedModelHandle() { _AnimatedModelHandle.Valid = false; }
	CParticleSystemManager::TModelHandle& getModelHandle() { return _ModelHandle; }
	CParticleSystemManager::TAlwaysAnimatedModelHandle& getAnimatedModelHandle() { return _AnimatedModelHandle; }
	CParticleSystemManager* getManager() const;

private:
	void insertInVisibleList();
	// Dead for good: the observers are told, whichever way the model got there.
	void markInvalidated();
	void touchUserParams();
	// Squared distance from a point to the viewer of the scene's clip traversal.
	float distToViewer2(const VXMISC::CVector& pos) const;

	CParticleSystemManager::TModelHandle _ModelHandle;
	CParticleSystemManager::TAlwaysAnimatedModelHandle _AnimatedModelHandle;
	VXMISC::CSmartPtr<CParticleSystem> _ParticleSystem;
	CScene* _Scene = nullptr;
	CParticleSystemManager* _Manager = nullptr;
	float _EllapsedTime = 0.01f;
	float _EllapsedTimeRatio = 1.f;
	int _AnimType = 0;
	bool _AutoGetEllapsedTime = true;
	bool _ToolDisplayEnabled = false;
	bool _TransparencyStateTouched = true;
	bool _LightableStateTouched = true;
	bool _EditionMode = false;
	bool _Invalidated = false;
	bool _InsertedInVisibleList = false;
	bool _ClipVisible = false;
	bool _EmitterActive = true;
	bool _SoundActive = true;
	VXMISC::uint64 _LastClipDate = ~VXMISC::uint64(0);
	std::vector<IPSModelObserver*> _Observers;
	CAnimatedValueNotBlendable<bool> _TriggerAnimatedValue;
	CAnimatedValueBlendable<float> _UserParam[MaxPSUserParam];
	VXMISC::uint8 _BypassGlobalUserParam = 0;
	CRGBA _UserColor = CRGBA(255, 255, 255, 255);
	CMatrix _UserMatrix;
	float _ZBias = 0.f;
	bool _LastVisibility = true;
};

} // namespace VX3D

#endif
