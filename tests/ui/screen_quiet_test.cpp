// A windowed run of the screen face says nothing on standard error: no toolkit warning when the
// session has no bus (its settings then stay in memory), none from the file chooser's location
// field (a name typed through folders too) or the colour chooser. The run is this program again, in a process of its
// own whose environment has no settings store chosen and no bus, as a plain windowed session here has. Skipped without
// a display.
#include "ui_fixture.h"

#if VYX_UI_SCREEN
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if VYX_UI_XTEST
#include <gdk/gdkx.h>

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

#include "win/message_box.h"

extern char** environ;

using namespace UITEST;
using namespace VXUI;
namespace fs = std::filesystem;

namespace
{
// Set in the run's own process: the folder it works in.
const char* const RunVariable = "VYX_SCREEN_QUIET_RUN";

#if VYX_UI_XTEST
// Keys typed through the X server's test extension, on a connection of their own, one every
// tenth of a second as a person types (the server waits before each); Shift held for a symbol
// that is not its key's first. Done once the server has sent them all.
class CKeys
{
public:
	CKeys() : X(XOpenDisplay(nullptr)) {}
	~CKeys()
	{
		if (Typing.joinable())
			Typing.join();
		if (X)
			XCloseDisplay(X);
	}
	bool ready() const { return X != nullptr; }
	// The pointer there, before the keys typed next.
	void moveTo(int x, int y)
	{
		if (Typing.joinable())
			Typing.join();
		XTestFakeMotionEvent(X, -1, x, y, 0);
		XFlush(X);
	}
	void type(std::vector<std::pair<KeySym, bool>> keys)
	{
		if (Typing.joinable())
			Typing.join();
		Done = false;
		Typing = std::thread(
		    [this, keys = std::move(keys)]
		    {
			    const KeyCode control = XKeysymToKeycode(X, XK_Control_L), shift = XKeysymToKeycode(X, XK_Shift_L);
			    for (const auto& [symbol, withControl] : keys)
			    {
				    const KeyCode code = XKeysymToKeycode(X, symbol);
				    const KeyCode held = withControl                                   ? control
				                         : XkbKeycodeToKeysym(X, code, 0, 0) != symbol ? shift
				                                                                       : 0;
				    if (held)
					    XTestFakeKeyEvent(X, held, True, 50);
				    XTestFakeKeyEvent(X, code, True, held ? 0 : 50);
				    XTestFakeKeyEvent(X, code, False, 30);
				    if (held)
					    XTestFakeKeyEvent(X, held, False, 0);
			    }
			    XSync(X, False);
			    Done = true;
		    });
	}
	bool done() const { return Done; }

private:
	::Display* X;
	std::thread Typing;
	std::atomic<bool> Done{true};
};

GtkWidget* shownTop(GType type)
{
	GList* tops = gtk_window_list_toplevels();
	GtkWidget* found = nullptr;
	for (GList* l = tops; l && !found; l = l->next)
		if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
			found = GTK_WIDGET(l->data);
	g_list_free(tops);
	return found;
}

// A file's name typed in the file chooser's location field as a person does: Ctrl+L and the name,
// then a look at the field once the keys are in. Return on the name (again where the first only
// closed its list of matches); a name that came out otherwise (a key the server repeated while it
// was slow, one lost) is typed again, never taken: the toolkit may open a name that names no file.
// A chooser that takes no name in a few tries is cancelled, so that the run fails instead of waiting.
struct CLocationTyping
{
	explicit CLocationTyping(std::string name) : Name(std::move(name)) {}
	std::string Name;
	CKeys Keys;
	bool Shown = false;
	int Tries = 0;
	bool InQueue = true; // the keys typed last are in the toolkit's queue
	int Still = 0;       // looks since then, the field unchanged
	std::string Seen;
	std::string Failure;
	static constexpr int MostTries = 6;

