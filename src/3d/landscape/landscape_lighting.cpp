// The landscape's gradual relighting of its far textures and near lightmaps, and the named point
// lights of its zones.
#include <algorithm>

#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture_far.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CLandscape::advanceLighting(double time)
{
	_ULCurrentTime = time;
	if (!_ULLastTimeSet)
	{
		_ULLastTimeSet = true;
		_ULLastTime = time;
	}
	const float dt = float(time - _ULLastTime);
	_ULLastTime = time;
	if (_ULRate != 0)
	{
		spreadFarLighting(dt * _ULRate);
		spreadNearLighting(dt * _ULRate);
	}
}

void CLandscape::updateAllLighting()
{
	spreadFarLighting(1);
	spreadNearLighting(1);
	refreshGlobalsAndLock(CVector::Zero);
	_Vegetables->updateLightingAll();
	unlockRenderBuffers(false);
}

void CLandscape::spreadFarLighting(float ratio)
{
	_ULFarPixelBudget += float(_ULTotalFarPixels) * ratio;
	_ULFarPixelBudget = std::min(_ULFarPixelBudget, float(_ULTotalFarPixels));
	// Each texture of the ring relights its patches in turn; a texture with nothing left to do
	// hands over to the next one.
	size_t idleTextures = 0;
	while (_ULFarPixelBudget > 0 && _ULFarCursor)
	{
		const sint pixels = _ULFarCursor->touchNextULPatch();
		_ULFarPixelBudget -= float(pixels);
		idleTextures = pixels > 0 ? 0 : idleTextures + 1;
		if (_ULFarCursor->isULTouchDone())
		{
			_ULFarCursor = _ULFarCursor->getNextUL();
			_ULFarCursor->startULTouch();
		}
		// A ring of textures without patches relights nothing: no endless walk.
		if (idleTextures > _FarTexturePasses.size())
			break;
	}
}

void CLandscape::spreadNearLighting(float ratio)
{
	_ULNearPixelBudget += float(_ULTotalNearPixels) * ratio;
	_ULNearPixelBudget = std::min(_ULNearPixelBudget, float(_ULTotalNearPixels));
	// Where a run of blocks without lightmap began: coming back there ends the walk.
	CPatch* idlePatch = nullptr;
	sint32 idleBlock = 0;
	while (_ULNearPixelBudget > 0 && _ULNearCursor)
	{
		CPatch* patch = _ULNearCursor;
		const sint32 block = _ULNearBlockCursor;
		if (idlePatch == patch && idleBlock == block)
			break;
		const sint32 numBlocks = sint32(patch->TessBlocks.size());
		const uint pixels = block < numBlocks ? patch->updateTessBlockLighting(uint(block)) : 0;
		_ULNearPixelBudget -= float(pixels);
		if (pixels > 0)
			idlePatch = nullptr;
		else if (!idlePatch)
		{
			idlePatch = patch;
			idleBlock = block;
		}
		++_ULNearBlockCursor;
		if (_ULNearBlockCursor >= numBlocks)
		{
			_ULNearCursor = patch->getNextNearUL() ? patch->getNextNearUL() : patch;
			_ULNearBlockCursor = 0;
		}
	}
}

void CLandscape::bindAnimatedLights(const CScene& scene)
{
	for (auto& z : Zones)
		z.second->getPointLightArray().resolveAnimatedLightIndices(scene);
}

void CLandscape::updateLightingFactors(const CScene& scene)
{
	for (auto& z : Zones)
		z.second->getPointLightArray().setPointLightFactor(scene);
}

void CLandscape::clearPointLights()
{
	for (auto& z : Zones)
	{
		for (sint i = 0; i < z.second->getNumPatchs(); ++i)
			z.second->getPatch(i)->clearTileLightInfluences();
		z.second->getPointLightArray().clear();
	}
}

} // namespace VX3D
