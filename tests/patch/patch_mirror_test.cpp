#include "patch_fixture.h"
#include "patch_mirror.h"

using namespace VXPATCHTEST;

// A mirrored manual triangle and a textured quad are the same surface and texture, point for
// point, and the triangle's stored net is that of its turned vectors.
TEST(PatchMirror, TurnedPatchesKeepTheirSurfaceAndTextures)
{
	PatchMesh before = mirrorProbe();
	PatchMesh after = before;
	mirrorPatches(after, nullptr);
	for (int p = 0; p < 2; ++p)
		expectMirrored(before, p, after, p, Matrix3());
	PatchMesh lifted = after;
	lifted.computeAux();
	for (int k = 0; k < 9; ++k)
		EXPECT_EQ(after.patches[0].aux[k], lifted.patches[0].aux[k]) << k;
	// Twice is the patch as it was.
	mirrorPatches(after, nullptr);
	EXPECT_TRUE(after == before);
}

// A quad's tiles, colours and edge flags stay on the pieces of surface they covered: the reversed
// corners flip the patch along u, which no half turn of its grids matches.
TEST(PatchMirror, TilesColoursAndEdgeFlagsStayInPlace)
{
	for (const auto& [eu, ev] : {std::pair{2, 1}, std::pair{0, 3}, std::pair{3, 3}})
	{
		SCOPED_TRACE(testing::Message() << eu << " x " << ev);
		PatchMesh before = mirrorProbe();
		FPatchMesh data(&before);
		UI_PATCH& ui = data.getUIPatch(1);
		ui.Init(eu, ev);
		for (int i = 0; i < ui.getTileSize(); ++i)
		{
			ui.getTileDesc(i).NumLayers = 1;
			ui.getTileDesc(i).Layer[0].Tile = VXMISC::uint16(i);
		}
		for (int i = 0; i < ui.getColorSize(); ++i)
			ui.setColor(i, VXMISC::uint32(0x10000 + i));
		for (int k = 0; k < 4; ++k)
			ui.EdgeFlag[k] = VXMISC::uint32(k * 2 + (k & 1));
		const UI_PATCH was = ui;
		PatchMesh after = before;
		FPatchMesh turned(data);
		mirrorPatches(after, &turned);
		expectTilesInPlace(before, was, 1, after, turned.getUIPatch(1), 1, Matrix3());
	}
}
