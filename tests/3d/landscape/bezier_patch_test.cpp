/*
 * Checks the Bezier patch evaluation and the bit packing of tile flags. The patch tests start from
 * one curved patch or a flat unit square, then compare evaluation, derivatives, transform and
 * subdivision with values worked out independently. Most comparisons allow a tolerance, but
 * corners must match exactly and one test demands identical bits. The tile test compares whole
 * flag words, so a setter that disturbs a neighbouring field shows up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/tile_element.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

void expectNear(const CVector& a, const CVector& b, float tol = 1e-5f)
{
	EXPECT_NEAR(a.x, b.x, tol);
	EXPECT_NEAR(a.y, b.y, tol);
	EXPECT_NEAR(a.z, b.z, tol);
}

// A curved patch with every control point apart.
CBezierPatch makeCurved()
{
	CBezierPatch p;
	for (int i = 0; i < 4; ++i)
		p.Vertices[i] = CVector(float(i * 3 % 5), float(i * i), float(i) - 1.5f);
	for (int i = 0; i < 8; ++i)
		p.Tangents[i] = CVector(float(i) * 0.7f, 2.f - float(i), float(i * i % 7));
	for (int i = 0; i < 4; ++i)
		p.Interiors[i] = CVector(1.f + float(i), 0.5f * float(i), -float(i));
	return p;
}

} // namespace

TEST(BezierPatch, CornersAreExactAndTheFlatSquareIsItself)
{
	const CBezierPatch c = makeCurved();
	EXPECT_EQ(c.eval(0, 0), c.Vertices[0]);
	EXPECT_EQ(c.eval(0, 1), c.Vertices[1]);
	EXPECT_EQ(c.eval(1, 1), c.Vertices[2]);
	EXPECT_EQ(c.eval(1, 0), c.Vertices[3]);
	expectNear(c.evalDouble(0.3, 0.6), c.eval(0.3f, 0.6f), 1e-4f);

	// The corner order fixes the parameters: vertex 0 to 1 runs along t and vertex 0 to 3 along s,
	// so the patch point at (s, t) is simply (s, t, 0).
	const CVector corners[4] = {CVector(0, 0, 0), CVector(0, 1, 0), CVector(1, 1, 0), CVector(1, 0, 0)};
	const CVector up[4] = {CVector(0, 0, 1), CVector(0, 0, 1), CVector(0, 0, 1), CVector(0, 0, 1)};
	CBezierPatch p;
	p.make(corners, up);
	expectNear(p.Tangents[0], CVector(0, 1.f / 3, 0));
	expectNear(p.Tangents[1], CVector(0, 2.f / 3, 0));
	expectNear(p.Interiors[0], CVector(1.f / 3, 1.f / 3, 0));
	for (float s : {0.f, 0.25f, 0.9f})
		for (float t : {0.f, 0.5f, 1.f})
		{
			expectNear(p.eval(s, t), CVector(s, t, 0));
			// These corners run clockwise seen from +z, so the normal points down even though make
			// was given normals pointing up.
			expectNear(p.evalNormal(s, t), CVector(0, 0, -1));
			expectNear(p.evalTangentS(s, t), CVector(1, 0, 0));
			expectNear(p.evalTangentT(s, t), CVector(0, 1, 0));
		}

	CMatrix m;
	m.setPos(CVector(5, 0, 2));
	p.applyMatrix(m);
	expectNear(p.eval(0.5f, 0.5f), CVector(5.5f, 0.5f, 2));
}

TEST(BezierPatch, EvalIsTheCoordinateSumToTheBit)
{
	// Each coordinate summed over the grid, row by row, as floats.
	const auto weights = [](float x, float w[4])
	{
		const float y = 1.f - x;
		w[0] = y * y * y;
		w[1] = 3.f * x * y * y;
		w[2] = 3.f * x * x * y;
		w[3] = x * x * x;
	};
	CBezierPatch c = makeCurved();
	// Negative zero, tiny and huge coordinates make a change in the order of the float operations
	// more likely to show.
	c.Tangents[3] = CVector(-0.f, 1e-30f, 3.4e37f);
	c.Interiors[2] = CVector(123456.7f, -9.87654e-3f, -0.f);
	for (float s : {0.f, 1.f, 0.5f, 0.1f, 0.333333f, 0.9999f, 1e-7f})
		for (float t : {0.f, 1.f, 0.7f, 0.0625f, 0.123457f})
		{
			float bs[4], bt[4];
			weights(s, bs);
			weights(t, bt);
			// Starting from +0 matters: adding -0 to it gives +0, and the comparison below sees
			// the sign.
			float want[3] = {0, 0, 0};
			for (int r = 0; r < 4; ++r)
				for (int col = 0; col < 4; ++col)
				{
					const CVector& g = c.gridPoint(col, r);
					want[0] += g.x * bs[col] * bt[r];
					want[1] += g.y * bs[col] * bt[r];
					want[2] += g.z * bs[col] * bt[r];
				}
			const CVector got = c.eval(s, t);
			const float gotXyz[3] = {got.x, got.y, got.z};
			// Bytes are compared because == would accept -0 for +0.
			EXPECT_EQ(std::memcmp(gotXyz, want, sizeof(want)), 0) << s << " " << t;
		}
}

TEST(BezierPatch, HalvesEvaluateAsTheWhole)
{
	const CBezierPatch c = makeCurved();
	CBezierPatch left, right, bottom, top;
	c.subdivideS(left, right, 0.5f);
	c.subdivideT(bottom, top, 0.25f);
	for (float s : {0.f, 0.3f, 1.f})
		for (float t : {0.f, 0.6f, 1.f})
		{
			expectNear(left.eval(s, t), c.eval(s / 2, t), 1e-4f);
			expectNear(right.eval(s, t), c.eval((1 + s) / 2, t), 1e-4f);
			expectNear(bottom.eval(s, t), c.eval(s, t * 0.25f), 1e-4f);
			// The top part covers t from 0.25 to 1, so its own t = 0.6 is 0.25 + 0.45 = 0.7 on the
			// whole.
			expectNear(top.eval(s, t), c.eval(s, 0.25f + t * 0.75f), 1e-4f);
		}
	// Cutting in place.
	CBezierPatch self = c, other;
	// The source is also an output here, so subdivideS must not read control points it has already
	// overwritten.
	self.subdivideS(self, other, 0.5f);
	expectNear(self.eval(0.4f, 0.4f), left.eval(0.4f, 0.4f));
}

TEST(TileElement, SettersTouchOnlyTheirBits)
{
	CTileElement e;
	e.setTile256Info(true, 3);
	EXPECT_EQ(e.Flags, 0x01C0);
	bool is256 = false;
	uint8 off = 0;
	e.getTile256Info(is256, off);
	EXPECT_TRUE(is256);
	EXPECT_EQ(off, 3);

	e.Flags = 0;
	e.setVegetableState(CTileElement::VegetNone);
	e.setTileSubNoise(15);
	EXPECT_EQ(e.Flags, 0x7E00);
	EXPECT_EQ(e.getTileSubNoise(), 15);

	// Starting from all ones proves that a setter clears its old bits: orientation 2 goes from 3
	// to 1, which drops only bit 5 (0x20).
	e.Flags = 0xFFFF;
	e.setTileOrient(2, 1);
	EXPECT_EQ(e.Flags, 0xFFDF);
	EXPECT_EQ(e.getTileOrient(2), 1);
	EXPECT_EQ(e.getTileOrient(1), 3);
	e.setTile256Info(false, 0);
	// Bits 6 to 8 go as well: 0xFFDF without 0x01C0 is 0xFE1F.
	EXPECT_EQ(e.Flags, 0xFE1F);
}
