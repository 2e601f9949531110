// Host materials and texture maps into engine materials and textures, with the records that
// tell the mesh build which map channel feeds each UV set.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "export_vyx.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_vp_per_pixel_light.h"
#include "vyx/3d/tangent_space_build.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// A parameter read by name; the value stays as it was when there is none.
template <class T> bool readParam(Animatable& anim, const char* name, ParamType2 type, T& value, TimeValue time)
{
	// The value is written through its address, so type has to match T: in this file TYPE_BOOL
	// goes with an int, TYPE_PCNT_FRAC with a float, TYPE_RGBA with a Point3.
	return CExportVyx::getValueByNameUsingParamBlock2(anim, name, type, &value, time);
}

// The engine name first, then the standard material's.
template <class T>
bool readParam2(Animatable& anim, const char* name, const char* second, ParamType2 type, T& value, TimeValue time)
{
	// The second name is tried only when the first is not found, so a material that has both uses
	// the first.
	return readParam(anim, name, type, value, time) || readParam(anim, second, type, value, time);
}

std::string numbered(const char* name, int i)
{
	return name + std::to_string(i);
}

uint8 fractionToByte(float value)
{
	// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The clamp comes before the cast,
	// because converting a float outside the byte's range is undefined; 1.0 gives 255.5, held at
	// 255.
	return uint8(std::clamp(value * 255.f + 0.5f, 0.f, 255.f));
}

CRGBA toRGBA(const Point3& p)
{
	CRGBA c;
	CExportVyx::convertColor(c, Color(p));
	return c;
}

// Specular colour scaled by its level, alpha too, truncated.
CRGBA scaledSpecular(const Point3& specular, float level)
{
	const CRGBA s = toRGBA(specular);
	level = std::clamp(level, 0.f, 1.f);
	// Nothing is added for rounding, unlike fractionToByte: 255 at a level of 0.5 is 127.5 and
	// becomes 127. The level clamped to 0..1 keeps the result within a byte.
	auto scale = [&](uint8 c) { return uint8(float(c) / 255.f * level * 255.f); };
	return CRGBA(scale(s.R), scale(s.G), scale(s.B), scale(s.A));
}

// An integer parameter of the engine material, the values its build takes and the one it takes
// for another (the material's default).
struct CIntRange
{
	const char* Name;
	int Low, High, Fallback;
	bool holds(int value) const { return value >= Low && value <= High; }
};

// The three values are stored counting from 1 and the build subtracts 1 for the engine's
// enumerations, so the fallback 3 of the source blend is TBlend(2).
constexpr CIntRange ShaderTypeRange{"iShaderType", 1, 8, 1};
constexpr CIntRange BlendSrcRange{"iBlendSrcFunc", 1, int(CMaterial::blendCount), 3};
constexpr CIntRange BlendDstRange{"iBlendDestFunc", 1, int(CMaterial::blendCount), 4};
// Those of each stage of the normal shader, named with the stage's number after them: operations
// 1 to 6 (5 interpolates by the blend source), sources and operands 1 to 4 (arguments 1 and 2 take
// 0 and 4 both as the texture), the alpha operands the two alpha ones, addressing modes from 2 on.
constexpr CIntRange StageRanges[] = {
    {"iRgbOperation_", 1, 6, 2},      {"iRgbBlendSource_", 1, 4, 1},
    {"iRgbArg0_", 1, 4, 1},           {"iRgbArg1_", 0, 4, 1},
    {"iRgbArg2_", 0, 4, 1},           {"iRgbArg0Operand_", 1, 4, 1},
    {"iRgbArg1Operand_", 1, 4, 1},    {"iRgbArg2Operand_", 1, 4, 1},
    {"iAlphaOperation_", 1, 6, 2},    {"iAlphaBlendSource_", 1, 4, 1},
    {"iAlphaArg0_", 1, 4, 1},         {"iAlphaArg1_", 0, 4, 1},
    {"iAlphaArg2_", 0, 4, 1},         {"iAlphaArg0Operand_", 3, 4, 3},
    {"iAlphaArg1Operand_", 3, 4, 3},  {"iAlphaArg2Operand_", 3, 4, 3},
    {"iConstantAlpha_", 0, 255, 255}, {"iTextureShader_", 0, int(CMaterial::TexAddrCount) + 1, 1}};

// The name is the table's own, with the trailing underscore and without the stage number. A
// parameter newly read through stageValue needs a row in StageRanges first.
const CIntRange& stageRange(const char* name)
{
	for (const CIntRange& r : StageRanges)
		if (std::strcmp(r.Name, name) == 0)
			return r;
	vxassert(false);
	return StageRanges[0];
}

// The value of a stage's parameter as the build takes it: one out of its range (or none) is the
// material's default.
int stageValue(Mtl& mtl, const char* name, int stage, TimeValue time)
{
	const CIntRange& r = stageRange(name);
	// A parameter that is not there keeps this starting value. 0 lies outside the ranges that
	// begin at 1 or 3 and turns into the fallback; where the range begins at 0, as for iRgbArg1_
	// or iTextureShader_, it is kept.
	int value = name == std::string_view("iConstantAlpha_") ? 255 : 0;
	readParam(mtl, numbered(name, stage).c_str(), TYPE_INT, value, time);
	return r.holds(value) ? value : r.Fallback;
}