	static gboolean tick(gpointer data) { return static_cast<CLocationTyping*>(data)->look(); }
	gboolean look()
	{
		GtkWidget* chooser = shownTop(GTK_TYPE_FILE_CHOOSER_DIALOG);
		// Keys sent before it shows on the server go to the window under the pointer, not to it.
		if (!chooser || (gdk_window_get_state(gtk_widget_get_window(chooser)) & GDK_WINDOW_STATE_WITHDRAWN))
			return Shown ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
		if (!Shown)
		{
			Shown = true;
			int ox = 0, oy = 0;
			gdk_window_get_origin(gtk_widget_get_window(chooser), &ox, &oy);
			Keys.moveTo(ox + 20, oy + 20);
		}
		GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser));
		const bool inField = focus && GTK_IS_ENTRY(focus) && !GTK_IS_SEARCH_ENTRY(focus);
		const std::string text = inField ? gtk_entry_get_text(GTK_ENTRY(focus)) : "";
		// Once the server has sent the keys, a round trip of the toolkit's own brings them all
		// in; the field is looked at when the toolkit has taken them.
		if (Keys.done() && !InQueue)
		{
			XSync(gdk_x11_display_get_xdisplay(gdk_display_get_default()), False);
			InQueue = true;
		}
		if (!InQueue || gdk_events_pending() || text != Seen || (Tries > 0 && ++Still < 3))
		{
			if (text != Seen)
				Still = 0;
			Seen = text;
			return G_SOURCE_CONTINUE;
		}
		Still = 0;
		if (Tries == MostTries)
		{
			Failure = "the chooser took no name; its location field shows \"" + text + "\"";
			gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
			return G_SOURCE_REMOVE;
		}
		++Tries;
		std::vector<std::pair<KeySym, bool>> keys;
		if (inField && text == Name)
			keys.push_back({XK_Return, false});
		else
		{
			// Ctrl+L shows the field, or hides it where it has the keys: there, it is emptied.
			if (inField)
				gtk_entry_set_text(GTK_ENTRY(focus), "");
			else
				keys.push_back({XK_l, true});
			// A printable character's key symbol is its code.
			for (char c : Name)
				keys.push_back({KeySym(static_cast<unsigned char>(c)), false});
		}
		Keys.type(std::move(keys));
		InQueue = false;
		return G_SOURCE_CONTINUE;
	}
};

// Once the colour chooser shows: a colour picked and the dialog accepted.
gboolean pickColour(gpointer)
{
	GtkWidget* chooser = shownTop(GTK_TYPE_COLOR_CHOOSER_DIALOG);
	if (!chooser)
		return G_SOURCE_CONTINUE;
	const GdkRGBA colour{0.2, 0.4, 0.6, 1.0};
	gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &colour);
	gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_OK);
	return G_SOURCE_REMOVE;
}
#endif

// What a GLib message line on standard error looks like: "(program:pid): Domain-LEVEL **: ...".
bool isToolkitWarning(const std::string& line)
{
	for (const char* level : {"-WARNING **", "-CRITICAL **", "-ERROR **"})
		if (line.find(level) != std::string::npos)
			return true;
	return false;
}

std::string readText(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}
} // namespace

// The run itself, in its own process only.
TEST_F(UiTest, ScreenRunInItsOwnProcess)
{
	const char* folder = std::getenv(RunVariable);
	if (!folder)
		GTEST_SKIP() << "the run of QuietScreen.ARunSaysNothingOnStandardError";
#if VYX_UI_XTEST
	ASSERT_TRUE(openScreen());
	VXWIN::IMessageBoxHandler* boxes = VXWIN::setMessageBoxHandler(nullptr);
	HWND dlg = CreateDialogParamA(Module, MAKEINTRESOURCE(ControlsDialog), nullptr, CALLBACK_recording, 0);
	ShowWindow(dlg, SW_SHOW);
	pumpScreen();

	// No folder given: the chooser opens in the working folder.
	// A name in it, then a whole path from the root through folders of a common start: the
	// folder the field completes in changes as the typing goes on.
	fs::create_directories("deep/tree");
	fs::create_directories("deep/tree-top/out");
	const std::string whole = (fs::current_path() / "deep/tree-top/out/g.shape").string();
	for (const std::string& name : {std::string("f.shape"), whole})
	{
		SCOPED_TRACE(name);
		const fs::path file = fs::current_path() / name;
		std::ofstream(file) << "shape";
		CLocationTyping typing(name);
		ASSERT_TRUE(typing.Keys.ready());
		const guint source = g_timeout_add(100, &CLocationTyping::tick, &typing);
		char buffer[4096] = "";
		OPENFILENAMEA ofn{};
		ofn.lStructSize = sizeof(ofn);
		ofn.hwndOwner = dlg;
		ofn.lpstrFilter = "Shapes\0*.shape\0All files\0*.*\0";
		ofn.lpstrFile = buffer;
		ofn.nMaxFile = sizeof(buffer);
		EXPECT_TRUE(GetOpenFileNameA(&ofn));
		EXPECT_EQ(fs::path(buffer), file);
		EXPECT_EQ(typing.Failure, "");
		for (int i = 0; i < 30; ++i)
		{
			pumpScreen();
			g_usleep(10000);
		}
		if (g_main_context_find_source_by_id(nullptr, source))
			g_source_remove(source);
	}

	g_timeout_add(100, &pickColour, nullptr);
	CHOOSECOLORA cc{};
	COLORREF custom[16] = {};
	cc.lStructSize = sizeof(cc);
	cc.hwndOwner = dlg;
	cc.lpCustColors = custom;
	cc.Flags = CC_FULLOPEN | CC_ANYCOLOR;
	EXPECT_TRUE(ChooseColorA(&cc));

	DestroyWindow(dlg);
	pumpScreen();
	VXWIN::setMessageBoxHandler(boxes);
	closeScreen();
#else
	GTEST_SKIP() << "the X server's test extension is not built in";
#endif
}

