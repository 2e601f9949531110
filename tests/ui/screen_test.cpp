// The screen face: a dialog's controls as GTK widgets, both ways through the model; message
// boxes and file dialogs answered on screen. Skipped without a display.
#include "ui_fixture.h"

#if VYX_UI_SCREEN
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <tuple>

#include "screen_keyboard.h"
#include "test_support.h"
#include "win/message_box.h"

#if VYX_UI_XTEST
#include <gdk/gdkx.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

using namespace UITEST;
using namespace VXUI;

namespace
{

class ScreenTest : public UiTest
{
protected:
	void SetUp() override
	{
		const char* display = std::getenv("DISPLAY");
		if (!display || !*display)
			GTEST_SKIP() << "no display";
		// The file chooser's settings in memory, not in the user's.
		setenv("GSETTINGS_BACKEND", "memory", 0);
		UiTest::SetUp();
		_Boxes = VXWIN::setMessageBoxHandler(nullptr);
		if (!openScreen())
			GTEST_SKIP() << "the screen face does not open on this display";
	}
	void TearDown() override
	{
		setWorkAreaLimit(std::nullopt);
		if (screenOpen())
			closeScreen();
		VXWIN::setMessageBoxHandler(_Boxes);
		UiTest::TearDown();
	}
	HWND openControls()
	{
		HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_recording, 0);
		ShowWindow(dlg, SW_SHOW);
		pumpScreen();
		received().clear();
		return dlg;
	}
	// A chooser's owner on a screen of the area, near its lower right corner.
	HWND openOwnerOnScreen(const RECT& area)
	{
		setWorkAreaLimit(area);
		HWND owner = openControls();
		MoveWindow(owner, area.right - 400, area.bottom - 300, 300, 200, TRUE);
		pumpScreen();
		return owner;
	}
	template <typename T> static T* widget(HWND hwnd) { return reinterpret_cast<T*>(screenWidget(hwnd)); }
	// The first top-level GTK window of this type, once one shows (a nested loop's).
	static GtkWidget* findTop(GType type)
	{
		GList* tops = gtk_window_list_toplevels();
		GtkWidget* found = nullptr;
		for (GList* l = tops; l && !found; l = l->next)
			if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
				found = GTK_WIDGET(l->data);
		g_list_free(tops);
		return found;
	}
	// Runs act on the first window of the type as soon as it shows, from within its own loop.
	struct CAnswer
	{
		GType Type;
		std::function<void(GtkWidget*)> Act;
		bool Done = false;
	};
	static gboolean answerWhenShown(gpointer data)
	{
		auto* a = static_cast<CAnswer*>(data);
		if (GtkWidget* w = findTop(a->Type))
		{
			a->Act(w);
			a->Done = true;
			return G_SOURCE_REMOVE;
		}
		return G_SOURCE_CONTINUE;
	}

	// A file or folder chooser opened for the owner, looked at once it has kept its place for a
	// while (or after some seconds), then cancelled: its frame's rectangle then, and the least size
	// the toolkit gives it.
	struct CChooserShown
	{
		GdkRectangle Shown{}, Least{};
		GtkWidget* Chooser = nullptr;
		int Polls = 0, Still = 0;
		bool Done = false;
	};
	static gboolean watchChooser(gpointer data)
	{
		auto* c = static_cast<CChooserShown*>(data);
		GdkWindow* window = gtk_widget_get_window(c->Chooser);
		if (window && gtk_widget_get_mapped(c->Chooser))
		{
			GdkRectangle r{};
			gdk_window_get_frame_extents(window, &r);
			const bool same =
			    r.x == c->Shown.x && r.y == c->Shown.y && r.width == c->Shown.width && r.height == c->Shown.height;
			c->Still = same ? c->Still + 1 : 0;
			c->Shown = r;
			GtkRequisition least{};
			gtk_widget_get_preferred_size(c->Chooser, &least, nullptr);
			c->Least = {0, 0, least.width, least.height};
		}
		if (c->Still < 20 && ++c->Polls < 500)
			return G_SOURCE_CONTINUE;
		gtk_dialog_response(GTK_DIALOG(c->Chooser), GTK_RESPONSE_CANCEL);
		return G_SOURCE_REMOVE;
	}
	static CChooserShown openChooser(HWND owner, bool folder)
	{
		CChooserShown watch;
		CAnswer answer{GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* w)
		               {
			               watch.Chooser = w;
			               g_timeout_add(10, &watchChooser, &watch);
		               }};
		g_timeout_add(10, &answerWhenShown, &answer);
		if (folder)
		{
			BROWSEINFOA bi{};
			bi.hwndOwner = owner;
			bi.lpszTitle = "Choose";
			EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
		}
		else
		{
			char buffer[260] = "";
			OPENFILENAMEA ofn{};
			ofn.lStructSize = sizeof(ofn);
			ofn.hwndOwner = owner;
			ofn.lpstrFile = buffer;
			ofn.nMaxFile = sizeof(buffer);
			EXPECT_FALSE(GetOpenFileNameA(&ofn));
		}
		watch.Done = answer.Done;
		return watch;
	}

	// A chooser as it opens on a screen of a person's size: no larger than two thirds of it each way
	// (where it needs no more), inside it (where it can be that small), over its owner's middle.
	static void expectFitted(const CChooserShown& chooser, const RECT& area, HWND owner)
	{
		const GdkRectangle& shown = chooser.Shown;
		const LONG wide = area.right - area.left, tall = area.bottom - area.top;
		EXPECT_GT(shown.width, 0);
		EXPECT_LE(shown.width, std::max<LONG>(2 * wide / 3, chooser.Least.width));
		EXPECT_LE(shown.height, std::max<LONG>(2 * tall / 3, chooser.Least.height));
		// Inside the screen, where the toolkit can make it that small.
		EXPECT_GE(shown.x, area.left);
		EXPECT_GE(shown.y, area.top);
		if (chooser.Least.width <= wide)
		{
			EXPECT_LE(shown.x + shown.width, area.right);
		}
		if (chooser.Least.height <= tall)
		{
			EXPECT_LE(shown.y + shown.height, area.bottom);
		}
		// Over its owner: across its middle, as near the owner's middle as the screen allows.
		GdkRectangle o{};
		gdk_window_get_frame_extents(gtk_widget_get_window(widget<GtkWidget>(owner)), &o);
		const int middleX = o.x + o.width / 2, middleY = o.y + o.height / 2;
		EXPECT_TRUE(shown.x <= middleX && middleX <= shown.x + shown.width && shown.y <= middleY &&
		            middleY <= shown.y + shown.height)
		    << "(" << shown.x << ", " << shown.y << ", " << shown.width << " x " << shown.height
		    << ") is not over its owner's middle (" << middleX << ", " << middleY << ")";
	}

	// A chooser accepted once it has read its folder, as a user clicks its button.
	static void acceptLater(GtkWidget* chooser)
	{
		g_timeout_add(
		    300,
		    [](gpointer w) -> gboolean
		    {
			    gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
			    return G_SOURCE_REMOVE;
		    },
		    chooser);
	}

private:
	VXWIN::IMessageBoxHandler* _Boxes = nullptr;
};

std::vector<WORD> commandCodesOf(int id)
{
	std::vector<WORD> r;
	for (const CReceived& m : receivedOf(WM_COMMAND))
		if (LOWORD(m.W) == id)
			r.push_back(HIWORD(m.W));
	return r;
}

} // namespace

TEST_F(ScreenTest, DialogControlsAreTheirKindsAtTheirPlaces)
{
	HWND dlg = openControls();
	GtkWidget* shell = widget<GtkWidget>(dlg);
	ASSERT_TRUE(shell && GTK_IS_WINDOW(shell));
	EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shell)), "Controls");
	struct CCase
	{
		int Id;
		GType Type;
	};
	for (const CCase& c : {CCase{10, GTK_TYPE_CHECK_BUTTON}, CCase{20, GTK_TYPE_RADIO_BUTTON},
	                       CCase{30, GTK_TYPE_SCROLLED_WINDOW}, CCase{32, GTK_TYPE_COMBO_BOX_TEXT},
	                       CCase{33, GTK_TYPE_NOTEBOOK}, CCase{34, GTK_TYPE_SCALE}, CCase{35, GTK_TYPE_PROGRESS_BAR},
	                       CCase{36, GTK_TYPE_SCROLLED_WINDOW}, CCase{24, GTK_TYPE_ENTRY}, CCase{37, GTK_TYPE_BUTTON}})
	{
		SCOPED_TRACE(c.Id);
		GtkWidget* w = widget<GtkWidget>(GetDlgItem(dlg, c.Id));
		ASSERT_NE(w, nullptr);
		EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(w, c.Type));
	}
	// Hidden and disabled as the model has them.
	EXPECT_FALSE(gtk_widget_get_visible(widget<GtkWidget>(GetDlgItem(dlg, 37))));
	EXPECT_FALSE(gtk_widget_get_sensitive(widget<GtkWidget>(GetDlgItem(dlg, 38))));
	// Placed in pixels, as the model's rectangles.
	RECT r{};
	GetWindowRect(GetDlgItem(dlg, 35), &r);
	int width = 0, height = 0;
	gtk_widget_get_size_request(widget<GtkWidget>(GetDlgItem(dlg, 35)), &width, &height);
	EXPECT_EQ(width, r.right - r.left);
	EXPECT_EQ(height, r.bottom - r.top);
	EXPECT_EQ(width, dialogUnitsToPixelsX(10));
	// A control of a text is at least as wide as its text in the screen's font: the 10-unit check
	// boxes and radio buttons and the push buttons grow to theirs.
	for (int id : {10, 11, 20, 23, 38})
	{
		GetWindowRect(GetDlgItem(dlg, id), &r);
		int least = 0, natural = 0;
		gtk_widget_get_preferred_width(widget<GtkWidget>(GetDlgItem(dlg, id)), &least, &natural);
		EXPECT_GE(r.right - r.left, natural) << id;
	}
	// An edit box is no wider than its place, however narrow: GTK's own minimum would spread it
	// over the controls beside it.
	GtkWidget* entry = widget<GtkWidget>(GetDlgItem(dlg, 24));
	GetWindowRect(GetDlgItem(dlg, 24), &r);
	int least = 0, natural = 0;
	gtk_widget_get_preferred_width(entry, &least, &natural);
	EXPECT_LE(least, r.right - r.left);
	// A drop-down list's template height is that of its list dropped: closed, it takes one line,
	// not the place of the controls below it.
	GetWindowRect(GetDlgItem(dlg, 32), &r);
	ASSERT_EQ(r.bottom - r.top, dialogUnitsToPixelsY(60));
	gtk_widget_get_size_request(widget<GtkWidget>(GetDlgItem(dlg, 32)), &width, &height);
	EXPECT_EQ(width, r.right - r.left);
	EXPECT_EQ(height, dialogUnitsToPixelsY(12));
	// The multi-line edit is a text view; the radio buttons are GTK groups as the WS_GROUP marks
	// make them.
	EXPECT_TRUE(GTK_IS_TEXT_VIEW(gtk_bin_get_child(widget<GtkBin>(GetDlgItem(dlg, 36)))));
	GSList* group = gtk_radio_button_get_group(widget<GtkRadioButton>(GetDlgItem(dlg, 20)));
	for (int id : {21, 22})
		EXPECT_NE(g_slist_find(group, widget<GtkWidget>(GetDlgItem(dlg, id))), nullptr) << id;
	EXPECT_EQ(g_slist_find(group, widget<GtkWidget>(GetDlgItem(dlg, 23))), nullptr);
	DestroyWindow(dlg);
	pumpScreen();
	EXPECT_EQ(screenWidget(dlg), nullptr);
}

// Texts longer than their places (a long path in a drop-down list, a static text and a group box's
// text) leave the window and the controls at their places' sizes: the list and the group box end
// their texts in "...", the static text breaks its text over its lines and cuts those its place has
// no room for, as the system shows it.
TEST_F(ScreenTest, LongTextsKeepTheWindowAndTheirControlsAtTheirSizes)
{
	HWND dlg = openControls();
	GtkWidget* shell = widget<GtkWidget>(dlg);
	ASSERT_NE(shell, nullptr);
	auto settle = [&](HWND hwnd)
	{
		for (int i = 0; i < 200; ++i)
		{
			GtkWidget* w = widget<GtkWidget>(hwnd);
			if (w && gtk_widget_get_mapped(w) && gtk_widget_get_allocated_width(w) > 1)
				break;
			pumpScreen();
			g_usleep(5000);
		}
		for (int i = 0; i < 10; ++i)
		{
			pumpScreen();
			g_usleep(5000);
		}
	};
	// The list's place as it shows a short text.
	SendDlgItemMessageA(dlg, 32, CB_ADDSTRING, 0, LPARAM("a"));
	SendDlgItemMessageA(dlg, 32, CB_SETCURSEL, 0, 0);
	settle(dlg);
	GtkWidget* list = widget<GtkWidget>(GetDlgItem(dlg, 32));
	const int width = gtk_widget_get_allocated_width(shell), height = gtk_widget_get_allocated_height(shell),
	          listWidth = gtk_widget_get_allocated_width(list);
	std::string path;
	while (path.size() < 200)
		path += "a_long_folder_name_" + std::to_string(path.size()) + "/";
	path += "model.shape";
	SendDlgItemMessageA(dlg, 32, CB_RESETCONTENT, 0, 0);
	SendDlgItemMessageA(dlg, 32, CB_ADDSTRING, 0, LPARAM(path.c_str()));
	SendDlgItemMessageA(dlg, 32, CB_SETCURSEL, 0, 0);
	HWND label = CreateWindowExA(0, "static", path.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 20, 100, 90, 26, dlg, 50,
	                             Module, nullptr);
	ASSERT_NE(label, nullptr);
	HWND group = CreateWindowExA(0, "button", path.c_str(), WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 20, 140, 90, 40, dlg,
	                             51, Module, nullptr);
	ASSERT_NE(group, nullptr);
	settle(label);
	settle(group);
	GtkWidget* text = widget<GtkWidget>(label);
	ASSERT_TRUE(text && GTK_IS_LABEL(text));
	EXPECT_EQ(gtk_widget_get_allocated_width(shell), width);
	EXPECT_EQ(gtk_widget_get_allocated_height(shell), height);
	EXPECT_EQ(gtk_widget_get_allocated_width(list), listWidth);
	EXPECT_EQ(gtk_widget_get_allocated_width(text), 90);
	EXPECT_EQ(gtk_widget_get_allocated_height(text), 26);
	EXPECT_EQ(gtk_widget_get_allocated_width(widget<GtkWidget>(group)), 90);
	// The static text's lines start with the path and break it where its place ends.
	PangoLayout* lines = gtk_label_get_layout(GTK_LABEL(text));
	int linesWidth = 0;
	pango_layout_get_pixel_size(lines, &linesWidth, nullptr);
	EXPECT_LE(linesWidth, 90);
	EXPECT_GT(pango_layout_get_line_count(lines), 2);
	DestroyWindow(dlg);
	pumpScreen();
}

// Under a locale that reads right to left, the windows keep the left-to-right layout their
// templates give them: the toolkit mirrors neither their texts nor their scales and scroll bars.
TEST_F(ScreenTest, WindowsStayLeftToRightUnderARightToLeftLocale)
{
	const GtkTextDirection before = gtk_widget_get_default_direction();
	closeScreen();
	gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
	ASSERT_TRUE(openScreen());
	HWND dlg = openControls();
	for (int id : {34, 36, 24})
	{
		GtkWidget* w = widget<GtkWidget>(GetDlgItem(dlg, id));
		ASSERT_NE(w, nullptr) << id;
		EXPECT_EQ(gtk_widget_get_direction(w), GTK_TEXT_DIR_LTR) << id;
	}
	DestroyWindow(dlg);
	pumpScreen();
	gtk_widget_set_default_direction(before);
}

// Dialog units follow the font the screen draws dialogs in: its letters' average width and its
// line's height, measured when the screen opens, a line taller only where a check box or a
// drop-down list would not fit in the 9 and 12 units the templates give them at the least; closed,
// the model's rule is 6 x 13 again.
// The screen tells the model how many of its pixels a window's pixel covers (2 on a desktop scaled to
// twice the size), for the windows drawn into from outside the toolkit; closed, one.
TEST_F(ScreenTest, TheModelKnowsTheScreensPixelsToAWindowsPixel)
{
	EXPECT_EQ(screenScale(), gdk_window_get_scale_factor(gdk_get_default_root_window()));
	closeScreen();
	EXPECT_EQ(screenScale(), 1);
}

