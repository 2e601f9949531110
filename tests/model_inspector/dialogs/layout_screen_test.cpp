// The viewer's and the particle editor's windows as GTK shows them: in every template, tool window
// and editor page, no shown control covers another (a group box and what it frames aside) nor
// crosses a group box's line, every label's and button's text and every value a read-only edit
// shows has the width it needs, and every control lies inside its window; prompts are laid out as prompts, and each
// window shows its caption. Skipped without a display.
#include "particle_editor_fixture.h"
#include "tool_screen_fixture.h"

#if VYX_UI_SCREEN
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "particle_pages.h"
#include "resource.h"
#include "start_stop_particle_system.h"
#include "skeleton_scale_dlg.h"
#include "vegetable_dlg.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/3d/skeleton_shape.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{

GtkWidget* widgetOf(HWND hwnd)
{
	return reinterpret_cast<GtkWidget*>(VXUI::screenWidget(hwnd));
}

void dispatchAll()
{
	MSG msg;
	while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
		::DispatchMessageA(&msg);
}

// The screen pumped until GTK has placed every widget it shows.
void settle()
{
	for (int i = 0; i < 6; ++i)
	{
		dispatchAll();
		VXUI::pumpScreen();
		while (gtk_events_pending())
			gtk_main_iteration_do(FALSE);
		g_usleep(2000);
	}
}

// A control as a fault names it.
std::string nameOf(HWND c)
{
	const VXUI::CWindowState s = VXUI::state(c);
	std::string name = s.Kind + " " + std::to_string(s.Id);
	if (!s.Text.empty())
		name += " \"" + s.Text + "\"";
	return name;
}

struct CPlace
{
	HWND Window;
	GdkRectangle Box; // in the top-level window's coordinates
};

bool overlap(const GdkRectangle& a, const GdkRectangle& b)
{
	return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The lines a group box draws (its text's place too): along its edges, the top one through the
// middle of its text.
std::vector<GdkRectangle> frameLines(GtkWidget* frame, GtkWidget* top, const GdkRectangle& box)
{
	int line = box.y;
	std::vector<GdkRectangle> lines;
	GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(frame));
	if (label && gtk_widget_get_mapped(label))
	{
		GtkAllocation a;
		gtk_widget_get_allocation(label, &a);
		int x = 0, y = 0;
		gtk_widget_translate_coordinates(label, top, 0, 0, &x, &y);
		lines.push_back({x, y, a.width, a.height});
		line = y + a.height / 2;
	}
	const int tall = box.y + box.height - line;
	lines.push_back({box.x, line, box.width, 1});
	lines.push_back({box.x, box.y + box.height - 1, box.width, 1});
	lines.push_back({box.x, line, 1, tall});
	lines.push_back({box.x + box.width - 1, line, 1, tall});
	return lines;
}

bool inside(const GdkRectangle& a, const GdkRectangle& in)
{
	return a.x >= in.x && a.y >= in.y && a.x + a.width <= in.x + in.width && a.y + a.height <= in.y + in.height;
}

std::string boxText(const GdkRectangle& r)
{
	return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
	       std::to_string(r.height) + ")";
}

// The height of a radio button's circle, which the toolkit draws at a size of its own.
int radioCircle()
{
	GtkWidget* radio = g_object_ref_sink(gtk_radio_button_new(nullptr));
	gtk_widget_show(radio);
	int least = 0, natural = 0;
	gtk_widget_get_preferred_height(radio, &least, &natural);
	gtk_widget_destroy(radio);
	g_object_unref(radio);
	return natural;
}

// The faults of the shown controls of a window (a child window among them counts as one control
// of its parent, then its own controls are looked at inside it).
void layoutFaults(HWND window, GtkWidget* top, const GdkRectangle& area, std::vector<std::string>& faults)
{
	std::vector<CPlace> places, frames, radios;
	for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
	{
		GtkWidget* w = widgetOf(c);
		const VXUI::CWindowState s = VXUI::state(c);
		// An owned window is a window of its own.
		if (!(s.Style & WS_CHILD) || !::IsWindowVisible(c) || !w || !gtk_widget_get_mapped(w))
			continue;
		GtkAllocation a;
		gtk_widget_get_allocation(w, &a);
		int x = 0, y = 0;
		gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
		GdkRectangle box{x, y, a.width, a.height};
		// A label shows its text from the top of its place: what it covers is its lines.
		const bool wraps = GTK_IS_LABEL(w) && gtk_label_get_line_wrap(GTK_LABEL(w));
		int linesHeight = 0;
		if (GTK_IS_LABEL(w))
		{
			int textWidth = 0;
			pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(w)), &textWidth, &linesHeight);
			box.height = std::min(box.height, linesHeight);
		}
		// A page in a holder of the editor's (a plain dialog-class window) scrolls up and down in it.
		GdkRectangle within = area;
		if (VXUI::state(window).ClassName == "#32770")
		{
			within.y = std::min(within.y, box.y);
			within.height = std::max(area.y + area.height, box.y + box.height) - within.y;
		}
		if (!inside(box, within))
			faults.push_back(nameOf(c) + " " + boxText(box) + " lies outside its window " + boxText(area));
		// Its text against the width it was given.
		const int given = s.Rect.right - s.Rect.left;
		const int tall = s.Rect.bottom - s.Rect.top;
		if (wraps && !s.Text.empty())
		{
			// Its words on the lines it has.
			if (linesHeight > tall || a.width > given)
				faults.push_back(nameOf(c) + " needs " + std::to_string(linesHeight) + " pixels of lines, has " +
				                 std::to_string(tall));
		}
		else if ((GTK_IS_LABEL(w) || GTK_IS_BUTTON(w)) && !s.Text.empty())
		{
			int least = 0, natural = 0;
			gtk_widget_get_preferred_width(w, &least, &natural);
			if (natural > given)
				faults.push_back(nameOf(c) + " needs " + std::to_string(natural) + " pixels, has " +
				                 std::to_string(given));
		}
		// A check box's or a radio button's box grows with its text: the room before its label
		// takes at least four fifths of a line of it.
		if (GTK_IS_CHECK_BUTTON(w) && !s.Text.empty() && GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(w))))
		{
			GtkWidget* text = gtk_bin_get_child(GTK_BIN(w));
			int room = 0, y = 0, line = 0;
			gtk_widget_translate_coordinates(text, w, 0, 0, &room, &y);
			pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(text)), nullptr, &line);
			if (5 * room < 4 * line)
				faults.push_back(nameOf(c) + ": its box takes " + std::to_string(room) + " pixels before a line of " +
				                 std::to_string(line));
		}
		if (GTK_IS_ENTRY(w) && !gtk_editable_get_editable(GTK_EDITABLE(w)) && !s.Text.empty())
		{
			// A value shown, not typed: whole in the edit's text area.
			int textWidth = 0, textHeight = 0;
			pango_layout_get_pixel_size(gtk_entry_get_layout(GTK_ENTRY(w)), &textWidth, &textHeight);
			GdkRectangle text{};
			gtk_entry_get_text_area(GTK_ENTRY(w), &text);
			if (textWidth > text.width)
				faults.push_back(nameOf(c) + " shows its text in " + std::to_string(text.width) + " pixels, needs " +
				                 std::to_string(textWidth));
		}
		if (s.Kind == VXUI::KindDialog)
			layoutFaults(c, top, box, faults);
		// A group box frames what it holds, a sheet's tabs its pages.
		const bool frame =
		    (s.Kind == VXUI::KindButton && (s.Style & BS_TYPEMASK) == BS_GROUPBOX) || s.Kind == VXUI::KindTab;
		const bool placeholder = s.Kind == VXUI::KindStatic && s.Text.empty();
		if (!frame && !placeholder)
			places.push_back({c, box});
		if (GTK_IS_RADIO_BUTTON(w))
			radios.push_back({c, box});
		if (GTK_IS_FRAME(w))
		{
			frames.push_back({c, box});
			// A group box's text ends in "..." where its box is too narrow for it.
			GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(w));
			if (label && GTK_IS_LABEL(label) && pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))))
				faults.push_back(nameOf(c) + ": its text is cut");
		}
	}
	// Radio buttons one above the other: their circles a pixel apart at least.
	for (const CPlace& a : radios)
		for (const CPlace& b : radios)
			if (a.Box.x < b.Box.x + b.Box.width && b.Box.x < a.Box.x + a.Box.width && a.Box.y < b.Box.y)
			{
				const int apart = (2 * b.Box.y + b.Box.height - 2 * a.Box.y - a.Box.height) / 2;
				if (apart < radioCircle() + 1)
					faults.push_back(nameOf(a.Window) + " " + boxText(a.Box) + " and " + nameOf(b.Window) + " " +
					                 boxText(b.Box) + ": their circles, " + std::to_string(radioCircle()) +
					                 " pixels high, are " + std::to_string(apart) + " pixels apart");
			}
	for (const CPlace& f : frames)
	{
		const std::vector<GdkRectangle> lines = frameLines(widgetOf(f.Window), top, f.Box);
		for (const CPlace& p : places)
			if (std::any_of(lines.begin(), lines.end(), [&](const GdkRectangle& l) { return overlap(l, p.Box); }))
				faults.push_back(nameOf(p.Window) + " " + boxText(p.Box) + " crosses the line of " + nameOf(f.Window) +
				                 " " + boxText(f.Box));
	}
	for (size_t i = 0; i < places.size(); ++i)
		for (size_t j = i + 1; j < places.size(); ++j)
			if (overlap(places[i].Box, places[j].Box))
				faults.push_back(nameOf(places[i].Window) + " " + boxText(places[i].Box) + " and " +
				                 nameOf(places[j].Window) + " " + boxText(places[j].Box) + " overlap");
}

