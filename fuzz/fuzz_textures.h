// What the texture and material fuzz targets share: textures of every serialisable kind for
// their seeds.
#ifndef VYX_FUZZ_TEXTURES_H
#define VYX_FUZZ_TEXTURES_H

#include <typeinfo>
#include <vector>

#include "vyx/3d/register_3d.h"
#include "vyx/3d/texture_blank.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_emboss.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_multi_file.h"

namespace VYXFUZZ
{

// One texture of each serialisable class, the composites over file textures.
inline std::vector<VXMISC::CSmartPtr<VX3D::ITexture>> makeFuzzTextures()
{
	using namespace VX3D;
	std::vector<VXMISC::CSmartPtr<ITexture>> textures;
	// This one texture is shared on purpose of the data built below: the blend, two slots of the
	// group and a cube face all point to it, so the same object is reached by several paths.
	CTextureFile* file = new CTextureFile("seed.tga");
	file->setUploadFormat(ITexture::DXTC5);
	textures.push_back(file);
	textures.push_back(new CTextureBlank);
	CTextureBlend* blend = new CTextureBlend;
	blend->setBlendTexture(0, file);
	blend->setBlendTexture(1, new CTextureFile("other.tga"));
	blend->setBlendFactor(100);
	// The blend is in the list before the cube also takes it, as the bump is before the emboss
	// uses it.
	textures.push_back(blend);
	CTextureGrouped* grouped = new CTextureGrouped;
	// The first and last slots hold the same pointer, giving a group with a repeated member.
	ITexture* group[3] = {file, new CTextureFile("g1.tga"), file};
	grouped->setTextures(group, 3, false);
	textures.push_back(grouped);
	CTextureBump* bump = new CTextureBump;
	bump->setHeightMap(new CTextureFile("height.tga"));
	textures.push_back(bump);
	CTextureEmboss* emboss = new CTextureEmboss;
	emboss->setHeightMap(bump);
	textures.push_back(emboss);
	// Two faces are set and the others left as constructed; negative_x nests a composite, leading
	// from cube to blend to file.
	CTextureCube* cube = new CTextureCube;
	cube->setTexture(CTextureCube::positive_z, file);
	cube->setTexture(CTextureCube::negative_x, blend);
	textures.push_back(cube);
	CTextureMultiFile* multi = new CTextureMultiFile(3);
	// Of the three slots just slot 1 is named, and it is the one selected.
	multi->setFileName(1, "m1.tga");
	multi->selectTexture(1);
	textures.push_back(multi);
	return textures;
}

} // namespace VYXFUZZ

#endif
