/*
 * Runs the per-instance side of a mesh: animated transform, materials, morphs and lightmap
 * colours, and textures that load in the background. Shared data comes from the shape through
 * getMeshBase, which may give null. initAnimatedLightIndex must run before traverseAnimDetail,
 * which pairs its indices with the shape's lightmaps. For background loading, AsyncTextures holds
 * the wanted names and _CurrentAsyncTextures the set whose references are held. A set goes from
 * wanted to shown through enableAsyncTextureMode, startAsyncTextureLoading and then calls of
 * isAsyncTextureReady until it returns true.
 */
#include "vyx/3d/mesh_base_instance.h"

#include <cmath>

#include "vyx/3d/animation.h"
#include "vyx/3d/async_texture_manager.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CMeshBaseInstance::registerBasic()
{
	CScene::registerModel(MeshBaseInstanceClassId, TransformShapeClassId, CMeshBaseInstance::creator);
}

CMeshBaseInstance::CMeshBaseInstance()
{
	IAnimatable::resize(AnimValueLast);
	setStateFlag(IsMeshBaseInstance, true);
}

CMeshBaseInstance::~CMeshBaseInstance()
{
	// Leaving the mode gives the held texture references back to the manager, which knows this
	// instance by its pointer.
	enableAsyncTextureMode(false);
}

void CMeshBaseInstance::detachFromSkeleton()
{
	// The skeleton switches the skin off: the bone usage goes back and the skin caches go.
	if (_FatherSkeletonModel)
		_FatherSkeletonModel->detachSkeletonSon(this);
}

// Null when there is no shape or the shape is not a mesh, so callers test the result.
CMeshBase* CMeshBaseInstance::getMeshBase() const
{
	return dynamic_cast<CMeshBase*>(static_cast<IShape*>(Shape));
}

ITrack* CMeshBaseInstance::getDefaultTrack(uint32 valueId)
{
	CMeshBase* mb = getMeshBase();
	vxassert(mb);
	if (!mb)
		return nullptr;
	switch (valueId)
	{
		case PosValueId:
			return mb->getDefaultPos();
		case RotEulerValueId:
			return mb->getDefaultRotEuler();
		case RotQuatValueId:
			return mb->getDefaultRotQuat();
		case ScaleValueId:
			return mb->getDefaultScale();
		case PivotValueId:
			return mb->getDefaultPivot();
		default:
			vxstop;
			return nullptr;
	}
}

void CMeshBaseInstance::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	CTransformShape::registerToChannelMixer(chanMixer, prefix);
	if (!chanMixer)
		return;
	// Material names get a dot of their own: prefix "door." and material "wood" give "door.wood.".
	// Morph names are appended bare, as in "door.smile".
	for (CAnimatedMaterial& am : _AnimatedMaterials)
		am.registerToChannelMixer(chanMixer, prefix + am.getMaterialName() + ".");
	for (CAnimatedMorph& morph : _AnimatedMorphFactors)
		morph.registerToChannelMixer(chanMixer, prefix + morph.getName());
}

// With auto animation, plays slot 0 in a loop over scene time. The mixer is evaluated before the
// base class updates the world matrix, so the matrix sees this frame's values. The instance and
// its parents are unfrozen first, since a frozen branch would not follow the motion.
void CMeshBaseInstance::updateWorldMatrixRecurs()
{
	CMeshBase* mb = getMeshBase();
	if (mb && mb->getAutoAnim())
	{
		for (CTransform* t = this; t; t = t->hrcGetParent())
			t->unfreezeHRC();
		CChannelMixer* mixer = getChannelMixer();
		const CAnimation* anim = mixer ? mixer->getSlotAnimation(0) : nullptr;
		if (anim)
		{
			const float begin = anim->getBeginTime();
			const float length = anim->getEndTime() - begin;
			float slotTime = begin;
			if (length > 0 && _OwnerScene)
			{
				// Wrapped in double precision: negative and huge scene times stay in the loop.
				const double t = _OwnerScene->getCurrentTime();
				// With begin 2, length 4 and scene time 11, loops is 2, inLoop is 3 and the slot
				// time is 5. Time -1 gives loops -1 and inLoop 3 as well, because floor rounds
				// downwards.
				const double loops = std::floor(t / double(length));
				double inLoop = t - loops * double(length);
				// Rounding can land exactly on the length, as with a tiny negative time; that
				// counts as the start of the loop.
				if (inLoop < 0 || inLoop >= double(length))
					inLoop = 0;
				slotTime = begin + float(inLoop);
			}
			mixer->setSlotTime(0, slotTime);
			mixer->eval(false, 0);
		}
	}
	CTransformShape::updateWorldMatrixRecurs();
}