TEST_F(ScreenTest, DialogUnitsAreTheScreenFontsBaseUnits)
{
	GtkWidget* probe = g_object_ref_sink(gtk_label_new(""));
	PangoLayout* layout = gtk_widget_create_pango_layout(probe, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
	int width = 0, height = 0;
	pango_layout_get_pixel_size(layout, &width, &height);
	g_object_unref(layout);
	g_object_unref(probe);
	EXPECT_EQ(dialogBaseUnits().X, (width / 26 + 1) / 2);
	// The heights the toolkit gives a check box, a drop-down list, an entry chosen, and a radio
	// button's circle, of no size asked: 9 units hold the box and leave a pixel past the circle.
	auto natural = [](GtkWidget* w)
	{
		g_object_ref_sink(w);
		gtk_widget_show_all(w);
		int least = 0, height = 0;
		gtk_widget_get_preferred_height(w, &least, &height);
		g_object_unref(w);
		return height;
	};
	GtkWidget* combo = gtk_combo_box_text_new();
	gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "Ag");
	gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
	const int check =
	              std::max(natural(gtk_check_button_new_with_label("Ag")), natural(gtk_radio_button_new(nullptr)) + 1),
	          list = natural(combo);
	ASSERT_GT(check, 0);
	ASSERT_GT(list, 0);
	const int line = dialogBaseUnits().Y;
	auto fits = [&](int y) { return 9 * y / 8 >= check && 12 * y / 8 >= list; };
	EXPECT_TRUE(fits(line)) << "a check box of " << check << " or a list of " << list << " pixels in units of " << line;
	EXPECT_TRUE(line == height || (line > height && !fits(line - 1)))
	    << "units of " << line << " for a line of " << height;
	// A dialog opened now is laid out with them.
	HWND dlg = openControls();
	RECT r{};
	GetWindowRect(GetDlgItem(dlg, 35), &r);
	EXPECT_EQ(r.right - r.left, 10 * dialogBaseUnits().X / 4);
	DestroyWindow(dlg);
	closeScreen();
	EXPECT_EQ(dialogBaseUnits().X, 6);
	EXPECT_EQ(dialogBaseUnits().Y, 13);
	ASSERT_TRUE(openScreen());
}

// A popup window with an owner (a tool window of the viewer's frame) is a window of its own on
// the screen, not a part drawn inside its owner's.
TEST_F(ScreenTest, AnOwnedPopupIsAWindowOfItsOwn)
{
	HWND owner = openControls();
	HWND owned = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), owner, CALLBACK_recording, 0);
	ASSERT_NE(owned, nullptr);
	ShowWindow(owned, SW_SHOW);
	pumpScreen();
	GtkWidget* shell = widget<GtkWidget>(owned);
	ASSERT_NE(shell, nullptr);
	EXPECT_TRUE(GTK_IS_WINDOW(shell));
	EXPECT_NE(shell, widget<GtkWidget>(owner));
	if (GTK_IS_WINDOW(shell))
	{
		EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(shell)), GTK_WINDOW(widget<GtkWidget>(owner)));
	}
	// Its controls in it.
	GtkWidget* check = widget<GtkWidget>(GetDlgItem(owned, 10));
	ASSERT_NE(check, nullptr);
	EXPECT_EQ(gtk_widget_get_toplevel(check), shell);
	// Hidden, it goes from the screen; its owner stays.
	ShowWindow(owned, SW_HIDE);
	pumpScreen();
	EXPECT_EQ(screenWidget(owned), nullptr);
	EXPECT_TRUE(GTK_IS_WINDOW(widget<GtkWidget>(owner)));
	DestroyWindow(owned);
	DestroyWindow(owner);
	pumpScreen();
}

// A message box with an owner opens centred on it, one without in the middle of the screen.
TEST_F(ScreenTest, AMessageBoxOpensCentredOnItsOwner)
{
	HWND owner = openControls();
	SetWindowPos(owner, nullptr, 40, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
	for (int i = 0; i < 20; ++i)
	{
		pumpScreen();
		g_usleep(10000);
	}
	struct CSeen
	{
		int X = -1, Y = -1, Width = 0, Height = 0;
	};
	auto answer = [](gpointer data) -> gboolean
	{
		auto* seen = static_cast<CSeen*>(data);
		GList* tops = gtk_window_list_toplevels();
		for (GList* t = tops; t; t = t->next)
			if (GTK_IS_MESSAGE_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data)))
			{
				GdkRectangle r{};
				gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(t->data)), &r);
				*seen = CSeen{r.x, r.y, r.width, r.height};
				gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_OK);
				g_list_free(tops);
				return G_SOURCE_REMOVE;
			}
		g_list_free(tops);
		return G_SOURCE_CONTINUE;
	};
	GdkRectangle place{};
	gdk_window_get_frame_extents(gtk_widget_get_window(widget<GtkWidget>(owner)), &place);
	CSeen owned;
	g_timeout_add(50, answer, &owned);
	MessageBoxA(owner, "Pool already exists", "error", MB_OK);
	ASSERT_GT(owned.Width, 0);
	EXPECT_NEAR(owned.X + owned.Width / 2, place.x + place.width / 2, 2);
	EXPECT_NEAR(owned.Y + owned.Height / 2, place.y + place.height / 2, 2);

	CSeen alone;
	g_timeout_add(50, answer, &alone);
	MessageBoxA(nullptr, "Alone", "caption", MB_OK);
	ASSERT_GT(alone.Width, 0);
	GdkRectangle area{};
	gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default())
	                             ? gdk_display_get_primary_monitor(gdk_display_get_default())
	                             : gdk_display_get_monitor(gdk_display_get_default(), 0),
	                         &area);
	EXPECT_NEAR(alone.X + alone.Width / 2, area.x + area.width / 2, 2);
	DestroyWindow(owner);
	pumpScreen();
}

namespace
{
// Where a shown window lies on the screen.
GdkRectangle shownPlace(HWND hwnd)
{
	GdkRectangle r{0, 0, 0, 0};
	auto* w = reinterpret_cast<GtkWidget*>(screenWidget(hwnd));
	if (w && gtk_widget_get_window(w))
		gdk_window_get_frame_extents(gtk_widget_get_window(w), &r);
	return r;
}

GdkRectangle workArea()
{
	GdkDisplay* display = gdk_display_get_default();
	GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
	GdkRectangle r{0, 0, 0, 0};
	gdk_monitor_get_workarea(monitor ? monitor : gdk_display_get_monitor(display, 0), &r);
	return r;
}

// The screen pumped until done holds, for two seconds at most.
template <typename F> bool pumpUntil(F done)
{
	pumpScreen();
	for (int i = 0; i < 200 && !done(); ++i)
	{
		g_usleep(10000);
		pumpScreen();
	}
	return done();
}

bool modelAt(HWND hwnd, const GdkRectangle& shown)
{
	RECT r{};
	GetWindowRect(hwnd, &r);
	return shown.width > 0 && r.left == shown.x && r.top == shown.y;
}
} // namespace

// With no window manager: a window opens where its program put it, else beside its owner (centred
// on the screen without one, nor a main window), always inside the screen, and the model learns where it is; an owned
// window shown before its owner is kept above the owner once the owner shows.
TEST_F(ScreenTest, WindowsOpenAtTheirPlaceElseBesideTheirOwner)
{
	const GdkRectangle area = workArea();
	HWND owner = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_recording, 0);
	SetWindowPos(owner, nullptr, area.x + 100, area.y + 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
	ShowWindow(owner, SW_SHOW);
	HWND owned = CreateDialogParamA(Module, MAKEINTRESOURCE(DetachDialog), owner, CALLBACK_recording, 0);
	ShowWindow(owned, SW_SHOW);
	HWND alone = CreateDialogParamA(Module, MAKEINTRESOURCE(DetachDialog), nullptr, CALLBACK_recording, 0);
	ShowWindow(alone, SW_SHOW);
	HWND far = CreateDialogParamA(Module, MAKEINTRESOURCE(DetachDialog), nullptr, CALLBACK_recording, 0);
	SetWindowPos(far, nullptr, area.x + 20000, area.y + 20000, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
	ShowWindow(far, SW_SHOW);
	ASSERT_TRUE(pumpUntil([&] { return modelAt(owned, shownPlace(owned)) && modelAt(alone, shownPlace(alone)); }));

	const GdkRectangle o = shownPlace(owner), d = shownPlace(owned), a = shownPlace(alone), f = shownPlace(far);
	EXPECT_EQ(o.x, area.x + 100);
	EXPECT_EQ(o.y, area.y + 80);
	// On its owner's right, level with it: the screen has room there.
	EXPECT_EQ(d.x, o.x + o.width);
	EXPECT_EQ(d.y, o.y);
	EXPECT_EQ(gtk_window_get_transient_for(widget<GtkWindow>(owned)), widget<GtkWindow>(owner));
	EXPECT_NEAR(a.x + a.width / 2, area.x + area.width / 2, 2);
	EXPECT_NEAR(a.y + a.height / 2, area.y + area.height / 2, 2);
	EXPECT_EQ(f.x + f.width, area.x + area.width);
	EXPECT_EQ(f.y + f.height, area.y + area.height);
	for (HWND w : {owner, owned, alone, far})
		EXPECT_TRUE(modelAt(w, shownPlace(w)));

	// Owned, shown before its owner.
	HWND later = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_recording, 0);
	HWND first = CreateDialogParamA(Module, MAKEINTRESOURCE(DetachDialog), later, CALLBACK_recording, 0);
	ShowWindow(first, SW_SHOW);
	pumpScreen();
	ShowWindow(later, SW_SHOW);
	pumpScreen();
	EXPECT_EQ(gtk_window_get_transient_for(widget<GtkWindow>(first)), widget<GtkWindow>(later));
	for (HWND w : {first, later, far, alone, owned, owner})
		DestroyWindow(w);
	pumpScreen();
}

// A window moved on screen from outside (a user's window manager) has that place in the model, and
// opens there again after it was hidden.
TEST_F(ScreenTest, AWindowMovedOnScreenKeepsThatPlace)
{
	const GdkRectangle area = workArea();
	HWND dlg = openControls();
	ASSERT_TRUE(pumpUntil([&] { return modelAt(dlg, shownPlace(dlg)); }));
	gdk_window_move(gtk_widget_get_window(widget<GtkWidget>(dlg)), area.x + 37, area.y + 41);
	ASSERT_TRUE(pumpUntil(
	    [&]
	    {
		    RECT r{};
		    GetWindowRect(dlg, &r);
		    return r.left == area.x + 37 && r.top == area.y + 41;
	    }));
	ShowWindow(dlg, SW_HIDE);
	pumpScreen();
	ShowWindow(dlg, SW_SHOW);
	pumpScreen();
	const GdkRectangle again = shownPlace(dlg);
	EXPECT_EQ(again.x, area.x + 37);
	EXPECT_EQ(again.y, area.y + 41);
	DestroyWindow(dlg);
	pumpScreen();
}

TEST_F(ScreenTest, WidgetInputGoesThroughTheModel)
{
	HWND dlg = openControls();
	// An edit typed in: the model's text, and the change heard.
	gtk_entry_set_text(widget<GtkEntry>(GetDlgItem(dlg, 24)), "typed");
	EXPECT_EQ(state(GetDlgItem(dlg, 24)).Text, "typed");
	ASSERT_FALSE(commandCodesOf(24).empty());
	EXPECT_EQ(commandCodesOf(24).back(), EN_CHANGE);
	// A multi-line edit's lines, broken as the model breaks them.
	GtkTextBuffer* lines =
	    gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(widget<GtkBin>(GetDlgItem(dlg, 36)))));
	gtk_text_buffer_set_text(lines, "one\ntwo", -1);
	EXPECT_EQ(state(GetDlgItem(dlg, 36)).Text, "one\r\ntwo");
	ASSERT_FALSE(commandCodesOf(36).empty());
	EXPECT_EQ(commandCodesOf(36).back(), EN_CHANGE);
	// A check box clicked.
	gtk_button_clicked(widget<GtkButton>(GetDlgItem(dlg, 10)));
	EXPECT_EQ(IsDlgButtonChecked(dlg, 10), UINT(BST_CHECKED));
	EXPECT_EQ(commandCodesOf(10), std::vector<WORD>{BN_CLICKED});
	// A radio button: the model unchecks its group, and the widgets follow.
	CheckDlgButton(dlg, 20, BST_CHECKED);
	pumpScreen();
	gtk_button_clicked(widget<GtkButton>(GetDlgItem(dlg, 21)));
	pumpScreen();
	EXPECT_EQ(IsDlgButtonChecked(dlg, 20), UINT(BST_UNCHECKED));
	EXPECT_FALSE(gtk_toggle_button_get_active(widget<GtkToggleButton>(GetDlgItem(dlg, 20))));
	EXPECT_TRUE(gtk_toggle_button_get_active(widget<GtkToggleButton>(GetDlgItem(dlg, 21))));
	EXPECT_EQ(commandCodesOf(20), std::vector<WORD>{});
	// None checked in the model: none shows checked, though GTK keeps one of a group on.
	CheckDlgButton(dlg, 21, BST_UNCHECKED);
	pumpScreen();
	for (int id : {20, 21, 22})
		EXPECT_FALSE(gtk_toggle_button_get_active(widget<GtkToggleButton>(GetDlgItem(dlg, id)))) << id;
	// A combo box's item picked.
	SendDlgItemMessageA(dlg, 32, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
	SendDlgItemMessageA(dlg, 32, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second"));
	pumpScreen();
	gtk_combo_box_set_active(widget<GtkComboBox>(GetDlgItem(dlg, 32)), 1);
	EXPECT_EQ(SendDlgItemMessageA(dlg, 32, CB_GETCURSEL, 0, 0), 1);
	EXPECT_EQ(commandCodesOf(32), std::vector<WORD>{CBN_SELCHANGE});
	// A trackbar dragged.
	SendDlgItemMessageA(dlg, 34, TBM_SETRANGE, TRUE, MAKELPARAM(0, 50));
	pumpScreen();
	gtk_range_set_value(widget<GtkRange>(GetDlgItem(dlg, 34)), 20);
	EXPECT_EQ(SendDlgItemMessageA(dlg, 34, TBM_GETPOS, 0, 0), 20);
	// Setting a widget from the model is no user's input: nothing is heard.
	received().clear();
	SetDlgItemTextA(dlg, 24, "set");
	SetDlgItemTextA(dlg, 36, "a\r\nb");
	SendDlgItemMessageA(dlg, 32, CB_SETCURSEL, 0, 0);
	pumpScreen();
	EXPECT_STREQ(gtk_entry_get_text(widget<GtkEntry>(GetDlgItem(dlg, 24))), "set");
	GtkTextIter begin, end;
	gtk_text_buffer_get_bounds(lines, &begin, &end);
	gchar* shown = gtk_text_buffer_get_text(lines, &begin, &end, FALSE);
	EXPECT_STREQ(shown, "a\nb");
	g_free(shown);
	EXPECT_EQ(gtk_combo_box_get_active(widget<GtkComboBox>(GetDlgItem(dlg, 32))), 0);
	EXPECT_TRUE(receivedOf(WM_COMMAND).empty());
	DestroyWindow(dlg);
}

TEST_F(ScreenTest, ModelChangesShowInTheWidgets)
{
	HWND dlg = openControls();
	HWND list = GetDlgItem(dlg, 31);
	SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
	SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
	SendMessageA(list, LB_SETCURSEL, 1, 0);
	SendDlgItemMessageA(dlg, 35, PBM_SETPOS, 50, 0);
	EnableWindow(GetDlgItem(dlg, 10), FALSE);
	ShowWindow(GetDlgItem(dlg, 37), SW_SHOW);
	SetWindowTextA(dlg, "Renamed");
	pumpScreen();
	GtkWidget* scrolled = widget<GtkWidget>(list);
	GtkTreeView* tree = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(scrolled)));
	GtkTreeModel* model = gtk_tree_view_get_model(tree);
	EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 2);
	GtkTreeIter iter;
	ASSERT_TRUE(gtk_tree_selection_get_selected(gtk_tree_view_get_selection(tree), nullptr, &iter));
	gchar* text = nullptr;
	gtk_tree_model_get(model, &iter, 0, &text, -1);
	EXPECT_STREQ(text, "b");
	g_free(text);
	EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(widget<GtkProgressBar>(GetDlgItem(dlg, 35))), 0.5);
	EXPECT_FALSE(gtk_widget_get_sensitive(widget<GtkWidget>(GetDlgItem(dlg, 10))));
	EXPECT_TRUE(gtk_widget_get_visible(widget<GtkWidget>(GetDlgItem(dlg, 37))));
	EXPECT_STREQ(gtk_window_get_title(widget<GtkWindow>(dlg)), "Renamed");
	// Picked in the GTK list: the model's selection.
	gtk_tree_selection_select_path(gtk_tree_view_get_selection(tree), gtk_tree_path_new_first());
	EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
	// Hidden in the model: its GTK window goes.
	ShowWindow(dlg, SW_HIDE);
	pumpScreen();
	EXPECT_EQ(screenWidget(dlg), nullptr);
	DestroyWindow(dlg);
}

// A host colour swatch is a colour button showing the swatch's colour, its own swatch kept (no
// text is put in its place), and a colour set by the program shows.
TEST_F(ScreenTest, ColourSwatchShowsItsColour)
{
	HWND dlg = openControls();
	HWND page = CreateDialogParamA(Module, MAKEINTRESOURCE(HostDialog), dlg, CALLBACK_recording, 0);
	IColorSwatch* swatch = GetIColorSwatch(GetDlgItem(page, 1457), RGB(255, 0, 0), "Ambient");
	ShowWindow(page, SW_SHOW);
	pumpScreen();
	GtkWidget* button = widget<GtkWidget>(GetDlgItem(page, 1457));
	ASSERT_TRUE(button && GTK_IS_COLOR_BUTTON(button));
	EXPECT_FALSE(GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(button))));
	auto shown = [button]
	{
		GdkRGBA c{};
		gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &c);
		return RGB(BYTE(c.red * 255 + 0.5), BYTE(c.green * 255 + 0.5), BYTE(c.blue * 255 + 0.5));
	};
	EXPECT_EQ(shown(), RGB(255, 0, 0));
	swatch->SetColor(RGB(0, 0, 255), FALSE);
	pumpScreen();
	EXPECT_EQ(shown(), RGB(0, 0, 255));
	DestroyWindow(dlg);
}

