// Zone checks against materials and transitions, error retrieval, grid queries and settings.
#include <cmath>
#include <climits>
#include <unistd.h>

#include "export_vyx.h"
#include "kest_material.h"
#include "max_to_kest.h"
#include "script_functions.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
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
bool readRecord(TRecord& record, const std::string& fileName, const std::string& openError, Interface* ip, bool inDialog)
{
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
		CMaxToKest::errorMessage("Error while loading the file " + fileName + " : " + e.what(), CheckTitle, ip, inDialog);
		return false;
	}
}

// The template of the node in slot 0, after the node's patch object and the configuration.
bool checkedTemplate(INode* node, CZoneTemplate& zoneTemplate, CKestConfig& config, Interface* ip, bool inDialog)
{
	const TimeValue t = ip->GetTime();
	CNodePatch p(node, t);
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
	return CMaxToKest::makeZoneTemplate(node, p.patch()->patch, zoneTemplate, config, LastErrorReports[0], t);
}

// What the mask and size queries share: the patch object, the configuration, the binds test.
// The node's transform at the current time, or null after the message.
FPO* measuredPatch(CNodePatch& p, CKestConfig& config, Matrix3& tm, INode* node, Interface* ip, bool inDialog)
{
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
	VX3D::CZone zone;
	VX3D::CZoneSymmetrisation symmetry;
	FPO* fpo = p.patch();
	if (!fpo->PatchData ||
	    !fpo->PatchData->exportZone(node, &fpo->patch, zone, symmetry, 0, config.CellSize, config.Snap, false))
	{
		CMaxToKest::errorMessage(BindErrors, ExportTitle, ip, inDialog);
		return nullptr;
	}
	tm = node->GetObjectTM(ip->GetTime());
	return fpo;
}

// The grid cell of a coordinate, truncated toward zero; kept inside the 32-bit range.
sint32 cellOf(float v, float cellSize)
{
	const double c = std::trunc(double(v) / double(cellSize));
	return sint32(std::max<double>(INT_MIN + 2., std::min<double>(c, INT_MAX - 2.)));
}

} // namespace

Value* check_zone_with_material_cf(Value** arg_list, int count)
{
	const char* usage = "VyxKestCheckZoneWithMaterial [Object] [Material filename] [Error in dialog]";
	check_arg_count(check_zone_with_template, 3, count);
	type_check(arg_list[0], MAXNode, usage);
	type_check(arg_list[1], String, usage);
	type_check(arg_list[2], Boolean, usage);
	Interface* ip = MAXScript_interface;
	const std::string fileName = arg_list[1]->to_string();
	const bool inDialog = arg_list[2]->to_bool() != 0;
	CKestConfig config;
	CZoneTemplate zoneTemplate;
	if (!checkedTemplate(arg_list[0]->to_node(), zoneTemplate, config, ip, inDialog))
		return false_value;
	if (fileName.empty())
		return true_value;
	CKestMaterial material;
	if (!readRecord(material, fileName, "Can't open the zone template file ", ip, inDialog))
		return false_value;
	bool ok = true;
	for (const CZoneEdge& edge : zoneTemplate.getEdges())
		ok &= material.getEdge().checkSameAs(edge, config, LastErrorReports[0]);
	return bool_result(ok);
}

Value* check_zone_with_transition_cf(Value** arg_list, int count)
{
	const char* usage =
	    "VyxKestCheckZoneWithTransition [Object] [Transition filename] [Transition number: 0~8] [Error in dialog]";
	check_arg_count(check_zone_with_template, 4, count);
	type_check(arg_list[0], MAXNode, usage);
	type_check(arg_list[1], String, usage);
	type_check(arg_list[2], Integer, usage);
	type_check(arg_list[3], Boolean, usage);
	Interface* ip = MAXScript_interface;
	const std::string fileName = arg_list[1]->to_string();
	const int number = arg_list[2]->to_int();
	const bool inDialog = arg_list[3]->to_bool() != 0;
	if (number < 0 || number >= CKestTransition::ZoneCount)
	{
		CMaxToKest::errorMessage("Error: the transition number must be 0~8", CheckTitle, ip, inDialog);
		return false_value;
	}
	CKestConfig config;
	CZoneTemplate zoneTemplate;
	if (!checkedTemplate(arg_list[0]->to_node(), zoneTemplate, config, ip, inDialog))
		return false_value;
	CKestTransition transition;
	if (!readRecord(transition, fileName, "Can't open the transition template file ", ip, inDialog))
		return false_value;
	return bool_result(transition.check(zoneTemplate, uint32(number), config, LastErrorReports[0]));
}

Value* get_error_zone_template_cf(Value** arg_list, int count)
{
	const char* usage =
	    "VyxKestGetErrorZoneTemplate [Array error codes] [Array vertex id] [Array messages] [Error index]";
	check_arg_count(get_error_zone_template, 4, count);
	type_check(arg_list[0], Array, usage);
	type_check(arg_list[1], Array, usage);
	type_check(arg_list[2], Array, usage);
	type_check(arg_list[3], Integer, usage);
	auto* codes = static_cast<Array*>(arg_list[0]);
	auto* ids = static_cast<Array*>(arg_list[1]);
	auto* messages = static_cast<Array*>(arg_list[2]);
	const int slot = std::clamp(arg_list[3]->to_int() - 1, 0, 8);
	const CKestErrorReport& report = LastErrorReports[slot];
	for (uint32 i = 0; i < report.numVertexErrors(); ++i)
	{
		const CKestErrorReport::CVertexError& e = report.getVertexError(i);
		codes->append(Integer::intern(int(e.Code) + 1));
		ids->append(Integer::intern(int(e.VertexId) + 1));
		messages->append(new String("[KEST DEBUG] Opened edge"));
	}
	return Integer::intern(report.mainCode + 1);
}