// The place that holds a shown top-level window's controls (below its caption and menu bar), in
// its GTK window; none for a window without controls.
std::optional<GdkRectangle> clientBox(HWND window)
{
	GtkWidget* holder = nullptr;
	for (HWND c = ::GetWindow(window, GW_CHILD); c && !holder; c = ::GetWindow(c, GW_HWNDNEXT))
		if ((VXUI::state(c).Style & WS_CHILD) && widgetOf(c))
			holder = gtk_widget_get_parent(widgetOf(c));
	if (!holder)
		return std::nullopt;
	RECT client{};
	::GetClientRect(window, &client);
	int x = 0, y = 0;
	gtk_widget_translate_coordinates(holder, widgetOf(window), 0, 0, &x, &y);
	return GdkRectangle{x, y, int(client.right), int(client.bottom)};
}

// The shown controls of a top-level window, in its GTK window.
std::vector<CPlace> controlPlaces(HWND window)
{
	std::vector<CPlace> places;
	for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
	{
		GtkWidget* w = widgetOf(c);
		if (!(VXUI::state(c).Style & WS_CHILD) || !::IsWindowVisible(c) || !w || !gtk_widget_get_mapped(w))
			continue;
		int x = 0, y = 0;
		gtk_widget_translate_coordinates(w, widgetOf(window), 0, 0, &x, &y);
		places.push_back({c, {x, y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)}});
	}
	return places;
}

// The faults of a shown top-level window, as GTK lays it out: its controls inside the place that
// holds them.
std::vector<std::string> windowFaults(HWND window)
{
	settle();
	std::vector<std::string> faults;
	GtkWidget* shell = widgetOf(window);
	if (!shell || !gtk_widget_get_mapped(shell))
		return {"not on screen"};
	if (const std::optional<GdkRectangle> area = clientBox(window))
		layoutFaults(window, shell, *area, faults);
	return faults;
}

// A label of the face's own (no window's control) in a GTK window that reads the text.
GtkWidget* faceLabel(GtkWidget* w, const std::string& text)
{
	if (GTK_IS_LABEL(w) && !g_object_get_data(G_OBJECT(w), "vyx-window") && text == gtk_label_get_text(GTK_LABEL(w)))
		return w;
	if (!GTK_IS_CONTAINER(w) || g_object_get_data(G_OBJECT(w), "vyx-window"))
		return nullptr;
	GList* children = gtk_container_get_children(GTK_CONTAINER(w));
	GtkWidget* found = nullptr;
	for (GList* c = children; c && !found; c = c->next)
		found = faceLabel(GTK_WIDGET(c->data), text);
	g_list_free(children);
	return found;
}

// The windows shown as windows of their own: the top-level ones and the popups they own, however
// deep in a window their owner lies (a page's attribute editor owns its scheme's window).
std::vector<HWND> shownWindows()
{
	std::vector<HWND> shown;
	for (HWND w : VXUI::windowsOfTheirOwn())
		if (::IsWindowVisible(w))
			shown.push_back(w);
	return shown;
}

