// Windows that paint themselves, on screen: a top-level dialog's and a page's own drawing shows
// under their controls, and their mouse reaches them. Skipped without a display.
#include "particle_editor_fixture.h"
#include "tool_screen_fixture.h"
#include "widget_fixture.h"

#if VYX_UI_SCREEN
#include <array>
#include <cstdlib>
#include <memory>

#include "color_edit.h"
#include "color_windows.h"
#include "direction_attr.h"
#include "light_group_factor.h"
#include "texture_chooser.h"
#include "vyx/3d/texture_mem.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CVector;

namespace
{
// A picture of a widget as the screen draws it.
struct CPicture
{
	int Width = 0, Height = 0;
	std::vector<unsigned char> Pixels; // blue, green, red, alpha
	explicit CPicture(GtkWidget* w)
	{
		// A size the screen asked for and has not given yet is given first: a widget is drawn once placed.
		gtk_container_check_resize(GTK_CONTAINER(gtk_widget_get_toplevel(w)));
		Width = gtk_widget_get_allocated_width(w);
		Height = gtk_widget_get_allocated_height(w);
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
		cairo_t* cr = cairo_create(surface);
		gtk_widget_draw(w, cr);
		cairo_destroy(cr);
		cairo_surface_flush(surface);
		const int stride = cairo_image_surface_get_stride(surface);
		const unsigned char* data = cairo_image_surface_get_data(surface);
		Pixels.assign(data, data + size_t(stride) * size_t(Height));
		Stride = stride;
		cairo_surface_destroy(surface);
	}
	// Red, green, blue at a point.
	std::array<int, 3> at(int x, int y) const
	{
		const unsigned char* p = Pixels.data() + size_t(y) * size_t(Stride) + size_t(x) * 4;
		return {p[2], p[1], p[0]};
	}
	// The points of a rectangle of that colour, each channel within tolerance of it.
	int count(int left, int top, int right, int bottom, std::array<int, 3> colour, int tolerance = 0) const
	{
		int n = 0;
		for (int y = top; y < bottom && y < Height; ++y)
			for (int x = left; x < right && x < Width; ++x)
			{
				const std::array<int, 3> c = at(x, y);
				bool near = true;
				for (size_t k = 0; k < 3; ++k)
					near = near && std::abs(c[k] - colour[k]) <= tolerance;
				n += near ? 1 : 0;
			}
		return n;
	}
	int Stride = 0;
};

// The place of a top-level dialog's drawing and controls: under its caption and menu bar when the
// screen draws them.
GtkWidget* placeOf(GtkWidget* shell)
{
	GtkWidget* content = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(shell))));
	if (!GTK_IS_BOX(content))
		return content;
	GList* children = gtk_container_get_children(GTK_CONTAINER(content));
	GtkWidget* place = children ? GTK_WIDGET(g_list_last(children)->data) : nullptr;
	g_list_free(children);
	return place;
}

class PaintedScreenTest : public CScreenTestOf<CParticleEditorTest>
{
protected:
	void SetUp() override
	{
		CScreenTestOf<CParticleEditorTest>::SetUp();
		if (IsSkipped())
			return;
		ASSERT_TRUE(Parent.Create(1006, nullptr));
		Parent.ShowWindow(SW_SHOW);
	}
	void TearDown() override
	{
		if (Parent.m_hWnd)
			Parent.DestroyWindow();
		CScreenTestOf<CParticleEditorTest>::TearDown();
	}
	// The widget of a window once it shows, the screen settled.
	GtkWidget* shown(HWND hwnd)
	{
		EXPECT_TRUE(waitFor([&] { return mapped(hwnd); }));
		for (int i = 0; i < 5; ++i)
		{
			dispatchAll();
			VXUI::pumpScreen();
		}
		return widget<GtkWidget>(hwnd);
	}
	CDialog Parent;
};

class CNotify : public IPopupNotify
{
public:
	void childPopupClosed(CWnd*) override {}
};
} // namespace

// The Direction window's two squares and the red line of its direction; a press in the left
// square sets X and Z there.
TEST_F(PaintedScreenTest, TheDirectionWindowDrawsItsSquaresAndTakesThePointer)
{
	CValueWrapper<CVector> direction(CVector(0.6f, 0, 0.8f));
	CNotify notify;
	CDirectionEdit edit(&direction);
	edit.init(&notify, &Parent);
	GtkWidget* shell = shown(edit.m_hWnd);
	ASSERT_TRUE(shell);
	GtkWidget* place = placeOf(shell);
	ASSERT_TRUE(place && gtk_widget_get_window(place));
	const CPicture before(place);
	const std::array<int, 3> white{255, 255, 255}, red{255, 0, 0};
	// The squares at (10, 10) and (10, 150), 120 wide, white but for their axes and line.
	EXPECT_GT(before.count(12, 12, 128, 128, white), 100 * 100);
	EXPECT_GT(before.count(12, 152, 128, 268, white), 100 * 100);
	EXPECT_EQ(before.count(0, 0, 8, 8, white), 0);
	// The line from the left square's middle towards (0.6, 0.8): above and right of it (its
	// edges blended with the white beside it).
	EXPECT_GT(before.count(72, 20, 110, 68, red, 96), 20);
	EXPECT_EQ(before.count(12, 72, 68, 128, red, 96), 0);

	// A press at the left square's lower left: X and Z both below 0.
	clickAt(gtk_widget_get_window(place), 30, 110);
	EXPECT_TRUE(waitFor([&] { return direction.Value.x < -0.5f && direction.Value.z < -0.5f; }))
	    << direction.Value.x << ", " << direction.Value.z;
	EXPECT_NEAR(direction.Value.norm(), 1.f, 1e-4f);
	ASSERT_TRUE(waitFor([&] { return CPicture(place).count(12, 72, 68, 128, red, 96) > 20; }));
	edit.DestroyWindow();
}

