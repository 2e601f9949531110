// What the plug-in libraries share of their shell: their module's file and the version line of
// their rollups.
#ifndef VX_PLUGIN_VERSION_H
#define VX_PLUGIN_VERSION_H

#include <string>

#include "ui/windows.h"

// The module's file, whole; empty when unknown or too long for the system's paths.
std::string moduleFileName(HINSTANCE module);

// "Version a.b.c.d" from the module's file version, or the step that failed to read it (noModule
// without a module).
std::string pluginVersionLine(HINSTANCE module, const char* noModule = "hInstance NULL");

#endif
