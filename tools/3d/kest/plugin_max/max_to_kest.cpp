/*
 * Turns the patch object of a scene node into a zone template or an engine zone on the configured
 * grid, and words for the user why that failed. loadConfig comes first, since its cell size and
 * snap drive every grid computation here. makeZoneTemplate then fills an error report, which
 * templateFailure reads back together with the same node, mesh, configuration and time. The error
 * reports and the two bank slots live as long as the process, so a later script call finds what an
 * earlier one left. The path helpers at the end split and rebuild file names with forward slashes.
 */
#include "max_to_kest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "export_vyx.h"
#include "finite_geometry.h"
#include "plugin_version.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_patch_mesh.h"
#include "win/message_box.h"
#include "win/user_config.h"

using namespace VXMISC;

namespace VXKEST
{

CKestErrorReport LastErrorReports[LastErrorReportCount];

namespace
{

// The node property that marks a mirrored zone.
constexpr uint32 ZoneSymmetryProperty = 0x4B805E6B;

} // namespace

// Fails without a message when the module handle or its file name is missing, so the caller has to
// report a false result itself. Only an exception from reading the file is reported here.
bool CMaxToKest::loadConfig(CKestConfig& config, Interface* ip, bool errorInDialog)
{
	HINSTANCE module = stelvaneModule();
	if (!module)
		return false;
	const std::string modulePath = moduleFileName(module);
	if (modulePath.empty())
		return false;
	const CPathParts parts = splitPath(modulePath);
	std::string passedOver;
	const std::string path = VXWIN::userOrInstalledConfig("stelvane.cfg", parts.Drive + parts.Dir, passedOver);
	// A passed-over file is told to the user even when the load then succeeds.
	if (!passedOver.empty())
		vxwarnuser(passedOver);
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
		// Neither file there: a batch host tells where they were looked for and how to mend it.
		if (!CFile::fileExists(path))
			TellUserFailure(VXWIN::configNotFound("stelvane.cfg", path));
		return false;
	}
}

void CMaxToKest::errorMessage(const char* message, const char* title, Interface* ip, bool errorInDialog)
{
	showScriptMessage(message, title, ip, errorInDialog);
	// The message goes through %s because it can hold file names and exception texts, whose
	// percent signs would otherwise be read as format codes.
	vxwarning("KEST ERROR : %s", message);
}

bool CMaxToKest::makeZoneTemplate(INode* node, PatchMesh& patchMesh, CZoneTemplate& zoneTemplate,
                                  const CKestConfig& config, CKestErrorReport& errors, TimeValue t)
{
	const Matrix3 tm = node->GetObjectTM(t);
	// Points that are no numbers have no place on the template's grid: templateFailure says why.
	if (!nonFiniteGeometry(patchMesh, tm).empty())
	{
		// Clears what an earlier build left in the report, so that old errors are not taken for
		// this node's.
		errors = CKestErrorReport();
		return false;
	}
	// A negative count would turn into a huge size_t, hence the floor of 0.
	std::vector<CVector> vertices(size_t(std::max(patchMesh.numVerts, 0)));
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
		// An edge shared by two patches is inside the zone, so only edges with fewer than two stay
		// as border. A negative vertex index has no position to look up.
		if (edge.patches.Count() >= 2 || edge.v1 < 0 || edge.v2 < 0)
			continue;
		const uint32 a = uint32(edge.v1), b = uint32(edge.v2);
		// The pair's order gives the edge its direction: an edge from 3 to 4 goes in as (3,4), or
		// as (4,3) for a mirrored zone.
		indexes.emplace_back(symmetry ? b : a, symmetry ? a : b);
	}
	return zoneTemplate.build(vertices, indexes, config, errors);
}

