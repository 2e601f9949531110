#include "output_file.h"

#include <cerrno>
#include <cstring>

#include "vyx/misc/debug.h"

bool openExportFile(VXMISC::COFile& output, const std::string& path)
{
	if (path.empty())
	{
		vxwarning("Cannot write '': no file name given");
		errno = ENOENT;
		return false;
	}
	if (output.open(path, false, false, true))
		return true;
	const int err = errno;
	vxwarning("Cannot write '%s': %s", path.c_str(), std::strerror(err));
	errno = err;
	return false;
}