// "iShaderType: 0 is out of range, valid values are 1 to 8" for a value stored outside its range.
std::string rangeFault(Mtl& mtl, const CIntRange& r, const std::string& name, TimeValue time)
{
	int value = r.Low;
	// A parameter the material does not have is no fault, since the build has a value for that
	// case.
	if (!readParam(mtl, name.c_str(), TYPE_INT, value, time) || r.holds(value))
		return {};
	return name + ": " + std::to_string(value) + " is out of range, valid values are " + std::to_string(r.Low) +
	       " to " + std::to_string(r.High);
}

// The shader the build gives an engine material: a lightmap one exports as the normal shader
// when lighting is not exported.
int shaderTypeOf(Mtl& mtl, bool exportLighting, TimeValue time)
{
	// The result is not checked against ShaderTypeRange: it is 0 when the parameter is missing,
	// and callers must allow for values outside 1 to 8.
	int shaderType = 0;
	readParam(mtl, ShaderTypeRange.Name, TYPE_INT, shaderType, time);
	return shaderType == 4 && !exportLighting ? 1 : shaderType;
}

} // namespace

// Returns the first fault found as a text, or an empty string when there is none. Materials of
// other classes have none of these ranges and always pass.
std::string CExportVyx::materialSettingsFault(Mtl& mtl, TimeValue time) const
{
	if (!isClassIdCompatible(mtl, VYX_MATERIAL_CLASS_ID))
		return {};
	for (const CIntRange* r : {&ShaderTypeRange, &BlendSrcRange, &BlendDstRange})
		if (std::string why = rangeFault(mtl, *r, r->Name, time); !why.empty())
			return why;
	// The build reads the stage parameters for the normal shader only, so a stray value under
	// another shader has no effect and must not hold up an export. A lightmap material counts as
	// normal here when lighting is not exported.
	if (shaderTypeOf(mtl, _Options.ExportLighting, time) != 1)
		return {};
	// A blend source is read only by the operation that interpolates by it.
	for (int stage = 1; stage <= 4; ++stage)
		for (const CIntRange& r : StageRanges)
		{
			const std::string name = numbered(r.Name, stage);
			const bool blendSource = std::strstr(r.Name, "BlendSource") != nullptr;
			if (blendSource)
			{
				int operation = 0;
				// The letter after the "i" tells the colour parameters from the alpha ones: 'R' in
				// iRgbBlendSource_ leads to iRgbOperation_, 'A' in iAlphaBlendSource_ to
				// iAlphaOperation_.
				const std::string of = numbered(r.Name[1] == 'R' ? "iRgbOperation_" : "iAlphaOperation_", stage);
				if (!readParam(mtl, of.c_str(), TYPE_INT, operation, time) || operation != 5)
					continue;
			}
			if (std::string why = rangeFault(mtl, r, name, time); !why.empty())
				return why;
		}
	return {};
}

std::string convertTexturePath(const std::string& path, bool absolutePath)
{
	// Without absolute paths only the file name is kept, so two textures of the same name in
	// different folders end up with the same path.
	return absolutePath ? path : CFile::getFilename(path);
}

std::string CExportVyx::nodeMaterialFault(INode& node, TimeValue time) const
{
	Mtl* mtl = node.GetMtl();
	if (!mtl)
		return {};
	const int subs = mtl->NumSubMtls();
	// A material without sub-materials is checked itself, hence at least one turn. With
	// sub-materials only they are checked, one level deep, and empty slots are passed over because
	// buildMaterials gives them the default material.
	for (int i = 0; i < std::max(subs, 1); ++i)
		if (Mtl* sub = subs >= 1 ? mtl->GetSubMtl(i) : mtl)
			if (const std::string why = materialSettingsFault(*sub, time); !why.empty())
			{
				const std::string name = getName(*sub);
				return "material" + (name.empty() ? std::string() : " \"" + name + "\"") + ": " + why;
			}
	return {};
}

// Textures ---------------------------------------------------------------------------------------

Texmap* CExportVyx::getSlotTexture(Mtl& mtl, int slot, TimeValue time)
{
	// Slots count from 1, as in the parameter names, while the stages count from 0. A missing
	// enable flag reads as off, so the map is returned only when the flag is present and set.
	int enabled = 0;
	Texmap* map = nullptr;
	readParam(mtl, numbered("bEnableSlot_", slot).c_str(), TYPE_BOOL, enabled, time);
	readParam(mtl, numbered("tTexture_", slot).c_str(), TYPE_TEXMAP, map, time);
	return enabled ? map : nullptr;
}