// The texture chooser's preview at (10, 10), 25 wide, in the texture's own colours (a red
// texture shows red); none without a texture.
TEST_F(PaintedScreenTest, TheTextureChooserShowsItsPreview)
{
	class CHeld : public IPSWrapperTexture
	{
	public:
		VXMISC::CSmartPtr<VX3D::ITexture> Texture;
		VX3D::ITexture* get() override { return Texture; }
		void set(VX3D::ITexture* t) override { Texture = t; }
	} held;
	auto* bytes = new VXMISC::uint8[4 * 8 * 8];
	for (int k = 0; k < 64; ++k)
	{
		bytes[4 * k] = 200;
		bytes[4 * k + 1] = 40;
		bytes[4 * k + 2] = 30;
		bytes[4 * k + 3] = 255;
	}
	held.Texture = new VX3D::CTextureMem(bytes, 4 * 8 * 8, true, false, 8, 8);
	for (bool texture : {true, false})
	{
		SCOPED_TRACE(texture ? "a texture" : "none");
		if (!texture)
			held.Texture = nullptr;
		CTextureChooser chooser;
		chooser.setWrapper(&held);
		chooser.init(0, 0, &Parent);
		GtkWidget* place = shown(chooser.m_hWnd);
		ASSERT_TRUE(place);
		const CPicture picture(place);
		const int filled = picture.count(10, 10, 35, 35, {200, 40, 30}, 8);
		if (texture)
			EXPECT_EQ(filled, 25 * 25);
		else
			EXPECT_EQ(filled, 0);
		chooser.DestroyWindow();
	}
}

// A light group's colours show in swatches framed as the other colour swatches of the viewer (the
// background colour's): a colour of the dialog's own still shows where its swatch lies.
TEST_F(PaintedScreenTest, LightGroupSwatchesAreFramedAsTheOtherColourSwatches)
{
	CWnd& lights = *Viewer->_LightGroupDlg;
	lights.ShowWindow(SW_SHOW);
	GtkWidget* shell = shown(lights.m_hWnd);
	ASSERT_TRUE(shell);
	// The window's colour at its bottom left corner, clear of its controls.
	const CPicture window(shell);
	const std::array<int, 3> own = window.at(2, window.Height - 3);
	const COLORREF colour = RGB(own[0], own[1], own[2]);
	// Colour A of the first group and the background both that colour.
	HWND swatch = ::GetDlgItem(lights.m_hWnd, 1402);
	VXUI::scriptColourDialog(colour);
	ASSERT_TRUE(VXUI::click(swatch));
	CWnd& background = *Viewer->_ChooseBGColorDlg;
	background.ShowWindow(SW_SHOW);
	HWND editor = Viewer->_ChooseBGColorDlg->getEditor()->m_hWnd;
	VXUI::scriptColourDialog(colour);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(editor, 1089)));
	HWND other = ::GetDlgItem(editor, 1087);
	ASSERT_TRUE(shown(background.m_hWnd));
	GtkWidget* light = shown(swatch);
	GtkWidget* framed = shown(other);
	ASSERT_TRUE(light && framed);
	auto centre = [](GtkWidget* w)
	{
		const CPicture p(w);
		return p.at(p.Width / 2, p.Height / 2);
	};
	ASSERT_TRUE(waitFor([&] { return centre(light) == own && centre(framed) == own; }))
	    << centre(light)[0] << " " << centre(framed)[0] << " for " << own[0];
	// Along each edge, inward to the middle: the same frame, then the colour.
	const CPicture a(light), b(framed);
	for (int in = 0; in < 4; ++in)
	{
		SCOPED_TRACE(in);
		EXPECT_EQ(a.at(in, a.Height / 2), b.at(in, b.Height / 2));
		EXPECT_EQ(a.at(a.Width - 1 - in, a.Height / 2), b.at(b.Width - 1 - in, b.Height / 2));
		EXPECT_EQ(a.at(a.Width / 2, in), b.at(b.Width / 2, in));
		EXPECT_EQ(a.at(a.Width / 2, a.Height - 1 - in), b.at(b.Width / 2, b.Height - 1 - in));
	}
	EXPECT_NE(a.at(1, a.Height / 2), own) << "the swatch has no frame of another colour";
	background.ShowWindow(SW_HIDE);
	lights.ShowWindow(SW_HIDE);
}

#endif
