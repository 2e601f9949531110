// What the texture and material fuzz targets share: the texture classes registered once, and
// textures of every serialisable kind for their seeds.
#ifndef VYX_FUZZ_TEXTURES_H
#define VYX_FUZZ_TEXTURES_H

#include <typeinfo>
#include <vector>

#include "vyx/3d/texture_blank.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_emboss.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/misc/class_registry.h"

namespace VYXFUZZ
{

template <class T>
void registerTextureClassOnce(const char* name)
{
	VXMISC::IClassable* probe = VXMISC::CClassRegistry::create(name);
	if (probe)
	{
		delete probe;
		return;
	}
	VXMISC::CClassRegistry::registerClass(name, T::creator, typeid(T).name());
}

// The serialisable texture classes, unless the registry knows them already.
inline void registerTextureClasses()
{
	registerTextureClassOnce<VX3D::CTextureFile>("CTextureFile");
	registerTextureClassOnce<VX3D::CTextureBlank>("CTextureBlank");
	registerTextureClassOnce<VX3D::CTextureBlend>("CTextureBlend");
	registerTextureClassOnce<VX3D::CTextureGrouped>("CTextureGrouped");
	registerTextureClassOnce<VX3D::CTextureBump>("CTextureBump");
	registerTextureClassOnce<VX3D::CTextureEmboss>("CTextureEmboss");
	registerTextureClassOnce<VX3D::CTextureCube>("CTextureCube");
	registerTextureClassOnce<VX3D::CTextureMultiFile>("CTextureMultiFile");
}

// One texture of each serialisable class, the composites over file textures.
inline std::vector<VXMISC::CSmartPtr<VX3D::ITexture>> makeFuzzTextures()
{
	using namespace VX3D;
	std::vector<VXMISC::CSmartPtr<ITexture>> textures;
	CTextureFile* file = new CTextureFile("seed.tga");
	file->setUploadFormat(ITexture::DXTC5);
	textures.push_back(file);
	textures.push_back(new CTextureBlank);
	CTextureBlend* blend = new CTextureBlend;
	blend->setBlendTexture(0, file);
	blend->setBlendTexture(1, new CTextureFile("other.tga"));
	blend->setBlendFactor(100);
	textures.push_back(blend);
	CTextureGrouped* grouped = new CTextureGrouped;
	ITexture* group[3] = {file, new CTextureFile("g1.tga"), file};
	grouped->setTextures(group, 3, false);
	textures.push_back(grouped);
	CTextureBump* bump = new CTextureBump;
	bump->setHeightMap(new CTextureFile("height.tga"));
	textures.push_back(bump);
	CTextureEmboss* emboss = new CTextureEmboss;
	emboss->setHeightMap(bump);
	textures.push_back(emboss);
	CTextureCube* cube = new CTextureCube;
	cube->setTexture(CTextureCube::positive_z, file);
	cube->setTexture(CTextureCube::negative_x, blend);
	textures.push_back(cube);
	CTextureMultiFile* multi = new CTextureMultiFile(3);
	multi->setFileName(1, "m1.tga");
	multi->selectTexture(1);
	textures.push_back(multi);
	return textures;
}

} // namespace VYXFUZZ

#endif
