// The exporter: everything an export run needs from its caller (the host interface, how it
// reports, its own copy of the options), the build operations of the shape, skeleton, animation,
// lighting and collision export, and the small host helpers they share.
#ifndef VX_EXPORT_VYX_H
#define VX_EXPORT_VYX_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "export_appdata.h"
#include "export_options.h"
#include "host/sdk.h"
#include "vyx/3d/mesh.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class CAABBox;
}
namespace VX3D
{
struct CCameraInfo;
class CAnimation;
class CInstanceGroup;
class CSkeletonShape;
class CLodCharacterShapeBuild;
} // namespace VX3D
namespace VXPACS
{
class CPrimitiveBlock;
class CRetrieverBank;
class CGlobalRetriever;
class CCollisionMeshBuild;
} // namespace VXPACS

// What MAXScript evaluation reads back (scriptEvaluate).
enum TScriptResult
{
	ScriptNoResult = 0,
	ScriptFloat = 1, // float
	ScriptBool = 2,  // bool
	ScriptInt = 3,   // int
	ScriptNode = 4   // INode*
};

// A bone node and its skeleton index; a bone node and its bind pose.
typedef std::map<INode*, VXMISC::sint32> TInodePtrInt;
typedef std::map<INode*, VXMISC::CMatrix> TBoneBindPoseMap;

class CExportVyx
{
public:
	// The options are copied (the defaults with null); the caller keeps its record.
	CExportVyx(bool errorInDialog, bool view, bool absolutePath, Interface* ip, std::string errorTitle,
	           const CExportOptions* options);

	Interface* getInterface() const { return _Ip; }
	const CExportOptions& getOptions() const { return _Options; }
	bool isView() const { return _View; }
	bool isAbsolutePath() const { return _AbsolutePath; }

	// A message box when reporting in dialogs; always a listener line and two warning lines.
	void outputErrorMessage(const std::string& message);
	void outputWarningMessage(const std::string& message);

	// Host access ------------------------------------------------------------------------------

	// Reads the parameter of that internal name and a compatible type into value (see the
	// table of types in export_misc.cpp); false, value unchanged, when none reads.
	static bool getValueByNameUsingParamBlock2(Animatable& node, const std::string& name, ParamType2 type, void* value,
	                                           TimeValue time);
	static Control* getControllerByName(Animatable& node, const std::string& name);
	static Modifier* getModifier(INode& node, Class_ID modifierClass);
	static bool isClassIdCompatible(Animatable& anim, Class_ID classId);
	// Compiles and runs a script; false when it raised an error. resultType: TScriptResult.
	static bool scriptEvaluate(const std::string& script, void* result, int resultType);
	INode* getRootNode() const;

	// Conversions ------------------------------------------------------------------------------

	static void convertVector(VXMISC::CVector& dst, const Point3& src);
	static void convertMatrix(VXMISC::CMatrix& dst, const Matrix3& src);
	static void convertMatrix(Matrix3& dst, const VXMISC::CMatrix& src);
	// The one rule from a host colour to an engine colour: c * 255 + 0.5, clamped, alpha 255.
	static void convertColor(VXMISC::CRGBA& dst, const Color& src);
	static void convertUVMatrix(const Matrix3& uvTransform, VXMISC::CMatrix& textureMatrix);
	static void decompMatrix(VXMISC::CVector& scale, VXMISC::CQuat& rotation, VXMISC::CVector& position,
	                         const Matrix3& src);
	static void getLocalMatrix(Matrix3& dst, INode& node, TimeValue time);

	// Nodes and materials ----------------------------------------------------------------------

	static std::string getName(INode& node);
	static std::string getName(MtlBase& material);
	static std::string getVyxObjectName(INode& node);
	static bool isMesh(INode& node, TimeValue time, bool excludeCollision = true);
	static bool isCamera(INode& node, TimeValue time);
	static bool isDummy(INode& node, TimeValue time);
	static bool isVegetable(INode& node);
	static bool isLodCharacter(INode& node);
	static bool hasLightMap(INode& node, TimeValue time);
	void getObjectNodes(std::vector<INode*>& nodes, TimeValue time, INode* from = nullptr);
	void getLodNodes(std::set<INode*>& lodNodes, INode* from = nullptr);
	void getLodOwners(INode* lod, std::set<INode*>& owners, INode* from = nullptr);
	static std::string getAnimatedLight(INode& light);
	static int getLightGroup(INode& light);
	void buildCamera(VX3D::CCameraInfo& info, INode& node, TimeValue time);

	// Per-node properties (application data) -----------------------------------------------------

