/*
 * Paints the pictures of a demo water surface, builds that surface in the host's scene, and puts
 * an engine water shape into words. writeWaterMaps computes four small TGA files and leaves their
 * paths in a CWaterMaps, which addWaterPlane then hands to the material's texture slots.
 * addWaterPlane uses those paths as plain names and opens no file itself, so it gives no sign when
 * the maps were not written. describeWaterShape stands apart from both: it works only from a
 * finished shape and leaves it unchanged.
 */
#include "demo_water.h"

#include <cmath>

#include "export_vyx.h"
#include "host/interface.h"
#include "host/mtl.h"
#include "host/node.h"
#include "host/object.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"

using namespace VXMISC;

namespace VXDEMO
{

namespace
{

constexpr uint32 MapSize = 64;

// A 64x64 picture of colour(x, y), written as 24-bit TGA.
template <class F> bool writeMap(const std::string& path, F colour)
{
	CBitmap picture;
	picture.resize(MapSize, MapSize, CBitmap::RGBA);
	auto& pixels = picture.getPixels();
	for (uint32 y = 0; y < MapSize; ++y)
		for (uint32 x = 0; x < MapSize; ++x)
		{
			const CRGBA c = colour(float(x) / MapSize, float(y) / MapSize);
			// Four bytes a pixel, rows end to end: x = 1, y = 2 starts at byte (2 * 64 + 1) * 4 =
			// 516.
			uint8* p = &pixels[(y * MapSize + x) * 4];
			p[0] = c.R, p[1] = c.G, p[2] = c.B, p[3] = 255;
		}
	COFile f;
	if (!f.open(path, false, false, true) || !picture.writeTGA(f, 24))
		return false;
	f.close();
	return true;
}

// Maps 0..1 to 0..255, rounding to nearest: 0.5 gives 127.5, hence 128. The clamp comes before the
// narrowing to uint8, as a value above 1 would otherwise wrap round to a dark one.
uint8 channel(float v)
{
	return uint8(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255.f));
}

// Ripples that tile over the map: a sum of waves of whole periods.
float ripples(float x, float y, int a, int b, int c)
{
	const float tau = 6.2831853f;
	// Each wave swings by 0.25 about the middle 0.5, so the sum stays within 0..1. The factors
	// must be whole numbers for the edges to meet, and a serves both waves.
	return 0.5f + 0.25f * std::sin(tau * (float(a) * x + float(b) * y)) +
	       0.25f * std::sin(tau * (float(c) * x - float(a) * y));
}

// A new map is made at each call and also entered in the scene's list of maps, even for a file
// already used.
BitmapTex* bitmap(Interface* ip, const std::string& file)
{
	BitmapTex* map = NewDefaultBitmapTex();
	map->SetMapName(file.c_str());
	ip->SceneMaps().emplace_back(map);
	return map;
}

} // namespace

// The paths in maps are filled in before anything is written, so they are set on failure too. The
// first map that fails stops the rest, and error is touched only then.
bool writeWaterMaps(const std::string& folder, CWaterMaps& maps, std::string& error)
{
	maps.Sky = folder + "/water_sky.tga";
	maps.Sky2 = folder + "/water_sky2.tga";
	maps.Bump = folder + "/water_bump.tga";
	maps.Displace = folder + "/water_displace.tga";
	// The sky: deep blue to pale cyan with light bands of cloud; its second map greener.
	const bool ok =
	    writeMap(maps.Sky,
	             [](float x, float y)
	             {
		             // cloud lies in 0..0.3, so blue can reach 1.05 and relies on the clamp in
		             // channel.
		             const float cloud = 0.3f * ripples(x, y, 2, 3, 5);
		             return CRGBA(channel(0.05f + 0.4f * y + cloud), channel(0.35f + 0.5f * y + cloud),
		                          channel(0.75f + cloud), 255);
	             }) &&
	    writeMap(maps.Sky2,
	             [](float x, float y)
	             {
		             const float band = ripples(x, y, 1, 4, 3);
		             return CRGBA(channel(0.1f * band), channel(0.45f + 0.35f * band), channel(0.55f + 0.3f * x), 255);
	             }) &&
	    writeMap(maps.Bump,
	             [](float x, float y)
	             {
		             const uint8 h = channel(ripples(x, y, 3, 5, 7));
		             return CRGBA(h, h, h, 255);
	             }) &&
	    writeMap(maps.Displace,
	             [](float x, float y)
	             {
		             const uint8 h = channel(ripples(x, y, 1, 2, 2));
		             return CRGBA(h, h, h, 255);
	             });
	if (!ok)
		error = "cannot write the water maps into " + folder;
	return ok;
}

