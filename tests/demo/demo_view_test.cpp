// The demo's pictures checked as a person would look at them: the skinned model and a textured
// one, exported through the command-line host and the plug-in, drawn by the engine on the OpenGL
// driver as the demo draws them. Where the setup's Mesa packages are installed the driver must
// make its context: the tests fail, not skip, without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "demo_host.h"
#include "demo_view.h"
#include "demo_viewer.h"
#include "host/deformer.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host_import.h"
#include "test_displayer.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx_3dsmax_shared.h"
#include "win/registry.h"

using namespace VXMISC;
using namespace VXDEMO;

// The demo runs headless: its tests keep off any X server the run has, whose client threads
// the leak checker can trip on at exit.
namespace
{
const bool Headless = (::unsetenv("DISPLAY"), true);
}

namespace
{

const std::string Models = "/usr/share/assimp/models";
const std::string Skin = Models + "/glTF2/simple_skin/simple_skin.gltf";
const std::string Duck = Models + "/Collada/duck.dae";
const std::string Spider = Models + "/OBJ/spider.obj";
const std::string Character = Models + "/X/BCN_Epileptic.X";
constexpr uint32 Width = 320, Height = 240;

bool mesaInstalled()
{
	return std::filesystem::exists("/usr/share/glvnd/egl_vendor.d/50_mesa.json");
}

// Exports the two models once through the host into a folder of the suite, and makes the view.
class DemoView : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// The search paths and the shape bank's statics live in the suite's engine context.
		Suite = std::make_unique<VXTEST::CSuiteContext>("demo");
		Folder = Suite->folder();
		if (!std::filesystem::exists(Skin) || !std::filesystem::exists(Duck) || !std::filesystem::exists(Spider))
			return;
		{
			const VXTEST::CChildLeakCheckOff noLeakCheck;
			Exported =
			    exportModel(Skin, {"VyxExportShape $'nodes[0]' " + scriptString(Folder + "/skin.shape"),
			                       "VyxExportSkeleton $'simple_skin (Z up)' " + scriptString(Folder + "/skin.skel"),
			                       "VyxExportAnimation #($'simple_skin (Z up)') " +
			                           scriptString(Folder + "/skin.anim") + " false"}) &&
			    exportModel(Duck, {"VyxExportShape $'LOD3sp' " + scriptString(Folder + "/LOD3sp.shape"),
			                       "VyxExportInstanceGroup #($'LOD3sp') " + scriptString(Folder + "/duck.ig")}) &&
			    CFile::copyFile(Folder + "/duckCM.tga", Models + "/Collada/duckCM.tga") &&
			    exportModel(Spider, {"VyxExportShape $'HLeib01' " + scriptString(Folder + "/HLeib01.shape")}) &&
			    CFile::copyFile(Folder + "/SpiderTex.jpg", Models + "/OBJ/SpiderTex.jpg");
			// The character: three skinned meshes on one skeleton.
			CharacterExported =
			    std::filesystem::exists(Character) &&
			    exportModel(Character,
			                {"VyxExportShape $'Torso' " + scriptString(Folder + "/Torso.shape"),
			                 "VyxExportShape $'Head' " + scriptString(Folder + "/Head.shape"),
			                 "VyxExportShape $'Legs' " + scriptString(Folder + "/Legs.shape"),
			                 "VyxExportSkeleton $'BCN_Epileptic (Z up)' " + scriptString(Folder + "/character.skel"),
			                 "VyxExportAnimation #($'BCN_Epileptic (Z up)') " +
			                     scriptString(Folder + "/character.anim") + " false"});
		}
		VX3D::registerSerial3d();
		CPath::addSearchPath(Folder, false, false);
		View = new CDemoView;
		if (!View->init(VYX_OPENGL_DRIVER_DIR, Width, Height, InitError))
		{
			delete View;
			View = nullptr;
		}
	}
	static void TearDownTestSuite()
	{
		delete View;
		View = nullptr;
		CPath::clearMap();
		Suite.reset();
	}

	// Every primitive printed true.
	static bool exportModel(const std::string& model, const std::vector<std::string>& scripts)
	{
		std::vector<std::string> args = {VYX_HOST, "--plugin", VYX_EXPORT_PLUGIN, "--import", model};
		for (const std::string& s : scripts)
			args.insert(args.end(), {"--script", "print (" + s + ")"});
		std::vector<std::string> lines;
		if (runHost(args, Folder, Folder + "/host.log", lines) != 0)
		{
			for (const std::string& l : lines)
				if (l.rfind("vyx_host: ", 0) == 0)
					ExportError += l + "\n";
			return false;
		}
		return std::count(lines.begin(), lines.end(), "true") == std::ptrdiff_t(scripts.size());
	}

	void SetUp() override
	{
		if (!std::filesystem::exists(Skin) || !std::filesystem::exists(Duck) || !std::filesystem::exists(Spider))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		ASSERT_TRUE(Exported) << "an export through the host failed: " << ExportError;
		if (!View)
		{
			if (mesaInstalled())
				FAIL() << InitError << ", with Mesa installed";
			GTEST_SKIP() << InitError;
		}
	}
	void TearDown() override
	{
		if (View)
			View->unload();
	}

	// Loads and frames the model as the demo does.
	void show(const CModelFiles& files, std::vector<double>* times = nullptr)
	{
		std::string error;
		ASSERT_TRUE(View->load(files, error)) << error;
		std::vector<double> t;
		if (times)
			for (int k = 0; k < 4; ++k)
				t.push_back(View->animationBegin() + View->animationLength() * k / 4);
		Box = View->worldBox(t);
		// The skin comes upright (+Z), the others as their files have them.
		View->frame(Box, !files.Skeleton.empty());
		if (times)
			*times = t;
	}

	static CModelFiles skin() { return {{"skin.shape"}, "", "skin.skel", "skin.anim"}; }
	static CModelFiles duck() { return {{}, "duck.ig", "", ""}; }
	static CModelFiles character()
	{
		return {{"Torso.shape", "Head.shape", "Legs.shape"}, "", "character.skel", "character.anim"};
	}

	static bool isBackground(const CBitmap& b, uint32 x, uint32 y)
	{
		const uint8* p = &b.getPixels()[(size_t(y) * b.getWidth() + x) * 4];
		const CRGBA g = CDemoView::Background;
		return std::abs(p[0] - g.R) <= 2 && std::abs(p[1] - g.G) <= 2 && std::abs(p[2] - g.B) <= 2;
	}

	// The frame rectangle the box's corners project into.
	void projectedBox(float& x0, float& y0, float& x1, float& y1) const
	{
		x0 = y0 = 1e9f;
		x1 = y1 = -1e9f;
		for (int c = 0; c < 8; ++c)
		{
			const CVector lo = Box.getMin(), hi = Box.getMax();
			const CVector p((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
			float x = 0, y = 0;
			EXPECT_TRUE(View->project(p, x, y));
			x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
		}
	}

	static std::string Folder;
	static bool Exported, CharacterExported;
	static CDemoView* View;
	static std::string InitError;
	static std::string ExportError;
	static std::unique_ptr<VXTEST::CSuiteContext> Suite;
	CAABBox Box;
};

std::string DemoView::Folder;
bool DemoView::Exported = false, DemoView::CharacterExported = false;
CDemoView* DemoView::View = nullptr;
std::string DemoView::InitError;
std::string DemoView::ExportError;
std::unique_ptr<VXTEST::CSuiteContext> DemoView::Suite;

} // namespace

