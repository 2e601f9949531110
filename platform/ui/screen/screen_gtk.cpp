// The screen face over GTK 3: each shown top-level model window is a GTK window, rebuilt from the
// model at every pump. A frame has its menu bar, tool bar, status line and its view (a 3D
// driver's X11 window, put into a drawing area); a dialog has its controls at their places. GTK
// signals go through the model's user functions; the widgets only show what the model holds.
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../model_internal.h"
#include "ui/framework.h"
#include "ui/model.h"
#include "win/message_box.h"

// Last: the X11 headers define names (None, Bool, Status) the model's headers use.
#include <X11/Xlib.h>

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
	GtkWidget* Widget = nullptr;
	GtkWidget* Inner = nullptr; // the widget that holds the state (a list's tree view)
	std::string Kind;
	CWindowState Shown; // what the widget shows now
	bool Fresh = true;
};

struct CTopView
{
	GtkWidget* Shell = nullptr;
	GtkWidget* Fixed = nullptr; // dialogs: the controls' place
	GtkWidget* MenuBar = nullptr;
	GtkWidget* ToolBar = nullptr;
	GtkWidget* Line = nullptr; // the status line
	GtkWidget* View = nullptr;
	HWND ViewWindow = nullptr;
	unsigned long EmbeddedX = 0;
	HMENU Menu = nullptr;
	HWND ToolBarWindow = nullptr, StatusWindow = nullptr;
	std::vector<GtkWidget*> Buttons;
	std::vector<GtkWidget*> Panes;
	std::map<HWND, CControlView> Controls;
	std::string Title;
	int Width = 0, Height = 0;
};

struct CScreen
{
	bool Open = false;
	int Depth = 0; // >0 while a pump runs
	std::map<HWND, CTopView> Tops;
	std::map<HWND, GtkWidget*> Widgets; // every shown window's widget
	std::map<std::pair<HMENU, UINT>, GtkWidget*> MenuWidgets;
};

CScreen& screen()
{
	static CScreen s;
	return s;
}

HWND rootOf(HWND hwnd)
{
	for (int depth = 0; hwnd && GetParent(hwnd) && depth < 64; ++depth)
		hwnd = GetParent(hwnd);
	return hwnd;
}

HWND hwndOfData(gpointer data)
{
	return static_cast<HWND>(data);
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

void onEntryChanged(GtkEditable* editable, gpointer data)
{
	if (Setting)
		return;
	gchar* text = gtk_editable_get_chars(editable, 0, -1);
	typeText(hwndOfData(data), text ? text : "");
	g_free(text);
}

void onComboChanged(GtkComboBox* combo, gpointer data)
{
	if (!Setting && gtk_combo_box_get_active(combo) >= 0)
		selectItem(hwndOfData(data), gtk_combo_box_get_active(combo));
}

void onListChanged(GtkTreeSelection* selection, gpointer data)
{
	if (Setting)
		return;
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

void onScaleChanged(GtkRange* range, gpointer data)
{
	if (!Setting)
		dragTrackbar(hwndOfData(data), int(gtk_range_get_value(range)));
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

void onColourSet(GtkColorButton* button, gpointer data)
{
	if (Setting)
		return;
	GdkRGBA c;
	gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &c);
	auto byte = [](double v) { return BYTE(v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255 + 0.5)); };
	pickColour(hwndOfData(data), RGB(byte(c.red), byte(c.green), byte(c.blue)));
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

void fillMenu(GtkWidget* shell, HMENU menu, HWND owner)
{
	CSetting setting;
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
			if (item.Checked)
			{
				w = gtk_check_menu_item_new_with_mnemonic(gtkLabel(item.Text).c_str());
				gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
			}
			else
				w = gtk_menu_item_new_with_mnemonic(gtkLabel(item.Text).c_str());
			g_signal_connect_data(w, "activate", G_CALLBACK(onMenuCommand), new CMenuLink{menu, owner, item.Id}, freeLink,
								  GConnectFlags(0));
			screen().MenuWidgets[{menu, item.Id}] = w;
		}
		gtk_widget_set_sensitive(w, !item.Grayed);
		gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
		gtk_widget_show(w);
	}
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
			const std::string label = tip.empty() ? std::to_string(id) : tip;
			if (style & TBBS_CHECKBOX)
				item = gtk_toggle_tool_button_new();
			else
				item = gtk_tool_button_new(nullptr, nullptr);
			gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), label.c_str());
			gtk_tool_item_set_tooltip_text(item, tip.c_str());
			g_object_set_data(G_OBJECT(item), "vyx-index", GINT_TO_POINTER(i));
			g_signal_connect(item, "clicked", G_CALLBACK(onToolClicked), barWindow);
		}
		gtk_toolbar_insert(GTK_TOOLBAR(top.ToolBar), item, -1);
		top.Buttons.push_back(GTK_WIDGET(item));
	}
}

