// The texture and mesh parts of the particle pages on a system of the editor's workspace: the
// texture chooser and its preview, the multi-texturing window, texture animation through a
// texture group, the mesh and morph-list pages and the constraint mesh pages.
#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

#include <memory>
#include <string>
#include <vector>

#include "constraint_mesh_dlg.h"
#include "edit_morph_mesh_dlg.h"
#include "mesh_dlg.h"
#include "multi_tex_dlg.h"
#include "particle_editor_fixture.h"
#include "text_log_capture.h"
#include "texture_anim_dlg.h"
#include "texture_chooser.h"
#include "ui/model.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMI;
using namespace VXMISC;
using VX3D::CPSConstraintMesh;
using VX3D::CPSMultiTexturedParticle;
using VX3D::ITexture;

namespace VXMITEST
{
namespace
{

// A texture of one colour, made in memory.
ITexture* solidTexture(uint32 width, uint32 height, CRGBA colour,
                       VXMISC::CBitmap::TPixelFormat format = VXMISC::CBitmap::RGBA)
{
	// RGBA takes four bytes a pixel; another format is counted as one byte, so it must be a
	// one-byte format such as Luminance. An 8 by 8 RGBA texture gets 256 bytes, a 4 by 4 Luminance
	// one gets 16.
	const uint32 bpp = format == VXMISC::CBitmap::RGBA ? 4 : 1;
	const uint32 length = width * height * bpp;
	// The array is handed to the texture below and is not freed here.
	auto* data = new uint8[length];
	// In the one-byte case the red component alone is stored; green, blue and alpha of the colour
	// are dropped.
	for (uint32 k = 0; k < width * height; ++k)
		if (bpp == 4)
		{
			data[4 * k] = colour.R;
			data[4 * k + 1] = colour.G;
			data[4 * k + 2] = colour.B;
			data[4 * k + 3] = colour.A;
		}
		else
			data[k] = colour.R;
	return new VX3D::CTextureMem(data, length, true, false, width, height, format);
}

// A texture held by the test, seen by the chooser.
class CHeldTexture : public IPSWrapperTexture
{
public:
	// A smart pointer, so assigning another texture releases the one held before. Tests may also
	// assign it directly, without going through set().
	CSmartPtr<ITexture> Texture;
	// Counts calls of set(), that is, changes made by the chooser; a test's direct assignment to
	// Texture does not raise it.
	int Sets = 0;
	ITexture* get() override { return Texture; }
	void set(ITexture* texture) override
	{
		Texture = texture;
		++Sets;
	}
};

// The last bitmap copied to a window.
const VXUI::CDrawCall* lastBlit(HWND window = nullptr)
{
	// The calls are searched from the newest back, so the first match is the latest one. A null
	// window accepts a blit to whichever window. The result points into the recorded list, so it
	// has to be read before the list is cleared, and it is null when nothing matches.
	const auto& calls = VXUI::drawCalls();
	for (auto it = calls.rbegin(); it != calls.rend(); ++it)
		if (it->Op == "BitBlt" && (!window || it->Window == window))
			return &*it;
	return nullptr;
}

// Gives each test a workspace with one node, an empty particle system in it, a located that
// particles can be bound to, and a visible parent window for the pages. The derived fixtures below
// build on this state, so they run this SetUp first.
class TexturePagesTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		// The base goes first because Viewer and Dir, used just below, are not set here.
		CParticleEditorTest::SetUp();
		open();
		WS = std::make_unique<CParticleWorkspace>();
		WS->init(Viewer.get(), (Dir / "w.pws").string(), nullptr, nullptr);
		Node = WS->addNode((Dir / "fx.ps").string());
		Node->createEmptyPS();
		PS = Node->getPSPointer();
		// A failed ASSERT here leaves SetUp early; GoogleTest then skips the test body but still
		// runs TearDown.
		ASSERT_TRUE(PS);
		Loc = new VX3D::CPSLocated;
		PS->attach(Loc);
		ASSERT_TRUE(Parent.Create(1006, nullptr));
		Parent.ShowWindow(SW_SHOW);
		// Showing the parent may already have drawn something; the tests should find their own
		// draw calls only.
		VXUI::clearDrawCalls();
	}
	void TearDown() override
	{
		// The window may not exist when SetUp stopped at one of its assertions.
		if (Parent.m_hWnd)
			Parent.DestroyWindow();
		// The workspace was given the viewer's raw pointer, so it goes before the base fixture
		// takes its own objects down.
		WS.reset();
		// The forced caps are a static setting, which OperationsFlagsAndBasicCaps switches on
		// through the window. Without this reset it would carry over into the next test of the
		// same process.
		CPSMultiTexturedParticle::forceBasicCaps(false);
		CParticleEditorTest::TearDown();
	}
	// Returns its argument, so a particle can be created and bound in one expression. It uses
	// EXPECT because ASSERT can stand only in functions that return void.
	template <class T> T* bind(T* particle)
	{
		EXPECT_TRUE(Loc->bind(particle));
		return particle;
	}
	// GetDlgItem gives a null handle when the dialog has no control with that id.
	static HWND item(CWnd& dialog, int id) { return ::GetDlgItem(dialog.m_hWnd, id); }
	// Returned by value: a snapshot that does not follow later changes of the control, so tests
	// call this again after each action.
	static VXUI::CWindowState control(CWnd& dialog, int id) { return VXUI::state(item(dialog, id)); }
	static std::string text(CWnd& dialog, int id) { return control(dialog, id).Text; }
	static bool shown(CWnd& dialog, int id) { return control(dialog, id).Visible; }
	static bool enabled(CWnd& dialog, int id) { return control(dialog, id).Enabled; }
	// Reads the node's mark and clears it, so the answer covers what happened since the last call.
	// Two calls in a row give false for the second. Tests also call it for the clearing alone.
	bool modifiedSinceReset()
	{
		const bool m = Node->isModified();
		Node->setModified(false);
		return m;
	}
	// A Targa file of one colour.
	static std::string writeTga(const std::filesystem::path& dir, const std::string& name, uint32 size, CRGBA colour)
	{
		// Creates missing parent folders too and accepts a folder that already exists.
		std::filesystem::create_directories(dir);
		VXMISC::CBitmap b;
		// The resize must come before the pixels are fetched, since it sets the buffer the loop
		// fills: size 4 means 16 pixels, 64 bytes.
		b.resize(sint32(size), sint32(size), VXMISC::CBitmap::RGBA);
		uint8* p = b.getPixels(0).getPtr();
		for (uint32 k = 0; k < size * size; ++k)
		{
			p[4 * k] = colour.R;
			p[4 * k + 1] = colour.G;
			p[4 * k + 2] = colour.B;
			p[4 * k + 3] = colour.A;
		}
		const std::string path = (dir / name).string();
		COFile f(path);
		b.writeTGA(f, 32);
		// Closed before the path is returned, so the caller's reader finds the whole file on disk.
		f.close();
		return path;
	}

	std::unique_ptr<CParticleWorkspace> WS;
	// Node, PS and Loc are plain pointers that the fixture never deletes; they are not to be used
	// once WS has been reset.
	CParticleWorkspace::CNode* Node = nullptr;
	VX3D::CParticleSystem* PS = nullptr;
	VX3D::CPSLocated* Loc = nullptr;
	CDialog Parent;
};

// ---------------------------------------------------------------------------------------------
// Texture chooser

// The preview's bytes are the bitmap's: blue, green, red, alpha, as a 32-bit bitmap keeps them.
TEST_F(TexturePagesTest, ChooserPreviewsTheTextureBlueFirstAt10By10)
{
	CHeldTexture held;
	held.Texture = solidTexture(8, 8, CRGBA(200, 10, 30, 255));
	// Pixels a user of the texture generated stay; pixels generated for the preview go again.
	CSmartPtr<ITexture> inUse = solidTexture(4, 4, CRGBA(1, 2, 3, 4));
	// This one is generated beforehand and the other is not, so the two rounds of the loop cover
	// both states a texture can arrive in.
	inUse->generate();
	// The list holds raw pointers. In the second round the assignment to held.Texture lets go of
	// the first texture, which is fine because that pointer is not used again; inUse keeps the
	// second one alive by itself.
	for (ITexture* tex : {static_cast<ITexture*>(held.Texture), static_cast<ITexture*>(inUse)})
	{
		// Taken before the chooser exists, because init is what may generate pixels for the
		// preview.
		const bool before = tex->goodGenerate();
		held.Texture = tex;
		CTextureChooser chooser;
		chooser.setWrapper(&held);
		chooser.init(0, 0, &Parent);
		// 25 by 25 pixels of four bytes, 2500 bytes, whatever the size of the texture: the sources
		// here are 8 by 8 and 4 by 4.
		ASSERT_EQ(chooser.getPreviewBytes().size(), 25u * 25u * 4u);
		EXPECT_EQ(tex->goodGenerate(), before);
		// Pixels are present afterwards exactly when they were present before, which catches both
		// a preview that leaves its pixels behind and one that throws away pixels in use.
		EXPECT_EQ(tex->getPixels(0).size() != 0, before);
		ASSERT_TRUE(VXUI::paint(chooser.m_hWnd));
		const VXUI::CDrawCall* blit = lastBlit(chooser.m_hWnd);
		ASSERT_TRUE(blit);
		EXPECT_EQ(blit->Rect.left, 10);
		EXPECT_EQ(blit->Rect.top, 10);
		EXPECT_EQ(blit->Rect.right - blit->Rect.left, 25);
		EXPECT_EQ(blit->BitmapWidth, 25);
		EXPECT_EQ(blit->BitmapBits, 32);
		// The first four bytes are one pixel. As the textures are of one colour, scaling to 25 by
		// 25 does not change the value: RGBA 1, 2, 3, 4 must come out as 3, 2, 1, 4.
		ASSERT_GE(blit->Bytes.size(), 4u);
		if (tex == inUse)
			EXPECT_EQ(std::vector<uint8>(blit->Bytes.begin(), blit->Bytes.begin() + 4),
			          (std::vector<uint8>{3, 2, 1, 4}));
		else
			EXPECT_EQ(std::vector<uint8>(blit->Bytes.begin(), blit->Bytes.begin() + 4),
			          (std::vector<uint8>{30, 10, 200, 255}));
	}
	// No texture: no preview, nothing painted.
	held.Texture = nullptr;
	CTextureChooser empty;
	empty.setWrapper(&held);
	empty.init(0, 0, &Parent);
	VXUI::clearDrawCalls();
	VXUI::paint(empty.m_hWnd);
	EXPECT_TRUE(empty.getPreviewBytes().empty());
	EXPECT_FALSE(lastBlit(empty.m_hWnd));
}