// The whole box in the frame, and the model filling a plausible share of the box's projection
// with nothing drawn outside it.
TEST_F(DemoView, ModelCoversAPlausibleShareOfItsProjectedBox)
{
	for (const CModelFiles& files : {skin(), duck()})
	{
		SCOPED_TRACE(files.Shapes.empty() ? files.InstanceGroup : files.Shapes[0]);
		show(files);
		CBitmap frame;
		ASSERT_TRUE(View->draw(View->animationBegin(), frame));
		ASSERT_EQ(frame.getWidth(), Width);
		ASSERT_EQ(frame.getHeight(), Height);
		float x0, y0, x1, y1;
		projectedBox(x0, y0, x1, y1);
		EXPECT_GE(x0, 0.f);
		EXPECT_GE(y0, 0.f);
		EXPECT_LE(x1, float(Width));
		EXPECT_LE(y1, float(Height));
		// The box fills a good part of the frame.
		EXPECT_GT((x1 - x0) * (y1 - y0), 0.2f * Width * Height);
		size_t inside = 0, outside = 0;
		for (uint32 y = 0; y < Height; ++y)
			for (uint32 x = 0; x < Width; ++x)
				if (!isBackground(frame, x, y))
				{
					const bool in = x + 1 >= x0 && x <= x1 + 1 && y + 1 >= y0 && y <= y1 + 1;
					(in ? inside : outside)++;
				}
		const float share = float(inside) / ((x1 - x0) * (y1 - y0));
		EXPECT_GT(share, 0.1f);
		EXPECT_LT(share, 0.95f);
		EXPECT_EQ(outside, 0u);
	}
}

