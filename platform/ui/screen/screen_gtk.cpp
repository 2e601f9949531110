// The screen face over GTK 3: each shown top-level model window is a GTK window, rebuilt from the
// model at every pump. A frame has its menu bar, tool bar, status line and its view (a 3D
// driver's X11 window, put into a drawing area); a dialog has its controls at their places. GTK
// signals go through the model's user functions; the widgets only show what the model holds.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../model_internal.h"
#include "ui/framework.h"
#include "ui/model.h"
#include "win/message_box.h"

// Last: the X11 headers define names (None, Bool, Status) the model's headers use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace VXUI
{

namespace
{

// A model text as a GTK label: '&' marks the mnemonic, "&&" is a plain '&'; what follows a tab
// (an accelerator's name) is left out.
std::string gtkLabel(const std::string& text)
{
	std::string r;
	for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i)
	{
		if (text[i] == '&')
		{
			if (i + 1 < text.size() && text[i + 1] == '&')
			{
				r += '&';
				++i;
			}
			else
				r += '_';
		}
		else if (text[i] == '_')
			r += "__";
		else
			r += text[i];
	}
	return r;
}

// A button's label: a bitmap button's is what its picture shows (the screen draws no bitmaps; its
// text is never shown), any other's its text.
std::string buttonLabel(const CWindowState& s)
{
	return gtkLabel((s.Style & BS_BITMAP) ? s.Face : s.Text);
}

// The tip of a command: its string's part after the line break (the whole string without one).
std::string commandTip(HINSTANCE module, UINT id)
{
	char buffer[512];
	int n = LoadStringA(module, id, buffer, int(sizeof(buffer)));
	std::string s(buffer, size_t(n > 0 ? n : 0));
	size_t nl = s.find('\n');
	return nl == std::string::npos ? s : s.substr(nl + 1);
}

struct CControlView
{
	HWND Window = nullptr;
	GtkWidget* Widget = nullptr;
	GtkWidget* Holder = nullptr; // the place it is put in
	GtkWidget* Inner = nullptr;  // the widget that holds the state (a list's tree view)
	std::string Kind;
	CWindowState Shown; // what the widget shows now
	bool Fresh = true;
	std::string TreeShape; // a tree: its items (handle, parent, text) as the store has them
};

struct CTopView
{
	GtkWidget* Shell = nullptr;
	GtkWidget* Fixed = nullptr;    // dialogs: the controls' place
	GtkWidget* Scrolled = nullptr; // a dialog larger than the screen: the part of it that shows
	GtkWidget* Caption = nullptr;  // drawn where no window manager draws titles
	GtkWidget* MenuBar = nullptr;
	GtkWidget* ToolBar = nullptr;
	GtkWidget* Line = nullptr; // the status line
	GtkWidget* View = nullptr;
	HWND ViewWindow = nullptr;
	unsigned long EmbeddedX = 0;
	bool KeysGiven = false;          // its view was given the keyboard once on screen
	bool OpenedUnderPointer = false; // shown where the pointer lay: its first enter is no move into it
	unsigned long KeysBefore = 0;    // a modal dialog that took the keyboard: what had it before
	bool FromMenu = false;           // a tool window a menu's choice opened, not yet mapped
	HWND KeysFrom = nullptr;         // a tool window that took the keys the face gave: who had them
	HMENU Menu = nullptr;
	HWND ToolBarWindow = nullptr, StatusWindow = nullptr;
	std::vector<GtkWidget*> Buttons;
	std::vector<GtkWidget*> Panes;
	std::map<HWND, CControlView> Controls;
	std::string Title;
	int Width = 0, Height = 0;
	POINT Place{-1, -1};  // the model's place it was moved to
	POINT Before{-1, -1}; // where it was before the face last moved it
	gint64 MovedAt = 0;   // when the face last moved it
	bool Owned = false;   // kept above its owner's window
};

struct CScreen
{
	bool Open = false;
	int Depth = 0; // >0 while a pump runs
	std::map<HWND, CTopView> Tops;
	std::map<HWND, GtkWidget*> Widgets; // every shown window's widget
	std::map<std::pair<HMENU, UINT>, GtkWidget*> MenuWidgets;
	GtkCssProvider* Style = nullptr; // kept for the next opening
	HWND KeysHeldBy = nullptr; // the frame whose view holds the X keyboard focus the face gave it, or a tool window
	std::pair<HWND, UINT> Choice{}; // a menu's command posted to its owner: the windows it opens are the menu's
	int ModalKeys = 0;              // modal dialogs holding the keyboard the face gave them
	std::set<HWND> ShownBefore;     // windows shown since they were made
};

CScreen& screen()
{
	static CScreen s;
	return s;
}

// The window a window shows in: its own for a top-level window or a popup (owned or not), else
// its parent's.
HWND rootOf(HWND hwnd)
{
	for (int depth = 0; hwnd && GetParent(hwnd) && (state(hwnd).Style & WS_CHILD) && depth < 64; ++depth)
		hwnd = GetParent(hwnd);
	return hwnd;
}

HWND hwndOfData(gpointer data)
{
	return static_cast<HWND>(data);
}

// The height a dialog's caption and menu bar take above its controls' place.
int barsHeight(const CTopView& top)
{
	int height = 0;
	for (GtkWidget* bar : {top.Caption, top.MenuBar})
		if (bar)
		{
			int least = 0, natural = 0;
			gtk_widget_get_preferred_height(bar, &least, &natural);
			height += natural;
		}
	return height;
}

// Whether a window manager draws the windows' titles (one that says which it is, as they do).
bool titlesDrawn()
{
	GdkScreen* s = gdk_screen_get_default();
	return s && GDK_IS_X11_SCREEN(s) && std::strcmp(gdk_x11_screen_get_window_manager_name(s), "unknown") != 0;
}

// A window's caption as the face draws it at the window's top.
GtkWidget* makeCaption(const std::string& title)
{
	GtkWidget* caption = gtk_label_new(title.c_str());
	gtk_widget_set_name(caption, "vyx-caption");
	gtk_label_set_xalign(GTK_LABEL(caption), 0.f);
	gtk_label_set_single_line_mode(GTK_LABEL(caption), TRUE);
	// A long title does not widen its window.
	gtk_label_set_ellipsize(GTK_LABEL(caption), PANGO_ELLIPSIZE_END);
	gtk_widget_show(caption);
	return caption;
}

// The caption of a window that has one, where no window manager draws it; none otherwise.
GtkWidget* captionOf(const CWindowState& s)
{
	return (s.Style & WS_CAPTION) == WS_CAPTION && !titlesDrawn() ? makeCaption(s.Text) : nullptr;
}

// A toolkit dialog's title drawn at the top of its content, where no window manager draws it.
void captionDialog(GtkWidget* dialog, const char* title)
{
	if (titlesDrawn())
		return;
	GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
	GtkWidget* caption = makeCaption(title ? title : "");
	gtk_box_pack_start(GTK_BOX(area), caption, FALSE, FALSE, 0);
	gtk_box_reorder_child(GTK_BOX(area), caption, 0);
}

// The controls' place of a dialog with a sizing border: as small as it is asked to be, wherever its
// controls lie (a fixed place asks for room for them all), so that its window's size is the user's
// and the model's, never grown by the controls the model moved to its new edges.
struct VyxPlace
{
	GtkFixed Fixed;
};
struct VyxPlaceClass
{
	GtkFixedClass FixedClass;
};
G_DEFINE_TYPE(VyxPlace, vyx_place, GTK_TYPE_FIXED)

void placeSize(GtkWidget*, gint* least, gint* natural)
{
	*least = *natural = 1;
}

void vyx_place_class_init(VyxPlaceClass* type)
{
	GTK_WIDGET_CLASS(type)->get_preferred_width = &placeSize;
	GTK_WIDGET_CLASS(type)->get_preferred_height = &placeSize;
}

void vyx_place_init(VyxPlace*) {}

// A window's one child, which holds its menu bar and controls: the window's size, but never less
// than what they need. A window made smaller than that from outside (the model then restores its
// minimum) shows them cut at its edge, and no bar is laid out in less room than its items take.
struct VyxLeast
{
	GtkBin Bin;
};
struct VyxLeastClass
{
	GtkBinClass BinClass;
};
G_DEFINE_TYPE(VyxLeast, vyx_least, GTK_TYPE_BIN)

void leastWidth(GtkWidget* w, gint* least, gint* natural)
{
	*least = *natural = 0;
	GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
	if (child && gtk_widget_get_visible(child))
		gtk_widget_get_preferred_width(child, least, natural);
}

void leastHeight(GtkWidget* w, gint* least, gint* natural)
{
	*least = *natural = 0;
	GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
	if (child && gtk_widget_get_visible(child))
		gtk_widget_get_preferred_height(child, least, natural);
}

void leastAllocate(GtkWidget* w, GtkAllocation* allocation)
{
	gtk_widget_set_allocation(w, allocation);
	GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
	if (!child || !gtk_widget_get_visible(child))
		return;
	GtkAllocation given = *allocation;
	gint leastW = 0, naturalW = 0, leastH = 0, naturalH = 0;
	gtk_widget_get_preferred_width(child, &leastW, &naturalW);
	gtk_widget_get_preferred_height(child, &leastH, &naturalH);
	given.width = std::max(given.width, leastW);
	given.height = std::max(given.height, leastH);
	gtk_widget_size_allocate(child, &given);
}

void vyx_least_class_init(VyxLeastClass* type)
{
	GTK_WIDGET_CLASS(type)->get_preferred_width = &leastWidth;
	GTK_WIDGET_CLASS(type)->get_preferred_height = &leastHeight;
	GTK_WIDGET_CLASS(type)->size_allocate = &leastAllocate;
}

void vyx_least_init(VyxLeast* least)
{
	gtk_widget_set_has_window(GTK_WIDGET(least), FALSE);
}

// The window's content, in its one child.
void setContent(GtkWidget* shell, GtkWidget* content)
{
	GtkWidget* least = GTK_WIDGET(g_object_new(vyx_least_get_type(), nullptr));
	gtk_container_add(GTK_CONTAINER(least), content);
	gtk_container_add(GTK_CONTAINER(shell), least);
}

// Signals --------------------------------------------------------------------------------------

// A signal while the face itself sets a widget is no user's.
int Setting = 0;
struct CSetting
{
	CSetting() { ++Setting; }
	~CSetting() { --Setting; }
};

void onButtonClicked(GtkWidget*, gpointer data)
{
	if (!Setting)
		click(hwndOfData(data));
}

// A push button held down is pushed for the program (BM_GETSTATE) until let go; its click comes
// with "clicked".
void onButtonPressed(GtkButton*, gpointer data)
{
	if (!Setting)
		SendMessageA(hwndOfData(data), BM_SETSTATE, TRUE, 0);
}

void onButtonReleased(GtkButton*, gpointer data)
{
	if (!Setting)
		SendMessageA(hwndOfData(data), BM_SETSTATE, FALSE, 0);
}

// What a user typed, the model's selection after it taken as the one shown: the caret stays
// where the user's typing left it.
void typedOnScreen(HWND edit, const std::string& text)
{
	typeText(edit, text);
	if (!IsWindow(edit))
		return;
	const CWindowState now = state(edit);
	for (auto& [hwnd, top] : screen().Tops)
		if (auto it = top.Controls.find(edit); it != top.Controls.end())
		{
			it->second.Shown.SelStart = now.SelStart;
			it->second.Shown.SelEnd = now.SelEnd;
		}
}

// A key typed over the selection: GTK deletes it, then inserts the key's text, telling a change
// of each; a Windows edit tells one. The deletion's change is left out, so that a value read on
// every change never sees the empty text between.
void onEntryDeleteText(GtkEditable* editable, gint start, gint end, gpointer)
{
	if (Setting)
		return;
	GdkEvent* event = gtk_get_current_event();
	const gunichar typed =
	    event && event->type == GDK_KEY_PRESS && !(event->key.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))
	        ? gdk_keyval_to_unicode(event->key.keyval)
	        : 0;
	if (event)
		gdk_event_free(event);
	gint from = 0, to = 0;
	if (typed >= 0x20 && typed != 0x7f && gtk_editable_get_selection_bounds(editable, &from, &to) &&
	    std::min(from, to) == start && std::max(from, to) == end)
		g_object_set_data(G_OBJECT(editable), "vyx-replacing", GINT_TO_POINTER(1));
}

void onEntryChanged(GtkEditable* editable, gpointer data)
{
	if (Setting)
		return;
	if (g_object_get_data(G_OBJECT(editable), "vyx-replacing"))
	{
		g_object_set_data(G_OBJECT(editable), "vyx-replacing", nullptr);
		return;
	}
	gchar* text = gtk_editable_get_chars(editable, 0, -1);
	typedOnScreen(hwndOfData(data), text ? text : "");
	g_free(text);
}

// Tab in a multi-line edit moves the focus, as in a single-line one, unless the edit asks for
// the key; then its text view takes it as a tab.
gboolean onEditTab(GtkWidget* view, GdkEventKey* event, gpointer data)
{
	if (event->keyval != GDK_KEY_Tab && event->keyval != GDK_KEY_ISO_Left_Tab && event->keyval != GDK_KEY_KP_Tab)
		return FALSE;
	HWND edit = hwndOfData(data);
	bool wants = false;
	if (IsWindow(edit))
	{
		MSG key{edit, WM_KEYDOWN, WPARAM(VK_TAB), 1, 0, POINT{}};
		wants = (SendMessageA(edit, WM_GETDLGCODE, WPARAM(VK_TAB), reinterpret_cast<LPARAM>(&key)) &
		         (DLGC_WANTTAB | DLGC_WANTMESSAGE)) != 0;
	}
	gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), wants);
	return FALSE;
}

// A multi-line edit's text: GTK's line breaks are the model's "\r\n".
std::string modelLines(const std::string& text)
{
	std::string r;
	for (char c : text)
		r += c == '\n' ? std::string("\r\n") : std::string(1, c);
	return r;
}

std::string gtkLines(const std::string& text)
{
	std::string r;
	for (size_t i = 0; i < text.size(); ++i)
		if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
			r += text[i];
	return r;
}

std::string bufferText(GtkTextBuffer* buffer)
{
	GtkTextIter begin, end;
	gtk_text_buffer_get_bounds(buffer, &begin, &end);
	gchar* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
	std::string r = text ? text : "";
	g_free(text);
	return r;
}

void onBufferChanged(GtkTextBuffer* buffer, gpointer data)
{
	if (!Setting)
		typedOnScreen(hwndOfData(data), modelLines(bufferText(buffer)));
}

// A model edit's offset (bytes, "\r\n" line breaks) as GTK counts it (characters, "\n").
int gtkOffset(const std::string& text, int offset)
{
	const std::string before = gtkLines(text.substr(0, size_t(std::clamp<int>(offset, 0, int(text.size())))));
	return int(g_utf8_strlen(before.c_str(), gssize(before.size())));
}

// A multi-line edit without a scroll bar shows its text from the first line, as its place
// allows: the line break Return puts in before the dialog takes it scrolls nothing.
void keepAtTop(GtkAdjustment* adjustment, gpointer)
{
	if (gtk_adjustment_get_value(adjustment) != gtk_adjustment_get_lower(adjustment))
		gtk_adjustment_set_value(adjustment, gtk_adjustment_get_lower(adjustment));
}

// A radio button heard only when it becomes the checked one (GTK also clicks the one it unchecks).
void onRadioClicked(GtkWidget* w, gpointer data)
{
	if (!Setting && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)))
		click(hwndOfData(data));
}

void onComboChanged(GtkComboBox* combo, gpointer data)
{
	if (!Setting && gtk_combo_box_get_active(combo) >= 0)
		selectItem(hwndOfData(data), gtk_combo_box_get_active(combo));
}

bool isMultipleList(const CWindowState& s)
{
	return s.Kind == KindListBox && (s.Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
}

// A multiple-selection list: the model's selection becomes the rows the screen shows selected.
void onMultipleListChanged(GtkTreeSelection* selection, HWND list)
{
	std::vector<int> rows;
	GList* paths = gtk_tree_selection_get_selected_rows(selection, nullptr);
	for (GList* p = paths; p; p = p->next)
		rows.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(p->data))[0]);
	g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
	int caret = rows.empty() ? -1 : rows.front();
	GtkTreePath* cursor = nullptr;
	gtk_tree_view_get_cursor(gtk_tree_selection_get_tree_view(selection), &cursor, nullptr);
	if (cursor)
	{
		caret = gtk_tree_path_get_indices(cursor)[0];
		gtk_tree_path_free(cursor);
	}
	const CWindowState s = state(list);
	std::vector<int> shown;
	for (size_t i = 0; i < s.Selected.size(); ++i)
		if (s.Selected[i])
			shown.push_back(int(i));
	if (rows != shown)
		selectItems(list, rows, caret);
}

void onListChanged(GtkTreeSelection* selection, gpointer data)
{
	if (Setting)
		return;
	if (gtk_tree_selection_get_mode(selection) == GTK_SELECTION_MULTIPLE)
	{
		onMultipleListChanged(selection, hwndOfData(data));
		return;
	}
	GtkTreeModel* model = nullptr;
	GtkTreeIter iter;
	if (gtk_tree_selection_get_selected(selection, &model, &iter))
	{
		GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
		int index = gtk_tree_path_get_indices(path)[0];
		gtk_tree_path_free(path);
		selectItem(hwndOfData(data), index);
	}
}

// Tree rows hold their item's handle.
enum
{
	TreeText,
	TreeHandle
};

HTREEITEM treeSelection(HWND tree)
{
	return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

HTREEITEM rowItem(GtkTreeModel* model, GtkTreeIter* iter)
{
	gpointer handle = nullptr;
	gtk_tree_model_get(model, iter, TreeHandle, &handle, -1);
	return static_cast<HTREEITEM>(handle);
}

void onTreeChanged(GtkTreeSelection* selection, gpointer data)
{
	GtkTreeModel* model = nullptr;
	GtkTreeIter iter;
	if (Setting || !gtk_tree_selection_get_selected(selection, &model, &iter))
		return;
	HTREEITEM item = rowItem(model, &iter);
	if (item != treeSelection(hwndOfData(data)))
		selectTreeItem(hwndOfData(data), item);
}

void onTreeActivated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer data)
{
	GtkTreeIter iter;
	GtkTreeModel* model = gtk_tree_view_get_model(view);
	if (!Setting && gtk_tree_model_get_iter(model, &iter, path))
		doubleClickTreeItem(hwndOfData(data), rowItem(model, &iter));
}

void onTreeExpanded(GtkTreeView* view, GtkTreeIter* iter, GtkTreePath*, gpointer data)
{
	if (!Setting)
		expandTreeItem(hwndOfData(data), rowItem(gtk_tree_view_get_model(view), iter), true);
}

void onTreeCollapsed(GtkTreeView* view, GtkTreeIter* iter, GtkTreePath*, gpointer data)
{
	// The column as wide as the rows still shown: GTK keeps the width of the rows it hid.
	gtk_tree_view_columns_autosize(view);
	if (!Setting)
		expandTreeItem(hwndOfData(data), rowItem(gtk_tree_view_get_model(view), iter), false);
}

void onScaleChanged(GtkRange* range, gpointer data)
{
	if (!Setting)
		dragTrackbar(hwndOfData(data), int(gtk_range_get_value(range)));
}

// A scroll bar moved on screen tells its parent as the window-class library's does: a line, a page,
// an end, or the thumb's track while it is dragged and its position once let go. The bar itself
// stays where the parent puts it.
void showScrollPos(GtkRange* range, HWND hwnd)
{
	if (!IsWindow(hwnd))
		return;
	CSetting setting;
	gtk_range_set_value(range, state(hwnd).Pos);
}

gboolean onScrollBarMoved(GtkRange* range, GtkScrollType type, double value, gpointer data)
{
	if (Setting)
		return FALSE;
	HWND hwnd = hwndOfData(data);
	UINT code;
	switch (type)
	{
		case GTK_SCROLL_STEP_BACKWARD:
		case GTK_SCROLL_STEP_UP:
		case GTK_SCROLL_STEP_LEFT:
			code = SB_LINEUP;
			break;
		case GTK_SCROLL_STEP_FORWARD:
		case GTK_SCROLL_STEP_DOWN:
		case GTK_SCROLL_STEP_RIGHT:
			code = SB_LINEDOWN;
			break;
		case GTK_SCROLL_PAGE_BACKWARD:
		case GTK_SCROLL_PAGE_UP:
		case GTK_SCROLL_PAGE_LEFT:
			code = SB_PAGEUP;
			break;
		case GTK_SCROLL_PAGE_FORWARD:
		case GTK_SCROLL_PAGE_DOWN:
		case GTK_SCROLL_PAGE_RIGHT:
			code = SB_PAGEDOWN;
			break;
		case GTK_SCROLL_START:
			code = SB_TOP;
			break;
		case GTK_SCROLL_END:
			code = SB_BOTTOM;
			break;
		case GTK_SCROLL_JUMP:
			code = SB_THUMBTRACK;
			break;
		default:
			return TRUE;
	}
	GtkAdjustment* a = gtk_range_get_adjustment(range);
	const double top =
	    std::max(gtk_adjustment_get_lower(a), gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a));
	const int track = int(std::lround(std::clamp(value, gtk_adjustment_get_lower(a), top)));
	if (code == SB_THUMBTRACK)
	{
		// Told again once the button is let go.
		g_object_set_data(G_OBJECT(range), "vyx-tracking", GINT_TO_POINTER(1));
		g_object_set_data(G_OBJECT(range), "vyx-track", GINT_TO_POINTER(track));
	}
	scroll(hwnd, code, track);
	// While dragged, the thumb is where the pointer holds it.
	if (code == SB_THUMBTRACK && IsWindow(hwnd))
	{
		CSetting setting;
		gtk_range_set_value(range, track);
	}
	else
		showScrollPos(range, hwnd);
	return TRUE;
}

gboolean onScrollBarReleased(GtkWidget* bar, GdkEventButton*, gpointer data)
{
	if (!g_object_get_data(G_OBJECT(bar), "vyx-tracking"))
		return FALSE;
	g_object_set_data(G_OBJECT(bar), "vyx-tracking", nullptr);
	HWND hwnd = hwndOfData(data);
	scroll(hwnd, SB_THUMBPOSITION, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(bar), "vyx-track")));
	showScrollPos(GTK_RANGE(bar), hwnd);
	return FALSE;
}

// The wheel over a scroll bar moves it by three lines a notch, as desktops scroll.
gboolean onScrollBarWheel(GtkWidget* bar, GdkEventScroll* event, gpointer data)
{
	double dx = 0, dy = 0;
	if (event->direction == GDK_SCROLL_SMOOTH)
		gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
	const double delta = event->direction == GDK_SCROLL_SMOOTH ? (dy != 0 ? dy : dx)
	                     : event->direction == GDK_SCROLL_UP || event->direction == GDK_SCROLL_LEFT ? -1.0
	                                                                                                : 1.0;
	if (delta == 0)
		return TRUE;
	HWND hwnd = hwndOfData(data);
	for (int i = 0; i < 3; ++i)
		scroll(hwnd, delta < 0 ? SB_LINEUP : SB_LINEDOWN);
	showScrollPos(GTK_RANGE(bar), hwnd);
	return TRUE;
}

void onSpinChanged(GtkSpinButton* spinButton, gpointer data)
{
	if (Setting)
		return;
	CWindowState s = state(hwndOfData(data));
	int value = gtk_spin_button_get_value_as_int(spinButton);
	if (s.Kind == KindUpDown)
		spin(hwndOfData(data), value - s.Pos);
	else
		dragSpinner(hwndOfData(data), {float(gtk_spin_button_get_value(spinButton))});
}

