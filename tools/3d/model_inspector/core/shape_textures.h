// The textures a shape names, as the viewer finds them: one rule for the viewer's line on a
// texture it draws grey and for the export's result line.
#ifndef VX_MI_SHAPE_TEXTURES_H
#define VX_MI_SHAPE_TEXTURES_H

#include <functional>
#include <string>
#include <vector>

namespace VX3D
{
class IShape;
class ITexture;
class CTileBank;
} // namespace VX3D

namespace VXMISC
{
class CBitmap;
}

namespace VXMI
{

// Called with each texture the shape draws and each file it reads (a texture set reads several), with
// whether it is of a material's first stage.
using TShapeTextureVisit = std::function<void(VX3D::ITexture& texture, const std::string& file, bool firstStage)>;
void forEachShapeTexture(const VX3D::IShape& shape, const TShapeTextureVisit& each);

// The texture files the shape draws, each once, in the order its materials (or a flare its
// sprites) name them, with every file of a texture set and of a cube's faces and each lightmap; into greyAsAlpha,
// when given, those of the first stage that load a grey picture as alpha.
std::vector<std::string> shapeTextureFiles(const VX3D::IShape& shape, std::vector<std::string>* greyAsAlpha = nullptr);

// The texture's file as the viewer finds it: beside the shape, else on the search paths, the
// name's letter case ignored; empty when it is found nowhere. The one lookup of the viewer's line
// on a texture it draws grey and of the export's result line.
std::string findShapeTexture(const std::string& texture, const std::string& shapePath);

// Why the viewer draws the texture grey, empty when it draws it: not found, not readable, or sides
// that are not powers of 2 on a driver that takes none (anySize false).
std::string greyTextureReason(const std::string& texture, const std::string& shapePath, bool anySize);
// The same for the picture file at path, found already; grey, when given, tells whether it holds
// one grey channel, and read, when given, receives the picture when it is drawn.
std::string greyPictureReason(const std::string& path, bool anySize, bool* grey = nullptr,
                              VXMISC::CBitmap* read = nullptr);

// The picture files the tiles of a bank name (diffuse, additive, alpha), each once, in tile order.
std::vector<std::string> tileTextureFiles(const VX3D::CTileBank& bank);

// The reason of a texture found nowhere.
extern const char* const TextureNotFound;

// The line that tells it: "<shape>: texture <name> <reason>: drawn grey".
std::string greyTextureLine(const std::string& shapePath, const std::string& texture, const std::string& reason);

// The line that tells a grey picture a shape takes as alpha, drawn white.
std::string greyAsAlphaTextureLine(const std::string& shapePath, const std::string& texture);

} // namespace VXMI

#endif
