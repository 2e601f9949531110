// Shape files opened in the viewer: their entries, the camera on them, and the texture sets.
#include "viewer_fixture.h"

#include <algorithm>
#include <cstdio>

#include "driver_null.h"
#include "viewer_files.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/file.h"
#include "animation_dlg.h"
#include "fuzz_cmyk_jpeg.h"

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

namespace
{
// A .ps of one source at the origin sending particles of a side of 0.1 along +x at that speed, each
// living one second: they fill x from 0 to the speed. Its system keeps the box given, when one is.
std::string writeJet(const std::filesystem::path& dir, const char* name, float speed, const VXMISC::CAABBox* kept)
{
	VX3D::CParticleSystem ps;
	if (kept)
	{
		ps.setAutoComputeBBox(false);
		ps.setPrecomputedBBox(*kept);
	}
	auto* source = new VX3D::CPSLocated;
	ps.attach(source);
	source->setLastForever();
	auto* jet = new VX3D::CPSLocated;
	ps.attach(jet);
	jet->setInitialLife(1.f);
	jet->resize(100);
	auto* emitter = new VX3D::CPSEmitterDirectionnal;
	source->bind(emitter);
	emitter->setEmittedType(jet);
	emitter->setEmissionType(VX3D::CPSEmitter::regular);
	emitter->setPeriod(0.05f);
	emitter->setDirection(VXMISC::CVector(1, 0, 0));
	emitter->setEmissionStrength(speed);
	emitter->setSpeedInheritanceFactor(0.f);
	auto* faces = new VX3D::CPSFaceLookAt;
	jet->bind(faces);
	faces->setSize(0.1f);
	source->newElement(VXMISC::CVector(0, 0, 0));
	VX3D::CParticleSystemShape shape;
	shape.buildFromPS(ps);
	const std::string path = (dir / name).string();
	writeShape(&shape, path);
	return path;
}
} // namespace

// Reset camera frames a particle system by what its particles fill while it plays, not by the box
// its file keeps (a guess) nor by the unit box of one that keeps none; measuring it leaves the
// process's random generator as it was, so the effect draws as it would have.
TEST_F(CViewerTest, ResetCameraFramesAParticleSystemByWhereItsParticlesFly)
{
	VXMISC::CAABBox large;
	large.setMinMax(VXMISC::CVector(-40, -40, -40), VXMISC::CVector(40, 40, 40));
	const struct
	{
		const char* Name;
		float Speed;
		const VXMISC::CAABBox* Kept;
	} cases[] = {{"wide.ps", 12.f, nullptr}, {"small.ps", 0.2f, nullptr}, {"kept.ps", 3.f, &large}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		CModelInspector& viewer = open();
		std::vector<std::string> files = {writeJet(Dir, c.Name, c.Speed, c.Kept)};
		ASSERT_TRUE(viewer.loadMesh(files, ""));
		VXMISC::crtSrand(11);
		const VXMISC::uint32 random = VXMISC::crtRandState();
		viewer.resetCamera();
		EXPECT_EQ(VXMISC::crtRandState(), random);
		// From the origin to the speed along x, and the faces' size around.
		const VXMISC::CVector center = viewer.getSceneCenter();
		EXPECT_NEAR(center.x, c.Speed / 2, 0.05f + c.Speed * 0.05f);
		EXPECT_NEAR(center.y, 0.f, 0.1f);
		EXPECT_NEAR(center.z, 0.f, 0.1f);
		const float distance = (VX3D::CVYXU::Camera->getMatrix().getPos() - center).norm();
		const float radius = VXMISC::CVector(c.Speed / 2 + 0.1f, 0.1f, 0.1f).norm();
		EXPECT_NEAR(distance / resetDistance(radius), 1.f, 0.1f);
		closeViewer();
		Viewer.reset();
	}
	VXMISC::crtSrand(1);
}