namespace
{
// A key pressed in a GTK window as the window system delivers it: to the window that has the
// keyboard (wherever an earlier test left the pointer), on to its focus.
void pressOnScreen(GtkWidget* shell, guint keyval, guint modifiers = 0, GdkEventType type = GDK_KEY_PRESS)
{
	GdkDisplay* display = gdk_display_get_default();
	VXTEST::giveKeyboard(shell);
	GdkEvent* event = gdk_event_new(type);
	event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell)));
	event->key.keyval = keyval;
	event->key.state = modifiers;
	event->key.time = GDK_CURRENT_TIME;
	GdkKeymapKey* keys = nullptr;
	gint count = 0;
	if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
		event->key.hardware_keycode = guint16(keys[0].keycode);
	g_free(keys);
	gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
	gtk_main_do_event(event);
	gdk_event_free(event);
	pumpScreen();
}

// A dialog procedure that records what it gets and stays open whatever is pressed.
INT_PTR CALLBACK_staying(HWND h, UINT msg, WPARAM w, LPARAM l)
{
	received().push_back({h, msg, w, l});
	return msg == WM_INITDIALOG;
}

// A dialog of that procedure, shown on screen.
HWND showStaying(HINSTANCE module, int dialog)
{
	HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCE(dialog), nullptr, CALLBACK_staying, 0);
	ShowWindow(dlg, SW_SHOW);
	pumpScreen();
	return dlg;
}

// An edit that takes Return itself, as a typed value box does; it records its keys.
WNDPROC EditBefore = nullptr;
LRESULT returnTakingEdit(HWND h, UINT msg, WPARAM w, LPARAM l)
{
	if (msg == WM_GETDLGCODE)
	{
		const auto* key = reinterpret_cast<const MSG*>(l);
		const LRESULT code = CallWindowProcA(EditBefore, h, msg, w, l);
		return key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN ? code | DLGC_WANTMESSAGE : code;
	}
	if (msg == WM_KEYDOWN)
		received().push_back({h, msg, w, l});
	return CallWindowProcA(EditBefore, h, msg, w, l);
}
} // namespace

// Return and Escape in a dialog's window: the default push button (the focused push button) and
// Cancel, unless the focused control asks for the key.
TEST_F(ScreenTest, ReturnAndEscapeGoToTheDialogsButtons)
{
	HWND detach = showStaying(Module, DetachDialog);
	GtkWidget* shell = widget<GtkWidget>(detach);
	ASSERT_TRUE(shell && gtk_widget_get_window(shell));
	struct CCase
	{
		const char* Name;
		int Focus; // the control with the focus, 0 for none
		guint Key;
		std::vector<int> Commands; // the buttons' commands the dialog hears
	};
	for (const CCase& c :
	     {CCase{"Return in the edit", 1055, GDK_KEY_Return, {IDOK}},
	      CCase{"Enter of the keypad", 1055, GDK_KEY_KP_Enter, {IDOK}},
	      CCase{"Return, no focus", 0, GDK_KEY_Return, {IDOK}},
	      CCase{"Return on a push button", IDCANCEL, GDK_KEY_Return, {IDCANCEL}},
	      CCase{"Escape in the edit", 1055, GDK_KEY_Escape, {IDCANCEL}}, CCase{"another key", 1055, GDK_KEY_a, {}}})
	{
		SCOPED_TRACE(c.Name);
		gtk_window_set_focus(GTK_WINDOW(shell), c.Focus ? widget<GtkWidget>(GetDlgItem(detach, c.Focus)) : nullptr);
		received().clear();
		pressOnScreen(shell, c.Key);
		std::vector<int> heard;
		for (const CReceived& m : receivedOf(WM_COMMAND))
			if (HIWORD(m.W) == BN_CLICKED)
				heard.push_back(LOWORD(m.W));
		EXPECT_EQ(heard, c.Commands);
	}
	// A default button that cannot be clicked: Return does nothing.
	EnableWindow(GetDlgItem(detach, IDOK), FALSE);
	pumpScreen();
	gtk_window_set_focus(GTK_WINDOW(shell), widget<GtkWidget>(GetDlgItem(detach, 1055)));
	received().clear();
	pressOnScreen(shell, GDK_KEY_Return);
	EXPECT_TRUE(receivedOf(WM_COMMAND).empty());
	DestroyWindow(detach);

	// A default button of another number; a check box with the focus stays as it is.
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_staying, 0);
	ShowWindow(dlg, SW_SHOW);
	CreateWindowExA(0, "button", "Apply", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 0, 40, 14, dlg, 70, Module,
	                nullptr);
	HWND edit = GetDlgItem(dlg, 24);
	EditBefore =
	    reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&returnTakingEdit)));
	pumpScreen();
	shell = widget<GtkWidget>(dlg);
	gtk_window_set_focus(GTK_WINDOW(shell), widget<GtkWidget>(GetDlgItem(dlg, 10)));
	received().clear();
	pressOnScreen(shell, GDK_KEY_Return);
	EXPECT_EQ(commandCodesOf(70), std::vector<WORD>{BN_CLICKED});
	EXPECT_EQ(IsDlgButtonChecked(dlg, 10), UINT(BST_UNCHECKED));
	// A multi-line edit that wants Return: a line break in it, and no button.
	GtkWidget* lines = gtk_bin_get_child(widget<GtkBin>(GetDlgItem(dlg, 36)));
	gtk_window_set_focus(GTK_WINDOW(shell), lines);
	received().clear();
	pressOnScreen(shell, GDK_KEY_Return);
	EXPECT_EQ(state(GetDlgItem(dlg, 36)).Text, "\r\n");
	EXPECT_TRUE(commandCodesOf(70).empty());
	// An edit that asks for Return hears its key, and the dialog no button; Escape is still Cancel.
	gtk_window_set_focus(GTK_WINDOW(shell), widget<GtkWidget>(edit));
	received().clear();
	pressOnScreen(shell, GDK_KEY_Return);
	ASSERT_EQ(receivedOf(WM_KEYDOWN).size(), 1u);
	EXPECT_EQ(receivedOf(WM_KEYDOWN)[0].W, WPARAM(VK_RETURN));
	EXPECT_TRUE(commandCodesOf(70).empty());
	pressOnScreen(shell, GDK_KEY_Escape);
	EXPECT_EQ(commandCodesOf(IDCANCEL), std::vector<WORD>{BN_CLICKED});
	DestroyWindow(dlg);
}

// Escape in a message box is its Cancel, or the OK of a box of OK alone; a box that offers no way
// out but its answers (Yes or No; Abort, Retry or Ignore) stays until one is chosen, as the
// system's does, instead of taking Escape for its default answer.
TEST_F(ScreenTest, EscapeInAMessageBoxIsItsCancelOrNothing)
{
	struct CEscape
	{
		VXWIN::sint32 Chosen = 0; // the answer given once the box stayed
		bool Pressed = false, Stayed = false;
	};
	const struct
	{
		VXWIN::uint32 Type;
		VXWIN::sint32 Answer;
		bool Stays;
	} cases[] = {{VXWIN::MbOk, VXWIN::IdOk, false},
	             {VXWIN::MbOkCancel, VXWIN::IdCancel, false},
	             {VXWIN::MbYesNoCancel, VXWIN::IdCancel, false},
	             {VXWIN::MbRetryCancel, VXWIN::IdCancel, false},
	             {VXWIN::MbYesNo, VXWIN::IdNo, true},
	             {VXWIN::MbAbortRetryIgnore | 0x100, VXWIN::IdIgnore, true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Type);
		CEscape escape{c.Answer};
		// Escape once the box shows; the box still there at the next turn of its loop is answered.
		const guint source = g_timeout_add(
		    10,
		    [](gpointer data) -> gboolean
		    {
			    auto* e = static_cast<CEscape*>(data);
			    GtkWidget* box = findTop(GTK_TYPE_MESSAGE_DIALOG);
			    if (!box)
				    return G_SOURCE_CONTINUE;
			    if (!e->Pressed)
			    {
				    pressOnScreen(box, GDK_KEY_Escape);
				    e->Pressed = true;
				    return G_SOURCE_CONTINUE;
			    }
			    e->Stayed = true;
			    gtk_dialog_response(GTK_DIALOG(box), e->Chosen);
			    return G_SOURCE_REMOVE;
		    },
		    &escape);
		EXPECT_EQ(VXWIN::messageBox(nullptr, "Delete it?", "Question", c.Type), c.Answer);
		EXPECT_TRUE(escape.Pressed);
		EXPECT_EQ(escape.Stayed, c.Stays);
		if (!escape.Stayed)
			g_source_remove(source);
	}
}

namespace
{
// An edit that takes Tab as a character, as a text box for code would.
WNDPROC TabEditBefore = nullptr;
LRESULT tabTakingEdit(HWND h, UINT msg, WPARAM w, LPARAM l)
{
	const LRESULT code = CallWindowProcA(TabEditBefore, h, msg, w, l);
	return msg == WM_GETDLGCODE ? code | DLGC_WANTTAB : code;
}
} // namespace

// Tab and Shift+Tab in an edit, single-line or multi-line, move the focus on and leave no tab in
// its text; an edit that asks for Tab keeps it.
TEST_F(ScreenTest, TabInAnEditMovesTheFocus)
{
	HWND dlg = showStaying(Module, ControlsDialog);
	GtkWidget* shell = widget<GtkWidget>(dlg);
	ASSERT_TRUE(shell && gtk_widget_get_window(shell));
	GtkWidget* lines = gtk_bin_get_child(widget<GtkBin>(GetDlgItem(dlg, 36)));
	GtkWidget* entry = widget<GtkWidget>(GetDlgItem(dlg, 24));
	for (const auto& [name, field, id] : {std::tuple{"multi-line", lines, 36}, std::tuple{"single-line", entry, 24}})
		for (const auto& [key, modifiers] :
		     {std::pair{guint(GDK_KEY_Tab), 0u}, std::pair{guint(GDK_KEY_ISO_Left_Tab), guint(GDK_SHIFT_MASK)}})
		{
			SCOPED_TRACE(std::string(name) + (modifiers ? ", Shift+Tab" : ", Tab"));
			SetDlgItemTextA(dlg, id, "1.5");
			pumpScreen();
			gtk_window_set_focus(GTK_WINDOW(shell), field);
			pressOnScreen(shell, key, modifiers);
			EXPECT_EQ(state(GetDlgItem(dlg, id)).Text, "1.5");
			EXPECT_NE(gtk_window_get_focus(GTK_WINDOW(shell)), field);
			EXPECT_NE(GetFocus(), GetDlgItem(dlg, id));
		}
	HWND edit = GetDlgItem(dlg, 36);
	TabEditBefore =
	    reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&tabTakingEdit)));
	SetWindowTextA(edit, "");
	pumpScreen();
	gtk_window_set_focus(GTK_WINDOW(shell), lines);
	pressOnScreen(shell, GDK_KEY_Tab);
	EXPECT_EQ(state(edit).Text, "\t");
	EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(shell)), lines);
	DestroyWindow(dlg);
}

// A key typed over an edit's selection replaces it in one change, as a Windows edit tells it: a
// value read on each change never sees the empty text between (an empty number is refused).
// An owner-drawn list and button are reached by Tab, show the focus and take the keys their
// system controls take: the arrows and paging keys choose a list's item, Space presses a button.
TEST_F(ScreenTest, OwnerDrawnControlsTakeTheFocusAndTheKeys)
{
	HWND dlg = showStaying(Module, ControlsDialog);
	GtkWidget* shell = widget<GtkWidget>(dlg);
	ASSERT_TRUE(shell && gtk_widget_get_window(shell));
	HWND list = CreateWindowExA(0, "listbox", "",
	                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY,
	                            0, 0, 60, 40, dlg, 62, Module, nullptr);
	HWND button = CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 70, 0, 40, 40,
	                              dlg, 61, Module, nullptr);
	for (const char* item : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
		SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
	SendMessageA(list, LB_SETCURSEL, 0, 0);
	pumpScreen();
	for (int i = 0; i < 200 && gtk_widget_get_allocated_width(widget<GtkWidget>(list)) != 60; ++i)
	{
		g_usleep(10000);
		pumpScreen();
	}
	// Side by side, each the other's neighbour for Tab and Shift+Tab, in the model too.
	GtkWidget* listWidget = widget<GtkWidget>(list);
	GtkWidget* buttonWidget = widget<GtkWidget>(button);
	gtk_window_set_focus(GTK_WINDOW(shell), listWidget);
	pressOnScreen(shell, GDK_KEY_Tab);
	EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(shell)), buttonWidget);
	EXPECT_EQ(GetFocus(), button);
	pressOnScreen(shell, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
	EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(shell)), listWidget);
	EXPECT_EQ(GetFocus(), list);
	const int rows = 40 / int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
	const struct
	{
		guint Key;
		int Item;
	} keys[] = {{GDK_KEY_Down, 1}, {GDK_KEY_Down, 2},          {GDK_KEY_Up, 1}, {GDK_KEY_End, 9},
	            {GDK_KEY_Down, 9}, {GDK_KEY_Home, 0},          {GDK_KEY_Up, 0}, {GDK_KEY_Page_Down, rows},
	            {GDK_KEY_End, 9},  {GDK_KEY_Page_Up, 9 - rows}};
	for (const auto& [key, item] : keys)
	{
		SCOPED_TRACE(gdk_keyval_name(key));
		received().clear();
		const int before = int(SendMessageA(list, LB_GETCURSEL, 0, 0));
		pressOnScreen(shell, key);
		EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), item);
		EXPECT_EQ(commandCodesOf(62).size(), item == before ? 0u : 1u);
		// The chosen item stays in sight.
		const int top = int(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
		EXPECT_TRUE(item >= top && item < top + rows) << "top " << top;
	}
	gtk_window_set_focus(GTK_WINDOW(shell), widget<GtkWidget>(button));
	received().clear();
	pressOnScreen(shell, GDK_KEY_space);
	EXPECT_TRUE(state(button).Pushed);
	EXPECT_TRUE(commandCodesOf(61).empty());
	pressOnScreen(shell, GDK_KEY_space, 0, GDK_KEY_RELEASE);
	EXPECT_FALSE(state(button).Pushed);
	EXPECT_EQ(commandCodesOf(61), std::vector<WORD>{BN_CLICKED});
	DestroyWindow(dlg);
}

// Tab goes through a window's controls in their order, as the dialog manager takes them, not by
// where they lie: down a column of a page laid out in columns, then out of the page.
TEST_F(ScreenTest, TabFollowsTheControlsOrderNotTheirPlaces)
{
	HWND dlg = showStaying(Module, DetachDialog);
	GtkWidget* shell = widget<GtkWidget>(dlg);
	ASSERT_TRUE(shell && gtk_widget_get_window(shell));
	HWND page = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), dlg, CALLBACK_recording, 0);
	ShowWindow(page, SW_SHOW);
	// Two columns right of the page's own controls, the left one made first.
	std::vector<HWND> buttons;
	for (const POINT at : {POINT{90, 0}, POINT{90, 25}, POINT{125, 0}, POINT{125, 25}})
		buttons.push_back(CreateWindowExA(0, "button", "x", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, at.x,
		                                  at.y, 30, 20, page, 70 + int(buttons.size()), Module, nullptr));
	pumpScreen();
	for (int i = 0; i < 200 && gtk_widget_get_allocated_width(widget<GtkWidget>(buttons.back())) != 30; ++i)
	{
		g_usleep(10000);
		pumpScreen();
	}
	gtk_window_set_focus(GTK_WINDOW(shell), widget<GtkWidget>(buttons[0]));
	for (size_t i = 1; i < buttons.size(); ++i)
	{
		pressOnScreen(shell, GDK_KEY_Tab);
		EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(shell)), widget<GtkWidget>(buttons[i])) << i;
		EXPECT_EQ(GetFocus(), buttons[i]) << i;
	}
	// The page, made last, is reached after the window's own controls, wherever its middle lies;
	// past its last control Tab goes round to the window's first.
	const struct
	{
		HWND From, To;
	} steps[] = {{buttons.back(), GetDlgItem(dlg, IDOK)},
	             {GetDlgItem(dlg, IDCANCEL), GetDlgItem(dlg, 1055)},
	             {GetDlgItem(dlg, 1055), GetDlgItem(page, 1000)}};
	for (const auto& [from, to] : steps)
	{
		gtk_window_set_focus(GTK_WINDOW(shell), widget<GtkWidget>(from));
		pressOnScreen(shell, GDK_KEY_Tab);
		EXPECT_EQ(GetFocus(), to) << GetDlgCtrlID(from);
		pressOnScreen(shell, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
		EXPECT_EQ(GetFocus(), from) << GetDlgCtrlID(from);
	}
	DestroyWindow(dlg);
}

