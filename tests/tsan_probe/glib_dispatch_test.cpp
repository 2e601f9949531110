// A race in our own code that runs under glib's dispatch, as the screen face's signal handlers
// do: the thread sanitizer must report it with our frames (scripts/tsan tsan_probe exits 1 and
// names bumpShared), whatever it leaves out of glib's own calls. Built by the tsan preset only.
#include <gtest/gtest.h>

#include <glib.h>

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
}
