// Zone export: a patch object and its user data to an engine landscape zone.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numbers>
#include <set>
#include <string>

#include "vyx/3d/file_kind.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/rgba.h"
#include "finite_geometry.h"
#include "fpo.h"
#include "vyx_patch_mesh.h"
#include "win/message_box.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The node properties of a zone, as the exporter's property dialog stores them.
constexpr unsigned long ZoneSymmetryAppData = 0x4b805e6b;
// Counted in quarter turns: exportZone turns by pi / 2 times this value, so 1 is 90 degrees and 3
// is 270.
constexpr unsigned long ZoneRotateAppData = 0x4b805e6a;

// An integer property of the node, 0 when absent or not a number.
int nodeInteger(INode& node, unsigned long id)
{
	return getScriptAppData(&node, int(id), 0);
}

// A text for the script listener and the warning log of the export.
void listenerPrint(const std::string& text)
{
	mxs_thread_local(current_stdout)->puts((text + "\n").c_str());
}

CVector toVector(const Point3& p)
{
	return CVector(p.x, p.y, p.z);
}

Point3 toPoint(const CVector& v)
{
	return Point3(v.x, v.y, v.z);
}

// A packed coordinate stands for every value that truncates to it. Unpacked as it is, it lies
// inward of the point that was packed, and a zone exported again from it shrinks a little more
// each time. The side of the zone's box, where that range holds it, or else the middle of the
// range, packs back to the same value against the same box, and gives that box again.
float settledAxis(float unpacked, float packedAt, float bias, float scale, float low, float high)
{
	// Truncation goes towards zero, so the range of a packed value lies on its far side from zero:
	// 5 covers 5 up to 6, -5 covers -5 down to -6, and 0 covers everything between -1 and 1.
	const auto packs = [&](float v) { return std::trunc((v - bias) / scale); };
	if (packs(low) == packedAt)
		return low;
	if (packs(high) == packedAt)
		return high;
	// The middles of those ranges are half a step further out, and 0 for 0. With scale 2 and bias
	// 10, packed 5 settles at 5.5 * 2 + 10 = 21, and (21 - 10) / 2 truncates to 5 again.
	const float middle = packedAt > 0 ? packedAt + 0.5f : packedAt < 0 ? packedAt - 0.5f : 0.f;
	const float v = std::clamp(middle * scale + bias, low, high);
	// The clamp or float rounding can move the middle out of the range, so it is packed once more;
	// a value that no longer matches is dropped for the plain unpacked one.
	return packs(v) == packedAt ? v : unpacked;
}

// The patches must be those extracted from this same zone, in its order: patch p of the list is
// settled against packed patch p.
void settleOnPacking(const CZone& zone, std::vector<CPatchInfo>& patchs)
{
	const float scale = zone.getPatchScale();
	const CVector& bias = zone.getPatchBias();
	// The sides tried are those of the zone's box drawn in by one unit. A box with a half size
	// below 1 on some axis gives a low above its high, and the whole zone is then left as
	// unpacked.
	const CVector half = zone.getZoneBB().getHalfSize() - CVector(1.f, 1.f, 1.f);
	const CVector low = zone.getZoneBB().getCenter() - half, high = zone.getZoneBB().getCenter() + half;
	// Written as negated comparisons so that a scale or bound that is not a number also ends here,
	// before the division and the clamp, which needs low <= high.
	if (!(scale > 0.f) || !(low.x <= high.x && low.y <= high.y && low.z <= high.z))
		return;
	const auto settle = [&](CVector& v, const CVector3s& packed)
	{
		v.x = settledAxis(v.x, float(packed.x), bias.x, scale, low.x, high.x);
		v.y = settledAxis(v.y, float(packed.y), bias.y, scale, low.y, high.y);
		v.z = settledAxis(v.z, float(packed.z), bias.z, scale, low.z, high.z);
	};
	for (size_t p = 0; p < patchs.size(); ++p)
	{
		const CPatch& packed = *zone.getPatch(sint(p));
		CBezierPatch& b = patchs[p].Patch;
		for (int i = 0; i < 4; ++i)
			settle(b.Vertices[i], packed.Vertices[i]);
		for (int i = 0; i < 8; ++i)
			settle(b.Tangents[i], packed.Tangents[i]);
		for (int i = 0; i < 4; ++i)
			settle(b.Interiors[i], packed.Interiors[i]);
	}
}