std::string addWaterPlane(Interface* ip, const CWaterMaps& maps, uint32_t poolId, const CWaterPlace& place)
{
	// A flat grid of quads about the node's pivot, the pool's middle.
	const int quads = 4;
	// The vertices run from minus half to plus half of this size, and the node's transform adds
	// the middle: MinX 2 and MaxX 6 give a width of 4, vertices from -2 to 2 and a pivot at 4.
	const float w = place.MaxX - place.MinX, h = place.MaxY - place.MinY;
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts((quads + 1) * (quads + 1));
	for (int y = 0; y <= quads; ++y)
		for (int x = 0; x <= quads; ++x)
			m.setVert(y * (quads + 1) + x, Point3(w * (float(x) / quads - 0.5f), h * (float(y) / quads - 0.5f), 0.f));
	m.setNumFaces(2 * quads * quads);
	int face = 0;
	for (int y = 0; y < quads; ++y)
		for (int x = 0; x < quads; ++x)
		{
			// Corners counter-clockwise seen from above, so both triangles face up. With 5
			// vertices a row, the quad x = 1, y = 2 has v0 = 11, v1 = 12, v2 = 17 and v3 = 16.
			const int v0 = y * (quads + 1) + x, v1 = v0 + 1, v2 = v0 + quads + 2, v3 = v0 + quads + 1;
			m.faces[size_t(face)].setVerts(v0, v1, v2);
			m.faces[size_t(face++)].setSmGroup(1);
			m.faces[size_t(face)].setVerts(v0, v2, v3);
			m.faces[size_t(face++)].setSmGroup(1);
		}
	// Map channel 1, the channel of the material's maps: the grid spread over the square once.
	m.setMapSupport(1);
	m.setNumMapVerts(1, m.getNumVerts());
	for (int v = 0; v < m.getNumVerts(); ++v)
		m.mapVerts(1)[v] = UVVert(float(v % (quads + 1)) / quads, float(v / (quads + 1)) / quads, 0);
	m.setNumMapFaces(1, m.getNumFaces());
	for (int f = 0; f < m.getNumFaces(); ++f)
		m.mapFaces(1)[f] = TVFace(m.faces[size_t(f)].v[0], m.faces[size_t(f)].v[1], m.faces[size_t(f)].v[2]);
	INode* node = ip->CreateObjectNode(t);
	node->SetName("Pool");
	// A surface of water casts no shadow into the room's lightmaps.
	node->SetCastShadows(FALSE);
	node->SetNodeTM(0, TransMatrix(Point3((place.MinX + place.MaxX) / 2, (place.MinY + place.MaxY) / 2, place.Height)));

	// The engine's material with its water switch: the sky above in slots 1 and 2 (blended), the
	// bump and displacement height maps in slots 5 and 6, scrolling.
	Mtl* mtl = NewVyxMtl();
	mtl->SetName("Pool water");
	IParamBlock2* b = mtl->GetParamBlock(0);
	auto setBool = [&](const char* name, int value) { b->SetValue(b->NameToID(name), 0, value); };
	auto setFloat = [&](const char* name, float value) { b->SetValue(b->NameToID(name), 0, value); };
	auto setMap = [&](const char* name, const std::string& file)
	{ b->SetValue(b->NameToID(name), 0, static_cast<Texmap*>(bitmap(ip, file))); };
	setBool("bWater", 1);
	for (const char* slot : {"bEnableSlot_1", "bEnableSlot_2", "bEnableSlot_5", "bEnableSlot_6"})
		setBool(slot, 1);
	setMap("tTexture_1", maps.Sky);
	setMap("tTexture_2", maps.Sky2);
	setMap("tTexture_5", maps.Bump);
	setMap("tTexture_6", maps.Displace);
	setFloat("fBumpUScale", 0.6f);
	setFloat("fBumpVScale", 0.6f);
	setFloat("fBumpUSpeed", 0.4f);
	setFloat("fBumpVSpeed", 0.25f);
	setFloat("fDisplaceMapUScale", 0.3f);
	setFloat("fDisplaceMapVScale", 0.3f);
	setFloat("fDisplaceMapUSpeed", -0.2f);
	setFloat("fDisplaceMapVSpeed", 0.15f);
	setBool("bEnableWaterSplash", 0);
	ip->SceneMaterials().emplace_back(mtl);
	node->SetMtl(mtl);

	// The node's own settings: its pool and height factor.
	IParamBlock2* n = node->AddParamBlock(0, "water");
	// A parameter is added under its id before its value is set through that id.
	n->AddParam(1, "iWaterPoolID", TYPE_INT);
	n->SetValue(1, 0, int(poolId));
	n->AddParam(2, "fWaterHeightFactor", TYPE_FLOAT);
	n->SetValue(2, 0, 1.f);
	return node->GetName();
}