TEST_F(ScreenTest, AKeyTypedOverTheSelectionIsOneChange)
{
	HWND dlg = showStaying(Module, ControlsDialog);
	GtkWidget* shell = widget<GtkWidget>(dlg);
	ASSERT_TRUE(shell && gtk_widget_get_window(shell));
	GtkWidget* entry = widget<GtkWidget>(GetDlgItem(dlg, 24));
	SetDlgItemTextA(dlg, 24, "12");
	pumpScreen();
	gtk_window_set_focus(GTK_WINDOW(shell), entry);
	const struct
	{
		guint Key;
		bool Selected;
		const char* Text;
	} keys[] = {
	    {GDK_KEY_7, true, "7"}, {GDK_KEY_4, false, "74"}, {GDK_KEY_BackSpace, true, ""}, {GDK_KEY_5, false, "5"}};
	for (const auto& k : keys)
	{
		SCOPED_TRACE(k.Text);
		if (k.Selected)
			gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
		else
			gtk_editable_set_position(GTK_EDITABLE(entry), -1);
		received().clear();
		pressOnScreen(shell, k.Key);
		EXPECT_EQ(state(GetDlgItem(dlg, 24)).Text, k.Text);
		EXPECT_EQ(commandCodesOf(24), std::vector<WORD>{EN_CHANGE});
	}
	DestroyWindow(dlg);
}

TEST_F(ScreenTest, MessageBoxIsAnsweredOnScreen)
{
	CAnswer answer{GTK_TYPE_MESSAGE_DIALOG, [](GtkWidget* w)
	               {
		               // Its buttons are the box's.
		               EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(w), VXWIN::IdYes), nullptr);
		               EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(w), VXWIN::IdNo), nullptr);
		               EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(w), VXWIN::IdOk), nullptr);
		               EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Question");
		               gtk_dialog_response(GTK_DIALOG(w), VXWIN::IdNo);
	               }};
	g_timeout_add(10, &answerWhenShown, &answer);
	EXPECT_EQ(VXWIN::messageBox(nullptr, "Save it?", "Question", VXWIN::MbYesNo | VXWIN::MbIconQuestion), VXWIN::IdNo);
	EXPECT_TRUE(answer.Done);
}

namespace
{
// A message box as it shows once it has kept its place for a while: its frame, its buttons' and
// its text's places on the screen, and whether its text lies in a scrolled pane.
struct CBoxShown
{
	GdkRectangle Frame{}, Ok{}, Text{}, TextArea{};
	bool TextScrolls = false;
	GtkWidget* Box = nullptr;
	int Polls = 0, Still = 0;
};
GtkWidget* messageLabel(GtkWidget* w)
{
	if (GTK_IS_LABEL(w) && std::strlen(gtk_label_get_text(GTK_LABEL(w))) > 8)
		return w;
	if (!GTK_IS_CONTAINER(w))
		return nullptr;
	GList* children = gtk_container_get_children(GTK_CONTAINER(w));
	GtkWidget* found = nullptr;
	for (GList* c = children; c && !found; c = c->next)
		found = messageLabel(GTK_WIDGET(c->data));
	g_list_free(children);
	return found;
}
GdkRectangle onScreen(GtkWidget* w)
{
	GtkWidget* top = gtk_widget_get_toplevel(w);
	int x = 0, y = 0, ox = 0, oy = 0;
	gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
	gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
	return {ox + x, oy + y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
}
gboolean watchBox(gpointer data)
{
	auto* b = static_cast<CBoxShown*>(data);
	if (!b->Box)
	{
		GList* tops = gtk_window_list_toplevels();
		for (GList* t = tops; t; t = t->next)
			if (GTK_IS_MESSAGE_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data)))
				b->Box = GTK_WIDGET(t->data);
		g_list_free(tops);
	}
	if (b->Box && gtk_widget_get_window(b->Box))
	{
		GdkRectangle r{};
		gdk_window_get_frame_extents(gtk_widget_get_window(b->Box), &r);
		const bool same =
		    r.x == b->Frame.x && r.y == b->Frame.y && r.width == b->Frame.width && r.height == b->Frame.height;
		b->Still = same ? b->Still + 1 : 0;
		b->Frame = r;
	}
	if ((b->Still < 20 || !b->Box) && ++b->Polls < 500)
		return G_SOURCE_CONTINUE;
	if (b->Box)
	{
		b->Ok = onScreen(gtk_dialog_get_widget_for_response(GTK_DIALOG(b->Box), VXWIN::IdOk));
		if (GtkWidget* label = messageLabel(b->Box))
		{
			b->Text = onScreen(label);
			int width = 0, height = 0;
			pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &width, &height);
			b->TextArea = {0, 0, width, height};
			for (GtkWidget* p = gtk_widget_get_parent(label); p; p = gtk_widget_get_parent(p))
				b->TextScrolls = b->TextScrolls || GTK_IS_SCROLLED_WINDOW(p);
		}
		gtk_dialog_response(GTK_DIALOG(b->Box), VXWIN::IdOk);
	}
	return G_SOURCE_REMOVE;
}
bool within(const GdkRectangle& r, const RECT& area)
{
	return r.width > 0 && r.x >= area.left && r.y >= area.top && r.x + r.width <= area.right &&
	       r.y + r.height <= area.bottom;
}
} // namespace

// A message box whose text is longer than the screen is tall (a list of the files a workspace
// misses) or than it is wide (a long path) opens inside a small screen, its OK button in reach,
// its text whole in it or in a pane that scrolls; a short one shows its text as it is.
TEST_F(ScreenTest, MessageBoxesStayInsideASmallScreenWithTheirButtonsInReach)
{
	const RECT area{0, 0, 640, 480};
	setWorkAreaLimit(area);
	std::string list = "Textures not found beside their systems nor on the search paths:";
	for (int i = 0; i < 80; ++i)
		list += "\nfx/system" + std::to_string(i) + ".ps: smoke" + std::to_string(i) + ".tga";
	const std::string path = "Unable to open file : /" + std::string(300, 'p') + "/pools.wpf";
	// Whether its text scrolls: a long list's must, a short text's must not, a path may break over
	// lines instead.
	const std::tuple<std::string, std::string, std::optional<bool>> texts[] = {
	    {"list", list, true}, {"path", path, std::nullopt}, {"short", "Pool already exists", false}};
	for (const auto& [name, text, scrolls] : texts)
	{
		SCOPED_TRACE(name);
		CBoxShown shown;
		g_timeout_add(10, &watchBox, &shown);
		EXPECT_EQ(VXWIN::messageBox(nullptr, text, "error", VXWIN::MbOk | VXWIN::MbIconWarning), VXWIN::IdOk);
		ASSERT_TRUE(shown.Box) << "no box shown";
		auto box = [](const GdkRectangle& r)
		{
			return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
			       std::to_string(r.height) + ")";
		};
		EXPECT_TRUE(within(shown.Frame, area)) << "the box " << box(shown.Frame);
		EXPECT_TRUE(within(shown.Ok, area)) << "its OK button " << box(shown.Ok);
		ASSERT_GT(shown.TextArea.height, 0) << "no text found";
		const bool whole = shown.Text.width >= shown.TextArea.width && shown.Text.height >= shown.TextArea.height;
		EXPECT_TRUE(whole) << "its text " << box(shown.TextArea) << " in " << box(shown.Text);
		if (scrolls)
		{
			EXPECT_EQ(shown.TextScrolls, *scrolls);
		}
		if (!shown.TextScrolls)
		{
			EXPECT_TRUE(within(shown.Text, area)) << "its text " << box(shown.Text);
		}
	}
}

// A box goes inside its screen while the program's timers keep the toolkit busy (one always due).
TEST_F(ScreenTest, AMessageBoxGoesInsideItsScreenWhileATimerIsAlwaysDue)
{
	const RECT area{0, 0, 640, 480};
	setWorkAreaLimit(area);
	std::string list = "Missing:";
	for (int i = 0; i < 80; ++i)
		list += "\nfx/system" + std::to_string(i) + ".ps";
	const guint busy = g_timeout_add(
	    0, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
	CBoxShown shown;
	g_timeout_add(10, &watchBox, &shown);
	EXPECT_EQ(VXWIN::messageBox(nullptr, list, "error", VXWIN::MbOk), VXWIN::IdOk);
	g_source_remove(busy);
	ASSERT_TRUE(shown.Box) << "no box shown";
	EXPECT_TRUE(within(shown.Frame, area)) << "the box at " << shown.Frame.x << ", " << shown.Frame.y;
}

TEST_F(ScreenTest, ScriptedAnswersStillWin)
{
	// A test's message box handler stays before the face's.
	closeScreen();
	VXWIN::CScriptedMessageBoxes scripted;
	scripted.Answers = {VXWIN::IdCancel};
	VXWIN::setMessageBoxHandler(&scripted);
	ASSERT_TRUE(openScreen());
	EXPECT_EQ(VXWIN::messageBox(nullptr, "x", "y", VXWIN::MbOkCancel), VXWIN::IdCancel);
	closeScreen();
	EXPECT_EQ(VXWIN::setMessageBoxHandler(nullptr), &scripted);
	// And a scripted file answer is taken without a chooser.
	ASSERT_TRUE(openScreen());
	scriptFileDialog(std::string("/tmp/scripted.shape"));
	char buffer[260] = "";
	OPENFILENAMEA ofn{};
	ofn.lStructSize = sizeof(ofn);
	ofn.lpstrFile = buffer;
	ofn.nMaxFile = sizeof(buffer);
	EXPECT_TRUE(GetOpenFileNameA(&ofn));
	EXPECT_STREQ(buffer, "/tmp/scripted.shape");
	// So are a folder and a colour.
	scriptFolderDialog(std::string("/tmp/scripted"));
	BROWSEINFOA info{};
	PIDLIST_ABSOLUTE folder = SHBrowseForFolderA(&info);
	ASSERT_NE(folder, nullptr);
	ASSERT_TRUE(SHGetPathFromIDListA(folder, buffer));
	CoTaskMemFree(folder);
	EXPECT_STREQ(buffer, "/tmp/scripted");
	scriptColourDialog(RGB(1, 2, 3));
	CHOOSECOLORA cc{};
	ASSERT_TRUE(ChooseColorA(&cc));
	EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
}

TEST_F(ScreenTest, FileDialogIsAFileChooserWithTheFilters)
{
	const std::string picked = (std::filesystem::current_path() / "picked.shape").string();
	CAnswer answer{GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* w)
	               {
		               GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w));
		               EXPECT_EQ(g_slist_length(filters), 2u);
		               if (filters)
		               {
			               EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Shapes");
		               }

		               g_slist_free(filters);
		               EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Save shape");
		               gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w),
		                                                   std::filesystem::current_path().c_str());
		               gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), "picked.shape");
		               acceptLater(w);
	               }};
	g_timeout_add(10, &answerWhenShown, &answer);
	char buffer[4096] = "";
	OPENFILENAMEA ofn{};
	ofn.lStructSize = sizeof(ofn);
	ofn.lpstrFilter = "Shapes\0*.shape\0All files\0*.*\0";
	ofn.lpstrFile = buffer;
	ofn.nMaxFile = sizeof(buffer);
	ofn.lpstrTitle = "Save shape";
	ASSERT_TRUE(GetSaveFileNameA(&ofn));
	EXPECT_TRUE(answer.Done);
	EXPECT_EQ(std::string(buffer), picked);
	// Cancelled: nothing written.
	CAnswer cancel{GTK_TYPE_FILE_CHOOSER_DIALOG,
	               [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL); }};
	g_timeout_add(10, &answerWhenShown, &cancel);
	std::strcpy(buffer, "kept");
	EXPECT_FALSE(GetOpenFileNameA(&ofn));
	EXPECT_STREQ(buffer, "kept");
}

// A caller that takes several files gets a chooser of several, and them as the system's dialog
// gives them: the folder, then each name; one that takes one file gets a chooser of one.
TEST_F(ScreenTest, AFileDialogOfSeveralFilesGivesThemAll)
{
	const std::filesystem::path here = std::filesystem::current_path() / "several";
	std::filesystem::create_directory(here);
	for (const char* name : {"a.anim", "b.anim"})
		std::ofstream(here / name) << "x";
	const auto choose = [&](DWORD flags, std::vector<std::string>& given, bool& several)
	{
		CAnswer answer{GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* w)
		               {
			               several = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(w));
			               gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), here.c_str());
			               // Every file of the folder picked in its list once listed, as ctrl+A picks them.
			               g_timeout_add(
			                   20,
			                   [](gpointer p) -> gboolean
			                   {
				                   std::vector<GtkWidget*> open{GTK_WIDGET(p)};
				                   GtkTreeView* list = nullptr;
				                   while (!open.empty() && !list)
				                   {
					                   GtkWidget* at = open.back();
					                   open.pop_back();
					                   if (GTK_IS_TREE_VIEW(at) && gtk_widget_get_mapped(at))
						                   list = GTK_TREE_VIEW(at);
					                   else if (GTK_IS_CONTAINER(at))
					                   {
						                   GList* children = gtk_container_get_children(GTK_CONTAINER(at));
						                   for (GList* c = children; c; c = c->next)
							                   open.push_back(GTK_WIDGET(c->data));
						                   g_list_free(children);
					                   }
				                   }
				                   GtkFileChooser* c = GTK_FILE_CHOOSER(p);
				                   if (list)
				                   {
					                   if (gtk_file_chooser_get_select_multiple(c))
						                   gtk_tree_selection_select_all(gtk_tree_view_get_selection(list));
					                   else
					                   {
						                   GtkTreePath* first = gtk_tree_path_new_first();
						                   gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), first);
						                   gtk_tree_path_free(first);
					                   }
				                   }
				                   GSList* picked = gtk_file_chooser_get_filenames(c);
				                   const guint count = g_slist_length(picked);
				                   g_slist_free_full(picked, g_free);
				                   if (count < (gtk_file_chooser_get_select_multiple(c) ? 2u : 1u))
					                   return G_SOURCE_CONTINUE;
				                   gtk_dialog_response(GTK_DIALOG(p), GTK_RESPONSE_ACCEPT);
				                   return G_SOURCE_REMOVE;
			                   },
			                   w);
		               }};
		g_timeout_add(10, &answerWhenShown, &answer);
		char buffer[4096] = "";
		OPENFILENAMEA ofn{};
		ofn.lStructSize = sizeof(ofn);
		ofn.lpstrFilter = "Animations\0*.anim\0";
		ofn.lpstrFile = buffer;
		ofn.nMaxFile = sizeof(buffer);
		ofn.Flags = flags;
		ofn.lpstrDefExt = "anim";
		const BOOL chosen = GetOpenFileNameA(&ofn);
		EXPECT_TRUE(answer.Done);
		given.clear();
		if (!chosen)
			return;
		for (const char* at = buffer; *at; at += std::strlen(at) + 1)
			given.emplace_back(at);
		if (given.size() > 1)
			EXPECT_EQ(ofn.nFileOffset, given.front().size() + 1);
	};
	std::vector<std::string> given;
	bool several = false;
	choose(OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST, given, several);
	EXPECT_TRUE(several);
	EXPECT_EQ(given, (std::vector<std::string>{here.string(), "a.anim", "b.anim"}));
	choose(OFN_FILEMUSTEXIST, given, several);
	EXPECT_FALSE(several);
	ASSERT_EQ(given.size(), 1u);
	EXPECT_EQ(std::filesystem::path(given.front()).parent_path(), here);
	std::filesystem::remove_all(here);
}

// On a screen smaller than the toolkit's choosers, a file or folder chooser opens inside it,
// at most its size, so that its buttons can be reached.
TEST_F(ScreenTest, ChoosersOpenInsideASmallScreen)
{
	const RECT area{0, 0, 640, 480};
	setWorkAreaLimit(area);
	HWND owner = openControls();
	for (bool folder : {false, true})
	{
		SCOPED_TRACE(folder ? "folder" : "file");
		const CChooserShown chooser = openChooser(owner, folder);
		ASSERT_TRUE(chooser.Done);
		const GdkRectangle& shown = chooser.Shown;
		EXPECT_GT(shown.width, 0);
		EXPECT_GE(shown.x, area.left);
		EXPECT_GE(shown.y, area.top);
		EXPECT_LE(shown.x + shown.width, area.right);
		EXPECT_LE(shown.y + shown.height, area.bottom);
	}
	DestroyWindow(owner);
}

// On a screen of a person's size, a file or folder chooser opens no larger than two thirds of it
// each way (where the chooser needs no more), over its owner: it leaves the windows behind it in
// sight, and does not open in the screen's corner.
TEST_F(ScreenTest, ChoosersLeaveTheScreenAroundThemInSight)
{
	const RECT screens[] = {{0, 0, 1024, 768}, {0, 0, 1280, 1024}, {0, 0, 1920, 1200}, {0, 0, 800, 600}};
	for (const RECT& area : screens)
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		HWND owner = openOwnerOnScreen(area);
		for (bool folder : {false, true})
		{
			SCOPED_TRACE(folder ? "folder" : "file");
			const CChooserShown chooser = openChooser(owner, folder);
			ASSERT_TRUE(chooser.Done);
			expectFitted(chooser, area, owner);
		}
		DestroyWindow(owner);
	}
}