// An up-down control as its two arrows, one above the other, in the narrow place the host gives
// it (a spin button's entry would not fit there); a click on one steps the position by one.
gboolean onUpDownDraw(GtkWidget* area, cairo_t* cr, gpointer)
{
	const double w = gtk_widget_get_allocated_width(area), h = gtk_widget_get_allocated_height(area);
	GtkStyleContext* style = gtk_widget_get_style_context(area);
	gtk_render_background(style, cr, 0, 0, w, h);
	gtk_render_frame(style, cr, 0, 0, w, h / 2);
	gtk_render_frame(style, cr, 0, h / 2, w, h / 2);
	GdkRGBA ink;
	gtk_style_context_get_color(style, gtk_style_context_get_state(style), &ink);
	gdk_cairo_set_source_rgba(cr, &ink);
	const double half = std::max(1.0, std::min(w, h / 2) / 4);
	for (const double dir : {-1.0, 1.0})
	{
		const double cy = h / 4 * (dir < 0 ? 1 : 3);
		cairo_move_to(cr, w / 2 - half, cy - dir * half / 2);
		cairo_line_to(cr, w / 2 + half, cy - dir * half / 2);
		cairo_line_to(cr, w / 2, cy + dir * half / 2);
		cairo_close_path(cr);
		cairo_fill(cr);
	}
	return TRUE;
}

gboolean onUpDownPress(GtkWidget* area, GdkEventButton* event, gpointer data)
{
	if (event->type != GDK_BUTTON_PRESS || event->button != 1)
		return FALSE;
	spin(hwndOfData(data), event->y < gtk_widget_get_allocated_height(area) / 2.0 ? 1 : -1);
	return TRUE;
}

GtkWidget* makeUpDown(HWND hwnd)
{
	GtkWidget* w = gtk_drawing_area_new();
	gtk_style_context_add_class(gtk_widget_get_style_context(w), "button");
	gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK);
	g_signal_connect(w, "draw", G_CALLBACK(onUpDownDraw), hwnd);
	g_signal_connect(w, "button-press-event", G_CALLBACK(onUpDownPress), hwnd);
	return w;
}

BYTE colourByte(double v)
{
	return BYTE(v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255 + 0.5));
}

void onColourSet(GtkColorButton* button, gpointer data)
{
	if (Setting)
		return;
	GdkRGBA c;
	gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &c);
	pickColour(hwndOfData(data), RGB(colourByte(c.red), colourByte(c.green), colourByte(c.blue)));
}

void onTabSwitched(GtkNotebook*, GtkWidget*, guint page, gpointer data)
{
	if (!Setting)
		selectTab(hwndOfData(data), int(page));
}

// A dialog's close box, or the frame's: the frame ends the viewer's loop as Escape does (the key
// to its active view), a dialog hears its close box.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data)
{
	HWND hwnd = hwndOfData(data);
	auto& tops = screen().Tops;
	auto it = tops.find(hwnd);
	if (it != tops.end() && it->second.ViewWindow)
		pressKey(it->second.ViewWindow, VK_ESCAPE);
	else if (state(hwnd).Kind == KindDialog)
		closeBox(hwnd);
	else
		PostMessageA(hwnd, WM_CLOSE, 0, 0);
	return TRUE;
}

void onViewSize(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
	HWND frame = hwndOfData(data);
	auto& tops = screen().Tops;
	auto it = tops.find(frame);
	if (it == tops.end())
		return;
	CTopView& top = it->second;
	if (allocation->width == top.Width && allocation->height == top.Height)
		return;
	top.Width = allocation->width;
	top.Height = allocation->height;
	// The frame grows by what the view grew; its layout gives the view its new size.
	RECT frameRect{}, viewRect{};
	GetWindowRect(frame, &frameRect);
	if (top.ViewWindow)
		GetClientRect(top.ViewWindow, &viewRect);
	const int dw = allocation->width - (viewRect.right - viewRect.left);
	const int dh = allocation->height - (viewRect.bottom - viewRect.top);
	if (dw || dh)
		resizeWindow(frame, frameRect.right - frameRect.left + dw, frameRect.bottom - frameRect.top + dh);
}

// The model window a GTK widget is a part of, or none.
HWND windowOfWidget(GtkWidget* w)
{
	for (int depth = 0; w && depth < 64; w = gtk_widget_get_parent(w), ++depth)
		if (gpointer hwnd = g_object_get_data(G_OBJECT(w), "vyx-window"))
			return static_cast<HWND>(hwnd);
	return nullptr;
}

// The focus moved within a window on screen (a click, Tab): the model's moves too, so that an
// edit left hears that it lost it.
void onSetFocus(GtkWindow*, GtkWidget* widget, gpointer)
{
	HWND control = widget ? windowOfWidget(widget) : nullptr;
	if (!Setting && control && IsWindow(control) && GetFocus() != control)
		focus(control);
}

// Whether a click on the control gives it the focus, as the system's controls take it.
bool takesFocusOnClick(const CWindowState& s)
{
	if (!(s.Style & WS_CHILD) || !s.Enabled || !s.Visible)
		return false;
	if (s.Kind == KindButton)
		return (s.Style & BS_TYPEMASK) != BS_GROUPBOX;
	return s.Kind == KindEdit || s.Kind == KindCustEdit || s.Kind == KindListBox || s.Kind == KindTree ||
	       s.Kind == KindComboBox || s.Kind == KindTrackbar || s.Kind == KindSpinner || s.Kind == KindCustButton ||
	       s.Kind == KindColorSwatch || s.Kind == KindTab;
}

// A press anywhere in a window, seen before any of its widgets acts on it: the control under it
// takes the model's focus first, so that an edit left hears it lost the focus before the click
// changes what the edit was for (a list's selection, a button's command). GTK widgets move their
// own focus only after they handled the press.
void takeBackTheKeys(HWND from);

void onPressSeen(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer)
{
	GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
	const GdkEvent* event = gtk_gesture_get_last_event(GTK_GESTURE(gesture), sequence);
	GtkWidget* target = event ? gtk_get_event_widget(const_cast<GdkEvent*>(event)) : nullptr;
	HWND control = target ? windowOfWidget(target) : nullptr;
	// A click into another window takes the keys there, the pointer come in or not.
	if (control && IsWindow(control))
		takeBackTheKeys(rootOf(control));
	if (Setting || !control || !IsWindow(control) || GetFocus() == control || !takesFocusOnClick(state(control)))
		return;
	focus(control);
}

void focusBeforePress(GtkWidget* shell)
{
	GtkGesture* press = gtk_gesture_multi_press_new(shell);
	gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
	gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
	g_signal_connect(press, "pressed", G_CALLBACK(onPressSeen), nullptr);
	g_object_set_data_full(G_OBJECT(shell), "vyx-press", press, g_object_unref);
}

// Return and Escape in a dialog's window go as its dialog manager takes them. A control that asks
// for the key hears it, and its widget then does its own part (a text view's line break).
gboolean onDialogKey(GtkWidget* shell, GdkEventKey* event, gpointer data)
{
	if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))
		return FALSE;
	int vk = 0;
	if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter)
		vk = VK_RETURN;
	else if (event->keyval == GDK_KEY_Escape)
		vk = VK_ESCAPE;
	else
		return FALSE;
	GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(shell));
	// A tree's label being edited ends with its own Return and Escape.
	if (focus && GTK_IS_CELL_EDITABLE(focus) && GTK_IS_TREE_VIEW(gtk_widget_get_parent(focus)))
		return FALSE;
	// A number typed in a spin button is its value before the dialog acts on it.
	if (focus && GTK_IS_SPIN_BUTTON(focus))
		gtk_spin_button_update(GTK_SPIN_BUTTON(focus));
	HWND control = windowOfWidget(focus);
	const CDialogKey taken = dialogKey(control && IsWindow(control) ? control : hwndOfData(data), vk);
	return taken == CDialogKey::Dialog ? TRUE : FALSE;
}

// A dialog with a sizing border resized by the user or the window manager: the model's window
// takes the size (its minimum holds), and hears it.
gboolean onDialogConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
	HWND hwnd = hwndOfData(data);
	auto& tops = screen().Tops;
	auto it = tops.find(hwnd);
	if (it == tops.end() || !it->second.Fixed)
		return FALSE;
	CTopView& top = it->second;
	const int width = event->width, height = event->height - barsHeight(top);
	if (width == top.Width && height == top.Height)
		return FALSE;
	top.Width = width;
	top.Height = height;
	RECT client{};
	GetClientRect(hwnd, &client);
	if (width != client.right - client.left || height != client.bottom - client.top)
		resizeWindow(hwnd, width, height);
	return FALSE;
}

// Window places ----------------------------------------------------------------------------------

bool isFrame(HWND hwnd);

// The screen's work area (the limit a test set, else the first monitor's); false for none.
bool workArea(RECT& r)
{
	if (const std::optional<RECT> limit = workAreaLimit())
	{
		r = *limit;
		return true;
	}
	GdkDisplay* display = gdk_display_get_default();
	GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
	if (!monitor && gdk_display_get_n_monitors(display) > 0)
		monitor = gdk_display_get_monitor(display, 0);
	if (!monitor)
		return false;
	GdkRectangle area;
	gdk_monitor_get_workarea(monitor, &area);
	r = RECT{area.x, area.y, area.x + area.width, area.y + area.height};
	return true;
}

// A place for a window of that size that keeps it inside the screen's work area.
POINT insideScreen(int x, int y, int width, int height)
{
	RECT area{};
	if (!workArea(area))
		return POINT{std::max(0, x), std::max(0, y)};
	x = std::max<int>(area.left, std::min<int>(x, area.right - width));
	y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
	return POINT{x, y};
}

// The size a window takes on screen: its GTK size once it has one, else the model's.
void shownSize(const CTopView& top, const CWindowState& s, int& width, int& height)
{
	width = gtk_widget_get_allocated_width(top.Shell);
	height = gtk_widget_get_allocated_height(top.Shell);
	if (width > 1 && height > 1)
		return;
	width = s.Rect.right - s.Rect.left;
	height = s.Rect.bottom - s.Rect.top;
	if (top.Scrolled)
		gtk_widget_get_size_request(top.Scrolled, &width, &height);
	height += barsHeight(top);
}

// The window moved to a place kept inside the screen at its size; the model takes a place the
// screen changed.
void moveInsideScreen(HWND hwnd, CTopView& top, const CWindowState& s, POINT wanted, int width, int height)
{
	const POINT at = insideScreen(wanted.x, wanted.y, width, height);
	top.Before = top.Place;
	top.Place = at;
	top.MovedAt = g_get_monotonic_time();
	gtk_window_move(GTK_WINDOW(top.Shell), at.x, at.y);
	if (at.x != s.Rect.left || at.y != s.Rect.top)
		moveWindowTo(hwnd, at.x, at.y);
}

// The window moved where the model has it, inside the screen.
void moveToModelPlace(HWND hwnd, CTopView& top, const CWindowState& s)
{
	int width = 0, height = 0;
	shownSize(top, s, width, height);
	moveInsideScreen(hwnd, top, s, POINT{s.Rect.left, s.Rect.top}, width, height);
}

// The GTK window of a window's owner, once it shows.
GtkWindow* ownerShell(const CWindowState& s)
{
	if (!s.Parent)
		return nullptr;
	auto owner = screen().Tops.find(rootOf(s.Parent));
	return owner == screen().Tops.end() ? nullptr : GTK_WINDOW(owner->second.Shell);
}

// Kept above its owner, as an owned window is, from the time the owner shows.
void keepAboveOwner(CTopView& top, const CWindowState& s)
{
	if (top.Owned)
		return;
	if (GtkWindow* owner = ownerShell(s))
	{
		gtk_window_set_transient_for(GTK_WINDOW(top.Shell), owner);
		top.Owned = true;
	}
}

// The rectangle a shown window takes on screen: its frame's once mapped, else the place the face
// gave it at its size.
RECT shownRect(HWND hwnd, const CTopView& top)
{
	GdkWindow* window = gtk_widget_get_window(top.Shell);
	if (window && gtk_widget_get_mapped(top.Shell))
	{
		GdkRectangle r;
		gdk_window_get_frame_extents(window, &r);
		return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
	}
	int width = 0, height = 0;
	shownSize(top, state(hwnd), width, height);
	return RECT{top.Place.x, top.Place.y, top.Place.x + width, top.Place.y + height};
}

// The menu and tool bars of the frames shown but that one, on screen: what a window that must cover
// a frame keeps clear, so that the frame's commands stay in reach.
std::vector<RECT> framesBars(HWND hwnd)
{
	std::vector<RECT> bars;
	for (auto& [other, view] : screen().Tops)
	{
		if (other == hwnd || !view.View)
			continue;
		const RECT o = shownRect(other, view);
		int x = 0, y = 0;
		if (!gtk_widget_get_realized(view.View) ||
		    !gtk_widget_translate_coordinates(view.View, view.Shell, 0, 0, &x, &y))
		{
			int least = 0, natural = 0;
			if (view.ToolBar)
				gtk_widget_get_preferred_height(view.ToolBar, &least, &natural);
			y = barsHeight(view) + natural;
		}
		if (y > 0)
			bars.push_back(RECT{o.left, o.top, o.right, std::min<LONG>(o.bottom, o.top + y)});
	}
	return bars;
}

// What a window keeps clear: the frames' menu and tool bars, and the caption and menu bar of the
// dialog that owns it where that has a menu, whose commands it would hide.
std::vector<RECT> barsKeptClear(HWND hwnd)
{
	std::vector<RECT> bars = framesBars(hwnd);
	const CWindowState s = state(hwnd);
	auto& tops = screen().Tops;
	if (auto owner = s.Parent ? tops.find(rootOf(s.Parent)) : tops.end();
	    owner != tops.end() && owner->first != hwnd && !owner->second.View && owner->second.MenuBar)
	{
		const RECT o = shownRect(owner->first, owner->second);
		bars.push_back(RECT{o.left, o.top, o.right, std::min<LONG>(o.bottom, o.top + barsHeight(owner->second))});
	}
	return bars;
}

// Where the room starts under the bars a window that wide keeps clear, which finds no room beside
// them: it opens no taller than that room, its controls scrolling, rather than over the bars
// (where, without a window manager, nothing could move it off them).
LONG roomUnderBars(HWND hwnd, LONG width, const RECT& area)
{
	LONG top = area.top;
	for (const RECT& bars : barsKeptClear(hwnd))
		if (width > std::max(bars.left - area.left, area.right - bars.right))
			top = std::max(top, bars.bottom);
	return top;
}