namespace
{

std::string coordinate(float v)
{
	char text[32];
	// Negative zero compares equal to 0 and is replaced, since %g would print it as "-0". Six
	// significant digits are kept, so 1234567 prints as 1.23457e+06.
	std::snprintf(text, sizeof(text), "%g", double(v) == 0 ? 0.0 : double(v));
	return text;
}

std::string point(float x, float y)
{
	return "(" + coordinate(x) + "," + coordinate(y) + ")";
}

// The patch vertices in world space and the lower and upper corners of their box in x and y.
std::vector<Point3> worldVertices(INode* node, const PatchMesh& patchMesh, TimeValue t, Point3& lo, Point3& hi)
{
	const Matrix3 tm = node->GetObjectTM(t);
	std::vector<Point3> world;
	for (const PatchVert& v : patchMesh.verts)
		world.push_back(v.p * tm);
	// Starting from the first vertex keeps a box that lies far from the origin from stretching to
	// 0. Without vertices lo and hi are left untouched, so callers must test the result for empty
	// before using them.
	if (!world.empty())
		lo = hi = world.front();
	for (const Point3& p : world)
		for (int k = 0; k < 2; ++k)
			lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
	return world;
}

// The two corners more than a cell apart along the border, and the grid corners between them that
// the border lacks when the two lie on one grid line; empty when the report names no such pair.
std::string missingCorners(const std::vector<Point3>& world, const CKestErrorReport& errors, const CKestConfig& config)
{
	std::vector<uint32> ends;
	// Takes the first two missing-corner entries whose vertex exists in this mesh; with fewer than
	// two there is no stretch of border to describe.
	for (uint32 i = 0; i < errors.numVertexErrors() && ends.size() < 2; ++i)
		if (const CKestErrorReport::CVertexError& e = errors.getVertexError(i);
		    e.Code == uint32(CKestErrorReport::CornerMissing) && e.VertexId < world.size())
			ends.push_back(e.VertexId);
	if (ends.size() != 2)
		return "";
	const Point3 &a = world[ends[0]], &b = world[ends[1]];
	const float cell = config.CellSize;
	// A coordinate off the grid has no index to count corners from.
	for (float v : {a.x, a.y, b.x, b.y})
		if (!VX3D::CZoneSymmetrisation::snapOnGrid(v, cell, config.Snap))
			return "";
	const auto index = [&](float v) { return sint64(CZoneTemplate::getSnappedIndex(v, cell, config.Snap)); };
	const sint64 ax = index(a.x), ay = index(a.y), bx = index(b.x), by = index(b.y);
	// The report counts vertices from 0, the message from 1.
	const std::string between = "between vertex " + std::to_string(ends[0] + 1) + " at " + point(a.x, a.y) +
	                            " and vertex " + std::to_string(ends[1] + 1) + " at " + point(b.x, b.y);
	if (ax != bx && ay != by)
		return between;
	// The corners between, from the lower one up: all of them, or the first and the last of many.
	const bool alongX = ay == by;
	// With 160-unit cells, ends at x 0 and 480 on one y line have indexes 0 and 3, so from is 1
	// and to is 2: the corners at 160 and 320.
	const sint64 from = std::min(alongX ? ax : ay, alongX ? bx : by) + 1;
	const sint64 to = std::max(alongX ? ax : ay, alongX ? bx : by) - 1;
	const auto corner = [&](sint64 k)
	{
		const float along = float(double(k) * cell), across = float(double(alongX ? ay : ax) * cell);
		return alongX ? point(along, across) : point(across, along);
	};
	std::string at = "at " + corner(from);
	// Up to three corners are listed one by one. Ends at indexes 0 and 5 leave 1 to 4, a
	// difference of 3, so only the first and last are named.
	if (to - from > 2)
		at += " to " + corner(to);
	else
		for (sint64 k = from + 1; k <= to; ++k)
			at += (k == to ? " and " : ", ") + corner(k);
	return at + ", " + between;
}

} // namespace

std::string CMaxToKest::belowGrid(INode* node, const PatchMesh& patchMesh, const CKestConfig& config, TimeValue t)
{
	Point3 lo, hi;
	if (worldVertices(node, patchMesh, t, lo, hi).empty())
		return "";
	const float cell = config.CellSize;
	// Rounds to the nearest grid line, so a small overhang is tolerated: with 160-unit cells -70
	// gives 0 and passes, while -100 gives -1 and counts as below the grid.
	const auto nearest = [cell](float v) { return std::floor(double(v) / cell + 0.5); };
	// Written as a negation so that a cell size that is not a number is refused along with 0 and
	// negative ones, before nearest divides by it.
	if (!(cell > 0) || !std::isfinite(lo.x) || !std::isfinite(lo.y) || (nearest(lo.x) >= 0 && nearest(lo.y) >= 0))
		return "";
	// The cells of the grid it comes nearest to, one at least.
	const double x0 = std::max(nearest(lo.x), 0.), y0 = std::max(nearest(lo.y), 0.);
	// Indexes below 0 are raised to the first cell: a border from -320 to -160 with 160-unit cells
	// is compared with the cell from 0 to 160.
	const double x1 = std::max(nearest(hi.x), x0 + 1), y1 = std::max(nearest(hi.y), y0 + 1);
	return "patch " + nodeName(node) + " lies outside the cell " + point(float(x0 * cell), float(y0 * cell)) + "-" +
	       point(float(x1 * cell), float(y1 * cell)) + ": its border " + point(lo.x, lo.y) + "-" + point(hi.x, hi.y) +
	       " is on cells below 0, where the grid of " + coordinate(cell) + "-unit cells starts";
}