// Under the preview, the file texture's name, and "missing" when it is found nowhere (the
// renderer draws the placeholder); nothing for another texture.
TEST_F(TexturePagesTest, ChooserNamesItsFileTextureAndSaysWhenItIsMissing)
{
	writeTga(Dir / "here", "spark.tga", 4, CRGBA::White);
	CPath::addSearchPath((Dir / "here").string(), false, true);
	CHeldTexture held;
	// Each texture is paired with the text expected under the preview, null meaning that no text
	// is drawn.
	const std::pair<ITexture*, const char*> cases[] = {{new VX3D::CTextureFile("spark.tga"), "spark.tga"},
	                                                   {new VX3D::CTextureFile("gone.tga"), "gone.tga missing"},
	                                                   {solidTexture(4, 4, CRGBA::White), nullptr}};
	// Inside the loop, shown is the expected text and hides the fixture's function of the same
	// name.
	for (const auto& [texture, shown] : cases)
	{
		SCOPED_TRACE(shown ? shown : "not a file");
		held.Texture = texture;
		CTextureChooser chooser;
		chooser.setWrapper(&held);
		chooser.init(0, 0, &Parent);
		// Init may have painted already; the texts collected below must come from the one paint
		// that follows.
		VXUI::clearDrawCalls();
		ASSERT_TRUE(VXUI::paint(chooser.m_hWnd));
		std::vector<std::string> texts;
		for (const VXUI::CDrawCall& call : VXUI::drawCalls())
			if (call.Op == "DrawText" && call.Window == chooser.m_hWnd)
			{
				texts.push_back(call.Text);
				// 35 is the preview's top, 10, plus its height of 25.
				EXPECT_GE(call.Rect.top, 35); // under the preview
				EXPECT_LT(call.Rect.left, 10);
			}
		// The whole list is compared, so a name drawn twice fails just as a missing one does.
		EXPECT_EQ(texts, shown ? std::vector<std::string>{shown} : std::vector<std::string>{});
		chooser.DestroyWindow();
	}
}

// Choosing again opens the file dialog on the texture's name, in the folder where it is found.
TEST_F(TexturePagesTest, ChooserOpensWhereTheTextureIsFound)
{
	writeTga(Dir / "textures", "spark.tga", 4, CRGBA::White);
	CPath::addSearchPath((Dir / "textures").string(), false, true);
	CHeldTexture held;
	for (const char* name : {"spark.tga", "gone.tga"})
	{
		SCOPED_TRACE(name);
		held.Texture = new VX3D::CTextureFile(name);
		CTextureChooser chooser;
		chooser.setWrapper(&held);
		chooser.init(0, 0, &Parent);
		// An empty answer plays the user cancelling. It has to be set before the click, because
		// the click itself runs the dialog.
		VXUI::scriptFileDialog(std::nullopt);
		ASSERT_TRUE(VXUI::click(item(chooser, 1104)));
		ASSERT_FALSE(VXUI::fileDialogCalls().empty());
		const VXUI::CFileDialogCall& call = VXUI::fileDialogCalls().back();
		EXPECT_EQ(call.InitialFile, name);
		EXPECT_EQ(call.DefaultExt, ".tga");
		// equivalent() compares the folders on disk, so a different spelling of the same path,
		// such as other slashes, still passes. For the texture that is not found the initial
		// folder stays empty.
		if (std::string(name) == "spark.tga")
			EXPECT_TRUE(std::filesystem::equivalent(call.InitialDir, Dir / "textures")) << call.InitialDir;
		else
			EXPECT_EQ(call.InitialDir, "");
		chooser.DestroyWindow();
	}
}

TEST_F(TexturePagesTest, ChooserShowsTheHeightMapOfABumpTexture)
{
	CHeldTexture held;
	auto* bump = new VX3D::CTextureBump;
	held.Texture = bump;
	{
		// This chooser lives in a scope of its own and is gone before the height map is set, so
		// the second one starts afresh.
		CTextureChooser chooser;
		chooser.setWrapper(&held);
		chooser.init(0, 0, &Parent);
		// Without height map the bump texture shows itself.
		EXPECT_EQ(chooser.getPreviewBytes().size(), 25u * 25u * 4u);
	}
	// Green 250 with no red or blue marks the height map's own pixels: the preview must start with
	// 0, 250, 0, 255.
	bump->setHeightMap(solidTexture(4, 4, CRGBA(0, 250, 0, 255)));
	CTextureChooser chooser;
	chooser.setWrapper(&held);
	chooser.init(0, 0, &Parent);
	ASSERT_EQ(chooser.getPreviewBytes().size(), 25u * 25u * 4u);
	EXPECT_EQ(std::vector<uint8>(chooser.getPreviewBytes().begin(), chooser.getPreviewBytes().begin() + 4),
	          (std::vector<uint8>{0, 250, 0, 255}));
}

