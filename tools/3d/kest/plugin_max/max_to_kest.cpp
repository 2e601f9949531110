#include "max_to_kest.h"

#include <algorithm>
#include <cctype>

#include "export_vyx.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"
#include "vyx_patch_mesh.h"
#include "win/message_box.h"
#include "win/registry.h"

using namespace VXMISC;

namespace VXKEST
{

CKestErrorReport LastErrorReports[LastErrorReportCount];

namespace
{

// The node property that marks a mirrored zone.
constexpr uint32 ZoneSymmetryProperty = 0x4B805E6B;

} // namespace

std::string userStelvaneConfig()
{
	const std::string registry = VXWIN::CRegistry::defaultStorageFile();
	if (registry.empty())
		return std::string();
	const std::string path = CFile::getPath(registry) + "stelvane.cfg";
	return CFile::fileExists(path) ? path : std::string();
}

bool CMaxToKest::loadConfig(CKestConfig& config, Interface* ip, bool errorInDialog)
{
	HINSTANCE module = stelvaneModule();
	if (!module)
		return false;
	char modulePath[256];
	if (!GetModuleFileNameA(module, modulePath, sizeof(modulePath)))
		return false;
	const CPathParts parts = splitPath(modulePath);
	std::string path = userStelvaneConfig();
	if (path.empty())
		path = makePath(parts.Drive, parts.Dir, "stelvane", ".cfg");
	try
	{
		config.readConfiguration(path.c_str(), false);
		return true;
	}
	catch (const Exception& e)
	{
		char text[512];
		formatToBuffer(text, sizeof(text), "Error loading the config file stelvane.cfg: %s", e.what());
		errorMessage(text, "Vyx Kest load config file", ip, errorInDialog);
		return false;
	}
}

void CMaxToKest::errorMessage(const char* message, const char* title, Interface* ip, bool errorInDialog)
{
	showScriptMessage(message, title, ip, errorInDialog);
	vxwarning("KEST ERROR : %s", message);
}

bool CMaxToKest::makeZoneTemplate(INode* node, PatchMesh& patchMesh, CZoneTemplate& zoneTemplate,
                                  const CKestConfig& config, CKestErrorReport& errors, TimeValue t)
{
	std::vector<CVector> vertices(size_t(std::max(patchMesh.numVerts, 0)));
	const Matrix3 tm = node->GetObjectTM(t);
	for (size_t i = 0; i < vertices.size() && i < patchMesh.verts.size(); ++i)
	{
		const Point3 p = patchMesh.verts[i].p * tm;
		vertices[i] = CVector(p.x, p.y, p.z);
	}
	const bool symmetry = CExportVyx::getScriptAppData(*node, ZoneSymmetryProperty, 0) != 0;
	std::vector<std::pair<uint32, uint32>> indexes;
	for (int e = 0; e < patchMesh.numEdges && size_t(e) < patchMesh.edges.size(); ++e)
	{
		const PatchEdge& edge = patchMesh.edges[size_t(e)];
		if (edge.patches.Count() >= 2 || edge.v1 < 0 || edge.v2 < 0)
			continue;
		const uint32 a = uint32(edge.v1), b = uint32(edge.v2);
		indexes.emplace_back(symmetry ? b : a, symmetry ? a : b);
	}
	return zoneTemplate.build(vertices, indexes, config, errors);
}

bool CMaxToKest::exportZone(INode* node, FPO& fpo, VX3D::CZone& zone, const CKestConfig& config)
{
	if (!fpo.PatchData)
		return false;
	VX3D::CZoneSymmetrisation symmetry;
	return fpo.PatchData->exportZone(node, &fpo.patch, zone, symmetry, 0, config.CellSize, config.Snap, false);
}

// Banks

CBankSlots::CBankSlots() = default;
CBankSlots::~CBankSlots() = default;

CBankSlots& exportBankSlots()
{
	static CBankSlots slots;
	return slots;
}

CBankSlots& snapshotBankSlots()
{
	static CBankSlots slots;
	return slots;
}

// Paths

CPathParts splitPath(const std::string& path)
{
	std::string p = path;
	std::replace(p.begin(), p.end(), '\\', '/');
	CPathParts parts;
	if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])))
	{
		parts.Drive = p.substr(0, 2);
		p = p.substr(2);
	}
	const std::string::size_type slash = p.rfind('/');
	if (slash != std::string::npos)
	{
		parts.Dir = p.substr(0, slash + 1);
		p = p.substr(slash + 1);
	}
	const std::string::size_type dot = p.rfind('.');
	if (dot != std::string::npos)
	{
		parts.Ext = p.substr(dot);
		p.resize(dot);
	}
	parts.Name = p;
	return parts;
}

std::string makePath(const std::string& drive, const std::string& dir, const std::string& name, const std::string& ext)
{
	std::string path = drive + dir;
	std::replace(path.begin(), path.end(), '\\', '/');
	if (!dir.empty() && path.back() != '/')
		path += '/';
	path += name;
	if (!ext.empty() && ext.front() != '.')
		path += '.';
	return path + ext;
}

} // namespace VXKEST
