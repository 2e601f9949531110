#include "vyx/3d/texture_dlm.h"

namespace VX3D
{

// Stub until the dynamic lightmaps come: the atlas keeps its size only.
CTextureDLM::CTextureDLM(VXMISC::uint width, VXMISC::uint height) : _AtlasWidth(width), _AtlasHeight(height) {}

} // namespace VX3D
