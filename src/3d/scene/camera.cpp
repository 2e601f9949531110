/*
 * A camera model whose field of view, target and roll can be set by hand or driven by animation
 * tracks. The setters store a value and mark it as touched; update() later turns touched values
 * into a new frustum or look-at matrix, and then lets the base transform update. The pyramid
 * functions give the planes and corners of the frustum in the camera's parent or world space.
 */
#include "vyx/3d/camera.h"

#include <cmath>

#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

namespace
{

// The field-of-view and roll tracks every camera shares.
struct CCameraDefaultTracks
{
	CTrackDefaultFloat Fov, Roll;
	CCameraDefaultTracks()
	{
		// Pi/2 radians, a field of view of 90 degrees, as in the constructor.
		Fov.setDefaultValue(1.5707964f);
		Roll.setDefaultValue(0.f);
	}
};

CCameraDefaultTracks& cameraTracks()
{
	// Built on first use, so the tracks are ready whenever a camera asks for them, regardless of
	// the order of static initialization.
	static CCameraDefaultTracks tracks;
	return tracks;
}

} // namespace

void CCameraDesc::serial(VXMISC::IStream& f)
{
	// The order of the calls below is the stored layout. A new field needs a higher version, or
	// existing data could no longer be read.
	f.serialVersion(0);
	f.serial(Pos);
	f.serial(TargetPos);
	f.serial(Roll);
	f.serial(Fov);
	f.serial(TargetMode);
	f.serial(UseFov);
}

void CCamera::registerBasic()
{
	CScene::registerModel(CameraClassId, TransformClassId, CCamera::creator);
}

CCamera::CCamera()
{
	_Frustum.init(1.f, 1.f, 0.01f, 1.f, true);
	resize(AnimValueLast);
	_Fov.Value = 1.5707964f;
	_Target.Value = CVector::Zero;
	_Roll.Value = 0.f;
	_DefaultPosTrack.setDefaultValue(CVector::Zero);
	_DefaultTargetTrack.setDefaultValue(CVector::Zero);
}

IAnimatedValue* CCamera::getValue(uint32 valueId)
{
	switch (valueId)
	{
		case FovValue:
			return &_Fov;
		case TargetValue:
			return &_Target;
		case RollValue:
			return &_Roll;
		default:
			return CTransform::getValue(valueId);
	}
}

const char* CCamera::getValueName(uint32 valueId) const
{
	switch (valueId)
	{
		case FovValue:
			return "fov";
		case TargetValue:
			return "target";
		case RollValue:
			return "roll";
		default:
			return CTransform::getValueName(valueId);
	}
}

ITrack* CCamera::getDefaultTrack(uint32 valueId)
{
	switch (valueId)
	{
		// Position and target defaults are kept per camera, because applyDesc() fills them from
		// its description; field of view and roll use the shared tracks.
		case PosValueId:
			return &_DefaultPosTrack;
		case FovValue:
			return &cameraTracks().Fov;
		case TargetValue:
			return &_DefaultTargetTrack;
		case RollValue:
			return &cameraTracks().Roll;
		default:
			return CTransform::getDefaultTrack(valueId);
	}
}

void CCamera::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	if (chanMixer)
	{
		addValue(chanMixer, FovValue, OwnerBit, prefix, false);
		addValue(chanMixer, TargetValue, OwnerBit, prefix, false);
		addValue(chanMixer, RollValue, OwnerBit, prefix, false);
	}
	CTransform::registerToChannelMixer(chanMixer, prefix);
}

void CCamera::setPerspectiveFrustum(float fov, float aspectRatio, float znear, float zfar)
{
	// fov is the horizontal angle, in radians. With fov pi/2, znear 1 and aspect 4/3, the tangent
	// is 1, so the width is 2 and the height 1.5. An aspect of 0 gives a height of 0 instead of a
	// division by zero.
	float w = float(std::tan(fov / 2)) * 2 * znear;
	float h = aspectRatio == 0.f ? 0.f : w / aspectRatio;
	setFrustum(w, h, znear, zfar, true);
}

void CCamera::setFov(float fov)
{
	vxassert(_FovAnimationEnabled);
	_Fov.Value = fov;
	touchCameraValue(FovValue);
}

float CCamera::getFov() const
{
	vxassert(_FovAnimationEnabled);
	return _Fov.Value;
}