TEST(QuietScreen, ARunSaysNothingOnStandardError)
{
	const char* display = std::getenv("DISPLAY");
	if (!display || !*display)
		GTEST_SKIP() << "no display";
#if !VYX_UI_XTEST
	GTEST_SKIP() << "the X server's test extension is not built in";
#endif
	const fs::path dir = fs::current_path() / "quiet_run";
	fs::create_directories(dir);
	// The session's own environment, without a chosen settings store or a bus; its files in the
	// test's folder.
	std::vector<std::string> env;
	for (char** e = environ; *e; ++e)
	{
		const std::string entry = *e;
		bool kept = true;
		for (const char* name :
		     {"GSETTINGS_BACKEND=", "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=", "HOME=", "XDG_CONFIG_HOME=",
		      "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_STATE_HOME=", "ASAN_OPTIONS=", "GTEST_"})
			kept = kept && entry.rfind(name, 0) != 0;
		if (kept)
			env.push_back(entry);
	}
	for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
		env.push_back(std::string(name) + "=" + (dir / name).string());
	env.push_back(std::string(RunVariable) + "=" + dir.string());
	const char* asan = std::getenv("ASAN_OPTIONS");
	env.push_back("ASAN_OPTIONS=" + std::string(asan ? asan + std::string(":") : "") + "detect_leaks=0");

	std::vector<std::string> args = {fs::read_symlink("/proc/self/exe").string(),
	                                 "--gtest_filter=UiTest.ScreenRunInItsOwnProcess"};
	std::vector<char*> argv, envp;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	for (std::string& e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);
	const fs::path out = dir / "run.out", err = dir / "run.err";
	posix_spawn_file_actions_t fa;
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = -1;
	ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
	posix_spawn_file_actions_destroy(&fa);
	int status = -1;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (::waitpid(pid, &status, WNOHANG) == 0)
	{
		if (std::chrono::steady_clock::now() > end)
		{
			::kill(pid, SIGKILL);
			::waitpid(pid, &status, 0);
			FAIL() << "the run did not end: " << readText(out);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	const std::string printed = readText(out);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed << readText(err);
	ASSERT_NE(printed.find("[  PASSED  ] 1 test"), std::string::npos) << printed;
	std::istringstream lines(readText(err));
	std::string line;
	int warnings = 0;
	while (std::getline(lines, line))
		if (isToolkitWarning(line) && ++warnings <= 5)
			ADD_FAILURE() << "standard error: " << line;
	EXPECT_EQ(warnings, 0);
}

// In every test program, a warning or a critical of the toolkit's libraries fails the test that
// logged it, whatever its domain; a plain message does not.
TEST(QuietScreen, AToolkitWarningFailsTheTest)
{
	EXPECT_NONFATAL_FAILURE(g_log("Gtk", G_LOG_LEVEL_CRITICAL, "a critical of the test"),
	                        "toolkit critical (Gtk): a critical of the test");
	EXPECT_NONFATAL_FAILURE(g_log("GLib-GObject", G_LOG_LEVEL_WARNING, "a warning of the test"),
	                        "toolkit warning (GLib-GObject): a warning of the test");
	EXPECT_NONFATAL_FAILURE(g_warning("no domain's"), "toolkit warning");
	g_log("Gtk", G_LOG_LEVEL_MESSAGE, "a message of the test, no failure");
}

#endif
