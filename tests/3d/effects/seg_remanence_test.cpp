// Segment trails: the shape's defaults and record, and the model's sampling, slice shifts,
// restarts, unrolling and rolling up, and the ribbon it draws in the pass its material asks for.
#include <gtest/gtest.h>

#include <memory>

#include "driver_null.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/seg_remanence.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/mem_stream.h"

using namespace VX3D;
using namespace VXMISC;
using VX3DTEST::readBytes;
using VX3DTEST::writeBytes;

namespace
{

// A version 0 record with the given counts.
std::vector<uint8> version0(uint32 slices, uint32 corners)
{
	CMemStream out;
	out.serialVersion(0);
	float sliceTime = 0.2f;
	out.serial(slices);
	out.serial(sliceTime);
	std::vector<CVector> c(corners, CVector(0, 0, 1));
	out.serialCont(c);
	CMaterial mat;
	mat.serial(out);
	CAABBoxExt box;
	box.setHalfSize(CVector(1, 2, 3));
	box.serial(out);
	bool shift = false;
	out.serial(shift);
	CMeshBase::CMaterialBase* none = nullptr;
	out.serialPtr(none);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

// The camera at the origin looks along +y; the trail stands 10 m ahead.
class SegRemanenceTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerSerial3d();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
		Camera->setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000, true));
		Camera->setTransformMode(ITransformable::DirectMatrix);
		Camera->setMatrix(CMatrix());
		Shape = new CSegRemanenceShape;
		Shape->setNumSlices(4);
		Shape->setSliceTime(0.1f);
		Shape->setCorner(1, CVector(0, 0, 1));
	}
	void TearDown() override
	{
		Scene.release();
		Drv.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}

	CSegRemanence* addTrail()
	{
		auto* model = dynamic_cast<CSegRemanence*>(Shape->createInstance(Scene));
		EXPECT_NE(model, nullptr);
		model->setTransformMode(ITransformable::DirectMatrix);
		place(model, CVector(0, 10, 0));
		return model;
	}

	static void place(CSegRemanence* model, const CVector& pos)
	{
		CMatrix m;
		m.setPos(pos);
		model->setMatrix(m);
	}

	// A frame at this time; the ribbon draws it made.
	std::vector<const CDriverNull::CDrawRecord*> frame(double t, uint32 parts = CScene::RenderAll)
	{
		Drv.clearLogs();
		Scene.animate(t);
		Scene.beginPartRender();
		Scene.renderPart(parts);
		Scene.endPartRender();
		std::vector<const CDriverNull::CDrawRecord*> ribbons;
		for (const CDriverNull::CDrawRecord& d : Drv.getDraws())
			if (d.VertexBuffer && d.VertexBuffer->getName() == "CSegRemanence")
				ribbons.push_back(&d);
		return ribbons;
	}

	CDriverNull Drv;
	CScene Scene{false};
	CCamera* Camera = nullptr;
	CSmartPtr<CSegRemanenceShape> Shape;
};

} // namespace