void syncToolBar(CTopView& top)
{
	auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(top.ToolBarWindow));
	if (!bar)
		return;
	CSetting setting;
	for (int i = 0; i < bar->GetCount() && size_t(i) < top.Buttons.size(); ++i)
	{
		GtkWidget* w = top.Buttons[size_t(i)];
		if (GTK_IS_SEPARATOR_TOOL_ITEM(w))
			continue;
		gtk_widget_set_sensitive(w, bar->IsButtonEnabled(i));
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
	XReparentWindow(x, ::Window(native), GDK_WINDOW_XID(area), 0, 0);
	XMapWindow(x, ::Window(native));
	XFlush(x);
	top.EmbeddedX = native;
}

bool isFrame(HWND hwnd)
{
	return dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(hwnd)) != nullptr;
}

void buildFrame(CTopView& top, HWND frame)
{
	GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
	gtk_container_add(GTK_CONTAINER(top.Shell), box);
	top.Menu = GetMenu(frame);
	if (top.Menu)
	{
		top.MenuBar = gtk_menu_bar_new();
		fillMenu(top.MenuBar, top.Menu, frame);
		gtk_box_pack_start(GTK_BOX(box), top.MenuBar, FALSE, FALSE, 0);
	}
	auto* frameWnd = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(frame));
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
	CView* view = frameWnd ? frameWnd->GetActiveView() : nullptr;
	top.ViewWindow = view ? view->m_hWnd : nullptr;
	top.View = gtk_drawing_area_new();
	RECT client{};
	if (top.ViewWindow)
		GetClientRect(top.ViewWindow, &client);
	gtk_widget_set_size_request(top.View, std::max<int>(1, client.right - client.left),
								std::max<int>(1, client.bottom - client.top));
	gtk_box_pack_start(GTK_BOX(box), top.View, TRUE, TRUE, 0);
	g_signal_connect(top.View, "size-allocate", G_CALLBACK(onViewSize), frame);
	top.Line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
	gtk_box_pack_end(GTK_BOX(box), top.Line, FALSE, FALSE, 0);
	if (top.ViewWindow)
		screen().Widgets[top.ViewWindow] = top.View;
	if (top.ToolBarWindow)
		screen().Widgets[top.ToolBarWindow] = top.ToolBar;
	if (top.StatusWindow)
		screen().Widgets[top.StatusWindow] = top.Line;
}

// Dialog controls ------------------------------------------------------------------------------

GtkWidget* makeControl(HWND hwnd, const CWindowState& s, CControlView& cv)
{
	const DWORD type = s.Style & BS_TYPEMASK;
	GtkWidget* w = nullptr;
	if (s.Kind == KindButton || s.Kind == KindCustButton)
	{
		if (s.Kind == KindButton && type == BS_GROUPBOX)
			w = gtk_frame_new(s.Text.c_str());
		else if (s.Kind == KindButton && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
										  type == BS_AUTO3STATE))
			w = gtk_check_button_new_with_mnemonic(gtkLabel(s.Text).c_str());
		else if (s.Kind == KindButton && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON))
			// Each radio button on its own: the model keeps the group's checks.
			w = gtk_check_button_new_with_mnemonic(gtkLabel(s.Text).c_str());
		else
			w = gtk_button_new_with_mnemonic(gtkLabel(s.Text).c_str());
		if (!GTK_IS_FRAME(w))
			g_signal_connect(w, "clicked", G_CALLBACK(onButtonClicked), hwnd);
	}
	else if (s.Kind == KindEdit || s.Kind == KindCustEdit)
	{
		w = gtk_entry_new();
		g_signal_connect(w, "changed", G_CALLBACK(onEntryChanged), hwnd);
	}
	else if (s.Kind == KindStatic)
	{
		w = gtk_label_new(s.Text.c_str());
		gtk_label_set_xalign(GTK_LABEL(w), 0.f);
	}
	else if (s.Kind == KindComboBox)
	{
		w = gtk_combo_box_text_new();
		g_signal_connect(w, "changed", G_CALLBACK(onComboChanged), hwnd);
	}
	else if (s.Kind == KindListBox || s.Kind == KindTree)
	{
		GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
		GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
		g_object_unref(store);
		gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
		gtk_tree_view_append_column(GTK_TREE_VIEW(tree),
									gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr));
		g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), "changed", G_CALLBACK(onListChanged), hwnd);
		w = gtk_scrolled_window_new(nullptr, nullptr);
		gtk_container_add(GTK_CONTAINER(w), tree);
		gtk_widget_show(tree);
		cv.Inner = tree;
	}
	else if (s.Kind == KindTrackbar || s.Kind == KindScrollBar)
	{
		const bool vertical = s.Kind == KindTrackbar ? (s.Style & TBS_VERT) != 0
													: s.Rect.bottom - s.Rect.top > s.Rect.right - s.Rect.left;
		GtkOrientation o = vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
		w = s.Kind == KindTrackbar ? gtk_scale_new_with_range(o, 0, 100, 1) : gtk_scrollbar_new(o, nullptr);
		if (GTK_IS_SCALE(w))
			gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
		g_signal_connect(w, "value-changed", G_CALLBACK(onScaleChanged), hwnd);
	}
	else if (s.Kind == KindProgress)
		w = gtk_progress_bar_new();
	else if (s.Kind == KindSpinner || s.Kind == KindUpDown)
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
		w = gtk_notebook_new();
		g_signal_connect(w, "switch-page", G_CALLBACK(onTabSwitched), hwnd);
	}
	else
		// Owner-drawn and custom windows: an area of their place.
		w = gtk_drawing_area_new();
	cv.Kind = s.Kind;
	cv.Widget = w;
	if (!cv.Inner)
		cv.Inner = w;
	return w;
}

