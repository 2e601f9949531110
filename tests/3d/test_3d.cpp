#include "test_3d.h"

#include "vyx/3d/texture_blank.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_emboss.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/file.h"

namespace VX3DTEST
{

using namespace VXMISC;
using namespace VX3D;

namespace
{
template <class T>
void registerOnce(const char* name)
{
	IClassable* probe = CClassRegistry::create(name);
	if (probe)
	{
		delete probe;
		return;
	}
	CClassRegistry::registerClass(name, T::creator, typeid(T).name());
}
} // namespace

void registerTextureClasses()
{
	registerOnce<CTextureFile>("CTextureFile");
	registerOnce<CTextureBlank>("CTextureBlank");
	registerOnce<CTextureBlend>("CTextureBlend");
	registerOnce<CTextureGrouped>("CTextureGrouped");
	registerOnce<CTextureBump>("CTextureBump");
	registerOnce<CTextureEmboss>("CTextureEmboss");
	registerOnce<CTextureCube>("CTextureCube");
	registerOnce<CTextureMultiFile>("CTextureMultiFile");
}

std::string writeTga(const std::string& name, uint32 width, uint32 height, CRGBA color)
{
	CBitmap b = makeBitmap(width, height, [&](uint32, uint32) { return color; });
	return writeTga(name, b);
}

std::string writeTga(const std::string& name, CBitmap& bitmap, uint32 depth)
{
	COFile f(name);
	bitmap.writeTGA(f, depth);
	f.close();
	return name;
}

} // namespace VX3DTEST
