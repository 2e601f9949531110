/*
 * Computes one bone's matrices and holds the defaults it falls back on. The base object is loaded
 * by serial and supplies default tracks, the inverse bind matrix and the scale inheritance flag; a
 * bone takes its start pose from it at construction. compute reads the father's skeleton-space
 * matrix, so a father must be computed before its children. blendSkinMatrix then works on the skin
 * matrix that compute left behind.
 */
#include "vyx/3d/bone.h"

#include "vyx/3d/channel_mixer.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

CBoneBase::CBoneBase()
{
	InverseBindMatrix.identity();
	DefaultPosTrack.setDefaultValue(CVector::Zero);
	DefaultRotEulerTrack.setDefaultValue(CVector::Zero);
	DefaultRotQuatTrack.setDefaultValue(CQuat::Identity);
	DefaultScaleTrack.setDefaultValue(CVector(1, 1, 1));
	DefaultPivotTrack.setDefaultValue(CVector::Zero);
}

void CBoneBase::serial(VXMISC::IStream& f)
{
	uint32 ver = f.serialVersion(2);
	f.serial(BoneName);
	f.serial(InverseBindMatrix);
	f.serial(FatherId);
	f.serial(ScaleNotInherited);
	// Streams older than version 1 lack this field, and those older than version 2 lack the skin
	// scale below. On reading, a neutral value replaces whatever the object held before.
	if (ver >= 1)
		f.serial(BoneLodDistance);
	else if (f.isReading())
		BoneLodDistance = 0.f;
	DefaultPosTrack.serial(f);
	DefaultRotEulerTrack.serial(f);
	DefaultRotQuatTrack.serial(f);
	DefaultScaleTrack.serial(f);
	DefaultPivotTrack.serial(f);
	if (ver >= 2)
		f.serial(SkinScaleFactor);
	else if (f.isReading())
		SkinScaleFactor = CVector(1, 1, 1);
}

CBone::CBone(CBoneBase* boneBase)
{
	vxassert(boneBase);
	_BoneBase = boneBase;
	resize(TransformValueCount);
	setTransformMode(RotQuat, CMatrix::ZXY);
	if (boneBase)
	{
		setPos(boneBase->DefaultPosTrack.getDefaultValue());
		setRotQuat(boneBase->DefaultRotQuatTrack.getDefaultValue());
		setScale(boneBase->DefaultScaleTrack.getDefaultValue());
		setPivot(boneBase->DefaultPivotTrack.getDefaultValue());
		SkinScaleFactor = boneBase->SkinScaleFactor;
	}
	_SkeletonLocalMatrix.identity();
	_BoneWorldMatrix.identity();
	_SkinMatrix.identity();
}

const CBoneBase& CBone::getBoneBase() const
{
	vxassert(_BoneBase);
	// Stands in for a missing base: its constructor gives it an identity inverse bind matrix and
	// neutral defaults, so compute still has something to read.
	static const CBoneBase none;
	const CBoneBase* base = _BoneBase;
	return base ? *base : none;
}

ITrack* CBone::getDefaultTrack(uint32 valueId)
{
	vxassert(_BoneBase);
	CBoneBase* base = _BoneBase;
	if (!base)
		return nullptr;
	switch (valueId)
	{
		case PosValueId:
			return &base->DefaultPosTrack;
		case RotEulerValueId:
			return &base->DefaultRotEulerTrack;
		case RotQuatValueId:
			return &base->DefaultRotQuatTrack;
		case ScaleValueId:
			return &base->DefaultScaleTrack;
		case PivotValueId:
			return &base->DefaultPivotTrack;
		default:
			vxstop;
			return nullptr;
	}
}

void CBone::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	// Relies on the value ids being consecutive from position to pivot, which puts the position
	// channel in slot 0 of _ChannelIds. lodEnableChannels later skips negative entries.
	for (uint32 id = PosValueId; id <= PivotValueId; ++id)
		_ChannelIds[id - PosValueId] = addValue(chanMixer, id, SelfTouchedBit, prefix, true);
}

void CBone::lodEnableChannels(CChannelMixer* chanMixer, bool enable)
{
	vxassert(chanMixer);
	if (!chanMixer)
		return;
	for (sint32 id : _ChannelIds)
		if (id >= 0)
			chanMixer->lodEnableChannel(uint32(id), enable);
}

void CBone::compute(CBone* father, const VXMISC::CMatrix& rootMatrix, CSkeletonModel* skeleton)
{
	const CMatrix& local = getMatrix();
	const CBoneBase& base = getBoneBase();
	if (!father)
		_SkeletonLocalMatrix = local;
	else if (!base.ScaleNotInherited)
		_SkeletonLocalMatrix.setMulMatrix(father->_SkeletonLocalMatrix, local);
	else
	{
		// Undo the father's scale on the rotation and scale, keep it on the position.
		CVector s = father->getScale();
		// A zero scale component has no inverse; 0 is used instead, which avoids the division and
		// flattens that axis.
		CVector inv(s.x != 0.f ? 1.f / s.x : 0.f, s.y != 0.f ? 1.f / s.y : 0.f, s.z != 0.f ? 1.f / s.z : 0.f);
		CVector t = local.getPos();
		CMatrix unscale;
		unscale.identity();
		unscale.setScale(inv);
		// This offset leaves the bone's origin where the father's scale puts it. With a father
		// scale of 2 and t.x = 3, inv.x is 0.5 and the offset 1.5, so the origin maps to 0.5 * 3 +
		// 1.5 = 3, unchanged.
		unscale.setPos(t - CVector(t.x * inv.x, t.y * inv.y, t.z * inv.z));
		CMatrix m;
		m.setMulMatrix(father->_SkeletonLocalMatrix, unscale);
		_SkeletonLocalMatrix.setMulMatrix(m, local);
	}
	_BoneWorldMatrix.setMulMatrix(rootMatrix, _SkeletonLocalMatrix);
	// The skin scale enters only the skin matrix. Children build on _SkeletonLocalMatrix, so they
	// do not inherit it.
	if (SkinScaleFactor != CVector(1, 1, 1))
	{
		CMatrix scale;
		scale.identity();
		scale.setScale(SkinScaleFactor);
		CMatrix m;
		m.setMulMatrix(_SkeletonLocalMatrix, scale);
		_SkinMatrix.setMulMatrix(m, base.InverseBindMatrix);
	}
	else
		_SkinMatrix.setMulMatrix(_SkeletonLocalMatrix, base.InverseBindMatrix);
	if (_Controller && skeleton)
		_Controller->compute(skeleton, this);
}

// The factor is the weight of the bone's own matrix: 1 keeps it, 0 takes the other one, 0.25 keeps
// a quarter. Axes are blended component by component and not normalized again, so they can shorten
// between distant rotations.
void CBone::blendSkinMatrix(const VXMISC::CMatrix& otherMatrix, float factor)
{
	float f0 = 1.f - factor;
	CVector i = otherMatrix.getI() * f0 + _SkinMatrix.getI() * factor;
	CVector j = otherMatrix.getJ() * f0 + _SkinMatrix.getJ() * factor;
	CVector k = otherMatrix.getK() * f0 + _SkinMatrix.getK() * factor;
	CVector p = otherMatrix.getPos() * f0 + _SkinMatrix.getPos() * factor;
	_SkinMatrix.setRot(i, j, k);
	_SkinMatrix.setPos(p);
}

} // namespace VX3D