Value* get_error_string_cf(Value** arg_list, int count)
{
	check_arg_count(get_error_string, 1, count);
	type_check(arg_list[0], Integer, "VyxKestGetErrorString [error code]");
	const int code = arg_list[0]->to_int();
	// The shift never wraps: far codes are unknown ones.
	return new String(CKestErrorReport::getErrorText(code > INT_MIN ? code - 1 : -1));
}

Value* get_snap_cf(Value**, int count)
{
	check_arg_count(get_snap, 0, count);
	CKestConfig config;
	if (!CMaxToKest::loadConfig(config, MAXScript_interface, false))
		return undefined;
	return Float::intern(config.Snap);
}

Value* get_cell_size_cf(Value**, int count)
{
	check_arg_count(get_cell_size, 0, count);
	CKestConfig config;
	if (!CMaxToKest::loadConfig(config, MAXScript_interface, false))
		return undefined;
	return Float::intern(config.CellSize);
}

Value* set_directory_cf(Value** arg_list, int count)
{
	check_arg_count(set_directory, 1, count);
	type_check(arg_list[0], String, "VyxKestDirectory [path]");
	std::string path = arg_list[0]->to_string();
	std::replace(path.begin(), path.end(), '\\', '/');
	return bool_result(chdir(path.c_str()) == 0);
}

Value* get_zone_mask_cf(Value** arg_list, int count)
{
	const char* usage = "VyxKestGetZoneMask [Object] [Mask Array] [Width Array] [Height Array] [Error in dialog]";
	check_arg_count(check_zone_with_template, 5, count);
	type_check(arg_list[0], MAXNode, usage);
	type_check(arg_list[1], Array, usage);
	type_check(arg_list[2], Array, usage);
	type_check(arg_list[3], Array, usage);
	type_check(arg_list[4], Boolean, usage);
	Interface* ip = MAXScript_interface;
	INode* node = arg_list[0]->to_node();
	const bool inDialog = arg_list[4]->to_bool() != 0;
	CNodePatch p(node, ip->GetTime());
	CKestConfig config;
	Matrix3 tm;
	FPO* fpo = measuredPatch(p, config, tm, node, ip, inDialog);
	if (!fpo)
		return false_value;
	const PatchMesh& mesh = fpo->patch;
	sint32 maxX = INT_MIN, maxY = INT_MIN;
	for (int i = 0; i < mesh.numVerts && size_t(i) < mesh.verts.size(); ++i)
	{
		const Point3 v = mesh.verts[size_t(i)].p * tm;
		maxX = std::max(maxX, cellOf(v.x, config.CellSize) + 1);
		maxY = std::max(maxY, cellOf(v.y, config.CellSize) + 1);
	}
	const sint32 width = std::max(maxX + 1, 0), height = std::max(maxY + 1, 0);
	if (uint64(width) * uint64(height) > MaxMaskCells)
	{
		CMaxToKest::errorMessage("Error: the zone lies too far from the grid origin for a cell mask", ExportTitle, ip,
		                         inDialog);
		return false_value;
	}
	static_cast<Array*>(arg_list[2])->append(Float::intern(float(width)));
	static_cast<Array*>(arg_list[3])->append(Float::intern(float(height)));
	std::vector<bool> cells(size_t(width) * size_t(height), false);
	for (int i = 0; i < mesh.numPatches && size_t(i) < mesh.patches.size(); ++i)
	{
		const Patch& patch = mesh.patches[size_t(i)];
		Point3 centre(0, 0, 0);
		for (int k = 0; k < 4; ++k)
			if (patch.v[k] >= 0 && patch.v[k] < mesh.numVerts)
				centre = centre + mesh.verts[size_t(patch.v[k])].p * tm;
		centre = centre / 4.f;
		const sint32 cx = cellOf(centre.x, config.CellSize) + 1, cy = cellOf(centre.y, config.CellSize) + 1;
		if (cx >= 0 && cx < width && cy >= 0 && cy < height)
			cells[size_t(cy) * size_t(width) + size_t(cx)] = true;
	}
	auto* maskArray = static_cast<Array*>(arg_list[1]);
	for (bool b : cells)
		maskArray->append(b ? true_value : false_value);
	return true_value;
}

Value* get_zone_size_cf(Value** arg_list, int count)
{
	const char* usage =
	    "VyxKestGetZoneMask [Object] [minx Array] [maxy Array] [miny Array] [maxy Array] [Error in dialog]";
	check_arg_count(check_zone_with_template, 6, count);
	type_check(arg_list[0], MAXNode, usage);
	for (int i = 1; i <= 4; ++i)
		type_check(arg_list[i], Array, usage);
	type_check(arg_list[5], Boolean, usage);
	Interface* ip = MAXScript_interface;
	INode* node = arg_list[0]->to_node();
	const bool inDialog = arg_list[5]->to_bool() != 0;
	CNodePatch p(node, ip->GetTime());
	CKestConfig config;
	Matrix3 tm;
	FPO* fpo = measuredPatch(p, config, tm, node, ip, inDialog);
	if (!fpo)
		return false_value;
	const PatchMesh& mesh = fpo->patch;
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
	static_cast<Array*>(arg_list[1])->append(Float::intern(float(minX)));
	static_cast<Array*>(arg_list[2])->append(Float::intern(float(maxX + 1)));
	static_cast<Array*>(arg_list[3])->append(Float::intern(float(minY)));
	static_cast<Array*>(arg_list[4])->append(Float::intern(float(maxY + 1)));
	return true_value;
}
