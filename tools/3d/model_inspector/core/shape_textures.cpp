/*
 * Finds the picture files that shapes and tile banks name and tells why one cannot be drawn. A
 * walk over the shape's type, materials and nested textures hands each file name to a visitor,
 * from which shapeTextureFiles makes a list without repeats. A name is then looked up beside the
 * shape and on the search paths, and the file found is opened and loaded to test its format and
 * sides. Reasons travel as plain text, where an empty string means that the picture is drawn, and
 * the line functions at the end put them into messages.
 */
#include "shape_textures.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "vyx/3d/flare_shape.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/height_map_texture.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXMI
{

// Worded, like the other reasons, to follow the texture's name in greyTextureLine.
const char* const TextureNotFound = "not found on the search paths";

namespace
{
// Each file the texture reads: a file's, each of a set's (the viewer may select any), each of a
// cube's faces', each of a blend's sources', a height map texture's source's. The texture of a blend's
// or a height map texture's file is the one drawn, which makes it from the file.
void forEachFileOf(VX3D::ITexture* texture, bool firstStage, const TShapeTextureVisit& each,
                   VX3D::ITexture* drawn = nullptr)
{
	// A null texture fails each cast and is passed over, so callers hand in unused stages and
	// missing maps untested. The calls for cubes, blends, height maps and groups recurse, and
	// drawn, once set, is passed down unchanged: a file under a blend inside a cube is reported
	// with that blend.
	if (auto* file = dynamic_cast<VX3D::CTextureFile*>(texture))
		each(drawn ? *drawn : *file, file->getFileName(), firstStage);
	else if (auto* set = dynamic_cast<VX3D::CTextureMultiFile*>(texture))
		for (uint i = 0; i < set->getNumFileName(); ++i)
			each(drawn ? *drawn : *set, set->getFileName(i), firstStage);
	else if (auto* cube = dynamic_cast<VX3D::CTextureCube*>(texture))
		for (int face = 0; face < VX3D::CTextureCube::NumFaces; ++face)
			forEachFileOf(cube->getTexture(VX3D::CTextureCube::TFace(face)), false, each, drawn);
	else if (auto* blend = dynamic_cast<VX3D::CTextureBlend*>(texture))
		for (uint i = 0; i < 2; ++i)
			forEachFileOf(blend->getBlendTexture(i), false, each, drawn ? drawn : blend);
	else if (auto* bump = dynamic_cast<VX3D::IHeightMapTexture*>(texture))
		forEachFileOf(bump->getHeightMap(), false, each, drawn ? drawn : bump);
	else if (auto* group = dynamic_cast<VX3D::CTextureGrouped*>(texture))
	{
		// Sized before the call, as getTextures gets only a bare pointer to fill.
		std::vector<CSmartPtr<VX3D::ITexture>> textures(group->getNbTextures());
		group->getTextures(textures.data());
		for (const auto& t : textures)
			forEachFileOf(t.getPtr(), firstStage, each, drawn);
	}
}

void forEachFileOf(const VX3D::CMaterial& material, const TShapeTextureVisit& each)
{
	// Only stage 0 counts as the first stage, the one whose grey pictures shapeTextureFiles can
	// list.
	for (uint8 stage = 0; stage < VX3D::IDRV_MAT_MAXTEXTURES; ++stage)
		forEachFileOf(material.getTexture(stage), stage == 0, each);
	// A lit shape's lightmaps are files it draws too: one missing draws it grey, not lit.
	for (const VX3D::CMaterial::CLightMap& lightmap : material.getLightMaps())
		forEachFileOf(lightmap.Texture.getPtr(), false, each);
}
// Each texture a particle system's renderers may draw (a second stage's alternate too), of a copy
// read from its shape; none of one that does not read.
void forEachSystemTexture(const VX3D::CParticleSystemShape& shape, const TShapeTextureVisit& each)
{
	if (!shape.hasSystem())
		return;
	std::unique_ptr<VX3D::CParticleSystem> system;
	try
	{
		// The cast is needed because making a system is not a const operation on the shape. The
		// copy lives only for this walk.
		system.reset(const_cast<VX3D::CParticleSystemShape&>(shape).instantiateSystem(nullptr, true));
	}
	catch (const VXMISC::Exception&)
	{
		return;
	}
	for (uint32 p = 0; system && p < system->getNbProcess(); ++p)
		if (auto* located = dynamic_cast<VX3D::CPSLocated*>(system->getProcess(p)))
			for (uint32 b = 0; b < located->getNbBoundObjects(); ++b)
			{
				VX3D::CPSLocatedBindable* bound = located->getBoundObject(b);
				// The three tests are separate, not a chain, since one renderer can be of several
				// of these kinds. The same file may thus be visited twice; shapeTextureFiles drops
				// the repeat.
				if (auto* textured = dynamic_cast<VX3D::CPSTexturedParticle*>(bound))
				{
					forEachFileOf(textured->getTexture(), true, each);
					forEachFileOf(textured->getTextureGroup(), true, each);
				}
				if (auto* one = dynamic_cast<VX3D::CPSTexturedParticleNoAnim*>(bound))
					forEachFileOf(one->getTexture(), true, each);
				if (auto* second = dynamic_cast<VX3D::CPSMultiTexturedParticle*>(bound))
				{
					forEachFileOf(second->getTexture2(), false, each);
					forEachFileOf(second->getTexture2Alternate(), false, each);
				}
			}
}
} // namespace

void forEachShapeTexture(const VX3D::IShape& shape, const TShapeTextureVisit& each)
{
	// A shape of none of these types visits nothing. Flares and water pass false for the first
	// stage, so their pictures are not listed as grey taken for alpha; meshes and trails go
	// through their materials, where stage 0 passes true.
	if (const auto* mesh = dynamic_cast<const VX3D::CMeshBase*>(&shape))
		for (uint32 m = 0; m < mesh->getNbMaterial(); ++m)
			forEachFileOf(mesh->getMaterial(m), each);
	else if (const auto* flare = dynamic_cast<const VX3D::CFlareShape*>(&shape))
		for (uint i = 0; i < VX3D::CFlareShape::MaxFlareNum; ++i)
			forEachFileOf(flare->getTexture(i), false, each);
	else if (const auto* trail = dynamic_cast<const VX3D::CSegRemanenceShape*>(&shape))
		forEachFileOf(trail->getMaterial(), each);
	else if (const auto* water = dynamic_cast<const VX3D::CWaterShape*>(&shape))
	{
		for (uint k = 0; k < 2; ++k)
			forEachFileOf(water->getEnvMap(k), false, each);
		for (uint k = 0; k < 2; ++k)
			forEachFileOf(water->getBumpMap(k), false, each);
		forEachFileOf(water->getColorMap(), false, each);
	}
	else if (const auto* system = dynamic_cast<const VX3D::CParticleSystemShape*>(&shape))
		forEachSystemTexture(*system, each);
}

std::vector<std::string> shapeTextureFiles(const VX3D::IShape& shape, std::vector<std::string>* greyAsAlpha)
{
	std::vector<std::string> names;
	forEachShapeTexture(shape,
	                    [&](const VX3D::ITexture& texture, const std::string& name, bool firstStage)
	                    {
		                    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end())
			                    return;
		                    // The first mention of a file fixes its place in the list and whether
		                    // it can enter greyAsAlpha, as a repeat has returned above. The
		                    // texture is asked as well as the stage, since it holds the setting.
		                    names.push_back(name);
		                    // A grey picture of the first stage is its alpha.
		                    if (greyAsAlpha && firstStage && texture.getGreyAsAlpha())
			                    greyAsAlpha->push_back(name);
	                    });
	return names;
}