void syncItems(CControlView& cv, const CWindowState& s)
{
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
		if (s.CurSel >= 0 && size_t(s.CurSel) < s.Items.size())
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
		if (s.CurSel >= 0 && s.CurSel < gtk_notebook_get_n_pages(book) && gtk_notebook_get_current_page(book) != s.CurSel)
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
		gtk_widget_set_size_request(w, std::max<int>(1, s.Rect.right - s.Rect.left), std::max<int>(1, s.Rect.bottom - s.Rect.top));
	if (fresh || s.Text != cv.Shown.Text)
	{
		if (GTK_IS_ENTRY(w))
		{
			if (s.Text != gtk_entry_get_text(GTK_ENTRY(w)))
				gtk_entry_set_text(GTK_ENTRY(w), s.Text.c_str());
		}
		else if (GTK_IS_LABEL(w))
			gtk_label_set_text(GTK_LABEL(w), s.Text.c_str());
		else if (GTK_IS_FRAME(w))
			gtk_frame_set_label(GTK_FRAME(w), s.Text.c_str());
		else if (GTK_IS_BUTTON(w))
			gtk_button_set_label(GTK_BUTTON(w), gtkLabel(s.Text).c_str());
	}
	if (GTK_IS_TOGGLE_BUTTON(w))
	{
		const bool custom = cv.Kind == KindCustButton;
		const gboolean on = (custom ? s.Checked : s.Check == BST_CHECKED) ? TRUE : FALSE;
		if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) != on)
			gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
		gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(w), s.Check == BST_INDETERMINATE);
	}
	if (GTK_IS_RANGE(w))
	{
		if (fresh || s.RangeMin != cv.Shown.RangeMin || s.RangeMax != cv.Shown.RangeMax)
			gtk_range_set_range(GTK_RANGE(w), s.RangeMin, std::max(s.RangeMin + 1, s.RangeMax));
		if (int(gtk_range_get_value(GTK_RANGE(w))) != s.Pos)
			gtk_range_set_value(GTK_RANGE(w), s.Pos);
	}
	if (GTK_IS_PROGRESS_BAR(w))
	{
		const double span = s.RangeMax - s.RangeMin;
		gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), span > 0 ? double(s.Pos - s.RangeMin) / span : 0.0);
	}
	if (GTK_IS_SPIN_BUTTON(w))
	{
		const double value = cv.Kind == KindUpDown ? double(s.Pos) : double(s.FloatValue);
		if (cv.Kind == KindUpDown && (fresh || s.RangeMin != cv.Shown.RangeMin || s.RangeMax != cv.Shown.RangeMax))
			gtk_spin_button_set_range(GTK_SPIN_BUTTON(w), std::min(s.RangeMin, s.RangeMax), std::max(s.RangeMin, s.RangeMax));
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
	if (fresh || s.Enabled != cv.Shown.Enabled)
		gtk_widget_set_sensitive(w, s.Enabled);
	if (fresh || s.Visible != cv.Shown.Visible)
		gtk_widget_set_visible(w, s.Visible);
	cv.Shown = s;
	cv.Fresh = false;
}

