// CVegetableManager: the vegetation of a landscape at run time: the pools of clip blocks, sort
// blocks and instance groups, the loaded shapes, the vertex-buffer allocators, the vertex
// programs, the render material, the wind and light settings and the lighting update.
#ifndef VX3D_VEGETABLE_MANAGER_H
#define VX3D_VEGETABLE_MANAGER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vyx/3d/material.h"
#include "vyx/3d/tess_list.h"
#include "vyx/3d/vegetable_clip_block.h"
#include "vyx/3d/vegetable_def.h"
#include "vyx/3d/vegetable_instance_group.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/3d/vegetable_sort_block.h"
#include "vyx/3d/vegetable_vertex_program.h"
#include "vyx/3d/vegetablevb_allocator.h"
#include "vyx/misc/block_memory.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

class IDriver;
class ITexture;
class CScene;
class CVertexProgram;
class CVegetableBlendLayerModel;

class CVegetableManager
{
public:
	// Hardware vertices of the unlit and lighted formats; blend layers over a distance.
	CVegetableManager(VXMISC::uint32 maxVertexVbHardUnlit, VXMISC::uint32 maxVertexVbHardLighted,
	                  VXMISC::uint32 nbBlendLayers = 20, float blendLayerDistMax = 60.f);
	// Every clip block, sort block and group must have been deleted.
	~CVegetableManager();
	CVegetableManager(const CVegetableManager&) = delete;
	CVegetableManager& operator=(const CVegetableManager&) = delete;

	static bool doubleSidedRdrPass(VXMISC::uint32 rdrPass);

	// Driver.
	void updateDriver(IDriver* driver);
	void initVertexProgram(VXMISC::uint32 rdrPass, bool fogEnabled);
	void lockBuffers();
	void unlockBuffers();
	CVegetableVBAllocator& getVBAllocatorForRdrPassAndVBHardMode(VXMISC::uint32 rdrPass, bool vbHardMode);

	// Vegetation objects, owned by the pools.
	CVegetableClipBlock* createClipBlock();
	void deleteClipBlock(CVegetableClipBlock* clipBlock);
	CVegetableSortBlock* createSortBlock(CVegetableClipBlock* clipBlock, const VXMISC::CVector& center, float radius);
	void deleteSortBlock(CVegetableSortBlock* sortBlock);
	CVegetableInstanceGroup* createIg(CVegetableSortBlock* sortBlock);
	void deleteIg(CVegetableInstanceGroup* ig);

	// The shape of that file name, loaded on first request; null when it cannot be loaded.
	CVegetableShape* getVegetableShape(const std::string& shapeName);

	// Instances: reserve every kind, compile once, then add every instance.
	VXMISC::uint32 getRdrPassInfoForShape(const CVegetableShape* shape, TVegetableWater vegetWaterState,
	                                      bool& instanceLighted, bool& instanceDoubleSided, bool& instanceZSort,
	                                      bool& destLighted, bool& precomputeLighting) const;
	void reserveIgAddInstances(CVegetableInstanceGroupReserve& reserve, const CVegetableShape* shape,
	                           TVegetableWater vegetWaterState, VXMISC::uint32 numInstances) const;
	void reserveIgCompile(CVegetableInstanceGroup* ig, const CVegetableInstanceGroupReserve& reserve);
	void addInstance(CVegetableInstanceGroup* ig, CVegetableShape* shape, const VXMISC::CMatrix& mat,
	                 const VXMISC::CRGBAF& ambientColor, const VXMISC::CRGBAF& diffuseColor, float bendFactor,
	                 float bendPhase, float bendFreqFactor, float blendDistMax, TVegetableWater vegetWaterState,
	                 CVegetableUV8 dlmUV);
	void swapIgRdrPassHardMode(CVegetableInstanceGroup* ig, VXMISC::uint32 rdrPass);

	// Settings.
	void setGlobalDensity(float density);
	float getGlobalDensity() const { return _DensityFactor; }
	void loadTexture(const std::string& textureFileName);
	void setDirectionalLight(const VXMISC::CRGBA& ambient, const VXMISC::CRGBA& diffuse,
	                         const VXMISC::CVector& lightDir);
	void setWind(const VXMISC::CVector& windDir, float windFreq, float windPower, float windBendMin);
	void setTime(double time) { _Time = time; }
	void resetNumFacesRendered() { _NumFacesRendered = 0; }
	VXMISC::uint32 getNumFacesRendered() const { return _NumFacesRendered; }

