// What the Stelvane script functions share: stelvane.cfg, messages, the zone template of a patch
// object node, the process-wide reports and banks, and path pieces.
#ifndef VX_KEST_MAX_TO_KEST_H
#define VX_KEST_MAX_TO_KEST_H

#include <memory>
#include <string>

#include "fpo.h"
#include "host/sdk.h"
#include "node_patch.h"
#include "script_args.h"
#include "zone_template.h"

namespace VX3D
{
class CTileBank;
class CTileFarBank;
class CZone;
} // namespace VX3D

namespace VXKEST
{

class CKestConfig;

class CMaxToKest
{
public:
	// The user's stelvane.cfg (VXWIN::userOrInstalledConfig), else the one beside the library; its error
	// reported under "Vyx Kest load config file".
	static bool loadConfig(CKestConfig& config, Interface* ip, bool errorInDialog);
	// A message box (0x30) or a listener line, and always the warning log.
	static void errorMessage(const char* message, const char* title, Interface* ip, bool errorInDialog);
	static void errorMessage(const std::string& message, const char* title, Interface* ip, bool errorInDialog)
	{
		errorMessage(message.c_str(), title, ip, errorInDialog);
	}
	// The world positions of the patch vertices and the border edges (used by fewer than two
	// patches, reversed for a mirrored zone) built on the grid.
	static bool makeZoneTemplate(INode* node, PatchMesh& patchMesh, CZoneTemplate& zoneTemplate,
	                             const CKestConfig& config, CKestErrorReport& errors, TimeValue t);
	// Why the node's zone template (or what was built from it: failed) did not build, in a user's
	// words: the cells its border misses when it lies off the grid, else the report's error and the
	// first vertex it names.
	static std::string templateFailure(INode* node, const PatchMesh& patchMesh, const CKestConfig& config,
	                                   const CKestErrorReport& errors, TimeValue t,
	                                   const std::string& failed = "is no zone of the grid");
	// Why the node's zone has no place in a cell mask, which starts at the cell (0, 0): its border
	// comes nearest to cells below 0; empty when it does not.
	static std::string belowGrid(INode* node, const PatchMesh& patchMesh, const CKestConfig& config, TimeValue t);
	// Where an edge of a template lies: "from (x,y) to (x,y)", its corners in world units.
	static std::string edgeCorners(const CZoneEdge& edge, const CKestConfig& config);
	// The node's engine zone (id 0) on the configuration's grid; false when its binds fail.
	static bool exportZone(INode* node, FPO& fpo, VX3D::CZone& zone, const CKestConfig& config);
};

// Slots 0 to 8: the zones tested by the last script function; slot 9: the last transition.
constexpr int LastErrorReportCount = 10;
extern CKestErrorReport LastErrorReports[LastErrorReportCount];

// The tile bank and far bank of one group of functions, kept between calls; the tile bank's
// path in the registry when it was read.
struct CBankSlots
{
	CBankSlots();
	~CBankSlots();
	std::unique_ptr<VX3D::CTileBank> TileBank;
	std::unique_ptr<VX3D::CTileFarBank> FarBank;
	std::string TileBankPath;
};
CBankSlots& exportBankSlots();
CBankSlots& snapshotBankSlots();

// A file name in pieces, either separator accepted; the directory keeps its final "/".
struct CPathParts
{
	std::string Drive, Dir, Name, Ext;
};
CPathParts splitPath(const std::string& path);
// The refusal of a file name with nothing before its extension ("dir/", "dir/.kestzone"), which
// would write hidden files; empty when the name has one.
std::string unnamedFileError(const std::string& fileName);
std::string makePath(const std::string& drive, const std::string& dir, const std::string& name, const std::string& ext);

} // namespace VXKEST

// The library's module handle (null before the entry routine ran) and its string table.
HINSTANCE stelvaneModule();
const char* loadResourceText(int id);

#endif