// The controls of a dialog (and of the dialogs and pages inside it), at their places within it.
void syncControls(CTopView& top, HWND parent, POINT origin, std::set<HWND>& seen)
{
	for (HWND child : state(parent).Children)
	{
		const CWindowState s = state(child);
		if (!s.Alive)
			continue;
		if (s.Kind == KindDialog)
		{
			// A page or a dialog inside: its controls placed from its own corner.
			if (s.Visible)
				syncControls(top, child, POINT{origin.x + s.Rect.left, origin.y + s.Rect.top}, seen);
			continue;
		}
		seen.insert(child);
		CControlView& cv = top.Controls[child];
		if (!cv.Widget)
		{
			gtk_fixed_put(GTK_FIXED(top.Fixed), makeControl(child, s, cv), 0, 0);
			screen().Widgets[child] = cv.Widget;
		}
		CWindowState placed = s;
		placed.Rect.left += origin.x;
		placed.Rect.right += origin.x;
		placed.Rect.top += origin.y;
		placed.Rect.bottom += origin.y;
		syncControl(cv, placed, top.Fixed);
	}
}

void syncTop(HWND hwnd, CTopView& top, const CWindowState& s)
{
	if (s.Text != top.Title)
	{
		gtk_window_set_title(GTK_WINDOW(top.Shell), s.Text.c_str());
		top.Title = s.Text;
	}
	if (top.Fixed)
	{
		std::set<HWND> seen;
		syncControls(top, hwnd, POINT{0, 0}, seen);
		for (auto it = top.Controls.begin(); it != top.Controls.end();)
			if (!seen.count(it->first))
			{
				screen().Widgets.erase(it->first);
				gtk_widget_destroy(it->second.Widget);
				it = top.Controls.erase(it);
			}
			else
				++it;
		return;
	}
	if (top.MenuBar && GetMenu(hwnd) != top.Menu)
	{
		top.Menu = GetMenu(hwnd);
		fillMenu(top.MenuBar, top.Menu, hwnd);
	}
	if (top.ToolBar)
		syncToolBar(top);
	if (top.StatusWindow)
		syncStatus(top);
	embedView(top);
}

void dropTop(HWND hwnd)
{
	auto& tops = screen().Tops;
	auto it = tops.find(hwnd);
	if (it == tops.end())
		return;
	for (auto w = screen().Widgets.begin(); w != screen().Widgets.end();)
		w = w->first == hwnd || rootOf(w->first) == hwnd || !IsWindow(w->first) ? screen().Widgets.erase(w) : std::next(w);
	for (auto m = screen().MenuWidgets.begin(); m != screen().MenuWidgets.end();)
		m = !IsMenu(m->first.first) || m->first.first == it->second.Menu ? screen().MenuWidgets.erase(m) : std::next(m);
	if (it->second.EmbeddedX)
	{
		// The driver's window back to the root, so that it outlives the GTK one.
		GdkWindow* area = gtk_widget_get_window(it->second.View);
		if (area && GDK_IS_X11_WINDOW(area) && nativeHandle(it->second.ViewWindow))
		{
			::Display* x = GDK_WINDOW_XDISPLAY(area);
			XReparentWindow(x, ::Window(it->second.EmbeddedX), DefaultRootWindow(x), 0, 0);
			XFlush(x);
		}
	}
	gtk_widget_destroy(it->second.Shell);
	tops.erase(it);
}

void syncAll()
{
	std::set<HWND> live;
	for (HWND hwnd : topLevelWindows())
	{
		const CWindowState s = state(hwnd);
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
			if (isFrame(hwnd))
				buildFrame(top, hwnd);
			else
			{
				top.Fixed = gtk_fixed_new();
				gtk_container_add(GTK_CONTAINER(top.Shell), top.Fixed);
				RECT client{};
				GetClientRect(hwnd, &client);
				gtk_window_set_default_size(GTK_WINDOW(top.Shell), std::max<int>(1, client.right - client.left),
											std::max<int>(1, client.bottom - client.top));
				gtk_window_set_resizable(GTK_WINDOW(top.Shell), FALSE);
			}
			syncTop(hwnd, top, s);
			gtk_widget_show_all(top.Shell);
			// Hidden controls were shown by show_all: back to the model's.
			for (auto& [control, cv] : top.Controls)
				gtk_widget_set_visible(cv.Widget, cv.Shown.Visible);
			it = tops.find(hwnd);
		}
		syncTop(hwnd, it->second, s);
	}
	std::vector<HWND> gone;
	for (auto& [hwnd, top] : screen().Tops)
		if (!live.count(hwnd))
			gone.push_back(hwnd);
	for (HWND hwnd : gone)
		dropTop(hwnd);
}