TEST(SegRemanenceShapeTest, DefaultsRecordsAndRefusals)
{
	registerSerial3d();
	CSegRemanenceShape shape;
	EXPECT_EQ(shape.getNumSlices(), 8u);
	EXPECT_FLOAT_EQ(shape.getSliceTime(), 0.05f);
	EXPECT_EQ(shape.getNumCorners(), 2u);
	EXPECT_EQ(shape.getCorner(1), CVector(0, 0, 0));
	EXPECT_EQ(shape.getRollupRatio(), 1.f);
	EXPECT_TRUE(shape.getShiftTexture());
	EXPECT_EQ(shape.getNumTriangles(100.f), 16.f);
	CAABBox box;
	shape.getAABBox(box);
	EXPECT_EQ(box.getHalfSize(), CVector(3, 3, 3));
	shape.setCorner(1, CVector(1, 2, 3));
	shape.setNumCorners(3);
	EXPECT_EQ(shape.getCorner(1), CVector(0, 0, 0));

	shape.setCorner(2, CVector(0, 0, 2));
	shape.setRollupRatio(2.f);
	shape.setAnimatedMaterial("glow");
	shape.getDefaultPos()->setDefaultValue(CVector(1, 2, 3));
	const std::vector<uint8> bytes = writeBytes(shape);
	CSegRemanenceShape back;
	readBytes(back, bytes);
	EXPECT_EQ(writeBytes(back), bytes);
	EXPECT_EQ(back.getAnimatedMaterialName(), "glow");
	EXPECT_EQ(back.getRollupRatio(), 2.f);
	EXPECT_EQ(back.getDefaultPos()->getDefaultValue(), CVector(1, 2, 3));
	EXPECT_EQ(back.getCorner(2), CVector(0, 0, 2));
	// A copy has its own material description.
	CSegRemanenceShape copy(back);
	EXPECT_EQ(copy.getAnimatedMaterialName(), "glow");
	EXPECT_NE(copy.getAnimatedMaterialBase(), back.getAnimatedMaterialBase());

	// Version 0: rollup 1, default tracks untouched.
	CSegRemanenceShape old;
	old.setRollupRatio(3.f);
	old.getDefaultPos()->setDefaultValue(CVector(7, 7, 7));
	readBytes(old, version0(5, 2));
	EXPECT_EQ(old.getNumSlices(), 5u);
	EXPECT_EQ(old.getRollupRatio(), 3.f);
	EXPECT_EQ(old.getDefaultPos()->getDefaultValue(), CVector(7, 7, 7));
	EXPECT_FALSE(old.getShiftTexture());
	old.getAABBox(box);
	EXPECT_EQ(box.getHalfSize(), CVector(1, 2, 3));

	// Refused: too few slices or corners, more vertices than 16-bit indices reach, cuts.
	for (const auto& [slices, corners] : {std::pair{1u, 2u}, std::pair{4u, 1u}, std::pair{1023u, 65u}})
	{
		CSegRemanenceShape bad;
		EXPECT_THROW(readBytes(bad, version0(slices, corners)), EStream) << slices << " " << corners;
	}
	CSegRemanenceShape fits;
	EXPECT_NO_THROW(readBytes(fits, version0(1023, 64)));
	for (size_t cut : {size_t(0), bytes.size() / 2, bytes.size() - 1})
	{
		CSegRemanenceShape t;
		EXPECT_THROW(readBytes(t, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
	}
}

TEST_F(SegRemanenceTest, SamplesShiftRowsAndRestartsAfterASkippedFrame)
{
	CSegRemanence* trail = addTrail();
	EXPECT_FALSE(trail->isStarted());
	EXPECT_TRUE(frame(0.0).empty());
	trail->start();
	EXPECT_TRUE(trail->isStarted());
	frame(0.05);
	// Right after the start every row is the current corners.
	for (uint32 row = 0; row <= 4; ++row)
	{
		EXPECT_EQ(trail->getPos(row, 0), CVector(0, 10, 0));
		EXPECT_EQ(trail->getPos(row, 1), CVector(0, 10, 1));
	}
	// One boundary crossed at 0.1: row 1 lies half-way, the older rows moved down.
	place(trail, CVector(1, 10, 0));
	frame(0.15);
	EXPECT_NEAR(trail->getHeadFraction(), 0.5f, 1e-4f);
	EXPECT_EQ(trail->getPos(0, 0), CVector(1, 10, 0));
	EXPECT_NEAR(trail->getPos(1, 0).x, 0.5f, 1e-5f);
	EXPECT_EQ(trail->getPos(2, 0), CVector(0, 10, 0));
	// Three boundaries in one frame: rows 1 to 3 lie between the last two samples, row 4 on the
	// curve through the older ones (Hermite at 0.5 with tangents 1 and 0.5).
	place(trail, CVector(2, 10, 0));
	frame(0.45);
	EXPECT_EQ(trail->getPos(0, 0), CVector(2, 10, 0));
	EXPECT_NEAR(trail->getPos(2, 0).x, 1.5f, 1e-5f);
	EXPECT_NEAR(trail->getPos(4, 0).x, 0.5625f, 1e-5f);

	// Not seen for a frame: the next one collapses the trail instead of bridging the gap.
	place(trail, CVector(0, -10, 0));
	frame(0.5);
	place(trail, CVector(5, 10, 0));
	frame(0.9);
	for (uint32 row = 0; row <= 4; ++row)
		EXPECT_EQ(trail->getPos(row, 0), CVector(5, 10, 0)) << row;

	// Another slice time stops it at once.
	trail->setSliceTime(0.2f);
	EXPECT_FALSE(trail->isStarted());
	EXPECT_TRUE(frame(1.0).empty());
}

TEST_F(SegRemanenceTest, UnrollsAndRollsUp)
{
	Shape->setRollupRatio(2.f);
	CMaterial mat;
	mat.setTexture(0, new CTextureMem);
	Shape->setMaterial(mat);
	CSegRemanence* trail = addTrail();
	frame(0.0);
	trail->start();
	EXPECT_EQ(trail->getUnrollRatio(), 0.f);
	// The trail lasts 0.4 s: a quarter more each 0.1 s frame.
	for (int i = 1; i <= 4; ++i)
	{
		frame(0.1 * i);
		EXPECT_NEAR(trail->getUnrollRatio(), 0.25f * float(i), 1e-5f) << i;
	}
	trail->stop();
	EXPECT_TRUE(trail->isStarted());
	frame(0.5);
	EXPECT_NEAR(trail->getUnrollRatio(), 0.5f, 1e-5f);
	frame(0.6);
	EXPECT_EQ(trail->getUnrollRatio(), 0.f);
	EXPECT_FALSE(trail->isStarted());
	EXPECT_TRUE(frame(0.7).empty());

	// Without texture shifting the texture is whole from the start.
	Shape->setShiftTexture(false);
	trail->start();
	EXPECT_EQ(trail->getUnrollRatio(), 1.f);
	trail->stopWithoutRollup();
	EXPECT_FALSE(trail->isStarted());
}

TEST_F(SegRemanenceTest, RibbonIndicesAndPasses)
{
	Shape->setNumCorners(3);
	Shape->setCorner(1, CVector(0, 0, 1));
	Shape->setCorner(2, CVector(0, 0, 2));
	CSegRemanence* trail = addTrail();
	EXPECT_EQ(trail->getRenderFilterType(), 512u);
	frame(0.0);
	trail->start();
	std::vector<const CDriverNull::CDrawRecord*> draws = frame(0.05, CScene::RenderOpaque);
	ASSERT_EQ(draws.size(), 1u);
	// Three corners: two quads a slice, twelve indices.
	EXPECT_EQ(draws[0]->Indices.size(), 4u * 12u);
	EXPECT_EQ(draws[0]->Count, 4u * 4u);
	EXPECT_EQ(draws[0]->Indices[0], 0u);
	EXPECT_EQ(draws[0]->Indices[2], 3u);
	EXPECT_TRUE(frame(0.1, CScene::RenderTransparent).empty());

	// A blended material only in the transparent pass.
	CMaterial blended;
	blended.setBlend(true);
	Shape->setMaterial(blended);
	EXPECT_TRUE(frame(0.15, CScene::RenderOpaque).empty());
	EXPECT_EQ(frame(0.2, CScene::RenderTransparent).size(), 1u);
	EXPECT_NE(CSceneModelRegistry::instance().find(SegRemanenceClassId), nullptr);
}