// The toolkit's remembered chooser size set for a test, put back after it.
class CRememberedChooserSize
{
public:
	explicit CRememberedChooserSize(gint width, gint height)
	{
		GSettingsSchema* schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
		                                                          "org.gtk.Settings.FileChooser", TRUE);
		if (!schema)
			return;
		g_settings_schema_unref(schema);
		_Settings = g_settings_new("org.gtk.Settings.FileChooser");
		g_settings_get(_Settings, "window-size", "(ii)", &_Width, &_Height);
		g_settings_set(_Settings, "window-size", "(ii)", width, height);
	}
	~CRememberedChooserSize()
	{
		if (!_Settings)
			return;
		g_settings_set(_Settings, "window-size", "(ii)", _Width, _Height);
		g_object_unref(_Settings);
	}
	CRememberedChooserSize(const CRememberedChooserSize&) = delete;
	CRememberedChooserSize& operator=(const CRememberedChooserSize&) = delete;
	bool set() const { return _Settings != nullptr; }

private:
	GSettings* _Settings = nullptr;
	gint _Width = 0, _Height = 0;
};

// A chooser takes its size and place while the program's idle work keeps the toolkit busy (always
// due, as a view drawn continuously from an idle call), not the larger size it had last.
TEST_F(ScreenTest, AChooserIsFittedWhileIdleWorkIsAlwaysDue)
{
	const CRememberedChooserSize remembered(900, 700);
	if (!remembered.set())
		GTEST_SKIP() << "no chooser settings";
	const RECT area{0, 0, 1024, 768};
	HWND owner = openOwnerOnScreen(area);
	const guint busy = g_idle_add([](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
	const CChooserShown chooser = openChooser(owner, false);
	g_source_remove(busy);
	ASSERT_TRUE(chooser.Done);
	expectFitted(chooser, area, owner);
	DestroyWindow(owner);
}

// A chooser reopened at the size the toolkit remembers from a larger screen is shrunk and placed
// inside this one, its buttons in reach.
TEST_F(ScreenTest, AChooserRememberedLargerThanTheScreenIsFittedInsideIt)
{
	const RECT area{0, 0, 1024, 768};
	HWND owner = openOwnerOnScreen(area);
	for (bool folder : {false, true})
	{
		SCOPED_TRACE(folder ? "folder" : "file");
		// Each opens at it: a chooser that closes remembers its own size.
		const CRememberedChooserSize remembered(1400, 1000);
		if (!remembered.set())
			GTEST_SKIP() << "no chooser settings";
		const CChooserShown chooser = openChooser(owner, folder);
		ASSERT_TRUE(chooser.Done);
		expectFitted(chooser, area, owner);
	}
	DestroyWindow(owner);
}

// A wildcard initial name is the chooser's filter, not a name; an open dialog that asks for an
// existing file refuses a name of none with a box and stays until the user cancels.
TEST_F(ScreenTest, WildcardNameFiltersAndAMissingFileIsRefused)
{
	char buffer[260] = "*.tga";
	OPENFILENAMEA ofn{};
	ofn.lpstrFile = buffer;
	ofn.nMaxFile = sizeof(buffer);
	ofn.lpstrDefExt = ".tga";
	ofn.Flags = OFN_FILEMUSTEXIST;
	struct CUser
	{
		bool Filtered = false, Refused = false, Done = false;
		int Ticks = 0;
	} user;
	g_timeout_add(
	    20,
	    [](gpointer data) -> gboolean
	    {
		    auto* u = static_cast<CUser*>(data);
		    GtkWidget* chooser = findTop(GTK_TYPE_FILE_CHOOSER_DIALOG);
		    if (!chooser || ++u->Ticks > 400)
			    return u->Ticks > 400 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
		    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
		    if (filter)
		    {
			    GtkFileFilterInfo tga{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, "fire.tga", nullptr};
			    GtkFileFilterInfo png{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, "fire.png", nullptr};
			    u->Filtered = gtk_file_filter_filter(filter, &tga) && !gtk_file_filter_filter(filter, &png) &&
			                  std::string(gtk_file_filter_get_name(filter)) == "*.tga";
		    }
		    // A missing file named and accepted: the chooser stays (a box, if one says so, is closed).
		    const std::string gone = std::filesystem::current_path().string() + "/gone.tga";
		    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), gone.c_str());
		    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
		    g_timeout_add(
		        100,
		        [](gpointer data) -> gboolean
		        {
			        auto* u = static_cast<CUser*>(data);
			        if (GtkWidget* box = findTop(GTK_TYPE_MESSAGE_DIALOG))
			        {
				        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
				        return G_SOURCE_CONTINUE;
			        }
			        GtkWidget* chooser = findTop(GTK_TYPE_FILE_CHOOSER_DIALOG);
			        u->Refused = chooser != nullptr;
			        if (chooser)
				        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
			        u->Done = true;
			        return G_SOURCE_REMOVE;
		        },
		        u);
		    return G_SOURCE_REMOVE;
	    },
	    &user);
	EXPECT_FALSE(GetOpenFileNameA(&ofn));
	EXPECT_TRUE(user.Filtered);
	EXPECT_TRUE(user.Refused);
	EXPECT_TRUE(user.Done);
	EXPECT_STREQ(buffer, "*.tga");
}

// A name typed without extension is saved with the default one, and the overwrite prompt asks of
// that file: No keeps the chooser, Yes takes it.
TEST_F(ScreenTest, TypedNameGetsTheDefaultExtensionAndItsOverwritePrompt)
{
	const std::string here = std::filesystem::current_path().string();
	std::ofstream(here + "/pool.wpf") << "x";
	// Listed, pool.wpf would be selected once the folder is read, its name taking the typed one's
	// place: the chooser lists other files.
	char buffer[260] = "*.other";
	OPENFILENAMEA ofn{};
	ofn.lpstrFile = buffer;
	ofn.nMaxFile = sizeof(buffer);
	ofn.lpstrDefExt = ".wpf";
	ofn.Flags = OFN_OVERWRITEPROMPT;
	struct CUser
	{
		std::vector<std::string> Asked;
		int Ticks = 0;
		// The chooser looks the name up in the background once accepted, and starts that over
		// at each accept: accepted once for each answer, half a second after the name is typed
		// or the answer given (an accept given with the name is dropped).
		int NextAt = 0, AcceptedAt = 0;
		size_t AcceptedFor = size_t(-1);
		bool Ended = false;
	} user;
	const guint source = g_timeout_add(
	    50,
	    [](gpointer data) -> gboolean
	    {
		    auto* u = static_cast<CUser*>(data);
		    GtkWidget* box = findTop(GTK_TYPE_MESSAGE_DIALOG);
		    GtkWidget* chooser = findTop(GTK_TYPE_FILE_CHOOSER_DIALOG);
		    // A minute without both answers: the dialogs are closed, so that a fault fails the
		    // test instead of hanging it.
		    if (++u->Ticks > 1200)
		    {
			    if (box)
				    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
			    else if (chooser)
				    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
			    u->Ended = !box && !chooser;
			    return u->Ended ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
		    }
		    // A box answered may still show for a while, until its loop has ended: it is marked so
		    // that it is not taken for the next.
		    if (box && g_object_get_data(G_OBJECT(box), "vyx-answered"))
			    return G_SOURCE_CONTINUE;
		    if (box)
		    {
			    g_object_set_data(G_OBJECT(box), "vyx-answered", GINT_TO_POINTER(1));
			    gchar* text = nullptr;
			    g_object_get(box, "text", &text, nullptr);
			    u->Asked.push_back(text ? text : "");
			    g_free(text);
			    gtk_dialog_response(GTK_DIALOG(box), u->Asked.size() == 1 ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
			    return G_SOURCE_CONTINUE;
		    }
		    if (!chooser || u->Asked.size() >= 2)
			    return G_SOURCE_CONTINUE;
		    if (u->NextAt == 0)
		    {
			    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "pool");
			    u->NextAt = u->Ticks + 10;
		    }
		    if (u->AcceptedFor == u->Asked.size())
			    return G_SOURCE_CONTINUE;
		    if (u->AcceptedFor != size_t(-1) && u->NextAt <= u->AcceptedAt)
			    u->NextAt = u->Ticks + 10;
		    if (u->Ticks < u->NextAt)
			    return G_SOURCE_CONTINUE;
		    u->AcceptedFor = u->Asked.size();
		    u->AcceptedAt = u->Ticks;
		    // Accepted from a source of its own: the prompt's loop runs within it.
		    g_idle_add(
		        [](gpointer w) -> gboolean
		        {
			        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
			        return G_SOURCE_REMOVE;
		        },
		        chooser);
		    return G_SOURCE_CONTINUE;
	    },
	    &user);
	EXPECT_TRUE(GetSaveFileNameA(&ofn));
	if (!user.Ended)
		g_source_remove(source);
	EXPECT_EQ(std::string(buffer), here + "/pool.wpf");
	const std::string asked = here + "/pool.wpf already exists.\nDo you want to replace it?";
	EXPECT_EQ(user.Asked, (std::vector<std::string>{asked, asked}));
}

// The toolkit's list of recent files, which every accepted chooser adds to, is the run's own.
TEST_F(ScreenTest, ChosenFilesAreRememberedInTheRunsOwnFolder)
{
	gchar* file = nullptr;
	g_object_get(gtk_recent_manager_get_default(), "filename", &file, nullptr);
	const std::string recent = file ? file : "";
	g_free(file);
	EXPECT_EQ(recent.rfind(VXTEST::workDir().string() + "/", 0), 0u) << recent;
}

TEST_F(ScreenTest, ModalDialogRunsUntilTheUserEndsIt)
{
	// The user presses OK in the dialog's GTK window, from within its nested loop; a dialog still
	// open after a few seconds is closed, so that a fault fails the test instead of hanging it.
	struct CUser
	{
		bool Clicked = false;
		int Ticks = 0;
	} user;
	g_timeout_add(
	    10,
	    [](gpointer data) -> gboolean
	    {
		    auto* u = static_cast<CUser*>(data);
		    HWND dlg = findWindow(KindDialog, "Detach");
		    if (++u->Ticks > 500)
		    {
			    closeBox(dlg);
			    return G_SOURCE_REMOVE;
		    }
		    auto* ok = reinterpret_cast<GtkWidget*>(screenWidget(GetDlgItem(dlg, IDOK)));
		    if (!ok || !gtk_widget_get_mapped(ok))
			    return G_SOURCE_CONTINUE;
		    gtk_button_clicked(GTK_BUTTON(ok));
		    u->Clicked = true;
		    return G_SOURCE_REMOVE;
	    },
	    &user);
	EXPECT_EQ(DialogBoxParamA(Module, MAKEINTRESOURCE(DetachDialog), nullptr, CALLBACK_recording, 0), IDOK);
	EXPECT_TRUE(user.Clicked);
}
// A modal dialog's timer fires in its loop at its period on the system's clock, and ends the
// dialog on its fifth message; nothing moves the manual clock. A dialog still open after a few
// seconds is closed, so that a fault fails the test instead of hanging it.
static INT_PTR timedDialog(HWND h, UINT msg, WPARAM w, LPARAM)
{
	received().push_back({h, msg, w, 0});
	if (msg == WM_INITDIALOG)
	{
		SetTimer(h, 7, 20, nullptr);
		return TRUE;
	}
	if (msg == WM_TIMER && w == 7 && receivedOf(WM_TIMER).size() == 5)
	{
		KillTimer(h, 7);
		EndDialog(h, IDOK);
	}
	return FALSE;
}

TEST_F(ScreenTest, TimersFireOnTheSystemsClockWhileTheScreenIsOpen)
{
	bool late = false;
	guint guard = g_timeout_add(
	    5000,
	    [](gpointer data) -> gboolean
	    {
		    *static_cast<bool*>(data) = true;
		    EndDialog(findWindow(KindDialog, "Detach"), IDCANCEL);
		    return G_SOURCE_REMOVE;
	    },
	    &late);
	const auto start = std::chrono::steady_clock::now();
	const DWORD manual = clockNow();
	EXPECT_EQ(DialogBoxParamA(Module, MAKEINTRESOURCE(DetachDialog), nullptr, timedDialog, 0), IDOK);
	const auto took = std::chrono::steady_clock::now() - start;
	if (!late)
		g_source_remove(guard);
	EXPECT_EQ(receivedOf(WM_TIMER).size(), 5u);
	EXPECT_GE(took, std::chrono::milliseconds(100)) << "five periods of 20 ms";
	EXPECT_EQ(clockNow(), manual);

	// A modeless window's timer, in a loop that peeks as the viewer's does; killed, it stops.
	HWND dlg = openControls();
	SetTimer(dlg, 3, 10, nullptr);
	// Peeks for a while, or until enough has come (a loaded machine runs the loop late).
	auto peekFor = [](int ms, const std::function<bool()>& enough)
	{
		const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
		MSG msg;
		while (std::chrono::steady_clock::now() < until && !enough())
		{
			while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
				DispatchMessageA(&msg);
			g_usleep(2000);
		}
	};
	const auto from = std::chrono::steady_clock::now();
	peekFor(5000, [] { return receivedOf(WM_TIMER).size() >= 3; });
	const size_t fired = receivedOf(WM_TIMER).size();
	const auto peeked =
	    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
	EXPECT_GE(fired, 3u);
	// Once a period at most.
	EXPECT_LE(fired, size_t(peeked / 10 + 1));
	KillTimer(dlg, 3);
	peekFor(60, [] { return false; });
	EXPECT_EQ(receivedOf(WM_TIMER).size(), fired);
	DestroyWindow(dlg);
}

TEST_F(ScreenTest, FolderAndColourDialogsAreChoosers)
{
	// The folder dialog: a file chooser in folder mode; Select gives the folder it shows.
	const std::string here = std::filesystem::current_path().string();
	CAnswer folder{GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* w)
	               {
		               EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)),
		                         GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
		               EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Pick the data");
		               gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), here.c_str());
		               acceptLater(w);
	               }};
	g_timeout_add(10, &answerWhenShown, &folder);
	BROWSEINFOA info{};
	char name[260] = "";
	info.pszDisplayName = name;
	info.lpszTitle = "Pick the data";
	PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
	ASSERT_NE(list, nullptr);
	char path[260] = "";
	EXPECT_TRUE(SHGetPathFromIDListA(list, path));
	CoTaskMemFree(list);
	EXPECT_EQ(std::string(path), here);
	EXPECT_EQ(std::string(name), std::filesystem::path(here).filename().string());
	// Cancelled: none.
	CAnswer cancel{GTK_TYPE_FILE_CHOOSER_DIALOG,
	               [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL); }};
	g_timeout_add(10, &answerWhenShown, &cancel);
	EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);

	// The colour dialog: a colour chooser that starts on the caller's colour.
	CAnswer colour{GTK_TYPE_COLOR_CHOOSER_DIALOG, [](GtkWidget* w)
	               {
		               GdkRGBA c;
		               gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(w), &c);
		               EXPECT_NEAR(c.red, 1.0, 0.01);
		               EXPECT_NEAR(c.green, 0.0, 0.01);
		               const GdkRGBA picked{0.0, 1.0, 0.0, 1.0};
		               gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(w), &picked);
		               gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
	               }};
	g_timeout_add(10, &answerWhenShown, &colour);
	CHOOSECOLORA cc{};
	cc.rgbResult = RGB(255, 0, 0);
	cc.Flags = CC_RGBINIT;
	ASSERT_TRUE(ChooseColorA(&cc));
	EXPECT_TRUE(colour.Done);
	EXPECT_EQ(cc.rgbResult, RGB(0, 255, 0));
	CAnswer closed{GTK_TYPE_COLOR_CHOOSER_DIALOG,
	               [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL); }};
	g_timeout_add(10, &answerWhenShown, &closed);
	EXPECT_FALSE(ChooseColorA(&cc));
	EXPECT_EQ(cc.rgbResult, RGB(0, 255, 0));
}

namespace
{
// A window of the program's own class: paints a red square, records its mouse input.
LRESULT areaProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
	if (msg == WM_PAINT)
	{
		PAINTSTRUCT ps;
		HDC dc = BeginPaint(h, &ps);
		HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
		RECT square{2, 2, 12, 12};
		FillRect(dc, &square, red);
		DeleteObject(red);
		EndPaint(h, &ps);
		return 0;
	}
	if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE)
		received().push_back({h, msg, w, l});
	return DefWindowProcA(h, msg, w, l);
}

// The pixel (red, green, blue) a widget draws at x, y.
std::array<int, 3> pixelOf(GtkWidget* w, int x, int y)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 40);
	cairo_t* cr = cairo_create(surface);
	gtk_widget_draw(w, cr);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
	const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
	cairo_surface_destroy(surface);
	return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
}

gboolean pressOn(GtkWidget* w, GdkEventType type, int x, int y)
{
	GdkEventButton event{};
	event.type = type;
	event.button = 1;
	event.x = x;
	event.y = y;
	gboolean handled = FALSE;
	g_signal_emit_by_name(w, type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event", &event,
	                      &handled);
	return handled;
}
} // namespace

