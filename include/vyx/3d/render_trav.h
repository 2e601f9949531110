// The render pass: sorts the frame's visible models into ordering tables and draws them.
#ifndef VX3D_RENDER_TRAV_H
#define VX3D_RENDER_TRAV_H

#include "vyx/3d/camera_trav.h"
#include "vyx/3d/light.h"
#include "vyx/3d/light_contribution.h"
#include "vyx/3d/mesh_block_manager.h"
#include "vyx/3d/ordering_table.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/trav_scene.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class IDriver;

class CRenderTrav : public CTravScene, public CCameraTrav
{
public:
	CRenderTrav();

	CViewport Viewport;
	bool LightingSystemEnabled = false;
	bool LayersRenderingOrder = true;
	VXMISC::CRGBA AmbientGlobal = VXMISC::CRGBA(50, 50, 50, 255);
	VXMISC::CRGBA SunAmbient = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CRGBA SunDiffuse = VXMISC::CRGBA(255, 255, 255, 255);
	VXMISC::CRGBA SunSpecular = VXMISC::CRGBA(255, 255, 255, 255);
	CMeshBlockManager MeshBlockManager;
	CShadowMapManager ShadowMapManager;

	void setDriver(IDriver* drv) { _Driver = drv; }
	IDriver* getDriver() const { return _Driver; }
	void setViewport(const CViewport& viewport) { Viewport = viewport; }
	bool isCurrentPassOpaque() const { return _CurrentPassOpaque; }
	void setSunDirection(const VXMISC::CVector& dir);
	const VXMISC::CVector& getSunDirection() const { return _SunDirection; }

	// Draws the parts asked (1 opaque, 2 transparent, 4 flares); a new render refills the tables.
	void traverse(VXMISC::uint32 renderPart, bool newRender);
	// Grows the list to at least that many entries; never shrinks it.
	void reserveRenderList(VXMISC::uint32 numModels);
	// Records the low byte of the model's place in the model.
	void addRenderModel(CTransform* model);
	// Nulls the model's entry: it is not drawn again this frame.
	void removeRenderModel(CTransform* model);
	void clearRenderList() { _CurrentNumVisibleModels = 0; }
	// The list's entries; only the first getNumRenderModels() are of this frame.
	const std::vector<CTransform*>& getRenderList() const { return _RenderList; }
	VXMISC::uint32 getNumRenderModels() const { return _CurrentNumVisibleModels; }
	void clearWaterModelList() {}

	void setupTransparencySorting(VXMISC::uint8 maxPriority, VXMISC::uint32 numDistanceEntries);
	VXMISC::uint8 getMaxTransparencyPriority() const { return _MaxTransparencyPriority; }
	void setupDriverCamera();

	// The driver lights of the current model.
	void resetLightSetup();
	void changeLightSetup(CLightContribution* lightContribution, bool useLocalAttenuation);
	// Driver light 0 when the lighting system is off: the default sun.
	const CLight& getDriverLight(VXMISC::uint index) const { return _DriverLight[index < 7 ? index : 0]; }
	VXMISC::uint32 getNumDriverLightEnabled() const { return _NumLightEnabled; }

private:
	void renderTransparent(VXMISC::uint32 renderPart, bool profile);

	IDriver* _Driver = nullptr;
	bool _CurrentPassOpaque = true;
	VXMISC::CVector _SunDirection = VXMISC::CVector(0.f, 0.5f, -0.5f).normed();
	std::vector<CTransform*> _RenderList;
	VXMISC::uint32 _CurrentNumVisibleModels = 0;
	COrderingTable<CTransform> _OrderOpaqueList;
	std::vector<CLayeredOrderingTable<CTransform>> _OrderTransparentListByPriority;
	VXMISC::uint8 _MaxTransparencyPriority = 0;

	// The light cache.
	CLightContribution* _CacheLightContribution = nullptr;
	bool _LastLocalAttenuation = false;
	VXMISC::uint32 _NumLightEnabled = 0;
	VXMISC::uint8 _LastSunFactor = 0;
	VXMISC::CRGBA _LastFinalAmbient = VXMISC::CRGBA(0, 0, 0, 255);
	CLight _DriverLight[VX3D_MAX_LIGHT_CONTRIBUTION + 1];
};

} // namespace VX3D

#endif
