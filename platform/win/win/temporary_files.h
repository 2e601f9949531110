// Temporary files that go with the process when it is interrupted: each is recorded before it is
// made and forgotten once it is renamed or removed; SIGINT, SIGTERM, SIGPIPE, SIGHUP and SIGQUIT,
// and an end at once (endProcess), remove what is still recorded.
#ifndef VX_WIN_TEMPORARY_FILES_H
#define VX_WIN_TEMPORARY_FILES_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

// Records a path to remove if the process is interrupted; false when it cannot be kept (too long,
// or too many recorded at once): the file then stays behind an interrupted process.
VX_EXPORT bool recordTemporaryFile(const std::string& path);
// The path is no temporary any more (renamed, removed or never made).
VX_EXPORT void forgetTemporaryFile(const std::string& path);
// Makes a new empty file prefix + six letters or digits (prefix holds its folder), recorded, with
// the usual permissions; false, errno set and nothing recorded, when none can be made.
VX_EXPORT bool createTemporaryFile(const std::string& prefix, std::string& path);
// Removes every recorded file; safe in a signal handler.
VX_EXPORT void removeTemporaryFiles();
// From now on SIGINT, SIGTERM, SIGPIPE, SIGHUP and SIGQUIT remove the recorded files, then end
// the process as the signal does by default. A signal the process ignores stays ignored.
VX_EXPORT void removeTemporaryFilesOnSignals();

} // namespace VXWIN

#endif
