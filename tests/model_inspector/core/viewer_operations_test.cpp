// Shooting the scene, reloading textures and choosing the camera.
#include "viewer_fixture.h"

#include "driver_null.h"
#include "vyx/3d/camera.h"
#include "mesh_geom_fixture.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
// Fixture for the viewer's shooting, camera and texture tests. A shooting test queues its dialog
// answers first, the file name and then the movie size, and only then runs command 32911, which
// uses them up while it runs.
class ViewerOperationsTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		// Answers a test queued but did not use are dropped here, so that they cannot answer a
		// dialog of the next test.
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
	}
	// The movie size prompt answered with that size.
	static void answerMovieSize(int width, int height)
	{
		// The size is captured by value because the script runs only when the prompt opens, after
		// this function has returned.
		VXUI::scriptDialog(1124,
		                   [=](HWND d)
		                   {
			                   VXUI::typeText(::GetDlgItem(d, 1364), std::to_string(width));
			                   VXUI::typeText(::GetDlgItem(d, 1365), std::to_string(height));
			                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   });
	}
	static std::vector<VXMISC::uint8> head(const std::filesystem::path& path)
	{
		std::ifstream f(path, std::ios::binary);
		// 18 bytes is the length of a targa header. The vector starts zeroed, so a shorter file
		// leaves zeros at its end instead of failing here.
		std::vector<VXMISC::uint8> bytes(18);
		f.read(reinterpret_cast<char*>(bytes.data()), 18);
		return bytes;
	}
};
} // namespace

TEST_F(ViewerOperationsTest, ShootingWritesOneNumberedPictureAFrame)
{
	open();
	// Switches MFC to this module's state until the test ends, so that resource lookups use this
	// module.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	// Both ends of the range are shot: 3 to 5 gives frames 3, 4 and 5, hence three pre-render
	// calls and three files.
	Viewer->setAnimTime(3.f, 5.f);
	Viewer->setBackGroundColor(VXMISC::CRGBA(10, 20, 30, 255));
	int preRenders = 0;
	CCallback callback;
	callback.Pre = [&] { ++preRenders; };
	Viewer->addMainLoopCallBack(&callback);

	VXUI::scriptFileDialog((Dir / "shot.tga").string());
	answerMovieSize(320, 200);
	frame().runCommand(32911);
	EXPECT_EQ(preRenders, 3);
	// The view took the movie size; the pictures are what the driver read back.
	RECT client{};
	::GetClientRect(view(), &client);
	EXPECT_EQ(client.right - client.left, 320);
	EXPECT_EQ(client.bottom - client.top, 200);
	// The expected picture size is asked of the driver, not taken from the 320 x 200 typed in the
	// prompt.
	uint32_t width = 0, height = 0;
	VX3D::CVYXU::Driver->getWindowSize(width, height);
	for (const char* name : {"shot0003.tga", "shot0004.tga", "shot0005.tga"})
	{
		ASSERT_TRUE(std::filesystem::exists(Dir / name)) << name;
		VXMISC::CIFile f((Dir / name).string());
		VXMISC::CBitmap picture;
		picture.load(f);
		EXPECT_EQ(picture.getWidth(), width);
		EXPECT_EQ(picture.getHeight(), height);
		// A 32-bit targa.
		EXPECT_EQ(head(Dir / name)[16], 32);
	}
	// The numbers just outside the range show that no frame is shot before the start or after the
	// end.
	EXPECT_FALSE(std::filesystem::exists(Dir / "shot0002.tga"));
	EXPECT_FALSE(std::filesystem::exists(Dir / "shot0006.tga"));
	const VXUI::CFileDialogCall& call = VXUI::fileDialogCalls().back();
	EXPECT_TRUE(call.Save);
	EXPECT_EQ(call.Flags & OFN_OVERWRITEPROMPT, DWORD(OFN_OVERWRITEPROMPT));

	// "JPG" in capitals writes JPEG data under the extension as typed.
	Viewer->setAnimTime(1.f, 1.f);
	// The frame number goes between the stem and the extension: film.JPG at frame 1 becomes
	// film0001.JPG.
	VXUI::scriptFileDialog((Dir / "film.JPG").string());
	answerMovieSize(320, 200);
	frame().runCommand(32911);
	ASSERT_TRUE(std::filesystem::exists(Dir / "film0001.JPG"));
	const std::vector<VXMISC::uint8> jpeg = head(Dir / "film0001.JPG");
	// FF D8 is the marker that opens a JPEG stream, so the check is on the content and not on the
	// name.
	EXPECT_EQ(jpeg[0], 0xFF);
	EXPECT_EQ(jpeg[1], 0xD8);
	// The viewer was given the address of a local, so it is taken back before that local goes out
	// of scope.
	Viewer->removeMainLoopCallBack(&callback);
}

