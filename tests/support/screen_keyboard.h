// A GTK top-level told it has the keyboard, as the window system tells it.
#ifndef VX_TEST_SCREEN_KEYBOARD_H
#define VX_TEST_SCREEN_KEYBOARD_H

#include <gtk/gtk.h>

namespace VXTEST
{

// Without a window manager the keyboard is the window's under the pointer, which the server says
// at a time of its own: a key pressed in a window that is not told first finds it without the
// keyboard (a focused button then takes Tab back instead of passing it on).
inline void giveKeyboard(GtkWidget* shell)
{
	if (gtk_window_has_toplevel_focus(GTK_WINDOW(shell)))
		return;
	GdkDisplay* display = gdk_display_get_default();
	GdkEvent* in = gdk_event_new(GDK_FOCUS_CHANGE);
	in->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(shell)));
	in->focus_change.in = TRUE;
	gdk_event_set_device(in, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
	gtk_main_do_event(in);
	gdk_event_free(in);
}

} // namespace VXTEST

#endif
