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