void pumpHook()
{
	pumpScreen();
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
			case VXWIN::MbIconError: type = GTK_MESSAGE_ERROR; break;
			case VXWIN::MbIconQuestion: type = GTK_MESSAGE_QUESTION; break;
			case VXWIN::MbIconWarning: type = GTK_MESSAGE_WARNING; break;
			case VXWIN::MbIconInformation: type = GTK_MESSAGE_INFO; break;
			default: break;
		}
		GtkWindow* owner = nullptr;
		auto top = screen().Widgets.find(rootOf(static_cast<HWND>(call.Owner)));
		if (call.Owner && top != screen().Widgets.end() && GTK_IS_WINDOW(top->second))
			owner = GTK_WINDOW(top->second);
		GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", call.Text.c_str());
		gtk_window_set_title(GTK_WINDOW(box), call.Caption.c_str());
		static const std::map<VXWIN::sint32, const char*> names = {
			{VXWIN::IdOk, "_OK"},	  {VXWIN::IdCancel, "_Cancel"}, {VXWIN::IdAbort, "_Abort"}, {VXWIN::IdRetry, "_Retry"},
			{VXWIN::IdIgnore, "_Ignore"}, {VXWIN::IdYes, "_Yes"},	{VXWIN::IdNo, "_No"}};
		const std::vector<VXWIN::sint32> buttons = VXWIN::messageBoxButtons(call.Type);
		for (VXWIN::sint32 b : buttons)
			gtk_dialog_add_button(GTK_DIALOG(box), names.at(b), b);
		gtk_dialog_set_default_response(GTK_DIALOG(box), VXWIN::messageBoxDefaultAnswer(call.Type));
		const gint answer = gtk_dialog_run(GTK_DIALOG(box));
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

// File dialogs as GTK file choosers with the dialog's filters, folder and name.
bool chooseFile(const CFileDialogCall& call, std::optional<std::string>& answer)
{
	GtkWindow* owner = nullptr;
	auto top = screen().Widgets.find(rootOf(call.Owner));
	if (call.Owner && top != screen().Widgets.end() && GTK_IS_WINDOW(top->second))
		owner = GTK_WINDOW(top->second);
	const char* title = call.Title.empty() ? (call.Save ? "Save" : "Open") : call.Title.c_str();
	GtkWidget* chooser = gtk_file_chooser_dialog_new(title, owner, call.Save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
													 "_Cancel", GTK_RESPONSE_CANCEL, call.Save ? "_Save" : "_Open",
													 GTK_RESPONSE_ACCEPT, nullptr);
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
	if (!call.InitialDir.empty())
		gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), call.InitialDir.c_str());
	if (call.Save && !call.InitialFile.empty())
		gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), call.InitialFile.c_str());
	if (call.Save)
		gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), (call.Flags & OFN_OVERWRITEPROMPT) != 0);
	answer.reset();
	if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
		if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)))
		{
			answer = std::string(name);
			g_free(name);
		}
	gtk_widget_destroy(chooser);
	return true;
}

} // namespace

bool openScreen()
{
	CScreen& s = screen();
	if (s.Open)
		return true;
	if (!gtk_init_check(nullptr, nullptr))
		return false;
	if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
		return false;
	s.Open = true;
	screenHooks().Pump = &pumpHook;
	screenHooks().ChooseFile = &chooseFile;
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
	screenHooks().Pump = nullptr;
	screenHooks().ChooseFile = nullptr;
	if (BoxesInstalled)
	{
		VXWIN::IMessageBoxHandler* now = VXWIN::setMessageBoxHandler(BoxesBefore);
		if (now != &ScreenBoxes)
			VXWIN::setMessageBoxHandler(now);
		BoxesInstalled = false;
	}
	while (gtk_events_pending())
		gtk_main_iteration_do(FALSE);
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
	--s.Depth;
}

void* screenWidget(HWND hwnd)
{
	auto it = screen().Widgets.find(hwnd);
	return it == screen().Widgets.end() ? nullptr : it->second;
}

} // namespace VXUI