// A new window's place: the one its program (or the user, in an earlier session) gave it, else
// beside its owner, or beside the main window without one, clear of the other windows shown where
// the screen has room (the centre of the screen when neither shows); a modal dialog that cannot
// open clear of its owner, centred on it. A frame without a place stays at the system's place.
void openAtItsPlace(HWND hwnd, CTopView& top, const CWindowState& s)
{
	keepAboveOwner(top, s);
	auto& tops = screen().Tops;
	const bool first = screen().ShownBefore.insert(hwnd).second;
	RECT area{};
	if (!workArea(area))
		area = RECT{0, 0, 0x7fff, 0x7fff};
	int width = 0, height = 0;
	shownSize(top, s, width, height);
	// A window shown again keeps its place; one that opens at a place an earlier session kept, where
	// it now covers a window shown more than the two covered each other then (a size changed since:
	// another font, a list grown), is moved clear of them, as near as the screen allows. A modal
	// dialog may stand over its owner.
	if (s.Placed && s.Kept && first && !s.Modal && !isFrame(hwnd))
	{
		// On screen, a kept rectangle taking what the screen adds to the window's size now (its bars).
		const auto onScreen = [](const RECT& kept, const RECT& model, const RECT& shown)
		{
			return RECT{kept.left, kept.top, kept.right + (shown.right - shown.left) - (model.right - model.left),
			            kept.bottom + (shown.bottom - shown.top) - (model.bottom - model.top)};
		};
		const POINT place = insideScreen(s.Rect.left, s.Rect.top, width, height);
		const RECT at{place.x, place.y, place.x + width, place.y + height};
		std::vector<std::pair<RECT, RECT>> kept;
		// The other windows shown: the main windows apart, whose views it may cover first.
		std::vector<RECT> shown, frames;
		for (auto& [other, view] : tops)
			if (other != hwnd)
			{
				const CWindowState o = state(other);
				const RECT r = shownRect(other, view);
				(view.View ? frames : shown).push_back(r);
				// A tool window that kept no place stood nowhere then: the two covered nothing of each other.
				kept.push_back({r, o.Kept ? onScreen(*o.Kept, o.Rect, r) : view.View ? r : RECT{}});
			}
		if (coversMoreThanKept(at, onScreen(*s.Kept, s.Rect, at), kept))
		{
			moveInsideScreen(hwnd, top, s,
			                 placeNear(SIZE{width, height}, place, shown, area, barsKeptClear(hwnd), frames), width,
			                 height);
			return;
		}
	}
	if (s.Placed || isFrame(hwnd))
	{
		moveToModelPlace(hwnd, top, s);
		return;
	}
	const CTopView* anchor = nullptr;
	HWND anchorWindow = nullptr;
	if (auto owner = s.Parent ? tops.find(rootOf(s.Parent)) : tops.end(); owner != tops.end() && owner->first != hwnd)
		std::tie(anchorWindow, anchor) = std::pair(owner->first, &owner->second);
	const bool owned = anchor != nullptr;
	for (auto it = tops.begin(); !anchor && it != tops.end(); ++it)
		if (it->first != hwnd && isFrame(it->first))
			std::tie(anchorWindow, anchor) = std::pair(it->first, &it->second);
	POINT at{(area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2};
	if (anchor)
	{
		std::vector<RECT> others;
		for (auto& [other, view] : tops)
			if (other != hwnd && other != anchorWindow)
				others.push_back(shownRect(other, view));
		const RECT o = shownRect(anchorWindow, *anchor);
		// An owner that shows a view (the main window) is covered there before another window's
		// controls; any other owner is kept clear first.
		at = placeBeside(SIZE{width, height}, o, others, area, owned && !anchor->View, barsKeptClear(hwnd));
		// A modal dialog with no room beside the owner it keeps from input: over its middle, as a
		// message box, not in a corner.
		const bool covers = at.x < o.right && o.left < at.x + width && at.y < o.bottom && o.top < at.y + height;
		if (owned && s.Modal && covers)
			at = POINT{(o.left + o.right - width) / 2, (o.top + o.bottom - height) / 2};
	}
	moveInsideScreen(hwnd, top, s, at, width, height);
}

// Without a window manager nothing holds a window to the sizes its hints allow (a fixed size, a
// least size): one resized past them from outside takes the nearest size they allow, as a window
// manager would have given it, instead of showing its controls cut at its edge.
void keepAllowedSize(GtkWidget* shell, int width, int height)
{
	GdkWindow* window = gtk_widget_get_window(shell);
	if (!window || !GDK_IS_X11_WINDOW(window) || titlesDrawn())
		return;
	XSizeHints hints{};
	long supplied = 0;
	if (!XGetWMNormalHints(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &hints, &supplied))
		return;
	// The hints are in the screen's pixels, the sizes in the toolkit's (a scaled desktop's are larger).
	const int scale = std::max(1, gdk_window_get_scale_factor(window));
	int allowedWidth = width, allowedHeight = height;
	if (hints.flags & PMinSize)
	{
		allowedWidth = std::max(allowedWidth, hints.min_width / scale);
		allowedHeight = std::max(allowedHeight, hints.min_height / scale);
	}
	if (hints.flags & PMaxSize)
	{
		allowedWidth = std::min(allowedWidth, std::max(hints.max_width / scale, 1));
		allowedHeight = std::min(allowedHeight, std::max(hints.max_height / scale, 1));
	}
	if (allowedWidth != width || allowedHeight != height)
		gdk_window_resize(window, allowedWidth, allowedHeight);
}

// A window moved on screen (by GTK's placement, the user or a window manager): the model takes
// its place. For a moment after the face moved it, the place it had before is an old configure's,
// which does not undo the move.
gboolean onTopConfigure(GtkWidget* shell, GdkEventConfigure* event, gpointer data)
{
	HWND hwnd = hwndOfData(data);
	auto& tops = screen().Tops;
	auto it = tops.find(hwnd);
	if (it == tops.end() || !gtk_widget_get_mapped(shell))
		return FALSE;
	CTopView& top = it->second;
	keepAllowedSize(shell, event->width, event->height);
	// Placed once: GTK centres it again on its owner no more.
	gtk_window_set_position(GTK_WINDOW(shell), GTK_WIN_POS_NONE);
	gint x = 0, y = 0;
	gtk_window_get_position(GTK_WINDOW(shell), &x, &y);
	if (x == top.Place.x && y == top.Place.y)
	{
		top.MovedAt = 0;
		return FALSE;
	}
	if (top.MovedAt && x == top.Before.x && y == top.Before.y && g_get_monotonic_time() - top.MovedAt < 500000)
		return FALSE;
	top.MovedAt = 0;
	top.Place = POINT{x, y};
	RECT r{};
	GetWindowRect(hwnd, &r);
	if (r.left != x || r.top != y)
		moveWindowTo(hwnd, x, y);
	return FALSE;
}

// Painted areas ----------------------------------------------------------------------------------

void sourceColour(cairo_t* cr, COLORREF c)
{
	cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The pen of a call on the path: none for a null pen, its width (0: one pixel), its dashes.
void strokeWithPen(cairo_t* cr, const CDrawCall& call)
{
	if (call.PenStyle == PS_NULL)
	{
		cairo_new_path(cr);
		return;
	}
	sourceColour(cr, call.PenColour);
	cairo_set_line_width(cr, std::max(1, call.PenWidth));
	const double dash[] = {4.0, 2.0}, dot[] = {1.0, 2.0};
	if (call.PenStyle == PS_DASH)
		cairo_set_dash(cr, dash, 2, 0);
	else if (call.PenStyle == PS_DOT)
		cairo_set_dash(cr, dot, 2, 0);
	else
		cairo_set_dash(cr, nullptr, 0, 0);
	cairo_stroke(cr);
}

void fillWithBrush(cairo_t* cr, const CDrawCall& call)
{
	if (call.NullBrush)
		return;
	sourceColour(cr, call.BrushColour);
	cairo_fill_preserve(cr);
}

void drawText(cairo_t* cr, const CDrawCall& call, double x, double y, const RECT* box)
{
	PangoLayout* layout = pango_cairo_create_layout(cr);
	PangoFontDescription* font = pango_font_description_from_string("Sans");
	// A font's height in pixels, negative for its characters' height; without one, the size of
	// the dialogs' font.
	const int height = std::abs(call.FontHeight);
	pango_font_description_set_absolute_size(
	    font, (height >= 6 && height <= 200 ? height * 3 / 4 : std::max(1, fontPixelsY(9))) * PANGO_SCALE);
	pango_layout_set_font_description(layout, font);
	pango_font_description_free(font);
	pango_layout_set_text(layout, call.Text.c_str(), int(call.Text.size()));
	if (box)
	{
		int w = 0, h = 0;
		pango_layout_get_pixel_size(layout, &w, &h);
		const double bw = box->right - box->left, bh = box->bottom - box->top;
		x = box->left + ((call.Format & DT_CENTER) ? (bw - w) / 2 : (call.Format & DT_RIGHT) ? bw - w : 0);
		y = box->top + ((call.Format & DT_VCENTER) ? (bh - h) / 2 : (call.Format & DT_BOTTOM) ? bh - h : 0);
	}
	sourceColour(cr, call.TextColour);
	cairo_move_to(cr, x, y);
	pango_cairo_show_layout(cr, layout);
	g_object_unref(layout);
}

// A bitmap's bytes as the system keeps them (rows padded to 16 bits, blue first) into the rectangle.
void drawBitmap(cairo_t* cr, const CDrawCall& call)
{
	const int w = call.BitmapWidth, h = call.BitmapHeight, bits = call.BitmapBits;
	const size_t row = ((size_t(w) * size_t(bits) + 15) / 16) * 2;
	if (w <= 0 || h <= 0 || call.Bytes.size() < row * size_t(h) || (bits != 1 && bits != 8 && bits != 24 && bits != 32))
		return;
	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
	unsigned char* out = cairo_image_surface_get_data(image);
	const int stride = cairo_image_surface_get_stride(image);
	cairo_surface_flush(image);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
		{
			const BYTE* in = call.Bytes.data() + row * size_t(y);
			BYTE r, g, b;
			if (bits == 1)
				r = g = b = (in[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
			else if (bits == 8)
				r = g = b = in[x];
			else
			{
				const BYTE* p = in + size_t(x) * size_t(bits / 8);
				b = p[0];
				g = p[1];
				r = p[2];
			}
			auto* pixel = reinterpret_cast<uint32_t*>(out + size_t(y) * size_t(stride)) + x;
			*pixel = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
		}
	cairo_surface_mark_dirty(image);
	cairo_save(cr);
	cairo_rectangle(cr, call.Rect.left, call.Rect.top, call.Rect.right - call.Rect.left,
	                call.Rect.bottom - call.Rect.top);
	cairo_clip(cr);
	cairo_set_source_surface(cr, image, call.Rect.left - call.A, call.Rect.top - call.B);
	cairo_paint(cr);
	cairo_restore(cr);
	cairo_surface_destroy(image);
}

// The calls a window's paint recorded, drawn with cairo.
void replay(cairo_t* cr, HWND hwnd, const std::vector<CDrawCall>& calls)
{
	double atX = 0, atY = 0;
	for (const CDrawCall& call : calls)
	{
		if (call.Window != hwnd)
			continue;
		cairo_save(cr);
		cairo_translate(cr, call.Origin.x, call.Origin.y);
		// The raster operations that invert show as a difference.
		cairo_set_operator(cr, call.Rop == R2_XORPEN || call.Rop == R2_NOT ? CAIRO_OPERATOR_DIFFERENCE
		                                                                   : CAIRO_OPERATOR_OVER);
		const RECT& r = call.Rect;
		if (call.Op == "MoveToEx")
		{
			atX = call.A;
			atY = call.B;
		}
		else if (call.Op == "LineTo")
		{
			cairo_move_to(cr, atX + 0.5, atY + 0.5);
			cairo_line_to(cr, call.A + 0.5, call.B + 0.5);
			strokeWithPen(cr, call);
			atX = call.A;
			atY = call.B;
		}
		else if (call.Op == "Rectangle")
		{
			cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
			fillWithBrush(cr, call);
			strokeWithPen(cr, call);
		}
		else if (call.Op == "FillRect" && !call.NullBrush)
		{
			sourceColour(cr, call.BrushColour);
			cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
			cairo_fill(cr);
		}
		else if (call.Op == "FrameRect" && !call.NullBrush)
		{
			sourceColour(cr, call.BrushColour);
			cairo_set_line_width(cr, 1);
			cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
			cairo_stroke(cr);
		}
		else if (call.Op == "Polygon" && !call.Points.empty())
		{
			cairo_move_to(cr, call.Points[0].x + 0.5, call.Points[0].y + 0.5);
			for (const POINT& p : call.Points)
				cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
			cairo_close_path(cr);
			fillWithBrush(cr, call);
			strokeWithPen(cr, call);
		}
		else if (call.Op == "TextOut")
			drawText(cr, call, call.A, call.B, nullptr);
		else if (call.Op == "DrawText")
		{
			// Within its rectangle, as the system draws it.
			cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
			cairo_clip(cr);
			drawText(cr, call, 0, 0, &r);
		}
		else if (call.Op == "BitBlt")
			drawBitmap(cr, call);
		cairo_restore(cr);
	}
}

// A model window's own drawing shown: the model paints it, the recorded drawing is replayed (and
// taken out of the record again, so that the screen adds nothing to what a program reads). The
// widget keeps the window's paint count it shows.
void showPainting(GtkWidget* widget, cairo_t* cr, HWND hwnd)
{
	size_t before;
	{
		Lock l = lockModel();
		before = model().Draw.size();
	}
	paint(hwnd);
	std::vector<CDrawCall> calls;
	{
		Lock l = lockModel();
		auto& draw = model().Draw;
		if (draw.size() > before)
		{
			calls.assign(std::make_move_iterator(draw.begin() + std::ptrdiff_t(before)),
			             std::make_move_iterator(draw.end()));
			draw.resize(before);
		}
	}
	replay(cr, hwnd, calls);
	g_object_set_data(G_OBJECT(widget), "vyx-painted", GINT_TO_POINTER(state(hwnd).PaintCount + 1));
}

// Whether the window painted since the widget showed it, or a paint waits for it.
bool paintAsked(GtkWidget* widget, HWND hwnd, const CWindowState& s)
{
	if (s.PaintCount != GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "vyx-painted")) - 1)
		return true;
	Lock l = lockModel();
	for (const MSG& m : model().Queue)
		if (m.hwnd == hwnd && m.message == WM_PAINT)
			return true;
	return false;
}

// An owner-drawn or custom control's area, on the dialog's face colour.
gboolean onAreaDraw(GtkWidget* area, cairo_t* cr, gpointer data)
{
	HWND hwnd = hwndOfData(data);
	if (!IsWindow(hwnd))
		return FALSE;
	const GdkRGBA face{240 / 255.0, 240 / 255.0, 240 / 255.0, 1.0};
	gdk_cairo_set_source_rgba(cr, &face);
	cairo_paint(cr);
	showPainting(area, cr, hwnd);
	// The owner draws the item, the face the focus on it: a dotted frame that inverts what it
	// covers, so that it shows on any colour the owner drew (a black swatch too).
	if (gtk_widget_has_visible_focus(area))
	{
		const double dots[] = {1.0, 1.0};
		cairo_save(cr);
		cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
		cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
		cairo_set_line_width(cr, 1.0);
		cairo_set_dash(cr, dots, 2, 0.0);
		cairo_rectangle(cr, 2.5, 2.5, gtk_widget_get_allocated_width(area) - 5.0,
		                gtk_widget_get_allocated_height(area) - 5.0);
		cairo_stroke(cr);
		cairo_restore(cr);
	}
	return TRUE;
}

// A dialog's own area (a page, a top-level dialog): what its window procedure paints, under its
// controls.
gboolean onDialogDraw(GtkWidget* place, cairo_t* cr, gpointer data)
{
	HWND hwnd = hwndOfData(data);
	if (IsWindow(hwnd))
		showPainting(place, cr, hwnd);
	return FALSE;
}

// The keys held with a mouse event, as the model's key state.
void keysOf(guint modifiers)
{
	setKeyState(VK_CONTROL, (modifiers & GDK_CONTROL_MASK) != 0);
	setKeyState(VK_SHIFT, (modifiers & GDK_SHIFT_MASK) != 0);
}

gboolean onAreaButton(GtkWidget* area, GdkEventButton* event, gpointer data)
{
	HWND hwnd = hwndOfData(data);
	if (event->button != 1 && event->button != 3)
		return FALSE;
	keysOf(event->state);
	const int x = int(event->x), y = int(event->y);
	const bool left = event->button == 1;
	const CWindowState s = state(hwnd);
	if (event->type == GDK_BUTTON_PRESS && gtk_widget_get_can_focus(area))
		gtk_widget_grab_focus(area);
	if (event->type == GDK_BUTTON_PRESS)
		setKeyState(left ? VK_LBUTTON : VK_RBUTTON, true);
	else if (event->type == GDK_BUTTON_RELEASE)
		setKeyState(left ? VK_LBUTTON : VK_RBUTTON, false);
	if (s.Kind == KindButton)
	{
		// An owner-drawn button: held while pressed, clicked when let go.
		if (left && event->type == GDK_BUTTON_PRESS)
			holdButton(hwnd, true);
		else if (left && event->type == GDK_BUTTON_RELEASE)
			holdButton(hwnd, false);
		return TRUE;
	}
	if (s.Kind == KindListBox && left && event->type != GDK_BUTTON_RELEASE)
	{
		// An owner-drawn list: the item under the pointer picked (or opened, twice).
		const LRESULT hit = SendMessageA(hwnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(UINT(x), UINT(y)));
		if (!HIWORD(hit))
		{
			if (event->type == GDK_2BUTTON_PRESS)
				doubleClickItem(hwnd, int(LOWORD(hit)));
			else
				selectItem(hwnd, int(LOWORD(hit)));
		}
		return TRUE;
	}
	UINT message;
	if (event->type == GDK_BUTTON_PRESS)
		message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
	else if (event->type == GDK_BUTTON_RELEASE)
		message = left ? WM_LBUTTONUP : WM_RBUTTONUP;
	else if (event->type == GDK_2BUTTON_PRESS && left)
		message = WM_LBUTTONDBLCLK;
	else
		return FALSE;
	mouse(hwnd, message, x, y);
	return TRUE;
}

gboolean onAreaMotion(GtkWidget*, GdkEventMotion* event, gpointer data)
{
	keysOf(event->state);
	mouse(hwndOfData(data), WM_MOUSEMOVE, int(event->x), int(event->y));
	return TRUE;
}

// The wheel over an owner-drawn list scrolls it by an item.
gboolean onAreaScroll(GtkWidget* area, GdkEventScroll* event, gpointer data)
{
	HWND hwnd = hwndOfData(data);
	if (state(hwnd).Kind != KindListBox || (event->direction != GDK_SCROLL_UP && event->direction != GDK_SCROLL_DOWN))
		return FALSE;
	const int top = int(SendMessageA(hwnd, LB_GETTOPINDEX, 0, 0)) + (event->direction == GDK_SCROLL_UP ? -1 : 1);
	if (top >= 0 && SendMessageA(hwnd, LB_SETTOPINDEX, WPARAM(top), 0) != LB_ERR)
		gtk_widget_queue_draw(area);
	return TRUE;
}

// A window's mouse buttons and motion over the widget go to its window procedure.
void mouseToWindow(GtkWidget* w, HWND hwnd)
{
	gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
	g_signal_connect(w, "button-press-event", G_CALLBACK(onAreaButton), hwnd);
	g_signal_connect(w, "button-release-event", G_CALLBACK(onAreaButton), hwnd);
	g_signal_connect(w, "motion-notify-event", G_CALLBACK(onAreaMotion), hwnd);
}

bool isOwnerDrawn(const CWindowState& s);

// The item a key moves an owner-drawn list's selection to, or -1 for a key it does not take.
int itemForKey(HWND hwnd, guint keyval, int height)
{
	const int count = int(SendMessageA(hwnd, LB_GETCOUNT, 0, 0));
	const int current = int(SendMessageA(hwnd, LB_GETCURSEL, 0, 0));
	const int itemHeight = std::max(1, int(SendMessageA(hwnd, LB_GETITEMHEIGHT, 0, 0)));
	const int page = std::max(1, height / itemHeight);
	// Across a multi-column list the left and right arrows go a column at a time.
	const int across = (state(hwnd).Style & LBS_MULTICOLUMN) ? page : 1;
	int to;
	switch (keyval)
	{
		case GDK_KEY_Up:
		case GDK_KEY_KP_Up:
			to = current - 1;
			break;
		case GDK_KEY_Down:
		case GDK_KEY_KP_Down:
			to = current + 1;
			break;
		case GDK_KEY_Left:
		case GDK_KEY_KP_Left:
			to = current - across;
			break;
		case GDK_KEY_Right:
		case GDK_KEY_KP_Right:
			to = current + across;
			break;
		case GDK_KEY_Page_Up:
		case GDK_KEY_KP_Page_Up:
			to = current - page;
			break;
		case GDK_KEY_Page_Down:
		case GDK_KEY_KP_Page_Down:
			to = current + page;
			break;
		case GDK_KEY_Home:
		case GDK_KEY_KP_Home:
			to = 0;
			break;
		case GDK_KEY_End:
		case GDK_KEY_KP_End:
			to = count - 1;
			break;
		default:
			return -1;
	}
	if (count <= 0)
		return -1;
	return current < 0 ? 0 : std::clamp(to, 0, count - 1);
}

// The keys of a focused owner-drawn control, as the system's own control takes them: the arrows
// and paging keys choose a list's item, Space presses a button and lets it go.
gboolean onAreaKey(GtkWidget* area, GdkEventKey* event, gpointer data)
{
	HWND hwnd = hwndOfData(data);
	if (!IsWindow(hwnd) || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)))
		return FALSE;
	const CWindowState s = state(hwnd);
	if (s.Kind == KindButton)
	{
		if (event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Space)
			return FALSE;
		if (event->type == GDK_KEY_PRESS)
			holdButton(hwnd, true);
		else
			holdButton(hwnd, false);
		gtk_widget_queue_draw(area);
		return TRUE;
	}
	if (event->type != GDK_KEY_PRESS)
		return FALSE;
	const int height = gtk_widget_get_allocated_height(area);
	const int to = itemForKey(hwnd, event->keyval, height);
	if (to < 0)
		return FALSE;
	if (to != int(SendMessageA(hwnd, LB_GETCURSEL, 0, 0)))
	{
		if (s.Style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
			selectItems(hwnd, {to}, to);
		else
			selectItem(hwnd, to);
	}
	// The chosen item kept in sight in a list of one column.
	if (!(s.Style & LBS_MULTICOLUMN))
	{
		const int rows = std::max(1, height / std::max(1, int(SendMessageA(hwnd, LB_GETITEMHEIGHT, 0, 0))));
		const int top = int(SendMessageA(hwnd, LB_GETTOPINDEX, 0, 0));
		if (to < top)
			SendMessageA(hwnd, LB_SETTOPINDEX, WPARAM(to), 0);
		else if (to >= top + rows)
			SendMessageA(hwnd, LB_SETTOPINDEX, WPARAM(to - rows + 1), 0);
	}
	gtk_widget_queue_draw(area);
	return TRUE;
}

gboolean onAreaFocusChange(GtkWidget* area, GdkEventFocus*, gpointer)
{
	gtk_widget_queue_draw(area);
	return FALSE;
}

GtkWidget* paintedArea(HWND hwnd)
{
	GtkWidget* w = gtk_drawing_area_new();
	g_signal_connect(w, "draw", G_CALLBACK(onAreaDraw), hwnd);
	mouseToWindow(w, hwnd);
	gtk_widget_add_events(w, GDK_SCROLL_MASK);
	g_signal_connect(w, "scroll-event", G_CALLBACK(onAreaScroll), hwnd);
	// An owner-drawn list or button takes the focus and the keys as the control it stands for.
	if (isOwnerDrawn(state(hwnd)))
	{
		gtk_widget_set_can_focus(w, TRUE);
		gtk_widget_add_events(w, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
		g_signal_connect(w, "key-press-event", G_CALLBACK(onAreaKey), hwnd);
		g_signal_connect(w, "key-release-event", G_CALLBACK(onAreaKey), hwnd);
		g_signal_connect(w, "focus-in-event", G_CALLBACK(onAreaFocusChange), nullptr);
		g_signal_connect(w, "focus-out-event", G_CALLBACK(onAreaFocusChange), nullptr);
	}
	return w;
}

// A dialog's place for its controls, painted and heard as a custom control is.
void paintedPlace(GtkWidget* place, HWND hwnd)
{
	gtk_widget_set_has_window(place, TRUE);
	g_signal_connect(place, "draw", G_CALLBACK(onDialogDraw), hwnd);
	mouseToWindow(place, hwnd);
}

// Menus ----------------------------------------------------------------------------------------

void fillMenu(GtkWidget* shell, HMENU menu, HWND owner);

struct CMenuLink
{
	HMENU Menu;
	HWND Owner;
	UINT Id;
};

void freeLink(gpointer data, GClosure*)
{
	delete static_cast<CMenuLink*>(data);
}

void onMenuCommand(GtkMenuItem*, gpointer data)
{
	if (Setting)
		return;
	auto* link = static_cast<CMenuLink*>(data);
	screen().Choice = {link->Owner, link->Id};
	PostMessageA(link->Owner, WM_COMMAND, WPARAM(link->Id), 0);
}

// A popup about to open: the owner's command-update pass, then its items as the model has them.
void onPopupOpen(GtkMenuItem* item, gpointer data)
{
	auto* link = static_cast<CMenuLink*>(data);
	GtkWidget* submenu = gtk_menu_item_get_submenu(item);
	if (!submenu || !IsWindow(link->Owner))
		return;
	SendMessageA(link->Owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(link->Menu), 0);
	fillMenu(submenu, link->Menu, link->Owner);
}

// A menu text padded with spaces to line its last word up under those of the other items in the
// system's font ("Animation       (&1)"): its name and that word, shown in a column of their own;
// any other text is its name alone.
std::pair<std::string, std::string> menuColumns(const std::string& text)
{
	const std::string shown = text.substr(0, text.find('\t'));
	const size_t gap = shown.rfind("  ");
	if (gap == std::string::npos)
		return {shown, ""};
	const size_t name = shown.find_last_not_of(' ', gap), hint = shown.find_first_not_of(' ', gap);
	if (name == std::string::npos || hint == std::string::npos || shown.find(' ', hint) != std::string::npos)
		return {shown, ""};
	return {shown.substr(0, name + 1), shown.substr(hint)};
}

// A menu item, a check mark on it when checked; the names of those of one menu that have a hint
// take one width (the menu's group), so that their hints begin at one place.
GtkWidget* newMenuItem(const std::string& text, bool checked, GtkWidget* shell)
{
	GtkWidget* w = checked ? gtk_check_menu_item_new() : gtk_menu_item_new();
	if (checked)
		gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
	const auto [name, hint] = menuColumns(text);
	if (hint.empty())
	{
		gtk_menu_item_set_use_underline(GTK_MENU_ITEM(w), TRUE);
		gtk_menu_item_set_label(GTK_MENU_ITEM(w), gtkLabel(text).c_str());
		return w;
	}
	auto* names = static_cast<GtkSizeGroup*>(g_object_get_data(G_OBJECT(shell), "vyx-menu-names"));
	if (!names)
	{
		names = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
		g_object_set_data_full(G_OBJECT(shell), "vyx-menu-names", names, g_object_unref);
	}
	GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
	GtkWidget* left = gtk_label_new_with_mnemonic(gtkLabel(name).c_str());
	GtkWidget* right = gtk_label_new_with_mnemonic(gtkLabel(hint).c_str());
	for (GtkWidget* label : {left, right})
	{
		gtk_label_set_xalign(GTK_LABEL(label), 0);
		gtk_label_set_mnemonic_widget(GTK_LABEL(label), w);
	}
	gtk_size_group_add_widget(names, left);
	// The columns apart by two letters of the menu's font.
	PangoLayout* gap = gtk_widget_create_pango_layout(left, "mm");
	int spacing = 0;
	pango_layout_get_pixel_size(gap, &spacing, nullptr);
	g_object_unref(gap);
	gtk_box_set_spacing(GTK_BOX(row), spacing);
	gtk_box_pack_start(GTK_BOX(row), left, FALSE, FALSE, 0);
	gtk_box_pack_start(GTK_BOX(row), right, FALSE, FALSE, 0);
	gtk_container_add(GTK_CONTAINER(w), row);
	gtk_widget_show_all(row);
	return w;
}

// The letter a menu item's marked letter gives, lower case; none for an item without one.
guint mnemonicOf(GtkWidget* item)
{
	std::vector<GtkWidget*> open{item};
	while (!open.empty())
	{
		GtkWidget* w = open.back();
		open.pop_back();
		if (GTK_IS_LABEL(w) && gtk_label_get_mnemonic_keyval(GTK_LABEL(w)) != GDK_KEY_VoidSymbol)
			return gdk_keyval_to_lower(gtk_label_get_mnemonic_keyval(GTK_LABEL(w)));
		if (GTK_IS_CONTAINER(w))
		{
			GList* children = gtk_container_get_children(GTK_CONTAINER(w));
			for (GList* l = children; l; l = l->next)
				open.push_back(GTK_WIDGET(l->data));
			g_list_free(children);
		}
	}
	return GDK_KEY_VoidSymbol;
}

// In an open menu, a letter chooses the one item marked with it, or moves to the next of those
// marked with it; the toolkit's own finds none while no item is selected (the menu just opened
// by a click on its title) nor an item whose name and hint are two labels.
gboolean onMenuKey(GtkWidget* shell, GdkEventKey* event, gpointer)
{
	if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) || !gdk_keyval_to_unicode(event->keyval))
		return FALSE;
	const guint key = gdk_keyval_to_lower(event->keyval);
	std::vector<GtkWidget*> marked;
	GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
	for (GList* l = items; l; l = l->next)
		if (GtkWidget* item = GTK_WIDGET(l->data);
		    gtk_widget_get_visible(item) && gtk_widget_is_sensitive(item) && mnemonicOf(item) == key)
			marked.push_back(item);
	g_list_free(items);
	if (marked.empty())
		return FALSE;
	GtkMenuShell* menu = GTK_MENU_SHELL(shell);
	if (marked.size() > 1)
	{
		const auto at = std::find(marked.begin(), marked.end(), gtk_menu_shell_get_selected_item(menu));
		gtk_menu_shell_select_item(menu, at == marked.end() || at + 1 == marked.end() ? marked.front() : *(at + 1));
		return TRUE;
	}
	gtk_menu_shell_select_item(menu, marked.front());
	if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(marked.front())))
		gtk_menu_shell_select_first(GTK_MENU_SHELL(sub), TRUE);
	else
		gtk_menu_shell_activate_item(menu, marked.front(), TRUE);
	return TRUE;
}

void takeMenuKeys(GtkWidget* shell)
{
	if (!GTK_IS_MENU(shell) || g_object_get_data(G_OBJECT(shell), "vyx-menu-keys"))
		return;
	g_object_set_data(G_OBJECT(shell), "vyx-menu-keys", GINT_TO_POINTER(1));
	g_signal_connect(shell, "key-press-event", G_CALLBACK(onMenuKey), nullptr);
}

void fillMenu(GtkWidget* shell, HMENU menu, HWND owner)
{
	CSetting setting;
	takeMenuKeys(shell);
	GList* old = gtk_container_get_children(GTK_CONTAINER(shell));
	for (GList* l = old; l; l = l->next)
		gtk_widget_destroy(GTK_WIDGET(l->data));
	g_list_free(old);
	for (const CMenuItemState& item : menuItems(menu))
	{
		GtkWidget* w;
		if (item.Separator)
			w = gtk_separator_menu_item_new();
		else if (item.Popup)
		{
			w = gtk_menu_item_new_with_mnemonic(gtkLabel(item.Text).c_str());
			GtkWidget* sub = gtk_menu_new();
			gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
			// Filled when it opens, and once now so that its items can be read.
			fillMenu(sub, item.Popup, owner);
			g_signal_connect_data(w, "activate", G_CALLBACK(onPopupOpen), new CMenuLink{item.Popup, owner, 0}, freeLink,
			                      GConnectFlags(0));
		}
		else
		{
			w = newMenuItem(item.Text, item.Checked, shell);
			g_signal_connect_data(w, "activate", G_CALLBACK(onMenuCommand), new CMenuLink{menu, owner, item.Id},
			                      freeLink, GConnectFlags(0));
			screen().MenuWidgets[{menu, item.Id}] = w;
		}
		gtk_widget_set_sensitive(w, !item.Grayed);
		if (!item.Tip.empty())
			gtk_widget_set_tooltip_text(w, item.Tip.c_str());
		gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
		gtk_widget_show(w);
	}
}

// Popup menus ----------------------------------------------------------------------------------

GtkWindow* ownerWindow(HWND owner);

struct CPopupRun
{
	GMainLoop* Loop = nullptr;
	UINT Choice = 0;
};

// Where the press that opens a popup was, while its handler runs: the menu opens there.
struct CPopupPlace
{
	GdkWindow* Window = nullptr;
	int X = 0, Y = 0;
};
CPopupPlace PopupPlace;

void onPopupChoice(GtkMenuItem* item, gpointer data)
{
	static_cast<CPopupRun*>(data)->Choice = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "vyx-command"));
}

void onPopupDone(GtkMenuShell*, gpointer data)
{
	g_main_loop_quit(static_cast<CPopupRun*>(data)->Loop);
}

