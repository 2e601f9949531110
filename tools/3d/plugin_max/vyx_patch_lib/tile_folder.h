// The folder a tile bank's bitmaps are read from.
#ifndef VX_TILE_FOLDER_H
#define VX_TILE_FOLDER_H

#include <string>

namespace VX3D
{
class CTileBank;
}

// A bank names the folder of its bitmaps (its absolute path). When none of its bitmaps is there
// but one is beside the bank file, as in a tree copied or moved elsewhere, the bank's own folder
// becomes its path. A bank that names no folder is left as it is.
void resolveTileFolder(VX3D::CTileBank& bank, const std::string& bankFile);

#endif