// The exponent of the smallest power of two not below n (n at most 16).
int ceilLog2(int n)
{
	// 5 gives 3, for 8 tiles, and 16 gives 4; 1 gives 0.
	int e = 0;
	while ((1 << e) < n)
		++e;
	return e;
}

// The tile bank of this module: read again by every export that needs it.
std::mutex ModuleBankMutex;
// Callers hold ModuleBankMutex for as long as they use the reference, since another export would
// clear and refill the same bank. It is allocated once and not destroyed when the module's statics
// are.
CTileBank& moduleBank()
{
	static CTileBank* bank = new CTileBank;
	return *bank;
}

// The first patch that is not a quad, or -1: the export reads four corners.
int firstNonQuadPatch(const PatchMesh& mesh)
{
	// Goes by the size of the array and not by numPatches, because consistent(), which compares
	// the two, runs only after this test.
	for (size_t p = 0; p < mesh.patches.size(); ++p)
		if (mesh.patches[p].type != PATCH_QUAD)
			return int(p);
	return -1;
}

// Why the zone cannot number the mesh's patches and corners, or empty: its records hold them in 16
// bits, so that more would wrap into other patches' neighbours and vertices.
std::string zoneNumberingFault(const PatchMesh& mesh)
{
	// Numbers 0 to 65535 fit; 65536 would wrap to 0. Vertices that no patch uses are not tested,
	// as they reach no record.
	constexpr size_t Most = 65536;
	if (mesh.patches.size() > Most)
		return "Error: the zone would have " + std::to_string(mesh.patches.size()) + " patches: a zone holds at most " +
		       std::to_string(Most);
	for (size_t p = 0; p < mesh.patches.size(); ++p)
		for (int v : mesh.patches[p].v)
			if (size_t(v) >= Most)
				return "Error: patch " + std::to_string(p + 1) + " has vertex " + std::to_string(v + 1) +
				       ": a zone's patches have vertices 1 to " + std::to_string(Most);
	return std::string();
}

// Whether the mesh (of quad patches) and its user data can be read without going out of either.
bool consistent(const PatchMesh& mesh, const FPatchMesh& data)
{
	// The counts are compared first: the loops below, and those of exportZone, run to the counts
	// while indexing the arrays.
	if (mesh.numPatches != int(mesh.patches.size()) || mesh.numVerts != int(mesh.verts.size()) ||
	    mesh.numVecs != int(mesh.vecs.size()) || mesh.numEdges != int(mesh.edges.size()))
		return false;
	if (data.getUIPatchSize() != mesh.numPatches || data.getUIVertexSize() != mesh.numVerts)
		return false;
	auto in = [](int i, int n) { return i >= 0 && i < n; };
	for (int p = 0; p < mesh.numPatches; ++p)
	{
		const Patch& patch = mesh.patches[size_t(p)];
		for (int i = 0; i < 4; ++i)
			if (!in(patch.v[i], mesh.numVerts) || !in(patch.interior[i], mesh.numVecs) ||
			    !in(patch.edge[i], mesh.numEdges))
				return false;
		for (int i = 0; i < 8; ++i)
			if (!in(patch.vec[i], mesh.numVecs))
				return false;
		const UI_PATCH& ui = data.getUIPatch(p);
		// An exponent of 4 is 16 tiles a side, the most a patch holds. Anything beyond it would
		// make exportZone read past the patch's tiles and colours.
		if (ui.Log2TilesU < 0 || ui.Log2TilesU > 4 || ui.Log2TilesV < 0 || ui.Log2TilesV > 4)
			return false;
	}
	for (const PatchEdge& e : mesh.edges)
		for (int i = 0; i < e.patches.Count(); ++i)
			if (!in(e.patches[i], mesh.numPatches))
				return false;
	for (int v = 0; v < mesh.numVerts; ++v)
	{
		// The binding fields are tested on bound vertices only, because the export reads them
		// nowhere else. The type test relies on BIND_SINGLE being the highest value of its
		// enumeration.
		const UI_VERTEX::CBinding& b = data.getUIVertex(v).Binding;
		if (b.bBound && (b.nPatch >= mesh.numPatches || b.nEdge > 3 || b.nType > BIND_SINGLE))
			return false;
	}
	return true;
}

} // namespace

