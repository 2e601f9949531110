/*
 * Gathers the frame's models, orders them by distance from the camera and draws them in passes:
 * opaque models, shadows and landscapes first, then water, then transparent models and flares.
 * Models enter through addRenderModel(). On a new render traverse() sorts them into one opaque
 * table and one transparent table for each priority; a call with newRender false draws again from
 * the same tables. changeLightSetup() sends the driver just what differs from the last setup. That
 * cache must match the driver's real state, so traverse() calls resetLightSetup() at its start and
 * its end.
 */
#include "vyx/3d/render_trav.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/landscape_model.h"
#include "vyx/3d/coarse_mesh_manager.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/lod_character_manager.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/transform.h"
#include "vyx/3d/vertex_stream_manager.h"
#include "vyx/misc/hierarchical_timer.h"

namespace VX3D
{

using VXMISC::CRGBA;
using VXMISC::uint32;
using VXMISC::uint8;

CRenderTrav::CRenderTrav() : _RenderList(1024, nullptr)
{
	_OrderOpaqueList.init(1024);
	setupTransparencySorting(0, 1024);
}

void CRenderTrav::setSunDirection(const VXMISC::CVector& dir)
{
	_SunDirection = dir.normed();
}

void CRenderTrav::reserveRenderList(uint32 numModels)
{
	if (_RenderList.size() < numModels)
		_RenderList.resize(numModels, nullptr);
}

void CRenderTrav::addRenderModel(CTransform* model)
{
	if (_CurrentNumVisibleModels >= _RenderList.size())
		_RenderList.resize(_CurrentNumVisibleModels + 1, nullptr);
	// The model keeps just the low 8 bits of its position: position 300 is stored as 44.
	// removeRenderModel() finds the rest by search.
	model->setIndexInRenderList(uint8(_CurrentNumVisibleModels & 0xff));
	_RenderList[_CurrentNumVisibleModels++] = model;
}

// Starts at the stored low byte and tries every 256th slot. For a model at position 300 it looks
// at 44, then at 300. A model that is not in the list changes nothing.
void CRenderTrav::removeRenderModel(CTransform* model)
{
	for (uint32 i = model->getIndexInRenderList(); i < _CurrentNumVisibleModels; i += 256)
		if (_RenderList[i] == model)
		{
			// The slot is emptied and not closed up, because moving the later models would make
			// their stored indices wrong. traverse() skips null slots.
			_RenderList[i] = nullptr;
			return;
		}
}

void CRenderTrav::setupTransparencySorting(uint8 maxPriority, uint32 numDistanceEntries)
{
	// Priorities run from 0 to maxPriority inclusive, so even maxPriority 0 gives one table.
	// traverse() relies on that when it reads the size of table 0.
	_OrderTransparentListByPriority.assign(size_t(maxPriority) + 1, CLayeredOrderingTable<CTransform>());
	for (auto& table : _OrderTransparentListByPriority)
		table.init(numDistanceEntries);
	// The tables share the allocator of table 0, so this comes after every table has had its
	// init().
	for (size_t i = 1; i < _OrderTransparentListByPriority.size(); ++i)
		_OrderTransparentListByPriority[i].shareAllocator(_OrderTransparentListByPriority[0]);
	_MaxTransparencyPriority = maxPriority;
}

void CRenderTrav::setupDriverCamera()
{
	const CFrustum& f = ViewFrustum;
	_Driver->setFrustum(f.Left, f.Right, f.Bottom, f.Top, f.Near, f.Far, f.Perspective);
	_Driver->setupViewMatrixEx(ViewMatrix, CamPos);
}

void CRenderTrav::renderLandscapes()
{
	for (CLandscapeModel* model : _LandscapeRenderList)
		model->clipAndRenderLandscape();
}

void CRenderTrav::traverse(uint32 renderPart, bool newRender)
{
	HTIMER_SCOPE("VX3D_TravRender");
	if (!_Driver || _Driver->isLost())
		return;
	update();
	setupDriverCamera();
	_Driver->setupViewport(Viewport);
	resetLightSetup();

	if (newRender)
	{
		// The skin streams follow the driver.
		if (_MeshSkinManager && _MeshSkinManager->getDriver() != _Driver)
		{
			_MeshSkinManager->release();
			_MeshSkinManager->init(
			    _Driver, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag, 5000,
			    8, "MRMSkinVB", true);
		}
		if (_ShadowMeshSkinManager && _ShadowMeshSkinManager->getDriver() != _Driver)
		{
			_ShadowMeshSkinManager->release();
			_ShadowMeshSkinManager->init(_Driver, CVertexBuffer::PositionFlag, 3000, 8, "ShadowSkinVB", true);
		}

		// Each table is reset for the full number of models, since they may all land in the same
		// one.
		_OrderOpaqueList.reset(_CurrentNumVisibleModels);
		for (auto& table : _OrderTransparentListByPriority)
			table.reset(_CurrentNumVisibleModels);
		const float farDist = ViewFrustum.Far;
		const uint32 opaqueSize = _OrderOpaqueList.getSize();
		const uint32 transSize = _OrderTransparentListByPriority[0].getSize();
		for (uint32 i = 0; i < _CurrentNumVisibleModels; ++i)
		{
			CTransform* model = _RenderList[i];
			if (!model)
				continue;
			// The square root gives near models finer entries. With 1024 entries, a model at a
			// quarter of the far distance gets z = 0.5 and entry 512, so the nearest quarter of
			// the range uses half of the table.
			const float z = std::sqrt((model->getWorldMatrix().getPos() - CamPos).norm() / farDist);
			// Clamped into the table; also catches a null far distance.
			auto entryOf = [z](uint32 size)
			{
				if (size == 0)
					return uint32(0);
				const float e = std::floor(z * float(size));
				// A null far distance gives infinity, or NaN for a model exactly at the camera.
				// The negated comparison is true for NaN, so both cases end in the last entry and
				// never reach the conversion to uint32.
				return e >= float(size) || !(e >= 0.f) ? size - 1 : uint32(e);
			};
			// The two flags are tested separately: a model with both is inserted in both orderings
			// and drawn in both passes.
			if (model->getStateFlag(CTransform::IsOpaque) && opaqueSize)
				_OrderOpaqueList.insert(entryOf(opaqueSize), model);
			if (model->getStateFlag(CTransform::IsTransparent) && transSize)
			{
				const uint8 priority = std::min(model->getTransparencyPriority(), _MaxTransparencyPriority);
				// The entry is mirrored so that far models get the low ones: entry 512 of 1024
				// becomes 511, and the last entry becomes 0.
				_OrderTransparentListByPriority[priority].insert(model->getOrderingLayer(), model,
				                                                 transSize - 1 - entryOf(transSize));
			}
		}
	}

	const bool profile = Scene && Scene->isNextRenderProfile();
	if (renderPart & CScene::RenderOpaque)
	{
		// The skeletons shown as LOD characters add their keys to one batch.
		CLodCharacterManager* clodManager = Scene ? Scene->getLodCharacterManager() : nullptr;
		if (clodManager)
			clodManager->beginRender(_Driver, CamPos);
		_CurrentPassOpaque = true;
		clearRenderLandscapeList();
		for (_OrderOpaqueList.begin(); _OrderOpaqueList.get(); _OrderOpaqueList.next())
			_OrderOpaqueList.get()->traverseRender();
		MeshBlockManager.flush(_Driver, Scene, this);
		if (clodManager)
			clodManager->endRender();
		// The coarse meshes that the opaque models added while they rendered.
		if (CCoarseMeshManager* coarse = Scene ? Scene->getCoarseMeshManager() : nullptr)
			coarse->flushRender(_Driver);
		// The order matters: the maps must exist before renderProject() uses them, and the
		// landscapes must already be in the framebuffer for the projected shadows to darken them.
		ShadowMapManager.generateShadowMaps(Scene);
		renderLandscapes();
		IShadowProjectCallback* projectCallback = Scene ? Scene->getShadowProjectCallback() : nullptr;
		if (projectCallback)
			projectCallback->begin();
		ShadowMapManager.renderProject(Scene);
		if (projectCallback)
			projectCallback->end();
		if (profile)
			for (_OrderOpaqueList.begin(); _OrderOpaqueList.get(); _OrderOpaqueList.next())
				_OrderOpaqueList.get()->profileRender();
	}

	if ((renderPart & CScene::RenderTransparent) && _FirstWaterModel)
		renderWaterModels();

	if (renderPart & (CScene::RenderTransparent | CScene::RenderFlare))
	{
		_CurrentPassOpaque = false;
		renderTransparent(renderPart, false);
		if (profile)
			renderTransparent(renderPart, true);
	}
	_CurrentPassOpaque = true;
	resetLightSetup();
}

void CRenderTrav::renderTransparent(uint32 renderPart, bool profile)
{
	const bool trans = (renderPart & CScene::RenderTransparent) != 0;
	const bool flares = (renderPart & CScene::RenderFlare) != 0;
	const bool forward = profile || LayersRenderingOrder;
	for (auto& table : _OrderTransparentListByPriority)
		for (table.begin(forward); table.get(); table.next())
		{
			CTransform* model = table.get();
			const bool isFlare = model->isFlare();
			// With both flags set every model passes. With RenderFlare alone the models that are
			// not flares are skipped, and with RenderTransparent alone the flares are.
			if (!(trans && flares) && (isFlare ? !flares : !trans))
				continue;
			if (profile)
				model->profileRender();
			else
				model->traverseRender();
		}
}

void CRenderTrav::resetLightSetup()
{
	if (!LightingSystemEnabled)
	{
		_NumLightEnabled = 1;
		_DriverLight[0].setupDirectional(CRGBA(130, 105, 119, 255), CRGBA(238, 225, 204, 255),
		                                 CRGBA(238, 225, 204, 255), VXMISC::CVector(-0.5f, 0.f, -0.85f).normed());
		return;
	}
	const uint32 maxLights = _Driver->getMaxLight();
	for (uint32 i = 0; i < maxLights; ++i)
		_Driver->enableLight(uint8(i), false);
	// These values describe the black light sent just below. If they differed from what the driver
	// holds, changeLightSetup() could take a needed update for a repeated one and skip it.
	_LastSunFactor = 0;
	_LastFinalAmbient = CRGBA(0, 0, 0, 255);
	const CRGBA black(0, 0, 0, 255);
	_DriverLight[0].setupDirectional(black, black, black, _SunDirection);
	_Driver->setLight(0, _DriverLight[0]);
	// A null entry matches no point light, so the next light used in each slot is sent again even
	// if it is the same object as before.
	for (CPointLight*& last : _LastPointLight)
		last = nullptr;
	_Driver->setAmbientColor(AmbientGlobal);
	_CacheLightContribution = nullptr;
	_NumLightEnabled = 0;
}

void CRenderTrav::changeLightSetup(CLightContribution* lightContribution, bool useLocalAttenuation)
{
	if (!LightingSystemEnabled || !_Driver)
		return;
	// The attenuation mode counts only when there is a contribution; two null requests in a row
	// are equal whatever the mode.
	if (lightContribution == _CacheLightContribution &&
	    (!lightContribution || useLocalAttenuation == _LastLocalAttenuation))
		return;
	if (!lightContribution)
	{
		for (uint32 i = 0; i < _NumLightEnabled; ++i)
			_Driver->enableLight(uint8(i), false);
		_CacheLightContribution = nullptr;
		_NumLightEnabled = 0;
		return;
	}

	CRGBA finalAmbient;
	if (lightContribution->FrozenStaticLightSetup)
	{
		if (const CPointLight* amb = lightContribution->FrozenAmbientLight)
		{
			finalAmbient = amb->getAmbient();
			if (amb->getAddAmbientWithSun())
				finalAmbient.add(finalAmbient, SunAmbient);
		}
		else
			finalAmbient = SunAmbient;
	}
	else
		finalAmbient = lightContribution->LocalAmbient;
	if (lightContribution->UseMergedPointLight)
		finalAmbient.add(finalAmbient, lightContribution->MergedPointLight);
	// Alpha is fixed so that it cannot make two equal ambient colours look different in the
	// comparison below.
	finalAmbient.A = 255;

	const uint8 sunFactor = lightContribution->SunContribution;
	// Only the factor and the ambient are compared. A change of SunDiffuse, SunSpecular or the sun
	// direction alone goes unnoticed until resetLightSetup() has run.
	if (sunFactor != _LastSunFactor || finalAmbient != _LastFinalAmbient)
	{
		_LastSunFactor = sunFactor;
		_LastFinalAmbient = finalAmbient;
		// Maps 0..255 to 0..256 so that the shift by 8 is exact at full strength: 255 becomes 256
		// and leaves a colour unchanged, 128 becomes 129, and 0 stays 0.
		const uint32 g = uint32(sunFactor) + (sunFactor >> 7);
		auto scale = [g](CRGBA c)
		{ return CRGBA(uint8((c.R * g) >> 8), uint8((c.G * g) >> 8), uint8((c.B * g) >> 8), c.A); };
		_DriverLight[0].setupDirectional(finalAmbient, scale(SunDiffuse), scale(SunSpecular), _SunDirection);
		_Driver->setLight(0, _DriverLight[0]);
	}

	uint32 numPointLights = 0;
	for (uint32 i = 0; i < VX3D_MAX_LIGHT_CONTRIBUTION; ++i)
	{
		CPointLight* pl = lightContribution->PointLight[i];
		// The point lights are packed from index 0, so the first null ends the list.
		if (!pl)
			break;
		++numPointLights;
		const uint8 factor = useLocalAttenuation ? lightContribution->Factor[i] : lightContribution->AttFactor[i];
		if (pl == _LastPointLight[i] && factor == _LastPointLightFactor[i] &&
		    useLocalAttenuation == _LastPointLightLocalAttenuation[i])
			continue;
		_LastPointLight[i] = pl;
		_LastPointLightFactor[i] = factor;
		_LastPointLightLocalAttenuation[i] = useLocalAttenuation;
		if (useLocalAttenuation)
			pl->setupDriverLight(_DriverLight[i + 1], factor);
		else
			pl->setupDriverLightUserAttenuation(_DriverLight[i + 1], factor);
		_Driver->setLight(uint8(i + 1), _DriverLight[i + 1]);
	}

	// Slot 0 is the sun and point light i uses slot i + 1. Going from two point lights to one, the
	// count falls from 3 to 2: the first loop does nothing and the second switches off slot 2.
	const uint32 newCount = 1 + numPointLights;
	for (uint32 i = _NumLightEnabled; i < newCount; ++i)
		_Driver->enableLight(uint8(i), true);
	for (uint32 i = newCount; i < _NumLightEnabled; ++i)
		_Driver->enableLight(uint8(i), false);
	_CacheLightContribution = lightContribution;
	_NumLightEnabled = newCount;
	_LastLocalAttenuation = useLocalAttenuation;
}

} // namespace VX3D