// Updates animated materials when they were touched, then sets the lightmap colours on the
// instance's own materials.
void CMeshBaseInstance::traverseAnimDetail()
{
	CTransformShape::traverseAnimDetail();
	if (isTouched(AnimatedMaterialOwnerBit))
	{
		for (CAnimatedMaterial& am : _AnimatedMaterials)
			am.update();
		clearFlag(AnimatedMaterialOwnerBit);
	}

	CMeshBase* mb = getMeshBase();
	if (!mb)
		return;
	const std::vector<CMeshBase::CLightmapInfo>& infos = mb->getLightInfos();
	const size_t count0 = _AnimatedLightIndices.size();
	const size_t count1 = infos.size();
	vxassert(count0 == count1);
	// The two lists are read with the same index, so with unequal sizes no lightmap is set.
	if (count0 != count1)
		return;
	for (size_t i = 0; i < count1; ++i)
	{
		const CMeshBase::CLightmapInfo& info = infos[i];
		CRGBA color(255, 255, 255, 255);
		if (_OwnerScene)
		{
			// Index -1 stands for a light that is not animated; its colour then comes from the
			// lightmap group.
			const sint32 animated = _AnimatedLightIndices[i];
			color = animated != -1 ? _OwnerScene->getAnimatedLightFactor(animated, info.LightGroup)
			                       : _OwnerScene->getLightmapGroupColor(info.LightGroup);
		}
		for (const CMeshBase::CLightmapStage& st : info.Stages)
			if (st.MaterialId < Materials.size())
				Materials[st.MaterialId].setLightMapFactor(st.StageId, color);
	}
}

bool CMeshBaseInstance::fastIntersect(const CVector& p0, const CVector& dir, float& dist2D, float& distZ,
                                      bool computeDist2D)
{
	CMeshBase* mb = getMeshBase();
	if (!mb || !getSupportFastIntersect())
		return false;
	return mb->getCpuGeometry().fastIntersect(getWorldMatrix(), p0, dir, dist2D, distZ, computeDist2D);
}

// A mirroring matrix reverses the winding of triangles, so the cull mode is swapped: 0 becomes 1,
// and any other mode becomes 0.
uint32 CMeshBaseInstance::drawnCullMode(uint32 driverMode) const
{
	return getWorldMatrix().mirrors() ? (driverMode == 0 ? 1 : 0) : driverMode;
}

// Adds one index per lightmap, in the shape's order, which traverseAnimDetail relies on. An
// instance with lightmaps is forced into that traversal, so its colours are refreshed without
// other animation.
void CMeshBaseInstance::initAnimatedLightIndex(const CScene& scene)
{
	CMeshBase* mb = getMeshBase();
	_AnimatedLightIndices.clear();
	if (!mb)
		return;
	for (const CMeshBase::CLightmapInfo& info : mb->getLightInfos())
		_AnimatedLightIndices.push_back(scene.getAnimatedLightNameToIndex(info.AnimatedLight));
	setIsForceAnimDetail(!mb->getLightInfos().empty());
}

// Starts from the shape's textures, not the instance's, so one set can follow another any number
// of times. In async mode a file texture has just its name noted here, and the material keeps what
// it shows until the new set is loaded.
void CMeshBaseInstance::selectTextureSet(uint32 id)
{
	CMeshBase* mb = getMeshBase();
	vxassert(mb);
	if (!mb)
		return;
	const uint32 numMat = mb->getNbMaterial();
	vxassert(numMat == Materials.size());
	if (numMat != Materials.size())
		return;
	if (AsyncTextures.size() < numMat)
		AsyncTextures.resize(numMat);
	for (uint32 i = 0; i < numMat; ++i)
		for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
		{
			ITexture* shapeTex = mb->getMaterial(i).getTexture(stage);
			if (!shapeTex || !shapeTex->isSelectable())
				continue;
			VXMISC::CSmartPtr<ITexture> built = shapeTex->buildSelectedVersion(id);
			if (_AsyncTextureMode && AsyncTextures[i].IsTextureFile[stage])
			{
				if (auto* file = dynamic_cast<CTextureFile*>(static_cast<ITexture*>(built)))
					AsyncTextures[i].TextureNames[stage] = file->getFileName();
			}
			else
				Materials[i].setTexture(stage, built);
		}
	if (_AsyncTextureMode)
		_AsyncTextureDirty = true;
}