// The steps build on each other: cancel, a good file, a missing file, cancel again, then damaged
// files. Each one starts from the texture the step before left on the particle.
TEST_F(TexturePagesTest, ChosenTextureIsAFileTextureByNameWhoseFolderIsSearched)
{
	auto* face = bind(new VX3D::CPSFaceLookAt);
	// The wrapper carries the chooser's result to the particle P, and WorkspaceNode is the node
	// whose modified mark the test watches.
	CTextureAnimDlg::CTextureWrapper wrapper;
	wrapper.P = face;
	wrapper.WorkspaceNode = Node;
	auto* group = new VX3D::CTextureGrouped;
	face->setTextureGroup(group);
	// The null first argument means no particle with a second texture stage.
	CTextureChooser chooser(nullptr, Node);
	chooser.setWrapper(&wrapper);
	chooser.init(0, 0, &Parent);

	// Cancel: nothing changes; a texture that is not a file texture starts the dialog on "*.tga".
	VXUI::scriptFileDialog(std::nullopt);
	ASSERT_TRUE(VXUI::click(item(chooser, 1104)));
	ASSERT_EQ(VXUI::fileDialogCalls().size(), 1u);
	EXPECT_EQ(VXUI::fileDialogCalls()[0].InitialFile, "*.tga");
	EXPECT_EQ(VXUI::fileDialogCalls()[0].DefaultExt, ".tga");
	// The kinds of picture the engine reads, all of them first.
	const std::vector<std::pair<std::string, std::string>> filters = {
	    {"All Texture Files (*.tga;*.png;*.dds;*.jpg;*.jpeg)", "*.tga;*.png;*.dds;*.jpg;*.jpeg"},
	    {"Targa Files (*.tga)", "*.tga"},
	    {"PNG Files (*.png)", "*.png"},
	    {"DDS Files (*.dds)", "*.dds"},
	    {"Jpeg Files (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
	    {"All Files (*.*)", "*.*"}};
	// Order counts in this comparison: a list with the same kinds in another order fails.
	EXPECT_EQ(VXUI::fileDialogCalls()[0].Filters, filters);
	// The same group object must still be there after cancelling, not an equal one.
	EXPECT_EQ(face->getTextureGroup(), group);
	EXPECT_FALSE(modifiedSinceReset());

	const std::string path = writeTga(Dir / "elsewhere", "blue.tga", 4, CRGBA(0, 0, 255, 255));
	// Checked before the choice, so that the successful lookup afterwards shows it was the chooser
	// that made the folder searched.
	EXPECT_EQ(CPath::lookup("blue.tga", false, false), "");
	VXUI::scriptFileDialog(path);
	ASSERT_TRUE(VXUI::click(item(chooser, 1104)));
	auto* file = dynamic_cast<VX3D::CTextureFile*>(face->getTexture());
	ASSERT_TRUE(file);
	EXPECT_EQ(file->getFileName(), "blue.tga");
	// Setting a single texture takes the particle out of group mode.
	EXPECT_FALSE(face->getTextureGroup());
	EXPECT_EQ(chooser.getCurrentTexture(), file);
	EXPECT_TRUE(modifiedSinceReset());
	EXPECT_FALSE(CPath::lookup("blue.tga", false, false).empty());
	ASSERT_EQ(chooser.getPreviewBytes().size(), 25u * 25u * 4u);
	// The file is pure blue, so byte 0 (blue) is 255 and byte 2 (red) is 0; swapped channels would
	// turn the two around.
	EXPECT_EQ(chooser.getPreviewBytes()[0], 255);
	EXPECT_EQ(chooser.getPreviewBytes()[2], 0);
	EXPECT_TRUE(Boxes.Calls.empty());

	// A name that names no file is refused with the box, naming it; nothing changes.
	const std::string missing = (Dir / "nowhere" / "gone.tga").string();
	// Called for clearing the mark; the result is not needed.
	modifiedSinceReset();
	VXUI::scriptFileDialog(missing);
	ASSERT_TRUE(VXUI::click(item(chooser, 1104)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "error loading texture");
	EXPECT_NE(Boxes.Calls[0].Text.find(missing), std::string::npos) << Boxes.Calls[0].Text;
	// Comparing with the old pointer is meaningful because the particle still holds that texture
	// after the refusal.
	EXPECT_EQ(face->getTexture(), file);
	EXPECT_EQ(chooser.getCurrentTexture(), file);
	EXPECT_FALSE(modifiedSinceReset());
	Boxes.Calls.clear();

	// A file texture starts the dialog on its own name.
	VXUI::scriptFileDialog(std::nullopt);
	ASSERT_TRUE(VXUI::click(item(chooser, 1104)));
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialFile, "blue.tga");

	// Truncated and damaged files: the texture is set all the same, previewed as the reader
	// leaves it.
	const std::string whole = readText(path);
	// First the front half of blue.tga, then 40 bytes of 0xff. Both files exist, so they take the
	// path of an accepted choice, unlike the missing name above; what they contain does not lead
	// to a refusal.
	for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string(40, '\xff')})
	{
		const std::string broken = (Dir / "elsewhere" / "broken.tga").string();
		writeText(broken, damaged);
		VXUI::scriptFileDialog(broken);
		ASSERT_TRUE(VXUI::click(item(chooser, 1104)));
		// Fetched again, because the particle now holds another texture and the old pointer may no
		// longer be valid.
		file = dynamic_cast<VX3D::CTextureFile*>(face->getTexture());
		ASSERT_TRUE(file);
		EXPECT_EQ(file->getFileName(), "broken.tga");
		EXPECT_EQ(chooser.getPreviewBytes().size(), 25u * 25u * 4u);
	}
}

TEST_F(TexturePagesTest, RemoveButtonShowsOnlyWhenAskedAndClearsTheTexture)
{
	CHeldTexture held;
	held.Texture = solidTexture(4, 4, CRGBA::White);
	// The node travels with the wrapper here, as the chooser itself is made without one; it is how
	// the removal gets marked as a change.
	held.WorkspaceNode = Node;
	{
		CTextureChooser plain;
		plain.setWrapper(&held);
		plain.init(0, 0, &Parent);
		EXPECT_FALSE(shown(plain, 1105));
		EXPECT_TRUE(shown(plain, 1104));
	}
	CTextureChooser chooser;
	chooser.setWrapper(&held);
	// Asked for before init, so the button is already visible when init returns.
	chooser.enableRemoveButton(true);
	chooser.init(0, 0, &Parent);
	ASSERT_TRUE(shown(chooser, 1105));
	ASSERT_TRUE(VXUI::click(item(chooser, 1105)));
	EXPECT_FALSE(held.Texture);
	EXPECT_FALSE(chooser.getCurrentTexture());
	EXPECT_TRUE(chooser.getPreviewBytes().empty());
	EXPECT_TRUE(modifiedSinceReset());
	// Nothing left to remove.
	ASSERT_TRUE(VXUI::click(item(chooser, 1105)));
	// Two clicks but one call of set(): the second click finds no texture and leaves the wrapper
	// alone. The texture assigned at the start did not go through set() and is not counted.
	EXPECT_EQ(held.Sets, 1);
}

TEST_F(TexturePagesTest, ChooserMultitexturingBoxDrivesTheSecondStage)
{
	CHeldTexture held;
	{
		// Made without a particle, the chooser has no second stage to drive and hides the box
		// 1290, the button 1106 and control 1292.
		CTextureChooser single;
		single.setWrapper(&held);
		single.init(0, 0, &Parent);
		for (int id : {1290, 1106, 1292})
			EXPECT_FALSE(shown(single, id)) << id;
	}
	auto* face = bind(new VX3D::CPSFaceLookAt);
	// Both are set before the chooser is made, since the box gets its first state from the
	// particle in init.
	face->enableMultiTexture(true);
	face->setTexture2(solidTexture(4, 4, CRGBA::White));
	CTextureChooser chooser(face, Node);
	chooser.setWrapper(&held);
	chooser.init(0, 0, &Parent);
	EXPECT_EQ(control(chooser, 1290).Check, BST_CHECKED);
	EXPECT_TRUE(enabled(chooser, 1106));

	// Unchecking does more than clear the flag: the second texture is dropped from the particle as
	// well.
	ASSERT_TRUE(VXUI::click(item(chooser, 1290)));
	EXPECT_FALSE(face->isMultiTextureEnabled());
	EXPECT_FALSE(face->getTexture2());
	EXPECT_FALSE(enabled(chooser, 1106));
	EXPECT_TRUE(modifiedSinceReset());
	ASSERT_TRUE(VXUI::click(item(chooser, 1290)));
	EXPECT_TRUE(face->isMultiTextureEnabled());
	EXPECT_TRUE(enabled(chooser, 1106));

	// "Edit..." opens the window and disables the chooser until it closes.
	ASSERT_TRUE(VXUI::click(item(chooser, 1106)));
	CMultiTexDlg* popup = chooser.getMultiTexDlg();
	ASSERT_TRUE(popup);
	EXPECT_EQ(VXUI::state(popup->m_hWnd).Text, "Multitexturing");
	// Both levels are checked while the window is open: the chooser's own button and the chooser
	// window as a whole.
	EXPECT_FALSE(enabled(chooser, 1104));
	EXPECT_FALSE(VXUI::state(chooser.m_hWnd).Enabled);
	// After this the chooser gives null for the window, so popup must not be used any more.
	ASSERT_TRUE(VXUI::closeBox(popup->m_hWnd));
	EXPECT_FALSE(chooser.getMultiTexDlg());
	EXPECT_TRUE(enabled(chooser, 1104));
	EXPECT_TRUE(enabled(chooser, 1106));
	EXPECT_TRUE(VXUI::state(chooser.m_hWnd).Enabled);
}

// ---------------------------------------------------------------------------------------------
// Multi-texturing window

class MultiTexTest : public TexturePagesTest
{
protected:
	void SetUp() override
	{
		// The base SetUp makes Loc, which bind() needs.
		TexturePagesTest::SetUp();
		Face = bind(new VX3D::CPSFaceLookAt);
		Face->enableMultiTexture(true);
		// These values have exact binary forms, so their text with three decimals involves no
		// rounding.
		Face->setScrollSpeed(0, CVector2f(0.5f, -1.f));
		Face->setScrollSpeed(1, CVector2f(2.f, 0.25f));
		Face->setBumpFactor(1.5f);
	}
	// Clears the node's mark after init, so that a later check sees the test's own edits and
	// nothing left from the setup.
	std::unique_ptr<CMultiTexDlg> openDlg()
	{
		auto dlg = std::make_unique<CMultiTexDlg>(Node, Face, nullptr, &Parent);
		dlg->init(&Parent);
		Node->setModified(false);
		return dlg;
	}
	VX3D::CPSFaceLookAt* Face = nullptr;
};