// Tries the most specific explanation first and returns at the first that applies, down to the
// bare error text. The report must come from a build of this same node, mesh and time, as its
// vertex ids index the positions worked out here.
std::string CMaxToKest::templateFailure(INode* node, const PatchMesh& patchMesh, const CKestConfig& config,
                                        const CKestErrorReport& errors, TimeValue t, const std::string& failed)
{
	const std::string name = node && node->GetName() ? node->GetName() : "";
	const Matrix3 tm = node->GetObjectTM(t);
	// Has to come before the report is read, because makeZoneTemplate leaves it blank when it
	// stops on this same test.
	if (const std::string why = nonFiniteGeometry(patchMesh, tm); !why.empty())
		return "patch " + name + ": " + why;
	Point3 lo, hi;
	const std::vector<Point3> world = worldVertices(node, patchMesh, t, lo, hi);
	const std::string code = CKestErrorReport::getErrorText(errors.mainCode);
	if (world.empty())
		return "patch " + name + " has no vertex (" + code + ")";
	const float cell = config.CellSize;
	const auto onGrid = [&](float v) { return VX3D::CZoneSymmetrisation::snapOnGrid(v, cell, config.Snap); };
	// Only the corners of the border's box are tested. A vertex off the grid within the box falls
	// through to the report's own error below.
	if (cell > 0 && std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y) &&
	    !(onGrid(lo.x) && onGrid(lo.y) && onGrid(hi.x) && onGrid(hi.y)))
	{
		// The cells the border comes nearest to, one at least.
		float cx0 = std::round(lo.x / cell) * cell, cy0 = std::round(lo.y / cell) * cell;
		// With 160-unit cells, a side from 10 to 150 rounds to 0 and 160. A side from 10 to 50
		// rounds to 0 at both ends and is widened to one cell, so the message never names an empty
		// one.
		float cx1 = std::max(std::round(hi.x / cell) * cell, cx0 + cell);
		float cy1 = std::max(std::round(hi.y / cell) * cell, cy0 + cell);
		// A border from 10 to 150 on both axes is inside the cell from 0 to 160; one starting at
		// -10 still rounds to 0 but is outside it.
		const bool inside = lo.x >= cx0 && lo.y >= cy0 && hi.x <= cx1 && hi.y <= cy1;
		return "patch " + name + (inside ? " lies inside the cell " : " lies outside the cell ") + point(cx0, cy0) +
		       "-" + point(cx1, cy1) + (inside ? " without filling it" : "") + ": its border " + point(lo.x, lo.y) +
		       "-" + point(hi.x, hi.y) + " is off the grid of " + coordinate(cell) + "-unit cells";
	}
	// The grid-line test refuses a border edge from one x grid line to another off the y lines.
	if (errors.mainCode == CKestErrorReport::VertexListInvalid && cell > 0)
		for (int e = 0; e < patchMesh.numEdges && size_t(e) < patchMesh.edges.size(); ++e)
		{
			const PatchEdge& edge = patchMesh.edges[size_t(e)];
			// Picks the same border edges as makeZoneTemplate, and also drops those whose vertices
			// have no world position.
			if (edge.patches.Count() >= 2 || edge.v1 < 0 || edge.v2 < 0 || size_t(edge.v1) >= world.size() ||
			    size_t(edge.v2) >= world.size())
				continue;
			const Point3 &a = world[size_t(edge.v1)], &b = world[size_t(edge.v2)];
			if (!CZoneTemplate::crossesXLines(CVector(a.x, a.y, a.z), CVector(b.x, b.y, b.z), config))
				continue;
			return "patch " + name + " " + failed + ": its border goes from vertex " + std::to_string(edge.v1 + 1) +
			       " at " + point(a.x, a.y) + " straight to vertex " + std::to_string(edge.v2 + 1) + " at " +
			       point(b.x, b.y) + ": a side between two x grid lines must lie on a y grid line";
		}
	std::string why = "patch " + name + " " + failed + ": " + code;
	// When no pair of corners can be described, the loop below still names the first vertex.
	if (errors.mainCode == CKestErrorReport::CornerMissing && cell > 0)
		if (const std::string where = missingCorners(world, errors, config); !where.empty())
			return why + " (" + where + ")";
	for (uint32 i = 0; i < errors.numVertexErrors(); ++i)
	{
		const CKestErrorReport::CVertexError& e = errors.getVertexError(i);
		// Entries with another code are passed over, so the vertex named belongs to the error
		// named.
		if (e.Code != uint32(errors.mainCode) || e.VertexId >= world.size())
			continue;
		const Point3& p = world[e.VertexId];
		why += " (vertex " + std::to_string(e.VertexId + 1) + " at " + point(p.x, p.y) + ")";
		break;
	}
	return why;
}

