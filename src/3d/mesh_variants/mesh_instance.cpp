/*
 * Places a plain mesh in the scene, with skinning and shadow casting. Most of the skin methods
 * fetch the geometry from the shape and do nothing, or return null or false, when the shape is not
 * a CMesh. Bone tables live in that shared geometry and are matched to the father skeleton before
 * they are used. For shadows, createShadowMap allocates the map and enters the instance in the
 * scene's caster list; generateShadowMap then needs both the map and a driver.
 */
#include "vyx/3d/mesh_instance.h"

#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CMeshInstance::registerBasic()
{
	CScene::registerModel(MeshInstanceClassId, MeshBaseInstanceClassId, CMeshInstance::creator);
}

CMeshInstance::CMeshInstance()
{
	setIsLoadbalancable(false);
	setStateFlag(IsShadowMapCaster, true);
}

CMeshInstance::~CMeshInstance()
{
	// Detaching comes first, while the instance is still whole. deleteShadowMap then also takes it
	// off the scene's caster list, so the scene keeps no pointer to a destroyed model.
	detachFromSkeleton();
	vxassertmsg(_FatherSkeletonModel == nullptr, ("_FatherSkeletonModel==NULL"));
	deleteShadowMap();
}

CMesh* CMeshInstance::getMesh() const
{
	// The cast gives null both for no shape and for a shape of another class; the other methods
	// rely on this one test.
	return dynamic_cast<CMesh*>(static_cast<IShape*>(Shape));
}