TEST_F(MultiTexTest, ShowsSpeedsWithThreeDecimalsAndTheAlternateGroupOnlyWhenEnabled)
{
	auto dlg = openDlg();
	EXPECT_EQ(text(*dlg, 1269), "0.500");
	EXPECT_EQ(text(*dlg, 1270), "-1.000");
	EXPECT_EQ(text(*dlg, 1271), "2.000");
	EXPECT_EQ(text(*dlg, 1272), "0.250");
	EXPECT_EQ(text(*dlg, 1338), "1.500");
	// The four speed boxes of the alternate texture stay blank as well as disabled, so stored
	// speeds are not shown for a texture that is off.
	for (int id : {1278, 1279, 1280, 1281})
	{
		EXPECT_EQ(text(*dlg, id), "") << id;
		EXPECT_FALSE(enabled(*dlg, id)) << id;
	}
	EXPECT_FALSE(enabled(*dlg, 1171));
	EXPECT_FALSE(enabled(*dlg, 1071));
	// Both choosers exist from the start; the alternate one is disabled rather than left out.
	ASSERT_TRUE(dlg->getMainChooser() && dlg->getAlternateChooser());
	EXPECT_FALSE(VXUI::state(dlg->getAlternateChooser()->m_hWnd).Enabled);
	// The chooser inside this window offers neither the multi-texturing box nor the button that
	// would open the same window again, and no Remove button.
	for (int id : {1290, 1106, 1105})
		EXPECT_FALSE(shown(*dlg->getMainChooser(), id)) << id;
	// The operations: EnvBumpMap for the main texture only.
	EXPECT_EQ(control(*dlg, 1070).Items.size(), 4u);
	EXPECT_EQ(control(*dlg, 1071).Items.size(), 3u);

	// Switching the alternate texture on fills the blank boxes from the particle's speeds, which
	// are still zero, and enables them.
	ASSERT_TRUE(VXUI::click(item(*dlg, 1289)));
	EXPECT_TRUE(Face->isAlternateTexEnabled());
	EXPECT_TRUE(modifiedSinceReset());
	EXPECT_EQ(text(*dlg, 1278), "0.000");
	EXPECT_TRUE(enabled(*dlg, 1278));
	EXPECT_TRUE(VXUI::state(dlg->getAlternateChooser()->m_hWnd).Enabled);
}

TEST_F(MultiTexTest, UpdateAppliesValidSpeedsAndTheBumpFactor)
{
	// Set before the window opens, because the bump factor box 1338 is enabled for this operation
	// and disabled for others, as the next test shows.
	Face->setMainTexOp(CPSMultiTexturedParticle::EnvBumpMap);
	auto dlg = openDlg();
	// One unreadable main speed: the box, no speed changes, the bump factor still goes.
	VXUI::typeText(item(*dlg, 1270), "abc");
	// This 3 is valid by itself, but the main speeds are applied together or not at all: with abc
	// in the neighbouring box, x stays at 0.5.
	VXUI::typeText(item(*dlg, 1269), "3");
	VXUI::typeText(item(*dlg, 1338), "0.75");
	ASSERT_TRUE(VXUI::click(item(*dlg, 1287)));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Invalid value(s)");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
	EXPECT_FLOAT_EQ(Face->getScrollSpeed(0).x, 0.5f);
	// The bump factor is read separately from the speeds, so 0.75 goes through in spite of the
	// error box.
	EXPECT_FLOAT_EQ(Face->getBumpFactor(), 0.75f);
	EXPECT_TRUE(modifiedSinceReset());

	VXUI::typeText(item(*dlg, 1270), "4.5");
	// Box 1269 still holds the 3 typed earlier, so correcting the y speed makes both values go in:
	// 3 and 4.5.
	ASSERT_TRUE(VXUI::click(item(*dlg, 1287)));
	// Still the one box from the failed attempt; Boxes is not cleared in between.
	EXPECT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_FLOAT_EQ(Face->getScrollSpeed(0).x, 3.f);
	EXPECT_FLOAT_EQ(Face->getScrollSpeed(0).y, 4.5f);
	EXPECT_FLOAT_EQ(Face->getScrollSpeed(1).y, 0.25f);

	// The alternate texture off: its Update applies only the bump factor, silently.
	Face->enableAlternateTex(false);
	// Button 1171 belongs to the alternate texture, which is off, so its command is sent straight
	// to the window below instead of being clicked.
	VXUI::typeText(item(*dlg, 1338), "2");
	::SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(1171, BN_CLICKED), LPARAM(item(*dlg, 1171)));
	EXPECT_FLOAT_EQ(Face->getBumpFactor(), 2.f);
	EXPECT_EQ(Face->getAlternateScrollSpeed(0).x, 0.f);
	EXPECT_EQ(Boxes.Calls.size(), 1u);
	// An unreadable bump factor is ignored.
	VXUI::typeText(item(*dlg, 1338), "x");
	ASSERT_TRUE(VXUI::click(item(*dlg, 1287)));
	// The 2 from the step before remains; unreadable text does not turn into zero.
	EXPECT_FLOAT_EQ(Face->getBumpFactor(), 2.f);
}

TEST_F(MultiTexTest, OperationsFlagsAndBasicCaps)
{
	auto dlg = openDlg();
	EXPECT_FALSE(enabled(*dlg, 1338));
	// Entry 3 of the main list is EnvBumpMap and entry 2 is Decal. The order of the entries is
	// part of what is tested, since the choice is made by position.
	ASSERT_TRUE(VXUI::selectItem(item(*dlg, 1070), 3));
	EXPECT_EQ(Face->getMainTexOp(), CPSMultiTexturedParticle::EnvBumpMap);
	EXPECT_TRUE(enabled(*dlg, 1338));
	EXPECT_TRUE(enabled(*dlg, 1337));
	EXPECT_TRUE(modifiedSinceReset());
	ASSERT_TRUE(VXUI::selectItem(item(*dlg, 1070), 2));
	EXPECT_EQ(Face->getMainTexOp(), CPSMultiTexturedParticle::Decal);
	// Leaving EnvBumpMap disables the bump factor box again.
	EXPECT_FALSE(enabled(*dlg, 1338));

	Face->enableAlternateTex(true);
	// Opened again because the alternate texture was switched on directly on the particle, behind
	// the window's back. The new window is built before the assignment destroys the old one.
	dlg = openDlg();
	ASSERT_TRUE(VXUI::selectItem(item(*dlg, 1071), 1));
	EXPECT_EQ(Face->getAlternateTexOp(), CPSMultiTexturedParticle::Modulate);
	EXPECT_TRUE(modifiedSinceReset());

	// The two boxes set separate flags, 1295 for the main texture and 1294 for the alternate one.
	ASSERT_TRUE(VXUI::click(item(*dlg, 1295)));
	EXPECT_TRUE(Face->getUseLocalDate());
	ASSERT_TRUE(VXUI::click(item(*dlg, 1294)));
	EXPECT_TRUE(Face->getUseLocalDateAlternate());
	EXPECT_TRUE(modifiedSinceReset());

	// Program-wide, and not a change of the system.
	ASSERT_TRUE(VXUI::click(item(*dlg, 1293)));
	EXPECT_TRUE(CPSMultiTexturedParticle::areBasicCapsForced());
	EXPECT_FALSE(modifiedSinceReset());
	// A fresh particle in a fresh window tells the two kinds of setting apart: the forced caps
	// show as checked here too, while the local date flag belongs to the first particle and shows
	// as unchecked.
	auto* other = bind(new VX3D::CPSFaceLookAt);
	CMultiTexDlg later(nullptr, other, nullptr, &Parent);
	later.init(&Parent);
	EXPECT_EQ(control(later, 1293).Check, BST_CHECKED);
	EXPECT_EQ(control(later, 1295).Check, BST_UNCHECKED);
}

// ---------------------------------------------------------------------------------------------
// Texture animation

TEST_F(TexturePagesTest, TextureAnimationSwitchesBetweenAChooserAndAnIndexedGroup)
{
	auto* face = bind(new VX3D::CPSFaceLookAt(solidTexture(4, 4, CRGBA::White)));
	// The same particle goes in twice, once as the textured particle and once as the one with a
	// second stage; a kind without that stage passes null for the latter.
	CTextureAnimDlg page(Node, face, face);
	page.init(0, 0, &Parent);
	ASSERT_TRUE(page.getTextureChooser());
	EXPECT_FALSE(page.getTextureIndexDialog());
	// Without a group the page's own group and multi-texturing controls are disabled, and the box
	// in the embedded chooser serves instead.
	EXPECT_FALSE(enabled(page, 1140));
	EXPECT_FALSE(enabled(page, 1291));
	EXPECT_FALSE(enabled(page, 1288));
	EXPECT_TRUE(shown(*page.getTextureChooser(), 1290));

	ASSERT_TRUE(VXUI::click(item(page, 1139)));
	VX3D::CTextureGrouped* group = face->getTextureGroup();
	ASSERT_TRUE(group);
	ASSERT_EQ(group->getNbTextures(), 1u);
	// getTextures() writes as many pointers as the group has textures. One smart pointer is enough
	// only because the count of 1 was asserted just before.
	CSmartPtr<ITexture> first;
	group->getTextures(&first);
	auto* blank = dynamic_cast<VX3D::CTextureFile*>(static_cast<ITexture*>(first));
	ASSERT_TRUE(blank);
	EXPECT_EQ(blank->getFileName(), "");
	EXPECT_EQ(face->getTextureIndex(), 0);
	EXPECT_TRUE(modifiedSinceReset());
	EXPECT_FALSE(page.getTextureChooser());
	CAttribDlgInt* index = page.getTextureIndexDialog();
	ASSERT_TRUE(index);
	EXPECT_EQ(index->getValueID(), "TEXTURE_INDEX");
	auto* range = dynamic_cast<CEditableRangeT<sint32>*>(index->getConstantValueDialog());
	ASSERT_TRUE(range);
	// The range runs from 0 to the number of textures less one, so a group of one texture gives 0
	// to 0.
	EXPECT_EQ(range->getMinRange(), 0);
	EXPECT_EQ(range->getMaxRange(), 0);
	EXPECT_TRUE(enabled(page, 1140));
	EXPECT_TRUE(enabled(page, 1291));

	// Off again: the group and its index scheme go, the chooser shows no texture.
	face->setTextureIndexScheme(new VX3D::CPSIntMemory);
	ASSERT_TRUE(VXUI::click(item(page, 1139)));
	EXPECT_FALSE(face->getTextureGroup());
	EXPECT_FALSE(face->getTextureIndexScheme());
	// The texture the particle had before the animation was switched on does not come back.
	EXPECT_FALSE(face->getTexture());
	ASSERT_TRUE(page.getTextureChooser());
	EXPECT_FALSE(page.getTextureChooser()->getCurrentTexture());
	EXPECT_FALSE(page.getTextureIndexDialog());
}