std::string CMaxToKest::edgeCorners(const CZoneEdge& edge, const CKestConfig& config)
{
	// Unit steps by rotation: 0 goes along +x, 1 along +y, 2 along -x and 3 along -y. With
	// 160-unit cells, offset (2,1) and rotation 1 give "from (320,160) to (320,320)".
	static const int endDx[4] = {1, 0, -1, 0}, endDy[4] = {0, 1, 0, -1};
	// The mask keeps the index within the four entries of the tables.
	const uint32 rot = edge.getRotation() & 3;
	const float c = config.CellSize;
	const float x = float(edge.getOffsetX()) * c, y = float(edge.getOffsetY()) * c;
	return "from " + point(x, y) + " to " + point(x + float(endDx[rot]) * c, y + float(endDy[rot]) * c);
}

bool CMaxToKest::exportZone(INode* node, FPO& fpo, VX3D::CZone& zone, const CKestConfig& config)
{
	if (!fpo.PatchData)
		return false;
	// Local to the call: the symmetry data worked out with the zone is dropped on return.
	VX3D::CZoneSymmetrisation symmetry;
	return fpo.PatchData->exportZone(node, &fpo.patch, zone, symmetry, 0, config.CellSize, config.Snap, false);
}

// Banks

CBankSlots::CBankSlots() = default;
// Defined here because the unique_ptr members need the full bank types to delete them, and the
// header only declares those.
CBankSlots::~CBankSlots() = default;

CBankSlots& exportBankSlots()
{
	// Built on the first call, then the same object each time, so banks read once stay loaded.
	static CBankSlots slots;
	return slots;
}

CBankSlots& snapshotBankSlots()
{
	// Separate from the export slots, so filling one set leaves the other's banks and path alone.
	static CBankSlots slots;
	return slots;
}

// Paths

CPathParts splitPath(const std::string& path)
{
	std::string p = path;
	std::replace(p.begin(), p.end(), '\\', '/');
	CPathParts parts;
	// The cast matters because isalpha is undefined for negative values, which a plain char
	// outside ASCII can hold.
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
	// Searched after the directory is cut off, so a dot in a folder name is no extension:
	// "C:\maps.v2\zone" gives "C:", "/maps.v2/", "zone" and no extension. Only the last dot
	// counts, so "a.b.tga" is named "a.b".
	const std::string::size_type dot = p.rfind('.');
	if (dot != std::string::npos)
	{
		parts.Ext = p.substr(dot);
		p.resize(dot);
	}
	parts.Name = p;
	return parts;
}

std::string unnamedFileError(const std::string& fileName)
{
	return splitPath(fileName).Name.empty()
	           ? "Error: the file name \"" + fileName + "\" has no name before its extension: nothing is written"
	           : std::string();
}

std::string makePath(const std::string& drive, const std::string& dir, const std::string& name, const std::string& ext)
{
	std::string path = drive + dir;
	std::replace(path.begin(), path.end(), '\\', '/');
	// An empty directory adds no slash, which would turn a bare file name into one at the root;
	// the test also keeps back() off an empty string.
	if (!dir.empty() && path.back() != '/')
		path += '/';
	path += name;
	// The extension is accepted with or without its dot: "C:", "maps", "zone" and "tga" give
	// "C:/maps/zone.tga".
	if (!ext.empty() && ext.front() != '.')
		path += '.';
	return path + ext;
}

} // namespace VXKEST
