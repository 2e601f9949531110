// What an engine file holds, told by the tag it starts with, for messages that name a file given
// where another kind was wanted.
#ifndef VX3D_FILE_KIND_H
#define VX3D_FILE_KIND_H

#include <string>

namespace VX3D
{

// "a shape", "a skeleton", "an animation set", "an animation", "an instance group", "a landscape
// zone", "a far tile bank", "a tile bank", "a vegetable", "a LOD character" or "a skeleton weight
// template"; empty for a file of none of these, and for one that is no plain file (not opened).
std::string engineFileKind(const std::string& path);

// The bytes engineFileKind reads at most.
constexpr size_t EngineFileHeadSize = 32;

// The same told from a file's first bytes (up to EngineFileHeadSize of them).
std::string engineFileKindOfHead(const std::string& head);

} // namespace VX3D

#endif