// Returns the mesh number of the vertex, while corner receives its place, 0 to 3, within patch A.
// Without a shared vertex the result is -1 and corner keeps its value. When several are shared,
// the first in patch A's order is taken.
int GetCornerShared(const PatchMesh* mesh, int patchA, int patchB, int* corner)
{
	const Patch& a = mesh->patches[size_t(patchA)];
	const Patch& b = mesh->patches[size_t(patchB)];
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			if (a.v[i] == b.v[j])
			{
				if (corner)
					*corner = i;
				return a.v[i];
			}
	return -1;
}

// Returns a mesh vertex number, not a corner index: the first corner other than the given one that
// is bound to the big patch, or -1. exportZone uses it to tell the inner patches of a bound edge,
// with two bound corners, from the outer ones, with one.
int GetOtherBoundCorner(const FPatchMesh& userData, const PatchMesh* mesh, int patch, int bigPatch, int corner)
{
	const Patch& p = mesh->patches[size_t(patch)];
	for (int k = 0; k < 4; ++k)
	{
		if (k == corner)
			continue;
		const int v = p.v[k];
		if (v < 0 || v >= userData.getUIVertexSize())
			continue;
		const UI_VERTEX::CBinding& b = userData.getUIVertex(v).Binding;
		if (b.bBound && b.nPatch == bigPatch)
			return v;
	}
	return -1;
}

// Returns the side of the patch, 0 to 3, that joins the two vertices in either direction, or -1.
int GetEdgeOfCorners(const PatchMesh* mesh, int patch, int vertexA, int vertexB)
{
	const Patch& p = mesh->patches[size_t(patch)];
	for (int k = 0; k < 4; ++k)
	{
		const int e = p.edge[k];
		if (e < 0 || e >= int(mesh->edges.size()))
			continue;
		const PatchEdge& edge = mesh->edges[size_t(e)];
		if ((edge.v1 == vertexA && edge.v2 == vertexB) || (edge.v1 == vertexB && edge.v2 == vertexA))
			return k;
	}
	return -1;
}

// The reverse lookup of Patch::edge: from a mesh edge number to the patch's side, 0 to 3. The edge
// is expected to belong to the patch; otherwise it asserts and returns -1.
int getCommonEdge(const PatchMesh* mesh, int edge, int patch)
{
	const Patch& p = mesh->patches[size_t(patch)];
	for (int k = 0; k < 4; ++k)
		if (p.edge[k] == edge)
			return k;
	vxassert(0);
	return -1;
}