// Returns a new texture that the caller takes over, or null for a map of an unsupported class; the
// UV matrix and channel are filled in both cases. The cube flag matters only for file maps, as the
// two cube map classes yield a cube anyway.
ITexture* CExportVyx::buildATexture(Texmap& map, CTextureUVSource& uv, TimeValue time, bool cube)
{
	ITexture* texture = nullptr;
	const bool bitmap = isClassIdCompatible(map, Class_ID_BITMAP);
	const bool multi = isClassIdCompatible(map, VYX_MULTI_FILE_BITMAP_CLASS_ID);
	if (bitmap || multi)
	{
		int apply = 0;
		bool bRes = readParam(map, "apply", TYPE_BOOL, apply, time);
		vxassert(bRes);
		// With the crop not applied, uv keeps the clip rectangle it was constructed with.
		if (apply)
		{
			bRes = readParam(map, "clipu", TYPE_FLOAT, uv.ClipU, time);
			vxassert(bRes);
			bRes = readParam(map, "clipv", TYPE_FLOAT, uv.ClipV, time);
			vxassert(bRes);
			bRes = readParam(map, "clipw", TYPE_FLOAT, uv.ClipW, time);
			vxassert(bRes);
			bRes = readParam(map, "cliph", TYPE_FLOAT, uv.ClipH, time);
			vxassert(bRes);
		}
		if (multi)
		{
			std::string names[8];
			uint count = 0;
			for (uint i = 0; i < 8; ++i)
			{
				bRes = readParam(map, ("bitmap" + std::to_string(i + 1) + "FileName").c_str(), TYPE_STRING, names[i],
				                 time);
				vxassert(bRes);
				if (!names[i].empty())
					count = i + 1;
			}
			// One name in the first place needs no multi-file texture. A single name in a later
			// place still makes one, because its index has to be kept.
			if (count == 1)
				texture = new CTextureFile(convertTexturePath(names[0], _AbsolutePath));
			else
			{
				CTextureMultiFile* files = new CTextureMultiFile(count);
				for (uint i = 0; i < count; ++i)
					if (!names[i].empty())
						files->setFileName(i, convertTexturePath(names[i], _AbsolutePath).c_str());
				texture = files;
			}
		}
		else
			texture = new CTextureFile(convertTexturePath(static_cast<BitmapTex&>(map).GetMapName(), _AbsolutePath));

		if (cube)
		{
			CTextureCube* cubeTexture = new CTextureCube;
			// All six faces show the same image, each through a texture object of its own. The
			// branch above creates only the two file classes, so whatever is not a multi-file
			// texture can be cast to CTextureFile.
			for (uint face = 0; face < 6; ++face)
			{
				ITexture* copy = nullptr;
				if (auto* files = dynamic_cast<CTextureMultiFile*>(texture))
					copy = new CTextureMultiFile(*files);
				else
					copy = new CTextureFile(*static_cast<CTextureFile*>(texture));
				cubeTexture->setTexture(CTextureCube::TFace(face), copy);
			}
			// Nothing holds the first one: the cube keeps copies.
			delete texture;
			texture = cubeTexture;
		}
	}
	else if (isClassIdCompatible(map, VYX_CUBE_MAP_CLASS_ID))
		texture = buildCubeTextureFromFileNames(map, time);
	else if (isClassIdCompatible(map, VYX_SUB_MAPS_CLASS_ID))
		texture = buildCubeTextureFromSubMaps(map, time);

	// These are read before the null check, so the caller gets the map's channel and transform
	// even when no texture could be made.
	uv.UVMatrix.IdentityMatrix();
	map.GetUVTransform(uv.UVMatrix);
	uv.MapChannel = map.GetMapChannel();

	if (!texture)
		return nullptr;
	// An axis that the host map does not tile is clamped: with U_WRAP alone set, S keeps its mode
	// and T becomes Clamp. For a cube these calls go to the cube itself.
	const int tiling = map.GetTextureTiling();
	if (!(tiling & U_WRAP) && texture->getWrapS() != ITexture::Clamp)
		texture->setWrapS(ITexture::Clamp);
	if (!(tiling & V_WRAP) && texture->getWrapT() != ITexture::Clamp)
		texture->setWrapT(ITexture::Clamp);
	return texture;
}

namespace
{

CTextureCube* newClampedCube()
{
	// Clamping keeps the filter from blending a face's border with its opposite border, which
	// would show as seams between the faces.
	CTextureCube* cube = new CTextureCube;
	cube->setWrapS(ITexture::Clamp);
	cube->setWrapT(ITexture::Clamp);
	cube->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	return cube;
}

} // namespace

CTextureCube* CExportVyx::buildCubeTextureFromFileNames(Texmap& map, TimeValue time)
{
	if (!isClassIdCompatible(map, VYX_CUBE_MAP_CLASS_ID))
		return nullptr;
	// The file names come in another order than the engine's faces: names 0 to 5 go to faces 4, 5,
	// 1, 0, 3 and 2. The sub-maps of buildCubeTextureFromSubMaps are taken in face order instead.
	static const CTextureCube::TFace faces[6] = {CTextureCube::TFace(4), CTextureCube::TFace(5),
	                                             CTextureCube::TFace(1), CTextureCube::TFace(0),
	                                             CTextureCube::TFace(3), CTextureCube::TFace(2)};
	CTextureCube* cube = newClampedCube();
	std::vector<std::string> names;
	readParam(map, "bitmapName", TYPE_STRING_TAB, names, time);
	// Names beyond the sixth are ignored, and a shorter list leaves the remaining faces unset.
	for (size_t i = 0; i < std::min<size_t>(6, names.size()); ++i)
		cube->setTexture(faces[i], new CTextureFile(convertTexturePath(names[i], _AbsolutePath)));
	return cube;
}

CTextureCube* CExportVyx::buildCubeTextureFromSubMaps(Texmap& map, TimeValue time)
{
	if (!isClassIdCompatible(map, VYX_SUB_MAPS_CLASS_ID))
		return nullptr;
	CTextureCube* cube = newClampedCube();
	const int count = std::min(6, map.NumSubTexmaps());
	for (int i = 0; i < count; ++i)
	{
		Texmap* sub = map.GetSubTexmap(i);
		// A missing sub-map or one of another class leaves its own face unset without shifting the
		// following ones.
		if (sub && isClassIdCompatible(*sub, Class_ID_BITMAP))
		{
			// The sub-map's clipping, transform and channel are needed by the call but have no use
			// here, as the records keep one UV source per map and not per face.
			CTextureUVSource discarded;
			cube->setTexture(CTextureCube::TFace(i), buildATexture(*sub, discarded, time, false));
		}
	}
	return cube;
}

