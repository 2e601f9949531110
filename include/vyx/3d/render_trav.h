// The render pass: sorts the frame's visible models into ordering tables and draws them; holds
// the lighting of the model being drawn, for the driver's lights and for vertex programs.
#ifndef VX3D_RENDER_TRAV_H
#define VX3D_RENDER_TRAV_H

#include <map>
#include <string>

#include "vyx/3d/camera_trav.h"
#include "vyx/3d/light.h"
#include "vyx/3d/light_contribution.h"
#include "vyx/3d/mesh_block_manager.h"
#include "vyx/3d/ordering_table.h"
#include "vyx/3d/shadow_map_manager.h"
#include "vyx/3d/trav_scene.h"
#include "vyx/3d/vertex_program_lighted.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class IDriver;
class CMaterial;
class CVertexStreamManager;
class CWaterModel;

// Mesh counts of a profiled frame.
struct CMeshRenderProfile
{
	// Triangles per vertex format.
	std::map<VXMISC::uint32, VXMISC::uint32> TrianglesPerFormat;
	// Meshes whose buffer prefers driver memory, and those that keep it in RAM.
	VXMISC::uint32 NumMeshRdrHard = 0, NumMeshRdrStd = 0;
	VXMISC::uint32 NumMeshRdrNormal = 0, NumFaceRdrNormal = 0;
	VXMISC::uint32 NumMeshRdrBlock = 0, NumFaceRdrBlock = 0;
	VXMISC::uint32 NumMeshRdrBlockWithVBHeap = 0, NumFaceRdrBlockWithVBHeap = 0;
};

class CLandscapeModel;

class CRenderTrav : public CTravScene, public CCameraTrav
{
public:
	// The sun and three point lights in a vertex program.
	static constexpr VXMISC::uint32 MaxVPLight = 4;
	// The driver's constant bank of vertex programs.
	static constexpr VXMISC::uint32 VertexProgramConstants = 0;

	CRenderTrav();

	CViewport Viewport;
	bool LightingSystemEnabled = false;
	bool LayersRenderingOrder = true;
	// A flag of the scene's users that nothing in the engine reads.
	bool UserFlag = false;
	VXMISC::CRGBA AmbientGlobal = VXMISC::CRGBA(50, 50, 50, 255);
	VXMISC::CRGBA SunAmbient = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CRGBA SunDiffuse = VXMISC::CRGBA(255, 255, 255, 255);
	VXMISC::CRGBA SunSpecular = VXMISC::CRGBA(255, 255, 255, 255);
	CMeshBlockManager MeshBlockManager;
	CShadowMapManager ShadowMapManager;
	CMeshRenderProfile MeshProfile;

	// The landscapes of the frame, drawn in the order their models were added.
	void clearRenderLandscapeList() { _LandscapeRenderList.clear(); }
	void addRenderLandscape(CLandscapeModel* model) { _LandscapeRenderList.push_back(model); }
	void renderLandscapes();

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
	// The water models linked by their clip this frame.
	CWaterModel* getFirstWaterModel() const { return _FirstWaterModel; }
	void clearWaterModelList();
	// Fills the scene's water buffer through every listed model, then empties the list.
	void renderWaterModels();
	// Checks that no listed model has lost its clipped polygon; dump records the list first.
	void debugWaterModelMemory(const char* text, bool dump);

	void setupTransparencySorting(VXMISC::uint8 maxPriority, VXMISC::uint32 numDistanceEntries);
	VXMISC::uint8 getMaxTransparencyPriority() const { return _MaxTransparencyPriority; }
	void setupDriverCamera();

	// The vertex stream managers of skinned meshes and of their shadows; not owned. A new render
	// builds them again on a driver other than theirs.
	void setMeshSkinManager(CVertexStreamManager* manager) { _MeshSkinManager = manager; }
	CVertexStreamManager* getMeshSkinManager() const { return _MeshSkinManager; }
	void setShadowMeshSkinManager(CVertexStreamManager* manager) { _ShadowMeshSkinManager = manager; }
	CVertexStreamManager* getShadowMeshSkinManager() const { return _ShadowMeshSkinManager; }

