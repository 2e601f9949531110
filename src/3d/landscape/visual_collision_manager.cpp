/*
 * Keeps the registered mesh instances and the current landscape, and answers camera, ray, box and
 * shadow queries over them. A query loads the grid's selection through selectBox, walks it,
 * filters it and passes the work to the instances' meshes. The grid has one current selection, so
 * a walk must end before another query starts. The manager also creates the entities and supplies
 * their patch blocks, so they have to be deleted before it is.
 */
#include "vyx/3d/visual_collision_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vyx/3d/camera_collision_volume.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/light.h"
#include "vyx/3d/material.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/visual_collision_entity.h"
#include "vyx/3d/visual_collision_mesh.h"

using namespace VXMISC;

namespace VX3D
{

CVisualCollisionManager::CVisualCollisionManager()
{
	_MeshQuadGrid.create(64, 20.f);
	attachLandscape(nullptr);
	setSunContributionCurve(0.5f, 0.5f);
	_ShadowIndexBuffer.setFormat(CIndexBuffer::Indices16);
	if (_ShadowIndexBuffer.getName().empty())
		_ShadowIndexBuffer.setName("CVisualCollisionManager");
}

CVisualCollisionManager::~CVisualCollisionManager()
{
	attachLandscape(nullptr);
	// The grid goes first because its nodes hold pointers into _MeshInstances.
	_MeshQuadGrid.clear();
	_MeshInstances.clear();
	// Asserts that every entity gave its blocks and nodes back.
	_PatchQuadBlockAllocator.purge();
	_TileDescNodeAllocator.purge();
}

// Stores the pointer without taking ownership. With nullptr, camera and ray tests cover meshes
// only and entity queries find no ground.
void CVisualCollisionManager::attachLandscape(CLandscape* landscape)
{
	_Landscape = landscape;
}

CLandscape* CVisualCollisionManager::getLandscape() const
{
	return _Landscape;
}

CVisualCollisionEntity* CVisualCollisionManager::createEntity()
{
	return new CVisualCollisionEntity(this);
}

void CVisualCollisionManager::deleteEntity(CVisualCollisionEntity* entity)
{
	delete entity;
}

// Each entry is floor(255 * (i / 255 / maxThreshold) ^ power), held to 255. With both parameters
// at 0.5, entry 64 becomes 180 and entries from 128 up are 255. A power of 0 fills the whole table
// with 255, entry 0 included, since pow(0, 0) is 1.
void CVisualCollisionManager::buildSunContributionTable(float power, float maxThreshold, uint8 table[256])
{
	power = std::clamp(power, 0.f, 1.f);
	// A threshold of 0 or below (or not a number) acts as the smallest positive one.
	if (!(maxThreshold > 0.f))
		maxThreshold = std::numeric_limits<float>::min();
	for (uint i = 0; i < 256; ++i)
	{
		const double f = (double(i) / 255.0) / double(maxThreshold);
		const double v = std::floor(255.0 * std::pow(f, double(power)));
		// Clamped while still a double, because converting a value beyond 255 to uint8 is
		// undefined.
		table[i] = uint8(std::clamp(v, 0.0, 255.0));
	}
}

void CVisualCollisionManager::setSunContributionCurve(float power, float maxThreshold)
{
	buildSunContributionTable(power, maxThreshold, _SunContributionLUT);
}

void CVisualCollisionManager::selectBox(const CAABBox& box)
{
	_MeshQuadGrid.clearSelection();
	_MeshQuadGrid.select(box.getMin(), box.getMax());
}

// Returns 1 for no hit. The box test spares distant instances the matrix inversion in
// getCameraCollision.
float CVisualCollisionManager::CMeshInstanceCol::testCameraCollision(const CCameraCollisionVolume& volume)
{
	CVisualCollisionMesh* mesh = Mesh;
	if (!mesh || !volume.BBox.intersect(WorldBBox))
		return 1.f;
	return mesh->getCameraCollision(WorldMatrix, volume);
}

float CVisualCollisionManager::testCameraCollision(const CVector& start, const CVector& end, float radius, bool cone)
{
	float result = 1.f;
	if (CLandscape* land = _Landscape)
		result = land->getShadowReceiverCollision(start, end, radius, cone);
	CCameraCollisionVolume volume;
	volume.build(start, end, radius, cone);
	selectBox(volume.BBox);
	for (auto it = _MeshQuadGrid.begin(); it != _MeshQuadGrid.end(); ++it)
	{
		CMeshInstanceCol* col = *it;
		if (!takesPart(*col))
			continue;
		result = std::min(result, col->testCameraCollision(volume));
	}
	return result;
}

// Stops at the first obstacle, since only yes or no is needed. A fraction below 1 counts as a hit.
bool CVisualCollisionManager::testRayCollision(const CVector& start, const CVector& end, bool landscapeOnly)
{
	if (CLandscape* land = _Landscape)
		if (land->getShadowReceiverRayCollision(start, end) < 1.f)
			return true;
	if (landscapeOnly)
		return false;
	CCameraCollisionVolume volume;
	volume.buildRay(start, end);
	selectBox(volume.BBox);
	for (auto it = _MeshQuadGrid.begin(); it != _MeshQuadGrid.end(); ++it)
	{
		CMeshInstanceCol* col = *it;
		if (takesPart(*col) && col->testCameraCollision(volume) < 1.f)
			return true;
	}
	return false;
}

// Returns 0 for a null mesh, otherwise the id that removeMeshInstance expects. The world box is
// computed here, once, and the queries rely on it.
uint32 CVisualCollisionManager::addMeshInstance(CVisualCollisionMesh* mesh, const CMatrix& instanceMatrix,
                                                bool skipWhenInside, bool skipWhenOutside)
{
	if (!mesh)
		return 0;
	const uint32 id = _NextMeshInstanceId++;
	CMeshInstanceCol& col = _MeshInstances[id];
	col.Mesh = mesh;
	col.WorldMatrix = instanceMatrix;
	col.WorldBBox = mesh->computeWorldBBox(instanceMatrix);
	col.SkipWhenInside = skipWhenInside;
	col.SkipWhenOutside = skipWhenOutside;
	col.ID = id;
	// The grid keeps the address of col, so the element must stay in place until
	// removeMeshInstance takes it out of the grid.
	col.GridNode = _MeshQuadGrid.insert(col.WorldBBox.getMin(), col.WorldBBox.getMax(), &col);
	return id;
}

void CVisualCollisionManager::removeMeshInstance(uint32 id)
{
	const auto it = _MeshInstances.find(id);
	if (it == _MeshInstances.end())
		return;
	// The node is erased while the instance still exists, because GridNode is read from it and the
	// node points to it.
	_MeshQuadGrid.erase(it->second.GridNode);
	_MeshInstances.erase(it);
}

// Empties result first. The matrix and box pointers in each entry lead into the manager's own
// instance, so they hold only until that instance is removed.
void CVisualCollisionManager::getMeshesInBox(const CAABBox& box, std::vector<CMeshInstanceInfo>& result)
{
	selectBox(box);
	result.clear();
	for (auto it = _MeshQuadGrid.begin(); it != _MeshQuadGrid.end(); ++it)
	{
		CMeshInstanceCol* col = *it;
		if (!col->WorldBBox.intersect(box))
			continue;
		CMeshInstanceInfo info;
		info.Mesh = col->Mesh;
		info.WorldMatrix = &col->WorldMatrix;
		info.WorldBBox = &col->WorldBBox;
		info.ID = col->ID;
		result.push_back(info);
	}
}

void CVisualCollisionManager::receiveShadowMap(IDriver* drv, CShadowMap* shadowMap, const CVector& casterPos,
                                               CMaterial& shadowMat, const CShadowTexMatrices& shadowProj)
{
	if (!drv || !shadowMap)
		return;
	CShadowProjectionContext ctx;
	ctx.Driver = drv;
	ctx.ShadowMap = shadowMap;
	ctx.CasterPos = casterPos;
	ctx.ShadowWorldBB = shadowMap->ReceiverBox;
	// ReceiverBox is relative to the caster: a center of (0, 0, -2) with the caster at (100, 50,
	// 10) becomes (100, 50, 8).
	ctx.ShadowWorldBB.setCenter(ctx.ShadowWorldBB.getCenter() + casterPos);
	ctx.Projector = &shadowProj;
	ctx.Material = &shadowMat;
	ctx.IndexBuffer = &_ShadowIndexBuffer;
	// Read before the lighting setup touches the material, so that it can be restored after the
	// loop.
	const CRGBA color = shadowMat.getColor();

	const CRGBA black(0, 0, 0, 255), white(255, 255, 255, 255);
	bool lit = false;
	selectBox(ctx.ShadowWorldBB);
	for (auto it = _MeshQuadGrid.begin(); it != _MeshQuadGrid.end(); ++it)
	{
		CMeshInstanceCol* col = *it;
		if (!takesPart(*col))
			continue;
		// Set up at the first instance that takes part, so a shadow without one leaves light 0 and
		// the material alone.
		if (!lit)
		{
			lit = true;
			// The shadow darkens what faces the light: one directional light along the map's -J.
			CLight light;
			light.setupDirectional(black, white, black, -shadowMap->ProjectionMatrix.getJ(), 1, 0, 0);
			drv->setLight(0, light);
			shadowMat.setLighting(true, color, black, white, black, 10);
		}
		CVisualCollisionMesh* mesh = col->Mesh;
		if (mesh && ctx.ShadowWorldBB.intersect(col->WorldBBox))
			mesh->receiveShadowMap(col->WorldMatrix, ctx);
	}
	if (lit)
	{
		shadowMat.setLighting(false, black, black, black, black, 10);
		shadowMat.setColor(color);
	}
}

} // namespace VX3D
