// The skeleton's drawing: its skin lists, the bones' skin spheres and the summed level detail,
// the skins grouped into the shared skin stream, and the LOD character it shows from afar.
#include <algorithm>

#include "vyx/3d/async_texture_manager.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/lod_character_manager.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/vertex_stream_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

#include "skin_stream_batches.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Scratch shared by every skeleton: rendering is single-threaded.
std::vector<bool>& emptySpheres()
{
	static std::vector<bool> bits;
	return bits;
}

// Kept between calls so the vectors hold on to their memory. Skins and BaseVertices share one
// index, and SkinIndex in a specular pass refers to Skins as well.
struct CSkinGroupScratch
{
	std::vector<CTransform*> Skins;
	std::vector<uint32> BaseVertices;
	std::vector<CSkinSpecularRdrPass> SpecularPasses;
};

CSkinGroupScratch& skinGroupScratch()
{
	static CSkinGroupScratch scratch;
	return scratch;
}

std::vector<sint32>& clodBoneRemap()
{
	static std::vector<sint32> remap;
	return remap;
}

const CMRMLevelDetail* skinLevelDetail(const CTransform* skin)
{
	// The flag is what makes the static_cast below valid.
	if (!skin->getStateFlag(CTransform::IsTransformShape))
		return nullptr;
	return static_cast<const CTransformShape*>(skin)->getLevelDetail();
}

// Each colour channel times factor / 256, alpha kept.
CRGBA scaleRGB(CRGBA c, uint8 factor)
{
	// Widened to 32 bits so the product fits. 200 with factor 128 gives 100; the shift divides by
	// 256, so 255 with factor 255 gives 254.
	const uint32 f = factor;
	return CRGBA(uint8((c.R * f) >> 8), uint8((c.G * f) >> 8), uint8((c.B * f) >> 8), c.A);
}

} // namespace

// The distances only have to rise strictly, as setMRMDistances demands too; with no faces counted
// they make no visible difference.
void CSkeletonModel::setDefaultLevelDetail()
{
	_SkinsLevelDetail.MinFaceCount = 0;
	_SkinsLevelDetail.MaxFaceCount = 0;
	_SkinsLevelDetail.DistanceFinest = 1;
	_SkinsLevelDetail.DistanceMiddle = 2;
	_SkinsLevelDetail.DistanceCoarsest = 3;
	_SkinsLevelDetail.compileDistanceSetup();
}

void CSkeletonModel::dropFromSkinLists(CTransform* son)
{
	for (std::vector<CTransform*>* list : {&_OpaqueSkinList, &_TransparentSkinList, &_AnimDetailSkinList})
		list->erase(std::remove(list->begin(), list->end(), son), list->end());
}

