// The host library's own copy of the engine keeps its own file-sync observer.
#include "host/scene_file.h"
#include "vyx/misc/file.h"

void SetHostFileSyncObserver(void (*observer)(const char* step, const std::string& path))
{
	VXMISC::CFile::setSyncObserver(observer);
}
