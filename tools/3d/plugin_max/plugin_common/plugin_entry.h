// What the small plug-in libraries share of their entry routine and string table.
#ifndef VX_PLUGIN_ENTRY_H
#define VX_PLUGIN_ENTRY_H

#include "ui/model.h"
#include "ui/windows.h"

// For a library without an engine context: a library context over the process-wide one, with the
// debug logs and the sheet table without sheets; a context of its own when there is no shared
// one. True when the library context was made by this call (its caller then logs its line).
bool attachPluginContext();
// The library's displayers and context go with it.
void detachPluginContext();
// The library's dialog templates, strings and version, registered under its name when it loads;
// each plug-in defines its own in <plugin>_resources.cpp.
VXUI::CModuleResources pluginResources();
// String id of the module in the buffer, or null when the module is unknown or has no such string.
const char* loadPluginString(HINSTANCE module, int id, char* buffer, int size);

#endif