CTextureCube* CExportVyx::buildCubeTextureFromBitmap(Texmap& map, TimeValue time)
{
	if (!isClassIdCompatible(map, Class_ID_BITMAP))
		return nullptr;
	CTextureCube* cube = newClampedCube();
	CTextureUVSource discarded;
	cube->setTexture(CTextureCube::positive_x, buildATexture(map, discarded, time, false));
	return cube;
}

// Materials --------------------------------------------------------------------------------------

// The material of a node without one: lit, white, named "Default".
static void defaultMaterial(CMaterial& m, CMaterialExportInfo& info)
{
	// The assignment resets the whole record, so no UV source or vertex colour flag from an
	// earlier use of it survives.
	info = CMaterialExportInfo();
	info.Name = "Default";
	m.initLit();
	m.setLighting(true, CRGBA(0, 0, 0, 255), CRGBA(255, 255, 255, 255), CRGBA(255, 255, 255, 255), CRGBA(0, 0, 0, 255),
	              10.f);
}

// The node's materials are appended to the list, and FirstMaterial with NumMaterials gives their
// range in it. MaterialInfo holds this node's records only, so it is indexed from 0 while
// materials is indexed from first.
void CExportVyx::buildMaterials(std::vector<CMaterial>& materials, CMaxBaseBuild& maxBaseBuild, INode& node,
                                TimeValue time)
{
	maxBaseBuild.FirstMaterial = sint32(materials.size());
	Mtl* mtl = node.GetMtl();
	sint32 count = 0;
	if (mtl)
	{
		const int subs = mtl->NumSubMtls();
		const int n = subs >= 1 ? subs : 1;
		const size_t first = materials.size();
		// Both arrays get their full size before the loop, because buildAMaterial works on
		// references into them that a later growth would invalidate.
		materials.resize(first + size_t(n));
		maxBaseBuild.MaterialInfo.resize(size_t(n));
		for (int i = 0; i < n; ++i)
		{
			Mtl* sub = subs >= 1 ? mtl->GetSubMtl(i) : mtl;
			if (sub)
				buildAMaterial(materials[first + size_t(i)], maxBaseBuild.MaterialInfo[size_t(i)], *sub, time);
			else
			{
				// An empty slot of a multi-material draws as a node without material.
				defaultMaterial(materials[first + size_t(i)], maxBaseBuild.MaterialInfo[size_t(i)]);
				vxwarnuser("the material \"" + std::string(mtl->GetName()) + "\" of " + ScriptNodeRef(node.GetName()) +
				           " has no material in its slot " + std::to_string(i + 1) +
				           ": the faces of that slot are drawn with the default material");
			}
			const CMaterialExportInfo& info = maxBaseBuild.MaterialInfo[size_t(i)];
			// One material that reads vertex colour or alpha is enough to make the whole mesh
			// carry it.
			maxBaseBuild.UsesVertexColor |= info.AlphaVertex || info.ColorVertex;
		}
		count = n;

		// Stages on which the materials disagree read their own UV set.
		for (const CMaterialExportInfo& info : maxBaseBuild.MaterialInfo)
			for (uint k = 0; k < 8; ++k)
			{
				const uint8 s = info.StageUVSet[k];
				uint8& m = maxBaseBuild.StageUVSet[k];
				// 0xff marks a stage that no material has used so far. On stage 2, sets 0, 0xff
				// and 0 merge to 0, while 0 and 1 merge to 2. Once the value is the stage's own
				// number, further materials cannot change it.
				if (m == 0xff)
					m = s;
				else if (s != 0xff && s != m)
					m = uint8(k);
			}
	}
	// This happens only for a node without a material, since a material counts for at least one
	// entry. The mesh thus always has a material to refer to.
	if (count == 0)
	{
		materials.emplace_back();
		maxBaseBuild.MaterialInfo.emplace_back();
		defaultMaterial(materials.back(), maxBaseBuild.MaterialInfo.back());
		count = 1;
	}
	maxBaseBuild.NumMaterials = count;
}

