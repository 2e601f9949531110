// Zone checks against materials and transitions, error retrieval, grid queries and settings.
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "export_vyx.h"
#include "kest_material.h"
#include "max_to_kest.h"
#include "script_functions.h"
#include "vyx/3d/zone.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/string_common.h"
#include "vyx_patch_mesh.h"

using namespace VXMISC;
using namespace VXKEST;

namespace
{

const char* const CantConvert = "Error: can't convert the object in 3ds Vyx patch mesh object";
const char* const CantLoadConfig = "Error: can't load the config file stelvane.cfg";
const char* const BindErrors = "Error: can't export the Vyx zone, check bind errors.";
const char* const CheckTitle = "Vyx Kest check zone";
const char* const ExportTitle = "Vyx Kest export zone";

// Reads a record of an XML file; the message of a file that does not open or read.
template <class TRecord>
bool readRecord(TRecord& record, const std::string& fileName, const std::string& openError, Interface* ip,
                bool inDialog)
{
	// Opening and parsing share one try block, so an exception from either becomes a message and a
	// false return instead of passing into the script host.
	try
	{
		CIFile file;
		if (!file.open(fileName))
		{
			CMaxToKest::errorMessage(openError + fileName + " for reading.", CheckTitle, ip, inDialog);
			return false;
		}
		CIXml xml;
		xml.init(file);
		record.serial(xml);
		return true;
	}
	catch (const Exception& e)
	{
		CMaxToKest::errorMessage("Error while loading the file " + fileName + " : " + e.what(), CheckTitle, ip,
		                         inDialog);
		return false;
	}
}

// The template of the node of p in slot 0, after the node's patch object and the configuration.
// A template that does not build leaves its reason on the log.
bool checkedTemplate(CNodePatch& p, CZoneTemplate& zoneTemplate, CKestConfig& config, Interface* ip, bool inDialog)
{
	// The patch is tested first because the calls below dereference it.
	if (!p.patch())
	{
		CMaxToKest::errorMessage(CantConvert, CheckTitle, ip, inDialog);
		return false;
	}
	if (!CMaxToKest::loadConfig(config, ip, inDialog))
	{
		CMaxToKest::errorMessage(CantLoadConfig, CheckTitle, ip, inDialog);
		return false;
	}
	// The single-zone checks work in report slot 0, and get_error_zone_template_cf can read what
	// they leave there afterwards.
	if (CMaxToKest::makeZoneTemplate(p.node(), p.patch()->patch, zoneTemplate, config, LastErrorReports[0], p.time()))
		return true;
	// The refusal's value is dropped here; the callers return false_value themselves.
	refused(CMaxToKest::templateFailure(p.node(), p.patch()->patch, config, LastErrorReports[0], p.time()));
	return false;
}

// The check's answer; a zone that does not fit leaves why on the log: the report's error and its
// vertex, and the first side whose vertex count is not that of the edge it was compared with
// (expected, one per side of the template, null for a side not compared).
Value* fitResult(bool fits, CNodePatch& p, const CZoneTemplate& zoneTemplate,
                 const std::vector<const CZoneEdge*>& expected, const CKestConfig& config, const std::string& what,
                 const std::string& owner)
{
	if (fits)
		return true_value;
	std::string why = CMaxToKest::templateFailure(p.node(), p.patch()->patch, config, LastErrorReports[0], p.time(),
	                                              "does not fit " + what);
	// Vertex counts are compared only to explain a failure already found. If a side has 3 vertices
	// and the material's edge 5, the log gets both numbers; if all counts agree, the reason stands
	// without a side.
	const std::vector<CZoneEdge>& sides = zoneTemplate.getEdges();
	for (size_t j = 0; j < expected.size() && j < sides.size(); ++j)
		if (expected[j] && expected[j]->getVertices().size() != sides[j].getVertices().size())
		{
			why += " (its side " + CMaxToKest::edgeCorners(sides[j], config) + " has " +
			       std::to_string(sides[j].getVertices().size()) + " vertices, " + owner + "'s edge " +
			       std::to_string(expected[j]->getVertices().size()) + ")";
			break;
		}
	return refused(why);
}

// What the mask and size queries share: the patch object, the configuration, the binds test.
// The node's transform at the current time, or null after the message.
FPO* measuredPatch(CNodePatch& p, CKestConfig& config, Matrix3& tm, INode* node, Interface* ip, bool inDialog)
{
	// Shared first half of get_zone_mask_cf and get_zone_size_cf. On success tm is filled and the
	// patch returned; on null the caller must not use tm.
	if (!p.patch())
	{
		CMaxToKest::errorMessage(CantConvert, p.hasObject() ? ExportTitle : CheckTitle, ip, inDialog);
		return nullptr;
	}
	if (!CMaxToKest::loadConfig(config, ip, inDialog))
	{
		CMaxToKest::errorMessage(CantLoadConfig, ExportTitle, ip, inDialog);
		return nullptr;
	}
	// The exported zone is thrown away: the export is run only to see whether it succeeds, since a
	// patch with bind errors is not measured.
	VX3D::CZone zone;
	FPO* fpo = p.patch();
	if (!CMaxToKest::exportZone(node, *fpo, zone, config))
	{
		CMaxToKest::errorMessage(BindErrors, ExportTitle, ip, inDialog);
		return nullptr;
	}
	// Mesh vertices are in object space; the callers multiply them by this matrix so that the
	// cells are counted in world space.
	tm = node->GetObjectTM(ip->GetTime());
	return fpo;
}

// The grid cell of a coordinate, the one it lies in on either side of 0; kept inside the 32-bit
// range.
sint32 cellOf(float v, float cellSize)
{
	// Floor, not truncation: with cells of 8, x = -1 lies in cell -1, where a plain cast would
	// give 0 and merge the cells on both sides of the origin.
	const double c = std::floor(double(v) / double(cellSize));
	// The margin of 2 leaves room for the callers, which add 1 to a cell and then 1 more for a
	// width. A NaN falls through both comparisons to the lower limit.
	return sint32(std::max<double>(INT_MIN + 2., std::min<double>(c, INT_MAX - 2.)));
}

} // namespace