// The entries of a drop-down combo box that its box cuts once chosen (ending them in "...").
std::vector<std::string> cutEntries(HWND combo)
{
	GtkWidget* w = widgetOf(combo);
	if (!w || !GTK_IS_COMBO_BOX(w) || !GTK_IS_CELL_VIEW(gtk_bin_get_child(GTK_BIN(w))))
		return {"not a drop-down list on screen"};
	GtkWidget* shown = gtk_bin_get_child(GTK_BIN(w));
	int pad = 0;
	GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w));
	if (cells && GTK_IS_CELL_RENDERER(cells->data))
		gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(cells->data), &pad, nullptr);
	g_list_free(cells);
	const int room = gtk_widget_get_allocated_width(shown);
	std::vector<std::string> cut;
	GtkTreeModel* entries = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
	GtkTreeIter it;
	for (bool more = entries && gtk_tree_model_get_iter_first(entries, &it); more;
	     more = gtk_tree_model_iter_next(entries, &it))
	{
		gchar* entry = nullptr;
		gtk_tree_model_get(entries, &it, 0, &entry, -1);
		PangoLayout* layout = gtk_widget_create_pango_layout(shown, entry);
		int textWidth = 0;
		pango_layout_get_pixel_size(layout, &textWidth, nullptr);
		g_object_unref(layout);
		if (textWidth + 2 * pad > room)
			cut.push_back(std::string("\"") + (entry ? entry : "") + "\" needs " + std::to_string(textWidth + 2 * pad) +
			              " pixels, has " + std::to_string(room));
		g_free(entry);
	}
	return cut;
}

// The window made from that template: the window itself or one of the dialogs it holds.
HWND dialogIn(HWND window, int templateId)
{
	if (VXUI::state(window).TemplateId == templateId)
		return window;
	for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
		if (VXUI::state(c).Kind == VXUI::KindDialog)
			if (HWND found = dialogIn(c, templateId))
				return found;
	return nullptr;
}

class LayoutScreenTest : public CScreenTestOf<CParticleEditorTest>
{
protected:
	// The editor shown with a workspace of one system: its node, and the system's first located.
	VX3D::CPSLocated* showOneSystem(CParticleWorkspace::CNode*& node)
	{
		writePS("a.ps", "a");
		editor().loadWorkspace(writeWorkspace("w.pws", {"a.ps"}));
		editor().ShowWindow(SW_SHOW);
		// The pages whole in the editor: without its playback window, which a small screen's editor
		// leaves room beside, its page scrolling.
		editor().getStartStopDlg()->ShowWindow(SW_HIDE);
		// Shown first, so that the tree's own page comes before those of a table.
		settle();
		node = editor().getWorkspace()->getNode(0);
		VX3D::CParticleSystem* ps = node->getPSPointer();
		return ps ? static_cast<VX3D::CPSLocated*>(ps->getProcess(0)) : nullptr;
	}
	// Each window of the table checked; a failing one listed with its faults.
	void expectLaidOut(const std::string& name, HWND window)
	{
		ASSERT_TRUE(window) << name << ": not opened";
		if (const char* dir = std::getenv("LAYOUT_SHOTS"))
		{
			settle();
			std::string file = name;
			for (char& ch : file)
				if (!isalnum((unsigned char)ch))
					ch = '_';
			unsigned long xid = GDK_WINDOW_XID(gtk_widget_get_window(widgetOf(window)));
			std::system(
			    ("import -window " + std::to_string(xid) + " " + std::string(dir) + "/" + file + ".png").c_str());
		}
		for (const std::string& fault : windowFaults(window))
			ADD_FAILURE() << name << ": " << fault;
	}
};

// The room a shown window or page leaves past its rightmost and under its lowest control, and a
// margin of the template's (12 pixels, or 8 units where the font makes them more).
struct CRoomLeft
{
	GdkRectangle Area{};
	int Right = 0, Under = 0, Margin = 0;
};
std::optional<CRoomLeft> roomLeft(HWND window)
{
	settle();
	const std::optional<GdkRectangle> area = clientBox(window);
	if (!area)
		return std::nullopt;
	int right = area->x, bottom = area->y;
	for (const CPlace& p : controlPlaces(window))
	{
		right = std::max(right, p.Box.x + p.Box.width);
		bottom = std::max(bottom, p.Box.y + p.Box.height);
	}
	return CRoomLeft{*area, area->x + area->width - right, area->y + area->height - bottom,
	                 std::max({12, VXUI::dialogUnitsToPixelsX(8), VXUI::dialogUnitsToPixelsY(8)})};
}

// A window no larger than what it shows: past its lowest and its rightmost control, no more room
// than twice a margin or a quarter of the window (a place kept for what shows there later).
void expectNoLargerThanItsControls(const std::string& name, HWND window)
{
	const std::optional<CRoomLeft> room = roomLeft(window);
	ASSERT_TRUE(room) << name;
	EXPECT_LE(room->Right, std::max(room->Margin, room->Area.width / 4))
	    << name << ": empty at the right of its controls, in " << boxText(room->Area);
	EXPECT_LE(room->Under, std::max(room->Margin, room->Area.height / 4))
	    << name << ": empty under its controls, in " << boxText(room->Area);
}

// A page shown alone: a window of its size holds it.
INT_PTR quietProc(HWND, UINT message, WPARAM, LPARAM)
{
	return message == WM_INITDIALOG;
}

} // namespace

TEST_F(LayoutScreenTest, TheToolkitUsesTheFontTheDesktopGives)
{
	const char* given = std::getenv("VYX_TEST_DESKTOP_FONT");
	if (!given)
		GTEST_SKIP() << "no desktop font given to this run";
	gchar* name = nullptr;
	g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
	PangoFontDescription* font = pango_font_description_from_string(name ? name : "");
	const char* family = pango_font_description_get_family(font);
	EXPECT_STREQ(family ? family : "", given) << "the toolkit's font is \"" << (name ? name : "") << "\"";
	pango_font_description_free(font);
	g_free(name);
}