TEST_F(TexturePagesTest, TextureAnimationPageWithoutSecondStageHidesMultitexturing)
{
	// The shock wave is passed without a second-stage particle, so these controls are hidden and
	// not merely disabled, in the page and in its chooser alike.
	auto* wave = bind(new VX3D::CPSShockWave);
	CTextureAnimDlg page(nullptr, wave, nullptr);
	page.init(0, 0, &Parent);
	for (int id : {1291, 1288, 1292})
		EXPECT_FALSE(shown(page, id)) << id;
	ASSERT_TRUE(page.getTextureChooser());
	EXPECT_FALSE(shown(*page.getTextureChooser(), 1290));
}

TEST_F(TexturePagesTest, TextureAnimationMultitexturingAndItsWindow)
{
	auto* face = bind(new VX3D::CPSFaceLookAt);
	// Set before the page is made, so the page opens with the index editor instead of a chooser.
	// The group is still empty, which must work too.
	face->setTextureGroup(new VX3D::CTextureGrouped);
	CTextureAnimDlg page(Node, face, face);
	page.init(0, 0, &Parent);
	ASSERT_TRUE(page.getTextureIndexDialog());
	EXPECT_EQ(control(page, 1291).Check, BST_UNCHECKED);
	EXPECT_FALSE(enabled(page, 1288));
	ASSERT_TRUE(VXUI::click(item(page, 1291)));
	EXPECT_TRUE(face->isMultiTextureEnabled());
	EXPECT_TRUE(enabled(page, 1288));
	EXPECT_TRUE(modifiedSinceReset());

	ASSERT_TRUE(VXUI::click(item(page, 1288)));
	ASSERT_TRUE(page.getMultiTexDlg());
	// While the window is open the page is disabled as a whole, and its child controls with it;
	// closing the window has to restore both.
	EXPECT_FALSE(VXUI::state(page.m_hWnd).Enabled);
	EXPECT_FALSE(enabled(page, 1140));
	// The handle is read from the page at the moment of closing, as the page drops the window
	// afterwards.
	ASSERT_TRUE(VXUI::closeBox(page.getMultiTexDlg()->m_hWnd));
	EXPECT_FALSE(page.getMultiTexDlg());
	EXPECT_TRUE(VXUI::state(page.m_hWnd).Enabled);
	EXPECT_TRUE(enabled(page, 1140));
	EXPECT_TRUE(enabled(page, 1288));
}

// Adds a particle with an empty texture group and a gradient client working on that group, so the
// list operations can be tested without a dialog.
class TextureGroupTest : public TexturePagesTest
{
protected:
	void SetUp() override
	{
		TexturePagesTest::SetUp();
		Face = bind(new VX3D::CPSFaceLookAt);
		Group = new VX3D::CTextureGrouped;
		Face->setTextureGroup(Group);
		// The client reaches the group through this particle, so it must be set before an
		// operation is called.
		Client.P = Face;
	}
	// With check off, the group takes textures that do not match, which a test needs to build a
	// mixed group such as 8 by 8 beside 4 by 4.
	void setGroup(std::vector<ITexture*> textures, bool check = true)
	{
		Group->setTextures(textures.data(), uint(textures.size()), check);
	}
	// Lists the file names in group order; a texture that is no file texture appears as a question
	// mark, so the positions stay right.
	std::vector<std::string> names() const
	{
		// Sized to the count first, because getTextures() fills the array it is given.
		std::vector<CSmartPtr<ITexture>> t(Group->getNbTextures());
		Group->getTextures(t.data());
		std::vector<std::string> out;
		for (auto& tex : t)
		{
			auto* file = dynamic_cast<VX3D::CTextureFile*>(static_cast<ITexture*>(tex));
			out.push_back(file ? file->getFileName() : "?");
		}
		return out;
	}
	VX3D::CPSFaceLookAt* Face = nullptr;
	VX3D::CTextureGrouped* Group = nullptr;
	CTextureAnimDlg::CGradientInterface Client;
};

TEST_F(TextureGroupTest, GradientListOperationsCopyTheirNeighbour)
{
	// All three files have the same size and format, since setGroup() checks them below.
	for (const char* n : {"a.tga", "b.tga", "c.tga"})
		writeTga(Dir, n, 4, CRGBA::White);
	CPath::addSearchPath(Dir.string(), false, false);
	setGroup({new VX3D::CTextureFile("a.tga"), new VX3D::CTextureFile("b.tga"), new VX3D::CTextureFile("c.tga")});
	EXPECT_EQ(Client.getSchemeSize(), 3u);
	// One step between entries: the group is a plain list with nothing blended between two
	// textures.
	EXPECT_EQ(Client.getNbSteps(), 1u);
	// Add ignores the index and repeats the last entry: a, b, c becomes a, b, c, c.
	Client.modifyGradient(IValueGradientDlgClient::Add, 0);
	EXPECT_EQ(names(), (std::vector<std::string>{"a.tga", "b.tga", "c.tga", "c.tga"}));
	// Insert repeats the entry at the index in front of itself: at 1 that is b, giving a, b, b, c,
	// c.
	Client.modifyGradient(IValueGradientDlgClient::Insert, 1);
	EXPECT_EQ(names(), (std::vector<std::string>{"a.tga", "b.tga", "b.tga", "c.tga", "c.tga"}));
	Client.modifyGradient(IValueGradientDlgClient::Delete, 0);
	EXPECT_EQ(names(), (std::vector<std::string>{"b.tga", "b.tga", "c.tga", "c.tga"}));
	// Moving entry 2 up would give b, c, b, c. The list stays b, b, c, c, so Up changes nothing in
	// a texture group.
	Client.modifyGradient(IValueGradientDlgClient::Up, 2);
	EXPECT_EQ(names(), (std::vector<std::string>{"b.tga", "b.tga", "c.tga", "c.tga"}));
}

TEST_F(TextureGroupTest, AddedTexturesAreCopiesOfAnyKind)
{
	// A texture made in memory, and one with a file form of its own that is no file name.
	auto* grouped = new VX3D::CTextureGrouped;
	ITexture* inner = new VX3D::CTextureFile("inner.tga");
	// This test writes no inner.tga, so the check is left off.
	grouped->setTextures(&inner, 1, false);
	// The memory texture with settings of its own, which its copy keeps.
	ITexture* mem = solidTexture(4, 4, CRGBA(1, 2, 3, 4));
	mem->setWrapS(ITexture::Clamp);
	mem->setWrapT(ITexture::Clamp);
	mem->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
	mem->setUploadFormat(ITexture::RGB565);
	dynamic_cast<VX3D::CTextureMem&>(*mem).setShareName("#solid4");
	for (ITexture* source : {mem, static_cast<ITexture*>(grouped)})
	{
		// The group starts with the source alone, so after Add entry 0 is the original and entry 1
		// the copy.
		setGroup({source});
		Client.modifyGradient(IValueGradientDlgClient::Add, 0);
		std::vector<CSmartPtr<ITexture>> t(Group->getNbTextures());
		ASSERT_EQ(t.size(), 2u);
		Group->getTextures(t.data());
		// The copy must be an object of its own but of the same class; typeid on the dereferenced
		// pointers compares the real types, not ITexture.
		EXPECT_NE(static_cast<ITexture*>(t[0]), static_cast<ITexture*>(t[1]));
		EXPECT_EQ(typeid(*t[0]), typeid(*t[1]));
		if (auto* a = dynamic_cast<VX3D::CTextureMem*>(static_cast<ITexture*>(t[0])))
		{
			auto* b = dynamic_cast<VX3D::CTextureMem*>(static_cast<ITexture*>(t[1]));
			// Asserted first, because the comparison below reads that many bytes from both
			// buffers.
			ASSERT_EQ(b->getLength(), a->getLength());
			EXPECT_EQ(std::memcmp(a->getPointer(), b->getPointer(), a->getLength()), 0);
			EXPECT_EQ(b->getImageWidth(), 4u);
			EXPECT_EQ(b->getWrapS(), ITexture::Clamp);
			EXPECT_EQ(b->getWrapT(), ITexture::Clamp);
			EXPECT_EQ(b->getMagFilter(), ITexture::Nearest);
			EXPECT_EQ(b->getMinFilter(), ITexture::NearestMipMapOff);
			EXPECT_EQ(b->getUploadFormat(), ITexture::RGB565);
			// The share name is asked for only when the copy says that it supports sharing.
			ASSERT_TRUE(b->supportSharing());
			EXPECT_EQ(b->getShareName(), "#solid4");
		}
		else
			EXPECT_EQ(dynamic_cast<VX3D::CTextureGrouped*>(static_cast<ITexture*>(t[1]))->getNbTextures(), 1u);
	}
}