// An engine material is translated parameter by parameter and returns early; others go through the
// standard material's path below. Both expect a freshly constructed info: StageUVSet is written
// only for the stages that have a map with a channel.
void CExportVyx::buildAMaterial(CMaterial& material, CMaterialExportInfo& info, Mtl& mtl, TimeValue time)
{
	if (isClassIdCompatible(mtl, VYX_MATERIAL_CLASS_ID))
	{
		// Values out of their ranges are refused by an export beforehand (materialSettingsFault);
		// the build takes the material's defaults for them, as for the shadow casters of a lit export.
		const int shaderType = shaderTypeOf(mtl, _Options.ExportLighting, time);

		int unlighted = 0;
		readParam(mtl, "bUnlighted", TYPE_BOOL, unlighted, 0);
		// A lightmap material is unlit whatever its flag says, as its light comes from the
		// lightmap. This has to precede the initialisation, which depends on it.
		if (shaderType == 4)
			unlighted = 1;
		if (unlighted)
			material.initUnlit();
		else
			material.initLit();

		// Out of range, the shader stays the one of the initialisation.
		if (ShaderTypeRange.holds(shaderType))
			material.setShader(shaderType == 6 ? CMaterial::Normal : CMaterial::TShader(shaderType - 1));

		int stained = 0, alphaBlend = 0, srcBlend = 1;
		readParam(mtl, "bStainedGlassWindow", TYPE_BOOL, stained, time);
		material.setStainedGlassWindow(stained != 0);
		readParam(mtl, "bAlphaBlend", TYPE_BOOL, alphaBlend, time);
		material.setBlend(alphaBlend != 0);
		readParam(mtl, BlendSrcRange.Name, TYPE_INT, srcBlend, time);
		if (!BlendSrcRange.holds(srcBlend))
			srcBlend = BlendSrcRange.Fallback;
		material.setSrcBlend(CMaterial::TBlend(srcBlend - 1));
		// A material without a destination blend takes the source's value, already brought into
		// range: source 3 alone gives TBlend(2) for both.
		int dstBlend = srcBlend;
		readParam(mtl, BlendDstRange.Name, TYPE_INT, dstBlend, time);
		if (!BlendDstRange.holds(dstBlend))
			dstBlend = BlendDstRange.Fallback;
		material.setDstBlend(CMaterial::TBlend(dstBlend - 1));
		// Types 4 and 6 have a fixed blend, so this must come after the stored functions are
		// applied in order to replace them.
		if (shaderType == 4 || shaderType == 6)
		{
			material.setSrcBlend(CMaterial::BlendSrcAlpha);
			material.setDstBlend(CMaterial::BlendInvSrcAlpha);
		}

		int alphaTest = 0, alphaVertex = 0;
		readParam(mtl, "bAlphaTest", TYPE_BOOL, alphaTest, time);
		material.setAlphaTest(alphaTest != 0);
		readParam(mtl, "bAlphaVertex", TYPE_BOOL, alphaVertex, time);
		if (shaderType == 4 || shaderType == 6)
			alphaVertex = 0;
		// Vertex alpha is asked of the mesh only when something uses it: with neither blending nor
		// the alpha test on, the flag is dropped.
		info.AlphaVertex = (alphaBlend || alphaTest) && alphaVertex;
		info.AlphaVertexChannel = 0;
		readParam(mtl, "iAlphaVertexChannel", TYPE_INT, info.AlphaVertexChannel, time);
		float zBias = 0.f;
		readParam(mtl, "fZBias", TYPE_FLOAT, zBias, time);
		material.setZBias(zBias);
		// A blended material leaves the depth buffer alone unless forced to write, so that it does
		// not hide what is drawn behind it later. An opaque one writes unless told not to.
		if (alphaBlend)
		{
			int forceZWrite = 0;
			readParam(mtl, "bForceZWrite", TYPE_BOOL, forceZWrite, time);
			material.setZWrite(forceZWrite != 0);
		}
		else
		{
			int forceNoZWrite = 0;
			readParam(mtl, "bForceNoZWrite", TYPE_BOOL, forceNoZWrite, time);
			material.setZWrite(forceNoZWrite == 0);
		}
		int colorVertex = 0;
		readParam(mtl, "bColorVertex", TYPE_BOOL, colorVertex, time);
		// Vertex colour enters the lighting only of a lit material, so the initialisation must be
		// done by now. The info flag is set for unlit ones too, because the mesh still has to
		// carry the colours.
		material.setVertexColorLit(material.isLighted() && colorVertex);
		info.ColorVertex = colorVertex != 0;

		// Colours: a value under neither name is black, 0 or false.
		Point3 diffuse(0, 0, 0), selfIllumColor(0, 0, 0), ambient(0, 0, 0), specular(0, 0, 0);
		float opacity = 0.f, selfIllumAmount = 0.f, specularLevel = 0.f, glossiness = 0.f;
		int useSelfIllumColor = 0;
		readParam2(mtl, "cDiffuse", "diffuse", TYPE_RGBA, diffuse, time);
		readParam2(mtl, "pOpacity", "opacity", TYPE_PCNT_FRAC, opacity, time);
		readParam2(mtl, "bUseSelfIllumColor", "useSelfIllumColor", TYPE_BOOL, useSelfIllumColor, time);
		readParam2(mtl, "cSelfIllumColor", "selfIllumColor", TYPE_RGBA, selfIllumColor, time);
		readParam2(mtl, "pSelfIllumAmount", "selfIllumAmount", TYPE_PCNT_FRAC, selfIllumAmount, time);
		readParam2(mtl, "cAmbient", "ambient", TYPE_RGBA, ambient, time);
		readParam2(mtl, "cSpecular", "specular", TYPE_RGBA, specular, time);
		readParam2(mtl, "pSpecularLevel", "specularLevel", TYPE_PCNT_FRAC, specularLevel, time);
		readParam2(mtl, "pGlossiness", "glossiness", TYPE_PCNT_FRAC, glossiness, time);

		const CRGBA d = toRGBA(diffuse);
		const uint8 a = fractionToByte(opacity);
		// Opacity goes where each kind keeps it: into the alpha of an unlit material's colour, or
		// through setOpacity for a lit one, after its diffuse colour is set.
		if (unlighted)
		{
			material.setColor(CRGBA(d.R, d.G, d.B, a));
			material.setDiffuse(d);
		}
		else
		{
			material.setDiffuse(d);
			material.setOpacity(a);
		}
		// Without a colour of its own, self-illumination is a share of the diffuse: 0.25 of a
		// diffuse of 0.8 gives 0.2.
		material.setEmissive(useSelfIllumColor ? toRGBA(selfIllumColor) : toRGBA(diffuse * selfIllumAmount));
		material.setAmbient(toRGBA(ambient));
		material.setSpecular(scaledSpecular(specular, specularLevel));
		// Glossiness from 0 to 1 becomes an exponent growing in powers of two: 0 gives 4, 0.5
		// gives 4 * 32 = 128 and 1 gives 4 * 1024 = 4096.
		material.setShininess(4.f * std::pow(2.f, 10.f * glossiness));

		if (shaderType == 3)
		{
			Point3 userColor(0, 0, 0);
			readParam(mtl, "cUserColor", TYPE_RGBA, userColor, time);
			material.setUserColor(toRGBA(userColor));
		}

		int twoSided = 0, exportTextureMatrix = 0;
		readParam2(mtl, "bTwoSided", "twoSided", TYPE_BOOL, twoSided, time);
		material.setDoubleSided(twoSided != 0);
		readParam(mtl, "bExportTextureMatrix", TYPE_BOOL, exportTextureMatrix, 0);
		info.ExportTextureMatrix = exportTextureMatrix != 0;
		info.UVSources.clear();

		// The last stage whose slot is read: types 3 and 4 have one map, type 5 has two, and the
		// others up to four.
		const int lastStage = (shaderType == 3 || shaderType == 4) ? 0 : shaderType == 5 ? 1 : 3;
		for (int i = 0; i <= lastStage; ++i)
		{
			Texmap* map = getSlotTexture(mtl, i + 1, time);
			if (!map)
				continue;
			const bool cube = shaderType == 5 && i == 1;
			CTextureUVSource u;
			ITexture* texture = buildATexture(*map, u, time, cube);
			int texGen = 0;
			readParam(mtl, numbered("bTexGen_", i + 1).c_str(), TYPE_BOOL, texGen, time);
			// A negative channel stands for generated coordinates. It keeps the map out of the UV
			// set search and turns the coordinate generation on further down, whether it was set
			// here or came from the host map.
			if (texGen || cube)
				u.MapChannel = -2;
			// Sources are numbered by use and not by stage: maps on stages 0 and 2 alone become
			// sources 0 and 1. Those with generated coordinates take a number too.
			info.UVSources.push_back(u);
			if (u.MapChannel >= 0)
			{
				size_t set = info.UVSources.size() - 1;
				// Stages on the same channel share the first source that has it: channels 1, 2 and
				// 1 give sets 0, 1 and 0. The search always ends, at the latest on the source just
				// added.
				for (size_t e = 0; e < info.UVSources.size(); ++e)
					if (info.UVSources[e].MapChannel == u.MapChannel)
					{
						set = e;
						break;
					}
				info.StageUVSet[i] = uint8(set);
			}
			material.setTexture(uint8(i), texture);
			material.setTexCoordGen(uint(i), u.MapChannel < 0);
			if (info.ExportTextureMatrix)
			{
				CMatrix textureMatrix;
				convertUVMatrix(u.UVMatrix, textureMatrix);
				material.enableUserTexMat(uint(i), true);
				material.setUserTexMat(uint(i), textureMatrix);
			}
		}

		// The lightmap gets a source of its own after the diffuse map's, copied from it to keep
		// the other settings, with the diffuse channel as the alternative. With the diffuse on
		// channel 1 and the lightmap on 3, the second source has 3 and 1. Without a diffuse map,
		// the only source names the lightmap channel twice.
		if (shaderType == 4)
		{
			int lightMapChannel = 0;
			readParam(mtl, "iLightMapChannel", TYPE_INT, lightMapChannel, time);
			const size_t n = info.UVSources.size();
			info.UVSources.emplace_back();
			if (info.UVSources.size() > 1)
				info.UVSources[n] = info.UVSources[0];
			info.UVSources[n].MapChannel = lightMapChannel;
			info.UVSources[n].AltMapChannel = n == 0 ? lightMapChannel : info.UVSources[0].MapChannel;
		}

		if (shaderType == 1)
			for (int i = 0; i < 4; ++i)
			{
				auto get = [&](const char* name) { return stageValue(mtl, name, i + 1, time); };
				// Operations 1 to 4 become operators 0 to 3, and 6 becomes 9. Operation 5 picks
				// one of the four interpolating operators by its blend source: sources 1 to 4 give
				// 4 to 7.
				auto op = [](int o, int blendSource) { return o <= 4 ? o - 1 : o == 6 ? 9 : blendSource + 3; };
				// Arguments 1 and 2 are stored with the engine's numbers except that 4 also means
				// 0. Argument 0 counts from 1, which is why it is reduced by 1 below and does not
				// pass through here.
				auto source = [](int v) { return v == 4 ? 0 : v; };
				const uint stage = uint(i);
				material.texEnvOpRGB(stage,
				                     CMaterial::TTexOperator(op(get("iRgbOperation_"), get("iRgbBlendSource_"))));
				material.texEnvArg0RGB(stage, CMaterial::TTexSource(get("iRgbArg0_") - 1),
				                       CMaterial::TTexOperand(get("iRgbArg0Operand_") - 1));
				material.texEnvArg1RGB(stage, CMaterial::TTexSource(source(get("iRgbArg1_"))),
				                       CMaterial::TTexOperand(get("iRgbArg1Operand_") - 1));
				material.texEnvArg2RGB(stage, CMaterial::TTexSource(source(get("iRgbArg2_"))),
				                       CMaterial::TTexOperand(get("iRgbArg2Operand_") - 1));
				material.texEnvOpAlpha(stage,
				                       CMaterial::TTexOperator(op(get("iAlphaOperation_"), get("iAlphaBlendSource_"))));
				material.texEnvArg0Alpha(stage, CMaterial::TTexSource(get("iAlphaArg0_") - 1),
				                         CMaterial::TTexOperand(get("iAlphaArg0Operand_") - 1));
				material.texEnvArg1Alpha(stage, CMaterial::TTexSource(source(get("iAlphaArg1_"))),
				                         CMaterial::TTexOperand(get("iAlphaArg1Operand_") - 1));
				material.texEnvArg2Alpha(stage, CMaterial::TTexSource(source(get("iAlphaArg2_"))),
				                         CMaterial::TTexOperand(get("iAlphaArg2Operand_") - 1));
				Point3 constant(0, 0, 0);
				readParam(mtl, numbered("cConstant_", i + 1).c_str(), TYPE_RGBA, constant, time);
				CRGBA c = toRGBA(constant);
				// The colour parameter has no alpha of its own to offer; it is stored apart, and
				// stageValue has already held it to 0..255.
				c.A = uint8(get("iConstantAlpha_"));
				material.texConstantColor(stage, c);
				const int textureShader = get("iTextureShader_");
				// 0 and 1 leave the addressing mode off. From 2 on the mode is the value less 2,
				// so the top of the range, TexAddrCount + 1, is mode TexAddrCount - 1.
				if (textureShader > 1)
				{
					material.enableTexAddrMode(true);
					material.setTexAddressingMode(uint8(i), CMaterial::TTexAddressingMode(textureShader - 2));
				}
			}
		info.Name = getName(mtl);
		return;
	}

	// Any other material reads as a standard one.
	material.initLit();
	std::vector<bool> mapEnables;
	readParam(mtl, "mapEnables", TYPE_BOOL_TAB, mapEnables, time);
	// A map counts only when its slot is switched on; slots past the end of the table, or all of
	// them when the material has no such table, count as off.
	auto slotMap = [&](int slot) -> Texmap*
	{ return size_t(slot) < mapEnables.size() && mapEnables[size_t(slot)] ? mtl.GetSubTexmap(slot) : nullptr; };
	Texmap* diffuseMap = slotMap(ID_DI);
	Texmap* opacityMap = slotMap(ID_OP);
	Texmap* specularMap = slotMap(ID_SP);

	// The alpha test starts as wanted, which suits opacity maps and vertex alpha. alphaTestAsked
	// remembers whether the material really has the parameter, because a uniform opacity must not
	// take this default for a request.
	int forceZWrite = 0, forceNoZWrite = 0, alphaTest = 1, lightMap = 0, stained = 0;
	readParam(mtl, "bForceZWrite", TYPE_BOOL, forceZWrite, time);
	readParam(mtl, "bForceNoZWrite", TYPE_BOOL, forceNoZWrite, time);
	const bool alphaTestAsked = readParam(mtl, "bAlphaTest", TYPE_BOOL, alphaTest, time);
	readParam(mtl, "bLightMap", TYPE_BOOL, lightMap, time);
	// A specular map wins over the lightmap flag, though the lightmap's UV source is still added
	// below.
	material.setShader(specularMap ? CMaterial::Specular : lightMap ? CMaterial::LightMap : CMaterial::Normal);
	readParam(mtl, "bStainedGlassWindow", TYPE_BOOL, stained, time);
	material.setStainedGlassWindow(stained != 0);
	material.setAlphaTest(false);
	material.setBlend(false);

	// Calls to this add up: neither branch switches off what the other switched on, and the last
	// call decides on depth writing. Test and blend therefore start as off just above.
	auto transparency = [&](bool test)
	{
		if (test)
		{
			material.setAlphaTest(true);
			material.setZWrite(!forceNoZWrite);
		}
		else
		{
			material.setBlend(true);
			material.setZWrite(forceZWrite != 0);
		}
	};

	if (diffuseMap && (isClassIdCompatible(*diffuseMap, Class_ID_BITMAP) ||
	                   isClassIdCompatible(*diffuseMap, VYX_MULTI_FILE_BITMAP_CLASS_ID)))
	{
		CTextureUVSource u;
		ITexture* texture = buildATexture(*diffuseMap, u, time, false);
		// A map without a usable channel still leaves one source, with default settings, and its
		// stage stays unassigned.
		info.UVSources.assign(1, u.MapChannel < 0 ? CTextureUVSource() : u);
		material.setTexture(0, texture);
		// The opacity map itself is not exported. Its presence only makes the material
		// transparent, and only together with a diffuse map of one of these classes.
		if (opacityMap)
			transparency(alphaTest != 0);
		if (u.MapChannel >= 0)
			info.StageUVSet[0] = 0;
		if (lightMap)
		{
			info.UVSources.resize(2);
			info.UVSources[1] = info.UVSources[0];
			// The lightmap is looked for on map channel 2, as there is no parameter for it on this
			// path, with the diffuse map's channel as the alternative.
			info.UVSources[1].MapChannel = 2;
			info.UVSources[1].AltMapChannel = info.UVSources[0].MapChannel;
		}
	}

	if (specularMap)
	{
		CTextureCube* cube = nullptr;
		if (isClassIdCompatible(*specularMap, VYX_CUBE_MAP_CLASS_ID))
			cube = buildCubeTextureFromFileNames(*specularMap, time);
		else if (isClassIdCompatible(*specularMap, VYX_SUB_MAPS_CLASS_ID))
			cube = buildCubeTextureFromSubMaps(*specularMap, time);
		else if (isClassIdCompatible(*specularMap, Class_ID_BITMAP))
			cube = buildCubeTextureFromBitmap(*specularMap, time);
		material.setTexture(1, cube);
	}

	int opacityType = 0;
	readParam(mtl, "opacityType", TYPE_INT, opacityType, time);
	material.setSrcBlend(CMaterial::BlendSrcAlpha);
	// Opacity type 0 blends in the usual way and any other adds to what is behind. This only picks
	// the functions; whether the material blends at all is up to transparency.
	material.setDstBlend(opacityType == 0 ? CMaterial::BlendInvSrcAlpha : CMaterial::BlendOne);
	material.setZFunc(CMaterial::TZFunc(5));
	material.setZBias(0);

	// Colours, opacity and sidedness are read for these two classes only. Any other material keeps
	// the lighting that initLit gave it.
	if (isClassIdCompatible(mtl, Class_ID(2, 0)) || isClassIdCompatible(mtl, Class_ID(3, 0)))
	{
		Point3 diffuse(0, 0, 0), selfIllumColor(0, 0, 0), ambient(0, 0, 0), specular(0, 0, 0);
		float opacity = 0.f, selfIllumAmount = 0.f, specularLevel = 0.f, glossiness = 0.f;
		int useSelfIllumColor = 0, twoSided = 0;
		readParam(mtl, "diffuse", TYPE_RGBA, diffuse, time);
		readParam(mtl, "opacity", TYPE_PCNT_FRAC, opacity, time);
		const CRGBA d = toRGBA(diffuse);
		const uint8 a = fractionToByte(opacity);
		material.setColor(CRGBA(d.R, d.G, d.B, a));
		// A uniform opacity blends unless the material asks for the test: tested against the
		// threshold, the whole material would be drawn opaque or not at all.
		if (opacity < 0.99f)
			transparency(alphaTestAsked && alphaTest);
		readParam(mtl, "useSelfIllumColor", TYPE_BOOL, useSelfIllumColor, time);
		readParam(mtl, "selfIllumColor", TYPE_RGBA, selfIllumColor, time);
		readParam(mtl, "selfIllumAmount", TYPE_PCNT_FRAC, selfIllumAmount, time);
		readParam(mtl, "ambient", TYPE_RGBA, ambient, time);
		readParam(mtl, "specular", TYPE_RGBA, specular, time);
		readParam(mtl, "specularLevel", TYPE_PCNT_FRAC, specularLevel, time);
		readParam(mtl, "glossiness", TYPE_PCNT_FRAC, glossiness, time);
		const CRGBA emissive = useSelfIllumColor ? toRGBA(selfIllumColor) : toRGBA(diffuse * selfIllumAmount);
		material.setLighting(true, emissive, toRGBA(ambient), CRGBA(d.R, d.G, d.B, a),
		                     scaledSpecular(specular, specularLevel), 4.f * std::pow(2.f, 10.f * glossiness));
		readParam(mtl, "twoSided", TYPE_BOOL, twoSided, time);
		material.setDoubleSided(twoSided != 0);
	}

	// This comes after the colours so as to override the lighting they set. A lightmap material
	// does not look at the flag.
	if (!lightMap)
	{
		int unlighted = 0;
		readParam(mtl, "bUnlighted", TYPE_BOOL, unlighted, 0);
		if (unlighted)
		{
			const CRGBA black(0, 0, 0, 255);
			material.setLighting(false, black, black, black, black, 10.f);
		}
	}
	int alphaVertex = 0, colorVertex = 0;
	readParam(mtl, "bAlphaVertex", TYPE_BOOL, alphaVertex, time);
	if (alphaVertex)
	{
		info.AlphaVertex = true;
		// Vertex alpha needs the test or the blend to show, so it turns one of them on even for a
		// material that was opaque until now.
		transparency(alphaTest != 0);
		info.AlphaVertexChannel = 0;
		readParam(mtl, "iAlphaVertexChannel", TYPE_INT, info.AlphaVertexChannel, time);
	}
	readParam(mtl, "bColorVertex", TYPE_BOOL, colorVertex, time);
	if (colorVertex)
	{
		info.ColorVertex = true;
		// It has to follow the bUnlighted step, which may have switched the lighting off.
		material.setVertexColorLit(material.isLighted());
	}
	info.Name = getName(mtl);
}

// Returns a new program that the caller takes over, or null when the shader is not one of the two
// per-pixel ones or the tangent space cannot be built.
IMeshVertexProgram* CExportVyx::buildMeshMaterialShaderVP(sint32 shader, CMesh::CMeshBuild& meshBuild)
{
	vxassert(shader < sint32(CMaterial::shaderCount));
	if (shader != CMaterial::PerPixelLighting && shader != CMaterial::PerPixelLightingNoSpecular)
		return nullptr;
	// The tangents are built into a second mesh from the first, which is replaced only on success;
	// after a failure meshBuild is unchanged.
	CMesh::CMeshBuild withTangents;
	if (!BuildTangentSpace(withTangents, meshBuild))
		return nullptr;
	meshBuild = withTangents;
	auto* program = new VX3D::CMeshVPPerPixelLight;
	program->SpecularLighting = shader == CMaterial::PerPixelLighting;
	return program;
}
