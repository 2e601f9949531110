// The collision export: collision mesh builds of the scene's collision nodes, primitive blocks
// of its collision boxes and cylinders, and the collision world of the whole scene.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "export_vyx.h"
#include "finite_geometry.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/vector_2f.h"
#include "vyx/misc/vector_d.h"
#include "vyx/pacs/collision_mesh_build.h"
#include "vyx/pacs/collision_world.h"
#include "vyx/pacs/pacs_error.h"
#include "vyx/pacs/primitive_block.h"
#include "vyx_3dsmax_shared.h"
#include "win/clipboard.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// Runs the call even where its assertion site is ignored; its failure clears ok.
#define vxassertcall(ok, call)                                                                                         \
	do                                                                                                                 \
	{                                                                                                                  \
		const bool vxDone = (call);                                                                                    \
		ok = ok && vxDone;                                                                                             \
		static std::atomic<bool> vxIgnoreSite{false};                                                                  \
		if (!vxDone && !vxIgnoreSite && VXMISC::assertFailed(vxIgnoreSite, __LINE__, __FILE__, VX_FUNCTION, #call))    \
			VX_DEBUG_BREAK;                                                                                            \
	} while (0)

constexpr float WeldThreshold = 0.005f;
const char* const ClipboardNote = "\n\n(This message was copied in the clipboard)";

// Replaces the clipboard's text; nothing when another program holds the clipboard.
void copyToClipboard(const std::string& text)
{
	VXWIN::CClipboard& clipboard = VXWIN::CClipboard::instance();
	if (!clipboard.open())
		return;
	std::vector<uint8> bytes(text.begin(), text.end());
	bytes.push_back(0);
	clipboard.empty();
	clipboard.setData(VXWIN::CfText, std::move(bytes));
	clipboard.close();
}

// The triangle mesh of a node at a time, with the temporary object to delete (or null).
struct CNodeMesh
{
	Object* Evaluated = nullptr;
	Object* Converted = nullptr;
	TriObject* Tri = nullptr;
	~CNodeMesh()
	{
		if (Converted && Converted != Evaluated)
			Converted->DeleteThis();
	}
	bool make(INode& node, TimeValue time)
	{
		Evaluated = node.EvalWorldState(time).obj;
		if (!Evaluated || !Evaluated->CanConvertToType(triObjectClassID))
			return false;
		Converted = Evaluated->ConvertToType(time, triObjectClassID);
		Tri = dynamic_cast<TriObject*>(Converted);
		return Tri != nullptr;
	}
};

// Merges the vertices of different nodes closer than the threshold; faces take the new indices.
// Each vertex is welded to the first vertex before it within the threshold, so the search only
// needs the neighbours, found in a hash of cells twice as wide as the threshold.
void weldVertices(CCollisionMeshBuild& build, const std::vector<uint32>& vertexNode)
{
	// Vertices of one node are never welded: a single node's mesh stays as it is.
	if (std::adjacent_find(vertexNode.begin(), vertexNode.end(), std::not_equal_to<uint32>()) == vertexNode.end())
		return;
	const uint32 count = uint32(build.Vertices.size());
	const auto cellOf = [](float v)
	{
		const double c = std::floor(double(v) / (2.0 * WeldThreshold));
		return sint64(std::clamp(c, -double(1 << 20) * (1 << 20), double(1 << 20) * (1 << 20)));
	};
	const auto key = [](sint64 x, sint64 y, sint64 z)
	{
		uint64 h = uint64(x) * 0x9E3779B97F4A7C15ull;
		h ^= uint64(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
		h ^= uint64(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
		return h;
	};
	struct CCell
	{
		sint64 X, Y, Z;
		std::vector<uint32> Vertices;
	};
	std::unordered_map<uint64, std::vector<CCell>> cells;
	cells.reserve(count);
	const auto cellAt = [&](sint64 x, sint64 y, sint64 z, bool create) -> std::vector<uint32>*
	{
		const auto found = create ? cells.try_emplace(key(x, y, z)).first : cells.find(key(x, y, z));
		if (found == cells.end())
			return nullptr;
		for (CCell& c : found->second)
			if (c.X == x && c.Y == y && c.Z == z)
				return &c.Vertices;
		if (!create)
			return nullptr;
		found->second.push_back({x, y, z, {}});
		return &found->second.back().Vertices;
	};
	for (uint32 u = 0; u < count; ++u)
	{
		const CVector& p = build.Vertices[u];
		cellAt(cellOf(p.x), cellOf(p.y), cellOf(p.z), true)->push_back(u);
	}

	std::vector<uint32> remap(count);
	for (uint32 u = 0; u < count; ++u)
		remap[u] = u;
	for (uint32 u = 0; u < count; ++u)
	{
		if (remap[u] != u)
			continue;
		const CVector& p = build.Vertices[u];
		const sint64 x = cellOf(p.x), y = cellOf(p.y), z = cellOf(p.z);
		for (sint64 dz = -1; dz <= 1; ++dz)
			for (sint64 dy = -1; dy <= 1; ++dy)
				for (sint64 dx = -1; dx <= 1; ++dx)
					if (const std::vector<uint32>* near = cellAt(x + dx, y + dy, z + dz, false))
						for (const uint32 k : *near)
							if (k > u && vertexNode[k] != vertexNode[u] && remap[k] == k &&
							    (build.Vertices[k] - p).norm() <= WeldThreshold)
								remap[k] = u;
	}

	std::vector<uint32> newIndex(count);
	std::vector<CVector> vertices;
	for (uint32 v = 0; v < count; ++v)
	{
		if (remap[v] == v)
		{
			newIndex[v] = uint32(vertices.size());
			vertices.push_back(build.Vertices[v]);
		}
		else if (remap[v] > v)
			vxpacsfatal("found a greater remap id");
		else
			newIndex[v] = newIndex[remap[v]];
	}
	for (CCollisionFace& face : build.Faces)
		for (uint32& v : face.V)
			v = newIndex[v];
	build.Vertices = std::move(vertices);
}

// Where a face of the build comes from: (name index, face index in its mesh).
typedef std::vector<std::pair<uint32, uint32>> TFaceSources;

// Cuts each open edge (one that no face of its kind, exterior or not, runs back along) at the
// ends of the other open edges lying on it within the weld distance, so that where a corner of
// one node meets the middle of another's edge the edges link; nothing changes elsewhere. Each
// piece keeps the source of the face it was cut from.
void cutOpenEdgesAtTJunctions(CCollisionMeshBuild& build, TFaceSources& sources)
{
	const auto edgeKey = [](uint32 a, uint32 b) { return (uint64(a) << 32) | b; };
	const auto kindOf = [](const CCollisionFace& f) { return f.Surface == -1 ? 1 : 0; };
	// The edges of each kind as they run, sorted.
	std::vector<uint64> edges[2];
	for (const CCollisionFace& f : build.Faces)
		for (uint32 j = 0; j < 3; ++j)
			edges[kindOf(f)].push_back(edgeKey(f.V[j], f.V[(j + 1) % 3]));
	for (std::vector<uint64>& e : edges)
	{
		std::sort(e.begin(), e.end());
		e.erase(std::unique(e.begin(), e.end()), e.end());
	}
	const auto has = [&](int kind, uint32 a, uint32 b)
	{ return std::binary_search(edges[kind].begin(), edges[kind].end(), edgeKey(a, b)); };
	const auto isOpen = [&](int kind, uint32 a, uint32 b) { return !has(kind, b, a); };

	const auto at = [&](uint32 v)
	{
		const CVector& p = build.Vertices[v];
		return CDoubleVector(p.x, p.y, p.z);
	};
	const auto dot = [](const CDoubleVector& u, const CDoubleVector& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
	// The open edges, each in the cells of its ends, cells of the plane as wide as an open edge on
	// average.
	std::vector<std::pair<uint32, uint32>> open[2];
	double length = 0;
	for (int kind = 0; kind < 2; ++kind)
	{
		for (const uint64 e : edges[kind])
		{
			const uint32 a = uint32(e >> 32), b = uint32(e);
			if (!isOpen(kind, a, b))
				continue;
			open[kind].emplace_back(a, b);
			const CDoubleVector d = at(b) - at(a);
			length += std::sqrt(d.x * d.x + d.y * d.y);
		}
	}
	const size_t openCount = open[0].size() + open[1].size();
	if (openCount == 0)
		return;
	const double w = WeldThreshold;
	const double cell = std::max(length / double(openCount), 4 * w);
	const auto cellOf = [&](double v) { return sint64(std::clamp(std::floor(v / cell), -1e15, 1e15)); };
	const auto cellKey = [](sint64 x, sint64 y) { return uint64(x) * 0x9E3779B97F4A7C15ull ^ uint64(y); };
	std::unordered_map<uint64, std::vector<uint32>> cells[2];
	for (int kind = 0; kind < 2; ++kind)
		for (uint32 e = 0; e < open[kind].size(); ++e)
		{
			const CDoubleVector p = at(open[kind][e].first), q = at(open[kind][e].second);
			const uint64 first = cellKey(cellOf(p.x), cellOf(p.y)), second = cellKey(cellOf(q.x), cellOf(q.y));
			cells[kind][first].push_back(e);
			if (second != first)
				cells[kind][second].push_back(e);
		}

	// The ends of the open edges running back along the open edge a-b, on its line, that lie on
	// it away from its own ends and from each other, from a; none when a piece would run as an
	// edge already there.
	const auto cutsOf = [&](int kind, uint32 a, uint32 b)
	{
		std::vector<std::pair<double, uint32>> cuts;
		const CDoubleVector pa = at(a), d = at(b) - pa;
		const double len2 = dot(d, d);
		if (len2 <= 4 * w * w || !isOpen(kind, a, b))
			return cuts;
		const double len = std::sqrt(len2);
		// Where a point lies along a-b, and whether it is within the weld distance of its line.
		const auto along = [&](uint32 v, double& t)
		{
			const CDoubleVector pv = at(v) - pa;
			t = dot(pv, d) / len2;
			const CDoubleVector off(pv.x - d.x * t, pv.y - d.y * t, pv.z - d.z * t);
			return dot(off, off) <= w * w;
		};
		const auto tryEdge = [&](uint32 e)
		{
			const auto [u, v] = open[kind][e];
			double tu = 0, tv = 0;
			if (!along(u, tu) || !along(v, tv) || tv >= tu)
				return;
			for (const auto& [end, t] : {std::pair{u, tu}, std::pair{v, tv}})
			{
				if (end != a && end != b && t * len > w && (1 - t) * len > w)
					cuts.emplace_back(t, end);
			}
		};
		// Along the edge's longer axis in the plane, the cells of each slab it crosses.
		const int m = std::fabs(d.x) >= std::fabs(d.y) ? 0 : 1;
		const double am = m ? pa.y : pa.x, an = m ? pa.x : pa.y, dm = m ? d.y : d.x, dn = m ? d.x : d.y;
		const double lo = std::min(am, am + dm) - w, hi = std::max(am, am + dm) + w;
		for (sint64 i = cellOf(lo); i <= cellOf(hi); ++i)
		{
			double u0 = 0, u1 = 1;
			if (dm != 0)
			{
				u0 = std::clamp((std::max(double(i) * cell, lo) - am) / dm, 0.0, 1.0);
				u1 = std::clamp((std::min(double(i + 1) * cell, hi) - am) / dm, 0.0, 1.0);
			}
			const double n0 = an + dn * u0, n1 = an + dn * u1;
			for (sint64 j = cellOf(std::min(n0, n1) - w); j <= cellOf(std::max(n0, n1) + w); ++j)
			{
				const auto found = cells[kind].find(m ? cellKey(j, i) : cellKey(i, j));
				if (found != cells[kind].end())
					for (const uint32 e : found->second)
						tryEdge(e);
			}
		}
		std::sort(cuts.begin(), cuts.end());
		cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
		std::vector<std::pair<double, uint32>> kept;
		for (const auto& c : cuts)
			if ((kept.empty() ? c.first : c.first - kept.back().first) * len > w)
				kept.push_back(c);
		for (size_t k = 0; k <= kept.size(); ++k)
			if (has(kind, k ? kept[k - 1].second : a, k < kept.size() ? kept[k].second : b))
				return std::vector<std::pair<double, uint32>>();
		return kept;
	};

	// The faces, once one is cut.
	std::vector<CCollisionFace> faces;
	TFaceSources cutSources;
	bool cut = false;
	for (size_t f = 0; f < build.Faces.size(); ++f)
	{
		const CCollisionFace& original = build.Faces[f];
		const int kind = kindOf(original);
		// Each piece cuts its edges that are still the original's, one at a time.
		std::vector<CCollisionFace> pieces = {original};
		const auto cutPiece = [&](size_t p)
		{
			for (uint32 j = 0; j < 3; ++j)
			{
				const CCollisionFace face = pieces[p];
				const uint32 a = face.V[j], b = face.V[(j + 1) % 3], o = face.V[(j + 2) % 3];
				bool originalEdge = false;
				for (uint32 k = 0; k < 3; ++k)
					originalEdge |= original.V[k] == a && original.V[(k + 1) % 3] == b;
				if (!originalEdge)
					continue;
				const std::vector<std::pair<double, uint32>> cuts = cutsOf(kind, a, b);
				// A face of no area has its own corner on its long edge: cut there, it would
				// make faces of that corner twice.
				if (cuts.empty() || std::any_of(cuts.begin(), cuts.end(), [&](const auto& c) { return c.second == o; }))
					continue;
				// The fan from o over a, the cuts and b; the new edges to o are hidden.
				std::vector<uint32> line = {a};
				for (const auto& c : cuts)
					line.push_back(c.second);
				line.push_back(b);
				for (size_t k = 0; k + 1 < line.size(); ++k)
				{
					CCollisionFace piece = face;
					piece.V[j] = line[k];
					piece.V[(j + 1) % 3] = line[k + 1];
					piece.V[(j + 2) % 3] = o;
					if (k + 2 < line.size())
						piece.Visibility[j] = false;
					if (k > 0)
						piece.Visibility[(j + 1) % 3] = false;
					if (k == 0)
						pieces[p] = piece;
					else
						pieces.push_back(piece);
				}
				return true;
			}
			return false;
		};
		// A cut piece's other edges are looked at again.
		for (size_t p = 0; p < pieces.size();)
			if (!cutPiece(p))
				++p;
		if (!cut && pieces.size() > 1)
		{
			cut = true;
			faces.assign(build.Faces.begin(), build.Faces.begin() + std::ptrdiff_t(f));
			cutSources.assign(sources.begin(), sources.begin() + std::ptrdiff_t(f));
		}
		if (cut)
		{
			faces.insert(faces.end(), pieces.begin(), pieces.end());
			cutSources.insert(cutSources.end(), pieces.size(), sources[f]);
		}
	}
	if (cut)
	{
		build.Faces = std::move(faces);
		sources = std::move(cutSources);
	}
}

// The angle of a direction around the vertical axis, in (0, 2 pi].
float planarAngle(const CVector& direction)
{
	CVector2f d(direction.x, direction.y);
	d.normalize();
	const float a = std::acos(std::fmax(-1.f, std::fmin(1.f, d.x)));
	return d.y > 0.f ? a : 2.f * std::numbers::pi_v<float> - a;
}

// The scale of a transform along one of its axes; the rounding of a turned axis is no scale, so
// that an unscaled node keeps its sizes exactly.
float axisScale(const CVector& axis)
{
	const double s = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
	return std::fabs(s - 1.0) < 1e-6 ? 1.f : float(s);
}

} // namespace

CCollisionMeshBuild* CExportVyx::createCollisionMeshBuild(std::vector<INode*>& nodes, TimeValue time)
{
	auto build = std::make_unique<CCollisionMeshBuild>();
	uint32 vertexOffset = 0;
	sint32 surfaceOffset = 0;
	std::vector<std::string> nodeNames;
	std::vector<uint32> vertexNode;
	TFaceSources faceSource;

	for (uint32 i = 0; i < nodes.size(); ++i)
	{
		INode& node = *nodes[i];
		CNodeMesh nodeMesh;
		if (!nodeMesh.make(node, time))
			continue;
		const uint32 nameIndex = uint32(nodeNames.size());
		nodeNames.push_back(getName(node));
		const int collision = getScriptAppData(node, VYX3D_APPDATA_COLLISION, 0);
		const bool exterior = getScriptAppData(node, VYX3D_APPDATA_COLLISION_EXTERIOR, 0) != 0;
		if (collision == 0)
			continue;

		CMatrix toWorld;
		convertMatrix(toWorld, node.GetObjectTM(time));
		// A mirroring transform turns the winding: its faces take their corners the other way
		// round, so that they face as the host shows them.
		const bool mirrored = toWorld.mirrors();
		const int corner[3] = {0, mirrored ? 2 : 1, mirrored ? 1 : 2};
		// The host's edge opposite each of its corners.
		const unsigned opposite[3] = {EDGE_B, EDGE_C, EDGE_A};
		Mesh& mesh = nodeMesh.Tri->GetMesh();
		for (int v = 0; v < mesh.getNumVerts(); ++v)
		{
			CVector local;
			convertVector(local, mesh.getVert(v));
			build->Vertices.push_back(toWorld.mulPoint(local));
			vertexNode.push_back(i);
		}
		sint32 maxMaterial = 0;
		for (int j = 0; j < mesh.getNumFaces(); ++j)
		{
			const Face& hostFace = mesh.faces[size_t(j)];
			faceSource.emplace_back(nameIndex, uint32(j));
			CCollisionFace& face = build->Faces.emplace_back();
			// Edge k of a face is the edge opposite its vertex k.
			for (int k = 0; k < 3; ++k)
			{
				face.V[k] = uint32(hostFace.v[corner[k]]) + vertexOffset;
				face.Visibility[k] = (hostFace.flags & opposite[corner[k]]) != 0;
			}
			face.Material = sint32(hostFace.flags >> FACE_MATID_SHIFT);
			if (exterior)
				face.Surface = -1;
			else
			{
				face.Surface = surfaceOffset + face.Material;
				maxMaterial = std::max(maxMaterial, face.Material);
			}
		}
		vertexOffset = uint32(build->Vertices.size());
		surfaceOffset += maxMaterial + 1;
	}

	weldVertices(*build, vertexNode);

	const auto origin = [&](uint32 face)
	{ return "mesh:" + nodeNames[faceSource[face].first] + " face:" + std::to_string(faceSource[face].second); };
	std::vector<std::string> warnings;
	std::vector<CCollisionFace> kept;
	TFaceSources keptSource;
	kept.reserve(build->Faces.size());
	for (size_t f = 0; f < build->Faces.size(); ++f)
	{
		const CCollisionFace& face = build->Faces[f];
		if (face.V[0] == face.V[1] || face.V[1] == face.V[2] || face.V[2] == face.V[0])
			warnings.push_back(origin(uint32(f)));
		else
		{
			kept.push_back(face);
			keptSource.push_back(faceSource[f]);
		}
	}
	build->Faces = std::move(kept);
	faceSource = std::move(keptSource);

	if (isCollisionBuildTooLarge(*build))
		outputErrorMessage("The bounding box of the selection exceeds 512 meters large!");

	if (!warnings.empty())
	{
		std::string report = "Warning(s) occured during collision export\n(defective links may result) error";
		for (const std::string& w : warnings)
			report += "\n" + w;
		outputWarningMessage(report + ClipboardNote);
		copyToClipboard(report);
	}

	cutOpenEdgesAtTJunctions(*build, faceSource);
	// Each face an edge issue names is told with its node and its face there.
	const auto told = [&](uint32 face) { return " " + origin(face); };
	std::vector<std::string> errors;
	build->link(false, errors, told);
	build->link(true, errors, told);
	if (!errors.empty())
	{
		std::string report = "Error(s) occured during collision export\n(edge issues)";
		for (const std::string& e : errors)
			report += "\nERROR: " + e;
		outputErrorMessage(report + ClipboardNote);
		copyToClipboard(report);
		TellUserFailure(report);
		return nullptr;
	}
	return build.release();
}

bool CExportVyx::isCollisionBuildTooLarge(const CCollisionMeshBuild& build)
{
	if (build.Vertices.empty())
		return false;
	CAABBox box;
	box.setCenter(build.Vertices[0]);
	for (const CVector& v : build.Vertices)
		box.extend(v);
	return box.getHalfSize().x > 255.f || box.getHalfSize().y > 255.f;
}

bool finiteNodeGeometry(INode& node, TimeValue time)
{
	// A transform that is not finite would put the vertices and the placement nowhere.
	Matrix3 local;
	CExportVyx::getLocalMatrix(local, node, time);
	const Matrix3 object = node.GetObjectTM(time);
	std::string why;
	if (!isFiniteTransform(local) || !isFiniteTransform(object))
		why = "its transform is not finite";
	// Nor would vertices, or normals and bounds made from them, that are not finite.
	else if (Object* obj = node.EvalWorldState(time).obj)
		why = nonFiniteGeometry(*obj, time, object);
	if (why.empty())
		return true;
	vxwarning("%s is not exported: %s", ScriptNodeRef(node.GetName()).c_str(), why.c_str());
	return false;
}

bool CExportVyx::createCollisionMeshBuildList(std::vector<INode*>& nodes, TimeValue time,
                                              TCollisionMeshBuildList& meshBuildList, std::vector<std::string>* refused)
{
	vxassert(meshBuildList.size()==0);
	for (INode* node : nodes)
		if (!node->EvalWorldState(time).obj)
			return false;
	// Vertices that are not finite would be welded and linked as numbers they are not.
	for (INode* node : nodes)
		if (getScriptAppData(*node, VYX3D_APPDATA_COLLISION, 0) == 1 && !finiteNodeGeometry(*node, time))
			return false;

	// Groups in the order their names first appear.
	std::vector<std::pair<std::string, std::vector<INode*>>> groups;
	for (INode* node : nodes)
	{
		if (getScriptAppData(*node, VYX3D_APPDATA_COLLISION, 0) != 1)
			continue;
		std::string name = getScriptAppData(*node, VYX3D_APPDATA_INSTANCE_GROUP_NAME, std::string());
		if (name.empty())
			name = "unknown_ig";
		auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == name; });
		if (it == groups.end())
		{
			groups.emplace_back(name, std::vector<INode*>());
			it = groups.end() - 1;
		}
		it->second.push_back(node);
	}

	bool built = false;
	for (auto& [name, groupNodes] : groups)
		if (CCollisionMeshBuild* build = createCollisionMeshBuild(groupNodes, time))
		{
			meshBuildList.emplace_back(name, build);
			built = true;
		}
		else if (refused)
			refused->push_back(name);
	return built;
}

void CExportVyx::computeCollisionRetriever(TimeValue time, CRetrieverBank*& bank, CGlobalRetriever*& globalRetriever,
                                           const std::string& prefix, const std::string& suffix, std::string& igName)
{
	bank = nullptr;
	globalRetriever = nullptr;
	igName.clear();
	std::vector<INode*> nodes;
	getObjectNodes(nodes, time, nullptr);
	TCollisionMeshBuildList list;
	// Builds still listed when something throws are freed here.
	struct CListGuard
	{
		TCollisionMeshBuildList& List;
		~CListGuard()
		{
			for (auto& entry : List)
				delete entry.second;
		}
	} guard{list};
	if (!createCollisionMeshBuildList(nodes, time, list) || list.empty())
		return;
	buildCollisionWorld(list, bank, globalRetriever, prefix, suffix, igName);
}

bool CExportVyx::buildPrimitiveBlock(TimeValue time, std::vector<INode*>& nodes, CPrimitiveBlock& block)
{
	block.Primitives.clear();
	block.Primitives.resize(nodes.size());
	bool ok = true;
	// The name the assertions below give.
	constexpr int scriptFloat = ScriptFloat;

	for (size_t i = 0; i < nodes.size(); ++i)
	{
		INode& node = *nodes[i];
		const std::string name = getName(node);
		// "$" in the size expressions is this node.
		if (_Ip)
			_Ip->SelectNode(&node);
		Object* object = node.GetObjectRef();
		if (!object)
		{
			vxwarning("Can't evaluate object \"%s\"", name.c_str());
			ok = false;
			continue;
		}
		const Class_ID cid = object->ClassID();
		const bool isBox = cid == PACS_BOX_CLASS_ID;
		if (!isBox && cid != PACS_CYLINDER_CLASS_ID)
		{
			vxwarning("\"%s\" is not a PACS primitive", name.c_str());
			ok = false;
			continue;
		}

		int reaction = 0, obstacle = 0, enter = 0, exit = 0, overlap = 0, collisionMask = 0, occlusionMask = 0;
		int user[4] = {0, 0, 0, 0};
		float absorbtion = 0.f;
		bool found = getValueByNameUsingParamBlock2(*object, "Reaction", TYPE_INT, &reaction, 0) &&
		             getValueByNameUsingParamBlock2(*object, "Obstacle", TYPE_BOOL, &obstacle, 0) &&
		             getValueByNameUsingParamBlock2(*object, "EnterTrigger", TYPE_BOOL, &enter, 0) &&
		             getValueByNameUsingParamBlock2(*object, "ExitTrigger", TYPE_BOOL, &exit, 0) &&
		             getValueByNameUsingParamBlock2(*object, "OverlapTrigger", TYPE_BOOL, &overlap, 0) &&
		             getValueByNameUsingParamBlock2(*object, "CollisionMask", TYPE_INT, &collisionMask, 0) &&
		             getValueByNameUsingParamBlock2(*object, "OcclusionMask", TYPE_INT, &occlusionMask, 0) &&
		             getValueByNameUsingParamBlock2(*object, "UserData0", TYPE_INT, &user[0], 0) &&
		             getValueByNameUsingParamBlock2(*object, "UserData1", TYPE_INT, &user[1], 0) &&
		             getValueByNameUsingParamBlock2(*object, "UserData2", TYPE_INT, &user[2], 0) &&
		             getValueByNameUsingParamBlock2(*object, "UserData3", TYPE_INT, &user[3], 0) &&
		             getValueByNameUsingParamBlock2(*object, "Absorbtion", TYPE_FLOAT, &absorbtion, 0);

		CMatrix tm;
		convertMatrix(tm, node.GetNodeTM(time));
		float height = 0.f, length0 = 0.f, length1 = 0.f, orientation = 0.f;
		// A size that does not evaluate counts as a missing property.
		bool sized = true;
		if (isBox)
		{
			vxassertcall(sized, scriptEvaluate ("$.box.height", &height, scriptFloat));
			vxassertcall(sized, scriptEvaluate ("$.box.width", &length0, scriptFloat));
			vxassertcall(sized, scriptEvaluate ("$.box.length", &length1, scriptFloat));
			orientation = planarAngle(tm.getI());
		}
		else
		{
			vxassertcall(sized, scriptEvaluate ("$.cylinder.height", &height, scriptFloat));
			vxassertcall(sized, scriptEvaluate ("$.cylinder.radius", &length0, scriptFloat));
		}
		if (!found || !sized)
		{
			vxwarning("Some properties are missing in objects \"%s\"", name.c_str());
			ok = false;
			continue;
		}

		// The host draws the primitive at its node's scale, along the node's axes.
		const float scaleX = axisScale(tm.getI()), scaleY = axisScale(tm.getJ());
		height *= axisScale(tm.getK());
		if (isBox)
		{
			length0 *= scaleX;
			length1 *= scaleY;
		}
		else
		{
			// A cylinder stays round: it takes the larger of its scales across (a turned axis's
			// rounding is no difference).
			if (std::fabs(scaleX - scaleY) > 1e-5f * std::max(scaleX, scaleY))
				vxwarnuser("the cylinder " + ScriptNodeRef(node.GetName()) + " is scaled unevenly across (" +
				           formatReal("%g", scaleX) + " along x, " + formatReal("%g", scaleY) +
				           " along y): its radius is exported at the larger scale");
			length0 *= std::max(scaleX, scaleY);
		}
		// The engine's boxes and cylinders stand upright on their place: one the node tilts
		// collides as if it stood.
		const CVector up = tm.getK();
		const double tilt =
		    std::acos(std::clamp(double(up.z) / double(up.norm()), -1.0, 1.0)) * 180.0 / std::numbers::pi;
		if (tilt > 0.5)
			vxwarnuser("the " + std::string(isBox ? "box " : "cylinder ") + ScriptNodeRef(node.GetName()) +
			           " is tilted " + formatReal("%.3g", tilt) +
			           " degrees from the vertical: it is exported standing upright on its place");
		// A primitive placed or sized by numbers that are not finite collides nowhere.
		const char* notFinite = !isFiniteTransform(node.GetNodeTM(time)) ? "its transform"
		                        : !std::isfinite(length0) || !std::isfinite(length1) || !std::isfinite(height)
		                            ? "its size"
		                            : nullptr;
		if (notFinite)
		{
			vxwarning("\"%s\" is not exported: %s is not finite", name.c_str(), notFinite);
			ok = false;
			continue;
		}

		CPrimitiveDesc& desc = block.Primitives[i];
		desc.Length[0] = length0;
		desc.Length[1] = length1;
		desc.Height = height;
		desc.Attenuation = absorbtion;
		desc.Type = isBox ? CPrimitiveDesc::OrientedBox : CPrimitiveDesc::Cylinder;
		desc.Reaction = CPrimitiveDesc::TReaction((reaction - 1) * 16);
		desc.Trigger = CPrimitiveDesc::TTrigger((enter ? CPrimitiveDesc::EnterTrigger : 0) |
		                                        (exit ? CPrimitiveDesc::ExitTrigger : 0) |
		                                        (overlap ? CPrimitiveDesc::OverlapTrigger : 0));
		desc.Obstacle = obstacle != 0;
		desc.CollisionMask = uint32(collisionMask);
		desc.OcclusionMask = uint32(occlusionMask);
		desc.Position = tm.getPos();
		desc.Orientation = orientation;
		desc.UserData = 0;
		for (int u = 0; u < 4; ++u)
		{
			// Each value keeps its own 16 bits.
			if (user[u] < 0 || user[u] > 0xFFFF)
				vxwarning("The user value %d of \"%s\" is %d, outside 0 to 65535: only its low 16 bits are kept", u,
				          name.c_str(), user[u]);
			desc.UserData |= uint64(uint32(user[u]) & 0xFFFF) << (16 * u);
		}
	}

	if (ok)
	{
		if (_Ip)
			_Ip->ForceCompleteRedraw();
	}
	else
		block.Primitives.clear();
	return ok;
}