// Between two times of the animation the picture changes, and only over the triangles of the
// vertices the moving bones carry, found from the host's skin weights and the engine's bones.
TEST_F(DemoView, AnimationTimesDifferWhereTheMovingBonesVerticesProject)
{
	std::vector<double> times;
	show(skin(), &times);
	ASSERT_GT(View->animationLength(), 0.0);
	VX3D::CSkeletonModel* skel = View->skeleton();
	ASSERT_NE(skel, nullptr);

	// The model's skin as the host holds it.
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, Skin, &error)) << error;
	INode* node = ip->GetINodeByName("nodes[0]");
	ASSERT_NE(node, nullptr);
	auto* derived = dynamic_cast<IDerivedObject*>(node->GetObjectRef());
	ASSERT_NE(derived, nullptr);
	auto* skinMod = dynamic_cast<ISkinModifier*>(derived->GetModifier(0));
	ASSERT_NE(skinMod, nullptr);
	const Mesh& mesh = static_cast<TriObject*>(derived->GetObjRef())->mesh;
	const ISkinModifier::CContext& context = skinMod->NodeContext(node);
	const Matrix3 objectTM = node->GetObjectTM(0);

	// Each vertex where the engine's bones put it at a time, skinned on the processor.
	CBitmap frames[2];
	std::vector<CVector> where[2];
	std::vector<bool> moves(size_t(mesh.getNumVerts()), false);
	std::vector<VXMISC::CMatrix> bones[2];
	for (int k = 0; k < 2; ++k)
	{
		ASSERT_TRUE(View->draw(times[size_t(k)], frames[k]));
		for (const VX3D::CBone& b : skel->Bones)
		{
			VXMISC::CMatrix m = b.getWorldMatrix();
			m *= b.getBoneBase().InverseBindMatrix;
			bones[k].push_back(m);
		}
	}
	for (int k = 0; k < 2; ++k)
		for (int v = 0; v < mesh.getNumVerts(); ++v)
		{
			const Point3 p = mesh.verts[v] * objectTM;
			CVector sum(0, 0, 0);
			for (const auto& [bone, weight] : context.Points[size_t(v)].Bones)
			{
				const sint32 id = skel->getBoneIdByName(skinMod->GetBone(bone)->GetName());
				ASSERT_GE(id, 0);
				sum += bones[k][size_t(id)].mulPoint(CVector(p.x, p.y, p.z)) * weight;
				const CVector a = bones[0][size_t(id)].getPos(), b = bones[1][size_t(id)].getPos();
				if (k == 1 && ((a - b).norm() > 1e-4f ||
				               (bones[0][size_t(id)].getI() - bones[1][size_t(id)].getI()).norm() > 1e-4f))
					moves[size_t(v)] = true;
			}
			where[k].push_back(sum);
		}
	ASSERT_NE(std::count(moves.begin(), moves.end(), true), 0) << "no bone moves between the two times";
	ASSERT_NE(std::count(moves.begin(), moves.end(), false), 0) << "every vertex moves";

	// The rectangle of the triangles touching a moving vertex, at either time.
	float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
	for (int f = 0; f < mesh.getNumFaces(); ++f)
	{
		const DWORD_t* v = mesh.faces[f].v;
		if (!moves[v[0]] && !moves[v[1]] && !moves[v[2]])
			continue;
		for (int c = 0; c < 3; ++c)
			for (int k = 0; k < 2; ++k)
			{
				float x = 0, y = 0;
				ASSERT_TRUE(View->project(where[k][v[c]], x, y));
				x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
			}
	}
	size_t differ = 0, away = 0;
	for (uint32 y = 0; y < Height; ++y)
		for (uint32 x = 0; x < Width; ++x)
		{
			const uint8* a = &frames[0].getPixels()[(size_t(y) * Width + x) * 4];
			const uint8* b = &frames[1].getPixels()[(size_t(y) * Width + x) * 4];
			if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 12)
				continue;
			++differ;
			away += x + 2 < x0 || x > x1 + 2 || y + 2 < y0 || y > y1 + 2;
		}
	EXPECT_GT(differ, size_t(Width * Height / 100));
	EXPECT_EQ(away, 0u);
	ip->ResetScene();
}

