// The Node properties dialog: one record of every per-node property of a set of nodes (mixed
// values where the nodes differ), its nine pages, and the writing back on OK.
#ifndef VX_NODE_PROPERTIES_H
#define VX_NODE_PROPERTIES_H

#include <string>
#include <vector>

#include "export_vyx.h"
#include "host/sdk.h"
#include "ui/host_controls.h"
#include "ui/model.h"

// The text of a text field whose nodes disagree.
constexpr const char* DIFFERENT_VALUE_STRING = "<different values>";

// One lightmap-compression colour: its value, whether the nodes disagree on it (and nothing was
// chosen since), and the swatch that shows it.
struct CLmcColourEntry
{
	VXMISC::CRGBA Colour = VXMISC::CRGBA(0, 0, 0, 255);
	bool Different = false;
	IColorSwatch* Ctrl = nullptr;
};

// Check boxes hold 0, 1 or 2 (mixed); radio groups an index or -1 (mixed); text fields the text
// shown, DIFFERENT_VALUE_STRING when mixed.
class CNodePropertiesParam
{
public:
	bool LodListValid = true;
	std::vector<std::string> LodNames;
	int BlendIn = 0, BlendOut = 0, CoarseMesh = 0, DynamicMesh = 0;
	std::string DistMax, BlendLength;
	int MRM = 0;
	int SkinReduction = 1;
	std::string NbLod, Divisor;
	std::string DistanceFinest, DistanceMiddle, DistanceCoarsest;
	int CharacterLod = 0;
	const std::vector<INode*>* ListNode = nullptr; // the set being edited, in scene order
	std::string LodBoneDistance;
	int AcceleratorType = 0;
	int FatherVisible = 0, VisibleFromFather = 0, DynamicPortal = 0, Clusterize = 1;
	int AudibleLikeVisible = 1;
	int FatherAudible = 0, AudibleFromFather = 0;
	std::string OcclusionModel, OpenOcclusionModel;
	std::string SoundGroup;
	std::string EnvironmentFx;
	std::string InstanceShape, InstanceName, InstanceGroupName;
	std::string InterfaceFile;
	int GetInterfaceNormalsFromSceneObjects = 0;
	float InterfaceThreshold = 0.1f;
	int DontAddToScene = 0, DontExport = 0;
	std::string LumelSizeMul, SoftShadowRadius, SoftShadowConeHeight;
	int LightGroup = 0;
	int VertexProgramId = 0;
	bool VertexProgramBypassed = false;
	CVPWindTreeAppData VertexProgramWindTree;
	int RealTimeLight = 1, LightmapLight = 1, SunLight = 0, VertexLightAttenuation = 0, AnimatedDynamicLight = 0;
	std::string LightmapAnimationName;
	int DontCastShadowInterior = 0, DontCastShadowExterior = 0, RealTimeAmbientAddSun = 0, LMCEnabled = 0;
	CLmcColourEntry LMCAmbient[VYX3D_APPDATA_LIGHT_GROUP_COUNT];
	CLmcColourEntry LMCDiffuse[VYX3D_APPDATA_LIGHT_GROUP_COUNT];
	int FloatingObject = 0, SkeletonWeight = 0;
	std::string SkeletonWeightValue;
	int ZoneSymmetry = 0;
	std::string ZoneRotate;
	int UseRemanence = 0, RemanenceShiftingTexture = 1;
	int RemanenceSliceNumber = 16;
	float RemanenceSamplingPeriod = 0.02f, RemanenceRollupRatio = 1.f;
	int CameraCollision = 0;
	int ExportNodeAnimation = 0, PrefixTracksWithNodeName = 0, ExportNoteTrack = 0, ExportSSSTrack = 0,
	    ExportAnimatedMaterials = 0, AutomaticAnimation = 0;
	int Vegetable = 0;
	int VegetableAlphaBlend = 0, VegetableAlphaBlendOnLighted = 0, VegetableAlphaBlendOffLighted = 0;
	int VegetableDoubleSided = 0, VegetableForceBestSidedLighting = 0;
	int VegetableBendCenter = 0;
	std::string VegetableBendFactor;
	int Collision = 0, CollisionExterior = 0;
	std::string RadialNormals[4];
	int ExportBoneScale = 0;
	std::string ExportBoneScaleNameExt;

	static constexpr int PageCount = 9;
	HWND SubDlg[PageCount] = {};
	HWND SubVPDlg = nullptr; // the wind-tree page inside the vertex-program page
};

// Reads the record from the nodes (the first one's values, mixed where a further node differs)
// and writes what is not mixed back to every node.
void readNodeProperties(CNodePropertiesParam& param, const std::vector<INode*>& nodes, TimeValue time);
void writeNodeProperties(CNodePropertiesParam& param, const std::vector<INode*>& nodes);
// The nodes once each, in scene order (depth first from the root); nodes outside the scene last.
std::vector<INode*> sceneOrder(const std::vector<INode*>& nodes, INode* root);

INT_PTR NodePropertiesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The page procedures; each gets the record at creation.
INT_PTR Lightmap2DialogCallback(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR VertexProgramDialogCallback(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR VPWindTreeCallback(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The wind-tree page's rows (frequency, frequency wind dependency, distance XY, distance Z, bias):
// per tree level its slider and the label of its value.
struct CWindTreeRow
{
	const char* Label;
	int Sliders[3];
	int Values[3];
};
extern const CWindTreeRow WindTreeRows[5];

// The templates of the dialog and of its pages.
void addNodePropertiesDialogs(VXUI::CModuleResources& resources);

// The record a page was created with.
CNodePropertiesParam* pageParam(HWND page);
// Three-state boxes settle a user's click: mixed or unchecked becomes checked, checked unchecked.
void settleClick(HWND page, int id);

// A lightmap light as the LMC auto setup reads it.
struct CLmcLight
{
	VXMISC::uint32 LightGroup = 0;
	bool AmbientKind = false; // an ambient light or one marked ambient-only
	VXMISC::CRGBA Ambient = VXMISC::CRGBA(0, 0, 0, 0), Diffuse = VXMISC::CRGBA(0, 0, 0, 0);
	float Multiplier = 1.f;
};
// The scene's lightmap lights as the lightmap export gathers them (hidden ones too unless visibleOnly).
void gatherLmcLights(std::vector<CLmcLight>& lights, TimeValue time, Interface& ip, bool visibleOnly);
// The six colours of an auto setup: per group the averaged ambient and diffuse.
void averageLmcLights(const std::vector<CLmcLight>& lights, VXMISC::CRGBA ambient[3], VXMISC::CRGBA diffuse[3]);

#endif