TEST_F(ScreenTest, CustomAndOwnerDrawnControlsArePaintedByTheModel)
{
	HWND dlg = openControls();
	WNDCLASSA cls{};
	cls.hInstance = Module;
	cls.lpszClassName = "VyxTestArea";
	ASSERT_NE(RegisterClassA(&cls), 0);
	HWND area = CreateWindowExA(0, "VyxTestArea", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, dlg, 60, Module, nullptr);
	SetWindowLongPtrA(area, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&areaProc));
	HWND owner =
	    CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 50, 0, 40, 20, dlg, 61, Module, nullptr);
	pumpScreen();
	GtkWidget* areaWidget = widget<GtkWidget>(area);
	ASSERT_TRUE(areaWidget && GTK_IS_DRAWING_AREA(areaWidget));
	ASSERT_TRUE(GTK_IS_DRAWING_AREA(widget<GtkWidget>(owner)));
	// Laid out by GTK's next frame.
	for (int i = 0; i < 200 && gtk_widget_get_allocated_width(widget<GtkWidget>(owner)) != 40; ++i)
	{
		g_usleep(10000);
		pumpScreen();
	}
	// What the window's paint draws shows, and stays out of the program's record.
	clearDrawCalls();
	const int paints = state(area).PaintCount;
	EXPECT_EQ(pixelOf(areaWidget, 5, 5), (std::array<int, 3>{255, 0, 0}));
	EXPECT_NE(pixelOf(areaWidget, 20, 20), (std::array<int, 3>{255, 0, 0}));
	EXPECT_GT(state(area).PaintCount, paints);
	EXPECT_TRUE(drawCalls().empty());
	// Its mouse input goes to the window, in its client coordinates.
	received().clear();
	EXPECT_TRUE(pressOn(areaWidget, GDK_BUTTON_PRESS, 7, 9));
	EXPECT_TRUE(pressOn(areaWidget, GDK_BUTTON_RELEASE, 7, 9));
	ASSERT_EQ(received().size(), 2u);
	EXPECT_EQ(received()[0].Msg, UINT(WM_LBUTTONDOWN));
	EXPECT_EQ(received()[0].L, LPARAM(MAKELPARAM(7, 9)));
	EXPECT_TRUE(received()[0].W & MK_LBUTTON);
	EXPECT_EQ(received()[1].Msg, UINT(WM_LBUTTONUP));
	// An owner-drawn button: its parent draws it, and a press let go is its click.
	received().clear();
	pixelOf(widget<GtkWidget>(owner), 5, 5);
	EXPECT_FALSE(receivedOf(WM_DRAWITEM).empty());
	pressOn(widget<GtkWidget>(owner), GDK_BUTTON_PRESS, 3, 3);
	EXPECT_TRUE(state(owner).Pushed);
	pressOn(widget<GtkWidget>(owner), GDK_BUTTON_RELEASE, 3, 3);
	EXPECT_FALSE(state(owner).Pushed);
	EXPECT_EQ(commandCodesOf(61), std::vector<WORD>{BN_CLICKED});
	DestroyWindow(dlg);
}

TEST_F(ScreenTest, TreeItemsAndSelectionGoBothWays)
{
	HWND dlg = openControls();
	HWND tree =
	    CreateWindowExA(0, "SysTreeView32", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, dlg, 50, Module, nullptr);
	auto insert = [&](HTREEITEM parent, const char* text)
	{
		TVINSERTSTRUCTA is{};
		is.hParent = parent;
		is.hInsertAfter = TVI_LAST;
		is.item.mask = TVIF_TEXT;
		is.item.pszText = const_cast<char*>(text);
		return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
	};
	HTREEITEM root = insert(nullptr, "workspace");
	HTREEITEM a = insert(root, "a.ps");
	HTREEITEM b = insert(root, "b.ps");
	pumpScreen();
	GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(tree)));
	GtkTreeModel* store = gtk_tree_view_get_model(view);
	auto textAt = [&](const char* at)
	{
		GtkTreeIter iter;
		if (!gtk_tree_model_get_iter_from_string(store, &iter, at))
			return std::string("(none)");
		gchar* text = nullptr;
		gtk_tree_model_get(store, &iter, 0, &text, -1);
		std::string r = text ? text : "";
		g_free(text);
		return r;
	};
	EXPECT_EQ(textAt("0"), "workspace");
	EXPECT_EQ(textAt("0:0"), "a.ps");
	EXPECT_EQ(textAt("0:1"), "b.ps");
	EXPECT_EQ(textAt("1"), "(none)");
	// The program selects b: its row is selected, its parent expanded.
	SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b));
	pumpScreen();
	GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
	GtkTreePath* path = gtk_tree_path_new_from_string("0:1");
	EXPECT_TRUE(gtk_tree_selection_path_is_selected(selection, path));
	gtk_tree_path_free(path);
	path = gtk_tree_path_new_from_string("0");
	EXPECT_TRUE(gtk_tree_view_row_expanded(view, path));
	// The user picks a in GTK: the model's selection, told to the parent.
	received().clear();
	GtkTreePath* first = gtk_tree_path_new_from_string("0:0");
	gtk_tree_selection_select_path(selection, first);
	gtk_tree_path_free(first);
	EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), a);
	EXPECT_FALSE(receivedOf(WM_NOTIFY).empty());
	// Collapsed by the user: the model's item too.
	gtk_tree_view_collapse_row(view, path);
	gtk_tree_path_free(path);
	EXPECT_FALSE(treeItem(tree, root)->State & TVIS_EXPANDED);
	// An item deleted by the program leaves the store.
	SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b));
	pumpScreen();
	EXPECT_EQ(textAt("0:1"), "(none)");
	EXPECT_EQ(textAt("0:0"), "a.ps");
	DestroyWindow(dlg);
}
// A row's text as the model places it is where GTK shows it, at each depth, as wide as the room
// the tree's column gives it. The user's opening of a row is told to the parent.
namespace
{
// The tree openings a dialog is told of: their actions.
std::vector<UINT>& expansionsTold()
{
	static std::vector<UINT> told;
	return told;
}
INT_PTR CALLBACK_expansions(HWND h, UINT msg, WPARAM w, LPARAM l)
{
	if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TVN_ITEMEXPANDEDA)
		expansionsTold().push_back(reinterpret_cast<NMTREEVIEWA*>(l)->action);
	return CALLBACK_recording(h, msg, w, l);
}
} // namespace

TEST_F(ScreenTest, TreeRowTextsLieWhereTheScreenShowsThem)
{
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_expansions, 0);
	ShowWindow(dlg, SW_SHOW);
	HWND tree = CreateWindowExA(0, "SysTreeView32", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 100, dlg, 50, Module, nullptr);
	std::vector<HTREEITEM> items;
	const char* texts[] = {"demo - demo.pws", "fountain - fountain.ps", "drops", "DirectionnalEmitter"};
	for (const char* text : texts)
	{
		TVINSERTSTRUCTA is{};
		is.hParent = items.empty() ? nullptr : items.back();
		is.hInsertAfter = TVI_LAST;
		is.item.mask = TVIF_TEXT;
		is.item.pszText = const_cast<char*>(text);
		items.push_back(
		    reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is))));
	}
	SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items.back()));
	for (int i = 0; i < 5; ++i)
	{
		pumpScreen();
		while (gtk_events_pending())
			gtk_main_iteration_do(FALSE);
	}
	GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(tree)));
	GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0);
	// The column holds the deepest row's indent and the widest text together, whichever rows they are.
	int deepest = 0, widest = 0;
	for (size_t depth = 0; depth < items.size(); ++depth)
	{
		SCOPED_TRACE(texts[depth]);
		RECT text{};
		std::memcpy(&text, &items[depth], sizeof(HTREEITEM));
		ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
		std::string at = "0";
		for (size_t d = 0; d < depth; ++d)
			at += ":0";
		GtkTreePath* path = gtk_tree_path_new_from_string(at.c_str());
		GdkRectangle cell{};
		gtk_tree_view_get_cell_area(view, path, column, &cell);
		gtk_tree_path_free(path);
		EXPECT_EQ(text.left, cell.x);
		deepest = std::max(deepest, int(text.left));
		widest = std::max(widest, int(text.right - text.left));
	}
	EXPECT_EQ(deepest + widest, gtk_tree_view_column_get_width(column));
	// The user closes and opens the first row.
	expansionsTold().clear();
	GtkTreePath* first = gtk_tree_path_new_from_string("0");
	gtk_tree_view_collapse_row(view, first);
	EXPECT_FALSE(treeItem(tree, items[0])->State & TVIS_EXPANDED);
	gtk_tree_view_expand_row(view, first, FALSE);
	gtk_tree_path_free(first);
	EXPECT_TRUE(treeItem(tree, items[0])->State & TVIS_EXPANDED);
	EXPECT_EQ(expansionsTold(), (std::vector<UINT>{TVE_COLLAPSE, TVE_EXPAND}));
	DestroyWindow(dlg);
}

namespace
{
// A window of the tests' own: a box and an edit apart, to own a modal dialog; list boxes and
// multi-line edits with and without a border.
constexpr int OwnerDialog = 310;
HINSTANCE ownerModule()
{
	CModuleResources r;
	r.Name = "screen_modal_owner";
	r.Dialogs.push_back(CDialogTemplate{OwnerDialog,
	                                    "Owner",
	                                    WS_POPUP | WS_CAPTION | WS_SYSMENU,
	                                    240,
	                                    160,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{10, KindButton, "Box", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 60, 12},
	                                     {24, KindEdit, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 40, 90, 12},
	                                     {30, KindListBox, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 10, 60, 60, 40},
	                                     {31, KindListBox, "", LBS_NOTIFY, 80, 60, 60, 40},
	                                     {36, KindEdit, "", ES_MULTILINE | WS_BORDER, 10, 110, 60, 30},
	                                     {37, KindEdit, "", ES_MULTILINE, 80, 110, 60, 30}}});
	return registerModule(r);
}
} // namespace

// A list box or a multi-line edit whose style asks for a border is drawn framed, as an edit is;
// one without stays flat.
TEST_F(ScreenTest, ListsTreesAndEditsShowTheBorderTheirStyleAsks)
{
	HWND dlg = CreateDialogParamA(ownerModule(), MAKEINTRESOURCE(OwnerDialog), nullptr, CALLBACK_recording, 0);
	ShowWindow(dlg, SW_SHOW);
	ASSERT_TRUE(pumpUntil([&] { return modelAt(dlg, shownPlace(dlg)); }));
	std::vector<uint8_t> rgba;
	int width = 0, height = 0;
	POINT origin{};
	ASSERT_TRUE(screenPicture(rgba, width, height, &origin));
	auto pixel = [&](LONG x, LONG y)
	{
		const size_t at = (size_t(y - origin.y) * size_t(width) + size_t(x - origin.x)) * 4;
		return std::array<uint8_t, 3>{rgba[at], rgba[at + 1], rgba[at + 2]};
	};
	for (const auto& [id, framed] : {std::pair{30, true}, {31, false}, {36, true}, {37, false}})
	{
		SCOPED_TRACE(id);
		auto* w = widget<GtkWidget>(GetDlgItem(dlg, id));
		ASSERT_TRUE(w && GTK_IS_SCROLLED_WINDOW(w));
		EXPECT_EQ(gtk_scrolled_window_get_shadow_type(GTK_SCROLLED_WINDOW(w)),
		          framed ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
		// On screen: its left edge drawn apart from its inside, or not.
		RECT place{};
		ASSERT_TRUE(screenPlace(GetDlgItem(dlg, id), place));
		const LONG y = (place.top + place.bottom) / 2;
		EXPECT_EQ(pixel(place.left, y) != pixel(place.left + 4, y), framed);
	}
	DestroyWindow(dlg);
	pumpScreen();
}

#if VYX_UI_XTEST
namespace
{

// The user's hand through the X server's test extension: the pointer, its buttons and the keys.
// Each move, press and release is through the server before the hand goes on, and its events
// wait for the toolkit's next read: the screen pumped then hears it, however loaded the server.
struct CHand
{
	::Display* X = gdk_x11_display_get_xdisplay(gdk_display_get_default());
	bool ready()
	{
		int event = 0, error = 0, major = 0, minor = 0;
		return XTestQueryExtension(X, &event, &error, &major, &minor);
	}
	// The pointer at (x, y) of a widget's own window (a tree view's rows: its bin window).
	void moveTo(GdkWindow* window, int x, int y)
	{
		int ox = 0, oy = 0;
		gdk_window_get_origin(window, &ox, &oy);
		const int scale = gdk_window_get_scale_factor(window);
		XTestFakeMotionEvent(X, -1, (ox + x) * scale, (oy + y) * scale, 0);
		XSync(X, False);
	}
	void button(unsigned b, bool down)
	{
		XTestFakeButtonEvent(X, b, down ? True : False, 0);
		XSync(X, False);
	}
	void key(KeySym symbol, KeySym held = 0)
	{
		if (held)
			XTestFakeKeyEvent(X, XKeysymToKeycode(X, held), True, 0);
		XTestFakeKeyEvent(X, XKeysymToKeycode(X, symbol), True, 0);
		XTestFakeKeyEvent(X, XKeysymToKeycode(X, symbol), False, 0);
		if (held)
			XTestFakeKeyEvent(X, XKeysymToKeycode(X, held), False, 0);
		XSync(X, False);
	}
};

// The popup menu on screen, once it shows (its window mapped).
GtkWidget* shownPopup()
{
	GList* tops = gtk_window_list_toplevels();
	GtkWidget* found = nullptr;
	for (GList* l = tops; l && !found; l = l->next)
	{
		GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
		if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child) && !gtk_menu_get_attach_widget(GTK_MENU(child)))
			found = child;
	}
	g_list_free(tops);
	return found;
}

std::vector<GtkWidget*> menuChildren(GtkWidget* shell)
{
	std::vector<GtkWidget*> r;
	GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
	for (GList* l = list; l; l = l->next)
		r.push_back(GTK_WIDGET(l->data));
	g_list_free(list);
	return r;
}

// What the user does in the popup once it shows, from within its loop; a popup still open after
// some seconds is left with Escape, so that a fault fails the test instead of hanging it.
struct CInPopup
{
	std::function<void(GtkWidget*)> Act;
	bool Shown = false;
	int Ticks = 0;
	guint Source = 0; // while it waits
	static gboolean tick(gpointer data)
	{
		auto* self = static_cast<CInPopup*>(data);
		GtkWidget* menu = shownPopup();
		if (!menu && ++self->Ticks < 500)
			return G_SOURCE_CONTINUE;
		self->Source = 0;
		if (menu)
		{
			self->Shown = true;
			self->Act(menu);
		}
		return G_SOURCE_REMOVE;
	}
	void arm() { Source = g_timeout_add(10, &CInPopup::tick, this); }
	// One still waiting when the test ends waits no more (a later loop would find it gone).
	~CInPopup()
	{
		if (Source)
			g_source_remove(Source);
	}
};

} // namespace

// Without a scripted choice, a popup menu shows on screen as the model has it and waits for the
// user: the keys move in it and pick, Escape leaves it; a scripted choice still answers without a
// screen's menu.
// A scroll bar on screen, down or across: its thumb as long as its page, and the wheel over it and
// a drag of its thumb told to its parent with the bar's codes; its position stays the parent's to set.
// With no window manager to hold it to its size, a window without a sizing border resized from
// outside, smaller or larger, takes its own size back, its controls whole again.
TEST_F(ScreenTest, AFixedSizeWindowResizedFromOutsideTakesItsSizeBack)
{
	if (std::strcmp(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default()), "unknown") != 0)
		GTEST_SKIP() << "a window manager holds the window to its size";
	HWND dlg = openControls();
	ASSERT_TRUE(pumpUntil([&] { return modelAt(dlg, shownPlace(dlg)); }));
	GdkWindow* shown = gtk_widget_get_window(widget<GtkWidget>(dlg));
	const int width = gdk_window_get_width(shown), height = gdk_window_get_height(shown);
	RECT client{};
	GetClientRect(dlg, &client);
	::Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
	// The sizes the window was given, as its configure events tell them.
	std::vector<std::pair<int, int>> given;
	using CHeard = gboolean (*)(GtkWidget*, GdkEventConfigure*, gpointer);
	const CHeard hear = [](GtkWidget*, GdkEventConfigure* event, gpointer data) -> gboolean
	{
		static_cast<std::vector<std::pair<int, int>>*>(data)->emplace_back(event->width, event->height);
		return FALSE;
	};
	const gulong heard = g_signal_connect(widget<GtkWidget>(dlg), "configure-event", G_CALLBACK(hear), &given);
	for (const auto& [w, h] : {std::pair{60, 40}, std::pair{width + 300, height + 200}})
	{
		SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
		given.clear();
		const int scale = gdk_window_get_scale_factor(shown);
		XResizeWindow(x, GDK_WINDOW_XID(shown), unsigned(w * scale), unsigned(h * scale));
		XFlush(x);
		// The resize seen first, then the size taken back.
		EXPECT_TRUE(pumpUntil([&] { return std::count(given.begin(), given.end(), std::pair{w, h}) > 0; }));
		EXPECT_TRUE(pumpUntil(
		    [&]
		    {
			    gdk_display_sync(gdk_display_get_default());
			    return gdk_window_get_width(shown) == width && gdk_window_get_height(shown) == height;
		    }))
		    << gdk_window_get_width(shown) << " x " << gdk_window_get_height(shown);
		RECT now{};
		GetClientRect(dlg, &now);
		EXPECT_EQ(now.right, client.right);
		EXPECT_EQ(now.bottom, client.bottom);
	}
	g_signal_handler_disconnect(widget<GtkWidget>(dlg), heard);
	DestroyWindow(dlg);
	pumpScreen();
}