void CCamera::setTargetPos(const CVector& target)
{
	vxassert(_TargetAnimationEnabled);
	_Target.Value = target;
	touchCameraValue(TargetValue);
}

void CCamera::setRoll(float roll)
{
	vxassert(_TargetAnimationEnabled);
	_Roll.Value = roll;
	touchCameraValue(RollValue);
}

bool CCamera::setTargetMode(bool targetMode)
{
	setTransformMode(RotQuat, CMatrix::ZXY);
	_TargetAnimationEnabled = targetMode;
	_Roll.Value = 0.f;
	return true;
}

void CCamera::applyDesc(const CCameraDesc& desc)
{
	// Comes first because setTargetPos() and setRoll() assert that target mode is on, and because
	// it resets the roll, which would undo a value set earlier.
	setTargetMode(desc.TargetMode);
	_FovAnimationEnabled = desc.UseFov;
	if (desc.UseFov)
		_FovAspectRatio = 4.f / 3.f;
	if (desc.TargetMode)
	{
		setTransformMode(RotQuat, CMatrix::ZXY);
		setTargetPos(desc.TargetPos);
		_DefaultTargetTrack.setDefaultValue(desc.TargetPos);
		setRoll(desc.Roll);
	}
	if (desc.UseFov)
		setFov(desc.Fov);
	setPos(desc.Pos);
	// The default tracks take the described values too, so a channel without an animation of its
	// own falls back to them instead of the origin.
	_DefaultPosTrack.setDefaultValue(desc.Pos);
}

void CCamera::update()
{
	if (isTouched(OwnerBit) || isTouched(SelfTouchedBit))
	{
		if (_FovAnimationEnabled && isTouched(FovValue))
		{
			setPerspectiveFrustum(_Fov.Value, _FovAspectRatio, _Frustum.Near, _Frustum.Far);
			clearFlag(FovValue);
		}
		// A moved position also changes the viewing direction, so it triggers the look-at as well.
		// Its flag is not cleared here, as the position belongs to the base class, whose update
		// follows.
		if (_TargetAnimationEnabled && (isTouched(TargetValue) || isTouched(RollValue) || isTouched(PosValueId)))
		{
			lookAt(getPos(), _Target.Value, -_Roll.Value);
			clearFlag(TargetValue);
			clearFlag(RollValue);
		}
	}
	CTransform::update();
	clearFlag(OwnerBit);
}

const CMatrix& CCamera::pyramidMatrix(bool world)
{
	return world ? getWorldMatrix() : getMatrix();
}

void CCamera::computePyramidPlanes(std::vector<VXMISC::CPlane>& planes, bool world)
{
	_Frustum.getPlanes(planes);
	// A plane is transformed by multiplying it with the inverse of the matrix that moves points,
	// hence the inversion here and not in computePyramidCorners().
	CMatrix inv = pyramidMatrix(world).inverted();
	for (VXMISC::CPlane& p : planes)
		p = p * inv;
}

void CCamera::computePyramidCorners(std::vector<CVector>& corners, bool world)
{
	const CFrustum& f = _Frustum;
	corners.resize(8);
	// The index is made of bits: 1 is top, 2 is right and 4 is far. Depth runs along y and height
	// along z, and corner 6 is thus far, right and bottom.
	corners[0] = CVector(f.Left, f.Near, f.Bottom);
	corners[1] = CVector(f.Left, f.Near, f.Top);
	corners[2] = CVector(f.Right, f.Near, f.Bottom);
	corners[3] = CVector(f.Right, f.Near, f.Top);
	// In perspective the sides spread with depth: with near 1 and far 10, a left of -0.5 becomes
	// -5 on the far plane. Without perspective both planes have the same size.
	float k = f.Perspective ? f.Far / f.Near : 1.f;
	corners[4] = CVector(f.Left * k, f.Far, f.Bottom * k);
	corners[5] = CVector(f.Left * k, f.Far, f.Top * k);
	corners[6] = CVector(f.Right * k, f.Far, f.Bottom * k);
	corners[7] = CVector(f.Right * k, f.Far, f.Top * k);
	const CMatrix& m = pyramidMatrix(world);
	for (CVector& c : corners)
		c = m.mulPoint(c);
}

} // namespace VX3D