TEST_F(LayoutScreenTest, EveryTemplateShowsItsControlsApartAndWhole)
{
	HINSTANCE module = AfxGetResourceHandle();
	const VXUI::CModuleResources resources = modelInspectorResources();
	// The holder of the pages, a tool window of each page's size.
	std::vector<VXUI::CDialogTemplate> holders;
	for (const VXUI::CDialogTemplate& t : resources.Dialogs)
		if (t.Style & WS_CHILD)
			holders.push_back({t.Id, "page", WS_POPUP | WS_CAPTION | WS_VISIBLE, t.Width, t.Height, "", 8, {}});
	HINSTANCE holderModule = VXUI::registerModule({"layout_holders", "", holders, {}, std::nullopt});
	for (const VXUI::CDialogTemplate& t : resources.Dialogs)
	{
		const std::string name = "template " + std::to_string(t.Id) + " \"" + (t.Caption ? t.Caption : "") + "\"";
		SCOPED_TRACE(name);
		HWND holder = nullptr, dlg = nullptr;
		if (t.Style & WS_CHILD)
		{
			holder = ::CreateDialogParamA(holderModule, MAKEINTRESOURCE(t.Id), nullptr, quietProc, 0);
			dlg = ::CreateDialogParamA(module, MAKEINTRESOURCE(t.Id), holder, quietProc, 0);
		}
		else
			dlg = ::CreateDialogParamA(module, MAKEINTRESOURCE(t.Id), nullptr, quietProc, 0);
		ASSERT_TRUE(dlg);
		::ShowWindow(dlg, SW_SHOW);
		expectLaidOut(name, holder ? holder : dlg);
		// A modal dialog holds its template's controls alone: it ends with them.
		if (t.Style & DS_MODALFRAME)
			expectNoLargerThanItsControls(name, dlg);
		::DestroyWindow(dlg);
		if (holder)
			::DestroyWindow(holder);
	}
}

TEST_F(LayoutScreenTest, ViewerToolWindowsShowTheirControlsApartAndWhole)
{
	// Each tool window of the Window menu, opened by its command.
	const std::pair<UINT, const char*> windows[] = {
	    {32845, "animation"},      {32836, "animation set"},    {32837, "slots"},
	    {32871, "day/night"},      {32873, "water pool"},       {32872, "vegetable"},
	    {32883, "global wind"},    {32902, "sound animation"},  {32912, "light groups"},
	    {32955, "frame delay"},    {32956, "background color"}, {32961, "sun color"},
	    {32984, "skeleton scale"}, {32985, "tune MRM"},         {32838, "particle editor"},
	};
	for (const auto& [command, name] : windows)
	{
		SCOPED_TRACE(name);
		std::vector<HWND> before = shownWindows();
		::SendMessageA(frame().m_hWnd, WM_COMMAND, command, 0);
		settle();
		bool seen = false;
		for (HWND w : shownWindows())
			if (w != frame().m_hWnd && std::find(before.begin(), before.end(), w) == before.end())
			{
				expectLaidOut(name, w);
				expectNoLargerThanItsControls(name, w);
				seen = true;
			}
		EXPECT_TRUE(seen) << name << ": no window opened";
		::SendMessageA(frame().m_hWnd, WM_COMMAND, command, 0);
		settle();
	}
}

// A deep skeleton's indented names are shown whole in the skeleton scale window's bone list, its
// other controls still apart.
TEST_F(LayoutScreenTest, SkeletonScaleListShowsWholeBoneNames)
{
	std::vector<VX3D::CBoneBase> bones(12);
	for (size_t i = 0; i < bones.size(); ++i)
	{
		bones[i].BoneName = "B_Finger" + std::to_string(i) + "_Left_Distal";
		bones[i].FatherId = int(i) - 1;
	}
	auto* shape = new VX3D::CSkeletonShape;
	shape->build(bones);
	ASSERT_GE(Viewer->addSkel(shape, (Dir / "deep.skel").string().c_str()), 0);
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32984, 0);
	settle();
	const HWND window = Viewer->_SkeletonScaleDlg->m_hWnd;
	expectLaidOut("skeleton scale, deep", window);
	GtkWidget* list = widgetOf(::GetDlgItem(window, 1411));
	ASSERT_TRUE(list && GTK_IS_BIN(list));
	int least = 0, natural = 0;
	gtk_widget_get_preferred_width(gtk_bin_get_child(GTK_BIN(list)), &least, &natural);
	EXPECT_LE(natural, gtk_widget_get_allocated_width(list));
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32984, 0);
	settle();
}

// The vegetable window's sheet shows only once a vegetable is selected: each of its pages then,
// the window as wide as its template makes it.
TEST_F(LayoutScreenTest, VegetablePagesShowTheirControlsApartAndWhole)
{
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32872, 0);
	CVegetableDlg* editor = Viewer->_VegetableDlg;
	ASSERT_NE(editor, nullptr);
	ASSERT_TRUE(::IsWindowVisible(editor->m_hWnd));
	ASSERT_TRUE(VXUI::click(::GetDlgItem(editor->m_hWnd, 1238)));
	ASSERT_TRUE(VXUI::selectItem(::GetDlgItem(editor->m_hWnd, 1200), 0));
	CPropertySheet* sheet = editor->getPropertySheet();
	ASSERT_TRUE(::IsWindowVisible(sheet->m_hWnd));
	for (int i = 0; i < sheet->GetPageCount(); ++i)
	{
		ASSERT_TRUE(sheet->SetActivePage(i));
		const std::string name = "vegetable page " + VXUI::state(sheet->GetPage(i)->m_hWnd).Text;
		SCOPED_TRACE(name);
		expectLaidOut(name, editor->m_hWnd);
		RECT client{};
		::GetClientRect(editor->m_hWnd, &client);
		GtkAllocation shown;
		gtk_widget_get_allocation(widgetOf(editor->m_hWnd), &shown);
		EXPECT_EQ(shown.width, client.right) << name << ": the window on screen is wider than its template";
	}
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32872, 0);
	settle();
}

// The names the vegetable window draws in its list itself are of the dialogs' size, in rows that
// hold them: their letters at least two thirds as tall as a label's, whatever the font's size.
TEST_F(LayoutScreenTest, VegetableListDrawsItsNamesAtTheDialogsSize)
{
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32872, 0);
	CVegetableDlg* editor = Viewer->_VegetableDlg;
	ASSERT_NE(editor, nullptr);
	ASSERT_TRUE(VXUI::click(::GetDlgItem(editor->m_hWnd, 1238)));
	const HWND list = ::GetDlgItem(editor->m_hWnd, 1200);
	ASSERT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
	char name[64] = "";
	::SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(name));
	::SendMessageA(list, LB_SETCURSEL, WPARAM(-1), 0);
	::InvalidateRect(list, nullptr, TRUE);
	settle();
	GtkWidget* w = widgetOf(list);
	ASSERT_TRUE(w && gtk_widget_get_mapped(w));
	// A label's letters of that name, in the dialogs' font.
	PangoLayout* layout = gtk_widget_create_pango_layout(w, name);
	PangoRectangle ink{}, logical{};
	pango_layout_get_pixel_extents(layout, &ink, &logical);
	g_object_unref(layout);
	// The rows of the list's picture with the name's dark letters in them.
	const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	cairo_t* cr = cairo_create(surface);
	gtk_widget_draw(w, cr);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	const unsigned char* pixels = cairo_image_surface_get_data(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	int top = height, bottom = -1;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const unsigned char* p = pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
			if (p[0] + p[1] + p[2] < 3 * 96)
			{
				top = std::min(top, y);
				bottom = std::max(bottom, y);
			}
		}
	cairo_surface_destroy(surface);
	ASSERT_GE(bottom, top) << "no letters drawn";
	EXPECT_GE(3 * (bottom - top + 1), 2 * ink.height)
	    << "\"" << name << "\" drawn " << bottom - top + 1 << " pixels tall, a label's " << ink.height;
	const int row = int(::SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
	EXPECT_GE(row, logical.height) << "rows of " << row << " pixels for lines of " << logical.height;
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32872, 0);
	settle();
}