CMeshGeom* CMeshInstance::getMeshGeom() const
{
	CMesh* mesh = getMesh();
	return mesh ? &mesh->getMeshGeom() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Skin

bool CMeshInstance::isSkinnable() const
{
	const CMeshGeom* geom = getMeshGeom();
	return geom && geom->isSkinned();
}

void CMeshInstance::setApplySkin(bool state)
{
	CMeshBaseInstance::setApplySkin(state);
	CMesh* mesh = getMesh();
	if (!mesh)
		return;
	// The bones are matched to the skeleton before the usage update, which works with the
	// resulting ids. When the skin is switched off the ids need no new match.
	if (state)
		mesh->computeBonesId(_FatherSkeletonModel);
	mesh->updateSkeletonUsage(_FatherSkeletonModel, state);
}

const std::vector<sint32>* CMeshInstance::getSkinBoneUsage() const
{
	CMesh* mesh = getMesh();
	if (!mesh)
		return nullptr;
	// Matches the bones first so that the table fits the current father skeleton. The pointer
	// refers to data of the shared geometry: the caller must not free it.
	mesh->computeBonesId(_FatherSkeletonModel);
	return &mesh->getMeshGeom().getBonesId();
}

const std::vector<CBSphere>* CMeshInstance::getSkinBoneSphere() const
{
	CMesh* mesh = getMesh();
	if (!mesh)
		return nullptr;
	mesh->computeBonesId(_FatherSkeletonModel);
	return &mesh->getMeshGeom().getBonesSphere();
}

void CMeshInstance::renderSkin(float alphaMRM)
{
	CMeshGeom* geom = getMeshGeom();
	if (geom && getVisibility() != Hide)
		geom->renderSkin(this, alphaMRM);
}

bool CMeshInstance::supportIntersectSkin() const
{
	const CMeshGeom* geom = getMeshGeom();
	return geom && geom->isSkinned();
}

bool CMeshInstance::intersectSkin(const CMatrix& toRaySpace, float& dist2D, float& distZ, bool computeDist2D)
{
	CMeshGeom* geom = getMeshGeom();
	return geom && geom->intersectSkin(this, toRaySpace, dist2D, distZ, computeDist2D);
}

// ---------------------------------------------------------------------------------------------
// Shadows

void CMeshInstance::createShadowMap()
{
	if (_ShadowMap)
		return;
	// An instance without a scene still gets a map, but with no manager and no entry in a caster
	// list.
	_ShadowMap = new CShadowMap(_OwnerScene ? &_OwnerScene->getRenderTrav().ShadowMapManager : nullptr);
	if (_OwnerScene)
		_OwnerScene->registerShadowCasterToList(this);
}

void CMeshInstance::deleteShadowMap()
{
	if (!_ShadowMap)
		return;
	delete _ShadowMap;
	_ShadowMap = nullptr;
	if (_OwnerScene)
		_OwnerScene->unregisterShadowCasterToList(this);
}

void CMeshInstance::updateShadowMap(IDriver* /* driver */)
{
	vxassertmsg(_ShadowMap, ("_ShadowMap"));
	if (!_ShadowMap || !_OwnerScene)
		return;
	const uint32 size = _OwnerScene->getShadowMapTextureSize();
	// The texture is made again only when the scene's size setting has changed since the last
	// call.
	if (_ShadowMap->getTextSize() != size)
		_ShadowMap->initTexture(size);
}

void CMeshInstance::renderGeometry(IDriver* drv, const CMatrix& modelMatrix, CMaterial& material)
{
	if (CMeshGeom* geom = getMeshGeom())
		geom->renderSimpleWithMaterial(drv, modelMatrix, material);
}

void CMeshInstance::generateShadowMap(const CVector& lightDir)
{
	if (!Shape || !_OwnerScene)
		return;
	IDriver* drv = _OwnerScene->getDriver();
	if (!_ShadowMap || !drv)
		return;
	updateShadowMap(drv);

	CAABBox bbox;
	Shape->getAABBox(bbox);
	CMatrix localPosMatrix = getWorldMatrix();
	// Only the position is removed; rotation and scale stay. Camera and geometry below both use
	// this matrix, so the caster is drawn around the origin wherever it stands in the world.
	localPosMatrix.setPos(CVector::Zero);

	CMatrix cameraMatrix;
	_ShadowMap->buildCasterCameraMatrix(lightDir, localPosMatrix, bbox, cameraMatrix);
	// The frustum is a box from 0 to 1 on each axis, so the fit to the caster's size has to come
	// from cameraMatrix.
	drv->setFrustum(0, 1, 0, 1, 0, 1, false);
	drv->setupViewMatrix(cameraMatrix.inverted());
	renderGeometry(drv, localPosMatrix, _OwnerScene->getRenderTrav().ShadowMapManager.getCasterShadowMaterial());

	// The back of the box, half way down, pushed away from the light across the ground.
	CVector backPoint = bbox.getCenter();
	// With a box centre at height 1 and a half height of 1, the point lies at 0.5, a quarter of
	// the way up.
	backPoint.z -= bbox.getHalfSize().z / 2;
	backPoint = localPosMatrix.mulPoint(backPoint);
	CVector dirGround = lightDir;
	dirGround.z = 0;
	dirGround.normalize();
	const CVector halfSize = bbox.getHalfSize();
	// The shift is half the diagonal of the box's footprint: half sizes of 3 and 4 move the point
	// by 5 against dirGround. Height plays no part.
	backPoint -= dirGround * CVector(halfSize.x, halfSize.y, 0).norm();
	_ShadowMap->buildProjectionInfos(cameraMatrix, backPoint, getShadowMapMaxDepth());
}

bool CMeshInstance::computeWorldBBoxForShadow(CAABBox& worldBB)
{
	// On false worldBB is left untouched, so the caller must test the result before using it.
	if (!isHrcVisible() || !Shape)
		return false;
	CAABBox bbox;
	Shape->getAABBox(bbox);
	worldBB = CAABBox::transformAABBox(getWorldMatrix(), bbox);
	return true;
}

void CMeshInstance::renderIntoSkeletonShadowMap(CSkeletonModel* rootSkeleton, CMaterial& castMat)
{
	if (!isHrcVisible() || !Shape || !rootSkeleton || !_OwnerScene)
		return;
	IDriver* drv = _OwnerScene->getDriver();
	if (!drv)
		return;
	CMatrix modelMatrix = getWorldMatrix();
	// Positions are taken relative to the root skeleton, so all meshes drawn into its map share
	// one origin. A mesh at (101, 2, 0) under a skeleton at (100, 0, 0) is drawn at (1, 2, 0).
	modelMatrix.setPos(getWorldMatrix().getPos() - rootSkeleton->getWorldMatrix().getPos());
	renderGeometry(drv, modelMatrix, castMat);
}

} // namespace VX3D