std::string describeWaterShape(const VX3D::CWaterShape& shape)
{
	// A null texture fails both casts and ends as "none"; a blend's side that is not a file
	// texture shows as "?".
	auto fileName = [](const VX3D::ITexture* t) -> std::string
	{
		if (auto* file = dynamic_cast<const VX3D::CTextureFile*>(t))
			return file->getFileName();
		if (auto* blend = dynamic_cast<const VX3D::CTextureBlend*>(t))
		{
			auto* a = dynamic_cast<const VX3D::CTextureFile*>(blend->getBlendTexture(0));
			auto* b = dynamic_cast<const VX3D::CTextureFile*>(blend->getBlendTexture(1));
			return "the blend of " + (a ? a->getFileName() : std::string("?")) + " and " +
			       (b ? b->getFileName() : std::string("?"));
		}
		return t ? "a generated texture" : "none";
	};
	const CPolygon2D& outline = shape.getShape();
	CVector2f lo(0, 0), hi(0, 0);
	for (size_t i = 0; i < outline.Vertices.size(); ++i)
	{
		const CVector2f& v = outline.Vertices[i];
		// The first vertex replaces the zeros, which would otherwise stretch the box to the
		// origin; an outline without vertices reads 0 x 0.
		lo = i ? CVector2f(std::fmin(lo.x, v.x), std::fmin(lo.y, v.y)) : v;
		hi = i ? CVector2f(std::fmax(hi.x, v.x), std::fmax(hi.y, v.y)) : v;
	}
	const CVector pos = const_cast<VX3D::CWaterShape&>(shape).getDefaultPos()->getDefaultValue();
	return "a water shape of pool " + std::to_string(shape.getWaterPoolID()) + ", its outline of " +
	       std::to_string(outline.Vertices.size()) + " vertices (" + formatReal("%g", hi.x - lo.x) + " x " +
	       formatReal("%g", hi.y - lo.y) + ") at height " + formatReal("%g", pos.z) + ", environment map " +
	       fileName(shape.getEnvMap(0)) + ", height maps " + fileName(shape.getHeightMap(0)) + " and " +
	       fileName(shape.getHeightMap(1));
}

} // namespace VXDEMO