	// The driver lights of the current model.
	void resetLightSetup();
	void changeLightSetup(CLightContribution* lightContribution, bool useLocalAttenuation);
	// Driver light 0 when the lighting system is off: the default sun.
	const CLight& getDriverLight(VXMISC::uint index) const { return _DriverLight[index < 7 ? index : 0]; }
	VXMISC::uint32 getNumDriverLightEnabled() const { return _NumLightEnabled; }

	// Vertex-program lighting. The program text lighting R5 (position) and R6 (normal), both in
	// object space, with the sun and numActivePointLights point lights (at most three).
	static std::string getLightVPFragmentVyxVP(VXMISC::uint32 numActivePointLights, VXMISC::uint32 ctStart,
	                                           bool supportSpecular, bool normalize);
	// Once per model, before its programs begin.
	void prepareVPLightSetup();
	// Once per model and program: the lights' colours, directions and positions in object space.
	void beginVPLightSetup(CVertexProgramLighted* program, const VXMISC::CMatrix& invObjectWM);
	// Once per material, cached; excludeStrongest leaves out the strongest light's constants.
	void changeVPLightSetupMaterial(const CMaterial& mat, bool excludeStrongest);
	// -1 without light, else 0 (the sun) or 1 (the first point light).
	VXMISC::sint getStrongestLightIndex() const;
	void getStrongestLightColors(VXMISC::CRGBA& diffuse, VXMISC::CRGBA& specular);
	VXMISC::uint32 getNumVPLights() const { return _VPNumLights; }

private:
	std::vector<CLandscapeModel*> _LandscapeRenderList;
	friend class CWaterModel;

	struct CWaterModelDump
	{
		CWaterModel* Model = nullptr;
		const VXMISC::CVector* ClippedPolyBegin = nullptr;
		const VXMISC::CVector* ClippedPolyEnd = nullptr;
	};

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
	CPointLight* _LastPointLight[VX3D_MAX_LIGHT_CONTRIBUTION] = {};
	VXMISC::uint8 _LastPointLightFactor[VX3D_MAX_LIGHT_CONTRIBUTION] = {};
	bool _LastPointLightLocalAttenuation[VX3D_MAX_LIGHT_CONTRIBUTION] = {};
	CLight _DriverLight[VX3D_MAX_LIGHT_CONTRIBUTION + 1];

	// The vertex-program lighting.
	VXMISC::CRefPtr<CVertexProgramLighted> _VPCurrent;
	CVertexProgramLighted* _VPCurrentPtr = nullptr;
	VXMISC::uint32 _VPNumLights = 0;
	VXMISC::CRGBAF _VPFinalAmbient;
	VXMISC::CRGBAF _VPLightDiffuse[MaxVPLight];
	VXMISC::CRGBAF _VPLightSpecular[MaxVPLight];
	VXMISC::CRGBA _StrongestLightDiffuse = VXMISC::CRGBA(0, 0, 0, 255);
	VXMISC::CRGBA _StrongestLightSpecular = VXMISC::CRGBA(0, 0, 0, 255);
	bool _VPMaterialCacheDirty = true;
	VXMISC::CRGBA _VPMaterialCacheEmissive;
	VXMISC::CRGBA _VPMaterialCacheAmbient;
	VXMISC::CRGBA _VPMaterialCacheDiffuse;
	VXMISC::CRGBA _VPMaterialCacheSpecular;
	float _VPMaterialCacheShininess = 0.f;

	CVertexStreamManager* _MeshSkinManager = nullptr;
	CVertexStreamManager* _ShadowMeshSkinManager = nullptr;

	std::vector<CWaterModelDump> _DebugWaterModelDump;
	CWaterModel* _FirstWaterModel = nullptr;
};

} // namespace VX3D

#endif
