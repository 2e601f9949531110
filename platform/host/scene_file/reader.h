// Reading the scene from its records.
#ifndef VX_HOST_SCENE_FILE_READER_H
#define VX_HOST_SCENE_FILE_READER_H

#include <string>

#include "host/interface.h"

namespace SceneFile
{
// The scene of text, in place of the interface's or merged into it; throws a CParseError on
// damage, the scene as it was.
void readScene(Interface* ip, const std::string& text, bool merge);
} // namespace SceneFile

#endif