namespace
{
// A skinned upright strip of 1 x 2 on the bone "root", bound where the bone stood at binding: its
// corner at there, its height along z.
std::string writeFigure(const std::filesystem::path& dir, const char* name, const VXMISC::CVector& there)
{
	VX3D::CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(1);
	VX3D::CMesh::CMeshBuild build = VXTEST::makeStrip(
	    2, VX3D::CVertexBuffer::PositionFlag | VX3D::CVertexBuffer::NormalFlag | VX3D::CVertexBuffer::PaletteSkinFlag);
	for (VXMISC::CVector& v : build.Vertices)
		v = there + VXMISC::CVector(v.y, 0, v.x);
	build.SkinWeights.resize(build.Vertices.size());
	for (VX3D::CMesh::CSkinWeight& w : build.SkinWeights)
		w.Weights[0] = 1.f;
	build.BonesNames = {"root"};
	VX3D::CMesh mesh;
	mesh.build(base, build);
	const std::string path = (dir / name).string();
	writeShape(&mesh, path);
	return path;
}

// The skeleton of that one bone, bound there, its default pose at the origin.
std::string writeFigureSkeleton(const std::filesystem::path& dir, const char* name, const VXMISC::CVector& there)
{
	std::vector<VX3D::CBoneBase> bones(1);
	bones[0].BoneName = "root";
	bones[0].InverseBindMatrix.setPos(-there);
	VX3D::CSkeletonShape skeleton;
	skeleton.build(bones);
	const std::string path = (dir / name).string();
	writeShape(&skeleton, path);
	return path;
}

// An animation that carries the skeleton's "pos" from one place at 0 s to another at 1 s.
VX3D::CAnimation* placingAnimation(const VXMISC::CVector& from, const VXMISC::CVector& to)
{
	auto* animation = new VX3D::CAnimation;
	auto* pos = new VX3D::CTrackKeyFramerLinearVector;
	VX3D::CKey<VXMISC::CVector> key;
	key.Value = from;
	pos->insertKey(key, 0.f);
	key.Value = to;
	pos->insertKey(key, 1.f);
	animation->addTrack("pos", pos);
	return animation;
}
} // namespace

// Reset camera frames a skinned shape where its skeleton's pose draws it: bound at the origin or
// where the skeleton's animation places it away from there, its skeleton at the origin or placed.
TEST_F(CViewerTest, ResetCameraFramesSkinnedShapesWhereTheirBonesDrawThem)
{
	const VXMISC::CVector far(80, 80, 1), origin(0, 0, 0);
	const struct
	{
		const char* Name;
		VXMISC::CVector Bound, Placed;
	} cases[] = {{"at the origin", origin, origin}, {"placed away", origin, far}, {"bound and placed away", far, far}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		CModelInspector& viewer = open();
		std::vector<std::string> files = {writeFigure(Dir, "figure.shape", c.Bound)};
		ASSERT_TRUE(viewer.loadMesh(files, writeFigureSkeleton(Dir, "figure.skel", c.Bound).c_str()));
		ASSERT_EQ(viewer.getNumInstance(), 2u);
		viewer.addAnimation(placingAnimation(c.Placed, c.Placed), "place", 0);
		viewer.resetCamera();
		// Drawn with its corner at the skeleton's place.
		const VXMISC::CVector drawn = c.Placed + VXMISC::CVector(0.5f, 0, 1);
		EXPECT_LT((viewer.getSceneCenter() - drawn).norm(), 0.05f)
		    << viewer.getSceneCenter().x << ", " << viewer.getSceneCenter().y << ", " << viewer.getSceneCenter().z;
		const float distance = (VX3D::CVYXU::Camera->getMatrix().getPos() - viewer.getSceneCenter()).norm();
		EXPECT_NEAR(distance / resetDistance(VXMISC::CVector(0.5f, 0, 1).norm()), 1.f, 0.1f);
		closeViewer();
		Viewer.reset();
	}
}

