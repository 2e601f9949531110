// Bones of a skeleton: the shared description of each bone and its animated state.
#ifndef VX_3D_BONE_H
#define VX_3D_BONE_H

#include <string>

#include "vyx/3d/track.h"
#include "vyx/3d/transformable.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint32;

class CBone;
class CChannelMixer;
class CSkeletonModel;

// What every instance of a skeleton shares about one bone. A father precedes its sons.
class CBoneBase : public VXMISC::CRefCount
{
public:
	std::string BoneName;
	// Object space of the bind pose to the bone's space.
	VXMISC::CMatrix InverseBindMatrix;
	// The parent bone, -1 for a root.
	sint32 FatherId = -1;
	// The father's scale acts on this bone's position only.
	bool ScaleNotInherited = true;
	// Bone LOD switches the bone off from this distance; 0: never.
	float BoneLodDistance = 0.f;
	CTrackDefaultVector DefaultPosTrack;
	CTrackDefaultVector DefaultRotEulerTrack;
	CTrackDefaultQuat DefaultRotQuatTrack;
	CTrackDefaultVector DefaultScaleTrack;
	CTrackDefaultVector DefaultPivotTrack;
	// Scales the skin matrix only.
	CVector SkinScaleFactor = CVector(1, 1, 1);

	CBoneBase();
	// The copy starts unreferenced.
	CBoneBase(const CBoneBase& other) = default;
	CBoneBase& operator=(const CBoneBase& other) = default;

	void serial(VXMISC::IStream& f);
};

// Called after each computation of its bone.
class IBoneController
{
public:
	virtual ~IBoneController() {}
	virtual void compute(CSkeletonModel* skeleton, CBone* bone) = 0;
};

class CBone : public ITransformable
{
public:
	// The description must outlive the bone.
	explicit CBone(CBoneBase* boneBase);
	CBone(const CBone& other) = default;
	CBone& operator=(const CBone& other) = default;
	~CBone() override {}

	// Value ids 1 to 5 give the description's default tracks.
	ITrack* getDefaultTrack(uint32 valueId) override;
	// The five values as detail channels named prefix + value name.
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;
	void lodEnableChannels(CChannelMixer* chanMixer, bool enable);

	// The three matrices from the father's (null for a root); the controller runs only when a
	// skeleton is given.
	void compute(CBone* father, const VXMISC::CMatrix& rootMatrix, CSkeletonModel* skeleton);
	// Axes and position become other × (1 − factor) + own × factor, not renormalised.
	void blendSkinMatrix(const VXMISC::CMatrix& otherMatrix, float factor);

	void setSkinScaleFactor(const CVector& factor) { SkinScaleFactor = factor; }
	const CVector& getSkinScaleFactor() const { return SkinScaleFactor; }

	const std::string& getBoneName() const { return getBoneBase().BoneName; }
	sint32 getFatherId() const { return getBoneBase().FatherId; }
	const CBoneBase& getBoneBase() const;

	const VXMISC::CMatrix& getLocalSkeletonMatrix() const { return _SkeletonLocalMatrix; }
	// Bind-pose skeleton space to the bone's current place in skeleton space.
	const VXMISC::CMatrix& getBoneSkinMatrix() const { return _SkinMatrix; }
	void setBoneSkinMatrix(const VXMISC::CMatrix& m) { _SkinMatrix = m; }
	const VXMISC::CMatrix& getWorldMatrix() const { return _BoneWorldMatrix; }
	void setWorldMatrix(const VXMISC::CMatrix& m) { _BoneWorldMatrix = m; }

	void setBoneController(IBoneController* ctrl) { _Controller = ctrl; }
	IBoneController* getBoneController() const { return _Controller; }
	const VXMISC::CBSphere& getSkinSphere() const { return _SkinSphere; }
	void setSkinSphere(const VXMISC::CBSphere& sphere) { _SkinSphere = sphere; }
	sint32 getChannelId(uint32 valueId) const
	{
		return valueId >= PosValueId && valueId <= PivotValueId ? _ChannelIds[valueId - PosValueId] : -1;
	}

private:
	IBoneController* _Controller = nullptr;
	VXMISC::CBSphere _SkinSphere;
	// The shape owns the descriptions.
	VXMISC::CRefPtr<CBoneBase> _BoneBase;
	VXMISC::CMatrix _SkeletonLocalMatrix;
	VXMISC::CMatrix _BoneWorldMatrix;
	VXMISC::CMatrix _SkinMatrix;
	sint32 _ChannelIds[5] = {-1, -1, -1, -1, -1};
	CVector SkinScaleFactor = CVector(1, 1, 1);
};

} // namespace VX3D

#endif