TEST_F(TextureGroupTest, ReplacedTextureMustMatchTheFirstInSizeAndFormat)
{
	// A reference to the client's own wrapper, so Pos and P set here are what the client itself
	// would use.
	CTextureAnimDlg::CGradientInterface::CTextureWrapper& tw = Client.TW;
	tw.P = Face;
	// One texture: anything goes.
	setGroup({solidTexture(4, 4, CRGBA::White)});
	// Pos chooses the entry that get() and set() work on.
	tw.Pos = 0;
	ITexture* big = solidTexture(8, 8, CRGBA::Black);
	tw.set(big);
	EXPECT_EQ(tw.get(), big);
	EXPECT_TRUE(Boxes.Calls.empty());

	// Two of different sizes: texture 0 replaced by one of texture 1's size is refused.
	ITexture* small = solidTexture(4, 4, CRGBA::White);
	setGroup({big, small}, false);
	tw.Pos = 0;
	// The new texture agrees with texture 1 but not with the 8 by 8 texture it would replace, so
	// entry 0 itself takes part in the comparison.
	tw.set(solidTexture(4, 4, CRGBA::Black));
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "All textures must have the same size !");
	EXPECT_EQ(Boxes.Calls[0].Caption, "error");
	EXPECT_EQ(tw.get(), big);

	setGroup({solidTexture(4, 4, CRGBA::White), solidTexture(4, 4, CRGBA::White)});
	tw.Pos = 1;
	// The size agrees this time, so it is the pixel format that causes the refusal and gives the
	// second message.
	tw.set(solidTexture(4, 4, CRGBA::White, VXMISC::CBitmap::Luminance));
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(Boxes.Calls[1].Text, "All textures must have the same pixel format !");
	ITexture* match = solidTexture(4, 4, CRGBA::Black);
	tw.set(match);
	EXPECT_EQ(Boxes.Calls.size(), 2u);
	EXPECT_EQ(tw.get(), match);
}

TEST_F(TextureGroupTest, ChooseTexturesRunsTheGradientDialogOverTheGroup)
{
	// Three different colour components, so the blit can show its byte order: 9, 8, 7 must appear
	// with 7 first and 9 third.
	setGroup({solidTexture(4, 4, CRGBA(9, 8, 7, 255)), solidTexture(4, 4, CRGBA::White)});
	CTextureAnimDlg page(Node, Face, Face);
	page.init(0, 0, &Parent);
	// Filled in by the handler below while the dialog runs and checked after the click. If the
	// handler is not run, they keep these values and the checks fail.
	size_t listed = 0;
	bool chooserShown = false;
	bool blitted = false;
	VXUI::scriptDialog(1034,
	                   [&](HWND dialog)
	                   {
		                   const VXUI::CDrawCall* blit = nullptr;
		                   HWND list = ::GetDlgItem(dialog, 1098);
		                   listed = VXUI::state(list).Items.size();
		                   chooserShown = VXUI::findWindow(VXUI::KindButton, "choose texture") != nullptr;
		                   // Cleared so that the blits found next come from painting the list, not
		                   // from the dialog opening.
		                   VXUI::clearDrawCalls();
		                   VXUI::paint(list);
		                   // Keeps the first blit, which should be that of the first texture.
		                   for (const VXUI::CDrawCall& call : VXUI::drawCalls())
			                   if (call.Op == "BitBlt" && !blit)
				                   blit = &call;
		                   blitted = blit != nullptr;
		                   if (blit)
		                   {
			                   EXPECT_EQ(blit->Rect.right - blit->Rect.left, 20);
			                   EXPECT_EQ(blit->BitmapWidth, 20);
			                   // Inside the lambda a failed ASSERT leaves only the handler, so the
			                   // Add click is skipped and the count of 3 below fails as well.
			                   ASSERT_GE(blit->Bytes.size(), 4u);
			                   // Blue first, as the bitmap keeps it.
			                   EXPECT_EQ(blit->Bytes[0], 7);
			                   EXPECT_EQ(blit->Bytes[2], 9);
		                   }
		                   // Add: a copy of the last texture.
		                   VXUI::click(::GetDlgItem(dialog, 1094));
	                   });
	ASSERT_TRUE(VXUI::click(item(page, 1140)));
	EXPECT_EQ(listed, 2u);
	EXPECT_TRUE(chooserShown);
	EXPECT_TRUE(blitted);
	EXPECT_EQ(Group->getNbTextures(), 3u);
	// The index editor keeps the bounds it was made with.
	auto* range = dynamic_cast<CEditableRangeT<sint32>*>(page.getTextureIndexDialog()->getConstantValueDialog());
	ASSERT_TRUE(range);
	// The page was made for two textures, giving a maximum of 1. Adding a third while it is open
	// does not change that to 2.
	EXPECT_EQ(range->getMaxRange(), 1);
}

// The index slider of each page spans its own group, whatever group a page showed before, until
// the user picks a range with "range...": that one is kept for every later group.
TEST_F(TextureGroupTest, IndexRangeFollowsEachGroupUntilTheUserPicksOne)
{
	// Builds a group and then a page over it. The page is returned with the range because the
	// range editor is part of it and must not outlive it. A lambda with a result cannot use
	// ASSERT, so callers check the pointer.
	auto indexRange = [&](size_t textures)
	{
		std::vector<ITexture*> list;
		for (size_t i = 0; i < textures; ++i)
			list.push_back(solidTexture(4, 4, CRGBA::White));
		// The group must be filled before the page is made, as the page takes the bounds from it.
		setGroup(list);
		auto page = std::make_unique<CTextureAnimDlg>(Node, Face, Face);
		page->init(0, 0, &Parent);
		auto* range = dynamic_cast<CEditableRangeT<sint32>*>(page->getTextureIndexDialog()->getConstantValueDialog());
		EXPECT_TRUE(range);
		return std::make_pair(std::move(page), range);
	};
	using CEnds = std::pair<sint32, sint32>;
	// The sizes go up and then down again, 1, 4, 2, so a range that only grew or stuck to the
	// first group would be noticed.
	for (const auto& [textures, ends] : {std::make_pair(size_t(1), CEnds(0, 0)), std::make_pair(size_t(4), CEnds(0, 3)),
	                                     std::make_pair(size_t(2), CEnds(0, 1))})
	{
		auto [page, range] = indexRange(textures);
		ASSERT_TRUE(range);
		EXPECT_EQ(CEnds(range->getMinRange(), range->getMaxRange()), ends) << textures << " textures";
		// The 9, 9 passed in matches none of the expected ranges, so getting it back unchanged
		// would fail.
		EXPECT_EQ(CRangeManager<sint32>::GetRange("TEXTURE_INDEX", 9, 9), ends);
	}
	{
		auto [page, range] = indexRange(3);
		ASSERT_TRUE(range);
		// The handler plays the user: it types both ends and confirms. It is set up before the
		// click that opens the dialog.
		VXUI::scriptDialog(1016,
		                   [&](HWND d)
		                   {
			                   VXUI::typeText(::GetDlgItem(d, 1064), "1");
			                   // 7 lies beyond the last index, 2, of a group of three; the range
			                   // is taken as typed.
			                   VXUI::typeText(::GetDlgItem(d, 1065), "7");
			                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   });
		ASSERT_TRUE(VXUI::click(::GetDlgItem(range->m_hWnd, 1051)));
		EXPECT_EQ(CEnds(range->getMinRange(), range->getMaxRange()), CEnds(1, 7));
	}
	// Five textures would give 0 to 4, but the user's 1 to 7 now takes precedence.
	auto [page, range] = indexRange(5);
	ASSERT_TRUE(range);
	EXPECT_EQ(CEnds(range->getMinRange(), range->getMaxRange()), CEnds(1, 7));
	EXPECT_EQ(CRangeManager<sint32>::GetRange("TEXTURE_INDEX", 0, 0), CEnds(1, 7));
}

// ---------------------------------------------------------------------------------------------
// Mesh pages

class MeshPagesTest : public TexturePagesTest
{
protected:
	void SetUp() override
	{
		TexturePagesTest::SetUp();
		Strip = writeStrip(Dir, "strip.shape");
		writeStrip(Dir, "other.shape");
		// With Dir searched, a bare name such as strip.shape is enough to find the shapes.
		CPath::addSearchPath(Dir.string(), false, false);
	}
	// The path writeStrip() returned, for tests that need the file itself rather than its bare
	// name.
	std::string Strip;
};