// The character at four times of its jump: each frame differs from the one before over a good
// part of the character and nowhere outside the box its bones sweep, and the character covers a
// sensible part of the frame, all of it inside that box (give or take its skin around them).
TEST_F(DemoView, CharactersFourFramesDifferWhereItMoves)
{
	ASSERT_TRUE(CharacterExported) << ExportError;
	std::vector<double> times;
	show(character(), &times);
	ASSERT_GT(View->animationLength(), 3.0);
	ASSERT_NE(View->skeleton(), nullptr);
	EXPECT_GE(View->skeleton()->Bones.size(), 20u);
	float x0, y0, x1, y1;
	projectedBox(x0, y0, x1, y1);
	// The skin reaches a little past its bones (the top of the head, the toes): some 8 pixels.
	const float m = 8.f;
	const auto outsideBox = [&](uint32 x, uint32 y) { return x + m < x0 || x > x1 + m || y + m < y0 || y > y1 + m; };
	CBitmap frames[4];
	for (int k = 0; k < 4; ++k)
	{
		SCOPED_TRACE(k);
		ASSERT_TRUE(View->draw(times[size_t(k)], frames[k]));
		size_t covered = 0, outside = 0;
		for (uint32 y = 0; y < Height; ++y)
			for (uint32 x = 0; x < Width; ++x)
				if (!isBackground(frames[k], x, y))
				{
					++covered;
					outside += outsideBox(x, y);
				}
		EXPECT_GT(covered, size_t(Width * Height / 50));
		EXPECT_LT(covered, size_t(Width * Height / 2));
		EXPECT_EQ(outside, 0u);
		if (k == 0)
			continue;
		size_t differ = 0, away = 0;
		for (uint32 y = 0; y < Height; ++y)
			for (uint32 x = 0; x < Width; ++x)
			{
				const uint8* a = &frames[k - 1].getPixels()[(size_t(y) * Width + x) * 4];
				const uint8* b = &frames[k].getPixels()[(size_t(y) * Width + x) * 4];
				if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 12)
					continue;
				++differ;
				away += outsideBox(x, y);
			}
		EXPECT_GT(differ, covered / 5);
		EXPECT_EQ(away, 0u);
	}
}

// Under white light alone a textured model shows its texture's colours: the mean of its
// pixels is near the texture's mean (the parts of the texture the model shows most weigh more, so
// the two differ by some 20 levels; an unlit, untextured or wrongly lit model, or the placeholder
// of a texture the driver was not said to take, is far off). The duck's texture is a TGA of
// power-of-two sides, the spider's body's a JPEG of other sides.
TEST_F(DemoView, TexturedModelUnderWhiteLightShowsItsTexturesMeanColour)
{
	const struct
	{
		CModelFiles Files;
		const char* Texture;
	} cases[] = {{duck(), "duckCM.tga"}, {{{"HLeib01.shape"}, "", "", ""}, "SpiderTex.jpg"}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Texture);
		show(c.Files);
		// White light on every side: ambient alone, at full, on materials that take all of it.
		for (VX3D::CTransformShape* t : View->instances())
		{
			auto* mi = dynamic_cast<VX3D::CMeshBaseInstance*>(t);
			ASSERT_NE(mi, nullptr);
			for (VX3D::CMaterial& m : mi->Materials)
				m.setAmbient(CRGBA(255, 255, 255, 255));
		}
		View->setLight(CRGBA(255, 255, 255, 255), CRGBA(0, 0, 0, 255));
		CBitmap frame;
		const bool drawn = View->draw(0, frame);
		View->setLight(CDemoView::Ambient, CDemoView::Diffuse);
		ASSERT_TRUE(drawn);
		double sum[3] = {}, count = 0;
		for (uint32 y = 0; y < Height; ++y)
			for (uint32 x = 0; x < Width; ++x)
				if (!isBackground(frame, x, y))
				{
					const uint8* p = &frame.getPixels()[(size_t(y) * Width + x) * 4];
					for (int k = 0; k < 3; ++k)
						sum[k] += p[k];
					++count;
				}
		ASSERT_GT(count, 1000);

		CBitmap texture;
		CIFile in;
		ASSERT_TRUE(in.open(Folder + "/" + c.Texture));
		ASSERT_GT(texture.load(in), 0);
		texture.convertToType(CBitmap::RGBA);
		double mean[3] = {};
		const size_t texels = size_t(texture.getWidth()) * texture.getHeight();
		for (size_t i = 0; i < texels; ++i)
			for (int k = 0; k < 3; ++k)
				mean[k] += texture.getPixels()[i * 4 + size_t(k)];
		for (int k = 0; k < 3; ++k)
			EXPECT_NEAR(sum[k] / count, mean[k] / double(texels), 30.0) << "channel " << k;
		View->unload();
	}
}