TEST_F(LayoutScreenTest, ParticleEditorPagesShowTheirControlsApartAndWhole)
{
	CParticleWorkspace::CNode* node = nullptr;
	VX3D::CPSLocated* located = showOneSystem(node);
	ASSERT_NE(located, nullptr);
	auto bind = [&](VX3D::CPSLocatedBindable* b)
	{
		located->bind(b);
		return b;
	};
	using CPageMaker = std::function<CWnd*()>;
	const std::vector<std::pair<std::string, CPageMaker>> pages = {
	    {"particle system", [&] { return createSystemPage(node, editor().getTree(), &editor()); }},
	    {"located", [&] { return createLocatedPage(node, located, &editor()); }},
	    {"rectangle emitter", [&]
	     { return createEmitterPage(node, static_cast<VX3D::CPSEmitter*>(located->getBoundObject(0)), &editor()); }},
	    {"conic emitter",
	     [&] {
		     return createEmitterPage(node, static_cast<VX3D::CPSEmitter*>(bind(new VX3D::CPSEmitterConic)), &editor());
	     }},
	    {"gravity",
	     [&]
	     {
		     return createTargetPage(node, static_cast<VX3D::CPSTargetLocatedBindable*>(bind(new VX3D::CPSGravity)),
		                             &editor());
	     }},
	    {"plane zone",
	     [&]
	     {
		     return createTargetPage(node, static_cast<VX3D::CPSTargetLocatedBindable*>(bind(new VX3D::CPSZonePlane)),
		                             &editor());
	     }},
	    {"sound",
	     [&] { return createSoundPage(node, static_cast<VX3D::CPSSound*>(bind(new VX3D::CPSSound)), &editor()); }},
	    {"light",
	     [&] { return createLightPage(node, static_cast<VX3D::CPSLight*>(bind(new VX3D::CPSLight)), &editor()); }},
	    {"dot", [&] { return createBindablePage(node, bind(new VX3D::CPSDot), &editor()); }},
	    {"face look-at", [&] { return createBindablePage(node, bind(new VX3D::CPSFaceLookAt), &editor()); }},
	    {"fan light", [&] { return createBindablePage(node, bind(new VX3D::CPSFanLight), &editor()); }},
	    {"tail dot", [&] { return createBindablePage(node, bind(new VX3D::CPSTailDot), &editor()); }},
	    {"ribbon", [&] { return createBindablePage(node, bind(new VX3D::CPSRibbon), &editor()); }},
	    {"ribbon look-at", [&] { return createBindablePage(node, bind(new VX3D::CPSRibbonLookAt), &editor()); }},
	    {"shock wave", [&] { return createBindablePage(node, bind(new VX3D::CPSShockWave), &editor()); }},
	    {"mesh", [&] { return createBindablePage(node, bind(new VX3D::CPSMesh), &editor()); }},
	    {"constraint mesh", [&] { return createBindablePage(node, bind(new VX3D::CPSConstraintMesh), &editor()); }},
	};
	for (const auto& [name, make] : pages)
	{
		SCOPED_TRACE(name);
		CWnd* page = make();
		ASSERT_NE(page, nullptr) << name;
		editor().setRightPane(page);
		settle();
		expectLaidOut(name + " page", editor().m_hWnd);
		// The windows it opens of its own (the colour gradient, the scheme editors) too.
		for (HWND w : shownWindows())
			if (w != frame().m_hWnd && w != editor().m_hWnd)
				expectLaidOut(name + " page: " + VXUI::state(w).Text, w);
	}
	node->setModified(false);
}

// A tool window or a page sized for what it holds ends with its controls: under its lowest one
// no band larger than twice a margin (the water pool window of its template's size, the emitter
// page as tall as the editors it stacks for that emitter).
TEST_F(LayoutScreenTest, WaterPoolWindowAndEmitterPagesEndWithTheirControls)
{
	auto expectNoBandUnder = [](const std::string& name, HWND window)
	{
		const std::optional<CRoomLeft> room = roomLeft(window);
		ASSERT_TRUE(room) << name;
		EXPECT_LE(room->Under, 2 * room->Margin)
		    << name << ": " << room->Under << " pixels empty under its controls, in " << boxText(room->Area);
	};
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32873, 0);
	settle();
	HWND pools = nullptr;
	for (HWND w : shownWindows())
		if (VXUI::state(w).TemplateId == IDD_WATER_POOL)
			pools = w;
	ASSERT_TRUE(pools) << "the water pool window did not open";
	expectNoBandUnder("water pool", pools);
	::SendMessageA(frame().m_hWnd, WM_COMMAND, 32873, 0);
	settle();

	CParticleWorkspace::CNode* node = nullptr;
	VX3D::CPSLocated* located = showOneSystem(node);
	ASSERT_NE(located, nullptr);
	auto* rectangle = static_cast<VX3D::CPSEmitter*>(located->getBoundObject(0));
	auto* conic = new VX3D::CPSEmitterConic;
	located->bind(conic);
	for (VX3D::CPSEmitter* emitter : {rectangle, static_cast<VX3D::CPSEmitter*>(conic)})
	{
		const std::string name = emitter == conic ? "conic emitter page" : "rectangle emitter page";
		CWnd* page = createEmitterPage(node, emitter, &editor());
		ASSERT_NE(page, nullptr) << name;
		editor().setRightPane(page);
		settle();
		expectNoBandUnder(name, page->m_hWnd);
	}
	node->setModified(false);
}