// A dialog larger than the screen opens with its top left corner in view, though the toolkit's
// first focus, a list larger than the screen under a label, would show more of the list from further
// down and right; a control Tab reaches out of view is scrolled to.
TEST_F(ScreenTest, ADialogLargerThanTheScreenOpensAtItsTopLeft)
{
	const RECT area{0, 0, 400, 300};
	setWorkAreaLimit(area);
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(TallDialog), nullptr, CALLBACK_recording, 0);
	ShowWindow(dlg, SW_SHOW);
	HWND list = GetDlgItem(dlg, 50), ok = GetDlgItem(dlg, IDOK);
	// The list's widget scrolls its rows; the dialog's pane holds it.
	GtkWidget* shown = nullptr;
	ASSERT_TRUE(pumpUntil(
	    [&]
	    {
		    shown = widget<GtkWidget>(list);
		    GtkWidget* focus = shown ? gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(shown))) : nullptr;
		    return shown && gtk_widget_get_mapped(shown) && focus && gtk_widget_is_ancestor(focus, shown);
	    }));
	GtkWidget* scrolled = gtk_widget_get_ancestor(gtk_widget_get_parent(shown), GTK_TYPE_SCROLLED_WINDOW);
	ASSERT_NE(scrolled, nullptr) << "the dialog does not scroll";
	GtkScrolledWindow* pane = GTK_SCROLLED_WINDOW(scrolled);
	pumpScreen();
	EXPECT_EQ(gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(pane)), 0);
	EXPECT_EQ(gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(pane)), 0);
	// Tab's move of the focus.
	GtkWidget* button = widget<GtkWidget>(ok);
	gtk_widget_grab_focus(button);
	pumpScreen();
	int x = 0, y = 0;
	ASSERT_TRUE(gtk_widget_translate_coordinates(button, scrolled, 0, 0, &x, &y));
	EXPECT_GE(x, 0);
	EXPECT_GE(y, 0);
	EXPECT_LE(x + gtk_widget_get_allocated_width(button), gtk_widget_get_allocated_width(scrolled));
	EXPECT_LE(y + gtk_widget_get_allocated_height(button), gtk_widget_get_allocated_height(scrolled));
	DestroyWindow(dlg);
	pumpScreen();
}

// A push button held down with the mouse is pushed for the program (BM_GETSTATE) until let go,
// which clicks it once.
TEST_F(ScreenTest, APushButtonHeldDownIsPushedUntilLetGo)
{
	CHand hand;
	if (!hand.ready())
		GTEST_SKIP() << "the X server has no test extension";
	HWND dlg = openControls();
	HWND button = CreateWindowExA(0, "button", "Hold", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, dlg, 71,
	                              Module, nullptr);
	const auto pushed = [&] { return (SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; };
	// Pumped until the state shows, for some seconds at most.
	const auto pumpUntil = [](const std::function<bool()>& done)
	{
		for (int i = 0; i < 2000 && !done(); ++i)
		{
			pumpScreen();
			g_usleep(2000);
		}
		return done();
	};
	GtkWidget* shown = nullptr;
	ASSERT_TRUE(pumpUntil(
	    [&]
	    {
		    shown = widget<GtkWidget>(button);
		    return shown && gtk_widget_get_mapped(shown) && gtk_widget_get_allocated_width(shown) > 1;
	    }));
	int x = 0, y = 0;
	GtkWidget* top = gtk_widget_get_toplevel(shown);
	ASSERT_TRUE(gtk_widget_translate_coordinates(shown, top, gtk_widget_get_allocated_width(shown) / 2,
	                                             gtk_widget_get_allocated_height(shown) / 2, &x, &y));
	received().clear();
	hand.moveTo(gtk_widget_get_window(top), x, y);
	hand.button(1, true);
	EXPECT_TRUE(pumpUntil(pushed));
	EXPECT_TRUE(commandCodesOf(71).empty());
	hand.button(1, false);
	EXPECT_TRUE(pumpUntil([&] { return !commandCodesOf(71).empty(); }));
	EXPECT_FALSE(pushed());
	EXPECT_EQ(commandCodesOf(71), std::vector<WORD>{BN_CLICKED});
	DestroyWindow(dlg);
	pumpScreen();
}

TEST_F(ScreenTest, AScrollBarTellsItsParentWhatTheWheelAndADragOfItsThumbDid)
{
	CHand hand;
	if (!hand.ready())
		GTEST_SKIP() << "the X server has no test extension";
	auto settle = []
	{
		for (int i = 0; i < 10; ++i)
		{
			pumpScreen();
			g_usleep(5000);
		}
	};
	using Told = std::vector<std::pair<WORD, WORD>>;
	for (const bool down : {true, false})
	{
		SCOPED_TRACE(down ? "down" : "across");
		HWND dlg = openControls();
		HWND bar = CreateWindowExA(0, "scrollbar", "", WS_CHILD | WS_VISIBLE | (down ? SBS_VERT : SBS_HORZ), 0, 0,
		                           down ? 16 : 200, down ? 200 : 16, dlg, 50, Module, nullptr);
		ASSERT_NE(bar, nullptr);
		SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE, 0, 999, 100, 0, 0};
		SetScrollInfo(bar, SB_CTL, &info, TRUE);
		GtkWidget* shown = widget<GtkWidget>(bar);
		for (int i = 0;
		     i < 100 && !(shown && gtk_widget_get_mapped(shown) && gtk_widget_get_allocated_width(shown) > 1); ++i)
		{
			settle();
			shown = widget<GtkWidget>(bar);
		}
		ASSERT_TRUE(shown && gtk_widget_get_mapped(shown));
		GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(shown));
		EXPECT_EQ(gtk_adjustment_get_lower(adjustment), 0);
		EXPECT_EQ(gtk_adjustment_get_upper(adjustment), 1000);
		EXPECT_EQ(gtk_adjustment_get_page_size(adjustment), 100);
		auto told = [&]
		{
			Told codes;
			for (const CReceived& m : receivedOf(down ? WM_VSCROLL : WM_HSCROLL))
				if (reinterpret_cast<HWND>(m.L) == bar)
					codes.push_back({LOWORD(m.W), HIWORD(m.W)});
			return codes;
		};
		GtkAllocation place{};
		gtk_widget_get_allocation(shown, &place);
		// At `along` pixels from the bar's start, in its middle the other way.
		auto at = [&](int along)
		{
			hand.moveTo(gtk_widget_get_window(shown), down ? place.x + place.width / 2 : place.x + along,
			            down ? place.y + along : place.y + place.height / 2);
			settle();
		};
		const int length = down ? place.height : place.width;
		received().clear();
		at(length / 2);
		hand.button(5, true);
		hand.button(5, false);
		settle();
		EXPECT_EQ(told(), (Told{{SB_LINEDOWN, 0},
		                        {SB_ENDSCROLL, 0},
		                        {SB_LINEDOWN, 0},
		                        {SB_ENDSCROLL, 0},
		                        {SB_LINEDOWN, 0},
		                        {SB_ENDSCROLL, 0}}));
		// The thumb, at the bar's start, held and dragged halfway along the bar, then let go.
		received().clear();
		at(5);
		hand.button(1, true);
		settle();
		for (int i = 1; i <= 4; ++i)
			at(5 + length / 8 * i);
		// While held, the thumb shows where it is dragged, though the parent set nothing.
		const Told held = told();
		ASSERT_FALSE(held.empty());
		EXPECT_EQ(held.back().first, SB_THUMBTRACK);
		EXPECT_EQ(int(gtk_range_get_value(GTK_RANGE(shown))), held.back().second);
		hand.button(1, false);
		settle();
		const Told codes = told();
		ASSERT_GE(codes.size(), 3u);
		int last = 0;
		for (size_t i = 0; i + 2 < codes.size(); ++i)
		{
			EXPECT_EQ(codes[i].first, SB_THUMBTRACK) << i;
			EXPECT_GE(codes[i].second, last) << i;
			last = codes[i].second;
		}
		EXPECT_GT(last, 300);
		EXPECT_LT(last, 600);
		EXPECT_EQ(codes[codes.size() - 2], (std::pair<WORD, WORD>{SB_THUMBPOSITION, WORD(last)}));
		EXPECT_EQ(codes.back(), (std::pair<WORD, WORD>{SB_ENDSCROLL, 0}));
		// The parent set nothing: the thumb shows where the bar's position is.
		EXPECT_EQ(state(bar).Pos, 0);
		EXPECT_EQ(gtk_range_get_value(GTK_RANGE(shown)), 0);
		DestroyWindow(dlg);
	}
}

TEST_F(ScreenTest, PopupMenuShowsOnScreenAndWaitsForTheUsersChoice)
{
	CHand hand;
	if (!hand.ready())
		GTEST_SKIP() << "the X server has no test extension";
	HWND dlg = openControls();
	HMENU menu = CreatePopupMenu();
	AppendMenuA(menu, MF_STRING | MF_GRAYED, 101, "&Greyed");
	AppendMenuA(menu, MF_STRING, 102, "&First");
	AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
	HMENU more = CreatePopupMenu();
	AppendMenuA(more, MF_STRING | MF_CHECKED, 201, "&Inner");
	AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More");
	RECT r{};
	GetWindowRect(dlg, &r);

	// Down goes to the first item that can be picked, Return picks it.
	CInPopup pick{[&](GtkWidget* shown)
	              {
		              const std::vector<GtkWidget*> items = menuChildren(shown);
		              ASSERT_EQ(items.size(), 4u);
		              EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "_Greyed");
		              EXPECT_FALSE(gtk_widget_get_sensitive(items[0]));
		              EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[2]));
		              GtkWidget* inner = gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[3]));
		              ASSERT_NE(inner, nullptr);
		              ASSERT_EQ(menuChildren(inner).size(), 1u);
		              EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(menuChildren(inner)[0])));
		              hand.key(XK_Down);
		              hand.key(XK_Return);
	              }};
	pick.arm();
	EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, r.left + 20, r.top + 20, 0, dlg, nullptr), 102);
	EXPECT_TRUE(pick.Shown);
	EXPECT_TRUE(popupCalls().back().Owner == dlg);

	// Its submenu's item, through the keys; without TPM_RETURNCMD it goes to the owner.
	received().clear();
	CInPopup inner{[&](GtkWidget*)
	               {
		               hand.key(XK_Up);
		               hand.key(XK_Right);
		               hand.key(XK_Return);
	               }};
	inner.arm();
	EXPECT_TRUE(TrackPopupMenu(menu, 0, r.left + 20, r.top + 20, 0, dlg, nullptr));
	EXPECT_TRUE(inner.Shown);
	EXPECT_EQ(commandCodesOf(201).size(), 1u);

	// Escape: none, and nothing sent.
	received().clear();
	CInPopup leave{[&](GtkWidget*) { hand.key(XK_Escape); }};
	leave.arm();
	EXPECT_FALSE(TrackPopupMenu(menu, 0, r.left + 20, r.top + 20, 0, dlg, nullptr));
	EXPECT_TRUE(leave.Shown);
	EXPECT_TRUE(receivedOf(WM_COMMAND).empty());

	// A scripted choice answers at once; no menu shows.
	scriptPopupChoice(102);
	CInPopup none{[&](GtkWidget*) { hand.key(XK_Escape); }};
	none.Ticks = 480;
	none.arm();
	EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, r.left + 20, r.top + 20, 0, dlg, nullptr), 102);
	for (int i = 0; i < 40 && !none.Shown; ++i)
	{
		pumpScreen();
		g_usleep(5000);
	}
	EXPECT_FALSE(none.Shown);
	DestroyMenu(menu);
	DestroyWindow(dlg);
}

// A tree's buttons go to the model at the row under the pointer (a right click there opens its
// popup on screen); Shift+F10 and the menu key are the context menu of the selected row; a label
// edit the model begins is edited in the row, Return ending it with the text typed.
TEST_F(ScreenTest, TreeRowsHearTheButtonsTheContextKeysAndLabelEdits)
{
	CHand hand;
	if (!hand.ready())
		GTEST_SKIP() << "the X server has no test extension";
	HWND dlg = openControls();
	HWND tree = CreateWindowExA(0, "SysTreeView32", "", WS_CHILD | WS_VISIBLE | TVS_EDITLABELS, 0, 0, 150, 120, dlg, 50,
	                            Module, nullptr);
	auto insert = [&](HTREEITEM parent, const char* text)
	{
		TVINSERTSTRUCTA is{};
		is.hParent = parent;
		is.hInsertAfter = TVI_LAST;
		is.item.mask = TVIF_TEXT;
		is.item.pszText = const_cast<char*>(text);
		return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
	};
	HTREEITEM root = insert(nullptr, "workspace");
	insert(root, "a.ps");
	HTREEITEM b = insert(root, "b.ps");
	SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
	// The tree's own messages, and a popup for its right button.
	static std::vector<std::pair<UINT, LPARAM>> heard;
	static WNDPROC before = nullptr;
	static HMENU popup = nullptr;
	heard.clear();
	popup = CreatePopupMenu();
	AppendMenuA(popup, MF_STRING, 301, "&Remove");
	before = reinterpret_cast<WNDPROC>(
	    SetWindowLongPtrA(tree, GWLP_WNDPROC,
	                      reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT
	                                                 {
		                                                 if (msg == WM_RBUTTONDOWN || msg == WM_LBUTTONDOWN ||
		                                                     msg == WM_KEYUP || msg == WM_CONTEXTMENU)
			                                                 heard.emplace_back(msg, msg == WM_KEYUP ? LPARAM(w) : l);
		                                                 if (msg == WM_RBUTTONDOWN)
		                                                 {
			                                                 POINT at{LOWORD(l), HIWORD(l)};
			                                                 ClientToScreen(hwnd, &at);
			                                                 TrackPopupMenu(popup, 0, at.x, at.y, 0, hwnd, nullptr);
			                                                 return 0;
		                                                 }
		                                                 return CallWindowProcA(before, hwnd, msg, w, l);
	                                                 })));
	pumpScreen();
	GtkTreeView* view = GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(tree)));
	auto rowPlace = [&](const char* at)
	{
		GtkTreePath* path = gtk_tree_path_new_from_string(at);
		GdkRectangle cell{};
		gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
		gtk_tree_path_free(path);
		return std::pair{cell.x + 10, cell.y + cell.height / 2};
	};
	auto hitAt = [&](LPARAM l)
	{
		TVHITTESTINFO hit{};
		hit.pt = POINT{LOWORD(l), HIWORD(l)};
		return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
	};
	auto settle = [&]
	{
		for (int i = 0; i < 20; ++i)
		{
			pumpScreen();
			g_usleep(5000);
		}
	};
	ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(view)));

	// The right button on b's row: the model hears it at b, its popup shows there; its item picked.
	received().clear();
	CInPopup pick{[&](GtkWidget*)
	              {
		              hand.key(XK_Down);
		              hand.key(XK_Return);
	              }};
	pick.arm();
	const auto [bx, by] = rowPlace("0:1");
	hand.moveTo(gtk_tree_view_get_bin_window(view), bx, by);
	settle();
	hand.button(3, true);
	settle();
	hand.button(3, false);
	settle();
	EXPECT_TRUE(pick.Shown);
	ASSERT_FALSE(heard.empty());
	EXPECT_EQ(heard[0].first, UINT(WM_RBUTTONDOWN));
	EXPECT_EQ(hitAt(heard[0].second), b);
	EXPECT_EQ(commandCodesOf(301).size(), 0u); // the popup's owner is the tree
	EXPECT_EQ(popupCalls().back().Owner, tree);

	// The left button on the root's row: heard there, and the row selected.
	heard.clear();
	const auto [rx, ry] = rowPlace("0");
	hand.moveTo(gtk_tree_view_get_bin_window(view), rx, ry);
	settle();
	hand.button(1, true);
	hand.button(1, false);
	settle();
	ASSERT_FALSE(heard.empty());
	EXPECT_EQ(heard[0].first, UINT(WM_LBUTTONDOWN));
	EXPECT_EQ(hitAt(heard[0].second), root);
	EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), root);

	// Shift+F10 and the menu key: the selected row's right click, its popup left with Escape.
	for (KeySym k : {KeySym(XK_F10), KeySym(XK_Menu)})
	{
		SCOPED_TRACE(k);
		heard.clear();
		CInPopup leave{[&](GtkWidget*) { hand.key(XK_Escape); }};
		leave.arm();
		gtk_widget_grab_focus(GTK_WIDGET(view));
		hand.key(k, k == XK_F10 ? XK_Shift_L : 0);
		settle();
		EXPECT_TRUE(leave.Shown);
		auto down = std::find_if(heard.begin(), heard.end(), [](auto& h) { return h.first == WM_RBUTTONDOWN; });
		ASSERT_NE(down, heard.end());
		EXPECT_EQ(hitAt(down->second), root);
	}

	// Delete goes to the tree as its key.
	heard.clear();
	hand.key(XK_Delete);
	settle();
	EXPECT_NE(std::find(heard.begin(), heard.end(), std::pair<UINT, LPARAM>(WM_KEYUP, VK_DELETE)), heard.end());

	// A label edit begun by the program shows in b's row with the edit's text; typed and ended with
	// Return, the parent hears the text.
	static std::vector<std::string> ends;
	static WNDPROC dialogBefore = nullptr;
	ends.clear();
	dialogBefore = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
	    dlg, GWLP_WNDPROC,
	    reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT
	                               {
		                               if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == TVN_ENDLABELEDITA)
		                               {
			                               const char* text = reinterpret_cast<NMTVDISPINFOA*>(l)->item.pszText;
			                               ends.push_back(text ? text : "(cancelled)");
		                               }
		                               return CallWindowProcA(dialogBefore, hwnd, msg, w, l);
	                               })));
	HWND edit = reinterpret_cast<HWND>(SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(b)));
	ASSERT_NE(edit, nullptr);
	SetWindowTextA(edit, "raw b");
	pumpScreen();
	GtkWidget* entry = nullptr;
	for (int i = 0; i < 100 && !entry; ++i)
	{
		GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget<GtkWidget>(dlg)));
		if (focus && GTK_IS_ENTRY(focus) && gtk_widget_get_parent(focus) == GTK_WIDGET(view))
			entry = focus;
		settle();
	}
	ASSERT_NE(entry, nullptr);
	EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "raw b");
	gtk_entry_set_text(GTK_ENTRY(entry), "renamed");
	hand.key(XK_Return);
	settle();
	EXPECT_EQ(treeLabelEditItem(tree), nullptr);
	EXPECT_EQ(ends, std::vector<std::string>{"renamed"});
	SetWindowLongPtrA(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dialogBefore));
	SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(before));
	DestroyMenu(popup);
	DestroyWindow(dlg);
}