// Runs only when a son or a distance mode has changed, and goes over the skins twice: once to
// count, sum and gather spheres, once to fill the lists. Hidden skins are left out of both.
void CSkeletonModel::updateSkinRenderLists()
{
	if (!_SkinRenderListsDirty)
		return;
	_SkinRenderListsDirty = false;

	_SkinsLevelDetail.MinFaceCount = 0;
	_SkinsLevelDetail.MaxFaceCount = 0;
	if (_SkinMRMDistances)
	{
		// Starts from 0 because the loop keeps the largest distance found. Distances set by hand
		// are not touched.
		_SkinsLevelDetail.DistanceFinest = 0;
		_SkinsLevelDetail.DistanceMiddle = 0;
		_SkinsLevelDetail.DistanceCoarsest = 0;
	}

	std::vector<bool>& empty = emptySpheres();
	// Marks the bones that have no sphere yet. The first sphere then replaces the zero one; a
	// union with it would stretch the result to the origin.
	empty.assign(Bones.size(), true);
	for (CBone& bone : Bones)
		bone.setSkinSphere(CBSphere(CVector::Zero, 0.f));

	// A skeleton with no skins has nothing to intersect, and a single visible skin without support
	// turns it off for all.
	bool supportFastIntersect = !_SkinnedSons.empty();
	uint32 opaqueSize = 0, transparentSize = 0, animDetailSize = 0;
	for (CTransform* skin : _SkinnedSons)
	{
		if (skin->getVisibility() == CTransform::Hide)
			continue;
		// Transparent is tested first, so a skin with both flags is listed once, as transparent.
		// The filling loop must use the same tests in the same order.
		if (skin->getStateFlag(IsTransparent))
			++transparentSize;
		else if (skin->getStateFlag(IsOpaque))
			++opaqueSize;
		if (skin->getStateFlag(IsAnimDetailable))
			++animDetailSize;

		if (const CMRMLevelDetail* ld = skinLevelDetail(skin))
		{
			// Face counts add up, as one budget is shared by all the skins: maxima of 500 and 300
			// make 800. Distances take the maximum instead, so no skin is coarsened earlier than
			// its own settings ask.
			_SkinsLevelDetail.MinFaceCount += ld->MinFaceCount;
			_SkinsLevelDetail.MaxFaceCount += ld->MaxFaceCount;
			if (_SkinMRMDistances)
			{
				_SkinsLevelDetail.DistanceFinest = std::max(_SkinsLevelDetail.DistanceFinest, ld->DistanceFinest);
				_SkinsLevelDetail.DistanceMiddle = std::max(_SkinsLevelDetail.DistanceMiddle, ld->DistanceMiddle);
				_SkinsLevelDetail.DistanceCoarsest = std::max(_SkinsLevelDetail.DistanceCoarsest, ld->DistanceCoarsest);
			}
		}

		const std::vector<sint32>* boneUsage = skin->getSkinBoneUsage();
		const std::vector<CBSphere>* boneSphere = skin->getSkinBoneSphere();
		if (boneUsage && boneSphere)
		{
			vxassert(boneUsage->size()==boneSphere->size());
			const size_t n = std::min(boneUsage->size(), boneSphere->size());
			for (size_t i = 0; i < n; ++i)
			{
				const sint32 boneId = (*boneUsage)[i];
				vxassert(boneId<(sint)Bones.size());
				// A sphere with a negative radius is skipped too and leaves the bone's sphere as
				// it stood.
				const CBSphere& sphere = (*boneSphere)[i];
				// A bone past the skeleton is skipped.
				if (boneId < 0 || size_t(boneId) >= Bones.size() || sphere.Radius < 0.f)
					continue;
				CBone& bone = Bones[size_t(boneId)];
				if (empty[size_t(boneId)])
				{
					bone.setSkinSphere(sphere);
					empty[size_t(boneId)] = false;
				}
				else
				{
					CBSphere u;
					u.setUnion(bone.getSkinSphere(), sphere);
					bone.setSkinSphere(u);
				}
			}
		}

		if (!skin->supportIntersectSkin())
			supportFastIntersect = false;
	}
	setSupportFastIntersect(supportFastIntersect);

	if (_SkinMRMDistances)
	{
		// A total of zero means that no visible skin brought any faces, and the distances may all
		// still be 0, so the defaults are restored instead of compiling those.
		if (_SkinsLevelDetail.MaxFaceCount != 0)
			_SkinsLevelDetail.compileDistanceSetup();
		else
			setDefaultLevelDetail();
	}

	// Sized exactly from the counts of the first loop, so the lists hold no spare room between
	// rebuilds.
	_OpaqueSkinList.assign(opaqueSize, nullptr);
	_OpaqueSkinList.shrink_to_fit();
	_TransparentSkinList.assign(transparentSize, nullptr);
	_TransparentSkinList.shrink_to_fit();
	_AnimDetailSkinList.assign(animDetailSize, nullptr);
	_AnimDetailSkinList.shrink_to_fit();
	uint32 opaqueId = 0, transparentId = 0, animDetailId = 0;
	for (CTransform* skin : _SkinnedSons)
	{
		if (skin->getVisibility() == CTransform::Hide)
			continue;
		if (skin->getStateFlag(IsTransparent))
		{
			vxassert(transparentId<transparentSize);
			if (transparentId < transparentSize)
				_TransparentSkinList[transparentId++] = skin;
		}
		else if (skin->getStateFlag(IsOpaque))
		{
			vxassert(opaqueId<opaqueSize);
			if (opaqueId < opaqueSize)
				_OpaqueSkinList[opaqueId++] = skin;
		}
		if (skin->getStateFlag(IsAnimDetailable))
		{
			vxassert(animDetailId<animDetailSize);
			if (animDetailId < animDetailSize)
				_AnimDetailSkinList[animDetailId++] = skin;
		}
	}

	// Visited in the transparent pass too when a skin needs it; it stays opaque.
	setTransparency(!_TransparentSkinList.empty());
}

