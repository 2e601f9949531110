// The water shape of a mesh with the water material, and the wave maker of a wave-maker helper.
#include <memory>

#include "export_vyx.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/polygon.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Tested by isBitmap on the material's maps; buildWaterShape takes its environment, height and
// colour maps from bitmaps alone.
constexpr Class_ID BITMAP_MAP_CLASS_ID(0x240, 0);

// A null map gives false, so an empty required slot fails the same test as a map of another kind.
bool isBitmap(Texmap* map)
{
	return map && CExportVyx::isClassIdCompatible(*map, BITMAP_MAP_CLASS_ID);
}

// The matrix whose rotation columns are (x, y, 1) of the three points.
CMatrix columns(const CVector2f p[3])
{
	// The row of ones lets one 3x3 matrix carry a translation besides the linear part. The result
	// can be inverted only when the three points do not lie on one line.
	CMatrix m;
	m.setRot(CVector(p[0].x, p[0].y, 1.f), CVector(p[1].x, p[1].y, 1.f), CVector(p[2].x, p[2].y, 1.f));
	return m;
}

} // namespace

// True only for a single material whose "bWater" can be read and is set. A material with
// sub-materials is turned down whatever its slots hold.
bool CExportVyx::hasWaterMaterial(INode& node, TimeValue time)
{
	Mtl* material = node.GetMtl();
	if (!material || material->NumSubMtls() != 0)
		return false;
	int water = 0;
	return getValueByNameUsingParamBlock2(*material, "bWater", TYPE_BOOL, &water, time) && water != 0;
}

