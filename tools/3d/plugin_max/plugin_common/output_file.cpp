#include "output_file.h"

#include <cerrno>

#include "host/scene_file.h"
#include "vyx/misc/debug.h"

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
		vxwarning("Cannot write '': no file name given");
		errno = ENOENT;
		return false;
	}
	if (refuseSceneSource(path))
		return false;
	if (output.open(path, false, false, true))
		return true;
	const int err = errno;
	vxwarning("Cannot write '%s': %s", path.c_str(), UnwritableFileCause(path, err).c_str());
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
		vxwarning("Cannot write '%s': %s", e.Filename.c_str(),
		          UnwritableFileCause(e.Filename, e.Error ? e.Error : EIO).c_str());
		return true;
	}
	catch (...)
	{
	}
	return false;
}
