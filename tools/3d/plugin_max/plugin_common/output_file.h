// Output files of the plug-ins' exports.
#ifndef VX_PLUGIN_OUTPUT_FILE_H
#define VX_PLUGIN_OUTPUT_FILE_H

#include <exception>
#include <string>

#include "vyx/misc/file.h"

// The warning "Cannot write 'file': cause"; one longer than a log line keeps is handed whole to a
// batch host as the call's reason.
void warnCannotWrite(const std::string& path, const std::string& cause);
// True, with a warning naming the cause, when an export's destination is a file the scene was read
// from (the scene file loaded, the model imported), which it must not replace; errno is then EEXIST.
bool refuseSceneSource(const std::string& path);
// Opens an export's destination through the stream's temporary file; a warning names the cause
// when it cannot, and errno keeps it.
bool openExportFile(VXMISC::COFile& output, const std::string& path);

// A write the system refused (EWriteError): a warning "Cannot write 'file': cause" naming the file
// written; false, and nothing logged, for any other exception.
bool warnWriteFailure(const std::exception_ptr& error);

#endif
