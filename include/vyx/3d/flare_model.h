// The scene model of a lens flare: measures how much of its light is seen with occlusion
// queries read two frames late, fades its intensity toward that, and draws its flares along the
// screen line from the light through the screen centre.
#ifndef VX3D_FLARE_MODEL_H
#define VX3D_FLARE_MODEL_H

#include "vyx/3d/transform_shape.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CFlareShape;
class CMesh;
class IOcclusionQuery;

class CFlareModel : public CTransformShape
{
public:
	// Views of one frame that keep their own flare state.
	static constexpr uint MaxNumFlareContexts = 4;
	static constexpr uint32 RenderFilterFlag = 2048;

	static void registerBasic();
	static CTransform* creator() { return new CFlareModel; }

	CFlareModel();
	CFlareModel(const CFlareModel&) = delete;
	CFlareModel& operator=(const CFlareModel&) = delete;
	~CFlareModel() override;

	void traverseRender() override;
	bool isFlare() const override { return true; }

	void setScene(CScene* scene) { _Scene = scene; }
	float getIntensity(uint context) const { return context < MaxNumFlareContexts ? Intensity[context] : 0.f; }

	// The point queries of the frame's listed flares, after the transparent part.
	static void updateOcclusionQueryBegin(IDriver* drv);
	void updateOcclusionQuery(IDriver* drv);
	static void updateOcclusionQueryEnd(IDriver* drv);
	// Measured and total pixels of the test mesh, this frame's queries of the current context.
	void occlusionTest(CMesh& mesh, IDriver& drv);
	void setupOcclusionMeshMatrix(IDriver& drv, CScene& scene) const;
	// Debug display: the test mesh where it is tested, with the caller's material.
	void renderOcclusionTestMesh(IDriver& drv);

	CFlareModel* getNextFlare() const { return NextFlare; }

private:
	friend class CScene;

	CFlareShape* flareShape() const;
	uint currentContext() const;
	// Deletes the queries through the driver that made them, while it lives.
	void releaseQueries();
	void drawFlares(IDriver& drv, const CRenderTrav& trav, sint sx, sint sy, uint32 width, uint32 height,
	                float distanceFactor, uint context);

	float Intensity[MaxNumFlareContexts] = {};
	CScene* _Scene = nullptr;
	IOcclusionQuery* OcclusionQuery[MaxNumFlareContexts][2] = {};
	IOcclusionQuery* DrawQuery[MaxNumFlareContexts][2] = {};
	VXMISC::CRefPtr<IDriver> _LastDrv;
	uint64 LastRenderIntervalBegin[MaxNumFlareContexts];
	uint64 LastRenderIntervalEnd[MaxNumFlareContexts];
	CFlareModel* NextFlare = nullptr;
};

} // namespace VX3D

#endif
