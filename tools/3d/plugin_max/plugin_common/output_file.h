// Output files of the plug-ins' exports.
#ifndef VX_PLUGIN_OUTPUT_FILE_H
#define VX_PLUGIN_OUTPUT_FILE_H

#include <string>

#include "vyx/misc/file.h"

// True, with a warning naming the cause, when an export's destination is a file the scene was read
// from (the scene file loaded, the model imported), which it must not replace; errno is then EEXIST.
bool refuseSceneSource(const std::string& path);
// Opens an export's destination through the stream's temporary file; a warning names the cause
// when it cannot, and errno keeps it.
bool openExportFile(VXMISC::COFile& output, const std::string& path);

#endif