// The particle editor's drop-down lists whose entries are longer than most: each entry whole in
// its box once chosen, so that the choice reads as a whole.
TEST_F(LayoutScreenTest, ParticleEditorListsShowTheirEntriesWhole)
{
	CParticleWorkspace::CNode* node = nullptr;
	VX3D::CPSLocated* located = showOneSystem(node);
	ASSERT_NE(located, nullptr);
	auto* ribbon = new VX3D::CPSRibbon;
	located->bind(ribbon);
	// A colour of a scheme, whose editor shows the scheme's list and its input.
	const VXMISC::CRGBA colours[] = {VXMISC::CRGBA::White, VXMISC::CRGBA::Black};
	ribbon->setColorScheme(new VX3D::CPSColorGradient(colours, 2, 16));
	using CPageMaker = std::function<CWnd*()>;
	// Each page with the template of the dialog holding the lists, and the lists' ids.
	const std::tuple<std::string, CPageMaker, int, std::vector<int>> lists[] = {
	    {"located page's coordinate system", [&] { return createLocatedPage(node, located, &editor()); }, 1008, {1070}},
	    {"emitter page's direction",
	     [&] { return createEmitterPage(node, static_cast<VX3D::CPSEmitter*>(located->getBoundObject(0)), &editor()); },
	     1035,
	     {1391}},
	    {"renderer page's blending mode", [&] { return createBindablePage(node, ribbon, &editor()); }, 1027, {1142}},
	    {"ribbon page's shape and orientation",
	     [&] { return createBindablePage(node, ribbon, &editor()); },
	     1048,
	     {1070, 1428}},
	    {"ribbon page's trail coordinate system",
	     [&] { return createBindablePage(node, ribbon, &editor()); },
	     1112,
	     {1070}},
	    // The ribbon's colour: its mode, its scheme's list and input source.
	    {"attribute editor's scheme and input",
	     [&] { return createBindablePage(node, ribbon, &editor()); },
	     1022,
	     {1070, 1073, 1077}},
	};
	for (const auto& [name, make, templateId, ids] : lists)
	{
		SCOPED_TRACE(name);
		CWnd* page = make();
		ASSERT_NE(page, nullptr);
		editor().setRightPane(page);
		settle();
		const HWND holder = dialogIn(page->m_hWnd, templateId);
		ASSERT_TRUE(holder) << "no dialog " << templateId;
		for (int id : ids)
		{
			const HWND combo = ::GetDlgItem(holder, id);
			ASSERT_TRUE(combo) << "no list " << id;
			ASSERT_GT(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 0) << "list " << id << " is empty";
			for (const std::string& cut : cutEntries(combo))
				ADD_FAILURE() << name << ": list " << id << ": " << cut;
		}
	}
	node->setModified(false);
}

// The ribbon's shape preview, drawn in its page, clear of the page's controls in every font.
TEST_F(LayoutScreenTest, RibbonShapePreviewStandsClearOfItsLists)
{
	CParticleWorkspace::CNode* node = nullptr;
	VX3D::CPSLocated* located = showOneSystem(node);
	ASSERT_NE(located, nullptr);
	auto* ribbon = new VX3D::CPSRibbon;
	located->bind(ribbon);
	CWnd* page = createBindablePage(node, ribbon, &editor());
	ASSERT_NE(page, nullptr);
	editor().setRightPane(page);
	settle();
	const HWND holder = dialogIn(page->m_hWnd, 1048);
	ASSERT_TRUE(holder);
	const RECT preview = lastFillOnPaint(holder);
	ASSERT_LT(preview.left, preview.right) << "no preview drawn";
	EXPECT_EQ(controlsOver(holder, preview), std::vector<int>{});
	node->setModified(false);
}