void CSkeletonModel::setMRMDistances(float distanceFinest, float distanceMiddle, float distanceCoarsest)
{
	// Written as a negated test so that a NaN is refused as well. 5, 20, 60 is accepted; 5, 5, 60
	// leaves everything as it was.
	if (!(distanceFinest >= 0.f && distanceFinest < distanceMiddle && distanceMiddle < distanceCoarsest))
		return;
	_SkinsLevelDetail.DistanceFinest = distanceFinest;
	_SkinsLevelDetail.DistanceMiddle = distanceMiddle;
	_SkinsLevelDetail.DistanceCoarsest = distanceCoarsest;
	_SkinsLevelDetail.compileDistanceSetup();
	// From now on updateSkinRenderLists keeps these distances, until restoreSkinMRMDistances hands
	// them back to the skins.
	_SkinMRMDistances = false;
}

void CSkeletonModel::restoreSkinMRMDistances()
{
	_SkinMRMDistances = true;
	// The distances are recomputed at the next list update, not here.
	_SkinRenderListsDirty = true;
}

float CSkeletonModel::getNumTriangles(float distance)
{
	// The LOD character is drawn without the skins, so it asks for no share of the balanced faces.
	if (_ShownAsCLod)
		return 0.f;
	return _SkinsLevelDetail.getNumTriangles(distance);
}

void CSkeletonModel::traverseRender()
{
	HTIMER_SCOPE("VX3D_Skeleton_Render");
	if (_ShownAsCLod)
		renderCLod();
	else
		renderSkins();
}

void CSkeletonModel::renderSkins()
{
	if (!_OwnerScene)
		return;
	CRenderTrav& rdrTrav = _OwnerScene->getRenderTrav();
	IDriver* drv = rdrTrav.getDriver();
	vxassert(drv);
	if (!drv)
		return;

	// One level for the whole skeleton: the face count granted by load balancing is turned into a
	// single detail value that all its skins use.
	const float level = _SkinsLevelDetail.getLevelDetailFromPolyCount(LoadBalancedFaceCount);

	// The driver's one normalisation switch stands for the forced one.
	const bool bkupNormalize = drv->isNormalizeEnabled();
	drv->enableNormalize(true);

	if (rdrTrav.isCurrentPassOpaque())
	{
		CSkeletonModel* ancestor = getAncestorSkeletonModel();
		// A skeleton sticked under another is lit by its ancestor's lights, so that both match.
		setLightSetup(ancestor ? &ancestor->getLightContribution() : &getLightContribution(), false);
		changeLightSetup(&rdrTrav);
		drv->setupModelMatrix(getWorldMatrix());
		drawSkinList(_OpaqueSkinList, level);
	}
	else
	{
		// Uses the light setup stored by the opaque branch, the only one that sets it, so the
		// opaque pass has to come first.
		changeLightSetup(&rdrTrav);
		drv->setupModelMatrix(getWorldMatrix());
		drawSkinList(_TransparentSkinList, level);
	}

	// Gives the driver back the state it had on entry, whichever branch ran.
	drv->enableNormalize(bkupNormalize);
}