// A picture's pixels off its background are counted over its width x height only: the storage's
// padding up to multiples of 4 holds whatever the allocator left there (zero here, another
// picture's bytes there), and counted it made the same frame's figure differ between runs.
TEST(DemoOffBackground, CountsThePicturesPixelsNotItsStoragesPadding)
{
	const CRGBA sky(0, 0, 160, 255);
	for (const uint8 padding : {uint8(0), uint8(0x5a), uint8(160)})
	{
		CBitmap picture;
		picture.resize(5, 3, CBitmap::RGBA);
		auto& p = picture.getPixels();
		ASSERT_EQ(p.size(), 8u * 4 * 4) << "rows and columns padded to multiples of 4";
		std::fill(p.getPtr(), p.getPtr() + p.size(), padding);
		for (uint32 i = 0; i < 15; ++i)
		{
			// Sky, but for two pixels: one far off it, one just within the tolerance.
			const CRGBA c = i == 3 ? CRGBA(200, 100, 0, 255) : i == 9 ? CRGBA(4, 4, 156, 255) : sky;
			p[i * 4] = c.R, p[i * 4 + 1] = c.G, p[i * 4 + 2] = c.B, p[i * 4 + 3] = 255;
		}
		EXPECT_EQ(VXDEMO::offBackground(picture, sky), 1u) << "padding bytes " << int(padding);
		EXPECT_EQ(VXDEMO::offBackground(picture, sky, 11), 2u) << "padding bytes " << int(padding);
	}
}