// The attribute editors of a page, however deep in it.
void attributeEditorsIn(HWND window, std::vector<HWND>& found)
{
	for (HWND c = ::GetWindow(window, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
		if (VXUI::state(c).Kind == VXUI::KindDialog)
		{
			if (VXUI::state(c).TemplateId == 1022)
				found.push_back(c);
			attributeEditorsIn(c, found);
		}
}

// The attribute editors of each kind (a colour, sizes and angles, a plane basis, counts), with
// their input source and without (the system's global colour), in each mode as the user picks it:
// the scheme's row with its lists' entries whole, then the constant's editor, which pushes what
// lies under it down, in the editor and in its page, clear of the controls beside the mode box.
TEST_F(LayoutScreenTest, AttributeEditorsShowTheirControlsApartInEachMode)
{
	CParticleWorkspace::CNode* node = nullptr;
	VX3D::CPSLocated* located = showOneSystem(node);
	ASSERT_NE(located, nullptr);
	auto* face = new VX3D::CPSFaceLookAt;
	auto* wave = new VX3D::CPSShockWave;
	auto* light = new VX3D::CPSLight;
	for (VX3D::CPSLocatedBindable* b : std::initializer_list<VX3D::CPSLocatedBindable*>{face, wave, light})
		located->bind(b);
	const VXMISC::CRGBA colours[] = {VXMISC::CRGBA::White, VXMISC::CRGBA::Black};
	node->getPSPointer()->setColorAttenuationScheme(new VX3D::CPSColorGradient(colours, 2, 16));
	// A colour first a scheme: its constant's editor grows it over the size editor's place.
	face->setColorScheme(new VX3D::CPSColorGradient(colours, 2, 16));
	CWnd* system = nullptr;
	using CPageMaker = std::function<CWnd*()>;
	const std::pair<std::string, CPageMaker> pages[] = {
	    {"face look-at", [&] { return createBindablePage(node, face, &editor()); }},
	    {"shock wave", [&] { return createBindablePage(node, wave, &editor()); }},
	    {"emitter", [&]
	     { return createEmitterPage(node, static_cast<VX3D::CPSEmitter*>(located->getBoundObject(0)), &editor()); }},
	    {"light", [&] { return createLightPage(node, light, &editor()); }},
	    {"system", [&] { return system = createSystemPage(node, editor().getTree(), &editor()); }},
	};
	for (const auto& [name, make] : pages)
	{
		SCOPED_TRACE(name);
		CWnd* page = make();
		ASSERT_NE(page, nullptr);
		editor().setRightPane(page);
		settle();
		HWND window = editor().m_hWnd;
		// The system's global colour: a window of its own, a scheme only, without input source.
		if (page == system)
		{
			const std::vector<HWND> before = shownWindows();
			ASSERT_TRUE(VXUI::click(::GetDlgItem(page->m_hWnd, 1331)));
			settle();
			window = nullptr;
			for (HWND w : shownWindows())
				if (std::find(before.begin(), before.end(), w) == before.end())
					window = w;
			ASSERT_TRUE(window) << "no global colour window";
		}
		std::vector<HWND> editors;
		attributeEditorsIn(window, editors);
		ASSERT_FALSE(editors.empty());
		for (const auto& [mode, label] : {std::pair{1, "scheme"}, std::pair{0, "constant"}})
		{
			for (HWND e : editors)
				if (::IsWindowVisible(::GetDlgItem(e, 1070)))
				{
					ASSERT_TRUE(VXUI::selectItem(::GetDlgItem(e, 1070), mode));
				}
			settle();
			expectLaidOut(name + " page, " + label, window);
			if (mode == 1)
				for (HWND e : editors)
					for (int id : {1070, 1073, 1077})
						if (::IsWindowVisible(::GetDlgItem(e, id)))
							for (const std::string& cut : cutEntries(::GetDlgItem(e, id)))
								ADD_FAILURE() << name << ": list " << id << ": " << cut;
		}
	}
	node->setModified(false);
}

// A prompt as a prompt: its field or list first in the tab order and above its buttons, OK and
// Cancel side by side under every other control at the bottom right, the window no larger than
// its controls.
TEST_F(LayoutScreenTest, PromptsShowTheirFieldFirstAndTheirButtonsAtTheBottomRight)
{
	// 12 pixels, or the template's 4 units where the font makes them more.
	const int margin = std::max({12, VXUI::dialogUnitsToPixelsX(4), VXUI::dialogUnitsToPixelsY(4)});
	HINSTANCE module = AfxGetResourceHandle();
	for (int id : {1016, 1084, 1085})
	{
		SCOPED_TRACE(id);
		HWND dlg = ::CreateDialogParamA(module, MAKEINTRESOURCE(id), nullptr, quietProc, 0);
		ASSERT_TRUE(dlg);
		::ShowWindow(dlg, SW_SHOW);
		settle();
		HWND first = ::GetWindow(dlg, GW_CHILD);
		while (first && !(VXUI::state(first).Style & WS_TABSTOP))
			first = ::GetWindow(first, GW_HWNDNEXT);
		ASSERT_TRUE(first);
		EXPECT_TRUE(VXUI::state(first).Kind == VXUI::KindEdit || VXUI::state(first).Kind == VXUI::KindListBox)
		    << nameOf(first) << " comes first";
		const std::optional<GdkRectangle> area = clientBox(dlg);
		ASSERT_TRUE(area);
		std::vector<CPlace> buttons, others;
		for (const CPlace& p : controlPlaces(dlg))
		{
			const int control = VXUI::state(p.Window).Id;
			(control == IDOK || control == IDCANCEL ? buttons : others).push_back(p);
		}
		ASSERT_FALSE(buttons.empty());
		std::sort(buttons.begin(), buttons.end(), [](const CPlace& a, const CPlace& b) { return a.Box.x < b.Box.x; });
		const GdkRectangle row = buttons.front().Box, last = buttons.back().Box;
		for (size_t i = 1; i < buttons.size(); ++i)
		{
			EXPECT_EQ(buttons[i].Box.y, row.y) << nameOf(buttons[i].Window) << " beside " << nameOf(buttons[0].Window);
			EXPECT_GE(buttons[i].Box.x, buttons[i - 1].Box.x + buttons[i - 1].Box.width);
		}
		for (const CPlace& o : others)
			EXPECT_LE(o.Box.y + o.Box.height, row.y)
			    << nameOf(o.Window) << " " << boxText(o.Box) << " not above the buttons " << boxText(row);
		EXPECT_LE(area->x + area->width - (last.x + last.width), margin)
		    << "buttons " << boxText(last) << " in " << boxText(*area);
		EXPECT_LE(area->y + area->height - (last.y + last.height), margin)
		    << "buttons " << boxText(last) << " in " << boxText(*area);
		::DestroyWindow(dlg);
	}
}

// Where no window manager draws titles, the face draws each window's caption at its top, above its
// controls, whole: a prompt's from its template, one its program sets once it shows, the main
// window's.
TEST_F(LayoutScreenTest, WindowsShowTheirCaptionsWhereNoWindowManagerDrawsThem)
{
	if (std::strcmp(gdk_x11_screen_get_window_manager_name(gdk_screen_get_default()), "unknown") != 0)
		GTEST_SKIP() << "a window manager draws the titles";
	HINSTANCE module = AfxGetResourceHandle();
	HWND name = ::CreateDialogParamA(module, MAKEINTRESOURCE(1085), nullptr, quietProc, 0);
	HWND speed = ::CreateDialogParamA(module, MAKEINTRESOURCE(1071), nullptr, quietProc, 0);
	ASSERT_TRUE(name && speed);
	::ShowWindow(name, SW_SHOW);
	::ShowWindow(speed, SW_SHOW);
	settle();
	::SetWindowTextA(speed, "Select your move speed");
	settle();
	const std::pair<HWND, std::string> windows[] = {
	    {name, "Enter name"}, {speed, "Select your move speed"}, {frame().m_hWnd, VXUI::state(frame().m_hWnd).Text}};
	for (const auto& [window, caption] : windows)
	{
		SCOPED_TRACE(caption);
		ASSERT_FALSE(caption.empty());
		GtkWidget* label = faceLabel(widgetOf(window), caption);
		ASSERT_NE(label, nullptr) << "no caption shown";
		ASSERT_TRUE(gtk_widget_get_mapped(label));
		int x = 0, y = 0, textWidth = 0, textHeight = 0;
		gtk_widget_translate_coordinates(label, widgetOf(window), 0, 0, &x, &y);
		EXPECT_EQ(y, 0) << "the caption is not at the window's top";
		pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &textWidth, &textHeight);
		EXPECT_LE(textWidth, gtk_widget_get_allocated_width(label)) << "the caption is cut";
		EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label)))) << "the caption is cut";
		if (const std::optional<GdkRectangle> area = clientBox(window);
		    area && VXUI::state(window).Kind == VXUI::KindDialog)
		{
			EXPECT_GE(area->y, y + gtk_widget_get_allocated_height(label)) << "the controls lie under the caption";
		}
	}
	::DestroyWindow(name);
	::DestroyWindow(speed);
}