void CSkeletonModel::drawSkinList(const std::vector<CTransform*>& list, float levelDetail)
{
	CRenderTrav& rdrTrav = _OwnerScene->getRenderTrav();
	CVertexStreamManager* stream = rdrTrav.getMeshSkinManager();
	// Without a working stream nothing can be grouped, and each skin draws itself.
	if (!stream || !stream->isInitOk())
	{
		for (CTransform* skin : list)
			skin->renderSkin(levelDetail);
		return;
	}

	CSkinGroupScratch& scratch = skinGroupScratch();
	std::vector<CTransform*>& skins = scratch.Skins;
	skins.clear();
	for (CTransform* skin : list)
	{
		// Skins that cannot be grouped are drawn right here, ahead of the grouped ones, so the
		// drawing order may differ from the list order.
		if (skin->supportSkinGrouping())
			skins.push_back(skin);
		else
		{
			HTIMER_SCOPE("VX3D_Skin_NotGrouped");
			skin->renderSkin(levelDetail);
		}
	}

	HTIMER_SCOPE("VX3D_Skin_Grouped");
	IDriver* drv = rdrTrav.getDriver();
	std::vector<uint32>& baseVertices = scratch.BaseVertices;
	auto writeGeom = [&](CTransform* skin, uint32 room, uint8* dest)
	{ return skin->renderSkinGroupGeom(levelDetail, room, dest); };
	auto drawAlone = [&](CTransform* skin) { skin->renderSkin(levelDetail); };
	// Draws the skins from first up to but not including end. Their geometry must be in the stream
	// already, as baseVertices tells where each one starts.
	auto drawBatch = [&](size_t first, size_t end)
	{
		std::vector<CSkinSpecularRdrPass>& specular = scratch.SpecularPasses;
		specular.clear();
		// The index handed over is the one in the whole skins list, not in the batch, because the
		// specular loop looks the skin up with it.
		for (size_t i = first; i < end; ++i)
			skins[i]->renderSkinGroupPrimitives(baseVertices[i], specular, uint32(i));

		if (!specular.empty())
		{
			// Brings passes with the same SpecId together, which the driver batch can profit from;
			// the stable sort keeps the skins' order within one id.
			std::stable_sort(specular.begin(), specular.end(),
			                 [](const CSkinSpecularRdrPass& a, const CSkinSpecularRdrPass& b)
			                 { return a.SpecId < b.SpecId; });
			drv->beginSkinBatch();
			for (const CSkinSpecularRdrPass& pass : specular)
				if (pass.SkinIndex < skins.size())
					skins[pass.SkinIndex]->renderSkinGroupSpecularRdrPass(pass.RdrPassIndex);
			drv->endSkinBatch();
		}
	};
	renderSkinStreamBatches(*stream, skins, baseVertices, writeGeom, drawAlone, drawBatch);
}

// LOD character.

void CSkeletonModel::setCLodRange(float dist)
{
	// Zero, negative and NaN values all become 0, which switches the LOD character off in the
	// priority and in setShownAsCLod.
	_CLodRange = dist > 0.f ? dist : 0.f;
	_CLodRangeInv = _CLodRange > 0.f ? 1.f / _CLodRange : 0.f;
}

void CSkeletonModel::setCLodShapeId(sint32 shapeId)
{
	CLodCharacterManager* mngr = _OwnerScene ? _OwnerScene->getLodCharacterManager() : nullptr;
	if (!mngr)
		return;
	// The held instance is released before a new one is set up. A negative id stops after the
	// release, which is how the destructor uses it.
	if (hasLodCharacterShape())
	{
		mngr->releaseInstance(_CLodInstance);
		_CLodInstance.ShapeId = 0xFFFFFFFF;
	}
	if (shapeId >= 0)
	{
		_CLodInstance.ShapeId = uint32(shapeId);
		mngr->initInstance(_CLodInstance);
	}
	// A new instance has no vertex alpha for these skins yet; renderCLod fills it in at the next
	// draw.
	_CLodVertexAlphaDirty = true;
}