namespace
{
// The pointer at the middle of a shown widget, and a click there.
void clickOn(CHand& hand, GtkWidget* w)
{
	GtkWidget* top = gtk_widget_get_toplevel(w);
	int x = 0, y = 0;
	gtk_widget_translate_coordinates(w, top, gtk_widget_get_allocated_width(w) / 2,
	                                 gtk_widget_get_allocated_height(w) / 2, &x, &y);
	hand.moveTo(gtk_widget_get_window(top), x, y);
	hand.button(1, true);
	hand.button(1, false);
}

// The first item of the menu bar within a widget.
GtkWidget* firstMenuBarItem(GtkWidget* w)
{
	if (!GTK_IS_CONTAINER(w))
		return nullptr;
	GtkWidget* found = nullptr;
	GList* children = gtk_container_get_children(GTK_CONTAINER(w));
	if (GTK_IS_MENU_BAR(w))
		found = children ? GTK_WIDGET(children->data) : nullptr;
	for (GList* c = children; c && !found; c = c->next)
		found = firstMenuBarItem(GTK_WIDGET(c->data));
	g_list_free(children);
	return found;
}

bool aMenuShows()
{
	GList* tops = gtk_window_list_toplevels();
	bool shown = false;
	for (GList* l = tops; l && !shown; l = l->next)
	{
		GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
		shown = child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child);
	}
	g_list_free(tops);
	return shown;
}

// The screen pumped for a while, so that what the server was sent is read.
void pumpAWhile()
{
	for (int i = 0; i < 30; ++i)
	{
		g_usleep(10000);
		pumpScreen();
	}
}
} // namespace

// A modal dialog opens beside its owner where the screen has room, else centred on it; inside the
// screen. While it runs its owner takes no input on screen: a click on its box, a key typed in
// its edit and a click on its menu bar change nothing, nor does its close box. However the
// dialog ends (Escape, its close box), the owner takes input again.
TEST_F(ScreenTest, AModalDialogKeepsItsOwnerFromInputAndOpensOverItWithoutRoom)
{
	CHand hand;
	if (!hand.ready())
		GTEST_SKIP() << "the X server has no test extension";
	const GdkRectangle area = workArea();
	HWND owner = CreateDialogParamA(ownerModule(), MAKEINTRESOURCE(OwnerDialog), nullptr, CALLBACK_recording, 0);
	HWND box = GetDlgItem(owner, 10), edit = GetDlgItem(owner, 24);
	HMENU bar = CreateMenu(), file = CreatePopupMenu();
	AppendMenuA(file, MF_STRING, 401, "&Open");
	AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
	SetMenu(owner, bar);
	struct CCase
	{
		const char* How;
		bool Room; // the screen has room beside the owner
		std::function<void(HWND)> End;
	};
	for (const CCase& c : {CCase{"Escape, no room", false, [&](HWND) { hand.key(XK_Escape); }},
	                       CCase{"close box, room", true, [](HWND dlg) { gtk_window_close(widget<GtkWindow>(dlg)); }}})
	{
		SCOPED_TRACE(c.How);
		SetWindowPos(owner, nullptr, area.x + 10, area.y + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
		ShowWindow(owner, SW_SHOW);
		ASSERT_TRUE(pumpUntil([&] { return modelAt(owner, shownPlace(owner)); }));
		// Without room: a screen that ends a little past the owner's right and bottom edges.
		const GdkRectangle o = shownPlace(owner);
		const RECT screen = c.Room ? RECT{area.x, area.y, area.x + area.width, area.y + area.height}
		                           : RECT{area.x, area.y, o.x + o.width + 60, o.y + o.height + 30};
		setWorkAreaLimit(screen);
		bool ran = false;
		scriptDialog(DetachDialog,
		             [&](HWND dlg)
		             {
			             ran = true;
			             ASSERT_TRUE(pumpUntil([&] { return modelAt(dlg, shownPlace(dlg)); }));
			             const GdkRectangle d = shownPlace(dlg);
			             if (c.Room)
				             EXPECT_TRUE(d.x >= o.x + o.width || d.y >= o.y + o.height)
				                 << d.x << "," << d.y << " beside " << o.x << "," << o.y;
			             else
			             {
				             EXPECT_NEAR(d.x + d.width / 2, o.x + o.width / 2, 2);
				             EXPECT_NEAR(d.y + d.height / 2, o.y + o.height / 2, 2);
			             }
			             EXPECT_TRUE(d.x >= screen.left && d.y >= screen.top && d.x + d.width <= screen.right &&
			                         d.y + d.height <= screen.bottom);
			             clickOn(hand, widget<GtkWidget>(box));
			             clickOn(hand, widget<GtkWidget>(edit));
			             hand.key(XK_a);
			             clickOn(hand, firstMenuBarItem(widget<GtkWidget>(owner)));
			             gtk_window_close(widget<GtkWindow>(owner));
			             pumpAWhile();
			             EXPECT_FALSE(aMenuShows());
			             EXPECT_EQ(state(box).Check, 0);
			             EXPECT_FALSE(gtk_toggle_button_get_active(widget<GtkToggleButton>(box)));
			             EXPECT_EQ(state(edit).Text, "");
			             EXPECT_STREQ(gtk_entry_get_text(widget<GtkEntry>(edit)), "");
			             EXPECT_TRUE(IsWindowVisible(owner));
			             // The user ends it over the dialog.
			             hand.moveTo(gtk_widget_get_window(widget<GtkWidget>(dlg)), 20, 20);
			             c.End(dlg);
			             EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(dlg); }));
		             });
		EXPECT_EQ(DialogBoxParamA(Module, MAKEINTRESOURCE(DetachDialog), owner, CALLBACK_recording, 0), IDCANCEL);
		setWorkAreaLimit(std::nullopt);
		EXPECT_TRUE(ran);
		EXPECT_TRUE(IsWindowEnabled(owner));
		EXPECT_EQ(GetActiveWindow(), owner);
		clickOn(hand, widget<GtkWidget>(box));
		EXPECT_TRUE(pumpUntil([&] { return state(box).Check == BST_CHECKED; }));
		click(box);
		clickOn(hand, firstMenuBarItem(widget<GtkWidget>(owner)));
		EXPECT_TRUE(pumpUntil(aMenuShows));
		hand.key(XK_Escape);
		EXPECT_TRUE(pumpUntil([] { return !aMenuShows(); }));
		ShowWindow(owner, SW_HIDE);
		pumpScreen();
	}
	DestroyWindow(owner);
	pumpScreen();
}
// Without a window manager, a dialog run modally takes the keyboard once it shows, and gives it
// back once it ends: keys meant for it do not go to the window that held them (a 3D view's own X
// window, read through the model's event source as the driver reads it); what that window got
// meanwhile is dropped, not handed to it once the dialog ends.
TEST_F(ScreenTest, AModalDialogTakesTheKeysAndWhatOthersGotMeanwhileIsDropped)
{
	CHand hand;
	if (!hand.ready())
		GTEST_SKIP() << "the X server has no test extension";
	if (gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
	                                        gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")))
		GTEST_SKIP() << "a window manager gives the keyboard";
	HWND main = openControls(),
	     tool = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_recording, 0);
	// The view's X window, on a connection of its own, as the driver's.
	::Display* view = XOpenDisplay(nullptr);
	ASSERT_NE(view, nullptr);
	const ::Window native = XCreateSimpleWindow(view, DefaultRootWindow(view), 0, 0, 64, 64, 0, 0, 0);
	XSelectInput(view, native, KeyPressMask | StructureNotifyMask);
	XMapWindow(view, native);
	XEvent event;
	XWindowEvent(view, native, StructureNotifyMask, &event);
	auto focus = [&]
	{
		::Window f = 0;
		int revert = 0;
		XGetInputFocus(hand.X, &f, &revert);
		return f;
	};
	setEventSourceHook(
	    [&](bool)
	    {
		    XEvent e;
		    while (XCheckWindowEvent(view, native, KeyPressMask, &e))
			    PostMessageA(main, WM_KEYDOWN, WPARAM(XLookupKeysym(&e.xkey, 0)), 0);
	    });
	struct CCase
	{
		const char* How;
		std::function<void()> Run;
		std::function<GtkWidget*()> Shown;    // the dialog's window once it shows
		std::function<void(GtkWidget*)> Stop; // ends it when the keys did not
	};
	auto shownTop = [](GType type) { return [type] { return findTop(type); }; };
	auto stopGtk = [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL); };
	char buffer[4096] = "";
	OPENFILENAMEA ofn{};
	ofn.lStructSize = sizeof(ofn);
	ofn.hwndOwner = main;
	ofn.lpstrFile = buffer;
	ofn.nMaxFile = sizeof(buffer);
	const CCase cases[] = {
	    {"file chooser", [&] { EXPECT_FALSE(GetOpenFileNameA(&ofn)); }, shownTop(GTK_TYPE_FILE_CHOOSER_DIALOG),
	     stopGtk},
	    {"message box", [&] { EXPECT_EQ(MessageBoxA(main, "Sure?", "Box", MB_OKCANCEL), IDCANCEL); },
	     shownTop(GTK_TYPE_MESSAGE_DIALOG), stopGtk},
	    {"a tool window's modal dialog",
	     [&]
	     { EXPECT_EQ(DialogBoxParamA(Module, MAKEINTRESOURCE(DetachDialog), tool, CALLBACK_recording, 0), IDCANCEL); },
	     []
	     {
		     HWND dlg = GetActiveWindow();
		     return state(dlg).Modal ? widget<GtkWidget>(dlg) : nullptr;
	     },
	     [](GtkWidget*) { EndDialog(GetActiveWindow(), IDCANCEL); }},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.How);
		XSetInputFocus(view, native, RevertToPointerRoot, CurrentTime);
		XSync(view, False);
		ASSERT_EQ(focus(), native);
		struct CInside
		{
			const CCase* Case;
			CHand* Hand;
			::Display* View;
			::Window Native;
			int Ticks = 0;
			bool Typed = false, Stopped = false;
			::Window Focus = 0;
		} inside{&c, &hand, view, native};
		const guint source = g_timeout_add(
		    10,
		    [](gpointer data) -> gboolean
		    {
			    auto* in = static_cast<CInside*>(data);
			    GtkWidget* w = in->Case->Shown();
			    ++in->Ticks;
			    if (!in->Typed && w && gtk_widget_get_mapped(w) && in->Ticks > 20)
			    {
				    in->Typed = true;
				    ::Window f = 0;
				    int revert = 0;
				    XGetInputFocus(in->Hand->X, &f, &revert);
				    in->Focus = f;
				    // A key that reached the view while the dialog showed, then the user's Escape.
				    XEvent key{};
				    key.xkey = XKeyEvent{
				        KeyPress, 0, True, in->View, in->Native, DefaultRootWindow(in->View),      None, CurrentTime,
				        1,        1, 1,    1,        0,          XKeysymToKeycode(in->View, XK_o), True};
				    XSendEvent(in->View, in->Native, False, KeyPressMask, &key);
				    // Through the server before the Escape, which goes on another connection.
				    XSync(in->View, False);
				    in->Hand->key(XK_Escape);
			    }
			    else if (w && in->Ticks > 300)
			    {
				    in->Stopped = true;
				    in->Case->Stop(w);
			    }
			    return G_SOURCE_CONTINUE;
		    },
		    &inside);
		received().clear();
		c.Run();
		g_source_remove(source);
		EXPECT_TRUE(inside.Typed);
		EXPECT_FALSE(inside.Stopped) << "Escape did not reach the dialog";
		EXPECT_NE(inside.Focus, native);
		// The main window's loop reads on: nothing of what came meanwhile.
		for (int i = 0; i < 10; ++i)
		{
			pumpScreen();
			g_usleep(10000);
		}
		MSG msg;
		while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
			DispatchMessageA(&msg);
		EXPECT_TRUE(receivedOf(WM_KEYDOWN).empty()) << receivedOf(WM_KEYDOWN).size();
		XSync(hand.X, False);
		EXPECT_EQ(focus(), native);
		// Keys that come now are the main window's.
		hand.key(XK_o);
		XSync(hand.X, False);
		EXPECT_TRUE(pumpUntil(
		    [&]
		    {
			    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
				    DispatchMessageA(&msg);
			    return !receivedOf(WM_KEYDOWN).empty();
		    }));
	}
	setEventSourceHook({});
	XDestroyWindow(view, native);
	XCloseDisplay(view);
	XSetInputFocus(hand.X, PointerRoot, RevertToPointerRoot, CurrentTime);
	XFlush(hand.X);
	DestroyWindow(tool);
	DestroyWindow(main);
	pumpScreen();
}
// The letter of a box's button answers it, alone or with Alt, as on the system.
TEST_F(ScreenTest, AMessageBoxIsAnsweredByTheLetterOfAButton)
{
	if (!CHand().ready())
		GTEST_SKIP() << "no XTEST";
	struct CPress
	{
		KeySym Key, Held;
		bool Pressed = false, Stayed = false;
		int Ticks = 0;
	};
	const struct
	{
		VXWIN::uint32 Type;
		KeySym Key, Held;
		VXWIN::sint32 Answer;
	} cases[] = {{VXWIN::MbYesNo, XK_n, 0, VXWIN::IdNo},
	             {VXWIN::MbYesNo, XK_y, XK_Alt_L, VXWIN::IdYes},
	             {VXWIN::MbYesNoCancel, XK_y, 0, VXWIN::IdYes},
	             {VXWIN::MbAbortRetryIgnore, XK_r, 0, VXWIN::IdRetry}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.Type) + " " + XKeysymToString(c.Key));
		CPress press{c.Key, c.Held};
		// The letter once the box shows; a box still there two seconds later is answered otherwise.
		const guint source = g_timeout_add(
		    10,
		    [](gpointer data) -> gboolean
		    {
			    auto* p = static_cast<CPress*>(data);
			    GtkWidget* box = findTop(GTK_TYPE_MESSAGE_DIALOG);
			    // Mapped on the server, so that the box has taken the keyboard as it shows.
			    GdkWindow* window = box ? gtk_widget_get_window(box) : nullptr;
			    if (!window || (gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN))
				    return G_SOURCE_CONTINUE;
			    if (!p->Pressed)
			    {
				    VXTEST::giveKeyboard(box);
				    CHand().key(p->Key, p->Held);
				    p->Pressed = true;
				    return G_SOURCE_CONTINUE;
			    }
			    // Pressed again, as a person would, when a loaded server held the first back.
			    if (++p->Ticks % 50 == 0 && p->Ticks < 150)
				    CHand().key(p->Key, p->Held);
			    if (p->Ticks < 200)
				    return G_SOURCE_CONTINUE;
			    p->Stayed = true;
			    gtk_dialog_response(GTK_DIALOG(box), 0);
			    return G_SOURCE_REMOVE;
		    },
		    &press);
		EXPECT_EQ(VXWIN::messageBox(nullptr, "Delete it?", "Question", c.Type), c.Answer);
		EXPECT_TRUE(press.Pressed);
		EXPECT_FALSE(press.Stayed);
		if (!press.Stayed)
			g_source_remove(source);
	}
}
#endif

#endif
