// Shape files opened in the viewer: their entries, the camera on them, and the texture sets.
#include "viewer_fixture.h"

#include <cstdio>

#include "viewer_files.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/file.h"

using namespace VXMI;
using namespace VXMITEST;

TEST_F(CViewerTest, ShapeFilesBecomeEntriesAndResetCameraFramesThem)
{
	CModelInspector& viewer = open();
	std::vector<std::string> files = {writeStrip(Dir, "strip.shape"), (Dir / "missing.shape").string()};
	EXPECT_TRUE(viewer.loadMesh(files, ""));
	// The missing file is named in a box; the other is loaded and selected.
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_NE(Boxes.Calls[0].Text.find("missing.shape"), std::string::npos);
	ASSERT_EQ(viewer.getNumInstance(), 1u);
	EXPECT_EQ(viewer.getSelectedInstance(), 0);
	CInstanceEntry* entry = viewer.getInstance(0);
	EXPECT_TRUE(entry->MustDelete);
	EXPECT_EQ(entry->Saved.ShapeFilename, files[0]);
	ASSERT_NE(dynamic_cast<VX3D::CMeshBaseInstance*>(entry->TransformShape), nullptr);

	viewer.resetCamera();
	const VXMISC::CVector center = viewer.getSceneCenter();
	EXPECT_NEAR((center - VXMISC::CVector(1, 0.5f, 0)).norm(), 0.f, 1e-4f);
	// From the centre along the diagonal, far enough for the sphere (radius: the box's half
	// diagonal) to fit in view.
	const float radius = VXMISC::CVector(1, 0.5f, 0).norm();
	const VXMISC::CVector eye = VX3D::CVYXU::Camera->getMatrix().getPos();
	EXPECT_NEAR((eye - center - VXMISC::CVector(0.57735f, 0.57735f, 0.57735f) * resetDistance(radius)).norm(), 0.f,
	            1e-3f);

	// A second shape of a name the bank holds: the bank's one is instanced.
	VX3D::IShape* again = new VX3D::CMesh;
	EXPECT_EQ(viewer.addMesh(again, files[0].c_str(), -1, nullptr, true), 1);
	EXPECT_EQ(viewer.addMesh(new VX3D::CMesh, "unshown.shape", -1, nullptr, false), -1);
	EXPECT_EQ(viewer.getNumInstance(), 2u);
}

TEST_F(CViewerTest, ShuffledTextureSetsComeFromTheEngineGeneratorOnePerMeshEntry)
{
	CModelInspector& viewer = open();
	std::vector<std::string> files = {writeStrip(Dir, "a.shape"), writeStrip(Dir, "b.shape")};
	ASSERT_TRUE(viewer.loadMesh(files, ""));
	viewer.addCamera(VX3D::CCameraDesc(), "not a mesh");
	VXMISC::CCrtRandom expected(7);
	expected.next();
	expected.next();
	VXMISC::crtSrand(7);
	viewer.shuffleTextureSet();
	EXPECT_EQ(VXMISC::crtRand(), expected.next());
	VXMISC::crtSrand(1);
}

// A .ps whose shape reads but whose system record does not is refused when it loads, by its
// name; the viewer goes on drawing its other entries.
TEST_F(CViewerTest, ParticleSystemWhoseSystemDoesNotReadIsRefusedAtLoadByName)
{
	CModelInspector& viewer = open();
	std::vector<std::string> files = {writeParticleSystem(Dir, "damaged.ps", true), writeStrip(Dir, "strip.shape"),
	                                  writeParticleSystem(Dir, "fountain.ps", false)};
	EXPECT_TRUE(viewer.loadMesh(files, ""));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_NE(Boxes.Calls[0].Text.find(files[0]), std::string::npos) << Boxes.Calls[0].Text;
	ASSERT_EQ(viewer.getNumInstance(), 2u);
	EXPECT_EQ(viewer.getInstance(0)->Saved.ShapeFilename, files[1]);
	EXPECT_EQ(viewer.getInstance(1)->Saved.ShapeFilename, files[2]);

	viewer.resetCamera();
	frameOnce();
	EXPECT_EQ(Boxes.Calls.size(), 1u) << "the frame is drawn";
	int triangles = 0;
	ASSERT_EQ(std::sscanf(viewer.getStatusText().c_str(), "OpenGL - Nb tri: %d", &triangles), 1);
	EXPECT_GT(triangles, 0) << "the strip is drawn";
}