TEST_F(MeshPagesTest, PlainMeshShowsItsShapeAndBrowsesByName)
{
	auto* mesh = bind(new VX3D::CPSMesh("strip.shape"));
	CMeshDlg page(Node, mesh, &editor());
	page.init(&Parent, 0, 0);
	EXPECT_EQ(text(page, 1127), "strip.shape");
	// The controls for morphing are hidden, because a plain mesh has a single shape.
	for (int id : {1309, 1310, 1311})
		EXPECT_FALSE(shown(page, id)) << id;
	EXPECT_EQ(text(page, 1432), "");

	VXUI::scriptFileDialog(std::nullopt);
	ASSERT_TRUE(VXUI::click(item(page, 1126)));
	EXPECT_EQ(VXUI::fileDialogCalls().back().InitialFile, "*.shape");
	EXPECT_EQ(VXUI::fileDialogCalls().back().DefaultExt, ".shape");
	EXPECT_EQ(mesh->getShape(), "strip.shape");
	EXPECT_FALSE(modifiedSinceReset());

	std::filesystem::create_directories(Dir / "far");
	// The file lies in a folder of its own, so the bare name kept by the mesh can be found again
	// only once that folder is searched, which the lookup at the end confirms.
	const std::string far = writeStrip(Dir / "far", "far.shape");
	VXUI::scriptFileDialog(far);
	ASSERT_TRUE(VXUI::click(item(page, 1126)));
	EXPECT_EQ(mesh->getShape(), "far.shape");
	EXPECT_EQ(text(page, 1127), "far.shape");
	EXPECT_TRUE(modifiedSinceReset());
	EXPECT_FALSE(CPath::lookup("far.shape", false, false).empty());
}

// A shape found nowhere is drawn as the dummy mesh: the page names it, as the log does, and the
// system keeps its name.
TEST_F(MeshPagesTest, PlainMeshSaysWhenItsShapeIsMissing)
{
	const std::pair<const char*, const char*> cases[] = {
	    {"strip.shape", ""}, {"gone.shape", "gone.shape missing"}, {"", ""}};
	// As in the chooser test, shown is here the expected text and hides the fixture's function.
	for (const auto& [shape, shown] : cases)
	{
		SCOPED_TRACE(shape);
		auto* mesh = bind(new VX3D::CPSMesh(shape));
		// Capturing starts before the page is made, since the shape is looked up while the page is
		// built.
		VXTEST::CTextLogCapture log;
		CMeshDlg page(Node, mesh, &editor());
		page.init(&Parent, 0, 0);
		EXPECT_EQ(text(page, 1432), shown);
		// The log line is expected exactly when the page has something to say; the test looks at
		// the first character of the expected text.
		EXPECT_EQ(log.contains(std::string("Missing shape file: ") + shape), *shown != 0);
		EXPECT_EQ(mesh->getShape(), shape);
		EXPECT_FALSE(modifiedSinceReset());
		page.DestroyWindow();
	}
}

TEST_F(MeshPagesTest, MorphOnCopiesTheShapeAndOffKeepsTheFirst)
{
	auto* cm = bind(new CPSConstraintMesh);
	cm->setShape("strip.shape");
	CMeshDlg page(Node, cm, &editor());
	page.init(&Parent, 0, 0);
	EXPECT_EQ(control(page, 1309).Check, BST_UNCHECKED);
	EXPECT_FALSE(enabled(page, 1310));
	EXPECT_TRUE(enabled(page, 1126));
	EXPECT_EQ(text(page, 1127), "strip.shape");
	EXPECT_EQ(text(page, 1432), "");

	// Morphing works on a list, which starts with the one shape twice. The page then swaps its
	// controls: the browse button goes off and the button for the list goes on.
	ASSERT_TRUE(VXUI::click(item(page, 1309)));
	ASSERT_EQ(cm->getShapeCount(), 2u);
	EXPECT_EQ(cm->getShape(0), "strip.shape");
	EXPECT_EQ(cm->getShape(1), "strip.shape");
	EXPECT_FALSE(enabled(page, 1126));
	EXPECT_TRUE(enabled(page, 1310));
	EXPECT_EQ(text(page, 1127), "");
	EXPECT_TRUE(modifiedSinceReset());

	// The second shape is made different, so that switching morphing off shows which of the two is
	// kept.
	cm->setShape(1, "other.shape");
	ASSERT_TRUE(VXUI::click(item(page, 1309)));
	ASSERT_EQ(cm->getShapeCount(), 1u);
	EXPECT_EQ(cm->getShape(), "strip.shape");
	EXPECT_TRUE(enabled(page, 1126));

	// A single shape reports its own error.
	cm->setShape("missing.shape");
	VXUI::scriptFileDialog(std::nullopt);
	// The shape was changed directly on the mesh, which the page does not notice. Switching
	// morphing on and off again makes it read the shape once more and report the error.
	VXUI::click(item(page, 1309));
	VXUI::click(item(page, 1309));
	EXPECT_EQ(text(page, 1432), "Shape not loaded");
}

TEST_F(MeshPagesTest, MorphListKeepsTwoShapesAndReportsMissingOnes)
{
	auto* cm = bind(new CPSConstraintMesh);
	const std::string two[2] = {"strip.shape", "other.shape"};
	// Two shapes are set before the page is made, so the page opens with the morph box checked.
	cm->setShapeList(two, 2);
	CMeshDlg page(Node, cm, &editor());
	page.init(&Parent, 0, 0);
	EXPECT_EQ(control(page, 1309).Check, BST_CHECKED);
	ASSERT_TRUE(VXUI::click(item(page, 1310)));
	CEditMorphMeshDlg* morph = page.getMorphDlg();
	ASSERT_TRUE(morph);
	EXPECT_FALSE(VXUI::state(page.m_hWnd).Enabled);
	EXPECT_FALSE(enabled(page, 1309));
	ASSERT_TRUE(morph->getMorphValueDlg());
	EXPECT_EQ(morph->getMorphValueDlg()->getValueID(), "MORPH_VALUE");

	VXUI::CWindowState list = control(*morph, 1312);
	ASSERT_EQ(list.Items.size(), 2u);
	// rfind() with position 0 can match only at the start, so this tests for a prefix. The number
	// of vertices is left open.
	EXPECT_EQ(list.Items[0].rfind("strip.shape (", 0), 0u) << list.Items[0];
	EXPECT_NE(list.Items[0].find(" vertices)"), std::string::npos) << list.Items[0];
	// Two shapes are the least the list keeps, so Remove is disabled.
	EXPECT_FALSE(enabled(*morph, 1174));
	EXPECT_FALSE(shown(*morph, 1367));

	// Up on the first and Down on the last change nothing.
	ASSERT_TRUE(VXUI::selectItem(item(*morph, 1312), 0));
	ASSERT_TRUE(VXUI::click(item(*morph, 1175)));
	ASSERT_TRUE(VXUI::selectItem(item(*morph, 1312), 1));
	ASSERT_TRUE(VXUI::click(item(*morph, 1176)));
	EXPECT_EQ(cm->getShape(0), "strip.shape");
	EXPECT_FALSE(modifiedSinceReset());
	// Entry 1 is still selected from before, so Up swaps the two shapes, and the selection moves
	// with the shape to entry 0.
	ASSERT_TRUE(VXUI::click(item(*morph, 1175)));
	EXPECT_EQ(cm->getShape(0), "other.shape");
	EXPECT_EQ(control(*morph, 1312).CurSel, 0);
	EXPECT_TRUE(modifiedSinceReset());

	// A missing shape: listed with its error, the warning shows; then "Remove" is allowed.
	const std::string missing = (Dir / "missing.shape").string();
	VXUI::scriptFileDialog(missing);
	ASSERT_TRUE(VXUI::click(item(*morph, 1313)));
	ASSERT_EQ(cm->getShapeCount(), 3u);
	// The list keeps the full path as chosen, while the page for a single shape keeps the bare
	// name.
	EXPECT_EQ(cm->getShape(2), missing);
	EXPECT_EQ(control(*morph, 1312).Items.back(), missing + " (Shape not loaded)");
	EXPECT_TRUE(shown(*morph, 1367));
	EXPECT_TRUE(enabled(*morph, 1174));
	EXPECT_TRUE(modifiedSinceReset());

	ASSERT_TRUE(VXUI::closeBox(morph->m_hWnd));
	EXPECT_FALSE(page.getMorphDlg());
	EXPECT_TRUE(VXUI::state(page.m_hWnd).Enabled);
	// The page sums up the state of the list after the window closes, since the shape at fault is
	// named only in the window.
	EXPECT_EQ(text(page, 1432), "ERROR IN MORPH MESHS");

	// Removing down to two disables "Remove" again.
	ASSERT_TRUE(VXUI::click(item(page, 1310)));
	// The old window is gone, so the pointer has to be fetched again.
	morph = page.getMorphDlg();
	// Entry 2 is the missing shape; removing it also takes the warning away.
	ASSERT_TRUE(VXUI::selectItem(item(*morph, 1312), 2));
	ASSERT_TRUE(VXUI::click(item(*morph, 1174)));
	EXPECT_EQ(cm->getShapeCount(), 2u);
	EXPECT_FALSE(enabled(*morph, 1174));
	EXPECT_FALSE(shown(*morph, 1367));
}