// Works in three stages: checks that refuse the mesh, building one CPatchInfo per patch, then the
// optional symmetry step and zone.build. The zone is written by that last call alone, so it is
// unchanged when the result is false. Each refusal is reported to the listener first.
bool FPatchMesh::exportZone(INode* node, PatchMesh* patchMesh, CZone& zone, CZoneSymmetrisation& zoneSymmetry,
                            int zoneId, float snapCell, float weldThreshold, bool forceBuildZoneSymmetry)
{
	// The matrix of time 0 is used whatever the current frame is, so an animated node is exported
	// where it stands at 0.
	const Matrix3 tm = node->GetObjectTM(0);
	const bool symmetry = nodeInteger(*node, ZoneSymmetryAppData) != 0;
	const int rotate = nodeInteger(*node, ZoneRotateAppData);
	const PatchMesh& mesh = *patchMesh;

	// Bounds and packed vertices made of such points would be no numbers.
	if (const std::string why = nonFiniteGeometry(mesh, tm); !why.empty())
	{
		const std::string text = ScriptNodeRef(node->GetName()) + " is not exported: " + why;
		listenerPrint(text);
		vxwarning("%s", text.c_str());
		return false;
	}

	// Held until the function returns, since the symmetry step below still works on the shared
	// bank.
	std::lock_guard<std::mutex> bankLock(ModuleBankMutex);
	CTileBank& bank = moduleBank();
	// Only the symmetry step needs the tile bank, so a plain export goes through without one being
	// chosen.
	if (symmetry || rotate != 0 || forceBuildZoneSymmetry)
	{
		const std::string path = GetBankPathFromRegistry();
		// What came of the registry's bank, when it did not load.
		std::string why = path.empty() ? "the registry names none: choose one with VyxSetTileBank" : "";
		CIFile file;
		if (!path.empty() && !file.open(path))
			why = "the registry's bank " + path + (CFile::fileExists(path) ? " does not open" : " is not there");
		else if (!path.empty())
		{
			try
			{
				// The bank still holds what an earlier export loaded, so it is emptied before
				// reading. The cross references are computed last, from the tiles just read.
				bank.clear();
				bank.serial(file);
				bank.computeXRef();
			}
			catch (const EStream& e)
			{
				VXWIN::messageBox(nullptr, e.what(), "Error", VXWIN::MbOk | VXWIN::MbIconWarning);
				const std::string kind = VX3D::engineFileKind(path);
				why = "the registry's bank " + path + " is no tile bank" +
				      (kind.empty() || kind == "a tile bank" ? std::string() : ": it holds " + kind);
			}
		}
		if (!why.empty())
		{
			const std::string text = "Can't load any tile bank. Select on with the tileset_tool plug-in (" + why + ")";
			vxwarning("%s", text.c_str());
			listenerPrint(text);
			return false;
		}
	}

	// The checks build on each other: consistent() reads four corners per patch, so triangles are
	// refused before it, and the edge count further down indexes mesh.edges without tests because
	// consistent() has passed.
	if (const int p = firstNonQuadPatch(mesh); p >= 0)
	{
		const std::string text = "Error: patch " + std::to_string(p + 1) + " is not a quad patch";
		listenerPrint(text);
		vxwarning("%s", text.c_str());
		return false;
	}
	if (!consistent(mesh, *this))
	{
		vxwarning("Invalid bind");
		listenerPrint("Invalid bind");
		return false;
	}
	if (const std::string text = zoneNumberingFault(mesh); !text.empty())
	{
		listenerPrint(text);
		vxwarning("%s", text.c_str());
		return false;
	}

	// Edges used by three patch sides or more.
	std::map<std::pair<int, int>, int> edgeUse;
	// Holds patch numbers, not edges: the patches whose side is the third or a later use of an
	// edge. The first two users are not named in the message.
	std::set<int> tripleEdges;
	for (int p = 0; p < mesh.numPatches; ++p)
		for (int k = 0; k < 4; ++k)
		{
			const PatchEdge& e = mesh.edges[size_t(mesh.patches[size_t(p)].edge[k])];
			// The vertex pair is put in order, so that sides running 3 to 7 and 7 to 3 count as
			// one edge, even where the mesh has separate edge records for them.
			const std::pair<int, int> key(std::min(e.v1, e.v2), std::max(e.v1, e.v2));
			if (++edgeUse[key] >= 3)
				tripleEdges.insert(p);
		}
	if (!tripleEdges.empty())
	{
		std::string text = "Error: triple edge detected in ";
		for (int p : tripleEdges)
			text += "patch " + std::to_string(p + 1) + " ";
		listenerPrint(text);
		vxwarning("%s", text.c_str());
		return false;
	}

	// The patch records.
	std::vector<CPatchInfo> patchInfo(size_t(mesh.numPatches));
	for (int p = 0; p < mesh.numPatches; ++p)
	{
		const Patch& patch = mesh.patches[size_t(p)];
		const UI_PATCH& ui = getUIPatch(p);
		CPatchInfo& info = patchInfo[size_t(p)];
		for (int i = 0; i < 4; ++i)
		{
			info.Patch.Vertices[i] = toVector(mesh.verts[size_t(patch.v[i])].p * tm);
			info.Patch.Interiors[i] = toVector(mesh.vecs[size_t(patch.interior[i])].p * tm);
			info.BaseVertices[i] = uint16(patch.v[i]);
		}
		for (int i = 0; i < 8; ++i)
			info.Patch.Tangents[i] = toVector(mesh.vecs[size_t(patch.vec[i])].p * tm);
		info.OrderS = uint8(1 << ui.Log2TilesU);
		info.OrderT = uint8(1 << ui.Log2TilesV);
		info.Tiles.resize(size_t(info.OrderS) * info.OrderT);
		// Colours sit on the corners of the tiles, one more than the tiles each way: 4 x 2 tiles
		// have 8 tile records and 5 x 3 = 15 colours.
		info.TileColors.resize(size_t(info.OrderS + 1) * (info.OrderT + 1));
		for (size_t c = 0; c < info.TileColors.size(); ++c)
		{
			// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The 565 format drops
			// the low bits of each, so importZone does not give back the exact colour.
			const uint32 rgb = ui.Color[c];
			info.TileColors[c].Color = CRGBA(uint8(rgb >> 16), uint8(rgb >> 8), uint8(rgb), 255).toRGB565();
		}
		info.Lumels.assign(size_t(16) * info.OrderS * info.OrderT, 255);
		// The sense is reversed: a set edge flag in the user data means an edge that is not
		// smoothed, and leaves its bit clear. importZone reverses it back.
		for (int e = 0; e < 4; ++e)
			if (!ui.getEdgeFlag(e))
				info.SmoothFlags = uint8(info.SmoothFlags | (1 << e));
		for (CPatchInfo::CBindInfo& bind : info.BindEdges)
			bind.ZoneId = uint16(zoneId);
	}

	// Bindings of smaller patches on the edges of bigger ones.
	for (int p = 0; p < mesh.numPatches; ++p)
		for (int i = 0; i < 4; ++i)
		{
			const int v = mesh.patches[size_t(p)].v[i];
			const UI_VERTEX::CBinding& b = getUIVertex(v).Binding;
			if (!b.bBound)
				continue;
			const int big = b.nPatch, bigEdge = b.nEdge;
			int r = -1, position = 0;
			// A bound edge has either two small patches meeting at a BIND_SINGLE vertex, positions
			// 0 and 1, or four meeting at 25, 50 and 75, positions 0 to 3. Position 0 is at the
			// end where the big patch's corner has the same number as the edge.
			switch (b.nType)
			{
				case BIND_SINGLE:
				{
					int corner = -1;
					r = GetCornerShared(&mesh, big, p, &corner);
					position = corner == bigEdge ? 0 : 1;
					break;
				}
				case BIND_25:
				case BIND_75:
					// The patch from 25 to 50 has a second bound corner and takes position 1; the
					// one from the big patch's corner to 25 has none and takes 0. From the 75 side
					// these are 2 and 3.
					r = GetOtherBoundCorner(*this, &mesh, p, big, i);
					if (r != -1)
						position = b.nType == BIND_25 ? 1 : 2;
					else
					{
						position = b.nType == BIND_25 ? 0 : 3;
						r = GetCornerShared(&mesh, big, p);
					}
					break;
				// Handling it as well would count the two inner patches twice, since each also has
				// the 25 or the 75 vertex.
				default: // BIND_50: its patches are found through their other bound corner
					continue;
			}
			if (r == -1)
			{
				listenerPrint("Invalid bind");
				vxwarning("Invalid bind");
				return false;
			}
			// v and r are the two ends of the small patch's side that lies on the big edge, so
			// this finds which of its sides that is.
			const int e = GetEdgeOfCorners(&mesh, p, v, r);
			if (e == -1)
			{
				listenerPrint("Invalid edge");
				vxwarning("Invalid edge");
				return false;
			}
			CPatchInfo::CBindInfo& bigBind = patchInfo[size_t(big)].BindEdges[bigEdge];
			// Raised once per small patch, to 2 or 4 on a fully bound edge. The small side gets
			// the fixed value 5 instead, which marks it as lying on a bigger patch, with slot 0
			// pointing back to that patch and its edge.
			bigBind.NPatchs = uint8(bigBind.NPatchs + 1);
			bigBind.Edge[position] = uint8(e);
			bigBind.Next[position] = uint16(p);
			CPatchInfo::CBindInfo& smallBind = patchInfo[size_t(p)].BindEdges[e];
			smallBind.NPatchs = 5;
			smallBind.Edge[0] = uint8(bigEdge);
			smallBind.Next[0] = uint16(big);
		}

	// Edges shared by two patches.
	for (int p = 0; p < mesh.numPatches; ++p)
		for (int k = 0; k < 4; ++k)
		{
			const int edge = mesh.patches[size_t(p)].edge[k];
			const PatchEdge& e = mesh.edges[size_t(edge)];
			// A side with one patch is either open or bound, and keeps the record that the binding
			// loop may have given it.
			if (e.patches.Count() <= 1)
				continue;
			const int other = e.patches[1] == p ? e.patches[0] : e.patches[1];
			const int otherEdge = getCommonEdge(&mesh, edge, other);
			CPatchInfo::CBindInfo& bind = patchInfo[size_t(p)].BindEdges[k];
			bind.NPatchs = 1;
			bind.Next[0] = uint16(other);
			bind.Edge[0] = uint8(otherEdge < 0 ? 0 : otherEdge);
		}

	// Tiles.
	for (int p = 0; p < mesh.numPatches; ++p)
	{
		CPatchInfo& info = patchInfo[size_t(p)];
		const UI_PATCH& ui = getUIPatch(p);
		for (int v = 0; v < info.OrderT; ++v)
			for (int u = 0; u < info.OrderS; ++u)
			{
				const int t = v * info.OrderS + u;
				const tileDesc& desc = ui.Tile[t];
				CTileElement& element = info.Tiles[size_t(t)];
				for (int l = 0; l < 3; ++l)
					if (l < desc.NumLayers)
					{
						element.Tile[l] = desc.Layer[l].Tile;
						element.setTileOrient(l, uint8(desc.Layer[l].Rotate & 3));
					}
					else
						element.Tile[l] = 0xFFFF;
				// Cases 1 to 4 become positions 0 to 3 of a 256 tile. Case 0, a higher case or a
				// tile without a first layer goes out as an ordinary tile.
				const int tileCase = desc.getCase();
				if (element.Tile[0] == 0xFFFF || tileCase == 0 || tileCase > 4)
					element.setTile256Info(false, 0);
				else
					element.setTile256Info(true, uint8(tileCase - 1));
				element.setTileSubNoise(uint8(desc.getDisplace()));
				element.setVegetableState(CTileElement::AboveWater);
			}
	}

	if (symmetry || rotate != 0)
	{
		// Mirror times rotation describes how the zone was placed; its inverse takes the placed
		// points back. The product does not commute, so the order of these steps matters.
		CMatrix toOrigin;
		toOrigin.identity();
		if (symmetry)
			toOrigin.scaleByVector(CVector(1, -1, 1));
		CMatrix rotation;
		rotation.identity();
		rotation.rotateZ(std::numbers::pi_v<float> * float(rotate) / 2.f);
		toOrigin *= rotation;
		toOrigin.invert();
		// Works on patchInfo itself, so it has to come before zone.build, which reads the result.
		if (!CPatchInfo::transform(patchInfo, zoneSymmetry, bank, symmetry, uint(rotate), snapCell, weldThreshold,
		                           toOrigin))
		{
			listenerPrint("Can't transform the zone");
			vxwarning("Can't transform the zone");
			return false;
		}
	}
	else if (forceBuildZoneSymmetry)
	{
		std::vector<std::string> errors;
		CMatrix identity;
		identity.identity();
		if (!zoneSymmetry.build(patchInfo, snapCell, weldThreshold, bank, errors, identity))
		{
			for (const std::string& error : errors)
				listenerPrint(error);
			return false;
		}
	}

	// No border vertices are passed, and the neighbour records all carry this zone's own number:
	// links to other zones are not made here.
	zone.build(uint16(zoneId), patchInfo, std::vector<CBorderVertex>(), 0);
	return true;
}

