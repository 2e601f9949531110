// The camera: frustum set-ups, animated field of view and target, pyramid planes and corners,
// and the description record.
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/scene.h"
#include "../../misc/vector_stream.h"

using namespace VX3D;
using namespace VXMISC;
using VXTEST::CVectorStream;

namespace
{

// The values are in the order left, right, bottom, top, near, far; a failure prints the index, so
// 3 means the top.
void expectFrustum(const CCamera& cam, float l, float r, float b, float t, float n, float f)
{
	float v[6];
	cam.getFrustumPlanes(v[0], v[1], v[2], v[3], v[4], v[5]);
	const float want[6] = {l, r, b, t, n, f};
	for (int i = 0; i < 6; ++i)
		EXPECT_NEAR(v[i], want[i], 1e-5f) << i;
}

void expectNear(const CVector& a, const CVector& b, float eps = 1e-4f)
{
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace

TEST(Camera, NewCameraAndFrustumSetUps)
{
	CCamera cam;
	expectFrustum(cam, -0.5f, 0.5f, -0.5f, 0.5f, 0.01f, 1.f);
	EXPECT_TRUE(cam.hasPerspective());
	EXPECT_FALSE(cam.isFovAnimationEnabled());
	EXPECT_FALSE(cam.isTargetMode());
	EXPECT_EQ(static_cast<CAnimatedValueFloat*>(cam.getValue(CCamera::FovValue))->Value, 1.5707964f);
	EXPECT_STREQ(cam.getValueName(CCamera::FovValue), "fov");
	EXPECT_STREQ(cam.getValueName(CCamera::TargetValue), "target");
	EXPECT_STREQ(cam.getValueName(CCamera::RollValue), "roll");
	EXPECT_STREQ(cam.getValueName(ITransformable::PosValueId), "pos");
	EXPECT_EQ(static_cast<CTrackDefaultFloat*>(cam.getDefaultTrack(CCamera::FovValue))->getDefaultValue(), 1.5707964f);
	EXPECT_EQ(static_cast<CTrackDefaultFloat*>(cam.getDefaultTrack(CCamera::RollValue))->getDefaultValue(), 0.f);

	// Half the width is near × tan(45°) = 1, and half the height is that divided by the ratio, 1 /
	// 2 = 0.5.
	cam.setPerspectiveFrustum(float(M_PI / 2), 2.f, 1.f, 100.f);
	expectFrustum(cam, -1, 1, -0.5f, 0.5f, 1, 100);
	// A ratio of 0 gives a frustum without height instead of a division by zero.
	cam.setPerspectiveFrustum(float(M_PI / 2), 0.f, 1.f, 100.f);
	expectFrustum(cam, -1, 1, 0, 0, 1, 100);
	cam.setFrustumPlanes(-2, 3, -4, 5, 0.5f, 50, false);
	expectFrustum(cam, -2, 3, -4, 5, 0.5f, 50);
	EXPECT_TRUE(cam.isOrthographic());
}

TEST(Camera, AnimatedFieldOfViewRebuildsTheFrustum)
{
	CCamera cam;
	// Width 1, height 1, near 1 and far 10, so the sides lie at ±0.5.
	cam.setFrustum(1, 1, 1, 10);
	// Disabled: an animated field of view changes nothing.
	static_cast<CAnimatedValueFloat*>(cam.getValue(CCamera::FovValue))->Value = 1.f;
	// Touching the value and the owner bit marks the field of view as changed, so only the
	// disabled flag keeps update from using it.
	cam.touch(CCamera::FovValue);
	cam.touch(CCamera::OwnerBit);
	cam.update();
	expectFrustum(cam, -0.5f, 0.5f, -0.5f, 0.5f, 1, 10);

	CCameraDesc desc;
	desc.Pos = CVector(1, 2, 3);
	desc.UseFov = true;
	desc.Fov = float(M_PI / 2);
	// Overwritten below: a description that uses the field of view also sets the ratio to 4/3.
	cam.setFovAspectRatio(2.f);
	cam.applyDesc(desc);
	EXPECT_EQ(cam.getFovAspectRatio(), 4.f / 3.f);
	EXPECT_EQ(cam.getFov(), float(M_PI / 2));
	cam.update();
	// Half the width is 1 and half the height 1 / (4/3) = 0.75; near and far are kept from
	// setFrustum.
	expectFrustum(cam, -1, 1, -0.75f, 0.75f, 1, 10);
	expectNear(cam.getMatrix().getPos(), CVector(1, 2, 3));
	// The description's position also becomes the default track's value, not just the current one.
	EXPECT_EQ(static_cast<CTrackDefaultVector*>(cam.getDefaultTrack(ITransformable::PosValueId))->getDefaultValue(),
	          CVector(1, 2, 3));

	// Without UseFov the ratio and the flag stay.
	CCamera other;
	other.setFovAspectRatio(2.f);
	other.applyDesc(CCameraDesc{});
	EXPECT_FALSE(other.isFovAnimationEnabled());
	EXPECT_EQ(other.getFovAspectRatio(), 2.f);
}

TEST(Camera, TargetModeAimsAtTheTargetAndNegatesTheRoll)
{
	CCamera cam;
	CCameraDesc desc;
	desc.TargetMode = true;
	desc.Pos = CVector(0, 0, 0);
	desc.TargetPos = CVector(0, 10, 0);
	cam.applyDesc(desc);
	EXPECT_EQ(cam.getTransformMode(), ITransformable::RotQuat);
	EXPECT_EQ(cam.getRotOrder(), uint32(CMatrix::ZXY));
	cam.update();
	// J is the viewing direction, so aiming from the origin at (0, 10, 0) gives the unit y axis.
	expectNear(cam.getMatrix().getJ(), CVector(0, 1, 0));

	// Moving alone re-aims it.
	cam.setPos(CVector(10, 0, 0));
	cam.update();
	CVector j = cam.getMatrix().getJ();
	expectNear(j, CVector(-1, 1, 0).normed());

	// A roll of +r is the look-at's roll -r.
	cam.setRoll(0.5f);
	cam.update();
	CCamera ref;
	ref.lookAt(CVector(10, 0, 0), CVector(0, 10, 0), -0.5f);
	const CMatrix& m = cam.getMatrix();
	const CMatrix& r = ref.getMatrix();
	expectNear(m.getI(), r.getI());
	expectNear(m.getK(), r.getK());
	// The update consumes the change mark, so the next one does not aim again without a reason.
	EXPECT_FALSE(cam.isTouched(CCamera::OwnerBit));
}

TEST(Camera, PyramidCornersAndPlanes)
{
	struct Case
	{
		// FarScale is how much wider the far side is than the near one: far / near = 10 / 1 with
		// perspective, 1 without.
		bool Perspective;
		float FarScale;
	};
	for (Case c : {Case{true, 10.f}, Case{false, 1.f}})
	{
		CCamera cam;
		cam.setFrustumPlanes(-1, 1, -0.5f, 0.5f, 1, 10, c.Perspective);
		cam.setPos(CVector(5, 0, 0));
		std::vector<CVector> corners;
		cam.computePyramidCorners(corners, false);
		ASSERT_EQ(corners.size(), 8u);
		// Corners 0 to 3 are near and 4 to 7 far; the first of each four is left and bottom, the
		// last right and top. The camera's x of 5 is included: 5 - 1 = 4 and 5 + 1 = 6.
		expectNear(corners[0], CVector(4, 1, -0.5f));
		expectNear(corners[3], CVector(6, 1, 0.5f));
		expectNear(corners[4], CVector(5 - c.FarScale, 10, -0.5f * c.FarScale));
		expectNear(corners[7], CVector(5 + c.FarScale, 10, 0.5f * c.FarScale));

		std::vector<CPlane> planes;
		cam.computePyramidPlanes(planes, false);
		ASSERT_EQ(planes.size(), 6u);
		// Inside the pyramid every plane is negative; each corner lies on three planes.
		CVector inside(5, 5, 0);
		for (const CPlane& p : planes)
			EXPECT_LT(p * inside, 0.f);
		// Corners lie on the planes themselves, so the product is about 0 and needs a small
		// tolerance.
		for (const CVector& corner : corners)
			for (const CPlane& p : planes)
				EXPECT_LT(p * corner, 1e-3f);
		// Plane 0 is the near one and plane 1 the far one: y = 0.5 lies before near = 1, and y =
		// 11 beyond far = 10.
		EXPECT_GT(planes[0] * CVector(5, 0.5f, 0), 0.f);
		EXPECT_GT(planes[1] * CVector(5, 11, 0), 0.f);
	}
}

TEST(Camera, DescriptionRoundTripsAndRefusesDamage)
{
	CCameraDesc d;
	d.Pos = CVector(1, 2, 3);
	d.TargetPos = CVector(4, 5, 6);
	d.Roll = 0.25f;
	d.Fov = 1.f;
	d.TargetMode = true;
	d.UseFov = true;
	CVectorStream out;
	d.serial(out);
	// A version byte, two vectors of three floats, two floats and two one-byte flags: 35 bytes.
	EXPECT_EQ(out.Bytes.size(), 1u + 12 + 12 + 4 + 4 + 1 + 1);

	CVectorStream in(true, out.Bytes);
	CCameraDesc back;
	back.serial(in);
	EXPECT_EQ(back.Pos, d.Pos);
	EXPECT_EQ(back.TargetPos, d.TargetPos);
	EXPECT_EQ(back.Roll, d.Roll);
	EXPECT_EQ(back.Fov, d.Fov);
	EXPECT_TRUE(back.TargetMode);
	EXPECT_TRUE(back.UseFov);

	// Dropping 3 bytes removes both flags and the last byte of a float, so the read ends inside a
	// value and must throw.
	CVectorStream cut(true, std::vector<uint8>(out.Bytes.begin(), out.Bytes.end() - 3));
	CCameraDesc c;
	EXPECT_THROW(c.serial(cut), EStream);

	std::vector<uint8> bad = out.Bytes;
	// The first byte is the version; an unknown one is refused even though the rest of the record
	// is intact.
	bad[0] = 7;
	CVectorStream newer(true, bad);
	EXPECT_THROW(c.serial(newer), EStream);
}