	// Lighting update.
	void setUpdateLightingTime(double time) { _LightUpdateTime = time; }
	void setUpdateLightingFrequency(float freq) { _LightUpdateFrequency = freq < 0.f ? 0.f : freq; }
	// Spends the budget of the time elapsed since the last call.
	void updateLighting();
	// Relights every lighted vertex.
	void updateLightingAll();
	// Rewrites one lighted instance from its record; answers its vertex count.
	VXMISC::uint32 updateInstanceLighting(CVegetableInstanceGroup* ig, VXMISC::uint32 rdrPassId,
	                                      VXMISC::uint32 instanceId);
	static void computeVertexLighting(const VXMISC::CVector& normal, const VXMISC::CVector& lightDir,
	                                  VXMISC::CRGBA primaryRGBA, VXMISC::CRGBA secondaryRGBA,
	                                  const CVegetableLightInfo& lightInfo, const VXMISC::CRGBA pointLightColors[2],
	                                  VXMISC::CRGBA* dst);
	static void computeVertexLightingBestSided(const VXMISC::CVector& normal, const VXMISC::CVector& lightDir,
	                                           VXMISC::CRGBA primaryRGBA, VXMISC::CRGBA secondaryRGBA,
	                                           const CVegetableLightInfo& lightInfo,
	                                           const VXMISC::CRGBA pointLightColors[2], VXMISC::CRGBA* dst);

	// Rendering: the opaque passes at once, the z-sorted sort blocks handed to the blend layers.
	void createVegetableBlendLayersModels(CScene* scene);
	void render(const VXMISC::CVector& viewCenter, const VXMISC::CVector& frontVector,
	            const std::vector<VXMISC::CPlane>& pyramid, ITexture* textureDLM, IDriver* driver);
	void setupVertexProgramConstants(IDriver* driver, bool fogEnabled);
	// Around the draws of a blend-layer model.
	void setupRenderStateForBlendLayerModel(IDriver* driver);
	void exitRenderStateForBlendLayerModel(IDriver* driver);
	void addNumFacesRendered(VXMISC::uint32 n) { _NumFacesRendered += n; }
	// A layer model leaves the scene before the manager: its entry is cleared.
	void forgetBlendLayerModel(CVegetableBlendLayerModel* model);

	// Observations.
	const CTessList<CVegetableClipBlock>& getActiveClipBlockList() const { return _ActiveClipBlockList; }
	const CTessList<CVegetableClipBlock>& getIdleClipBlockList() const { return _IdleClipBlockList; }
	CVertexProgramVeget* getVertexProgram(VXMISC::uint32 rdrPass, bool fog) const
	{
		return rdrPass < VX3D_VEGETABLE_NRDRPASS ? _VertexPrograms[rdrPass][fog ? 1 : 0].getPtr() : nullptr;
	}
	void setActiveVertexProgram(CVertexProgram* vp) { _ActiveVertexProgram = vp; }
	const CMaterial& getMaterial() const { return _Material; }
	const VXMISC::CVector& getDirectionalLight() const { return _DirectionalLight; }
	VXMISC::CRGBA getLightAmbient() const { return _LightAmbient; }
	VXMISC::CRGBA getLightDiffuse() const { return _LightDiffuse; }
	const VXMISC::CVector& getWindDir() const { return _WindDir; }
	float getWindBendMin() const { return _WindBendMin; }
	VXMISC::uint32 getNumBlendLayers() const { return _NumBlendLayers; }
	float getBlendLayerDistMax() const { return _BlendLayerDistMax; }
	VXMISC::uint32 getLightUpdateTotalVertices() const { return _LightUpdateTotalVertices; }
	CVegetableInstanceGroup* getULRootIg() const { return _ULRootIg; }
	bool areBuffersLocked() const { return _BuffersLocked; }
	size_t getNumShapes() const { return _Shapes.size(); }
	CVegetableBlendLayerModel* getBlendLayerModel(VXMISC::uint32 layer, bool underWater) const
	{
		const auto& v = underWater ? _ZSortModelLayersUW : _ZSortModelLayers;
		return layer < v.size() ? v[layer] : nullptr;
	}
	const VXMISC::CVector2f& getWindLut(VXMISC::uint i) const { return _WindLut[i & 63]; }
	const VXMISC::CVector2f& getWindLutDelta(VXMISC::uint i) const { return _WindLutDelta[i & 63]; }
	const VXMISC::CVector& getAngleAxis() const { return _AngleAxis; }
	double getWindPhaseTime() const { return _WindPhaseTime; }
	float getLightUpdateBudget() const { return _LightUpdateBudget; }

private:
	// The lighting walk round the ring of lighted groups, and one group of it.
	void runLightingBudget();
	bool updateLightingIGPart();
	// Empties every layer's sort-block list.
	void clearBlendLayers();