TEST_F(ViewerOperationsTest, ShotPicturesAreUpright)
{
	open();
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	Viewer->setAnimTime(0.f, 0.f);
	// The frame: red above, blue below.
	CCallback callback;
	// Painting happens in the post-render callback, so the colours are laid over whatever the
	// frame drew. With a height of 64 the split falls at row 32.
	callback.Post = [&]
	{
		auto* null = static_cast<VX3D::CDriverNull*>(VX3D::CVYXU::Driver);
		uint32_t width = 0, height = 0;
		null->getWindowSize(width, height);
		null->paintFrameRows(0, height / 2, VXMISC::CRGBA(255, 0, 0, 255));
		null->paintFrameRows(height / 2, height, VXMISC::CRGBA(0, 0, 255, 255));
	};
	Viewer->addMainLoopCallBack(&callback);
	VXUI::scriptFileDialog((Dir / "up.tga").string());
	answerMovieSize(96, 64);
	frame().runCommand(32911);
	Viewer->removeMainLoopCallBack(&callback);
	ASSERT_TRUE(std::filesystem::exists(Dir / "up0000.tga"));
	VXMISC::CIFile f((Dir / "up0000.tga").string());
	VXMISC::CBitmap picture;
	picture.load(f);
	const VXMISC::sint32 last = VXMISC::sint32(picture.getHeight()) - 1;
	// An empty picture gives -1 and a single row gives 0. Both stop here, since the top and bottom
	// rows must differ for the colour checks to mean anything.
	ASSERT_GT(last, 0);
	// A picture written upside down would swap these two colours. Each half is one colour, so the
	// column does not matter.
	EXPECT_EQ(picture.getPixelColor(5, 0), VXMISC::CRGBA(255, 0, 0, 255));
	EXPECT_EQ(picture.getPixelColor(5, last), VXMISC::CRGBA(0, 0, 255, 255));
}