// A model menu as a GTK menu whose commands end the popup with their id.
GtkWidget* popupShell(HMENU menu, CPopupRun& run, int depth = 0)
{
	GtkWidget* shell = gtk_menu_new();
	takeMenuKeys(shell);
	for (const CMenuItemState& item : menuItems(menu))
	{
		GtkWidget* w;
		if (item.Separator)
			w = gtk_separator_menu_item_new();
		else
		{
			w = newMenuItem(item.Text, item.Checked, shell);
			if (item.Popup && depth < 16)
				gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), popupShell(item.Popup, run, depth + 1));
			else if (!item.Popup)
			{
				g_object_set_data(G_OBJECT(w), "vyx-command", GUINT_TO_POINTER(item.Id));
				g_signal_connect(w, "activate", G_CALLBACK(onPopupChoice), &run);
			}
		}
		gtk_widget_set_sensitive(w, !item.Grayed);
		if (!item.Tip.empty())
			gtk_widget_set_tooltip_text(w, item.Tip.c_str());
		gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
		gtk_widget_show(w);
	}
	return shell;
}

void syncAll();

// The popup at the press that opened it, else at the asked place over the owner's window (screen
// coordinates of the model), else at the pointer; its own loop runs until it closes. What the
// program changed before it asked (a right-clicked row selected, its page put beside it) shows
// first.
UINT trackPopup(HMENU menu, UINT, POINT at, HWND owner)
{
	syncAll();
	CPopupRun run;
	GtkWidget* shell = popupShell(menu, run);
	g_object_ref_sink(shell);
	g_signal_connect(shell, "deactivate", G_CALLBACK(onPopupDone), &run);
	GdkEvent* trigger = gtk_get_current_event();
	GtkWindow* top = ownerWindow(owner);
	if (top)
		gtk_menu_set_screen(GTK_MENU(shell), gtk_window_get_screen(top));
	if (!trigger)
	{
		// Called outside any input (a command's code): as if from the keyboard, whose keys it takes.
		trigger = gdk_event_new(GDK_KEY_PRESS);
		GdkWindow* window = top && gtk_widget_get_window(GTK_WIDGET(top)) ? gtk_widget_get_window(GTK_WIDGET(top))
		                                                                  : gdk_get_default_root_window();
		trigger->key.window = GDK_WINDOW(g_object_ref(window));
		trigger->key.time = GDK_CURRENT_TIME;
		gdk_event_set_device(trigger, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
	}
	if (PopupPlace.Window)
	{
		const GdkRectangle r{PopupPlace.X, PopupPlace.Y, 1, 1};
		gtk_menu_popup_at_rect(GTK_MENU(shell), PopupPlace.Window, &r, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
		                       trigger);
	}
	else if (top && gtk_widget_get_window(GTK_WIDGET(top)))
	{
		// The owner's window shows the model's client area at its place (a dialog's under its
		// menu bar).
		const HWND root = rootOf(owner);
		POINT origin{0, 0};
		ClientToScreen(root, &origin);
		int x = at.x - origin.x, y = at.y - origin.y;
		auto it = screen().Tops.find(root);
		if (it != screen().Tops.end() && it->second.Fixed)
			gtk_widget_translate_coordinates(it->second.Fixed, GTK_WIDGET(top), x, y, &x, &y);
		const GdkRectangle r{x, y, 1, 1};
		gtk_menu_popup_at_rect(GTK_MENU(shell), gtk_widget_get_window(GTK_WIDGET(top)), &r, GDK_GRAVITY_NORTH_WEST,
		                       GDK_GRAVITY_NORTH_WEST, trigger);
	}
	else
		gtk_menu_popup_at_pointer(GTK_MENU(shell), trigger);
	if (trigger)
		gdk_event_free(trigger);
	// A menu that could not take the input (no grab) did not open.
	if (gtk_widget_get_visible(shell))
	{
		run.Loop = g_main_loop_new(nullptr, FALSE);
		g_main_loop_run(run.Loop);
		g_main_loop_unref(run.Loop);
	}
	gtk_widget_destroy(shell);
	g_object_unref(shell);
	if (run.Choice)
		screen().Choice = {owner, run.Choice};
	return run.Choice;
}

// Tree input -------------------------------------------------------------------------------------

// The model's place of a tree's row: inside the item's row, or below every row for none.
POINT treeRowPlace(HWND tree, HTREEITEM item)
{
	RECT r{};
	// The message takes the item in the rectangle's first bytes.
	static_assert(sizeof(RECT) >= sizeof(HTREEITEM));
	std::memcpy(&r, &item, sizeof(item));
	if (item && SendMessageA(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)))
		return POINT{r.left + 4, (r.top + r.bottom) / 2};
	return POINT{4, 0x7fff};
}

HTREEITEM treeRowAt(GtkTreeView* view, double x, double y)
{
	GtkTreePath* path = nullptr;
	HTREEITEM item = nullptr;
	if (gtk_tree_view_get_path_at_pos(view, int(x), int(y), &path, nullptr, nullptr, nullptr))
	{
		GtkTreeIter iter;
		GtkTreeModel* model = gtk_tree_view_get_model(view);
		if (gtk_tree_model_get_iter(model, &iter, path))
			item = rowItem(model, &iter);
		gtk_tree_path_free(path);
	}
	return item;
}

// The tree's buttons go to the model at the row under the pointer. The right button is the
// model's right click (its popup opens where the press was); the left one is heard, then GTK
// selects and opens rows as it does.
gboolean onTreeButton(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
	GtkTreeView* view = GTK_TREE_VIEW(widget);
	HWND tree = hwndOfData(data);
	if (Setting || event->window != gtk_tree_view_get_bin_window(view) || (event->button != 1 && event->button != 3))
		return FALSE;
	const POINT at = treeRowPlace(tree, treeRowAt(view, event->x, event->y));
	keysOf(event->state);
	const bool press = event->type == GDK_BUTTON_PRESS;
	if (event->button == 3)
	{
		if (press)
		{
			PopupPlace = CPopupPlace{event->window, int(event->x), int(event->y)};
			rightClick(tree, at);
			PopupPlace = CPopupPlace{};
		}
		return TRUE;
	}
	if (press || event->type == GDK_BUTTON_RELEASE)
	{
		setKeyState(VK_LBUTTON, press);
		mouse(tree, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, at.x, at.y);
	}
	return FALSE;
}

// Shift+F10 and the menu key: the context menu from the keyboard.
gboolean onTreePopupKey(GtkWidget*, gpointer data)
{
	HWND tree = hwndOfData(data);
	if (!Setting)
		SendMessageA(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(0xFFFF, 0xFFFF));
	return TRUE;
}

// The label edit the model began, in the row's cell, starting with the edit's text.
void showLabelEdit(GtkTreeView* view, HWND tree)
{
	const HTREEITEM item = treeLabelEditItem(tree);
	if (!item || g_object_get_data(G_OBJECT(view), "vyx-editing"))
		return;
	GtkTreeModel* model = gtk_tree_view_get_model(view);
	GtkTreeIter iter;
	for (bool more = gtk_tree_model_get_iter_first(model, &iter); more;)
	{
		if (rowItem(model, &iter) == item)
		{
			GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
			gtk_tree_view_expand_to_path(view, path);
			auto* cell = static_cast<GtkCellRenderer*>(g_object_get_data(G_OBJECT(view), "vyx-cell"));
			g_object_set(cell, "editable", TRUE, nullptr);
			gtk_widget_grab_focus(GTK_WIDGET(view));
			// Marked while it starts: the row's cell says when it did.
			g_object_set_data(G_OBJECT(view), "vyx-editing", GINT_TO_POINTER(2));
			gtk_tree_view_set_cursor(view, path, gtk_tree_view_get_column(view, 0), TRUE);
			if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "vyx-editing")) != 1)
				g_object_set_data(G_OBJECT(view), "vyx-editing", nullptr);
			g_object_set(cell, "editable", FALSE, nullptr);
			gtk_tree_path_free(path);
			return;
		}
		// Depth first through the store.
		GtkTreeIter next;
		if (gtk_tree_model_iter_children(model, &next, &iter))
		{
			iter = next;
			continue;
		}
		for (;;)
		{
			next = iter;
			if (gtk_tree_model_iter_next(model, &next))
			{
				iter = next;
				break;
			}
			GtkTreeIter up;
			if (!gtk_tree_model_iter_parent(model, &up, &iter))
			{
				more = false;
				break;
			}
			iter = up;
		}
	}
}

// Delete and F2 go to the model as the tree's keys (its own remove and rename).
gboolean onTreeKey(GtkWidget* widget, GdkEventKey* event, gpointer data)
{
	HWND tree = hwndOfData(data);
	if (Setting || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)))
		return FALSE;
	int vk = 0;
	if (event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete)
		vk = VK_DELETE;
	else if (event->keyval == GDK_KEY_F2)
		vk = VK_F2;
	else
		return FALSE;
	keysOf(event->state);
	pressKey(tree, vk);
	if (IsWindow(tree))
		showLabelEdit(GTK_TREE_VIEW(widget), tree);
	return TRUE;
}

void onCellEditingStarted(GtkCellRenderer* cell, GtkCellEditable* editable, gchar*, gpointer data)
{
	HWND tree = hwndOfData(data);
	if (GtkWidget* view = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(cell), "vyx-view-of-cell")))
		g_object_set_data(G_OBJECT(view), "vyx-editing", GINT_TO_POINTER(1));
	HWND edit = reinterpret_cast<HWND>(SendMessageA(tree, TVM_GETEDITCONTROL, 0, 0));
	if (GTK_IS_ENTRY(editable) && edit)
	{
		CSetting setting;
		gtk_entry_set_text(GTK_ENTRY(editable), state(edit).Text.c_str());
	}
}

void labelEditDone(GtkCellRenderer* cell, HWND tree, std::optional<std::string> text)
{
	if (GtkWidget* view = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(cell), "vyx-view-of-cell")))
		g_object_set_data(G_OBJECT(view), "vyx-editing", nullptr);
	if (treeLabelEditItem(tree))
		endTreeLabelEdit(tree, std::move(text));
}

void onCellEdited(GtkCellRendererText* cell, gchar*, gchar* text, gpointer data)
{
	labelEditDone(GTK_CELL_RENDERER(cell), hwndOfData(data), std::string(text ? text : ""));
}

void onCellEditingCanceled(GtkCellRenderer* cell, gpointer data)
{
	labelEditDone(cell, hwndOfData(data), std::nullopt);
}

void connectTreeInput(GtkWidget* view, GtkCellRenderer* cell, HWND tree)
{
	g_object_set_data(G_OBJECT(view), "vyx-cell", cell);
	g_object_set_data(G_OBJECT(cell), "vyx-view-of-cell", view);
	gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK);
	g_signal_connect(view, "button-press-event", G_CALLBACK(onTreeButton), tree);
	g_signal_connect(view, "button-release-event", G_CALLBACK(onTreeButton), tree);
	g_signal_connect(view, "popup-menu", G_CALLBACK(onTreePopupKey), tree);
	g_signal_connect(view, "key-press-event", G_CALLBACK(onTreeKey), tree);
	g_signal_connect(cell, "editing-started", G_CALLBACK(onCellEditingStarted), tree);
	g_signal_connect(cell, "edited", G_CALLBACK(onCellEdited), tree);
	g_signal_connect(cell, "editing-canceled", G_CALLBACK(onCellEditingCanceled), tree);
}

// Frames ---------------------------------------------------------------------------------------

void onToolClicked(GtkToolButton* button, gpointer data)
{
	if (Setting)
		return;
	HWND bar = hwndOfData(data);
	auto* toolBar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(bar));
	if (toolBar)
		toolBar->clickButton(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "vyx-index")));
}

void buildToolBar(CTopView& top, HWND barWindow)
{
	auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(barWindow));
	top.ToolBarWindow = barWindow;
	top.ToolBar = gtk_toolbar_new();
	gtk_toolbar_set_style(GTK_TOOLBAR(top.ToolBar), GTK_TOOLBAR_TEXT);
	const HINSTANCE module = state(barWindow).Module;
	for (int i = 0; bar && i < bar->GetCount(); ++i)
	{
		const UINT id = bar->GetItemID(i);
		const UINT style = bar->GetButtonStyle(i);
		GtkToolItem* item;
		if (style & TBBS_SEPARATOR)
			item = gtk_separator_tool_item_new();
		else
		{
			// The command's menu text, else its string.
			std::string tip;
			if (top.Menu)
			{
				char text[256];
				const int n = GetMenuStringA(top.Menu, id, text, int(sizeof(text)), MF_BYCOMMAND);
				tip = gtkLabel(std::string(text, size_t(n > 0 ? n : 0)));
				tip.erase(std::remove(tip.begin(), tip.end(), '_'), tip.end());
			}
			if (tip.empty())
				tip = commandTip(module, id);
			if (tip.empty())
				tip = commandTip(AfxGetResourceHandle(), id);
			const std::string face = bar->GetButtonText(i).GetString();
			const std::string label = !face.empty() ? face : !tip.empty() ? tip : std::to_string(id);
			if (style & TBBS_CHECKBOX)
				item = gtk_toggle_tool_button_new();
			else
				item = gtk_tool_button_new(nullptr, nullptr);
			gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), label.c_str());
			g_object_set_data_full(G_OBJECT(item), "vyx-tip", g_strdup(tip.c_str()), g_free);
			g_object_set_data(G_OBJECT(item), "vyx-index", GINT_TO_POINTER(i));
			g_signal_connect(item, "clicked", G_CALLBACK(onToolClicked), barWindow);
		}
		gtk_toolbar_insert(GTK_TOOLBAR(top.ToolBar), item, -1);
		top.Buttons.push_back(GTK_WIDGET(item));
	}
}

// A tool button's tip as it shows: the item gives it to its button, so the item keeps the text.
void showToolTip(GtkToolItem* item, const std::string& tip)
{
	gtk_tool_item_set_tooltip_text(item, tip.empty() ? nullptr : tip.c_str());
	g_object_set_data_full(G_OBJECT(item), "vyx-shown-tip", g_strdup(tip.c_str()), g_free);
}

// A tool button's tip: the one its bar sets, else its command's; none while a modal window shows
// (a tip shown goes). Set only when it changes: each setting starts the pointer's wait for a tip
// again, and the bar is synced at every pump.
void syncToolTip(GtkToolItem* item, const std::string& set, bool modal)
{
	const char* command = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vyx-tip"));
	const std::string tip = modal ? "" : !set.empty() ? set : command ? command : "";
	const char* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vyx-shown-tip"));
	if (tip != (shown ? shown : ""))
		showToolTip(item, tip);
	// Its entry in the bar's overflow menu, made by the toolkit when the menu first shows it.
	for (const char* id : {"gtk-tool-button-menu-id", "gtk-toggle-tool-button-menu-id"})
		if (GtkWidget* proxy = gtk_tool_item_get_proxy_menu_item(item, id))
		{
			gchar* now = gtk_widget_get_tooltip_text(proxy);
			if (tip != (now ? now : ""))
				gtk_widget_set_tooltip_text(proxy, tip.empty() ? nullptr : tip.c_str());
			g_free(now);
		}
}

// Whether a modal dialog shows on screen.
bool modalShown()
{
	for (const auto& [hwnd, top] : screen().Tops)
		if ((state(hwnd).Style & DS_MODALFRAME) && IsWindowVisible(hwnd))
			return true;
	return false;
}

void syncToolBar(CTopView& top)
{
	auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(top.ToolBarWindow));
	if (!bar)
		return;
	CSetting setting;
	const bool modal = modalShown();
	for (int i = 0; i < bar->GetCount() && size_t(i) < top.Buttons.size(); ++i)
	{
		GtkWidget* w = top.Buttons[size_t(i)];
		if (GTK_IS_SEPARATOR_TOOL_ITEM(w))
			continue;
		gtk_widget_set_sensitive(w, bar->IsButtonEnabled(i));
		syncToolTip(GTK_TOOL_ITEM(w), bar->GetButtonTip(i).GetString(), modal);
		if (GTK_IS_TOGGLE_TOOL_BUTTON(w))
		{
			const gboolean on = bar->IsButtonChecked(i) ? TRUE : FALSE;
			if (gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(w)) != on)
				gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(w), on);
		}
	}
}

void syncStatus(CTopView& top)
{
	const CWindowState s = state(top.StatusWindow);
	while (top.Panes.size() < s.Items.size())
	{
		GtkWidget* label = gtk_label_new("");
		gtk_label_set_xalign(GTK_LABEL(label), 0.f);
		// Cut where the line ends, as a status line's panes are, instead of widening the window.
		gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
		gtk_box_pack_start(GTK_BOX(top.Line), label, top.Panes.empty(), TRUE, 4);
		gtk_widget_show(label);
		top.Panes.push_back(label);
	}
	while (top.Panes.size() > s.Items.size())
	{
		gtk_widget_destroy(top.Panes.back());
		top.Panes.pop_back();
	}
	for (size_t i = 0; i < s.Items.size(); ++i)
		if (s.Items[i] != gtk_label_get_text(GTK_LABEL(top.Panes[i])))
			gtk_label_set_text(GTK_LABEL(top.Panes[i]), s.Items[i].c_str());
}

// Whether the face hears the key presses of a view's X window, beside the driver. Not while its
// menu is open: the menu's grab gets the keys only where the face does not select them.
void hearViewKeys(GdkWindow* any, unsigned long view, bool hear)
{
	gdk_x11_display_error_trap_push(gdk_window_get_display(any));
	XSelectInput(GDK_WINDOW_XDISPLAY(any), ::Window(view), hear ? KeyPressMask : NoEventMask);
	XFlush(GDK_WINDOW_XDISPLAY(any));
	gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(any));
}

// Whether a grab of the toolkit's holds the input away from a frame's drawing area: a menu open (by
// a click too) or a modal dialog.
bool grabbedAway(GtkWidget* area)
{
	GtkWidget* grab = gtk_grab_get_current();
	return grab && grab != area && !gtk_widget_is_ancestor(area, grab);
}

// While a grab holds the input, the face does not hear the view's keys, so that they go to the
// grab: a menu opened by a click takes Escape, the arrows and Return from the keyboard the view
// holds, as one the keys opened.
void onViewGrabbed(GtkWidget* area, gboolean free, gpointer data)
{
	auto it = screen().Tops.find(hwndOfData(data));
	GdkWindow* window = gtk_widget_get_window(area);
	if (it != screen().Tops.end() && it->second.EmbeddedX && window)
		hearViewKeys(window, it->second.EmbeddedX, free);
}

// The 3D driver's X11 window, once it has one, into the view's drawing area.
void embedView(CTopView& top)
{
	if (!top.ViewWindow || !top.View || !gtk_widget_get_realized(top.View))
		return;
	const unsigned long native = reinterpret_cast<unsigned long>(nativeHandle(top.ViewWindow));
	if (!native || native == top.EmbeddedX)
		return;
	GdkWindow* area = gtk_widget_get_window(top.View);
	if (!area || !gdk_window_ensure_native(area) || !GDK_IS_X11_WINDOW(area))
		return;
	::Display* x = GDK_WINDOW_XDISPLAY(area);
	// The server reads the driver's connection in an order of its own: the window may not be made
	// there yet (taken at a later sync), or already gone (until the driver says so).
	gdk_x11_display_error_trap_push(gdk_window_get_display(area));
	XReparentWindow(x, ::Window(native), GDK_WINDOW_XID(area), 0, 0);
	XMapWindow(x, ::Window(native));
	if (gdk_x11_display_error_trap_pop(gdk_window_get_display(area)) != 0)
		return;
	// Those of its keys its frame's menu bar takes.
	hearViewKeys(area, native, !grabbedAway(top.View));
	top.EmbeddedX = native;
}

// The X keyboard focus to a window (PointerRoot: the window under the pointer), errors of a window
// not yet or no longer shown ignored.
void setXFocus(GdkWindow* any, ::Window to)
{
	GdkDisplay* display = gdk_window_get_display(any);
	gdk_x11_display_error_trap_push(display);
	XSetInputFocus(GDK_WINDOW_XDISPLAY(any), to, RevertToPointerRoot, CurrentTime);
	XFlush(GDK_WINDOW_XDISPLAY(any));
	gdk_x11_display_error_trap_pop_ignored(display);
}

// Without a window manager nothing gives a window the keyboard, and keys go to the window under
// the pointer: a frame in front whose view has the model's focus gives that view the X focus once
// it is on screen, so that its keys need no pointer over it nor click into it.
void giveViewTheKeys(HWND hwnd, CTopView& top)
{
	if (top.KeysGiven || !top.EmbeddedX || GetForegroundWindow() != hwnd || GetFocus() != top.ViewWindow)
		return;
	GdkWindow* area = gtk_widget_get_window(top.View);
	if (!area || !GDK_IS_X11_WINDOW(area) || !gdk_window_is_viewable(area))
		return;
	top.KeysGiven = true;
	if (gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(area),
	                                        gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")))
		return;
	setXFocus(area, ::Window(top.EmbeddedX));
	screen().KeysHeldBy = hwnd;
}

// The keys the face gave a view go back to the window under the pointer once the pointer goes
// into another window of the face, or the view's frame goes; a modal dialog keeps them while it
// shows.
void takeBackTheKeys(HWND from)
{
	auto& tops = screen().Tops;
	const HWND held = screen().KeysHeldBy;
	auto it = tops.find(held);
	if (!held || held == from || it == tops.end() || (from && screen().ModalKeys > 0))
		return;
	if (GdkWindow* window = it->second.Shell ? gtk_widget_get_window(it->second.Shell) : nullptr)
		setXFocus(window, PointerRoot);
	screen().KeysHeldBy = nullptr;
}

// Whether a menu's choice was made and its command has run (no longer waits in the queue).
bool choiceRan()
{
	const HWND owner = screen().Choice.first;
	const UINT id = screen().Choice.second;
	if (!owner)
		return false;
	Lock l = lockModel();
	return std::none_of(model().Queue.begin(), model().Queue.end(),
	                    [&](const MSG& m)
	                    { return m.hwnd == owner && m.message == WM_COMMAND && LOWORD(m.wParam) == id; });
}

// Whether a control takes typed text: a field, the user expects what they type to go there.
bool takesText(GtkWidget* w)
{
	return (GTK_IS_ENTRY(w) && gtk_editable_get_editable(GTK_EDITABLE(w))) ||
	       (GTK_IS_TEXT_VIEW(w) && gtk_text_view_get_editable(GTK_TEXT_VIEW(w)));
}

// Without a window manager, a tool window a menu opened with a field focused takes the keyboard
// once it shows, so that what is typed next goes to that field, not to the view that held it.
gboolean onToolMapped(GtkWidget* shell, GdkEvent*, gpointer data)
{
	const HWND hwnd = hwndOfData(data);
	auto it = screen().Tops.find(hwnd);
	GdkWindow* window = gtk_widget_get_window(shell);
	if (it == screen().Tops.end() || !it->second.FromMenu || !window || !GDK_IS_X11_WINDOW(window))
		return FALSE;
	it->second.FromMenu = false;
	if (!takesText(gtk_window_get_focus(GTK_WINDOW(shell))) ||
	    gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
	                                        gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")))
		return FALSE;
	it->second.KeysFrom = screen().KeysHeldBy;
	setXFocus(window, GDK_WINDOW_XID(window));
	screen().KeysHeldBy = hwnd;
	return FALSE;
}

// A tool window that took the keys going: they go back to the view or the tool window that had
// them, if it still shows, else to the window under the pointer.
void giveBackToolKeys(const CTopView& tool)
{
	auto& tops = screen().Tops;
	auto from = tops.find(tool.KeysFrom);
	GdkWindow* window = from != tops.end() ? gtk_widget_get_window(from->second.Shell) : nullptr;
	if (!window || !GDK_IS_X11_WINDOW(window) || !gtk_widget_get_mapped(from->second.Shell) ||
	    (from->second.View && !from->second.EmbeddedX))
	{
		takeBackTheKeys(nullptr);
		return;
	}
	setXFocus(window, from->second.View ? ::Window(from->second.EmbeddedX) : GDK_WINDOW_XID(window));
	screen().KeysHeldBy = tool.KeysFrom;
}

// Without a window manager, a modal dialog takes the keyboard once it shows, so that keys meant
// for it do not go to the window that had them; that one gets them back when the dialog goes.
gboolean onModalMapped(GtkWidget* shell, GdkEvent*, gpointer data)
{
	auto* before = static_cast<unsigned long*>(data);
	GdkWindow* window = gtk_widget_get_window(shell);
	if (*before || !window || !GDK_IS_X11_WINDOW(window) ||
	    gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
	                                        gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW")))
		return FALSE;
	::Window had = None;
	int revert = 0;
	XGetInputFocus(GDK_WINDOW_XDISPLAY(window), &had, &revert);
	*before = had == None ? PointerRoot : had;
	++screen().ModalKeys;
	setXFocus(window, GDK_WINDOW_XID(window));
	return FALSE;
}

void giveBackModalKeys(GtkWidget* shell, unsigned long& before)
{
	if (!before)
		return;
	if (GdkWindow* window = gtk_widget_get_window(shell))
		setXFocus(window, ::Window(before));
	before = 0;
	--screen().ModalKeys;
}

gboolean onTopEntered(GtkWidget*, GdkEventCrossing*, gpointer data)
{
	// A window shown under the resting pointer is entered without a move: the keys stay.
	auto it = screen().Tops.find(hwndOfData(data));
	if (it != screen().Tops.end() && it->second.OpenedUnderPointer)
	{
		it->second.OpenedUnderPointer = false;
		return FALSE;
	}
	takeBackTheKeys(hwndOfData(data));
	return FALSE;
}

gboolean onTopMapped(GtkWidget* shell, GdkEvent*, gpointer data)
{
	auto it = screen().Tops.find(hwndOfData(data));
	GdkWindow* window = gtk_widget_get_window(shell);
	if (it == screen().Tops.end() || !window)
		return FALSE;
	GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
	int x = -1, y = -1;
	gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
	it->second.OpenedUnderPointer =
	    x >= 0 && y >= 0 && x < gdk_window_get_width(window) && y < gdk_window_get_height(window);
	return FALSE;
}

// The virtual key of a key the view takes as its own (Escape, a digit, a letter, a function key),
// 0 for another.
int viewKey(guint keyval)
{
	if (keyval == GDK_KEY_Escape)
		return VK_ESCAPE;
	if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
		return '0' + int(keyval - GDK_KEY_0);
	const guint upper = gdk_keyval_to_upper(keyval);
	if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z)
		return 'A' + int(upper - GDK_KEY_A);
	if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
		return VK_F1 + int(keyval - GDK_KEY_F1);
	return 0;
}

// A key pressed in a frame's window and taken by none of its widgets (the pointer over its menu,
// tool bar or status line, the keyboard not given to its view): its view's, as the keys of the
// frame in front go to its view there (Escape, a window's number, the view's letters); one typed
// with Ctrl or Alt stays the frame's.
gboolean onFrameKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
	HWND frame = hwndOfData(data);
	auto it = screen().Tops.find(frame);
	const int vk = viewKey(event->keyval);
	if (!vk || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) || it == screen().Tops.end() ||
	    !it->second.ViewWindow)
		return FALSE;
	return pressKey(it->second.ViewWindow, vk) ? TRUE : FALSE;
}

