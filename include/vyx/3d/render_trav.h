// The render pass: draws the frame's visible models part by part.
#ifndef VX3D_RENDER_TRAV_H
#define VX3D_RENDER_TRAV_H

#include "vyx/3d/frustum.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/trav_scene.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class IDriver;

class CRenderTrav : public CTravScene
{
public:
	CFrustum ViewFrustum;
	CViewport Viewport;
	VXMISC::CMatrix CamMatrix;
	bool LightingSystemEnabled = false;
	bool LayersRenderingOrder = true;
	VXMISC::CRGBA AmbientGlobal = VXMISC::CRGBA(50, 50, 50, 255);
	VXMISC::CRGBA SunAmbient = VXMISC::CRGBA(50, 50, 50, 255);
	VXMISC::CRGBA SunDiffuse = VXMISC::CRGBA(255, 255, 255, 255);
	VXMISC::CRGBA SunSpecular = VXMISC::CRGBA(255, 255, 255, 255);
	CShadowMapManager ShadowMapManager;

	void setDriver(IDriver* drv) { _Driver = drv; }
	IDriver* getDriver() const { return _Driver; }
	void setFrustum(const CFrustum& frustum) { ViewFrustum = frustum; }
	void setViewport(const CViewport& viewport) { Viewport = viewport; }
	void setCamMatrix(const VXMISC::CMatrix& camMatrix) { CamMatrix = camMatrix; }
	bool isCurrentPassOpaque() const { return _CurrentPassOpaque; }
	void setSunDirection(const VXMISC::CVector& dir);
	const VXMISC::CVector& getSunDirection() const { return _SunDirection; }

	// Draws the parts asked (1 opaque, 2 transparent, 4 flares).
	void traverse(VXMISC::uint32 renderPart, bool firstRenderPart);
	void reserveRenderList(VXMISC::uint32 numModels) { _RenderList.reserve(numModels); }
	// Records the low byte of the model's place in the model.
	void addRenderModel(CTransform* model);
	// The model is not drawn again this frame.
	void removeRenderModel(CTransform* model);
	void clearRenderList() { _RenderList.clear(); }
	const std::vector<CTransform*>& getRenderList() const { return _RenderList; }
	void clearWaterModelList() { _WaterModels.clear(); }

private:
	IDriver* _Driver = nullptr;
	bool _CurrentPassOpaque = true;
	VXMISC::CVector _SunDirection = VXMISC::CVector(0.f, 1.f, -1.f).normed();
	std::vector<CTransform*> _RenderList;
	std::vector<CTransform*> _WaterModels;
};

} // namespace VX3D

#endif
