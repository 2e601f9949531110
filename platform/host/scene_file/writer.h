// Writing the scene as records.
#ifndef VX_HOST_SCENE_FILE_WRITER_H
#define VX_HOST_SCENE_FILE_WRITER_H

#include <string>

#include "host/interface.h"

namespace SceneFile
{
// Throws std::runtime_error when a plug-in object fails to save its chunks.
std::string writeScene(Interface* ip);
} // namespace SceneFile

#endif