// The view's keys back once the menu bar the keyboard opened closes (Escape, a choice, a click).
void onKeyMenuDone(GtkMenuShell* bar, gpointer data)
{
	const HWND frame = hwndOfData(data);
	g_signal_handlers_disconnect_by_func(bar, gpointer(&onKeyMenuDone), data);
	auto it = screen().Tops.find(frame);
	GdkWindow* area = it != screen().Tops.end() && it->second.View ? gtk_widget_get_window(it->second.View) : nullptr;
	if (!area || !it->second.EmbeddedX)
		return;
	hearViewKeys(area, it->second.EmbeddedX, true);
	setXFocus(area, ::Window(it->second.EmbeddedX));
	screen().KeysHeldBy = frame;
}

// Whether a key pressed in a view's X window is one its frame's menu bar takes: Alt and the
// marked letter of one of its titles, or F10.
bool opensMenu(GtkWidget* bar, const XKeyEvent& key)
{
	const unsigned held = key.state & (ShiftMask | ControlMask | Mod1Mask);
	const KeySym symbol = XLookupKeysym(const_cast<XKeyEvent*>(&key), 0);
	if (symbol == XK_F10)
		return held == 0;
	if (held != Mod1Mask)
		return false;
	const guint letter = gdk_keyval_to_lower(guint(symbol));
	bool marked = false;
	GList* titles = gtk_container_get_children(GTK_CONTAINER(bar));
	for (GList* l = titles; l && !marked; l = l->next)
		marked = gtk_widget_get_visible(GTK_WIDGET(l->data)) && gtk_widget_is_sensitive(GTK_WIDGET(l->data)) &&
		         mnemonicOf(GTK_WIDGET(l->data)) == letter;
	g_list_free(titles);
	return marked;
}

// The 3D view's X window holds the keyboard, so its frame's window never hears the keys that open
// its menus: such a key goes to the frame's window instead, whose menu then holds the keyboard
// until it closes and gives it back to the view.
GdkFilterReturn onViewKeyPress(GdkXEvent* raw, GdkEvent*, gpointer)
{
	const XEvent* event = static_cast<const XEvent*>(raw);
	if (event->type != KeyPress)
		return GDK_FILTER_CONTINUE;
	for (auto& [hwnd, top] : screen().Tops)
	{
		if (!top.EmbeddedX || event->xkey.window != ::Window(top.EmbeddedX))
			continue;
		GdkWindow* window = top.Shell ? gtk_widget_get_window(top.Shell) : nullptr;
		if (!top.MenuBar || !window || !gtk_widget_get_mapped(top.MenuBar) || !opensMenu(top.MenuBar, event->xkey))
			return GDK_FILTER_REMOVE;
		hearViewKeys(window, top.EmbeddedX, false);
		GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
		key->key.window = GDK_WINDOW(g_object_ref(window));
		key->key.keyval = guint(XLookupKeysym(const_cast<XKeyEvent*>(&event->xkey), 0));
		key->key.state = (event->xkey.state & Mod1Mask) ? GDK_MOD1_MASK : 0;
		key->key.hardware_keycode = guint16(event->xkey.keycode);
		key->key.time = GDK_CURRENT_TIME;
		gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
		const HWND frame = hwnd;
		const unsigned long view = top.EmbeddedX;
		GtkMenuShell* bar = GTK_MENU_SHELL(top.MenuBar);
		gtk_main_do_event(key);
		gdk_event_free(key);
		if (GtkWidget* title = gtk_menu_shell_get_selected_item(bar))
		{
			// Its first item chosen as a marked letter's menu has it, so that the arrows go on
			// from there to the next menu.
			if (GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
			    menu && !gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu)))
				gtk_menu_shell_select_first(GTK_MENU_SHELL(menu), TRUE);
			g_signal_connect(bar, "deactivate", G_CALLBACK(onKeyMenuDone), frame);
		}
		else
			hearViewKeys(window, view, true);
		return GDK_FILTER_REMOVE;
	}
	return GDK_FILTER_CONTINUE;
}

bool isFrame(HWND hwnd)
{
	return dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(hwnd)) != nullptr;
}

// The view a frame shows in its drawing area, whose native window the face takes into it.
HWND viewOf(HWND frame)
{
	auto* frameWnd = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(frame));
	CView* view = frameWnd ? frameWnd->GetActiveView() : nullptr;
	return view ? view->m_hWnd : nullptr;
}

// A frame's active view, and every other view in it: the frame shows the one that is active, the
// others out of sight until they are.
bool takesNative(HWND hwnd)
{
	const HWND root = rootOf(hwnd);
	if (!root || root == hwnd || !isFrame(root))
		return false;
	return viewOf(root) == hwnd ||
	       (GetParent(hwnd) == root && dynamic_cast<CView*>(CWnd::FromHandlePermanent(hwnd)) != nullptr);
}

// The driver's window that the drawing area shows back to the root, so that it outlives the GTK
// one; out of sight first, or it would show there as a window of its own.
void releaseView(CTopView& top)
{
	const unsigned long native = top.EmbeddedX;
	top.EmbeddedX = 0;
	GdkWindow* area = native && top.View ? gtk_widget_get_window(top.View) : nullptr;
	if (!area || !GDK_IS_X11_WINDOW(area) || !top.ViewWindow || !nativeHandle(top.ViewWindow))
		return;
	hearViewKeys(area, native, false);
	::Display* x = GDK_WINDOW_XDISPLAY(area);
	gdk_x11_display_error_trap_push(gdk_window_get_display(area));
	XUnmapWindow(x, ::Window(native));
	XReparentWindow(x, ::Window(native), DefaultRootWindow(x), 0, 0);
	XFlush(x);
	gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(area));
}

// The frame's active view, shown in the drawing area, its keys the frame's too: once the frame has
// one, and again each time another view becomes the active one.
void takeView(CTopView& top, HWND frame)
{
	const HWND active = top.View ? viewOf(frame) : nullptr;
	if (!active || active == top.ViewWindow)
		return;
	if (!top.ViewWindow)
		// After the toolkit's own handling: an open menu's Escape and the focused widget's first.
		g_signal_connect_after(top.Shell, "key-press-event", G_CALLBACK(onFrameKey), frame);
	else
	{
		screen().Widgets.erase(top.ViewWindow);
		releaseView(top);
		// The keys the view out of sight held go to the one shown now.
		if (screen().KeysHeldBy == frame)
			top.KeysGiven = false;
	}
	top.ViewWindow = active;
	screen().Widgets[active] = top.View;
}

void buildFrame(CTopView& top, HWND frame)
{
	GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
	setContent(top.Shell, box);
	if ((top.Caption = captionOf(state(frame))))
		gtk_box_pack_start(GTK_BOX(box), top.Caption, FALSE, FALSE, 0);
	top.Menu = GetMenu(frame);
	if (top.Menu)
	{
		top.MenuBar = gtk_menu_bar_new();
		fillMenu(top.MenuBar, top.Menu, frame);
		gtk_box_pack_start(GTK_BOX(box), top.MenuBar, FALSE, FALSE, 0);
	}
	for (HWND child : state(frame).Children)
	{
		const CWindowState s = state(child);
		if (s.Kind == KindToolBarCtrl && !top.ToolBar)
		{
			buildToolBar(top, child);
			gtk_box_pack_start(GTK_BOX(box), top.ToolBar, FALSE, FALSE, 0);
		}
		else if (s.Kind == KindStatusBar && !top.StatusWindow)
			top.StatusWindow = child;
	}
	top.View = gtk_drawing_area_new();
	RECT client{};
	if (const HWND view = viewOf(frame))
		GetClientRect(view, &client);
	gtk_widget_set_size_request(top.View, std::max<int>(1, client.right - client.left),
	                            std::max<int>(1, client.bottom - client.top));
	gtk_box_pack_start(GTK_BOX(box), top.View, TRUE, TRUE, 0);
	// As wide as the view: a tool bar that wants more shows the rest behind its arrow, as the
	// host's bar is clipped, instead of widening the window.
	gtk_window_set_default_size(GTK_WINDOW(top.Shell), std::max<int>(1, client.right - client.left), -1);
	g_signal_connect(top.View, "size-allocate", G_CALLBACK(onViewSize), frame);
	g_signal_connect(top.View, "grab-notify", G_CALLBACK(onViewGrabbed), frame);
	top.Line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
	gtk_box_pack_end(GTK_BOX(box), top.Line, FALSE, FALSE, 0);
	takeView(top, frame);
	if (top.ToolBarWindow)
		screen().Widgets[top.ToolBarWindow] = top.ToolBar;
	if (top.StatusWindow)
		screen().Widgets[top.StatusWindow] = top.Line;
}

// A frame larger than the screen's work area (a small screen, a size kept on a larger one): its
// view made smaller, so that the whole frame shows, its bars and status line with it. The size it
// takes on screen.
SIZE fitFrameInScreen(CTopView& top)
{
	GtkRequisition least{}, natural{};
	gtk_widget_get_preferred_size(top.Shell, &least, &natural);
	int defaultWidth = 0;
	gtk_window_get_default_size(GTK_WINDOW(top.Shell), &defaultWidth, nullptr);
	SIZE shown{std::max(defaultWidth, least.width), natural.height};
	RECT area{};
	if (!top.View || !workArea(area) || (shown.cx <= area.right - area.left && shown.cy <= area.bottom - area.top))
		return shown;
	int viewWidth = 0, viewHeight = 0;
	gtk_widget_get_size_request(top.View, &viewWidth, &viewHeight);
	viewWidth = std::max<int>(1, viewWidth - std::max<LONG>(0, shown.cx - (area.right - area.left)));
	viewHeight = std::max<int>(1, viewHeight - std::max<LONG>(0, shown.cy - (area.bottom - area.top)));
	gtk_widget_set_size_request(top.View, viewWidth, viewHeight);
	shown = SIZE{std::min(shown.cx, area.right - area.left), std::min(shown.cy, area.bottom - area.top)};
	gtk_window_set_default_size(GTK_WINDOW(top.Shell), std::max<int>(1, shown.cx), -1);
	gtk_window_resize(GTK_WINDOW(top.Shell), std::max<int>(1, shown.cx), std::max<int>(1, shown.cy));
	return shown;
}

// Dialog controls ------------------------------------------------------------------------------

bool isRadio(const CWindowState& s)
{
	const DWORD type = s.Style & BS_TYPEMASK;
	return s.Kind == KindButton && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

bool isOwnerDrawn(const CWindowState& s)
{
	return (s.Kind == KindButton && (s.Style & BS_TYPEMASK) == BS_OWNERDRAW) ||
	       (s.Kind == KindListBox && (s.Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)));
}

// A radio button in the GTK group of the radio buttons before it in its model group (from the
// last WS_GROUP mark at or before it). Each group has a hidden member, checked when the model
// checks none of the others.
GtkWidget* makeRadio(HWND hwnd, const CWindowState& s, CTopView& top, GtkWidget* fixed)
{
	const std::vector<HWND> siblings = state(s.Parent).Children;
	auto self = std::find(siblings.begin(), siblings.end(), hwnd);
	GtkWidget* member = nullptr;
	for (auto it = self; it != siblings.begin() && !(state(*it).Style & WS_GROUP) && !member;)
	{
		--it;
		auto cv = top.Controls.find(*it);
		if (cv != top.Controls.end() && cv->second.Widget && GTK_IS_RADIO_BUTTON(cv->second.Widget))
			member = cv->second.Widget;
	}
	if (!member)
	{
		member = gtk_radio_button_new(nullptr);
		gtk_widget_set_no_show_all(member, TRUE);
		gtk_fixed_put(GTK_FIXED(fixed), member, 0, 0);
		g_object_set_data(G_OBJECT(member), "vyx-none", member);
	}
	GtkWidget* w = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(member), gtkLabel(s.Text).c_str());
	g_object_set_data(G_OBJECT(w), "vyx-none", g_object_get_data(G_OBJECT(member), "vyx-none"));
	return w;
}

// A static text as the host draws it: from the top of its place, its words wrapped onto the lines
// its place has.
// A static text that wraps takes its place and no more, whatever its text (a long path): a word
// longer than a line is broken and the lines past the place's bottom are cut, as the system shows
// such a text, instead of the text widening its window and running over the controls under it.
struct VyxStatic
{
	GtkLabel Label;
};
struct VyxStaticClass
{
	GtkLabelClass LabelClass;
};
G_DEFINE_TYPE(VyxStatic, vyx_static, GTK_TYPE_LABEL)

void staticSizeFor(GtkWidget*, gint, gint* least, gint* natural)
{
	*least = *natural = 1;
}

void staticHeightFor(GtkWidget*, gint, gint* least, gint* natural, gint* leastBaseline, gint* naturalBaseline)
{
	*least = *natural = 1;
	*leastBaseline = *naturalBaseline = -1;
}

gboolean staticDraw(GtkWidget* w, cairo_t* cr)
{
	cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
	cairo_clip(cr);
	return GTK_WIDGET_CLASS(vyx_static_parent_class)->draw(w, cr);
}

void vyx_static_class_init(VyxStaticClass* type)
{
	GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
	widget->draw = &staticDraw;
	widget->get_preferred_width = &placeSize;
	widget->get_preferred_height = &placeSize;
	widget->get_preferred_width_for_height = &staticSizeFor;
	widget->get_preferred_height_for_width = &staticSizeFor;
	widget->get_preferred_height_and_baseline_for_width = &staticHeightFor;
}

void vyx_static_init(VyxStatic*) {}

// A group box asks for no more width than its least: a text longer than the box (a file's name)
// ends in "..." instead of widening the box and its window.
struct VyxGroup
{
	GtkFrame Frame;
};
struct VyxGroupClass
{
	GtkFrameClass FrameClass;
};
G_DEFINE_TYPE(VyxGroup, vyx_group, GTK_TYPE_FRAME)

void groupWidth(GtkWidget* w, gint* least, gint* natural)
{
	GTK_WIDGET_CLASS(vyx_group_parent_class)->get_preferred_width(w, least, natural);
	*natural = *least;
}

void vyx_group_class_init(VyxGroupClass* type)
{
	GTK_WIDGET_CLASS(type)->get_preferred_width = &groupWidth;
}

void vyx_group_init(VyxGroup*) {}

// A group box's text: without one its line runs along its top edge, not through a label's empty
// line.
void setGroupText(GtkFrame* frame, const std::string& text)
{
	gtk_frame_set_label(frame, text.empty() ? nullptr : text.c_str());
	if (GtkWidget* label = gtk_frame_get_label_widget(frame); label && GTK_IS_LABEL(label))
		gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
}

bool wrapsAsStatic(const CWindowState& s)
{
	return (s.Style & 0x1F) == SS_LEFT || (s.Style & 0x1F) == SS_CENTER;
}

GtkWidget* makeStatic(const CWindowState& s)
{
	if (!wrapsAsStatic(s))
	{
		GtkWidget* label = gtk_label_new(s.Text.c_str());
		gtk_label_set_yalign(GTK_LABEL(label), 0.f);
		return label;
	}
	GtkWidget* label = GTK_WIDGET(g_object_new(vyx_static_get_type(), "label", s.Text.c_str(), nullptr));
	gtk_label_set_yalign(GTK_LABEL(label), 0.f);
	gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
	gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
	return label;
}

GtkWidget* makeControl(HWND hwnd, const CWindowState& s, CControlView& cv, CTopView& top, GtkWidget* fixed)
{
	const DWORD type = s.Style & BS_TYPEMASK;
	GtkWidget* w = nullptr;
	if (isOwnerDrawn(s))
		w = paintedArea(hwnd);
	else if (s.Kind == KindButton || s.Kind == KindCustButton)
	{
		if (s.Kind == KindButton && type == BS_GROUPBOX)
		{
			w = GTK_WIDGET(g_object_new(vyx_group_get_type(), nullptr));
			setGroupText(GTK_FRAME(w), s.Text);
		}
		else if (s.Kind == KindButton &&
		         (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE))
			w = gtk_check_button_new_with_mnemonic(gtkLabel(s.Text).c_str());
		else if (isRadio(s))
			w = makeRadio(hwnd, s, top, fixed);
		else
		{
			w = gtk_button_new_with_mnemonic(buttonLabel(s).c_str());
			g_signal_connect(w, "pressed", G_CALLBACK(onButtonPressed), hwnd);
			g_signal_connect(w, "released", G_CALLBACK(onButtonReleased), hwnd);
		}
		if (GTK_IS_RADIO_BUTTON(w))
			g_signal_connect(w, "clicked", G_CALLBACK(onRadioClicked), hwnd);
		else if (!GTK_IS_FRAME(w))
			g_signal_connect(w, "clicked", G_CALLBACK(onButtonClicked), hwnd);
	}
	else if (s.Kind == KindEdit && (s.Style & ES_MULTILINE))
	{
		GtkWidget* text = gtk_text_view_new();
		gtk_text_view_set_editable(GTK_TEXT_VIEW(text), !(s.Style & ES_READONLY));
		g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), "changed", G_CALLBACK(onBufferChanged), hwnd);
		gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(text), FALSE);
		g_signal_connect(text, "key-press-event", G_CALLBACK(onEditTab), hwnd);
		// The room beside the text as margins, drawn with the text's background: padding is
		// left dark on a view shorter than its line, which reads as a caret in every field.
		gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text), 2);
		gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text), 2);
		w = gtk_scrolled_window_new(nullptr, nullptr);
		// Scroll bars only where the edit has them; without, it keeps the size of its place.
		gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w),
		                               (s.Style & WS_HSCROLL) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL,
		                               (s.Style & WS_VSCROLL) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL);
		gtk_container_add(GTK_CONTAINER(w), text);
		gtk_widget_show(text);
		if (!(s.Style & WS_VSCROLL))
		{
			// Not the scrolled window's, which animates a scroll: one taken back at once, with no
			// animation left running when the window closes.
			GtkAdjustment* vertical = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
			gtk_scrollable_set_vadjustment(GTK_SCROLLABLE(text), vertical);
			g_signal_connect(vertical, "value-changed", G_CALLBACK(keepAtTop), nullptr);
			g_signal_connect(vertical, "changed", G_CALLBACK(keepAtTop), nullptr);
		}
		cv.Inner = text;
	}
	else if (s.Kind == KindEdit || s.Kind == KindCustEdit)
	{
		w = gtk_entry_new();
		// Sized by its place alone: GTK's default minimum (150 pixels) spreads a narrow edit
		// over its neighbours.
		gtk_entry_set_width_chars(GTK_ENTRY(w), 1);
		g_signal_connect(w, "delete-text", G_CALLBACK(onEntryDeleteText), hwnd);
		g_signal_connect(w, "changed", G_CALLBACK(onEntryChanged), hwnd);
	}
	else if (s.Kind == KindStatic)
	{
		w = makeStatic(s);
		gtk_label_set_xalign(GTK_LABEL(w), 0.f);
	}
	else if (s.Kind == KindComboBox)
	{
		w = gtk_combo_box_text_new();
		// As wide as its place, not as its widest item: a text that does not fit ends in "...".
		GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w));
		for (GList* c = cells; c; c = c->next)
			if (GTK_IS_CELL_RENDERER_TEXT(c->data))
				g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, "max-width-chars", 1, nullptr);
		g_list_free(cells);
		g_signal_connect(w, "changed", G_CALLBACK(onComboChanged), hwnd);
	}
	else if (s.Kind == KindListBox || s.Kind == KindTree)
	{
		GtkTreeModel* store = s.Kind == KindTree ? GTK_TREE_MODEL(gtk_tree_store_new(2, G_TYPE_STRING, G_TYPE_POINTER))
		                                         : GTK_TREE_MODEL(gtk_list_store_new(1, G_TYPE_STRING));
		GtkWidget* tree = gtk_tree_view_new_with_model(store);
		g_object_unref(store);
		gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
		GtkCellRenderer* cell = gtk_cell_renderer_text_new();
		gtk_tree_view_append_column(GTK_TREE_VIEW(tree),
		                            gtk_tree_view_column_new_with_attributes("", cell, "text", 0, nullptr));
		GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
		if (s.Kind == KindTree)
		{
			g_signal_connect(selection, "changed", G_CALLBACK(onTreeChanged), hwnd);
			g_signal_connect(tree, "row-activated", G_CALLBACK(onTreeActivated), hwnd);
			g_signal_connect(tree, "row-expanded", G_CALLBACK(onTreeExpanded), hwnd);
			g_signal_connect(tree, "row-collapsed", G_CALLBACK(onTreeCollapsed), hwnd);
			connectTreeInput(tree, cell, hwnd);
		}
		else
		{
			if (isMultipleList(s))
				gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
			g_signal_connect(selection, "changed", G_CALLBACK(onListChanged), hwnd);
		}
		w = gtk_scrolled_window_new(nullptr, nullptr);
		gtk_container_add(GTK_CONTAINER(w), tree);
		gtk_widget_show(tree);
		cv.Inner = tree;
	}
	else if (s.Kind == KindTrackbar || s.Kind == KindScrollBar)
	{
		const bool vertical = s.Kind == KindTrackbar ? (s.Style & TBS_VERT) != 0
		                                             : (s.Style & SBS_VERT) != 0 ||
		                                                   s.Rect.bottom - s.Rect.top > s.Rect.right - s.Rect.left;
		GtkOrientation o = vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
		w = s.Kind == KindTrackbar ? gtk_scale_new_with_range(o, 0, 100, 1) : gtk_scrollbar_new(o, nullptr);
		if (GTK_IS_SCALE(w))
		{
			gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
			g_signal_connect(w, "value-changed", G_CALLBACK(onScaleChanged), hwnd);
		}
		else
		{
			gtk_widget_add_events(w, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
			g_signal_connect(w, "change-value", G_CALLBACK(onScrollBarMoved), hwnd);
			g_signal_connect(w, "button-release-event", G_CALLBACK(onScrollBarReleased), hwnd);
			g_signal_connect(w, "scroll-event", G_CALLBACK(onScrollBarWheel), hwnd);
		}
	}
	else if (s.Kind == KindProgress)
		w = gtk_progress_bar_new();
	else if (s.Kind == KindUpDown)
		w = makeUpDown(hwnd);
	else if (s.Kind == KindSpinner)
	{
		w = gtk_spin_button_new_with_range(-1e9, 1e9, 1);
		g_signal_connect(w, "value-changed", G_CALLBACK(onSpinChanged), hwnd);
	}
	else if (s.Kind == KindColorSwatch)
	{
		w = gtk_color_button_new();
		g_signal_connect(w, "color-set", G_CALLBACK(onColourSet), hwnd);
	}
	else if (s.Kind == KindTab)
	{
		// Tabs wider than the control scroll along its strip instead of widening the window.
		w = gtk_notebook_new();
		gtk_notebook_set_scrollable(GTK_NOTEBOOK(w), TRUE);
		g_signal_connect(w, "switch-page", G_CALLBACK(onTabSwitched), hwnd);
	}
	else if (s.Kind == KindStatusBar)
	{
		w = gtk_label_new("");
		gtk_label_set_xalign(GTK_LABEL(w), 0.f);
	}
	else
		// Custom windows: an area of their place, painted by the model.
		w = paintedArea(hwnd);
	// A list or a multi-line edit with a border is framed, as an edit is. A tree stays flat: the
	// widths its rows are measured at leave no room for a frame.
	if (GTK_IS_SCROLLED_WINDOW(w) && s.Kind != KindTree && (s.Style & WS_BORDER))
		gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w), GTK_SHADOW_IN);
	cv.Window = hwnd;
	cv.Kind = s.Kind;
	cv.Widget = w;
	if (!cv.Inner)
		cv.Inner = w;
	return w;
}