	static int getScriptAppData(Animatable& node, uint32_t id, int def);
	static float getScriptAppData(Animatable& node, uint32_t id, float def);
	static std::string getScriptAppData(Animatable& node, uint32_t id, const std::string& def);
	static VXMISC::CRGBA getScriptAppData(Animatable& node, uint32_t id, VXMISC::CRGBA def);
	static void setScriptAppData(Animatable& node, uint32_t id, int value);
	static void setScriptAppData(Animatable& node, uint32_t id, float value);
	static void setScriptAppData(Animatable& node, uint32_t id, const std::string& value);
	static void setScriptAppData(Animatable& node, uint32_t id, VXMISC::CRGBA value);
	static void getScriptAppDataVPWT(Animatable& node, CVPWindTreeAppData& apd);
	static void setScriptAppDataVPWT(Animatable& node, const CVPWindTreeAppData& apd);
	// The node's LOD names as stored (at most the ten reserved ones), empty names skipped.
	static std::vector<std::string> getLodNames(Animatable& node);

	// The shape, skeleton, animation, lighting and collision export, defined with each ----------

	bool getNodeMeshBBox(INode& node, VXMISC::CAABBox& box, TimeValue time);
	void addAnimation(VX3D::CAnimation& animation, INode& node, const char* prefix, bool root);
	void addSkeletonBindPos(INode& node, TBoneBindPoseMap& bindPoses);
	VX3D::CInstanceGroup* buildInstanceGroup(const std::vector<INode*>& nodes, std::vector<INode*>& instanceNodes,
	                                         TimeValue time);
	bool buildLodCharacter(VX3D::CLodCharacterShapeBuild& build, INode& node, TimeValue time,
	                       const TInodePtrInt* nodeMap);
	void makeSkeletonShape(VX3D::CSkeletonShape& skeletonShape, INode& node, TBoneBindPoseMap* bindPoses,
	                       TInodePtrInt& nodeMap, TimeValue time);
	// 0 when done, 1 when some vertices are not assigned, 2 when the skeleton differs.
	VXMISC::uint32 buildSkinning(VX3D::CMesh::CMeshBuild& buildMesh, const TInodePtrInt& skeletonMap, INode& node);
	static bool hasSkinModifier(INode& node);
	static void setSkinModifierEnabled(INode& node, bool enable);
	static INode* getSkeletonRootBone(INode& node);
	VXMISC::CRGBA getSceneAmbientColor(TimeValue time);
	VXMISC::CRGBA getSceneBackgroundColor(TimeValue time);
	bool hasWaterMaterial(INode& node, TimeValue time);
	bool findPerPixelLightingShader(INode& node, TimeValue time, VXMISC::uint32& shader);
	void deleteLM(INode& node);
	// One primitive per node, in node order; false, the block empty, when a node gives none.
	bool buildPrimitiveBlock(TimeValue time, std::vector<INode*>& nodes, VXPACS::CPrimitiveBlock& block);
	// The collision world of the scene's collision nodes; both null when there is none. The
	// caller owns the bank and the global retriever.
	void computeCollisionRetriever(TimeValue time, VXPACS::CRetrieverBank*& bank, VXPACS::CGlobalRetriever*& globalRetriever,
	                               const std::string& prefix, const std::string& suffix, std::string& igName);
	// One build per instance group of the collision nodes (the list must be empty); true when one
	// was made. The caller deletes the builds.
	bool createCollisionMeshBuildList(std::vector<INode*>& nodes, TimeValue time,
	                                  std::vector<std::pair<std::string, VXPACS::CCollisionMeshBuild*>>& meshBuildList);
	// The nodes merged into one welded, linked build; null when its edges do not link. The caller
	// owns the build.
	VXPACS::CCollisionMeshBuild* createCollisionMeshBuild(std::vector<INode*>& nodes, TimeValue time);

private:
	Interface* _Ip;
	bool _AbsolutePath;
	bool _View;
	bool _ErrorInDialog;
	std::string _ErrorTitle;
	CExportOptions _Options;

	void outputMessage(const char* kind, const std::string& message);
};

// Numbers as text, whatever the locale: "%g" for floats, "%d" for integers, a decimal comma
// reading as a point.
bool toFloatEnglish(const std::string& text, float& value);
float toFloatEnglish(const std::string& text); // 0 when the text does not read
std::string toStringEnglish(float value);
std::string toStringEnglish(int value);
// The texts above never depend on the process locale, so these switch nothing; they stay for
// callers that bracket a conversion.
void setEnglishNumericLocale();
void restoreNumericLocale();

#endif
