// What the plug-in libraries share of their shell: the version line of their rollups.
#ifndef VX_PLUGIN_VERSION_H
#define VX_PLUGIN_VERSION_H

#include <string>

#include "ui/windows.h"

// "Version a.b.c.d" from the module's file version, or the step that failed to read it (noModule
// without a module).
std::string pluginVersionLine(HINSTANCE module, const char* noModule = "hInstance NULL");

#endif