// A tree's items into its store (again only when an item, its place or its text changed), then
// its expanded items and its selection.
void syncTree(CControlView& cv)
{
	struct CRow
	{
		HTREEITEM Item;
		std::vector<int> Path;
		bool Expanded, Parent;
	};
	std::vector<CRow> rows;
	std::string shape;
	std::function<void(const std::vector<HTREEITEM>&, std::vector<int>)> walk =
	    [&](const std::vector<HTREEITEM>& items, std::vector<int> path)
	{
		path.push_back(0);
		for (HTREEITEM item : items)
		{
			const std::optional<CTreeItemState> node = treeItem(cv.Window, item);
			if (!node)
				continue;
			shape += std::to_string(reinterpret_cast<UINT_PTR>(item)) + ':' + std::to_string(path.size()) + ':' +
			         node->Text + '\n';
			rows.push_back({item, path, (node->State & TVIS_EXPANDED) != 0, !node->Children.empty()});
			if (path.size() < 256)
				walk(node->Children, path);
			++path.back();
		}
	};
	walk(treeRoots(cv.Window), {});
	GtkTreeView* view = GTK_TREE_VIEW(cv.Inner);
	// A label being edited keeps its row and the cursor there until it ends.
	if (g_object_get_data(G_OBJECT(view), "vyx-editing"))
		return;
	GtkTreeModel* model = gtk_tree_view_get_model(view);
	if (cv.Fresh || shape != cv.TreeShape)
	{
		GtkTreeStore* store = GTK_TREE_STORE(model);
		gtk_tree_store_clear(store);
		std::map<size_t, GtkTreeIter> last; // the last row added at each depth
		for (const CRow& row : rows)
		{
			GtkTreeIter iter;
			const size_t depth = row.Path.size();
			gtk_tree_store_append(store, &iter, depth > 1 ? &last[depth - 1] : nullptr);
			gtk_tree_store_set(store, &iter, TreeText, treeItem(cv.Window, row.Item)->Text.c_str(), TreeHandle,
			                   row.Item, -1);
			last[depth] = iter;
		}
		cv.TreeShape = shape;
	}
	const HTREEITEM selected = treeSelection(cv.Window);
	bool shown = false;
	for (const CRow& row : rows)
	{
		GtkTreePath* path = gtk_tree_path_new_from_indicesv(const_cast<int*>(row.Path.data()), row.Path.size());
		if (row.Parent && row.Expanded != (gtk_tree_view_row_expanded(view, path) != FALSE))
		{
			if (row.Expanded)
				gtk_tree_view_expand_row(view, path, FALSE);
			else
				gtk_tree_view_collapse_row(view, path);
		}
		if (row.Item == selected)
		{
			GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
			if (!gtk_tree_selection_path_is_selected(selection, path))
				gtk_tree_selection_select_path(selection, path);
			shown = true;
		}
		gtk_tree_path_free(path);
	}
	if (!shown)
		gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view));
	showLabelEdit(view, cv.Window);
}

// A multiple-selection list shows the model's selected rows.
void syncMultipleSelection(GtkTreeSelection* selection, const CWindowState& s)
{
	for (size_t i = 0; i < s.Items.size(); ++i)
	{
		GtkTreePath* path = gtk_tree_path_new_from_indices(int(i), -1);
		const bool on = i < s.Selected.size() && s.Selected[i];
		if (on != (gtk_tree_selection_path_is_selected(selection, path) != FALSE))
		{
			if (on)
				gtk_tree_selection_select_path(selection, path);
			else
				gtk_tree_selection_unselect_path(selection, path);
		}
		gtk_tree_path_free(path);
	}
}

void syncItems(CControlView& cv, const CWindowState& s)
{
	if (cv.Kind == KindTree)
	{
		syncTree(cv);
		return;
	}
	if (GTK_IS_COMBO_BOX_TEXT(cv.Inner))
	{
		if (cv.Fresh || s.Items != cv.Shown.Items)
		{
			gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(cv.Inner));
			for (const std::string& item : s.Items)
				gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(cv.Inner), item.c_str());
		}
		if (gtk_combo_box_get_active(GTK_COMBO_BOX(cv.Inner)) != s.CurSel)
			gtk_combo_box_set_active(GTK_COMBO_BOX(cv.Inner), s.CurSel);
	}
	else if (GTK_IS_TREE_VIEW(cv.Inner))
	{
		GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(cv.Inner)));
		if (cv.Fresh || s.Items != cv.Shown.Items)
		{
			gtk_list_store_clear(store);
			for (const std::string& item : s.Items)
			{
				GtkTreeIter iter;
				gtk_list_store_append(store, &iter);
				gtk_list_store_set(store, &iter, 0, item.c_str(), -1);
			}
		}
		GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(cv.Inner));
		if (gtk_tree_selection_get_mode(selection) == GTK_SELECTION_MULTIPLE)
			syncMultipleSelection(selection, s);
		else if (s.CurSel >= 0 && size_t(s.CurSel) < s.Items.size())
		{
			GtkTreePath* path = gtk_tree_path_new_from_indices(s.CurSel, -1);
			if (!gtk_tree_selection_path_is_selected(selection, path))
				gtk_tree_selection_select_path(selection, path);
			gtk_tree_path_free(path);
		}
		else
			gtk_tree_selection_unselect_all(selection);
	}
	else if (GTK_IS_NOTEBOOK(cv.Inner))
	{
		GtkNotebook* book = GTK_NOTEBOOK(cv.Inner);
		if (cv.Fresh || s.Items != cv.Shown.Items)
		{
			while (gtk_notebook_get_n_pages(book) > 0)
				gtk_notebook_remove_page(book, -1);
			for (const std::string& item : s.Items)
			{
				GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
				gtk_widget_show(page);
				gtk_notebook_append_page(book, page, gtk_label_new(item.c_str()));
			}
		}
		if (s.CurSel >= 0 && s.CurSel < gtk_notebook_get_n_pages(book) &&
		    gtk_notebook_get_current_page(book) != s.CurSel)
			gtk_notebook_set_current_page(book, s.CurSel);
	}
}

// The widget brought to the model's state: text, check, enable, show, items, selection, range,
// position, place.
void syncControl(CControlView& cv, const CWindowState& s, GtkWidget* fixed)
{
	CSetting setting;
	GtkWidget* w = cv.Widget;
	const bool fresh = cv.Fresh;
	if (fresh || s.Rect.left != cv.Shown.Rect.left || s.Rect.top != cv.Shown.Rect.top)
		gtk_fixed_move(GTK_FIXED(fixed), w, s.Rect.left, s.Rect.top);
	if (fresh || s.Rect.right - s.Rect.left != cv.Shown.Rect.right - cv.Shown.Rect.left ||
	    s.Rect.bottom - s.Rect.top != cv.Shown.Rect.bottom - cv.Shown.Rect.top)
	{
		int height = s.Rect.bottom - s.Rect.top;
		// A drop-down combo's place is as tall as its list dropped; closed, it is one line.
		if (cv.Kind == KindComboBox && (s.Style & 3) >= CBS_DROPDOWN)
			height = std::min(height, dialogUnitsToPixelsY(12));
		gtk_widget_set_size_request(w, std::max<int>(1, s.Rect.right - s.Rect.left), std::max<int>(1, height));
	}
	if (cv.Kind == KindStatusBar)
	{
		std::string panes;
		for (const std::string& pane : s.Items)
			panes += (panes.empty() ? "" : "   ") + pane;
		if (panes != gtk_label_get_text(GTK_LABEL(w)))
			gtk_label_set_text(GTK_LABEL(w), panes.c_str());
	}
	else if (GTK_IS_TEXT_VIEW(cv.Inner))
	{
		GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(cv.Inner));
		const std::string text = gtkLines(s.Text);
		if (text != bufferText(buffer))
			gtk_text_buffer_set_text(buffer, text.c_str(), int(text.size()));
		// A selection the program made (EM_SETSEL) shows; the caret is at its end.
		if (!fresh && (s.SelStart != cv.Shown.SelStart || s.SelEnd != cv.Shown.SelEnd))
		{
			GtkTextIter caret, bound;
			gtk_text_buffer_get_iter_at_offset(buffer, &caret, gtkOffset(s.Text, s.SelEnd));
			gtk_text_buffer_get_iter_at_offset(buffer, &bound, gtkOffset(s.Text, s.SelStart));
			gtk_text_buffer_select_range(buffer, &caret, &bound);
		}
	}
	else if (fresh || s.Text != cv.Shown.Text || s.Face != cv.Shown.Face)
	{
		if (GTK_IS_ENTRY(w))
		{
			if (s.Text != gtk_entry_get_text(GTK_ENTRY(w)))
				gtk_entry_set_text(GTK_ENTRY(w), s.Text.c_str());
		}
		else if (GTK_IS_LABEL(w))
			gtk_label_set_text(GTK_LABEL(w), s.Text.c_str());
		else if (GTK_IS_FRAME(w))
			setGroupText(GTK_FRAME(w), s.Text);
		// A colour button shows its colour: a label would take the place of its swatch.
		else if (GTK_IS_BUTTON(w) && !GTK_IS_COLOR_BUTTON(w))
			gtk_button_set_label(GTK_BUTTON(w), buttonLabel(s).c_str());
	}
	if (GTK_IS_ENTRY(w) && !fresh && (s.SelStart != cv.Shown.SelStart || s.SelEnd != cv.Shown.SelEnd))
		gtk_editable_select_region(GTK_EDITABLE(w), gtkOffset(s.Text, s.SelStart), gtkOffset(s.Text, s.SelEnd));
	if (GTK_IS_TOGGLE_BUTTON(w))
	{
		const bool custom = cv.Kind == KindCustButton;
		const gboolean on = (custom ? s.Checked : s.Check == BST_CHECKED) ? TRUE : FALSE;
		if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) != on)
		{
			// A radio button is unchecked by checking its group's hidden member.
			auto* none = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w), "vyx-none"));
			gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(on || !none ? w : none), TRUE);
			if (!on && !none)
				gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), FALSE);
		}
		gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(w), s.Check == BST_INDETERMINATE);
	}
	if (GTK_IS_SCROLLBAR(w) &&
	    (fresh || s.RangeMin != cv.Shown.RangeMin || s.RangeMax != cv.Shown.RangeMax || s.Page != cv.Shown.Page))
	{
		// The range's last value is inclusive; with a page, the thumb is that long and stops where
		// the last page shows whole.
		const int last = std::max(s.RangeMin, s.RangeMax), page = std::clamp(s.Page, 0, last - s.RangeMin + 1);
		gtk_adjustment_configure(gtk_range_get_adjustment(GTK_RANGE(w)), s.Pos, s.RangeMin,
		                         page > 0 ? last + 1.0 : std::max(s.RangeMin + 1, last), 1, std::max(1, page), page);
	}
	else if (GTK_IS_RANGE(w) && (fresh || s.RangeMin != cv.Shown.RangeMin || s.RangeMax != cv.Shown.RangeMax))
		gtk_range_set_range(GTK_RANGE(w), s.RangeMin, std::max(s.RangeMin + 1, s.RangeMax));
	if (GTK_IS_RANGE(w) && int(gtk_range_get_value(GTK_RANGE(w))) != s.Pos &&
	    !g_object_get_data(G_OBJECT(w), "vyx-tracking"))
		gtk_range_set_value(GTK_RANGE(w), s.Pos);
	if (GTK_IS_PROGRESS_BAR(w))
	{
		const double span = s.RangeMax - s.RangeMin;
		gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), span > 0 ? double(s.Pos - s.RangeMin) / span : 0.0);
	}
	if (GTK_IS_SPIN_BUTTON(w))
	{
		const double value = cv.Kind == KindUpDown ? double(s.Pos) : double(s.FloatValue);
		if (cv.Kind == KindUpDown && (fresh || s.RangeMin != cv.Shown.RangeMin || s.RangeMax != cv.Shown.RangeMax))
			gtk_spin_button_set_range(GTK_SPIN_BUTTON(w), std::min(s.RangeMin, s.RangeMax),
			                          std::max(s.RangeMin, s.RangeMax));
		if (cv.Kind == KindSpinner)
			gtk_spin_button_set_digits(GTK_SPIN_BUTTON(w), 3);
		if (gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)) != value)
			gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
	}
	if (GTK_IS_COLOR_BUTTON(w) && (fresh || s.Colour != cv.Shown.Colour))
	{
		GdkRGBA c{GetRValue(s.Colour) / 255.0, GetGValue(s.Colour) / 255.0, GetBValue(s.Colour) / 255.0, 1.0};
		gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(w), &c);
	}
	syncItems(cv, s);
	if ((GTK_IS_DRAWING_AREA(w) || cv.Kind == KindDialog) && !fresh)
	{
		// Painted again when the program painted, a paint waits, or what it draws changed.
		if (paintAsked(w, cv.Window, s) || s.Items != cv.Shown.Items || s.CurSel != cv.Shown.CurSel ||
		    s.Selected != cv.Shown.Selected || s.Pushed != cv.Shown.Pushed || s.Text != cv.Shown.Text ||
		    s.Enabled != cv.Shown.Enabled || s.Check != cv.Shown.Check)
			gtk_widget_queue_draw(w);
	}
	if (fresh || s.Enabled != cv.Shown.Enabled)
		gtk_widget_set_sensitive(w, s.Enabled);
	if (fresh || s.Visible != cv.Shown.Visible)
		gtk_widget_set_visible(w, s.Visible);
	if (fresh || s.Tooltip != cv.Shown.Tooltip)
		gtk_widget_set_tooltip_text(w, s.Tooltip.empty() ? nullptr : s.Tooltip.c_str());
	cv.Shown = s;
	cv.Fresh = false;
}

void dropControl(CControlView& cv)
{
	screen().Widgets.erase(cv.Window);
	// Held by the view: a widget its holder's end destroyed already is let go here.
	gtk_widget_destroy(cv.Widget);
	g_object_unref(cv.Widget);
	cv.Widget = nullptr;
}

// The controls of a dialog at their places within it (fixed); a page or a dialog inside is a
// place of its own that clips its controls to its rectangle, as a child window does.
void syncControls(CTopView& top, HWND parent, GtkWidget* fixed, std::set<HWND>& seen)
{
	std::vector<GtkWidget*> chain;
	for (HWND child : state(parent).Children)
	{
		const CWindowState s = state(child);
		// An owned popup is a window of its own, not a part of its owner.
		if (!s.Alive || !(s.Style & WS_CHILD))
			continue;
		seen.insert(child);
		CControlView& cv = top.Controls[child];
		if (cv.Widget && cv.Holder != fixed)
		{
			// Moved to another parent: made again there.
			dropControl(cv);
			cv = CControlView();
		}
		if (!cv.Widget)
		{
			if (s.Kind == KindDialog)
			{
				cv.Window = child;
				cv.Kind = s.Kind;
				// One the program made of the system's dialog class, to hold others, takes its own
				// size and cuts what lies past its edges, as a child window does; one made from a
				// template grows to show all its controls.
				cv.Widget = cv.Inner =
				    s.ClassName.empty() ? gtk_fixed_new() : GTK_WIDGET(g_object_new(vyx_place_get_type(), nullptr));
				paintedPlace(cv.Widget, child);
			}
			else
				makeControl(child, s, cv, top, fixed);
			g_object_ref_sink(cv.Widget);
			g_object_set_data(G_OBJECT(cv.Widget), "vyx-window", child);
			cv.Holder = fixed;
			gtk_fixed_put(GTK_FIXED(fixed), cv.Widget, 0, 0);
			gtk_widget_show_all(cv.Widget);
			screen().Widgets[child] = cv.Widget;
		}
		syncControl(cv, s, fixed);
		if (s.Kind == KindDialog && s.Visible)
			syncControls(top, child, cv.Widget, seen);
		chain.push_back(cv.Widget);
	}
	// Tab goes through the controls in the order the dialog has them, not by where they lie: down
	// a column laid out in columns, into a page where the page comes.
	std::vector<GtkWidget*> now;
	GList* held = nullptr;
	G_GNUC_BEGIN_IGNORE_DEPRECATIONS
	if (gtk_container_get_focus_chain(GTK_CONTAINER(fixed), &held))
		for (GList* l = held; l; l = l->next)
			now.push_back(GTK_WIDGET(l->data));
	g_list_free(held);
	if (now != chain)
	{
		GList* list = nullptr;
		for (auto it = chain.rbegin(); it != chain.rend(); ++it)
			list = g_list_prepend(list, *it);
		gtk_container_set_focus_chain(GTK_CONTAINER(fixed), list);
		g_list_free(list);
	}
	G_GNUC_END_IGNORE_DEPRECATIONS
}

void syncTop(HWND hwnd, CTopView& top, const CWindowState& s)
{
	if (s.Text != top.Title)
	{
		gtk_window_set_title(GTK_WINDOW(top.Shell), s.Text.c_str());
		if (top.Caption)
			gtk_label_set_text(GTK_LABEL(top.Caption), s.Text.c_str());
		top.Title = s.Text;
	}
	// Where the model has the window, each time the model moves it.
	if (s.Rect.left != top.Place.x || s.Rect.top != top.Place.y)
		moveToModelPlace(hwnd, top, s);
	if (top.MenuBar && GetMenu(hwnd) != top.Menu)
	{
		top.Menu = GetMenu(hwnd);
		fillMenu(top.MenuBar, top.Menu, hwnd);
	}
	if (top.Fixed)
	{
		// The dialog's client size, as the model lays its controls out.
		RECT client{};
		GetClientRect(hwnd, &client);
		const int width = std::max<int>(1, client.right - client.left),
		          height = std::max<int>(1, client.bottom - client.top);
		if (!(s.Style & WS_THICKFRAME))
		{
			if (width != top.Width || height != top.Height)
				gtk_widget_set_size_request(top.Fixed, width, height);
		}
		else
		{
			// A sizing border: as small as the window's minimum, at the model's size.
			MINMAXINFO mmi{};
			SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
			const int least = std::clamp<int>(mmi.ptMinTrackSize.x, 1, 0x7fff),
			          lowest = std::clamp<int>(mmi.ptMinTrackSize.y, 1, 0x7fff);
			int shownLeast = 0, shownLowest = 0;
			gtk_widget_get_size_request(top.Fixed, &shownLeast, &shownLowest);
			if (least != shownLeast || lowest != shownLowest)
				gtk_widget_set_size_request(top.Fixed, least, lowest);
			if (width != top.Width || height != top.Height)
				gtk_window_resize(GTK_WINDOW(top.Shell), width, height + barsHeight(top));
		}
		top.Width = width;
		top.Height = height;
		if (paintAsked(top.Fixed, hwnd, s))
			gtk_widget_queue_draw(top.Fixed);
		std::set<HWND> seen;
		syncControls(top, hwnd, top.Fixed, seen);
		for (auto it = top.Controls.begin(); it != top.Controls.end();)
			if (!seen.count(it->first))
			{
				dropControl(it->second);
				it = top.Controls.erase(it);
			}
			else
				++it;
		return;
	}
	if (top.ToolBar)
		syncToolBar(top);
	if (top.StatusWindow)
		syncStatus(top);
	takeView(top, hwnd);
	embedView(top);
	giveViewTheKeys(hwnd, top);
}

void dropTop(HWND hwnd)
{
	auto& tops = screen().Tops;
	auto it = tops.find(hwnd);
	if (it == tops.end())
		return;
	for (auto w = screen().Widgets.begin(); w != screen().Widgets.end();)
		w = w->first == hwnd || rootOf(w->first) == hwnd || !IsWindow(w->first) ? screen().Widgets.erase(w)
		                                                                        : std::next(w);
	for (auto m = screen().MenuWidgets.begin(); m != screen().MenuWidgets.end();)
		m = !IsMenu(m->first.first) || m->first.first == it->second.Menu ? screen().MenuWidgets.erase(m) : std::next(m);
	if (screen().KeysHeldBy == hwnd && !it->second.View)
		giveBackToolKeys(it->second);
	else if (screen().KeysHeldBy == hwnd)
		takeBackTheKeys(nullptr);
	giveBackModalKeys(it->second.Shell, it->second.KeysBefore);
	releaseView(it->second);
	gtk_widget_destroy(it->second.Shell);
	tops.erase(it);
	if (!IsWindow(hwnd))
		screen().ShownBefore.erase(hwnd);
}

// The windows in the order they come to the screen: those that open together at places kept from
// an earlier session, the largest first, so that the smaller find room clear of it.
std::vector<HWND> inOpeningOrder()
{
	std::vector<HWND> windows = windowsOfTheirOwn();
	std::vector<size_t> kept;
	for (size_t i = 0; i < windows.size(); ++i)
	{
		const CWindowState s = state(windows[i]);
		if (s.Visible && s.Placed && s.Kept && !screen().Tops.count(windows[i]) &&
		    !screen().ShownBefore.count(windows[i]))
			kept.push_back(i);
	}
	const auto area = [](HWND w)
	{
		const RECT r = state(w).Rect;
		return LONG(r.right - r.left) * LONG(r.bottom - r.top);
	};
	std::vector<HWND> sorted;
	for (size_t i : kept)
		sorted.push_back(windows[i]);
	std::stable_sort(sorted.begin(), sorted.end(), [&](HWND a, HWND b) { return area(a) > area(b); });
	for (size_t k = 0; k < kept.size(); ++k)
		windows[kept[k]] = sorted[k];
	return windows;
}