// Reset camera frames an instance group's chain of parents where the scene draws it, each instance
// placed by those above it, before the scene's hierarchy has been evaluated; the instances' distance
// of disappearance is kept beyond the camera from their places there.
TEST_F(CViewerTest, ResetCameraFramesAGroupsHierarchyWhereItsInstancesAreDrawn)
{
	const struct
	{
		const char* Name;
		VXMISC::CQuat FirstRotation;
	} cases[] = {{"straight", VXMISC::CQuat(0, 0, 0, 1)},
	             {"a quarter turn about x at its first", VXMISC::CQuat(0.70710678f, 0, 0, 0.70710678f)}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		writeStrip(Dir, "strip.shape");
		// Three strips, each 10 above its parent along the parent's z.
		VX3D::CInstanceGroup::TInstanceArray instances(3);
		for (size_t i = 0; i < instances.size(); ++i)
		{
			instances[i].ShapeName = "strip.shape";
			instances[i].Position = VXMISC::CVector(0, 0, 10);
			instances[i].ParentIndex = VXMISC::sint32(i) - 1;
		}
		instances[0].Rotation = c.FirstRotation;
		VX3D::CInstanceGroup built;
		built.build(VXMISC::CVector(0, 0, 0), instances, {}, {});
		const std::string path = (Dir / "chain.ig").string();
		{
			VXMISC::COFile f(path);
			built.serial(f);
		}
		CModelInspector& viewer = open();
		ASSERT_TRUE(viewer.loadInstanceGroup(path.c_str()));
		ASSERT_EQ(viewer.getNumInstance(), 3u);
		for (VXMISC::uint32 i = 0; i < 3; ++i)
			viewer.getInstance(i)->TransformShape->setDistMax(1.f);
		viewer.resetCamera();

		// In line, 10 apart along the first's turned z: the middle one's strip at the centre.
		VXMISC::CMatrix turn;
		turn.setRotFromQuat(c.FirstRotation);
		const VXMISC::CVector up = turn.mulVector(VXMISC::CVector(0, 0, 10));
		const VXMISC::CVector strip = turn.mulVector(VXMISC::CVector(1, 0.5f, 0));
		const VXMISC::CVector drawn = VXMISC::CVector(0, 0, 10) + up + strip;
		EXPECT_LT((viewer.getSceneCenter() - drawn).norm(), 1e-3f)
		    << viewer.getSceneCenter().x << ", " << viewer.getSceneCenter().y << ", " << viewer.getSceneCenter().z;
		const VXMISC::CVector eye = VX3D::CVYXU::Camera->getMatrix().getPos();
		const float radius = 10.f + VXMISC::CVector(1, 0.5f, 0).norm();
		EXPECT_NEAR((eye - viewer.getSceneCenter()).norm() / resetDistance(radius), 1.f, 1e-3f);
		for (VXMISC::uint32 i = 0; i < 3; ++i)
		{
			const VXMISC::CVector place = VXMISC::CVector(0, 0, 10) + up * float(i);
			EXPECT_GE(viewer.getInstance(i)->TransformShape->getDistMax(), (eye - place).norm() * 2.f - 1e-3f) << i;
		}
		closeViewer();
		Viewer.reset();
	}
}

// Reset camera frames the pose at the animation's time: in a window the clock's, in a shot that
// of the frame it keeps (frame N at (N - 1) / 30 s) while the clock still stands at 0.
TEST_F(CViewerTest, ResetCameraFramesThePoseOfTheClockOrOfTheFrameShot)
{
	const VXMISC::CVector far(80, 80, 1), origin(0, 0, 0);
	const struct
	{
		const char* Name;
		VXMISC::uint32 ShotFrame;
		float ClockFrame, Along;
	} cases[] = {{"window at 0 s", 0, 0.f, 0.f},
	             {"window at 1 s", 0, 30.f, 1.f},
	             {"shot of frame 1", 1, 0.f, 0.f},
	             {"shot of frame 16", 16, 0.f, 0.5f},
	             {"shot of frame 31", 31, 0.f, 1.f}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		CModelInspector& viewer = open(nullptr, c.ShotFrame);
		std::vector<std::string> files = {writeFigure(Dir, "figure.shape", origin)};
		ASSERT_TRUE(viewer.loadMesh(files, writeFigureSkeleton(Dir, "figure.skel", origin).c_str()));
		viewer.addAnimation(placingAnimation(origin, far), "walk", 0);
		viewer._AnimationDlg->jumpToFrame(c.ClockFrame);
		viewer.resetCamera();
		const VXMISC::CVector drawn = far * c.Along + VXMISC::CVector(0.5f, 0, 1);
		EXPECT_LT((viewer.getSceneCenter() - drawn).norm(), 0.05f)
		    << viewer.getSceneCenter().x << ", " << viewer.getSceneCenter().y << ", " << viewer.getSceneCenter().z;
		EXPECT_EQ(viewer._AnimationDlg->CurrentPos, c.ClockFrame);
		closeViewer();
		Viewer.reset();
	}
}