// Builds the zone's template, then compares each of its sides with the material's one edge. False
// goes back with a message or with a reason on the log.
Value* check_zone_with_material_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "check_zone_with_template",
	                       "VyxKestCheckZoneWithMaterial [Object] [Material filename] [Error in dialog]",
	                       {&MAXNode_class, &String_class, &Boolean_class});
	Interface* ip = MAXScript_interface;
	const std::string fileName = args.toString(1);
	const bool inDialog = args.toBool(2);
	CKestConfig config;
	CZoneTemplate zoneTemplate;
	CNodePatch p(args.node(0), ip->GetTime());
	if (!checkedTemplate(p, zoneTemplate, config, ip, inDialog))
		return false_value;
	// With no material named, the check ends here: a template that built is enough for true.
	if (fileName.empty())
		return true_value;
	CKestMaterial material;
	if (!readRecord(material, fileName, "Can't open the zone template file ", ip, inDialog))
		return false_value;
	bool ok = true;
	// The &= does not short-circuit, so the sides after a failing one are still checked against
	// the same report.
	for (const CZoneEdge& edge : zoneTemplate.getEdges())
		ok &= material.getEdge().checkSameAs(edge, config, LastErrorReports[0]);
	// One pointer to the material's edge per side, because a material has the same border all
	// round.
	return fitResult(ok, p, zoneTemplate,
	                 std::vector<const CZoneEdge*>(zoneTemplate.getEdges().size(), &material.getEdge()), config,
	                 "the material", "the material");
}

Value* check_zone_with_transition_cf(Value** arg_list, int count)
{
	const CScriptArgs args(
	    arg_list, count, "check_zone_with_template",
	    "VyxKestCheckZoneWithTransition [Object] [Transition filename] [Transition number: 0~8] [Error in dialog]",
	    {&MAXNode_class, &String_class, &Integer_class, &Boolean_class});
	Interface* ip = MAXScript_interface;
	const std::string fileName = args.toString(1);
	const int number = args.toInt(2);
	const bool inDialog = args.toBool(3);
	// Tested before anything is loaded, since the number indexes TransitionZoneEdges below.
	if (number < 0 || number >= CKestTransition::ZoneCount)
	{
		CMaxToKest::errorMessage("Error: the transition number must be 0~8", CheckTitle, ip, inDialog);
		return false_value;
	}
	CKestConfig config;
	CZoneTemplate zoneTemplate;
	CNodePatch p(args.node(0), ip->GetTime());
	if (!checkedTemplate(p, zoneTemplate, config, ip, inDialog))
		return false_value;
	CKestTransition transition;
	if (!readRecord(transition, fileName, "Can't open the transition template file ", ip, inDialog))
		return false_value;
	std::vector<const CZoneEdge*> sides;
	// The table holds signed edge numbers counted from 1, so -3 and 3 both mean edge 2 here. The
	// sign can be dropped because this list only serves to compare vertex counts, which do not
	// depend on direction.
	for (sint32 kind : CKestTransition::TransitionZoneEdges[number])
		sides.push_back(&transition.getEdge(uint32(std::abs(kind) - 1)));
	// The check is an argument, so it has run and filled the report before fitResult reads it. The
	// sides point into transition, which must live until then.
	return fitResult(transition.check(zoneTemplate, uint32(number), config, LastErrorReports[0]), p, zoneTemplate,
	                 sides, config, "transition zone " + std::to_string(number), "the transition");
}