float CSkeletonModel::computeCLodPriority() const
{
	return getLodCharacterPriority(_OwnerScene ? _OwnerScene->getClipTrav().CamPos : CVector::Zero);
}

float CSkeletonModel::getLodCharacterPriority(const CVector& cameraPos) const
{
	if (!(_CLodRange > 0.f) || !hasLodCharacterShape())
		return 0.f;
	// A sticked skeleton takes both visibility and position from its ancestor, so the two are
	// judged alike.
	const CTransform* ref =
	    getAncestorSkeletonModel() ? static_cast<const CTransform*>(getAncestorSkeletonModel()) : this;
	if (!ref->isClipVisible())
		return 0.f;
	// Distance as a share of the range: 75 units away with a range of 50 gives 1.5, and anything
	// above 1 lies beyond the range.
	return (ref->getWorldMatrix().getPos() - cameraPos).norm() * _CLodRangeInv;
}

void CSkeletonModel::setShownAsCLod(bool shown)
{
	// Requests in both directions are ignored without a range and a shape, so these must not be
	// taken away while the character is still shown.
	if (!(_CLodRange > 0.f) || !hasLodCharacterShape())
		return;
	// The two modes need different bones, so only a real change costs a rebuild.
	if (shown != _ShownAsCLod)
		_ComputedBonesDirty = true;
	_ShownAsCLod = shown;
}

void CSkeletonModel::updateCLodVertexAlpha(CLodCharacterManager* manager)
{
	const CLodCharacterShape* shape =
	    manager && hasLodCharacterShape() ? manager->getShape(_CLodInstance.ShapeId) : nullptr;
	if (!shape)
		return;
	// Must come before any addBoneAlpha, as the bones are added on top of the state it sets up.
	shape->startBoneAlpha(_CLodInstance.VertexAlpha);

	std::vector<sint32>& remap = clodBoneRemap();
	// Maps a skeleton bone to the character's bone by name. The two may be numbered differently,
	// and a negative entry means the character has no such bone.
	remap.resize(Bones.size());
	for (size_t i = 0; i < Bones.size(); ++i)
		remap[i] = shape->getBoneIdByName(Bones[i].getBoneName());

	auto addBone = [&](sint32 boneId)
	{
		if (boneId >= 0 && size_t(boneId) < remap.size() && remap[size_t(boneId)] >= 0)
			shape->addBoneAlpha(uint32(remap[size_t(boneId)]), _CLodInstance.VertexAlpha);
	};
	for (CTransform* skin : _SkinnedSons)
		if (const std::vector<sint32>* usage = skin->getSkinBoneUsage())
			for (sint32 boneId : *usage)
				addBone(boneId);
	// Sticked objects count as well, through the one bone they hang on.
	for (CTransform* sticked : _StickedSons)
		addBone(sint32(sticked->_FatherBoneId));
}