// A dialog that scrolls opens at its top left: the toolkit's first focus scrolls its pane to show
// as much of that control as fits, which hides what lies above and left of it (a list taller than
// the screen under its label). A focused control that would lie wholly out of view stays in view.
void openAtTopLeft(const CTopView& top)
{
	if (!top.Scrolled)
		return;
	GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top.Shell));
	int x = 0, y = 0;
	if (!focus || !gtk_widget_translate_coordinates(focus, top.Fixed, 0, 0, &x, &y))
		x = y = 0;
	GtkScrolledWindow* pane = GTK_SCROLLED_WINDOW(top.Scrolled);
	for (const auto& [adjustment, start] : {std::pair{gtk_scrolled_window_get_hadjustment(pane), x},
	                                        std::pair{gtk_scrolled_window_get_vadjustment(pane), y}})
		if (start < gtk_adjustment_get_page_size(adjustment))
			gtk_adjustment_set_value(adjustment, gtk_adjustment_get_lower(adjustment));
}

void syncAll()
{
	// The tool windows that come on screen once a menu's command ran are the menu's.
	const bool chosen = choiceRan();
	std::set<HWND> live;
	for (HWND hwnd : inOpeningOrder())
	{
		CWindowState s = state(hwnd);
		if (!s.Alive || !s.Visible)
			continue;
		live.insert(hwnd);
		auto& tops = screen().Tops;
		auto it = tops.find(hwnd);
		if (it == tops.end())
		{
			CTopView& top = tops[hwnd];
			top.Shell = gtk_window_new(GTK_WINDOW_TOPLEVEL);
			screen().Widgets[hwnd] = top.Shell;
			g_signal_connect(top.Shell, "delete-event", G_CALLBACK(onDelete), hwnd);
			g_signal_connect(top.Shell, "configure-event", G_CALLBACK(onTopConfigure), hwnd);
			g_signal_connect(top.Shell, "set-focus", G_CALLBACK(onSetFocus), nullptr);
			g_signal_connect(top.Shell, "enter-notify-event", G_CALLBACK(onTopEntered), hwnd);
			g_signal_connect(top.Shell, "map-event", G_CALLBACK(onTopMapped), hwnd);
			focusBeforePress(top.Shell);
			if (isFrame(hwnd))
				buildFrame(top, hwnd);
			else
			{
				// A dialog: its menu bar if it has a menu, its controls' place under it.
				top.Fixed = (s.Style & WS_THICKFRAME) ? GTK_WIDGET(g_object_new(vyx_place_get_type(), nullptr))
				                                      : gtk_fixed_new();
				paintedPlace(top.Fixed, hwnd);
				top.Menu = GetMenu(hwnd);
				top.Caption = captionOf(s);
				GtkWidget* content = top.Fixed;
				if (top.Menu || top.Caption)
					content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
				if (top.Caption)
					gtk_box_pack_start(GTK_BOX(content), top.Caption, FALSE, FALSE, 0);
				if (top.Menu)
				{
					top.MenuBar = gtk_menu_bar_new();
					// Shown now: a hidden bar asks for no height, and the window's size is its
					// client's and its bars'.
					gtk_widget_show(top.MenuBar);
					fillMenu(top.MenuBar, top.Menu, hwnd);
					gtk_box_pack_start(GTK_BOX(content), top.MenuBar, FALSE, FALSE, 0);
				}
				// A fixed size larger than the screen: the screen's size, its controls scrolling.
				RECT area{}, client{};
				GetClientRect(hwnd, &client);
				const int menu = barsHeight(top);
				GtkWidget* place = top.Fixed;
				const bool fixed = !(s.Style & WS_THICKFRAME) && workArea(area);
				if (fixed && !s.Modal)
					area.top = std::min(area.bottom, roomUnderBars(hwnd, client.right, area));
				if (fixed && (client.right > area.right - area.left || client.bottom + menu > area.bottom - area.top))
				{
					top.Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
					gtk_container_add(GTK_CONTAINER(top.Scrolled), top.Fixed);
					gtk_widget_set_size_request(top.Scrolled, std::min<int>(client.right, area.right - area.left),
					                            std::min<int>(client.bottom, area.bottom - area.top - menu));
					place = top.Scrolled;
				}
				if (content != top.Fixed)
				{
					gtk_box_pack_start(GTK_BOX(content), place, TRUE, TRUE, 0);
					setContent(top.Shell, content);
				}
				else
					setContent(top.Shell, place);
				gtk_window_set_resizable(GTK_WINDOW(top.Shell), (s.Style & WS_THICKFRAME) != 0);
				g_signal_connect(top.Shell, "key-press-event", G_CALLBACK(onDialogKey), hwnd);
				if (s.Modal)
					g_signal_connect(top.Shell, "map-event", G_CALLBACK(onModalMapped), &top.KeysBefore);
				else if ((top.FromMenu = chosen))
					g_signal_connect(top.Shell, "map-event", G_CALLBACK(onToolMapped), hwnd);
				if (s.Style & WS_THICKFRAME)
					g_signal_connect(top.Shell, "configure-event", G_CALLBACK(onDialogConfigure), hwnd);
			}

			openAtItsPlace(hwnd, top, s);
			// Where the face placed it.
			s = state(hwnd);
			syncTop(hwnd, top, s);
			gtk_widget_show_all(top.Shell);
			// Hidden controls were shown by show_all: back to the model's.
			for (auto& [control, cv] : top.Controls)
				gtk_widget_set_visible(cv.Widget, cv.Shown.Visible);
			openAtTopLeft(top);
			if (top.View)
			{
				const SIZE size = fitFrameInScreen(top);
				// The view's size was the frame's first size only: resized from outside, the
				// frame lays its bars and view out again at any size that holds its bars.
				gtk_widget_set_size_request(top.View, 1, 1);
				gtk_window_resize(GTK_WINDOW(top.Shell), std::max<int>(1, size.cx), std::max<int>(1, size.cy));
				moveInsideScreen(hwnd, top, state(hwnd), top.Place, size.cx, size.cy);
			}
			it = tops.find(hwnd);
		}
		keepAboveOwner(it->second, s);
		syncTop(hwnd, it->second, s);
	}
	std::vector<HWND> gone;
	for (auto& [hwnd, top] : screen().Tops)
		if (!live.count(hwnd))
			gone.push_back(hwnd);
	for (HWND hwnd : gone)
		dropTop(hwnd);
	if (chosen)
		screen().Choice = {};
}

void pumpHook()
{
	pumpScreen();
}

// The GTK window of a dialog's owner, if it shows.
GtkWindow* ownerWindow(HWND owner)
{
	auto top = screen().Widgets.find(rootOf(owner));
	return owner && top != screen().Widgets.end() && GTK_IS_WINDOW(top->second) ? GTK_WINDOW(top->second) : nullptr;
}

bool chooserPlaced(GtkWindow* dialog);

// A toolkit dialog kept inside the screen's work area: one the toolkit sizes or centres past the
// screen's edges (a file chooser on a small screen) at most the screen's size, inside it, once the
// toolkit has given it its size (when it shows, and each time it is moved or resized). A chooser
// is left to its fitting while that places it, which a move here from a size not yet taken would
// undo.
gboolean keepToolkitDialogInside(gpointer data)
{
	GtkWindow* dialog = GTK_WINDOW(data);
	RECT area{};
	GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(dialog));
	if (window && gtk_widget_get_mapped(GTK_WIDGET(dialog)) && !chooserPlaced(dialog) && workArea(area))
	{
		GdkRectangle r{};
		gdk_window_get_frame_extents(window, &r);
		const int width = std::min<int>(r.width, area.right - area.left),
		          height = std::min<int>(r.height, area.bottom - area.top);
		if (width != r.width || height != r.height)
		{
			gint w = 0, h = 0;
			gtk_window_get_size(dialog, &w, &h);
			gtk_window_resize(dialog, std::max(1, w - (r.width - width)), std::max(1, h - (r.height - height)));
		}
		const POINT at = insideScreen(r.x, r.y, width, height);
		if (at.x != r.x || at.y != r.y)
			gtk_window_move(dialog, at.x, at.y);
	}
	g_object_unref(dialog);
	return G_SOURCE_REMOVE;
}

// A step on a shown dialog, run at that priority, the dialog kept until then.
void queueDialogStep(GSourceFunc step, GtkWidget* dialog, gint priority)
{
	g_idle_add_full(priority, step, g_object_ref(dialog), nullptr);
}

gboolean onToolkitDialogShown(GtkWidget* dialog, GdkEvent*, gpointer)
{
	// With the timers, which an idle call would wait behind as long as one is due.
	queueDialogStep(&keepToolkitDialogInside, dialog, G_PRIORITY_DEFAULT);
	return FALSE;
}

// A dialog the toolkit runs in its own loop, as the model's modal dialogs run: the keyboard its
// own once it shows, no input for the model's windows meanwhile.
gint runModal(GtkDialog* dialog)
{
	CModalInput modal(nullptr);
	unsigned long before = 0;
	const gulong mapped = g_signal_connect(dialog, "map-event", G_CALLBACK(onModalMapped), &before);
	g_signal_connect(dialog, "map-event", G_CALLBACK(onToolkitDialogShown), nullptr);
	g_signal_connect(dialog, "configure-event", G_CALLBACK(onToolkitDialogShown), nullptr);
	const gint answer = gtk_dialog_run(dialog);
	g_signal_handler_disconnect(dialog, mapped);
	giveBackModalKeys(GTK_WIDGET(dialog), before);
	return answer;
}

// A message box's text that would take the box past the screen (a long list of files, a long
// path) shows in a pane of the room the screen leaves, scrolling, so that its buttons stay in reach.
void fitMessageInScreen(GtkWidget* box)
{
	GtkWidget* message = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
	GList* children = gtk_container_get_children(GTK_CONTAINER(message));
	GtkWidget* label = children && GTK_IS_LABEL(children->data) ? GTK_WIDGET(children->data) : nullptr;
	g_list_free(children);
	RECT area{};
	if (!label || !workArea(area))
		return;
	// A word longer than a line breaks where it must.
	gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
	GtkRequisition whole{}, text{};
	gtk_widget_get_preferred_size(box, nullptr, &whole);
	gtk_widget_get_preferred_size(label, nullptr, &text);
	const int wide = area.right - area.left, tall = area.bottom - area.top;
	if (whole.width <= wide && whole.height <= tall)
		return;
	GtkWidget* pane = gtk_scrolled_window_new(nullptr, nullptr);
	// Its bars in sight, which tell that there is more.
	gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(pane), FALSE);
	gtk_widget_set_size_request(pane, std::clamp(wide - (whole.width - text.width), 1, text.width),
	                            std::clamp(tall - (whole.height - text.height), 1, text.height));
	g_object_ref(label);
	gtk_container_remove(GTK_CONTAINER(message), label);
	gtk_container_add(GTK_CONTAINER(pane), label);
	g_object_unref(label);
	gtk_box_pack_start(GTK_BOX(message), pane, TRUE, TRUE, 0);
	gtk_box_reorder_child(GTK_BOX(message), pane, 0);
	gtk_widget_show_all(pane);
}

void keepOnClose(GtkDialog* box, gint response, gpointer)
{
	if (response == GTK_RESPONSE_DELETE_EVENT)
		g_signal_stop_emission_by_name(box, "response");
}

// A box's buttons answer to their letter alone too, as the system's do: the box holds no field
// that would take it.
gboolean onBoxLetter(GtkWidget* box, GdkEventKey* event, gpointer)
{
	if (event->state & gtk_accelerator_get_default_mod_mask())
		return FALSE;
	return gtk_window_mnemonic_activate(GTK_WINDOW(box), gdk_keyval_to_lower(event->keyval),
	                                    gtk_window_get_mnemonic_modifier(GTK_WINDOW(box)));
}

// Message boxes as GTK message dialogs, with the same buttons and answers.
class CScreenMessageBoxes : public VXWIN::IMessageBoxHandler
{
public:
	VXWIN::sint32 show(const VXWIN::CMessageBoxCall& call) override
	{
		GtkMessageType type = GTK_MESSAGE_OTHER;
		switch (call.Type & VXWIN::MbIconMask)
		{
			case VXWIN::MbIconError:
				type = GTK_MESSAGE_ERROR;
				break;
			case VXWIN::MbIconQuestion:
				type = GTK_MESSAGE_QUESTION;
				break;
			case VXWIN::MbIconWarning:
				type = GTK_MESSAGE_WARNING;
				break;
			case VXWIN::MbIconInformation:
				type = GTK_MESSAGE_INFO;
				break;
			default:
				break;
		}
		GtkWindow* owner = ownerWindow(static_cast<HWND>(call.Owner));
		GtkWidget* box =
		    gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", call.Text.c_str());
		gtk_window_set_title(GTK_WINDOW(box), call.Caption.c_str());
		captionDialog(box, call.Caption.c_str());
		// Centred on its owner, above it (the toolkit places it itself, with or without a window
		// manager); without one, on the screen.
		gtk_window_set_position(GTK_WINDOW(box), owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
		static const std::map<VXWIN::sint32, const char*> names = {
		    {VXWIN::IdOk, "_OK"},       {VXWIN::IdCancel, "_Cancel"}, {VXWIN::IdAbort, "_Abort"},
		    {VXWIN::IdRetry, "_Retry"}, {VXWIN::IdIgnore, "_Ignore"}, {VXWIN::IdYes, "_Yes"},
		    {VXWIN::IdNo, "_No"}};
		const std::vector<VXWIN::sint32> buttons = VXWIN::messageBoxButtons(call.Type);
		for (VXWIN::sint32 b : buttons)
			gtk_dialog_add_button(GTK_DIALOG(box), names.at(b), b);
		gtk_dialog_set_default_response(GTK_DIALOG(box), VXWIN::messageBoxDefaultAnswer(call.Type));
		g_signal_connect(box, "key-press-event", G_CALLBACK(onBoxLetter), nullptr);
		fitMessageInScreen(box);
		// A box of several answers and no Cancel is left only by an answer: Escape and the close
		// box do nothing, as on the system, instead of choosing its default for the user.
		const bool answerOnly =
		    buttons.size() > 1 && std::find(buttons.begin(), buttons.end(), VXWIN::IdCancel) == buttons.end();
		if (answerOnly)
		{
			// The toolkit's dialog answers a close with a response of its own before it closes.
			g_signal_connect(box, "response", G_CALLBACK(keepOnClose), nullptr);
			g_signal_connect(box, "delete-event", G_CALLBACK(gtk_true), nullptr);
		}
		const gint answer = runModal(GTK_DIALOG(box));
		gtk_widget_destroy(box);
		for (VXWIN::sint32 b : buttons)
			if (b == answer)
				return b;
		// Closed without a button: Cancel where the box has one, else its default.
		for (VXWIN::sint32 b : buttons)
			if (b == VXWIN::IdCancel)
				return b;
		return VXWIN::messageBoxDefaultAnswer(call.Type);
	}
};
CScreenMessageBoxes ScreenBoxes;
VXWIN::IMessageBoxHandler* BoxesBefore = nullptr;
bool BoxesInstalled = false;

// The chooser's location field completes a name in place as it is typed once its folder is
// listed, from an idle call that finds no list when a folder typed since is still being read
// (a toolkit critical for each key): kept to its list of matches.
void onCompletionInline(GObject* completion, GParamSpec*, gpointer)
{
	if (gtk_entry_completion_get_inline_completion(GTK_ENTRY_COMPLETION(completion)))
		gtk_entry_completion_set_inline_completion(GTK_ENTRY_COMPLETION(completion), FALSE);
}

void onChooserFocus(GtkWindow*, GtkWidget* focus, gpointer)
{
	if (!focus || !GTK_IS_ENTRY(focus))
		return;
	GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(focus));
	if (!completion || g_object_get_data(G_OBJECT(completion), "vyx-no-inline"))
		return;
	g_object_set_data(G_OBJECT(completion), "vyx-no-inline", GINT_TO_POINTER(1));
	g_signal_connect(completion, "notify::inline-completion", G_CALLBACK(onCompletionInline), nullptr);
	onCompletionInline(G_OBJECT(completion), nullptr, nullptr);
}

// A chooser as the system's dialog opens: the toolkit's size (one for a whole desktop of the
// screen's font) at most two thirds of the screen each way where the chooser needs no more, so that
// the windows behind it stay in sight, and over the middle of its owner, inside the screen. Its
// place is worked out when it first shows and asked for again at each of the toolkit's own moves
// in the moments after (some tries at most); then the user's moves are its own.
struct CChooserFit
{
	std::optional<GdkRectangle> Target;
	gint64 Since = 0; // when the place was worked out, in µs
	int Tries = 0;
	bool underWay() const { return Tries < 40 && (!Target || g_get_monotonic_time() - Since < 1500000); }
};

bool chooserPlaced(GtkWindow* dialog)
{
	const auto* fit = static_cast<CChooserFit*>(g_object_get_data(G_OBJECT(dialog), "vyx-chooser-fit"));
	return fit && fit->Target && fit->underWay();
}

gboolean fitChooser(gpointer data)
{
	GtkWindow* chooser = GTK_WINDOW(data);
	auto* fit = static_cast<CChooserFit*>(g_object_get_data(G_OBJECT(chooser), "vyx-chooser-fit"));
	GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(chooser));
	RECT area{};
	if (fit && fit->underWay() && window && gtk_widget_get_mapped(GTK_WIDGET(chooser)) && workArea(area))
	{
		GdkRectangle r{};
		gdk_window_get_frame_extents(window, &r);
		if (!fit->Target)
		{
			GtkRequisition least{};
			gtk_widget_get_preferred_size(GTK_WIDGET(chooser), &least, nullptr);
			const int width = std::max<int>(least.width, std::min<int>(r.width, 2 * (area.right - area.left) / 3)),
			          height = std::max<int>(least.height, std::min<int>(r.height, 2 * (area.bottom - area.top) / 3));
			POINT at{r.x, r.y};
			if (GtkWindow* owner = gtk_window_get_transient_for(chooser);
			    owner && gtk_widget_get_window(GTK_WIDGET(owner)))
			{
				GdkRectangle o{};
				gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(owner)), &o);
				at = POINT{o.x + (o.width - width) / 2, o.y + (o.height - height) / 2};
			}
			at = insideScreen(at.x, at.y, width, height);
			fit->Target = GdkRectangle{int(at.x), int(at.y), width, height};
			fit->Since = g_get_monotonic_time();
		}
		const GdkRectangle& t = *fit->Target;
		if (r.x != t.x || r.y != t.y || r.width != t.width || r.height != t.height)
		{
			++fit->Tries;
			gint w = 0, h = 0;
			gtk_window_get_size(chooser, &w, &h);
			if (t.width != r.width || t.height != r.height)
				gtk_window_resize(chooser, std::max(1, w - (r.width - t.width)),
				                  std::max(1, h - (r.height - t.height)));
			if (t.x != r.x || t.y != r.y)
				gtk_window_move(chooser, t.x, t.y);
			// Looked at again shortly too: a request made before the toolkit's own is over may
			// bring no move of its own.
			g_timeout_add(40, &fitChooser, g_object_ref(chooser));
		}
	}
	g_object_unref(chooser);
	return G_SOURCE_REMOVE;
}

// After the toolkit's own placing (keepToolkitDialogInside), whose size it replaces, and its
// sizing (at redraw priority); beside the program's idle calls, which a lower priority would wait
// behind as long as one is due.
gboolean onChooserShown(GtkWidget* chooser, GdkEvent*, gpointer)
{
	queueDialogStep(&fitChooser, chooser, G_PRIORITY_DEFAULT_IDLE);
	return FALSE;
}

// A chooser whose least size is larger than the screen (a large font on a small screen) holds its
// file panes in a scrolled place, whose least size leaves the whole chooser the screen's size at
// most: its buttons stay in reach, the panes scroll.
void scrollChooserWhereTooLarge(GtkWidget* chooser)
{
	RECT area{};
	if (!workArea(area))
		return;
	const int wide = area.right - area.left, tall = area.bottom - area.top;
	GtkRequisition least{};
	gtk_widget_get_preferred_size(chooser, &least, nullptr);
	if (least.width <= wide && least.height <= tall)
		return;
	GtkWidget* box = gtk_dialog_get_content_area(GTK_DIALOG(chooser));
	GtkWidget* panes = nullptr;
	GList* children = gtk_container_get_children(GTK_CONTAINER(box));
	for (GList* l = children; l && !panes; l = l->next)
		if (GTK_IS_FILE_CHOOSER(l->data))
			panes = GTK_WIDGET(l->data);
	g_list_free(children);
	if (!panes)
		return;
	GtkRequisition panesLeast{};
	gtk_widget_get_preferred_size(panes, &panesLeast, nullptr);
	GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
	gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
	gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
	gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
	g_object_ref(panes);
	gtk_container_remove(GTK_CONTAINER(box), panes);
	gtk_container_add(GTK_CONTAINER(scrolled), panes);
	g_object_unref(panes);
	gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
	gtk_widget_show(scrolled);
	// The panes' least size less what the rest of the chooser takes beyond the screen; the scrolled
	// place's own frame and bars measured again once it holds them.
	int minWidth = std::min(panesLeast.width, std::max(1, panesLeast.width - (least.width - wide)));
	int minHeight = std::min(panesLeast.height, std::max(1, panesLeast.height - (least.height - tall)));
	for (int i = 0; i < 3; ++i)
	{
		gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scrolled), minWidth);
		gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), minHeight);
		GtkRequisition now{};
		gtk_widget_get_preferred_size(chooser, &now, nullptr);
		if (now.width <= wide && now.height <= tall)
			break;
		minWidth = std::max(1, minWidth - std::max(0, now.width - wide));
		minHeight = std::max(1, minHeight - std::max(0, now.height - tall));
	}
}

// A file chooser run in its own loop: the file or folder accepted, none when cancelled.
bool runChooser(GtkWidget* chooser, std::optional<std::string>& answer)
{
	answer.reset();
	scrollChooserWhereTooLarge(chooser);
	g_signal_connect(chooser, "set-focus", G_CALLBACK(onChooserFocus), nullptr);
	g_object_set_data_full(G_OBJECT(chooser), "vyx-chooser-fit", new CChooserFit,
	                       [](gpointer fit) { delete static_cast<CChooserFit*>(fit); });
	g_signal_connect(chooser, "map-event", G_CALLBACK(onChooserShown), nullptr);
	g_signal_connect(chooser, "configure-event", G_CALLBACK(onChooserShown), nullptr);
	if (runModal(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
	{
		GSList* names = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser))
		                    ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser))
		                    : nullptr;
		if (names && names->next)
		{
			// Several files: their folder, then each name, as the system's dialog gives them. The
			// files of another folder than the first's (a search's) cannot be given with them.
			gchar* folder = g_path_get_dirname(static_cast<const char*>(names->data));
			std::string block = folder;
			std::vector<std::string> others;
			for (GSList* n = names; n; n = n->next)
			{
				const char* path = static_cast<const char*>(n->data);
				gchar* in = g_path_get_dirname(path);
				gchar* base = g_path_get_basename(path);
				if (std::strcmp(in, folder) == 0)
					block += std::string(1, '\0') + base;
				else
					others.push_back(path);
				g_free(base);
				g_free(in);
			}
			for (const std::string& o : others)
				writeStderr("open dialog: " + o + " is left out: the files chosen together are those of " + folder);
			g_free(folder);
			answer = block;
		}
		else if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)))
		{
			answer = std::string(name);
			g_free(name);
		}
		g_slist_free_full(names, g_free);
	}
	gtk_widget_destroy(chooser);
	return true;
}

