// A virtual X server (Xvfb) of a test program's own.
#ifndef VX_TEST_VIRTUAL_DISPLAY_H
#define VX_TEST_VIRTUAL_DISPLAY_H

#include <string>
#include <sys/types.h>

namespace VXTEST
{

// An X server on a free display, ending with this program at the latest: its process, its display
// (":N") in display; 0 without one.
pid_t startVirtualDisplay(std::string& display, const char* screen = "1024x768x24");
// Asks the server to end, and kills it when it does not.
void stopVirtualDisplay(pid_t server);

} // namespace VXTEST

#endif