void CSkeletonModel::renderCLod()
{
	if (!_OwnerScene)
		return;
	CRenderTrav& rdrTrav = _OwnerScene->getRenderTrav();
	CLodCharacterManager* mngr = _OwnerScene->getLodCharacterManager();
	// The character is drawn in the opaque pass only; a transparent pass leaves without adding it
	// a second time.
	if (!rdrTrav.isCurrentPassOpaque() || !mngr)
		return;

	CSkeletonModel* ancestor = getAncestorSkeletonModel();
	const CLightContribution& contrib = ancestor ? ancestor->getLightContribution() : getLightContribution();

	CRGBA ambient = _OwnerScene->getSunAmbient();
	CRGBA diffuse = scaleRGB(_OwnerScene->getSunDiffuse(), contrib.SunContribution);
	CVector lightDir = _OwnerScene->getSunDirection();
	// Added in 32 bits and then limited: 200 plus 100 gives 255 and does not wrap to 44.
	ambient.R = uint8(std::min(255u, uint32(ambient.R) + _CLodEmissive.R));
	ambient.G = uint8(std::min(255u, uint32(ambient.G) + _CLodEmissive.G));
	ambient.B = uint8(std::min(255u, uint32(ambient.B) + _CLodEmissive.B));

	if (const CPointLight* pl = contrib.PointLight[0])
	{
		CRGBA plDiffuse = scaleRGB(pl->getDiffuse(), contrib.Factor[0]);
		plDiffuse.A = 255;
		// The character takes a single light, so the point light replaces the sun when its three
		// channels add up to more, and is otherwise dropped. Alpha takes no part in the
		// comparison.
		if (uint32(plDiffuse.R) + plDiffuse.G + plDiffuse.B > uint32(diffuse.R) + diffuse.G + diffuse.B)
		{
			diffuse = plDiffuse;
			// Runs from the light towards the skeleton, the way the light travels.
			lightDir = (getWorldMatrix().getPos() - pl->getPosition()).normed();
		}
	}

	// Done at the first draw after a change, so several skins bound in a row cost one update.
	if (_CLodVertexAlphaDirty)
	{
		updateCLodVertexAlpha(mngr);
		_CLodVertexAlphaDirty = false;
	}

	// The manager must be between beginRender and endRender, since the character is only added to
	// its batch here.
	vxassert(mngr->isRendering());
	if (!mngr->isRendering())
		return;
	if (!mngr->addRenderCharacterKey(_CLodInstance, getWorldMatrix(), ambient, diffuse, lightDir))
	{
		// The batch is full: draw it and start another.
		mngr->endRender();
		mngr->beginRender(rdrTrav.getDriver(), rdrTrav.CamPos);
		mngr->addRenderCharacterKey(_CLodInstance, getWorldMatrix(), ambient, diffuse, lightDir);
	}
}

void CSkeletonModel::computeLodTexture()
{
	if (!hasLodCharacterShape())
		return;
	CLodCharacterManager* mngr = _OwnerScene ? _OwnerScene->getLodCharacterManager() : nullptr;
	vxassert(mngr);
	CAsyncTextureManager* asyncMngr = _OwnerScene ? _OwnerScene->getAsyncTextureManager() : nullptr;
	if (!mngr || !asyncMngr)
		return;

	uint32 maxMaterials = 0;
	if (mngr->startTextureCompute(_CLodInstance))
	{
		for (CTransform* skin : _SkinnedSons)
		{
			// Only mesh instances carry materials and asynchronous textures, and the flag is what
			// allows the cast below.
			if (!skin->getStateFlag(IsMeshBaseInstance))
				continue;
			auto* mbi = static_cast<CMeshBaseInstance*>(skin);
			const auto* mesh = dynamic_cast<const CMeshBase*>(static_cast<const IShape*>(mbi->Shape));
			const CLodCharacterTexture* lodText = mesh ? mesh->getLodCharacterTexture() : nullptr;
			if (!mbi->getAsyncTextureMode() || !lodText)
				continue;
			// At most 256 materials are used per skin, which keeps the bitmap index below 256.
			const uint32 n = std::min<uint32>(uint32(mbi->Materials.size()), 256);
			maxMaterials = std::max(maxMaterials, n);
			for (uint32 i = 0; i < n; ++i)
			{
				const sint32 textId = mbi->getAsyncTextureId(i, 0);
				const CBitmap* coarse = textId >= 0 ? asyncMngr->getCoarseBitmap(uint32(textId)) : nullptr;
				// Without a coarse bitmap the material's diffuse colour stands in, so the slot
				// never keeps the picture of the skin before.
				if (coarse)
					mngr->getTmpBitmap(i).build(*coarse);
				else
					mngr->getTmpBitmap(i).build(mbi->Materials[i].getDiffuse());
			}
			// Has to happen inside the loop: the temporary bitmaps are shared, and the next skin
			// builds over the same slots.
			mngr->addTextureCompute(_CLodInstance, *lodText);
		}
	}
	mngr->endTextureCompute(_CLodInstance, maxMaterials);
}

} // namespace VX3D