// Each patch gets its own 4 vertices, 12 vectors and 4 edges, so neighbours are not welded and the
// zone's bindings are not restored. Points are stored as the zone has them, with no node matrix
// taken out. zoneId is set even when nothing is imported.
void FPatchMesh::importZone(PatchMesh* pPM, CZone& zone, int& zoneId)
{
	std::vector<CPatchInfo> patchs;
	std::vector<CBorderVertex> borders;
	zone.extractPatchInfos(patchs, borders);
	settleOnPacking(zone, patchs);
	zoneId = zone.getZoneId();
	// All patches are tested before the mesh or the user data is touched, so a refused zone leaves
	// both as they were.
	for (size_t p = 0; p < patchs.size(); ++p)
		if (patchs[p].OrderS > MAX_TILE_IN_PATCH || patchs[p].OrderT > MAX_TILE_IN_PATCH)
		{
			vxwarning("Zone patch %u has %u x %u tiles: more than a patch holds, nothing imported", unsigned(p),
			          unsigned(patchs[p].OrderS), unsigned(patchs[p].OrderT));
			return;
		}
	const int n = int(patchs.size());
	pPM->setNumVerts(4 * n);
	pPM->setNumVecs(12 * n);
	pPM->setNumPatches(n);
	pPM->setNumEdges(4 * n);
	SetUIVertexSize(0);
	SetUIVertexSize(4 * n);
	SetUIPatchSize(0);
	SetUIPatchSize(n);
	for (int p = 0; p < n; ++p)
	{
		const CPatchInfo& info = patchs[size_t(p)];
		// In each block of 12 vectors the interiors come first and the tangents after them. Patch
		// 2 has vertices 8 to 11, interiors 24 to 27 and tangents 28 to 35, and its side 1 uses
		// vectors 30 and 31.
		for (int i = 0; i < 4; ++i)
		{
			PatchVert& v = pPM->verts[size_t(4 * p + i)];
			v.p = toPoint(info.Patch.Vertices[i]);
			v.flags = 0;
			PatchVec& in = pPM->vecs[size_t(12 * p + i)];
			in.p = toPoint(info.Patch.Interiors[i]);
			in.flags = 1;
		}
		for (int j = 0; j < 8; ++j)
		{
			PatchVec& t = pPM->vecs[size_t(12 * p + 4 + j)];
			t.p = toPoint(info.Patch.Tangents[j]);
			t.flags = 0;
		}
		Patch& hp = pPM->patches[size_t(p)];
		hp.SetType(PATCH_QUAD);
		for (int i = 0; i < 4; ++i)
		{
			hp.v[i] = 4 * p + i;
			hp.vec[2 * i] = 12 * p + 2 * i + 4;
			hp.vec[2 * i + 1] = 12 * p + 2 * i + 5;
			hp.interior[i] = 12 * p + i;
			hp.edge[i] = 4 * p + i;
		}
		hp.smGroup = 1;
		hp.flags = 0;

		UI_PATCH& ui = getUIPatch(p);
		ui.Init(ceilLog2(info.OrderS), ceilLog2(info.OrderT), false);
		// The user data's row can be longer than the zone's when OrderS is no power of two. With 3
		// tiles a row the width is 4, and tile s 1, t 2 goes from index 7 to index 9.
		const int width = 1 << ui.Log2TilesU;
		for (int t = 0; t < info.OrderT; ++t)
			for (int s = 0; s < info.OrderS; ++s)
			{
				const size_t from = size_t(t) * info.OrderS + size_t(s);
				if (from >= info.Tiles.size())
					continue;
				const CTileElement& e = info.Tiles[from];
				tileDesc& d = ui.Tile[t * width + s];
				// Counts up to the first empty layer, so a tile with layers 0 and 2 but no layer 1
				// has one layer.
				d.NumLayers = e.Tile[0] == 0xFFFF ? 0 : e.Tile[1] == 0xFFFF ? 1 : e.Tile[2] == 0xFFFF ? 2 : 3;
				for (int l = 0; l < 3; ++l)
				{
					d.Layer[l].Tile = e.Tile[l];
					d.Layer[l].Rotate = e.getTileOrient(l);
				}
				bool is256 = false;
				uint8 position = 0;
				e.getTile256Info(is256, position);
				d.Flags = 0;
				d.setCase(is256 ? position + 1 : 0);
				d.setDisplace(e.getTileSubNoise());
			}
		for (int t = 0; t <= info.OrderT; ++t)
			for (int s = 0; s <= info.OrderS; ++s)
			{
				const size_t from = size_t(t) * (info.OrderS + 1) + size_t(s);
				if (from >= info.TileColors.size())
					continue;
				CRGBA c;
				c.fromRGB565(info.TileColors[from].Color);
				ui.Color[t * (width + 1) + s] = uint32(c.R) << 16 | uint32(c.G) << 8 | uint32(c.B);
			}
		for (int i = 0; i < 4; ++i)
			ui.setEdgeFlag(i, (info.SmoothFlags & (1 << i)) == 0);
	}
	pPM->InvalidateGeomCache();
	const BOOL linked = pPM->buildLinkages(-1);
	vxassert(linked == TRUE);
	pPM->computeInteriors();
	pPM->ApplyConstraints(0);
	// Marked as never valid so that UpdateBinding cannot take the binding state of the previous
	// mesh for current. It comes after the linkages and constraints, once the new mesh is
	// complete.
	ValidBindingInfo = ValidBindingPos = NEVER;
	UpdateBinding(*pPM, 0);
}