// The contact sheet puts the frames halved in reading order, two to a row, and keeps their
// colours; it goes to the file and back unchanged.
TEST(DemoContactSheet, HalvesTheFramesInReadingOrderAndWritesThemAsPNG)
{
	const CRGBA colours[4] = {CRGBA(200, 0, 0, 255), CRGBA(0, 200, 0, 255), CRGBA(0, 0, 200, 255),
	                          CRGBA(10, 20, 30, 255)};
	std::vector<CBitmap> frames(4);
	for (int k = 0; k < 4; ++k)
	{
		frames[size_t(k)].resize(8, 6, CBitmap::RGBA);
		for (uint32 i = 0; i < 8 * 6; ++i)
			for (int c = 0; c < 4; ++c)
				frames[size_t(k)].getPixels()[i * 4 + uint32(c)] = c == 0   ? colours[k].R
				                                                   : c == 1 ? colours[k].G
				                                                   : c == 2 ? colours[k].B
				                                                            : 255;
	}
	// A pixel of each 2x2 block of the first frame apart: the mean of the four lands on the sheet.
	frames[0].getPixels()[0] = 0;
	CBitmap sheet = contactSheet(frames);
	ASSERT_EQ(sheet.getWidth(), 8u);
	ASSERT_EQ(sheet.getHeight(), 6u);
	for (int k = 0; k < 4; ++k)
		EXPECT_EQ(sheet.getPixelColor(sint32(k % 2) * 4 + 1, sint32(k / 2) * 3 + 1), colours[k]) << k;
	EXPECT_EQ(sheet.getPixelColor(0, 0), CRGBA(150, 0, 0, 255));

	// Frames of odd sides lose their last row and column; the first frame's size sets the cells'.
	std::vector<CBitmap> odd(4);
	for (CBitmap& b : odd)
	{
		b.resize(5, 3, CBitmap::RGBA);
		for (uint32 i = 0; i < 5 * 3 * 4; ++i)
			b.getPixels()[i] = 90;
	}
	const auto fill = [](CBitmap& b, uint32 width, uint32 height, uint8 value)
	{
		b.resize(width, height, CBitmap::RGBA);
		for (uint32 i = 0; i < width * height * 4; ++i)
			b.getPixels()[i] = value;
	};
	// One of another size (a view laid out in a larger font) halved into its cell all the same: one
	// larger cut at the cell's edges, one smaller leaving the rest of the cell blank.
	fill(odd[2], 6, 4, 60);
	fill(odd[3], 2, 2, 30);
	const CBitmap oddSheet = contactSheet(odd);
	ASSERT_EQ(oddSheet.getWidth(), 4u);
	ASSERT_EQ(oddSheet.getHeight(), 2u);
	EXPECT_EQ(oddSheet.getPixelColor(0, 0), CRGBA(90, 90, 90, 90));
	EXPECT_EQ(oddSheet.getPixelColor(3, 0), CRGBA(90, 90, 90, 90));
	EXPECT_EQ(oddSheet.getPixelColor(0, 1), CRGBA(60, 60, 60, 60));
	EXPECT_EQ(oddSheet.getPixelColor(1, 1), CRGBA(60, 60, 60, 60));
	EXPECT_EQ(oddSheet.getPixelColor(2, 1), CRGBA(30, 30, 30, 30));
	EXPECT_EQ(oddSheet.getPixelColor(3, 1), CRGBA(255, 255, 255, 255));

	ASSERT_TRUE(writePNG(sheet, "sheet.png"));
	CBitmap back;
	CIFile in;
	ASSERT_TRUE(in.open("sheet.png"));
	ASSERT_GT(back.load(in), 0);
	back.convertToType(CBitmap::RGBA);
	ASSERT_EQ(back.getWidth(), 8u);
	ASSERT_EQ(back.getHeight(), 6u);
	for (uint32 i = 0; i < 8 * 6 * 4; ++i)
		ASSERT_EQ(back.getPixels()[i], sheet.getPixels()[i]) << i;
}

#ifdef VYX_MODEL_INSPECTOR
TEST_F(DemoView, TheViewerDrawsTheExportedSkinWhereItsTrianglesFall)
{
	// The viewer keeps its places in the registry: in memory here.
	VXWIN::CRegistry::instance().setStorageFile("");
	const CRGBA background(0, 0, 160, 255);
	std::vector<CVector> vertices;
	std::vector<uint32_t> triangles;
	ASSERT_TRUE(shapeTriangles(Folder + "/skin.shape", vertices, triangles));
	// The upright strip faces the host's front (-Y), one-sided: a scene camera in front sees all
	// of it, the reset camera's diagonal from behind none.
	const VX3D::CCameraDesc front = frontCamera(vertices);
	for (const VX3D::CCameraDesc* camera : {&front, static_cast<const VX3D::CCameraDesc*>(nullptr)})
	{
		SCOPED_TRACE(camera ? "front camera" : "reset camera");
		CViewerShot shot;
		std::string error;
		ASSERT_TRUE(shootInViewer(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer",
		                          "scene_light_enabled = 1;\nscene_light_sun_ambiant = { 90, 90, 90 };\n",
		                          {Folder + "/skin.shape"}, Folder + "/skin.skel", background, shot, error, camera))
		    << error;
		EXPECT_GE(shot.Frames, 3u);
		const uint32_t w = shot.Picture.getWidth(), h = shot.Picture.getHeight();
		// Either camera frames the model: its outline fills a good part of the frame.
		const CSilhouetteMatch outline = compareSilhouette(
		    shot.Picture, background, silhouette(vertices, triangles, shot.View, shot.Projection, w, h));
		EXPECT_GT(outline.Covered, outline.Compared / 50);
		// The frame agrees off its edges with the faces that face the camera.
		const CSilhouetteMatch match = compareSilhouette(
		    shot.Picture, background, silhouette(vertices, triangles, shot.View, shot.Projection, w, h, false));
		EXPECT_EQ(match.Disagree, 0u) << "of " << match.Compared << " pixels, " << match.Covered << " covered";
		if (camera)
			EXPECT_EQ(match.Covered, outline.Covered);
		else
			EXPECT_EQ(match.Covered, 0u);
	}
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
}

