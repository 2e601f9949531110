/*
 * Paints vertex colours with the colour brush and checks them in the two places that keep them:
 * the object's patch data and the landscape zone. The tests set up ten-unit patches, fill in the
 * shared paint state and then call paintAt. Undo holds what a stroke changed, so it also shows
 * which vertices were written. The expected numbers rest on the grid spacing of 2.5 units and on
 * the brush radius, so a change to either moves them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>

#include "paint_color.h"
#include "paint_fixture.h"
#include "test_support.h"
#include "vyx/misc/file.h"

using namespace VXPAINTTEST;
using namespace VXMISC;
using namespace VX3D;

namespace
{

class PaintColor : public CPaintTest
{
protected:
	// Patches of 4 x 4 tiles ten units a side: grid vertices every 2.5 units.
	CPaintObject& addScaled(const std::vector<TQuad>& quads, Point3 offset = Point3(0, 0, 0))
	{
		CPaintObject& o = addObject(quads, 2);
		Matrix3 tm = ScaleMatrix(Point3(10, 10, 10));
		tm.SetTrans(offset);
		o.Node.SetNodeTM(0, tm);
		return o;
	}
	// Every vertex of every object white.
	void whiten()
	{
		// Writes the objects' data only; the zones keep the colours they had.
		for (auto& o : Objects)
			for (int p = 0; p < o->Data->getUIPatchSize(); ++p)
				for (int t = 0; t <= 4; ++t)
					for (int s = 0; s <= 4; ++s)
						o->Data->setColorAt(p, s, t, CRGBA(255, 255, 255, 255));
	}
	void paintAt(int mesh, int tile, const CVector& at) { Colour.paintAt(mesh, tile, at, CVector(0, 0, 1), Meshes); }
	int red(int object, int patch, int s, int t) { return Objects[size_t(object)]->Data->getColorAt(patch, s, t).R; }
	uint16_t zoneColor(int mesh, int patch, size_t index)
	{
		// Zone colours lie in rows of five vertices, so (s, t) is at t * 5 + s.
		return Land.getZone(mesh)->getPatchColor(patch)[index].Color;
	}

	CPaintColor Colour{nullptr, &Land, &Undo, &Proc};
};

} // namespace

TEST_F(PaintColor, RadiusHardnessAndOpacityShapeTheBrush)
{
	// The sizes set in these tests fit 2 + 3 * size: 1 gives 5, 4 gives 14 and 10 gives 32.
	EXPECT_FLOAT_EQ(CPaintColor::colorBrushRadius(), 2.f);
	paintState().ColorBrushSize = 10;
	EXPECT_FLOAT_EQ(CPaintColor::colorBrushRadius(), 32.f);

	addScaled({Unit});
	build();
	paintState().Color1 = 0;         // black
	paintState().ColorBrushSize = 1; // radius 5: vertices at 0, 2.5, 5 and 7.5 along s
	// The vertices at 0, 2.5 and 5 are within the radius. Full hardness paints them alike, the rim
	// included. Hardness 0 fades with distance, so 2.5 of 5 leaves half of 255 and the rim stays
	// white. Half opacity leaves 127 at all three.
	struct
	{
		float Hard, Opa;
		int R[4];
	} const cases[] = {{1.f, 1.f, {0, 0, 0, 255}}, {0.f, 1.f, {0, 127, 255, 255}}, {1.f, 0.5f, {127, 127, 127, 255}}};
	for (const auto& c : cases)
	{
		// Paint blends with the colour already there, so each case needs a white start.
		whiten();
		paintState().Hard1 = c.Hard;
		paintState().Opa1 = c.Opa;
		paintAt(0, 0, CVector(0, 0, 0));
		for (int s = 0; s < 4; ++s)
			EXPECT_NEAR(red(0, 0, s, 0), c.R[s], 1) << "hardness " << c.Hard << " opacity " << c.Opa << " s " << s;
	}
	// The zone holds RGB 565 of the painted colour.
	EXPECT_EQ(zoneColor(0, 0, 1), Objects[0]->Data->getColorAt(0, 1, 0).toRGB565());
}

TEST_F(PaintColor, SharedVerticesArePaintedOncePerPatchAndUndoRestoresThem)
{
	addScaled({Unit, RightOfUnit});
	build();
	whiten();
	paintState().Color1 = 0;
	paintState().Opa1 = 0.5f;
	paintState().ColorBrushSize = 4; // radius 14: every vertex of both patches
	// The brush sits on the shared edge; the farthest corner is about 11.2 units away, inside the
	// radius.
	paintAt(0, 0, CVector(10, 5, 0));
	// Twice painted would be 63.
	EXPECT_EQ(red(0, 0, 4, 2), 127);
	EXPECT_EQ(red(0, 1, 0, 2), 127);
	std::set<std::tuple<int, int, int>> seen;
	for (const CPaintChange& c : Undo.current())
	{
		ASSERT_EQ(c.Kind, CPaintChange::ColorChange);
		EXPECT_TRUE(seen.insert({c.VertexBefore.Patch, c.VertexBefore.S, c.VertexBefore.T}).second);
		EXPECT_EQ(c.VertexBefore.Value, 256);
	}
	// 25 vertices for each of two patches; the five on the shared edge count once in each.
	EXPECT_EQ(seen.size(), 50u);

	Undo.endStroke();
	Undo.undo(Proc, Meshes, &Land, &Colour);
	EXPECT_EQ(red(0, 0, 4, 2), 255);
	EXPECT_EQ(zoneColor(0, 1, 2 * 5), CRGBA(255, 255, 255, 255).toRGB565());
	Undo.redo(Proc, Meshes, &Land, &Colour);
	EXPECT_EQ(red(0, 1, 0, 2), 127);
}

TEST_F(PaintColor, FrozenNeighbourKeepsItsBorderAndLockedBordersStay)
{
	addScaled({Unit});
	addScaled({Unit}, Point3(10, 0, 0));
	Objects[1]->Node.Freeze(TRUE);
	build();
	whiten();
	for (int t = 0; t <= 4; ++t)
		for (int s = 0; s <= 4; ++s)
			Objects[1]->Data->setColorAt(0, s, t, CRGBA(200, 0, 0, 255));
	paintState().Color1 = 0;
	paintState().ColorBrushSize = 10;
	paintAt(0, 0, CVector(5, 5, 0));
	// The shared border takes the frozen colour back, with 1/256 of the painted one.
	for (int t = 0; t <= 4; ++t)
	{
		// 200 * 255 / 256 is 199.2, cut to 199.
		EXPECT_EQ(red(0, 0, 4, t), 199) << t;
		EXPECT_EQ(Objects[0]->Data->getColorAt(0, 4, t).G, 0) << t;
		EXPECT_EQ(red(0, 0, 3, t), 0) << t;
		EXPECT_EQ(red(1, 0, 0, t), 200) << t;
	}

	// Under the border lock the free border (and the frozen side) keeps its colours.
	whiten();
	paintState().BordersLocked = true;
	Undo.endStroke();
	paintAt(0, 0, CVector(5, 5, 0));
	// The frozen object was whitened too, so column 4 expects 255 here and not 199.
	for (int k = 0; k <= 4; ++k)
	{
		EXPECT_EQ(red(0, 0, 0, k), 255) << k;
		EXPECT_EQ(red(0, 0, k, 0), 255) << k;
		EXPECT_EQ(red(0, 0, 4, k), 255) << k;
	}
	// The inner vertex turns black, which proves that the locked stroke did paint.
	EXPECT_EQ(red(0, 0, 2, 2), 0);
}

TEST_F(PaintColor, EveryInstanceTakesTheColourMirroredOnesMirrored)
{
	addScaled({Unit});
	build();
	// A second, mirrored node of the same object (its zone built unmirrored: no bank here).
	INode mirrored;
	Matrix3 tm = ScaleMatrix(Point3(10, 10, 10));
	tm.SetTrans(Point3(40, 0, 0));
	mirrored.SetNodeTM(0, tm);
	// The copy shares the object's mesh with the first entry and differs in node, symmetry and
	// index. The index is the number under which its zone is exported below.
	EPM_PaintMesh instance = Meshes[0];
	instance.Node = &mirrored;
	instance.Symmetry = true;
	instance.Index = 1;
	Meshes.push_back(instance);
	paintSymmetrisations().resize(2);
	CZone zone;
	ASSERT_TRUE(
	    Meshes[1].FMesh->exportZone(&mirrored, Meshes[1].PMesh, zone, paintSymmetrisations()[1], 1, 160.f, 1.f, false));
	ASSERT_TRUE(Land.addZone(zone));
	whiten();
	paintState().Color1 = 0x0000FF; // red
	// With the default radius of 2 only the corner vertex is in reach, the next one being 2.5
	// away.
	paintAt(0, 0, CVector(0, 0, 0));
	EXPECT_EQ(Objects[0]->Data->getColorAt(0, 0, 0), CRGBA(255, 0, 0, 255));
	EXPECT_EQ(zoneColor(0, 0, 0), CRGBA(255, 0, 0).toRGB565());
	// Mirrored, s becomes 4 - s: the object's corner (0, 0) is entry 4 of this zone's first row,
	// and entry 0 stays unpainted.
	EXPECT_EQ(zoneColor(1, 0, 4), CRGBA(255, 0, 0).toRGB565());
	EXPECT_NE(zoneColor(1, 0, 0), CRGBA(255, 0, 0).toRGB565());
}

TEST_F(PaintColor, BrushImageWeightsAndMissingFiles)
{
	addScaled({Unit});
	build();
	paintState().Color1 = 0;
	paintState().ColorBrushSize = 10;
	const std::string path = (VXTEST::workDir() / "paint_brush.tga").string();
	for (uint8_t grey : {uint8_t(0), uint8_t(255)})
	{
		CBitmap image;
		image.resize(4, 4, CBitmap::RGBA);
		auto& pixels = image.getPixels();
		// Every byte gets the grey, so the brush weighs the same at each pixel: 0 leaves the white
		// vertex alone, 255 paints it fully black.
		for (uint32_t i = 0; i < pixels.size(); ++i)
			pixels[i] = grey;
		{
			COFile out(path);
			ASSERT_TRUE(image.writeTGA(out, 32));
		}
		ASSERT_TRUE(Colour.loadBrush(path));
		Colour.setBrushMode(true);
		ASSERT_TRUE(Colour.getBrushMode());
		whiten();
		paintAt(0, 0, CVector(5, 5, 0));
		EXPECT_EQ(red(0, 0, 2, 2), grey == 0 ? 255 : 0);
	}
	std::remove(path.c_str());

	// A missing file says so and keeps the image.
	EXPECT_FALSE(Colour.loadBrush(path));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Can't open the file " + path + ".");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx Painter");
	EXPECT_EQ(Colour.brush().getWidth(), 4u);

	// A picture the engine does not read says why and keeps the image too.
	const char mapped[] = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 1, 2, 3, 4, 5, 6, 0};
	const struct
	{
		// The bytes contain zeros, so both strings are built with an explicit length; a plain C
		// string would end at the first zero.
		std::string Bytes, Why;
	} unread[] = {{std::string("BM") + std::string(60, '\0'), "BMP is not a texture format the engine reads"},
	              {std::string(mapped, sizeof(mapped)), "colour-mapped TGA is not a texture format the engine reads"}};
	for (const auto& u : unread)
	{
		{
			COFile out(path);
			out.serialBuffer(reinterpret_cast<uint8_t*>(const_cast<char*>(u.Bytes.data())), uint32_t(u.Bytes.size()));
		}
		Boxes.Calls.clear();
		EXPECT_FALSE(Colour.loadBrush(path)) << u.Why;
		ASSERT_EQ(Boxes.Calls.size(), 1u) << u.Why;
		EXPECT_EQ(Boxes.Calls[0].Text.rfind("Can't read the file " + path + ": ", 0), 0u) << Boxes.Calls[0].Text;
		EXPECT_NE(Boxes.Calls[0].Text.find(u.Why), std::string::npos) << Boxes.Calls[0].Text;
		EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx Painter");
		EXPECT_EQ(Colour.brush().getWidth(), 4u) << u.Why;
	}
	std::remove(path.c_str());
	// Without an image the mode stays off.
	CPaintColor fresh(nullptr, &Land, &Undo, &Proc);
	fresh.setBrushMode(true);
	EXPECT_FALSE(fresh.getBrushMode());
}
