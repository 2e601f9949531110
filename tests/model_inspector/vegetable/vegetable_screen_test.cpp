// The vegetable window on screen, as an artist uses it: a value typed in a density field.
#include "tool_screen_fixture.h"

#if VYX_UI_SCREEN
#include "vegetable_dlg.h"
#include "vegetable_pages.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
// Each test starts with one vegetable added through the editor's own button and selected in the
// list, so the density page edits entry 0 and its value field is on screen.
class VegetableScreenTest : public CToolScreenTest
{
protected:
	void SetUp() override
	{
		CToolScreenTest::SetUp();
		// A skip in the base SetUp returns from that function alone, so it is checked again here
		// before Viewer is used.
		if (IsSkipped())
			return;
		Editor = Viewer->_VegetableDlg;
		ASSERT_NE(Editor, nullptr);
		Editor->ShowWindow(SW_SHOW);
		ASSERT_TRUE(VXUI::click(::GetDlgItem(Editor->m_hWnd, 1238)));
		ASSERT_TRUE(VXUI::selectItem(::GetDlgItem(Editor->m_hWnd, 1200), 0));
		ASSERT_TRUE(waitFor([&] { return mapped(absField()); }));
	}
	HWND absField() const { return ::GetDlgItem(Editor->getDensityPage()->densityEditor()->absEditor()->m_hWnd, 1054); }
	GtkTextView* view() const { return GTK_TEXT_VIEW(gtk_bin_get_child(widget<GtkBin>(absField()))); }
	// Ten rounds of dispatching and pumping with 10 ms sleeps between them, at least 100 ms in
	// all, so that work GTK defers to idle handlers and timers is done before the next key or
	// check.
	void settle()
	{
		for (int i = 0; i < 10; ++i)
		{
			dispatchAll();
			VXUI::pumpScreen();
			g_usleep(10000);
		}
	}
	std::string shownText() const
	{
		GtkTextBuffer* buffer = gtk_text_view_get_buffer(view());
		GtkTextIter begin, end;
		gtk_text_buffer_get_bounds(buffer, &begin, &end);
		// GTK hands over a newly allocated string, so it is copied and then released with g_free.
		gchar* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
		std::string r = text;
		g_free(text);
		return r;
	}

	CVegetableDlg* Editor = nullptr;
};
} // namespace

// Click in AbsValue, a value and Return: the field shows it from its first line, the vegetable
// takes it.
TEST_F(VegetableScreenTest, AbsValueTypedAndReturnIsShownInItsField)
{
	struct CCase
	{
		std::vector<guint> Keys;
		const char* Shown;
		float Value;
	};
	for (const CCase& c :
	     {CCase{{GDK_KEY_5}, "5", 5.f}, CCase{{GDK_KEY_minus, GDK_KEY_2, GDK_KEY_period, GDK_KEY_5}, "-2.5", -2.5f}})
	{
		SCOPED_TRACE(c.Shown);
		gtk_widget_grab_focus(GTK_WIDGET(view()));
		settle();
		std::vector<guint> keys = c.Keys;
		keys.push_back(GDK_KEY_Return);
		for (guint key : keys)
		{
			// The key goes to the editor's top window, so the focus grabbed above decides which
			// field gets it.
			pressKey(widget<GtkWidget>(Editor->m_hWnd), key);
			settle();
		}
		EXPECT_EQ(shownText(), c.Shown);
		GdkRectangle shown{};
		gtk_text_view_get_visible_rect(view(), &shown);
		// The visible rectangle is in buffer coordinates: a y above 0 would mean the first line
		// has scrolled out of the field.
		EXPECT_LE(shown.y, 0);
		EXPECT_FLOAT_EQ(Editor->getVegetable(0)->Density.AbsValue, c.Value);
		// The focus elsewhere: in RandValue's field.
		gtk_widget_grab_focus(gtk_bin_get_child(
		    widget<GtkBin>(::GetDlgItem(Editor->getDensityPage()->densityEditor()->randEditor()->m_hWnd, 1054))));
		settle();
	}
	EXPECT_TRUE(Boxes.Calls.empty());
}

#endif
