// CLandscapeModel: the scene model through which a landscape takes part in a scene. Once per
// frame it clips, refines and renders its landscape with the view of the scene's traversals.
#ifndef VX3D_LANDSCAPE_MODEL_H
#define VX3D_LANDSCAPE_MODEL_H

#include <vector>

#include "vyx/3d/landscape.h"
#include "vyx/3d/transform.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"

namespace VX3D
{

class CLandscapeModel : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CLandscapeModel; }

	CLandscapeModel();
	~CLandscapeModel() override;

	// Clipped through the cluster system: a clip son of the root cluster.
	void initModel() override;
	void updateWorldMatrixRecurs() override;
	// Keeps the pyramid of the first visit of the frame, or the full frustum when a later visit
	// comes through another one.
	void traverseClip() override;
	// Joins the render traversal's landscape list (and the shadow receivers when receiving).
	void traverseRender() override;
	void profileRender() override { Landscape.reportRenderProfile(); }
	void getReceiverBBox(VXMISC::CAABBox& bbox) override;
	void receiveShadowMap(CShadowMap* shadowMap, const VXMISC::CVector& casterPos, const CMaterial& shadowMat) override;
	const VXMISC::CMatrix& getReceiverRenderWorldMatrix() const override { return _RenderWorldMatrix; }

	// Called by the render traversal once a frame.
	void clipAndRenderLandscape();

	void enableAdditive(bool enable) { AdditiveEnabled = enable; }
	bool isAdditive() const { return AdditiveEnabled; }
	void setRefineCenterAuto(bool mode) { RefineCenterAuto = mode; }
	bool getRefineCenterAuto() const { return RefineCenterAuto; }
	void setRefineCenterUser(const VXMISC::CVector& center) { RefineCenterUser = center; }
	const VXMISC::CVector& getRefineCenterUser() const { return RefineCenterUser; }
	void enableReceiveShadowMap(bool state) { _ReceiveShadows = state; }
	bool canReceiveShadowMap() const { return _ReceiveShadows; }

	CLandscape Landscape;
	bool AdditiveEnabled = false;
	VXMISC::CPlane ClipPlanes[4];
	std::vector<VXMISC::CPlane> CurrentPyramid;
	bool isPyramidFullFrustum() const { return _PyramidIsFullFrustum; }

private:
	bool _PyramidIsFullFrustum = false;
	VXMISC::CMatrix _RenderWorldMatrix;
	VXMISC::CVector RefineCenterUser;
	bool RefineCenterAuto = true;
	bool _ReceiveShadows = false;
	VXMISC::uint64 _LastClipDate = ~VXMISC::uint64(0);
};

} // namespace VX3D

#endif