// Appends one entry per vertex error to each of the three arrays, so equal positions describe the
// same error, and returns the report's main code. Entries already in the arrays are kept.
Value* get_error_zone_template_cf(Value** arg_list, int count)
{
	const CScriptArgs args(
	    arg_list, count, "get_error_zone_template",
	    "VyxKestGetErrorZoneTemplate [Array error codes] [Array vertex id] [Array messages] [Error index]",
	    {&Array_class, &Array_class, &Array_class, &Integer_class});
	auto* codes = args.array(0);
	auto* ids = args.array(1);
	auto* messages = args.array(2);
	// An index outside 0 to 8 is pulled to the nearest slot instead of being refused, so the
	// lookup stays inside the nine reports used here.
	const int slot = int(std::clamp(args.toIndex(3), 0LL, 8LL));
	const CKestErrorReport& report = LastErrorReports[slot];
	for (uint32 i = 0; i < report.numVertexErrors(); ++i)
	{
		const CKestErrorReport::CVertexError& e = report.getVertexError(i);
		// Codes and vertex ids count from 0 in the report and from 1 in the script: vertex 0 is
		// handed out as 1.
		codes->append(Integer::intern(int(e.Code) + 1));
		ids->append(Integer::intern(int(e.VertexId) + 1));
		messages->append(new String("[KEST DEBUG] Opened edge"));
	}
	return Integer::intern(report.mainCode + 1);
}

Value* get_error_string_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_error_string", "VyxKestGetErrorString [error code]", {&Integer_class});
	// Takes a code as get_error_zone_template_cf returns it, counted from 1, and shifts it back:
	// script code 1 looks up code 0.
	const int code = args.toInt(0);
	// The shift never wraps: far codes are unknown ones.
	return new String(CKestErrorReport::getErrorText(code > INT_MIN ? code - 1 : -1));
}

// A setting's getter answers undefined when no stelvane.cfg is read, and logs why, which a batch
// host tells as the call's failure.
Value* get_snap_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_snap", nullptr, {});
	CKestConfig config;
	// The configuration is read again on each call, without a dialog, so a changed file takes
	// effect at the next query.
	if (!CMaxToKest::loadConfig(config, MAXScript_interface, false))
	{
		vxwarning("ERROR (VyxKestGetSnap) no stelvane.cfg was read");
		return undefined;
	}
	return Float::intern(config.Snap);
}

Value* get_cell_size_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_cell_size", nullptr, {});
	CKestConfig config;
	if (!CMaxToKest::loadConfig(config, MAXScript_interface, false))
	{
		vxwarning("ERROR (VyxKestGetCellSize) no stelvane.cfg was read");
		return undefined;
	}
	return Float::intern(config.CellSize);
}

// Changes the working directory of the whole process, so relative paths opened later start from
// the new place. A failure returns false and leaves the old directory in force.
Value* set_directory_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "set_directory", "VyxKestDirectory [path]", {&String_class});
	std::string path = args.toString(0);
	// Backslashes are not separators for chdir here: "maps\zones" becomes "maps/zones".
	std::replace(path.begin(), path.end(), '\\', '/');
	const bool entered = chdir(path.c_str()) == 0;
	if (!entered)
		vxwarning("KEST ERROR : VyxKestSetDirectory: cannot enter %s: %s", path.c_str(), std::strerror(errno));
	// Holds the path only after a failed change; a later success empties it, so an empty string
	// means the last change worked.
	VXKEST::missingExportDirectory() = entered ? std::string() : path;
	return bool_result(entered);
}

std::string& VXKEST::missingExportDirectory()
{
	// A local static is built on first use, so the reference is valid even for a caller running
	// during start-up, and all callers share the one string.
	static std::string missing;
	return missing;
}