TEST_F(ViewerOperationsTest, AStartAfterTheEndOnlyResizesAndAnUnopenableFileStops)
{
	open();
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	// From 6 to 2 there is no frame to shoot, yet the size prompt is still answered and applied.
	Viewer->setAnimTime(6.f, 2.f);
	VXUI::scriptFileDialog((Dir / "none.tga").string());
	answerMovieSize(300, 150);
	frame().runCommand(32911);
	RECT client{};
	::GetClientRect(view(), &client);
	EXPECT_EQ(client.right - client.left, 300);
	EXPECT_EQ(client.bottom - client.top, 150);
	for (const auto& file : std::filesystem::directory_iterator(Dir))
		EXPECT_NE(file.path().extension(), ".tga") << file.path();
	EXPECT_TRUE(Boxes.Calls.empty());

	Viewer->setAnimTime(0.f, 4.f);
	// The "missing" folder is not created, so opening the first picture fails.
	const std::string base = (Dir / "missing" / "frame").string();
	VXUI::scriptFileDialog(base + ".tga");
	answerMovieSize(300, 150);
	frame().runCommand(32911);
	// The range 0 to 4 holds five frames, but one message naming 0000 shows that the run ends at
	// the first failure.
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text,
	          "Failed to open file for write! Cannot write '" + base + "0000.tga': No such file or directory");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx model inspector");

	// A cancelled file or size dialog does nothing.
	Boxes.Calls.clear();
	// An empty optional plays the cancelled file dialog. No movie size is queued for this run.
	VXUI::scriptFileDialog(std::nullopt);
	frame().runCommand(32911);
	EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(ViewerOperationsTest, CurrentCameraRefusesIndicesOutOfRange)
{
	open();
	Viewer->addCamera(VX3D::CCameraDesc(), "front");
	Viewer->addCamera(VX3D::CCameraDesc(), "back");
	EXPECT_EQ(Viewer->getNumCamera(), 2u);
	EXPECT_EQ(Viewer->getCamera(1), 1);
	Viewer->setCurrentCamera(1);
	EXPECT_EQ(Viewer->getCurrentCamera(), 1);
	{
		// The counter lives only in this block, around the one refused call. With two cameras the
		// valid indices are 0 and 1, so 2 is the first one out of range.
		VXTEST::CAssertCounter asserts;
		Viewer->setCurrentCamera(2);
		EXPECT_EQ(asserts.count(), 1u);
	}
	EXPECT_EQ(Viewer->getCurrentCamera(), 1);
	// -1 is accepted although it is below zero, and the camera command below then moves from it to
	// camera 0.
	Viewer->setCurrentCamera(-1);
	EXPECT_EQ(Viewer->getCurrentCamera(), -1);
	// The camera commands switch the frame to camera mode.
	frame().runCommand(32914);
	EXPECT_EQ(Viewer->getCurrentCamera(), 0);
	EXPECT_EQ(frame().ObjectMode, 2);
}

// A new bake is seen after a reload: the lightmaps are forgotten with the stages.
TEST_F(ViewerOperationsTest, ReloadingTexturesMakesTheDriverForgetEveryStageAndLightmap)
{
	open();
	VX3D::CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(1);
	base.Materials[0].setShader(VX3D::CMaterial::LightMap);
	// Stages 0 and 3 leave a gap between them, so a reload that stopped at the first empty stage
	// would be noticed.
	base.Materials[0].setTexture(0, new VX3D::CTextureFile("ground.tga"));
	base.Materials[0].setTexture(3, new VX3D::CTextureFile("detail.tga"));
	base.Materials[0].setLightMap(0, new VX3D::CTextureFile("room_floor_0.tga"));
	base.Materials[0].setLightMap(1, new VX3D::CTextureFile("room_floor_1.tga"));
	VX3D::CMesh::CMeshBuild build = VXTEST::makeStrip(2, VX3D::CVertexBuffer::PositionFlag);
	auto* mesh = new VX3D::CMesh;
	mesh->build(base, build);
	const VXMISC::sint32 entry = Viewer->addMesh(mesh, "textured.shape", -1, nullptr, true);
	ASSERT_GE(entry, 0);
	VX3D::CTransformShape* model = Viewer->getInstance(VXMISC::uint32(entry))->TransformShape;
	ASSERT_GE(model->getNumMaterial(), 1u);
	VX3D::IDriver& driver = *VX3D::CVYXU::Driver;
	const VX3D::CMaterial& material = *model->getMaterial(0);
	std::vector<VX3D::ITexture*> textures = {material.getTexture(0), material.getTexture(3), material.getLightMap(0),
	                                         material.getLightMap(1)};
	for (VX3D::ITexture* texture : textures)
	{
		ASSERT_NE(texture, nullptr);
		// Each texture must be set up in the driver first. Otherwise the final checks would pass
		// even if the reload did nothing.
		ASSERT_TRUE(driver.setupTexture(*texture));
	}
	// From here a true result from resetSharedTexture would mean that the driver still remembered
	// that texture.
	Viewer->reloadTextures();
	// Both were forgotten already: nothing is left to forget.
	for (VX3D::ITexture* texture : textures)
		EXPECT_FALSE(driver.resetSharedTexture(*texture));
}