// An initial name with wildcards is the dialog's filter, as the host's dialog takes it: its files
// are the ones listed first.
bool initialNameAsFilter(GtkWidget* chooser, const std::string& name)
{
	if (name.find_first_of("*?") == std::string::npos || name.find_first_of("/\\") != std::string::npos)
		return false;
	GtkFileFilter* filter = gtk_file_filter_new();
	gtk_file_filter_set_name(filter, name.c_str());
	gtk_file_filter_add_pattern(filter, name.c_str());
	gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
	gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
	return true;
}

// The chooser's file as the dialog gives it back, its default extension added; "" for none.
std::string chosenFile(GtkDialog* chooser, const CFileDialogCall& call)
{
	gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
	const std::string file = name ? withDefaultExtension(name, call.DefaultExt, call.Save) : "";
	g_free(name);
	return file;
}

// A file that must exist: a name that names none is refused with a box, and the chooser stays.
void onMustExistResponse(GtkDialog* chooser, gint response, gpointer data)
{
	if (response != GTK_RESPONSE_ACCEPT)
		return;
	const std::string name = chosenFile(chooser, *static_cast<const CFileDialogCall*>(data));
	if (!g_file_test(name.c_str(), G_FILE_TEST_IS_REGULAR))
	{
		g_signal_stop_emission_by_name(chooser, "response");
		GtkWidget* box =
		    gtk_message_dialog_new(GTK_WINDOW(chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
		                           "%s\nFile not found.\nCheck the file name and try again.", name.c_str());
		runModal(GTK_DIALOG(box));
		gtk_widget_destroy(box);
	}
}

// The toolkit asks before replacing the name as typed; one that gets the default extension is
// not the file written, and is asked of once accepted.
GtkFileChooserConfirmation onConfirmOverwrite(GtkFileChooser* chooser, gpointer data)
{
	gchar* name = gtk_file_chooser_get_filename(chooser);
	const bool extended = name && chosenFile(GTK_DIALOG(chooser), *static_cast<const CFileDialogCall*>(data)) != name;
	g_free(name);
	return extended ? GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME : GTK_FILE_CHOOSER_CONFIRMATION_CONFIRM;
}

void onExtendedOverwriteResponse(GtkDialog* chooser, gint response, gpointer data)
{
	if (response != GTK_RESPONSE_ACCEPT)
		return;
	gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
	const std::string typed = name ? name : "";
	g_free(name);
	const std::string file = chosenFile(chooser, *static_cast<const CFileDialogCall*>(data));
	if (file == typed || !g_file_test(file.c_str(), G_FILE_TEST_EXISTS))
		return;
	GtkWidget* box =
	    gtk_message_dialog_new(GTK_WINDOW(chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO,
	                           "%s already exists.\nDo you want to replace it?", file.c_str());
	if (runModal(GTK_DIALOG(box)) != GTK_RESPONSE_YES)
		g_signal_stop_emission_by_name(chooser, "response");
	gtk_widget_destroy(box);
}

// File dialogs as GTK file choosers with the dialog's filters, folder and name.
bool chooseFile(const CFileDialogCall& call, std::optional<std::string>& answer)
{
	GtkWindow* owner = ownerWindow(call.Owner);
	const char* title = call.Title.empty() ? (call.Save ? "Save" : "Open") : call.Title.c_str();
	GtkWidget* chooser = gtk_file_chooser_dialog_new(
	    title, owner, call.Save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
	    GTK_RESPONSE_CANCEL, call.Save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
	for (const auto& [name, patterns] : call.Filters)
	{
		if (patterns.empty())
			continue;
		GtkFileFilter* filter = gtk_file_filter_new();
		gtk_file_filter_set_name(filter, name.c_str());
		for (size_t at = 0; at <= patterns.size();)
		{
			size_t semi = patterns.find(';', at);
			const std::string p = patterns.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
			if (!p.empty())
				gtk_file_filter_add_pattern(filter, p.c_str());
			if (semi == std::string::npos)
				break;
			at = semi + 1;
		}
		gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
	}
	// Without a folder, the working folder, as the system's dialog has it (not the toolkit's
	// recent files, where a name typed in the location field means no folder).
	// A folder relative to the working folder is taken from there (the toolkit takes whole paths).
	if (!call.InitialDir.empty())
	{
		gchar* here = g_get_current_dir();
		gchar* folder = g_path_is_absolute(call.InitialDir.c_str())
		                    ? g_strdup(call.InitialDir.c_str())
		                    : g_build_filename(here, call.InitialDir.c_str(), nullptr);
		gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
		g_free(folder);
		g_free(here);
	}
	else if (gchar* here = g_get_current_dir())
	{
		gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), here);
		g_free(here);
	}
	const bool pattern = initialNameAsFilter(chooser, call.InitialFile);
	if (call.Save && !call.InitialFile.empty() && !pattern)
		gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), call.InitialFile.c_str());
	else if (!call.Save && !call.InitialFile.empty() && !pattern)
	{
		// An existing file named first is selected in its folder (the dialog's folder for a bare name).
		gchar* here = call.InitialDir.empty() ? g_get_current_dir() : g_strdup(call.InitialDir.c_str());
		gchar* path = g_path_is_absolute(call.InitialFile.c_str())
		                  ? g_strdup(call.InitialFile.c_str())
		                  : g_build_filename(here, call.InitialFile.c_str(), nullptr);
		if (g_file_test(path, G_FILE_TEST_IS_REGULAR))
			gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), path);
		g_free(path);
		g_free(here);
	}
	// Several files where the caller takes them.
	if (!call.Save && (call.Flags & OFN_ALLOWMULTISELECT))
		gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
	captionDialog(chooser, title);
	gpointer data = const_cast<CFileDialogCall*>(&call);
	if (!call.Save && (call.Flags & OFN_FILEMUSTEXIST))
		g_signal_connect(chooser, "response", G_CALLBACK(onMustExistResponse), data);
	if (call.Save && (call.Flags & OFN_OVERWRITEPROMPT))
	{
		gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
		g_signal_connect(chooser, "confirm-overwrite", G_CALLBACK(onConfirmOverwrite), data);
		g_signal_connect(chooser, "response", G_CALLBACK(onExtendedOverwriteResponse), data);
	}
	return runChooser(chooser, answer);
}

// The folder dialog as a file chooser in folder mode.
bool chooseFolder(HWND owner, const std::string& title, std::optional<std::string>& answer)
{
	const char* shown = title.empty() ? "Choose a folder" : title.c_str();
	GtkWidget* chooser =
	    gtk_file_chooser_dialog_new(shown, ownerWindow(owner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
	                                GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
	captionDialog(chooser, shown);
	return runChooser(chooser, answer);
}

// The colour dialog as a colour chooser, starting on the dialog's colour.
bool chooseColour(HWND owner, COLORREF initial, std::optional<COLORREF>& answer)
{
	GtkWidget* chooser = gtk_color_chooser_dialog_new("Colour", ownerWindow(owner));
	captionDialog(chooser, "Colour");
	gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser), FALSE);
	const GdkRGBA start{GetRValue(initial) / 255.0, GetGValue(initial) / 255.0, GetBValue(initial) / 255.0, 1.0};
	gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &start);
	answer.reset();
	if (runModal(GTK_DIALOG(chooser)) == GTK_RESPONSE_OK)
	{
		GdkRGBA c;
		gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &c);
		answer = RGB(colourByte(c.red), colourByte(c.green), colourByte(c.blue));
	}
	gtk_widget_destroy(chooser);
	return true;
}

// A line of text in the font the dialogs are drawn in (the style's, on a label): its width and
// height in pixels.
void measureText(const std::string& text, int& width, int& height)
{
	GtkWidget* probe = g_object_ref_sink(gtk_label_new(""));
	PangoLayout* layout = gtk_widget_create_pango_layout(probe, text.c_str());
	width = height = 0;
	pango_layout_get_pixel_size(layout, &width, &height);
	g_object_unref(layout);
	g_object_unref(probe);
}

int measureTextWidth(const std::string& text)
{
	int width = 0, height = 0;
	measureText(text, width, height);
	return width;
}

// Where a tree view shows its rows' texts: the first depth's cell, the step of each depth
// further, and the room its column keeps beside a text; measured once on a tree of two rows.
struct CTreeRows
{
	int Left = 0, Indent = 0, Room = 0;
};
CTreeRows TreeRows;

void measureTreeRows()
{
	GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_STRING);
	GtkTreeIter root, child;
	gtk_tree_store_append(store, &root, nullptr);
	gtk_tree_store_set(store, &root, 0, "x", -1);
	gtk_tree_store_append(store, &child, &root);
	gtk_tree_store_set(store, &child, 0, "x", -1);
	GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
	g_object_unref(store);
	gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
	GtkTreeViewColumn* column =
	    gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr);
	gtk_tree_view_append_column(GTK_TREE_VIEW(tree), column);
	gtk_tree_view_expand_all(GTK_TREE_VIEW(tree));
	// Laid out off the screen: a tree places its cells only once it is realised and allocated.
	GtkWidget* holder = gtk_offscreen_window_new();
	gtk_container_add(GTK_CONTAINER(holder), tree);
	gtk_widget_show_all(holder);
	while (gtk_events_pending())
		gtk_main_iteration_do(FALSE);
	GdkRectangle cells[2];
	for (int depth = 0; depth < 2; ++depth)
	{
		GtkTreePath* path = gtk_tree_path_new_from_string(depth ? "0:0" : "0");
		gtk_tree_view_get_cell_area(GTK_TREE_VIEW(tree), path, column, &cells[depth]);
		gtk_tree_path_free(path);
	}
	TreeRows.Left = cells[0].x;
	TreeRows.Indent = cells[1].x - cells[0].x;
	TreeRows.Room = std::max(0, gtk_tree_view_column_get_width(column) - cells[1].x - measureTextWidth("x"));
	gtk_widget_destroy(holder);
}

void treeTextPlace(const std::string& text, int depth, int& left, int& right)
{
	left = TreeRows.Left + depth * TreeRows.Indent;
	right = left + measureTextWidth(text) + TreeRows.Room;
}

// The height or width the toolkit gives a widget in the dialogs' style.
int naturalSize(GtkWidget* widget, GtkOrientation along)
{
	g_object_ref_sink(widget);
	gtk_widget_show_all(widget);
	int least = 0, natural = 0;
	if (along == GTK_ORIENTATION_VERTICAL)
		gtk_widget_get_preferred_height(widget, &least, &natural);
	else
		gtk_widget_get_preferred_width(widget, &least, &natural);
	gtk_widget_destroy(widget);
	g_object_unref(widget);
	return natural;
}

int naturalHeight(GtkWidget* widget)
{
	return naturalSize(widget, GTK_ORIENTATION_VERTICAL);
}

int naturalWidth(GtkWidget* widget)
{
	return naturalSize(widget, GTK_ORIENTATION_HORIZONTAL);
}

// The room beside its text the toolkit's check box and radio button take: their box is sized in
// points, so that it grows with the text.
int CheckRoomMeasured = 0;

int measureCheckRoom(GtkWidget* button)
{
	return naturalWidth(button) - measureTextWidth("Ag");
}

int checkRoom()
{
	return CheckRoomMeasured;
}

// The base units of the font the dialogs are drawn in: the average width of the letters, rounded
// as the host rounds it, and the line's height. A font of short lines takes more height, as much
// as the toolkit's check box and drop-down list need (their box and arrow are of a size of their
// own) in the least rows the templates give them, 9 and 12 units, and a pixel more than a radio
// button's circle, so that the circles of radio buttons 9 units apart stand apart.
void measureBaseUnits()
{
	int width = 0, height = 0;
	measureText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", width, height);
	const int check = std::max(naturalHeight(gtk_check_button_new_with_label("Ag")),
	                           naturalHeight(gtk_radio_button_new(nullptr)) + 1);
	GtkWidget* combo = gtk_combo_box_text_new();
	gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "Ag");
	gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
	const int list = naturalHeight(combo);
	int line = std::max(height, 1);
	while (9 * line / 8 < check || 12 * line / 8 < list)
		++line;
	setDialogBaseUnits((width / 26 + 1) / 2, line);
	CheckRoomMeasured = std::max(measureCheckRoom(gtk_check_button_new_with_label("Ag")),
	                             measureCheckRoom(gtk_radio_button_new_with_label(nullptr, "Ag")));
	// A menu bar's height, which a window's rectangle leaves out.
	GtkWidget* bar = g_object_ref_sink(gtk_menu_bar_new());
	gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label("File"));
	gtk_widget_show_all(bar);
	int least = 0, natural = 0;
	gtk_widget_get_preferred_height(bar, &least, &natural);
	gtk_widget_destroy(bar);
	g_object_unref(bar);
	setMenuBarHeight(natural);
	setScreenScale(gdk_window_get_scale_factor(gdk_get_default_root_window()));
	// A caption's, where the face draws captions.
	int captionHeight = 0;
	if (!titlesDrawn())
	{
		GtkWidget* caption = g_object_ref_sink(makeCaption("Caption"));
		gtk_widget_get_preferred_height(caption, &least, &captionHeight);
		g_object_unref(caption);
	}
	setCaptionHeight(captionHeight);
}

// Without a session bus, GLib's default settings store fails at each write the choosers make, and
// says so on standard error: their settings then live in memory, for the session.
void settingsInMemoryWithoutABus()
{
	if (g_getenv("GSETTINGS_BACKEND"))
		return;
	const char* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
	if (bus && *bus)
		return;
	const char* runtime = g_getenv("XDG_RUNTIME_DIR");
	if (runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS))
		return;
	g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
}

// Whether a GDK window is (within) the shell of a window the model disabled.
bool inDisabledTop(GdkWindow* window)
{
	GdkWindow* shell = window ? gdk_window_get_toplevel(window) : nullptr;
	for (const auto& [hwnd, top] : screen().Tops)
		if (shell && gtk_widget_get_window(top.Shell) == shell)
			return !IsWindowEnabled(hwnd);
	return false;
}

// Without a window manager, a window pressed in comes above the others, as one raises it, and
// the windows it owns above it in turn.
void raisePressed(GdkWindow* window)
{
	GdkWindow* shell = window ? gdk_window_get_toplevel(window) : nullptr;
	if (!shell || titlesDrawn() || gdk_window_get_window_type(shell) != GDK_WINDOW_TOPLEVEL)
		return;
	GtkWindow* pressed = nullptr;
	for (const auto& [hwnd, top] : screen().Tops)
		if (top.Shell && gtk_widget_get_window(top.Shell) == shell)
			pressed = GTK_WINDOW(top.Shell);
	if (!pressed)
		return;
	gdk_window_raise(shell);
	std::vector<GtkWindow*> owners{pressed};
	for (size_t i = 0; i < owners.size(); ++i)
		for (const auto& [hwnd, top] : screen().Tops)
			if (top.Shell && gtk_widget_get_mapped(top.Shell) &&
			    gtk_window_get_transient_for(GTK_WINDOW(top.Shell)) == owners[i] &&
			    std::find(owners.begin(), owners.end(), GTK_WINDOW(top.Shell)) == owners.end())
			{
				gdk_window_raise(gtk_widget_get_window(top.Shell));
				owners.push_back(GTK_WINDOW(top.Shell));
			}
}

// Every event the toolkit reads: a window the model disabled (a modal dialog's owner while the
// dialog runs) takes no press of a button or a key, no scroll and no close; its widgets show as
// they are, not greyed. A release still goes, so that nothing stays held.
void takeEvent(GdkEvent* event, gpointer)
{
	switch (event->type)
	{
		case GDK_BUTTON_PRESS:
		case GDK_2BUTTON_PRESS:
		case GDK_3BUTTON_PRESS:
		case GDK_KEY_PRESS:
		case GDK_SCROLL:
		case GDK_TOUCH_BEGIN:
		case GDK_DELETE:
			if (inDisabledTop(event->any.window))
				return;
			if (event->type == GDK_BUTTON_PRESS)
				raisePressed(event->any.window);
			break;
		default:
			break;
	}
	gtk_main_do_event(event);
}

} // namespace

bool openScreen()
{
	CScreen& s = screen();
	if (s.Open)
		return true;
	settingsInMemoryWithoutABus();
	if (!gtk_init_check(nullptr, nullptr))
		return false;
	if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
		return false;
	s.Open = true;
	// Left to right whatever the locale reads in, as the system lays out a program whose resources
	// are not mirrored: the toolkit would mirror the menus, bars, texts and scales, not the places
	// the templates give the controls.
	gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
	gdk_event_handler_set(&takeEvent, nullptr, nullptr);
	gdk_window_add_filter(nullptr, &onViewKeyPress, nullptr);
	// Controls as small as their places in dialog units: the dialogs' 8-point font, no minimum
	// heights and little padding. A check box's box is sized in points, so that it grows with
	// the text (11 and 3 pixels at 96 dots an inch).
	if (!s.Style)
	{
		s.Style = gtk_css_provider_new();
		gtk_css_provider_load_from_data(
		    s.Style,
		    "* { font-size: 8pt; }"
		    "button, entry, spinbutton, combobox button, notebook tab, scale { min-height: 0; "
		    "min-width: 0; padding: 0 4px; }"
		    "spinbutton button { padding: 0 2px; }"
		    "entry { padding: 0 2px; }"
		    "checkbutton, radiobutton { min-height: 0; padding: 0; }"
		    "check, radio { min-width: 8.25pt; min-height: 8.25pt; margin: 0 2.25pt 0 0; padding: 0; }"
		    "#vyx-caption { background-color: #3b4252; color: #ffffff; font-weight: bold; padding: 3px 6px; }",
		    -1, nullptr);
	}
	gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(s.Style),
	                                          GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
	measureBaseUnits();
	measureTreeRows();
	screenHooks().Pump = &pumpHook;
	screenHooks().ChooseFile = &chooseFile;
	screenHooks().ChooseFolder = &chooseFolder;
	screenHooks().ChooseColour = &chooseColour;
	screenHooks().TrackPopup = &trackPopup;
	screenHooks().TextWidth = &measureTextWidth;
	screenHooks().TreeTextPlace = &treeTextPlace;
	screenHooks().CheckRoom = &checkRoom;
	setNativeTaker(&takesNative);
	// A handler set before (a test's scripted answers) stays.
	VXWIN::IMessageBoxHandler* before = VXWIN::setMessageBoxHandler(&ScreenBoxes);
	if (before)
		VXWIN::setMessageBoxHandler(before);
	else
	{
		BoxesInstalled = true;
		BoxesBefore = nullptr;
	}
	pumpScreen();
	return true;
}

bool screenOpen()
{
	return screen().Open;
}

void closeScreen()
{
	CScreen& s = screen();
	if (!s.Open)
		return;
	std::vector<HWND> tops;
	for (auto& [hwnd, top] : s.Tops)
		tops.push_back(hwnd);
	for (HWND hwnd : tops)
		dropTop(hwnd);
	s.Widgets.clear();
	s.MenuWidgets.clear();
	s.ShownBefore.clear();
	s.Choice = {};
	gdk_window_remove_filter(nullptr, &onViewKeyPress, nullptr);
	screenHooks().Pump = nullptr;
	screenHooks().ChooseFile = nullptr;
	screenHooks().ChooseFolder = nullptr;
	screenHooks().ChooseColour = nullptr;
	screenHooks().TrackPopup = nullptr;
	screenHooks().TextWidth = nullptr;
	screenHooks().TreeTextPlace = nullptr;
	screenHooks().CheckRoom = nullptr;
	setNativeTaker(nullptr);
	if (BoxesInstalled)
	{
		VXWIN::IMessageBoxHandler* now = VXWIN::setMessageBoxHandler(BoxesBefore);
		if (now != &ScreenBoxes)
			VXWIN::setMessageBoxHandler(now);
		BoxesInstalled = false;
	}
	gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(s.Style));
	setDialogBaseUnits(0, 0);
	setMenuBarHeight(0);
	setCaptionHeight(0);
	setScreenScale(1);
	while (gtk_events_pending())
		gtk_main_iteration_do(FALSE);
	// The toolkit's own handler again, as it sets it at its start.
	gdk_event_handler_set(reinterpret_cast<GdkEventFunc>(reinterpret_cast<void (*)()>(&gtk_main_do_event)), nullptr,
	                      nullptr);
	s.Open = false;
}

void pumpScreen()
{
	CScreen& s = screen();
	// Again from a signal's handler (a modal loop that it runs), to a bound.
	if (!s.Open || s.Depth > 16)
		return;
	++s.Depth;
	for (int i = 0; i < 256 && gtk_events_pending(); ++i)
		gtk_main_iteration_do(FALSE);
	syncAll();
	for (int i = 0; i < 256 && gtk_events_pending(); ++i)
		gtk_main_iteration_do(FALSE);
	pumpTimers();
	--s.Depth;
}

void* screenWidget(HWND hwnd)
{
	auto it = screen().Widgets.find(hwnd);
	return it == screen().Widgets.end() ? nullptr : it->second;
}

bool screenPicture(std::vector<uint8_t>& rgba, int& width, int& height, POINT* origin)
{
	if (!screen().Open)
		return false;
	pumpScreen();
	gdk_display_sync(gdk_display_get_default());
	// The rectangle that holds every shown window with its frame.
	GdkRectangle all{0, 0, 0, 0};
	for (auto& [hwnd, top] : screen().Tops)
	{
		GdkWindow* window = gtk_widget_get_window(top.Shell);
		if (!window || !gtk_widget_get_mapped(top.Shell))
			continue;
		GdkRectangle frame;
		gdk_window_get_frame_extents(window, &frame);
		if (all.width == 0)
			all = frame;
		else
			gdk_rectangle_union(&all, &frame, &all);
	}
	GdkWindow* root = gdk_get_default_root_window();
	GdkRectangle onScreen{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
	if (all.width <= 0 || !gdk_rectangle_intersect(&all, &onScreen, &all))
		return false;
	GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, all.x, all.y, all.width, all.height);
	if (!picture)
		return false;
	// On a scaled desktop the picture has the screen's pixels: one of each square of them a window's
	// pixel, so that the picture lies on the places windows have.
	const int scale =
	    std::max(1, std::min(gdk_pixbuf_get_width(picture) / all.width, gdk_pixbuf_get_height(picture) / all.height));
	width = gdk_pixbuf_get_width(picture) / scale;
	height = gdk_pixbuf_get_height(picture) / scale;
	if (origin)
		*origin = POINT{all.x, all.y};
	const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
	const guchar* pixels = gdk_pixbuf_get_pixels(picture);
	rgba.assign(size_t(width) * size_t(height) * 4, 255);
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			for (int c = 0; c < std::min(channels, 4); ++c)
				rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] =
				    pixels[size_t(y * scale) * size_t(stride) + size_t(x * scale) * size_t(channels) + size_t(c)];
	g_object_unref(picture);
	return true;
}

bool screenWorkArea(RECT& area)
{
	if (const std::optional<RECT> limit = workAreaLimit())
	{
		area = *limit;
		return true;
	}
	return screen().Open && workArea(area);
}

bool screenPlace(HWND hwnd, RECT& place)
{
	auto it = screen().Widgets.find(hwnd);
	if (!screen().Open || it == screen().Widgets.end() || !gtk_widget_get_mapped(it->second))
		return false;
	GtkWidget* w = it->second;
	GdkRectangle r{};
	if (GTK_IS_WINDOW(w))
		gdk_window_get_frame_extents(gtk_widget_get_window(w), &r);
	else
	{
		GtkWidget* top = gtk_widget_get_toplevel(w);
		int x = 0, y = 0;
		if (!gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y))
			return false;
		gdk_window_get_origin(gtk_widget_get_window(top), &r.x, &r.y);
		r.x += x;
		r.y += y;
		r.width = gtk_widget_get_allocated_width(w);
		r.height = gtk_widget_get_allocated_height(w);
	}
	place = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
	return true;
}

} // namespace VXUI