// Appends the mask's width and height, then one boolean per grid cell, row by row, true where a
// patch has its centre. Nothing is appended when the zone is refused.
Value* get_zone_mask_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "check_zone_with_template",
	                       "VyxKestGetZoneMask [Object] [Mask Array] [Width Array] [Height Array] [Error in dialog]",
	                       {&MAXNode_class, &Array_class, &Array_class, &Array_class, &Boolean_class});
	Interface* ip = MAXScript_interface;
	INode* node = args.node(0);
	const bool inDialog = args.toBool(4);
	CNodePatch p(node, ip->GetTime());
	CKestConfig config;
	Matrix3 tm;
	FPO* fpo = measuredPatch(p, config, tm, node, ip, inDialog);
	if (!fpo)
		return false_value;
	const PatchMesh& mesh = fpo->patch;
	// Only the upper bounds are sought, as the mask starts at a fixed place near the grid origin
	// and not at the zone's own corner.
	sint32 maxX = INT_MIN, maxY = INT_MIN;
	for (int i = 0; i < mesh.numVerts && size_t(i) < mesh.verts.size(); ++i)
	{
		const Point3 v = mesh.verts[size_t(i)].p * tm;
		maxX = std::max(maxX, cellOf(v.x, config.CellSize) + 1);
		maxY = std::max(maxY, cellOf(v.y, config.CellSize) + 1);
	}
	// Columns are shifted by one, so column 0 is grid cell -1. With cells of 8 and a farthest
	// vertex at x = 8, the vertex is in cell 1, maxX is 2 and the width 3. A mesh without vertices
	// gives 0.
	const sint32 width = std::max(maxX + 1, 0), height = std::max(maxY + 1, 0);
	// The product is taken in 64 bits, as two large sint32 sizes would overflow, and it is tested
	// before the vector is allocated.
	if (uint64(width) * uint64(height) > MaxMaskCells)
	{
		CMaxToKest::errorMessage("Error: the zone lies too far from the grid origin for a cell mask", ExportTitle, ip,
		                         inDialog);
		return false_value;
	}
	args.array(2)->append(Float::intern(float(width)));
	args.array(3)->append(Float::intern(float(height)));
	std::vector<bool> cells(size_t(width) * size_t(height), false);
	for (int i = 0; i < mesh.numPatches && size_t(i) < mesh.patches.size(); ++i)
	{
		const Patch& patch = mesh.patches[size_t(i)];
		// The centre decides the cell because corners lie on borders: with cells of 8, a patch
		// from x = 0 to 8 has corners in cells 0 and 1 but its centre, 4, in cell 0.
		Point3 centre(0, 0, 0);
		for (int k = 0; k < 4; ++k)
			if (patch.v[k] >= 0 && patch.v[k] < mesh.numVerts)
				centre = centre + mesh.verts[size_t(patch.v[k])].p * tm;
		centre = centre / 4.f;
		// The same shift by one as in the width, so a centre in cell 0 marks column 1. Centres
		// before column 0 or row 0 are left out by the test below.
		const sint32 cx = cellOf(centre.x, config.CellSize) + 1, cy = cellOf(centre.y, config.CellSize) + 1;
		if (cx >= 0 && cx < width && cy >= 0 && cy < height)
			cells[size_t(cy) * size_t(width) + size_t(cx)] = true;
	}
	auto* maskArray = args.array(1);
	for (bool b : cells)
		maskArray->append(b ? true_value : false_value);
	return true_value;
}

// Appends the bounds of the cells that hold patch centres, in the order of least x, upper x, least
// y, upper y. Unlike the mask, these are true grid cells without the shift, and they may be
// negative.
Value* get_zone_size_cf(Value** arg_list, int count)
{
	const CScriptArgs args(
	    arg_list, count, "check_zone_with_template",
	    "VyxKestGetZoneMask [Object] [minx Array] [maxy Array] [miny Array] [maxy Array] [Error in dialog]",
	    {&MAXNode_class, &Array_class, &Array_class, &Array_class, &Array_class, &Boolean_class});
	Interface* ip = MAXScript_interface;
	INode* node = args.node(0);
	const bool inDialog = args.toBool(5);
	CNodePatch p(node, ip->GetTime());
	CKestConfig config;
	Matrix3 tm;
	FPO* fpo = measuredPatch(p, config, tm, node, ip, inDialog);
	if (!fpo)
		return false_value;
	const PatchMesh& mesh = fpo->patch;
	// Starting from the opposite extremes lets the first patch set all four bounds.
	sint32 minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
	for (int i = 0; i < mesh.numPatches && size_t(i) < mesh.patches.size(); ++i)
	{
		const Patch& patch = mesh.patches[size_t(i)];
		Point3 centre(0, 0, 0);
		for (int k = 0; k < 4; ++k)
			if (patch.v[k] >= 0 && patch.v[k] < mesh.numVerts)
				centre = centre + mesh.verts[size_t(patch.v[k])].p * tm;
		centre = centre / 4.f;
		const sint32 cx = cellOf(centre.x, config.CellSize), cy = cellOf(centre.y, config.CellSize);
		minX = std::min(minX, cx);
		maxX = std::max(maxX, cx);
		minY = std::min(minY, cy);
		maxY = std::max(maxY, cy);
	}
	args.array(1)->append(Float::intern(float(minX)));
	// The upper bounds are exclusive: centres in cells 0 to 2 answer 0 and 3, so the difference is
	// the number of cells across.
	args.array(2)->append(Float::intern(float(maxX + 1)));
	args.array(3)->append(Float::intern(float(minY)));
	args.array(4)->append(Float::intern(float(maxY + 1)));
	return true_value;
}