std::string findShapeTexture(const std::string& texture, const std::string& shapePath)
{
	// As the viewer finds it once it has added the shape's folder to the search paths: there first,
	// then the paths, the name's letter case ignored in each.
	const std::string folder = CFile::getPath(shapePath), name = CFile::getFilename(texture);
	// Uses the bare file name, so a folder written in the texture's name plays no part beside the
	// shape.
	std::string beside = CPath::lookupInFolder(folder, name);
	// A name of a remapped extension also stands for a file of its real one, as on the paths.
	const std::string shown = toLower(CFile::getExtension(name)),
	                  stem = toLower(CFile::getFilenameWithoutExtension(name));
	// Taken by the directory calls in place of an exception: a folder that is missing or cannot be
	// read just ends the search with no twins.
	std::error_code error;
	std::vector<std::string> twins;
	if (beside.empty() && !shown.empty())
		for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
		     it.increment(error))
		{
			const std::string file = it->path().filename().string();
			// The stem must match and the file's real extension must be remapped to the one named:
			// with dds remapped to tga, Wall.dds stands for wall.tga.
			if (toLower(CFile::getFilenameWithoutExtension(file)) == stem &&
			    CPath::getInstance().findRemap(toLower(CFile::getExtension(file)), shown) != -1)
				twins.push_back(file);
		}
	// A directory lists its files in no set order; sorting makes the choice among several twins
	// the same on each run.
	std::sort(twins.begin(), twins.end());
	if (!twins.empty())
		beside = CPath::lookupInFolder(folder, twins.front());
	// A file beside the shape wins over one of the same name on the search paths.
	if (!beside.empty())
		return beside;
	return CPath::lookup(texture, false, false);
}