	VXMISC::CBlockMemory<CVegetableClipBlock> _ClipBlockPool{16};
	VXMISC::CBlockMemory<CVegetableSortBlock> _SortBlockPool{64};
	VXMISC::CBlockMemory<CVegetableInstanceGroup> _InstanceGroupPool{128};
	CTessList<CVegetableClipBlock> _ActiveClipBlockList;
	CTessList<CVegetableClipBlock> _IdleClipBlockList;
	std::map<std::string, std::unique_ptr<CVegetableShape>> _Shapes;
	CVegetableVBAllocator _HardAllocators[CVegetableVBAllocator::VBTypeCount];
	CVegetableVBAllocator _SoftAllocators[CVegetableVBAllocator::VBTypeCount];
	VXMISC::CSmartPtr<CVertexProgramVeget> _VertexPrograms[VX3D_VEGETABLE_NRDRPASS][2];
	VXMISC::CRefPtr<CVertexProgram> _ActiveVertexProgram;
	CMaterial _Material;
	VXMISC::CVector _DirectionalLight;
	VXMISC::CRGBA _LightAmbient{64, 64, 64, 255};
	VXMISC::CRGBA _LightDiffuse{150, 150, 150, 255};
	float _DensityFactor = 1.f;
	VXMISC::uint32 _NumFacesRendered = 0;
	VXMISC::CVector _WindDir{1.f, 0.f, 0.f};
	float _WindFreq = 1.f;
	float _WindPower = 1.f;
	float _WindBendMin = 0.f;
	double _Time = 0.;
	double _WindLastTime = 0.;
	double _WindPhaseTime = 0.;
	float _CosTable[64];
	VXMISC::CVector2f _WindLut[64];
	VXMISC::CVector2f _WindLutDelta[64];
	VXMISC::CVector _AngleAxis{0.f, 1.f, 0.f};
	VXMISC::CVector _ViewCenter;
	bool _SavedFogState = false;
	VXMISC::CMatrix _ModelMatrix;
	VXMISC::uint32 _NumBlendLayers;
	float _BlendLayerDistMax;
	CScene* _Scene = nullptr;
	std::vector<CVegetableBlendLayerModel*> _ZSortModelLayers;
	std::vector<CVegetableBlendLayerModel*> _ZSortModelLayersUW;
	// The visible z-sorted sort blocks of a render, kept between frames.
	std::vector<CVegetableSortBlock*> _SortBlocksToRender;
	double _LightUpdateLastTime = 0.;
	bool _LightUpdateTimeValid = false;
	double _LightUpdateTime = 0.;
	float _LightUpdateFrequency = 0.f;
	float _LightUpdateBudget = 0.f;
	VXMISC::uint32 _LightUpdateTotalVertices = 0;
	CVegetableInstanceGroup* _ULRootIg = nullptr;
	VXMISC::uint32 _LightUpdatePass = 0;
	VXMISC::uint32 _LightUpdateInstance = 0;
	VXMISC::CRefPtr<IDriver> _LastDriver;
	bool _BuffersLocked = false;
	// World positions of the vertices of the instance being added to the z-sort pass.
	std::vector<VXMISC::CVector> _ZSortPositions;
};

} // namespace VX3D

#endif
