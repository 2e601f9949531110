// The model the scene renders from: a frustum, and a field of view, target and roll that
// animations may drive.
#ifndef VX3D_CAMERA_H
#define VX3D_CAMERA_H

#include <vector>

#include "vyx/3d/animated_value.h"
#include "vyx/3d/frustum.h"
#include "vyx/3d/track.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

// A camera as the exporter describes it.
struct CCameraDesc
{
	CVector Pos;
	CVector TargetPos;
	float Roll = 0.f;
	float Fov = 0.f;
	bool TargetMode = false;
	bool UseFov = false;

	void serial(VXMISC::IStream& f);
};

class CCamera : public CTransform
{
public:
	enum TAnimValues
	{
		// Numbering continues where the transform's value ids stop, so one id space serves both
		// classes: with N transform values, OwnerBit is N, FovValue N + 1 and RollValue N + 3. A
		// value added to the transform shifts all of these.
		OwnerBit = TransformValueCount,
		FovValue,
		TargetValue,
		RollValue,
		AnimValueLast
	};

	static void registerBasic();
	static CTransform* creator() { return new CCamera; }

	CCamera();
	~CCamera() override {}

	IAnimatedValue* getValue(uint32 valueId) override;
	const char* getValueName(uint32 valueId) const override;
	ITrack* getDefaultTrack(uint32 valueId) override;
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;
	void update() override;

	// Replaces the frustum alone. The animated field of view and the stored aspect ratio keep
	// their values, so they may no longer match it.
	void setFrustum(const CFrustum& frustum) { _Frustum = frustum; }
	void setFrustumPlanes(float left, float right, float bottom, float top, float znear, float zfar,
	                      bool perspective = true)
	{
		_Frustum.init(left, right, bottom, top, znear, zfar, perspective);
	}
	void setFrustum(float width, float height, float znear, float zfar, bool perspective = true)
	{
		// Centred on the view axis: width 4 and height 2 give left -2, right 2, bottom -1 and top
		// 1.
		_Frustum.init(-width / 2, width / 2, -height / 2, height / 2, znear, zfar, perspective);
	}
	// A null ratio gives a null height.
	void setPerspectiveFrustum(float fov, float aspectRatio, float znear, float zfar);
	const CFrustum& getFrustum() const { return _Frustum; }
	void getFrustumPlanes(float& left, float& right, float& bottom, float& top, float& znear, float& zfar) const
	{
		_Frustum.getValues(left, right, bottom, top, znear, zfar);
	}
	bool isOrthographic() const { return !_Frustum.Perspective; }
	bool hasPerspective() const { return _Frustum.Perspective; }

	// Each setter needs its animation enabled.
	void setFov(float fov);
	float getFov() const;
	void setTargetPos(const CVector& target);
	// The stored target, returned whether or not target mode is on; check isTargetMode before
	// relying on it.
	const CVector& getTargetPos() const { return _Target.Value; }
	void setRoll(float roll);
	float getRoll() const { return _Roll.Value; }
	bool setTargetMode(bool targetMode);
	bool isTargetMode() const { return _TargetAnimationEnabled; }
	bool isFovAnimationEnabled() const { return _FovAnimationEnabled; }
	// Stores the ratio only; the frustum is not rebuilt here.
	void setFovAspectRatio(float ratio) { _FovAspectRatio = ratio; }
	float getFovAspectRatio() const { return _FovAspectRatio; }
	void applyDesc(const CCameraDesc& desc);

	// Six planes facing out of the view pyramid, eight corners (near then far), in world or parent
	// space.
	void computePyramidPlanes(std::vector<VXMISC::CPlane>& planes, bool world);
	void computePyramidCorners(std::vector<CVector>& corners, bool world);

private:
	// For ids FovValue to RollValue, because the id is paired with the camera's own OwnerBit. The
	// value id tells which value changed, OwnerBit that one of the camera's values did; touching
	// only the first would leave a test of OwnerBit blind to the change.
	void touchCameraValue(uint32 valueId)
	{
		touch(valueId);
		touch(OwnerBit);
		touchParents();
	}
	const CMatrix& pyramidMatrix(bool world);

	CFrustum _Frustum;
	// Both animations start off, and the setters of field of view, target and roll depend on them.
	bool _FovAnimationEnabled = false;
	bool _TargetAnimationEnabled = false;
	float _FovAspectRatio = 4.f / 3.f;
	CAnimatedValueFloat _Fov;
	CAnimatedValueBlendable<CVector> _Target;
	CAnimatedValueFloat _Roll;
	CTrackDefaultVector _DefaultPosTrack;
	CTrackDefaultVector _DefaultTargetTrack;
};

} // namespace VX3D

#endif
