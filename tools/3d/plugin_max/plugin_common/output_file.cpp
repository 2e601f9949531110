/*
 * Opens export destinations and turns refusals and write errors into logged warnings that name the
 * cause. Where opening fails, errno carries the reason back to the caller.
 */
#include "output_file.h"

#include <cerrno>

#include "host/scene_file.h"
#include "vyx/misc/debug.h"
#include "vyx_3dsmax_shared.h"

void warnCannotWrite(const std::string& path, const std::string& cause)
{
	const std::string text = "Cannot write '" + path + "': " + cause;
	vxwarning("%s", text.c_str());
	// A log line keeps 254 characters and its line feed: a longer one would lose the cause.
	if (text.size() > 254)
		TellUserFailure(text);
}

bool refuseSceneSource(const std::string& path)
{
	const std::string source = SceneSourceCause(path);
	if (source.empty())
		return false;
	vxwarning("Cannot write '%s': %s", path.c_str(), source.c_str());
	errno = EEXIST;
	return true;
}

bool openExportFile(VXMISC::COFile& output, const std::string& path)
{
	if (path.empty())
	{
		warnCannotWrite("", "no file name given");
		errno = ENOENT;
		return false;
	}
	// Checked before opening, so a file the scene came from is not touched.
	if (refuseSceneSource(path))
		return false;
	if (output.open(path, false, false, true))
		return true;
	// Saved because building and logging the warning may change errno; it is restored for the
	// caller.
	const int err = errno;
	warnCannotWrite(path, UnwritableFileCause(path, err));
	errno = err;
	return false;
}

bool warnWriteFailure(const std::exception_ptr& error)
{
	try
	{
		if (error)
			std::rethrow_exception(error);
	}
	catch (const VXMISC::EWriteError& e)
	{
		// An exception without an error code is reported as a general I/O error.
		warnCannotWrite(e.Filename, UnwritableFileCause(e.Filename, e.Error ? e.Error : EIO));
		return true;
	}
	catch (...)
	{
	}
	return false;
}