// Works in four steps: outline from the mesh, textures from the material slots, placement of the
// colour map, then the node's own parameters and transform. A null return means there was no
// usable mesh, or that a material or mapping check failed with a warning. Otherwise the caller
// owns the returned shape.
CWaterShape* CExportVyx::buildWaterShape(INode& node, TimeValue time)
{
	vxassertmsg(hasWaterMaterial(node, time), ("hasWaterMaterial(node, time)"));
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(triObjectClassID))
		return nullptr;
	auto* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	if (!tri)
		return nullptr;
	// The converted object is ours when the conversion made it.
	std::unique_ptr<TriObject, void (*)(TriObject*)> ownTri(tri != obj ? tri : nullptr,
	                                                        [](TriObject* t) { t->DeleteThis(); });
	Mesh& mesh = tri->GetMesh();

	// The outline seen from above, in the node's pivot space.
	const Matrix3 pivotOffset = node.GetObjectTM(time) * Inverse(node.GetNodeTM(time));
	// The object transform is the pivot offset followed by the node transform, so the inverse
	// leaves only the offset. With an offset of 2 along x, a vertex at x = 1 lands at 3 wherever
	// the node stands. The node's placement is stored separately, as the shape's default scale,
	// rotation and position.
	CMatrix offset;
	convertMatrix(offset, pivotOffset);
	CPolygon points;
	// One point per mesh vertex, in mesh order: the indices getBestTriplet gives further down are
	// used directly on mesh.verts.
	points.Vertices.resize(size_t(mesh.getNumVerts()));
	for (int v = 0; v < mesh.getNumVerts(); ++v)
	{
		CVector p;
		convertVector(p, mesh.verts[size_t(v)]);
		points.Vertices[size_t(v)] = offset.mulPoint(p);
	}
	// Only x and y are kept: the identity projects as the XY plane does.
	const CPolygon2D projected(points, CMatrix());
	// The water's outline is convex: an L-shaped mesh comes out with its inner corner filled.
	CPolygon2D hull;
	projected.buildConvexHull(hull);

	auto shape = std::make_unique<CWaterShape>();
	const std::string name = node.GetName();
	Mtl* material = node.GetMtl();
	if (!material || !isClassIdCompatible(*material, VYX_MATERIAL_CLASS_ID))
	{
		vxwarning("ERROR : BuildWaterShape : must have a Vyx material : %s)", name.c_str());
		return nullptr;
	}
	vxassertmsg(material->NumSubMtls() == 0, ("pNodeMat->NumSubMtls() == 0"));
	// The variable behind value must match the type asked for: an int for TYPE_BOOL, a Texmap* for
	// TYPE_TEXMAP.
	auto readMaterial = [material, time](const char* param, ParamType2 type, void* value)
	{ return getValueByNameUsingParamBlock2(*material, param, type, value, time); };
	// Entry 0 is unused, so that the slot numbers 1 to 7 of the parameter names index the array
	// directly.
	int slotOn[8] = {0, 0, 0, 0, 0, 0, 0, 0};
	for (int s = 1; s <= 7; ++s)
		readMaterial(("bEnableSlot_" + std::to_string(s)).c_str(), TYPE_BOOL, &slotOn[s]);
	// Slots 1, 5 and 6 hold the above-water environment, the bump and the displacement map; no
	// water shape is built without them.
	if (!slotOn[1] || !slotOn[5] || !slotOn[6])
	{
		vxwarning(
		    "ERROR : BuildWaterShape : didn't found all required map when exporting water node %s , see material.txt "
		    "for help",
		    name.c_str());
		return nullptr;
	}
	Texmap* maps[8] = {};
	for (int s = 1; s <= 7; ++s)
		readMaterial(("tTexture_" + std::to_string(s)).c_str(), TYPE_TEXMAP, &maps[s]);
	// A required slot must hold a bitmap; an optional one may be empty but not hold anything else.
	// So an empty slot 7 passes, while an empty slot 5 ends the export with the "bump" warning.
	// The texts only name the slot in that warning: slots 2, 3 and 4 feed the environment maps
	// below.
	struct
	{
		int Slot;
		bool Required;
		const char* What;
	} const checks[] = {{6, true, "displace"},    {5, true, "bump"},     {1, true, "env"},     {7, false, "diffuse"},
	                    {2, false, "refraction"}, {3, false, "spcular"}, {4, false, "opacity"}};
	for (const auto& c : checks)
		if ((c.Required || maps[c.Slot]) && !isBitmap(maps[c.Slot]))
		{
			vxwarning("ERROR : BuildWaterShape : %s map is not a valid bitmap (when exporting water node : %s)", c.What,
			          name.c_str());
			return nullptr;
		}

	// An empty slot becomes a null texture. The UV source is dropped after the call; the water's
	// mapping is set on the shape through scales, speeds and the colour map matrix.
	auto texture = [this, time](Texmap* map) -> ITexture*
	{
		if (!map)
			return nullptr;
		CTextureUVSource uv;
		return buildATexture(*map, uv, time, false);
	};
	CSmartPtr<ITexture> bump = texture(maps[5]), displace = texture(maps[6]), diffuse = texture(maps[7]);
	auto* bumpFile = dynamic_cast<CTextureFile*>(bump.getPtr());
	auto* displaceFile = dynamic_cast<CTextureFile*>(displace.getPtr());
	// File names can be compared only when both textures came out as file textures; the casts give
	// null for others and the test is passed over.
	if (bumpFile && displaceFile && bumpFile->getFileName() == displaceFile->getFileName())
	{
		vxwarning("Water shape : bump map and displacement map should not be the same");
		return nullptr;
	}
	// An environment map, or the blend of two.
	auto environment = [&texture](Texmap* first, Texmap* second) -> ITexture*
	{
		// The second map counts only together with a first: with slot 3 empty, slot 4 is ignored
		// and there is no map for under water.
		if (!first)
			return nullptr;
		ITexture* map = texture(first);
		if (!second)
			return map;
		auto* blend = new CTextureBlend;
		blend->setBlendTexture(0, map);
		blend->setBlendTexture(1, texture(second));
		return blend;
	};
	CSmartPtr<ITexture> envAbove = environment(maps[1], maps[2]), envUnder = environment(maps[3], maps[4]);
	vxinfo("buildWaterShape : Texture have been built");
	// Index 0 is above water and 1 under water for the environment maps; for the height maps 0 is
	// displacement and 1 is bump. The scale, speed and scene-map setters below follow the same
	// numbering.
	shape->setEnvMap(0, envAbove);
	shape->setEnvMap(1, envUnder);
	shape->setHeightMap(0, displace);
	shape->setHeightMap(1, bump);

	float bumpScale[2] = {1.f, 1.f}, bumpSpeed[2] = {0.f, 0.f}, displaceScale[2] = {1.f, 1.f},
	      displaceSpeed[2] = {0.f, 0.f};
	// Reads at time 0, not at the export time, so an animated scale or speed is exported with its
	// value there.
	auto readAtZero = [material](const char* param, float& value)
	{ getValueByNameUsingParamBlock2(*material, param, TYPE_FLOAT, &value, 0); };
	readAtZero("fBumpUScale", bumpScale[0]);
	readAtZero("fBumpVScale", bumpScale[1]);
	readAtZero("fBumpUSpeed", bumpSpeed[0]);
	readAtZero("fBumpVSpeed", bumpSpeed[1]);
	readAtZero("fDisplaceMapUScale", displaceScale[0]);
	readAtZero("fDisplaceMapVScale", displaceScale[1]);
	readAtZero("fDisplaceMapUSpeed", displaceSpeed[0]);
	readAtZero("fDisplaceMapVSpeed", displaceSpeed[1]);
	shape->setHeightMapScale(0, CVector2f(displaceScale[0], displaceScale[1]));
	shape->setHeightMapScale(1, CVector2f(bumpScale[0], bumpScale[1]));
	shape->setHeightMapSpeed(0, CVector2f(displaceSpeed[0], displaceSpeed[1]));
	shape->setHeightMapSpeed(1, CVector2f(bumpSpeed[0], bumpSpeed[1]));
	int sceneAbove = 0, sceneUnder = 0;
	readMaterial("bWaterUseSceneEnvMapAbove", TYPE_BOOL, &sceneAbove);
	readMaterial("bWaterUseSceneEnvMapUnder", TYPE_BOOL, &sceneUnder);
	shape->setUseSceneWaterEnvMap(0, sceneAbove != 0);
	shape->setUseSceneWaterEnvMap(1, sceneUnder != 0);

	// A colour map needs texture coordinates. Its placement is derived from three vertices, as an
	// affine map from pivot-space x and y to u and v.
	if (diffuse)
	{
		if (mesh.getNumTVerts() == 0)
		{
			vxwarning(
			    "ERROR : BuildWaterShape : diffuse map found, but no mapping has been applied (when exporting water "
			    "node : %s)",
			    name.c_str());
			return nullptr;
		}
		shape->setColorMap(diffuse);
		uint32 index[3] = {0, 0, 0};
		projected.getBestTriplet(index[0], index[1], index[2]);
		// One texture vertex per vertex is expected; without, the map keeps its default placement.
		if (index[0] < uint32(mesh.getNumTVerts()) && index[1] < uint32(mesh.getNumTVerts()) &&
		    index[2] < uint32(mesh.getNumTVerts()) && index[0] < uint32(mesh.getNumVerts()) &&
		    index[1] < uint32(mesh.getNumVerts()) && index[2] < uint32(mesh.getNumVerts()))
		{
			Matrix3 uvTransform;
			maps[7]->GetUVTransform(uvTransform);
			int apply = 0;
			float clip[4] = {0.f, 0.f, 1.f, 1.f};
			bool read = getValueByNameUsingParamBlock2(*maps[7], "apply", TYPE_BOOL, &apply, time);
			vxassertmsg(read, ("bRes"));
			// Without cropping the rectangle stays 0, 0, 1, 1, which leaves u as it is and only
			// flips v.
			if (apply)
			{
				const char* names[4] = {"clipu", "clipv", "clipw", "cliph"};
				for (int k = 0; k < 4; ++k)
				{
					read = getValueByNameUsingParamBlock2(*maps[7], names[k], TYPE_FLOAT, &clip[k], time);
					vxassertmsg(read, ("bRes"));
				}
			}
			CVector2f pos[3], uv[3];
			for (int k = 0; k < 3; ++k)
			{
				// The same offset as for the outline, so the matrix takes the coordinates the
				// shape itself is given in.
				const Point3 p = mesh.verts[index[k]] * pivotOffset;
				pos[k] = CVector2f(p.x, p.y);
				const Point3 t = mesh.tVerts()[index[k]] * uvTransform;
				// Flips v and then fits the point into the crop rectangle. With clip = {0.25, 0.5,
				// 0.5, 0.25} and t = (0.5, 0.2), u is 0.25 + 0.5 * 0.5 = 0.5 and v is 0.5 + 0.25 *
				// 0.8 = 0.7.
				uv[k] = CVector2f(clip[0] + clip[2] * t.x, clip[1] + clip[3] * (1.f - t.y));
			}
			CMatrix m;
			// Solves m * (x, y, 1) = (u, v, 1) for all three points at once. Positions (0,0),
			// (10,0), (0,10) with uv (0,1), (1,1), (0,0) give i = (0.1, 0), j = (0, -0.1), k = (0,
			// 1), that is u = 0.1x and v = 1 - 0.1y.
			m.setMulMatrix(columns(uv), columns(pos).inverted());
			const CVector i = m.getI(), j = m.getJ(), k = m.getK();
			shape->setColorMapMatrix(CVector2f(i.x, i.y), CVector2f(j.x, j.y), CVector2f(k.x, k.y));
		}
	}
	if (!hull.Vertices.empty())
		shape->setShape(hull);
	float heightFactor = 1.f;
	// The height factor and pool id belong to the node, not the material, and are read at time 0.
	getValueByNameUsingParamBlock2(node, "fWaterHeightFactor", TYPE_FLOAT, &heightFactor, 0);
	shape->setWaterHeightFactor(heightFactor);
	int poolId = 0;
	getValueByNameUsingParamBlock2(node, "iWaterPoolID", TYPE_INT, &poolId, 0);
	shape->setWaterPoolID(uint32(poolId));

	Matrix3 local;
	getLocalMatrix(local, node, time);
	CVector scale, position;
	CQuat rotation;
	decompMatrix(scale, rotation, position, local);
	shape->getDefaultScale()->setDefaultValue(scale);
	shape->getDefaultRotQuat()->setDefaultValue(rotation);
	shape->getDefaultPos()->setDefaultValue(position);
	int splash = 1;
	readMaterial("bEnableWaterSplash", TYPE_BOOL, &splash);
	shape->enableSplash(splash != 0);
	vxinfo("WaterShape : build succesful");
	// Gives up ownership only here, so every early return above frees the shape.
	return shape.release();
}