std::string greyTextureReason(const std::string& texture, const std::string& shapePath, bool anySize)
{
	const std::string path = findShapeTexture(texture, shapePath);
	// The file is opened only once a path is known, so a missing texture is told apart from an
	// unreadable one.
	return path.empty() ? TextureNotFound : greyPictureReason(path, anySize);
}

// Loads the whole picture to find out. The caller's grey is set once the picture is read, even if
// its sides are then refused, and read is filled only on success; after a failed read both keep
// their old values.
std::string greyPictureReason(const std::string& path, bool anySize, bool* grey, CBitmap* read)
{
	CBitmap picture;
	CIFile file;
	// Stays 0 when the file does not open or the load throws, so the one test below catches every
	// failure.
	uint8 loaded = 0;
	// Why it is not read, in the reader's words.
	std::string failure;
	try
	{
		if (file.open(path))
			loaded = picture.load(file);
		else
			failure = CFile::whyNotReadable(path);
	}
	catch (const EStream& e)
	{
		loaded = 0;
		failure = e.what();
	}
	if (loaded == 0 || picture.getWidth() == 0 || picture.getHeight() == 0)
	{
		std::string format;
		try
		{
			// Opened anew, because the first stream may have moved on or failed. An error here is
			// swallowed: it only costs the more exact wording.
			CIFile head;
			if (head.open(path))
				format = unreadPictureFormat(head);
		}
		catch (const EStream&)
		{
		}
		// The most telling cause comes first: a format recognised from the file's head, then the
		// loader's own message, then the text of the failed open or exception.
		if (format.empty())
			format = !picture.getLoadFailure().empty() ? picture.getLoadFailure() : failure;
		// Reached with a load that reported success but left a width or height of 0, where no
		// other cause was given.
		if (format.empty() && loaded != 0)
			format = "a picture of no pixels";
		return format.empty() ? std::string("cannot be read") : "cannot be read (" + escapeForDisplay(format) + ")";
	}
	if (grey)
		*grey = picture.getPixelFormat() == CBitmap::Alpha;
	const uint32 width = picture.getWidth(), height = picture.getHeight();
	// 256 x 128 passes on any driver. 300 x 256 passes only when anySize is true and the picture
	// has a single mipmap level; with more levels it is refused even then.
	if ((!isPowerOf2(sint32(width)) || !isPowerOf2(sint32(height))) && !(anySize && picture.getMipMapCount() == 1))
		return "is " + std::to_string(width) + " x " + std::to_string(height) +
		       ", not powers of 2, which the driver does not take";
	// Swapped rather than copied; what the caller's bitmap held before goes away with the local
	// one.
	if (read)
		read->swap(picture);
	return std::string();
}

std::vector<std::string> tileTextureFiles(const VX3D::CTileBank& bank)
{
	std::vector<std::string> names;
	for (sint tile = 0; tile < bank.getTileCount(); ++tile)
		for (int layer = 0; layer < VX3D::CTile::bitmapCount; ++layer)
		{
			const std::string& name = bank.getTile(tile)->getFileName(VX3D::CTile::TBitmap(layer));
			// A layer without a picture has an empty name and is left out. Tiles often share
			// pictures, and the search keeps the first mention only.
			if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
				names.push_back(name);
		}
	return names;
}

std::string greyTextureLine(const std::string& shapePath, const std::string& texture, const std::string& reason)
{
	// Gives, for example, "a.shape: texture wall.tga is 300 x 256, not powers of 2, which the
	// driver does not take: drawn grey". The reason goes in as it stands, since greyPictureReason
	// has already escaped the text it took from the file or its reader.
	return shapePath + ": texture " + escapeForDisplay(texture, ShownNameBytes) + " " + reason + ": drawn grey";
}

std::string greyAsAlphaTextureLine(const std::string& shapePath, const std::string& texture)
{
	// Takes no reason, as one cause fits; the name is escaped as in greyTextureLine, so both lines
	// show it alike.
	return shapePath + ": texture " + escapeForDisplay(texture, ShownNameBytes) +
	       " is a grey picture, which a shape takes as its alpha: drawn white (save it as RGB to draw its greys)";
}

} // namespace VXMI