// The view made wider after Reset camera (as the frame takes its laid-out size once shown) sees
// less height through the same horizontal field: the unmoved camera is put back far enough for
// the new field; a camera the user moved stays where it is.
TEST_F(CViewerTest, ResetCameraFollowsTheViewsSizeUntilTheCameraMoves)
{
	CModelInspector& viewer = open();
	std::vector<std::string> files = {writeStrip(Dir, "strip.shape")};
	ASSERT_TRUE(viewer.loadMesh(files, ""));
	viewer.resetCamera();
	const float radius = VXMISC::CVector(1, 0.5f, 0).norm();
	const VXMISC::CVector center = viewer.getSceneCenter();
	const auto distance = [&] { return (VX3D::CVYXU::Camera->getMatrix().getPos() - center).norm(); };
	const float first = distance();
	VX3D::IDriver* driver = VX3D::CVYXU::Driver;
	VX3D::CDisplayMode mode;
	ASSERT_TRUE(driver->getCurrentScreenMode(mode));
	const VX3D::CDisplayMode shown = mode;
	mode.Width = VXMISC::uint16(mode.Height * 3);
	driver->setMode(mode);
	frameOnce();
	EXPECT_NEAR(distance() / resetDistance(radius), 1.f, 1e-3f);
	EXPECT_GT(distance(), first * 1.2f);
	EXPECT_LT((viewer.getSceneCenter() - center).norm(), 1e-4f);

	VXMISC::CMatrix moved = VX3D::CVYXU::Camera->getMatrix();
	moved.setPos(moved.getPos() + VXMISC::CVector(0, 0, 1));
	viewer.getMouseListener().setMatrix(moved);
	frameOnce();
	driver->setMode(shown);
	frameOnce();
	EXPECT_LT((VX3D::CVYXU::Camera->getMatrix().getPos() - moved.getPos()).norm(), 1e-4f);
}

// The picture the texture check reads is the one the texture draws, not read a second time: set up
// at once in the driver, whose copy the other textures of the file share.
TEST_F(CViewerTest, ThePictureTheCheckReadIsTheOneDrawn)
{
	VXMISC::CBitmap map;
	map.resize(64, 32, VXMISC::CBitmap::RGBA);
	{
		VXMISC::COFile f((Dir / "crate.tga").string());
		ASSERT_TRUE(map.writeTGA(f, 32));
	}
	std::vector<std::string> files;
	for (const char* name : {"crate01.shape", "crate02.shape"})
	{
		VX3D::CMeshBase::CMeshBaseBuild base;
		base.Materials.emplace_back();
		base.Materials.back().setTexture(0, new VX3D::CTextureFile("crate.tga"));
		VX3D::CMesh::CMeshBuild strip = VXTEST::makeStrip(2, VX3D::CVertexBuffer::PositionFlag);
		VX3D::CMesh mesh;
		mesh.build(base, strip);
		files.push_back((Dir / name).string());
		writeShape(&mesh, files.back());
	}
	open();
	auto* driver = static_cast<VX3D::CDriverNull*>(VX3D::CVYXU::Driver);
	const size_t before = driver->getUploads().size();
	VXMISC::CIFile::clearRecentlyOpenedFiles();
	ASSERT_TRUE(Viewer->loadMesh(files, ""));
	// Read once for both shapes.
	std::vector<std::string> opened;
	VXMISC::CIFile::getRecentlyOpenedFiles(opened);
	EXPECT_EQ(std::count(opened.begin(), opened.end(), (Dir / "crate.tga").string()), 1);
	// Gone from the disk: a texture that read it again would draw the placeholder.
	std::filesystem::remove(Dir / "crate.tga");
	frameOnce();
	const auto textureOf = [](const std::string& file)
	{
		const auto* mesh = dynamic_cast<VX3D::CMeshBase*>(VX3D::CVYXU::ShapeBank->getShape(file));
		return mesh ? mesh->getMaterial(0).getTexture(0) : nullptr;
	};
	const VX3D::ITexture* first = textureOf(files[0]);
	std::vector<const VX3D::ITexture*> uploaded;
	for (size_t i = before; i < driver->getUploads().size(); ++i)
		if (const auto& u = driver->getUploads()[i]; u.Level == 0)
		{
			uploaded.push_back(u.Texture);
			EXPECT_EQ(u.Rect.Width, 64);
			EXPECT_EQ(u.Rect.Height, 32);
		}
	EXPECT_EQ(uploaded, std::vector<const VX3D::ITexture*>{first});
	EXPECT_EQ(driver->getTextureHandle(*first), driver->getTextureHandle(*textureOf(files[1])));
}