uint32 CMeshBaseInstance::getNbLightMap() const
{
	CMeshBase* mb = getMeshBase();
	return mb ? uint32(mb->getLightInfos().size()) : 0;
}

void CMeshBaseInstance::getLightMapName(uint32 n, std::string& name) const
{
	CMeshBase* mb = getMeshBase();
	if (mb && n < mb->getLightInfos().size())
		name = mb->getLightInfos()[n].AnimatedLight;
}

// Builds the list on first use, each name once: "sun", "", "sun", "lamp" gives sun and lamp, both
// with factor 1. Without a mesh the flag stays false, so a later call tries again.
void CMeshBaseInstance::listAnimatedLightmaps() const
{
	if (_AnimatedLightmapsListed)
		return;
	CMeshBase* mb = getMeshBase();
	if (!mb)
		return;
	_AnimatedLightmapsListed = true;
	for (const CMeshBase::CLightmapInfo& info : mb->getLightInfos())
	{
		if (info.AnimatedLight.empty())
			continue;
		bool known = false;
		for (const CAnimatedLightmapFactor& a : _AnimatedLightmaps)
			known = known || a.Name == info.AnimatedLight;
		if (!known)
			_AnimatedLightmaps.push_back({info.AnimatedLight, 1.f});
	}
}

uint32 CMeshBaseInstance::getNbAnimatedLightmap() const
{
	listAnimatedLightmaps();
	return uint32(_AnimatedLightmaps.size());
}

std::string CMeshBaseInstance::getAnimatedLightmapName(uint32 n) const
{
	listAnimatedLightmaps();
	return n < _AnimatedLightmaps.size() ? _AnimatedLightmaps[n].Name : std::string();
}

void CMeshBaseInstance::setAnimatedLightmapFactor(const std::string& name, float factor)
{
	listAnimatedLightmaps();
	for (CAnimatedLightmapFactor& a : _AnimatedLightmaps)
		if (a.Name == name)
			a.Factor = factor;
}

// An unknown name gives 1, the same as a factor that was never set.
float CMeshBaseInstance::getAnimatedLightmapFactor(const std::string& name) const
{
	listAnimatedLightmaps();
	for (const CAnimatedLightmapFactor& a : _AnimatedLightmaps)
		if (a.Name == name)
			return a.Factor;
	return 1.f;
}

void CMeshBaseInstance::getBlendShapeName(uint32 n, std::string& name) const
{
	if (n < _AnimatedMorphFactors.size())
		name = _AnimatedMorphFactors[n].getName();
}

// Sets each morph of that name, and does nothing for an unknown one.
void CMeshBaseInstance::setBlendShapeFactor(const std::string& name, float factor)
{
	for (CAnimatedMorph& morph : _AnimatedMorphFactors)
		if (morph.getName() == name)
			morph.setFactor(factor);
}