// Handed logs that live as long as the process (the demo's shared ones), a viewer session writes
// its lines there: none into a log.log of the working folder.
TEST_F(DemoView, TheViewerWritesIntoTheLogsItIsHandedNotTheWorkingFolder)
{
	VXWIN::CRegistry::instance().setStorageFile("");
	const std::filesystem::path here = std::filesystem::current_path(), empty = Folder + "/empty_working_folder";
	std::filesystem::create_directories(empty);
	// Made here unless a plug-in made them already; for the process, in its work folder.
	std::filesystem::create_directories(VXTEST::workDir() / "state");
	InitSharedLogs((VXTEST::workDir() / "state").string(), false);
	IVyxContext* shared = GetSharedVyxContext();
	VXTEST::CRecordingDisplayer lines;
	for (CLog* log : {shared->getInfoLog(), shared->getDebugLog(), shared->getWarningLog()})
		log->addDisplayer(&lines);
	std::filesystem::current_path(empty);
	setViewerLogs(shared);
	CViewerShot shot;
	std::string error;
	const bool drawn =
	    shootInViewer(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer_logs", "", {Folder + "/skin.shape"},
	                  Folder + "/skin.skel", CRGBA(0, 0, 160, 255), shot, error);
	setViewerLogs(nullptr);
	std::filesystem::current_path(here);
	for (CLog* log : {shared->getInfoLog(), shared->getDebugLog(), shared->getWarningLog()})
		log->removeDisplayer(&lines);
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	ASSERT_TRUE(drawn) << error;
	EXPECT_FALSE(std::filesystem::exists(empty / "log.log"));
	const std::vector<std::string> texts = lines.texts();
	EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
	                        [](const std::string& t)
	                        { return t.find("Model inspector module path is") != std::string::npos; }))
	    << texts.size() << " lines";
}

// The spider's body is drawn by the viewer in its texture's colours, a JPEG of sides that are no
// powers of 2, and not as the grey placeholder.
TEST_F(DemoView, TheViewerDrawsATextureOfAnySizeInItsColours)
{
	VXWIN::CRegistry::instance().setStorageFile("");
	const CRGBA background(0, 0, 160, 255);
	CViewerShot shot;
	std::string error;
	ASSERT_TRUE(shootInViewer(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer_spider",
	                          "scene_light_enabled = 1;\nscene_light_sun_ambiant = { 90, 90, 90 };\n",
	                          {Folder + "/HLeib01.shape"}, "", background, shot, error))
	    << error;
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	const auto& px = shot.Picture.getPixels();
	uint32_t model = 0, brown = 0;
	for (size_t i = 0; i + 3 < px.size(); i += 4)
	{
		const uint8_t* p = &px[i];
		if (std::abs(p[0] - background.R) + std::abs(p[1] - background.G) + std::abs(p[2] - background.B) <= 12 ||
		    p[0] + p[1] + p[2] < 30)
			continue;
		++model;
		// The body's browns and yellow, dark or lit: blue the weakest; the placeholder is grey.
		brown += p[0] > p[2] + 6 && p[1] > p[2] + 4;
	}
	ASSERT_GT(model, 1000u);
	EXPECT_GT(brown, model / 2) << "of " << model << " pixels";
}