// The attributes of a renderer in scheme mode (its colour and its size gradients), on screens of
// people's sizes: no control of its page covers another, and the windows its buttons open are laid
// out too: the gradients of "edit", the scheme bank of "get" and the name prompt of "put", the
// texture list and the multitexturing window of its texture controls, and the system page's Auto
// LOD settings; the modal ones looked at while they run. Each opens clear of the editor, of its
// playback window and of those opened before it, wherever the screen has room for it.
TEST_F(LayoutScreenTest, SchemeAttributesAndTheWindowsTheyOpenShowApart)
{
	writePS("a.ps", "a");
	const std::filesystem::path workspace = writeWorkspace("w.pws", {"a.ps"});
	for (const RECT& area : peoplesScreens())
	{
		SCOPED_TRACE(std::to_string(area.right) + " x " + std::to_string(area.bottom));
		CScreenSize size(area);
		closeViewer();
		Viewer.reset();
		VXUI::pumpScreen();
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		open();
		editor().loadWorkspace(workspace);
		editor().ShowWindow(SW_SHOW);
		settle();
		CParticleWorkspace::CNode* node = editor().getWorkspace()->getNode(0);
		ASSERT_NE(node->getPSPointer(), nullptr);
		auto* located = static_cast<VX3D::CPSLocated*>(node->getPSPointer()->getProcess(0));
		auto* drops = new VX3D::CPSFaceLookAt;
		located->bind(drops);
		const VXMISC::CRGBA colours[] = {VXMISC::CRGBA::White, VXMISC::CRGBA::Black};
		drops->setColorScheme(new VX3D::CPSColorGradient(colours, 2, 16));
		const float sizes[] = {0.1f, 0.5f};
		drops->setSizeScheme(new VX3D::CPSFloatGradient(sizes, 2, 16));
		CWnd* page = createBindablePage(node, drops, &editor());
		ASSERT_NE(page, nullptr);
		editor().setRightPane(page);
		settle();
		expectLaidOut("face look-at page in scheme mode", editor().m_hWnd);

		// The windows in the order they opened, each as the screen shows it.
		std::vector<HWND> opened = {frame().m_hWnd, editor().m_hWnd, editor().getStartStopDlg()->m_hWnd};
		std::vector<std::pair<std::string, RECT>> places;
		auto placeOf = [&](HWND w)
		{
			RECT r{};
			EXPECT_TRUE(VXUI::screenPlace(w, r)) << VXUI::state(w).Text << ": not on screen";
			places.push_back({VXUI::state(w).Text, r});
		};
		for (HWND w : opened)
		{
			placeOf(w);
			expectLastOpenedClear(places, area);
		}
		// The buttons of the attributes in scheme mode, in the page's nested dialogs.
		auto buttons = [&](int id)
		{
			std::vector<HWND> found;
			std::function<void(HWND)> look = [&](HWND parent)
			{
				for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
					if (VXUI::state(c).Kind == VXUI::KindDialog)
						look(c);
					else if (::GetDlgCtrlID(c) == id && ::IsWindowVisible(c) && ::IsWindowEnabled(c))
						found.push_back(c);
			};
			look(page->m_hWnd);
			return found;
		};
		// The prompts of "get" and "put", looked at while they run, then cancelled.
		for (const auto& [id, prompt] : {std::pair{1075, 1084}, std::pair{1079, 1085}})
		{
			const std::vector<HWND> at = buttons(id);
			ASSERT_FALSE(at.empty()) << "no button " << id;
			bool seen = false;
			VXUI::scriptDialog(prompt,
			                   [&, prompt = prompt](HWND dlg)
			                   {
				                   seen = true;
				                   ::ShowWindow(dlg, SW_SHOW);
				                   expectLaidOut("prompt " + std::to_string(prompt), dlg);
				                   placeOf(dlg);
				                   expectLastOpenedClear(places, area);
				                   places.pop_back();
				                   ::EndDialog(dlg, IDCANCEL);
			                   });
			ASSERT_TRUE(VXUI::click(at.front()));
			EXPECT_TRUE(seen) << "button " << id << " opened no prompt " << prompt;
		}
		// Each "edit" opens its scheme's window, and keeps it open.
		const std::vector<HWND> edits = buttons(1074);
		EXPECT_EQ(edits.size(), 2u);
		for (HWND edit : edits)
		{
			ASSERT_TRUE(VXUI::click(edit));
			settle();
			size_t before = opened.size();
			for (HWND w : shownWindows())
				if (std::find(opened.begin(), opened.end(), w) == opened.end())
					opened.push_back(w);
			ASSERT_EQ(opened.size(), before + 1) << "the edit button opened no window";
			expectLaidOut("scheme window " + VXUI::state(opened.back()).Text, opened.back());
			placeOf(opened.back());
			expectLastOpenedClear(places, area);
		}
		// A modeless window a button opens: laid out, placed as the others.
		auto opensWindow = [&](HWND button, const std::string& name)
		{
			ASSERT_TRUE(VXUI::click(button)) << name;
			settle();
			const size_t before = opened.size();
			for (HWND w : shownWindows())
				if (std::find(opened.begin(), opened.end(), w) == opened.end())
					opened.push_back(w);
			ASSERT_EQ(opened.size(), before + 1) << name << ": no window opened";
			expectLaidOut(name, opened.back());
			placeOf(opened.back());
			expectLastOpenedClear(places, area);
		};
		auto one = [&](int id)
		{
			const std::vector<HWND> at = buttons(id);
			EXPECT_EQ(at.size(), 1u) << "button " << id;
			return at.empty() ? nullptr : at.front();
		};
		// The texture animation's list of textures ("choose textures", modal, looked at while it
		// runs) and the multitexturing window of the page's texture controls.
		ASSERT_TRUE(VXUI::click(one(1139)));
		bool listed = false;
		VXUI::scriptDialog(1034,
		                   [&](HWND dlg)
		                   {
			                   listed = true;
			                   ::ShowWindow(dlg, SW_SHOW);
			                   expectLaidOut("texture list", dlg);
			                   placeOf(dlg);
			                   expectLastOpenedClear(places, area);
			                   places.pop_back();
			                   ::EndDialog(dlg, IDCANCEL);
		                   });
		ASSERT_TRUE(VXUI::click(one(1140)));
		EXPECT_TRUE(listed) << "choose textures opened no texture list";
		ASSERT_TRUE(VXUI::click(one(1291)));
		opensWindow(one(1288), "multitexturing");
		// The system's page, with the Auto LOD settings: the windows of the page before close
		// with it, the editor grows for the page.
		page = createSystemPage(node, editor().getTree(), &editor());
		ASSERT_NE(page, nullptr);
		editor().setRightPane(page);
		settle();
		opened.erase(std::remove_if(opened.begin(), opened.end(), [](HWND w) { return !::IsWindowVisible(w); }),
		             opened.end());
		places.clear();
		for (HWND w : opened)
		{
			placeOf(w);
			expectLastOpenedClear(places, area);
		}
		ASSERT_TRUE(VXUI::click(one(1326)));
		opensWindow(one(1327), "auto LOD");
		node->setModified(false);
	}
}

#endif
