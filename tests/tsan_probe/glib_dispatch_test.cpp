// Faults of our own that run under glib's dispatch and gobject's signal emission, as the screen
// face's handlers do: the thread sanitizer must report each with our frames, whatever it leaves
// out of those libraries' own calls. scripts/tsan runs this probe and fails when a report is
// missing (a race naming bumpShared, a lock-order inversion naming lockUnderEmission). Built by
// the tsan preset only.
#include <gtest/gtest.h>

#include <glib-object.h>

#include <mutex>
#include <thread>

namespace
{
int Shared = 0;

__attribute__((noinline)) void bumpShared()
{
	++Shared;
}

gboolean onIdle(gpointer loop)
{
	bumpShared();
	g_main_loop_quit(static_cast<GMainLoop*>(loop));
	return G_SOURCE_REMOVE;
}

// The window model's recursive lock and a lock of a handler's own.
std::recursive_mutex Model;
std::mutex Own;

// A signal handler that takes the model's lock inside its own, the other order from the caller's.
__attribute__((noinline)) void lockUnderEmission(GObject*, gpointer)
{
	std::lock_guard<std::mutex> own(Own);
	std::lock_guard<std::recursive_mutex> model(Model);
}

// A type of one signal, "probe", whose handlers gobject's emission runs.
GType probeType()
{
	static const GType type = []
	{
		const GType t = g_type_register_static_simple(G_TYPE_OBJECT, "VyxTsanProbe", sizeof(GObjectClass), nullptr,
		                                              sizeof(GObject), nullptr, GTypeFlags(0));
		g_signal_new("probe", t, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
		return t;
	}();
	return type;
}
} // namespace

TEST(TsanProbe, ARaceUnderGlibsDispatchIsReported)
{
	GMainContext* context = g_main_context_new();
	GMainLoop* loop = g_main_loop_new(context, FALSE);
	std::thread dispatcher(
	    [&]
	    {
		    g_main_context_push_thread_default(context);
		    GSource* idle = g_idle_source_new();
		    g_source_set_callback(idle, onIdle, loop, nullptr);
		    g_source_attach(idle, context);
		    g_source_unref(idle);
		    g_main_loop_run(loop);
		    g_main_context_pop_thread_default(context);
	    });
	bumpShared(); // unordered with the idle callback's
	dispatcher.join();
	g_main_loop_unref(loop);
	g_main_context_unref(context);
	EXPECT_EQ(Shared, 2);
	Shared = 0;
}

TEST(TsanProbe, ALockOrderInversionUnderASignalIsReported)
{
	GObject* object = G_OBJECT(g_object_new(probeType(), nullptr));
	g_signal_connect(object, "probe", G_CALLBACK(lockUnderEmission), nullptr);
	{
		std::lock_guard<std::recursive_mutex> model(Model);
		std::lock_guard<std::mutex> own(Own);
	}
	g_signal_emit_by_name(object, "probe");
	g_object_unref(object);
	// Both locks are free again: the handler returned.
	EXPECT_TRUE(Own.try_lock());
	Own.unlock();
}