// On a driver that takes power-of-two sides only, a texture of other sides stays the grey
// placeholder, and each texture drawn grey is told once on standard error, naming it and the
// shape.
TEST_F(CViewerTest, TexturesDrawnGreyAreToldOnceByNameWithTheirShape)
{
	VXMISC::CLibrary::clearLibrarySearchPaths();
	VXMISC::CLibrary::addLibrarySearchPath(std::string(VYX_FAKE_DRIVER_DIR) + "/power_of_two");
	const auto writeMap = [this](const char* name, uint32_t side)
	{
		VXMISC::CBitmap map;
		map.resize(side, side, VXMISC::CBitmap::RGBA);
		VXMISC::COFile f((Dir / name).string());
		ASSERT_TRUE(map.writeTGA(f, 24));
	};
	writeMap("odd.tga", 211);
	writeMap("even.tga", 64);
	std::ofstream(Dir / "damaged.tga") << "not a picture";
	// The writer's TGA given an image ID, then its ID length damaged: longer, shorter, cut.
	{
		VXMISC::CBitmap map;
		map.resize(4, 4, VXMISC::CBitmap::RGBA);
		VXMISC::CMemStream out;
		ASSERT_TRUE(map.writeTGA(out, 24));
		std::string bytes(reinterpret_cast<const char*>(out.buffer()), out.length());
		bytes.insert(VXMISC::CBitmap::TGAHeaderBytes, "made by us");
		for (const auto& [name, id] : {std::pair("long_id.tga", 10 ^ 0x20), std::pair("short_id.tga", 10 ^ 0x08)})
		{
			bytes[0] = char(id);
			std::ofstream(Dir / name, std::ios::binary) << bytes;
		}
		bytes[0] = 10;
		std::ofstream(Dir / "cut.tga", std::ios::binary) << bytes.substr(0, bytes.size() - 7);
	}
	std::ofstream(Dir / "empty.tga").close();
	std::filesystem::create_directory(Dir / "folder.tga");
	// A skin of another format, which the engine does not read: the line says so.
	std::ofstream(Dir / "skin.bmp", std::ios::binary) << "BM" << std::string(60, '\0');
	// And a colour-mapped TGA: its header, then a one-entry palette and one pixel.
	std::ofstream(Dir / "pal.tga", std::ios::binary)
	    << std::string("\0\1\1\0\0\1\0\x18\0\0\0\0\1\0\1\0\x08\0", 18) << std::string(4, '\0');
	// And a DDS of plain 32-bit pixels: its header, a 1 x 1 picture.
	std::string dds = "DDS " + std::string(124, '\0') + std::string(4, '\xff');
	dds[4] = 124;
	dds[16] = dds[12] = 1;
	dds[76] = 32;
	dds[80] = 0x41;
	std::ofstream(Dir / "plain.dds", std::ios::binary) << dds;
	// A JPEG of printed inks, which the loader takes only after a JFIF header.
	const auto writeBytes = [this](const char* name, const std::vector<uint8_t>& bytes)
	{ std::ofstream(Dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size()); };
	writeBytes("inks.jpg", VYXFUZZ::cmykJpeg(8, 8, true));
	writeBytes("jfif_inks.jpg", VYXFUZZ::cmykJpeg(8, 8, true, false, true));
	// And a camera's photo: an Exif segment where the JFIF header would be.
	std::vector<uint8_t> photo = VYXFUZZ::libjpegFile(
	    8, 8, 3, JCS_RGB, [](jpeg_compress_struct& info) { info.write_JFIF_header = FALSE; },
	    [](uint32_t, uint8_t* row, uint32_t width) { std::fill(row, row + 3 * width, uint8_t(90)); });
	const uint8_t exif[] = {0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0};
	photo.insert(photo.begin() + 2, std::begin(exif), std::end(exif));
	writeBytes("photo.jpg", photo);
	VX3D::CMeshBase::CMeshBaseBuild base;
	const char* maps[] = {"odd.tga",      "even.tga",  "gone.tga",  "damaged.tga",   "odd.tga",           "skin.bmp",
	                      "pal.tga",      "plain.dds", "inks.jpg",  "jfif_inks.jpg", "photo.jpg",         "long_id.tga",
	                      "short_id.tga", "cut.tga",   "empty.tga", "folder.tga",    "bad\x1b[2J\xff.tga"};
	for (const char* map : maps)
	{
		base.Materials.emplace_back();
		base.Materials.back().setTexture(0, new VX3D::CTextureFile(map));
	}
	VX3D::CMesh::CMeshBuild build = VXTEST::makeStrip(2, VX3D::CVertexBuffer::PositionFlag);
	VX3D::CMesh mesh;
	mesh.build(base, build);
	const std::string path = (Dir / "maps.shape").string();
	writeShape(&mesh, path);

	CModelInspector& viewer = open();
	EXPECT_FALSE(VX3D::CTextureFile::SupportNonPowerOfTwoTextures);
	std::vector<std::string> files = {path, path};
	testing::internal::CaptureStderr();
	ASSERT_TRUE(viewer.loadMesh(files, ""));
	const std::string told = testing::internal::GetCapturedStderr();
	EXPECT_EQ(
	    told,
	    path + ": texture odd.tga is 211 x 211, not powers of 2, which the driver does not take: drawn grey\n" + path +
	        ": texture gone.tga not found on the search paths: drawn grey\n" + path +
	        ": texture damaged.tga cannot be read (no TGA, PNG, JPEG or DDS header starts the file): drawn grey\n" +
	        path +
	        ": texture skin.bmp cannot be read (BMP is not a texture format the engine reads: convert it to TGA "
	        "or PNG): drawn grey\n" +
	        path +
	        ": texture pal.tga cannot be read (colour-mapped TGA is not a texture format the engine reads: save it "
	        "as true-colour TGA or PNG): drawn grey\n" +
	        path +
	        ": texture plain.dds cannot be read (DDS without DXT1, DXT3 or DXT5 blocks is not a texture format the "
	        "engine reads: save it so, or as TGA or PNG): drawn grey\n" +
	        path +
	        ": texture inks.jpg cannot be read (CMYK JPEG without a JFIF header is not a texture format the engine "
	        "reads: save it as RGB): drawn grey\n" +
	        path +
	        ": texture photo.jpg cannot be read (JPEG that starts with no JFIF header, as a camera's photo does, is "
	        "not a texture format the engine reads: save it with one, or as TGA or PNG): drawn grey\n" +
	        path +
	        ": texture long_id.tga cannot be read (TGA: its 4 x 4 pixels of 24 bits need 48 bytes where 16 remain "
	        "after its image ID of 42 bytes: the file is cut short or its header damaged): drawn grey\n" +
	        path +
	        ": texture short_id.tga cannot be read (TGA: its image ID of 2 bytes leaves 56 bytes for its 4 x 4 "
	        "pixels of 24 bits, which take 48: its header is damaged): drawn grey\n" +
	        path +
	        ": texture cut.tga cannot be read (TGA: its 4 x 4 pixels of 24 bits need 48 bytes where 41 remain after "
	        "its image ID of 10 bytes: the file is cut short or its header damaged): drawn grey\n" +
	        path + ": texture empty.tga cannot be read (the file is empty): drawn grey\n" + path +
	        ": texture folder.tga not found on the search paths: drawn grey\n" + path +
	        ": texture bad\\x1b[2J\\xff.tga not found on the search paths: drawn grey\n");

	// Shapes built in memory, as the export's View hands them over, in the bank or instanced: told
	// by the name given, once each.
	testing::internal::CaptureStderr();
	for (const bool instanced : {false, false, true})
	{
		VX3D::CMeshBase::CMeshBaseBuild built;
		built.Materials.emplace_back();
		built.Materials.back().setTexture(0, new VX3D::CTextureFile(instanced ? "odd.tga" : "lost.tga"));
		VX3D::CMesh::CMeshBuild strip = VXTEST::makeStrip(2, VX3D::CVertexBuffer::PositionFlag);
		auto* shape = new VX3D::CMesh;
		shape->build(built, strip);
		viewer.addMesh(shape, instanced ? "Box01" : "rock.shape", IModelInspector::NoInstance, nullptr, instanced);
	}
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "rock.shape: texture lost.tga not found on the search paths: drawn grey\n"
	          "Box01: texture odd.tga is 211 x 211, not powers of 2, which the driver does not take: drawn grey\n");

	// The textures of the shapes that draw no mesh material (a flare's sprites, a trail's material, a water's maps),
	// and the files of a texture set and of a cube's faces.
	testing::internal::CaptureStderr();
	auto* flare = new VX3D::CFlareShape;
	flare->setTexture(0, new VX3D::CTextureFile("even.tga"));
	flare->setTexture(3, new VX3D::CTextureFile("sprite.tga"));
	viewer.addMesh(flare, "Sun", IModelInspector::NoInstance, nullptr, false);
	auto* trail = new VX3D::CSegRemanenceShape;
	trail->getMaterial().setTexture(0, new VX3D::CTextureFile("streak.tga"));
	viewer.addMesh(trail, "Sword", IModelInspector::NoInstance, nullptr, false);
	VX3D::CMeshBase::CMeshBaseBuild sets;
	sets.Materials.emplace_back();
	auto* set = new VX3D::CTextureMultiFile(2);
	set->setFileName(0, "even.tga");
	set->setFileName(1, "night.tga");
	sets.Materials.back().setTexture(0, set);
	auto* cube = new VX3D::CTextureCube;
	cube->setTexture(VX3D::CTextureCube::positive_y, new VX3D::CTextureFile("sky.tga"));
	sets.Materials.back().setTexture(1, cube);
	VX3D::CMesh::CMeshBuild strip = VXTEST::makeStrip(2, VX3D::CVertexBuffer::PositionFlag);
	auto* house = new VX3D::CMesh;
	house->build(sets, strip);
	viewer.addMesh(house, "House", IModelInspector::NoInstance, nullptr, false);
	// A water shape's maps: its skies blended, its height maps, its colour.
	auto* water = new VX3D::CWaterShape;
	auto* skies = new VX3D::CTextureBlend;
	skies->setBlendTexture(0, new VX3D::CTextureFile("even.tga"));
	skies->setBlendTexture(1, new VX3D::CTextureFile("cloud.tga"));
	water->setEnvMap(0, skies);
	water->setHeightMap(0, new VX3D::CTextureFile("damaged.tga"));
	water->setHeightMap(1, new VX3D::CTextureFile("even.tga"));
	water->setColorMap(new VX3D::CTextureFile("lake.tga"));
	viewer.addMesh(water, "Pool", IModelInspector::NoInstance, nullptr, false);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Sun: texture sprite.tga not found on the search paths: drawn grey\n"
	          "Sword: texture streak.tga not found on the search paths: drawn grey\n"
	          "House: texture night.tga not found on the search paths: drawn grey\n"
	          "House: texture sky.tga not found on the search paths: drawn grey\n"
	          "Pool: texture cloud.tga not found on the search paths: drawn grey\n"
	          "Pool: texture damaged.tga cannot be read (no TGA, PNG, JPEG or DDS header starts the file): drawn grey\n"
	          "Pool: texture lake.tga not found on the search paths: drawn grey\n");

	// The placeholder, not the picture.
	VX3D::CTextureFile odd("odd.tga");
	odd.generate();
	EXPECT_NE(odd.getWidth(), 211u);
	VX3D::CTextureFile even("even.tga");
	even.generate();
	EXPECT_EQ(even.getWidth(), 64u);
}