TEST_F(MeshPagesTest, MorphListInsertAndChangeUseTheChosenPath)
{
	auto* cm = bind(new CPSConstraintMesh);
	const std::string two[2] = {"strip.shape", "other.shape"};
	cm->setShapeList(two, 2);
	// The window is made directly here, without the mesh page around it.
	CEditMorphMeshDlg morph(Node, cm, &Parent, &editor());
	morph.init(&Parent);
	ASSERT_TRUE(VXUI::selectItem(item(morph, 1312), 1));
	VXUI::scriptFileDialog(Strip);
	// Insert puts the new shape at the selected position: strip, other becomes strip, the chosen
	// path, other, and the new entry 1 is selected.
	ASSERT_TRUE(VXUI::click(item(morph, 1173)));
	ASSERT_EQ(cm->getShapeCount(), 3u);
	EXPECT_EQ(cm->getShape(1), Strip);
	EXPECT_EQ(control(morph, 1312).CurSel, 1);
	EXPECT_TRUE(enabled(morph, 1174));
	VXUI::scriptFileDialog(std::nullopt);
	ASSERT_TRUE(VXUI::click(item(morph, 1172)));
	EXPECT_EQ(cm->getShape(1), Strip);
	ASSERT_TRUE(VXUI::selectItem(item(morph, 1312), 0));
	VXUI::scriptFileDialog((Dir / "other.shape").string());
	// Change replaces the selected entry in place, so the count stays at 3.
	ASSERT_TRUE(VXUI::click(item(morph, 1172)));
	EXPECT_EQ(cm->getShape(0), (Dir / "other.shape").string());
	EXPECT_EQ(cm->getShapeCount(), 3u);
	EXPECT_TRUE(modifiedSinceReset());
}

TEST_F(MeshPagesTest, MorphListLoadsFullPathsAndReportsDamagedFiles)
{
	std::filesystem::create_directories(Dir / "Shapes");
	const std::string good = writeStrip(Dir / "Shapes", "Good.shape");
	const std::string bad = (Dir / "Shapes" / "Bad.shape").string();
	writeText(bad, "not a shape at all");
	auto* cm = bind(new CPSConstraintMesh);
	// The same shape may stand in the list twice.
	const std::string two[2] = {"strip.shape", "strip.shape"};
	cm->setShapeList(two, 2);
	CEditMorphMeshDlg morph(Node, cm, &Parent, &editor());
	morph.init(&Parent);
	VXUI::scriptFileDialog(good);
	ASSERT_TRUE(VXUI::click(item(morph, 1313)));
	// New shapes go to the end of the list, so the last entry is the one just added.
	const std::string listed = control(morph, 1312).Items.back();
	EXPECT_EQ(listed.rfind(good + " (", 0), 0u) << listed;
	EXPECT_NE(listed.find(" vertices)"), std::string::npos) << listed;
	EXPECT_FALSE(shown(morph, 1367));
	// This file exists but holds plain text; it is reported with the same words as a file that is
	// missing.
	VXUI::scriptFileDialog(bad);
	ASSERT_TRUE(VXUI::click(item(morph, 1313)));
	EXPECT_EQ(control(morph, 1312).Items.back(), bad + " (Shape not loaded)");
	EXPECT_TRUE(shown(morph, 1367));
}

// ---------------------------------------------------------------------------------------------
// Constraint mesh pages

TEST_F(TexturePagesTest, StageModulationBoxesForceTheirOwnStage)
{
	auto* cm = bind(new CPSConstraintMesh);
	// Set before the page is made, so that box 1295 starts out checked for stage 0.
	cm->forceStageModulationByColor(0, true);
	CConstraintMeshDlg page(cm, &Parent);
	page.init(0, 0, &Parent);
	EXPECT_EQ(control(page, 1295).Check, BST_CHECKED);
	EXPECT_EQ(control(page, 1297).Check, BST_UNCHECKED);
	ASSERT_TRUE(VXUI::click(item(page, 1297)));
	// The neighbours are checked too: box 1297 must force stage 2 and leave 0, 1 and 3 as they
	// were.
	EXPECT_TRUE(cm->isStageModulationForced(0));
	EXPECT_FALSE(cm->isStageModulationForced(1));
	EXPECT_TRUE(cm->isStageModulationForced(2));
	EXPECT_FALSE(cm->isStageModulationForced(3));
	ASSERT_TRUE(VXUI::click(item(page, 1295)));
	EXPECT_FALSE(cm->isStageModulationForced(0));
	EXPECT_TRUE(cm->isStageModulationForced(2));
	ASSERT_TRUE(VXUI::click(item(page, 1299)));
	EXPECT_TRUE(cm->isVertexColorLightingForced());
	// Without a node nothing is marked; with one, every change is.
	EXPECT_FALSE(modifiedSinceReset());
	// A second page on the same mesh, this time with a node, so its click must leave the mark that
	// the first page's three clicks did not.
	CConstraintMeshDlg marking(cm, &Parent, Node);
	marking.init(0, 0, &Parent);
	ASSERT_TRUE(VXUI::click(item(marking, 1298)));
	EXPECT_TRUE(cm->isStageModulationForced(3));
	EXPECT_TRUE(modifiedSinceReset());
}

TEST_F(TexturePagesTest, GlobalTextureAnimationShowsAndStoresAStageRecord)
{
	auto* cm = bind(new CPSConstraintMesh);
	CConstraintMeshTexDlg page(cm, &Parent, Node);
	page.init(0, 0, &Parent);
	EXPECT_EQ(control(page, 1307).CurSel, 0);
	// The list of stages is of use only with global animation, so it is disabled until that is
	// chosen.
	EXPECT_FALSE(enabled(page, 1070));
	EXPECT_FALSE(shown(page, 1308));
	EXPECT_FALSE(page.getGlobalTexAnimDlg());

	ASSERT_TRUE(VXUI::selectItem(item(page, 1307), 1));
	EXPECT_EQ(cm->getTexAnimType(), CPSConstraintMesh::GlobalAnim);
	EXPECT_TRUE(modifiedSinceReset());
	EXPECT_TRUE(enabled(page, 1070));
	EXPECT_EQ(control(page, 1070).CurSel, 0);
	EXPECT_TRUE(shown(page, 1308));
	CConstraintMeshGlobalTexAnimDlg* anim = page.getGlobalTexAnimDlg();
	ASSERT_TRUE(anim);
	EXPECT_EQ(anim->getStage(), 0u);
	EXPECT_EQ(text(*anim, 1318), "1");

	// A box typed without Return goes with the next confirmed one; a bad text is refused.
	VXUI::typeText(item(*anim, 1326), "0.25");
	VXUI::typeText(item(*anim, 1323), "oops");
	// Return confirms the boxes together. One bad text stops them all, so the valid 0.25 typed
	// before is not stored yet either.
	VXUI::pressKey(item(*anim, 1323), VK_RETURN);
	EXPECT_EQ(cm->getGlobalTexAnim(0).TranslationStart.x, 0.f);
	VXUI::typeText(item(*anim, 1323), "-2");
	VXUI::typeText(item(*anim, 1313), "3");
	// Now the three typed values go in with one Return: 0.25, -2 and 3. The scale start, which was
	// not touched, keeps its 1.
	VXUI::pressKey(item(*anim, 1313), VK_RETURN);
	const CPSConstraintMesh::CStageTexAnim stored = cm->getGlobalTexAnim(0);
	EXPECT_FLOAT_EQ(stored.TranslationStart.x, 0.25f);
	EXPECT_FLOAT_EQ(stored.ScaleSpeed.y, 3.f);
	EXPECT_FLOAT_EQ(stored.RotationAccel, -2.f);
	EXPECT_FLOAT_EQ(stored.ScaleStart.x, 1.f);
	EXPECT_TRUE(modifiedSinceReset());

	CPSConstraintMesh::CStageTexAnim third;
	third.RotationSpeed = 7.5f;
	// The record is written before stage 3 is selected, so the window has to read it from the mesh
	// when it appears.
	cm->setGlobalTexAnim(3, third);
	ASSERT_TRUE(VXUI::selectItem(item(page, 1070), 3));
	// Fetched again after the stage changed, as the page may have made a new window for it.
	anim = page.getGlobalTexAnimDlg();
	ASSERT_TRUE(anim);
	EXPECT_EQ(anim->getStage(), 3u);
	// Shown without padding, 7.5 and 0, unlike the three fixed decimals of the multi-texturing
	// window.
	EXPECT_EQ(text(*anim, 1322), "7.5");
	EXPECT_EQ(text(*anim, 1326), "0");

	ASSERT_TRUE(VXUI::click(item(page, 1308)));
	EXPECT_TRUE(cm->getResetAnimTimeOnNewElement());

	// Back to the first entry: the window goes away and the stage list and the box 1308 return to
	// their starting state.
	ASSERT_TRUE(VXUI::selectItem(item(page, 1307), 0));
	EXPECT_EQ(cm->getTexAnimType(), CPSConstraintMesh::NoAnim);
	EXPECT_FALSE(page.getGlobalTexAnimDlg());
	EXPECT_FALSE(enabled(page, 1070));
	EXPECT_FALSE(shown(page, 1308));
}

} // namespace
} // namespace VXMITEST