// The untextured, grey skin under the scene light's sun and ambient: each pixel it covers is lit,
// neither black nor the background, and grey; and its box lies inside the frame.
TEST_F(DemoView, TheSceneLightShowsAGreyModelNeitherBlackNorBackground)
{
	VXWIN::CRegistry::instance().setStorageFile("");
	const CRGBA background(0, 0, 160, 255);
	std::vector<CVector> vertices;
	std::vector<uint32_t> triangles;
	ASSERT_TRUE(shapeTriangles(Folder + "/skin.shape", vertices, triangles));
	const VX3D::CCameraDesc front = frontCamera(vertices);
	CViewerShot shot;
	std::string error;
	ASSERT_TRUE(shootInViewer(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer",
	                          "scene_light_enabled = 1;\nscene_light_sun_ambiant = { 90, 90, 90 };\n",
	                          {Folder + "/skin.shape"}, Folder + "/skin.skel", background, shot, error, &front))
	    << error;
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	const uint32_t w = shot.Picture.getWidth(), h = shot.Picture.getHeight();
	EXPECT_TRUE(boxInShot(shot, vertices));
	const std::vector<uint8_t> covered = silhouette(vertices, triangles, shot.View, shot.Projection, w, h, false);
	const auto& px = shot.Picture.getPixels();
	uint32_t inside = 0, dark = 0, backdrop = 0, tinted = 0;
	for (uint32_t y = 1; y + 1 < h; ++y)
		for (uint32_t x = 1; x + 1 < w; ++x)
		{
			// Off the outline's edge: all neighbours covered too.
			bool core = true;
			for (int dy = -1; dy <= 1; ++dy)
				for (int dx = -1; dx <= 1; ++dx)
					core = core && covered[(y + dy) * w + x + dx];
			if (!core)
				continue;
			const uint8_t* p = &px[(size_t(y) * w + x) * 4];
			++inside;
			dark += p[0] + p[1] + p[2] < 3 * 40;
			backdrop += p[0] == background.R && p[1] == background.G && p[2] == background.B;
			tinted += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 24;
		}
	ASSERT_GT(inside, w * h / 100);
	EXPECT_EQ(dark, 0u) << "of " << inside;
	EXPECT_EQ(backdrop, 0u) << "of " << inside;
	EXPECT_EQ(tinted, 0u) << "of " << inside;
}

// The character's viewer picture is a played frame of its animation: the rest pose first, checked
// against its bind triangles, then its animation played to frame 21 in the viewer's windows. The
// two frames differ over a good part of the character, only where the bones that move project
// (give or take the skin around them), and the posed bones all lie inside the frame.
TEST_F(DemoView, TheCharactersPlayedFrameDiffersFromItsRestPoseWhereItsBonesMove)
{
	ASSERT_TRUE(CharacterExported) << ExportError;
	show(character());
	const CPlayedPose pose = playedPose(*View, "character.anim", 21);
	View->unload();
	ASSERT_FALSE(pose.Moving.empty());
	VXWIN::CRegistry::instance().setStorageFile("");
	const CRGBA background(0, 0, 160, 255);
	std::vector<std::string> shapes;
	for (const std::string& s : character().Shapes)
		shapes.push_back(Folder + "/" + s);
	CViewerShot rest, played;
	std::string error;
	const bool shot = shootPlayedInViewer(VYX_MODEL_INSPECTOR, VYX_OPENGL_DRIVER_DIR, Folder + "/viewer",
	                                      "scene_light_enabled = 1;\nscene_light_sun_ambiant = { 90, 90, 90 };\n",
	                                      shapes, Folder + "/character.skel", Folder + "/character.anim", pose.Frame,
	                                      background, rest, played, error);
	VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
	ASSERT_TRUE(shot) << error;
	const uint32_t w = rest.Picture.getWidth(), h = rest.Picture.getHeight();
	std::vector<uint8_t> expected(size_t(w) * h, 0);
	for (const std::string& s : shapes)
	{
		std::vector<CVector> vertices;
		std::vector<uint32_t> triangles;
		ASSERT_TRUE(shapeTriangles(s, vertices, triangles)) << s;
		const std::vector<uint8_t> one = silhouette(vertices, triangles, rest.View, rest.Projection, w, h, false);
		for (size_t i = 0; i < one.size(); ++i)
			expected[i] |= one[i];
	}
	const CSilhouetteMatch match = compareSilhouette(rest.Picture, background, expected);
	ASSERT_GT(match.Covered, w * h / 50);
	EXPECT_LE(match.Disagree, match.Compared / 10000) << "the rest frame shows the bind pose";
	size_t differ = 0, away = 0;
	playedDifference(rest, played, pose.Moving, float(h) / 16.f, differ, away);
	EXPECT_GT(differ, match.Covered / 10);
	EXPECT_EQ(away, 0u);
	EXPECT_TRUE(boxInShot(played, pose.Bones));
	// The camera stays: the played frame is seen as the rest one.
	EXPECT_EQ(played.View.getPos(), rest.View.getPos());
}
#endif