// Each value starts from the new shape's own default before its parameter is read. The caller owns
// the result.
CWaveMakerShape* CExportVyx::buildWaveMakerShape(INode& node, TimeValue time)
{
	auto* shape = new CWaveMakerShape;
	float period = shape->getPeriod(), intensity = shape->getIntensity(), radius = shape->getRadius();
	getValueByNameUsingParamBlock2(node, "period", TYPE_FLOAT, &period, time);
	getValueByNameUsingParamBlock2(node, "intensity", TYPE_FLOAT, &intensity, time);
	getValueByNameUsingParamBlock2(node, "radius", TYPE_FLOAT, &radius, time);
	shape->setPeriod(period);
	shape->setIntensity(intensity);
	shape->setRadius(radius);
	// The pool id is a float parameter that names the pools' integer ids.
	float pool = float(shape->getPoolID());
	getValueByNameUsingParamBlock2(node, "poolID", TYPE_FLOAT, &pool, time);
	// Rounds to the nearest id, so 1.9999 gives 2. Zero, negative values and NaN give 0, which
	// keeps them out of the unsigned conversion.
	shape->setPoolID(pool > 0.f ? uint32(pool + 0.5f) : 0u);
	int impulsion = shape->getImpulsionMode() ? 1 : 0;
	getValueByNameUsingParamBlock2(node, "impulsionMode", TYPE_BOOL, &impulsion, time);
	shape->setImpulsionMode(impulsion != 0);
	Matrix3 local;
	getLocalMatrix(local, node, time);
	CVector position;
	// Only the translation is kept; the helper's rotation and scale do not reach the shape.
	convertVector(position, local.GetTrans());
	shape->getDefaultPos()->setDefaultValue(position);
	return shape;
}