// Switches between direct textures and background loading; asking for the current state does
// nothing. Switching on notes the file names and shows blanks, but requests no texture:
// startAsyncTextureLoading does that.
void CMeshBaseInstance::enableAsyncTextureMode(bool enable)
{
	if (enable == _AsyncTextureMode)
		return;
	if (enable)
	{
		// Nothing is pending yet, so the instance counts as ready until a load starts.
		_AsyncTextureReady = true;
		if (AsyncTextures.size() < Materials.size())
			AsyncTextures.resize(Materials.size());
		for (size_t i = 0; i < Materials.size(); ++i)
			for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
			{
				CAsyncTextureBlock& block = AsyncTextures[i];
				auto* file = dynamic_cast<CTextureFile*>(Materials[i].getTexture(stage));
				block.IsTextureFile[stage] = file != nullptr;
				if (!file)
					continue;
				block.TextureNames[stage] = file->getFileName();
				block.TextIds[stage] = 0xffffffff;
				// A copy is renamed, so the texture held until now keeps its file name for others
				// that use it.
				auto* blank = new CTextureFile(*file);
				blank->setFileName("blank.tga");
				Materials[i].setTexture(stage, blank);
			}
		_AsyncTextureMode = true;
		_AsyncTextureDirty = true;
	}
	else
	{
		// References go back first, while _CurrentAsyncTextures still lists them; the list is then
		// cleared, so they cannot be released a second time.
		releaseCurrentAsyncTextures();
		vxassert(_AsyncTextureToLoadRefCount == 0);
		_CurrentAsyncTextures.clear();
		for (size_t i = 0; i < Materials.size() && i < AsyncTextures.size(); ++i)
			for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
			{
				CAsyncTextureBlock& block = AsyncTextures[i];
				if (!block.IsTextureFile[stage])
					continue;
				if (auto* file = dynamic_cast<CTextureFile*>(Materials[i].getTexture(stage)))
					file->setFileName(block.TextureNames[stage]);
				block.TextureNames[stage].clear();
			}
		_AsyncTextureMode = false;
	}
}

void CMeshBaseInstance::startAsyncTextureLoading(const CVector& position)
{
	if (!_AsyncTextureMode || !_OwnerScene)
		return;
	CAsyncTextureManager* manager = _OwnerScene->getAsyncTextureManager();
	if (!manager)
		return;
	// The new references first, so that textures common to both sets stay loaded.
	for (size_t i = 0; i < AsyncTextures.size(); ++i)
		for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
		{
			CAsyncTextureBlock& block = AsyncTextures[i];
			if (block.IsTextureFile[stage])
				block.TextIds[stage] = manager->addTextureRef(block.TextureNames[stage], this, position);
		}
	releaseCurrentAsyncTextures();
	// A snapshot of names and ids: selectTextureSet may change AsyncTextures during the load
	// without losing track of the references held.
	_CurrentAsyncTextures = AsyncTextures;
	_AsyncTextureReady = false;
}

// More than a query: the first call after the pending count reaches zero puts the loaded names
// into the materials. Until some caller polls it, the earlier textures stay in place.
bool CMeshBaseInstance::isAsyncTextureReady()
{
	if (_AsyncTextureReady)
		return true;
	if (_AsyncTextureToLoadRefCount != 0)
		return false;
	for (size_t i = 0; i < _CurrentAsyncTextures.size() && i < Materials.size(); ++i)
		for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
		{
			const CAsyncTextureBlock& block = _CurrentAsyncTextures[i];
			if (!block.IsTextureFile[stage])
				continue;
			if (auto* file = dynamic_cast<CTextureFile*>(Materials[i].getTexture(stage)))
			{
				// The name changes in place, so the texture is touched and its driver setup
				// dropped; otherwise the driver could go on with the earlier image.
				file->setFileName(block.TextureNames[stage]);
				file->touch();
				file->releaseDriverSetup();
			}
		}
	_AsyncTextureReady = true;
	return true;
}

// Does not clear the list, so the caller must replace or clear it before the next call. Without a
// scene or manager nothing is released.
void CMeshBaseInstance::releaseCurrentAsyncTextures()
{
	CAsyncTextureManager* manager = _OwnerScene ? _OwnerScene->getAsyncTextureManager() : nullptr;
	if (!manager)
		return;
	for (const CAsyncTextureBlock& block : _CurrentAsyncTextures)
		for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
			if (block.IsTextureFile[stage])
				manager->releaseTexture(block.TextIds[stage], this);
}

// Gives -1 for a bad index, for a stage without a file texture, and before the first load, when
// the current set is still empty.
sint32 CMeshBaseInstance::getAsyncTextureId(uint32 materialId, uint32 stage) const
{
	if (materialId >= _CurrentAsyncTextures.size() || stage >= IDRV_MAT_MAXTEXTURES)
		return -1;
	const CAsyncTextureBlock& block = _CurrentAsyncTextures[materialId];
	if (!block.IsTextureFile[stage])
		return -1;
	return sint32(block.TextIds[stage]);
}

} // namespace VX3D
