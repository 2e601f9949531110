/*
 * Turns the surface sample grids into coloured debug meshes, with one vertex per cell and two
 * triangles between four neighbouring usable cells. One mesh shows the sun contribution stored in
 * the cells, the other the point lights recorded in a lit instance group. Both builders empty the
 * mesh builds first, then for each grid add the vertices, work out one colour per cell and pass
 * both to addGridFaces. Vertices, colours and cells share the same row-by-row order, which the
 * faces depend on.
 */
#include "vyx/3d/ig_surface_light_build.h"

#include "vyx/3d/instance_group.h"
#include "vyx/3d/material.h"
#include "vyx/misc/debug.h"

#include <algorithm>

namespace VX3D
{

using namespace VXMISC;

namespace
{

const uint32 DebugMeshVertexFlags = 0x401;

// Empties the builds and gives them the unlit material and the position-and-colour format.
void beginDebugMesh(CMesh::CMeshBuild& meshBuild, CMeshBase::CMeshBaseBuild& baseBuild)
{
	meshBuild = CMesh::CMeshBuild();
	baseBuild = CMeshBase::CMeshBaseBuild();
	meshBuild.VertexFlags = DebugMeshVertexFlags;
	baseBuild.Materials.resize(1);
	baseBuild.Materials[0].initUnlit();
}

// Adds the grid's cell centres as vertices; returns the first one.
uint32 addGridVertices(CMesh::CMeshBuild& meshBuild, const CIGSurfaceLightBuild::CSampleGrid& grid,
                       const CVector& deltaPos)
{
	// Taken before the vertices are added, so that cell i of this grid becomes vertex first + i.
	const uint32 first = uint32(meshBuild.Vertices.size());
	const size_t n = size_t(grid.Width) * grid.Height;
	vxassert(grid.Cells.size() == n);
	for (size_t i = 0; i < n && i < grid.Cells.size(); ++i)
		meshBuild.Vertices.push_back(grid.Cells[i].Centre + deltaPos);
	return first;
}

} // namespace

// Joins the cells of one grid into triangles. firstVertex must be the value addGridVertices
// returned for this same grid, and colours must hold one entry per cell.
void CIGSurfaceLightBuild::addGridFaces(CMesh::CMeshBuild& meshBuild, const CSampleGrid& grid, uint32 firstVertex,
                                        const std::vector<CRGBA>& colours)
{
	const uint32 w = grid.Width, h = grid.Height;
	const size_t n = size_t(w) * h;
	// A grid whose cells or colours do not match its size gets no face.
	vxassert(grid.Cells.size() == n && colours.size() == n);
	if (w < 2 || h < 2 || grid.Cells.size() != n || colours.size() != n)
		return;
	meshBuild.Faces.reserve(meshBuild.Faces.size() + 2 * size_t(w - 1) * (h - 1));
	// A quad is drawn only if its four cells lie on the surface or were dilated, which leaves
	// holes where the grid leaves the surface.
	auto lit = [&](size_t i) { return grid.Cells[i].OnSurface || grid.Cells[i].Dilated; };
	auto addFace = [&](size_t i0, size_t i1, size_t i2)
	{
		CMesh::CFace face;
		face.MaterialId = 0;
		const size_t ids[3] = {i0, i1, i2};
		for (int k = 0; k < 3; ++k)
		{
			face.Corner[k].Vertex = sint32(firstVertex + ids[k]);
			face.Corner[k].Color = colours[ids[k]];
		}
		meshBuild.Faces.push_back(face);
	};
	for (uint32 y = 0; y + 1 < h; ++y)
		for (uint32 x = 0; x + 1 < w; ++x)
		{
			// With w = 3, x = 1 and y = 0 the corners are 1, 2, 4 and 5, giving triangles (1, 2,
			// 4) and (2, 5, 4). Both wind the same way and share the edge b-c.
			const size_t a = size_t(y) * w + x, b = a + 1, c = size_t(y + 1) * w + x, d = c + 1;
			if (lit(a) && lit(b) && lit(c) && lit(d))
			{
				addFace(a, b, c);
				addFace(b, d, c);
			}
		}
}

void CIGSurfaceLightBuild::buildSunContributionDebugMesh(CMesh::CMeshBuild& meshBuild,
                                                         CMeshBase::CMeshBaseBuild& baseBuild,
                                                         const CVector& deltaPos) const
{
	beginDebugMesh(meshBuild, baseBuild);
	CMaterial& material = baseBuild.Materials[0];
	material.setBlend(true);
	material.setSrcBlend(CMaterial::BlendSrcAlpha);
	material.setDstBlend(CMaterial::BlendInvSrcAlpha);

	std::vector<CRGBA> colours;
	for (const auto& entry : RetrieverGridMap)
		for (const CSampleGrid& grid : entry.second.Grids)
		{
			const uint32 first = addGridVertices(meshBuild, grid, deltaPos);
			colours.clear();
			for (const CSampleCell& cell : grid.Cells)
			{
				const uint8 s = cell.SunContribution;
				// Blue stays in the upper half so that dark cells remain visible: s = 200 gives
				// 100 | 128 = 228, and s = 0 gives 128. Green is fixed at 128 for a cell off the
				// surface, which tells it from an unlit one.
				colours.push_back(CRGBA(s, cell.OnSurface ? s : 128, uint8((s >> 1) | 0x80), 128));
			}
			addGridFaces(meshBuild, grid, first, colours);
		}
}

// Shows the first two point lights of each cell in red and green. igOut must come from the same
// grids, since the data is matched by retriever id, then by surface index, then by cell index; a
// retriever that does not match is skipped with a warning.
void CIGSurfaceLightBuild::buildPLDebugMesh(CMesh::CMeshBuild& meshBuild, CMeshBase::CMeshBaseBuild& baseBuild,
                                            const CVector& deltaPos, const CInstanceGroup& igOut) const
{
	beginDebugMesh(meshBuild, baseBuild);

	const size_t numLights = igOut.getPointLightArray().getPointLights().size();
	// The smallest power of two not below the number of lights sets the colour spacing. Three
	// lights give n = 4 and step 64, so lights 0, 1 and 2 show as 64, 128 and 192.
	uint32 n = 1;
	while (n < numLights)
		n <<= 1;
	const uint32 step = 256 / n;
	// Without the cap, the last light of a full power of two would reach 256 and wrap to 0.
	auto level = [&](uint8 light) { return uint8(std::min<uint32>((uint32(light) + 1) * step, 255)); };

	const CIGSurfaceLight::TRetrieverGridMap& outGrids = igOut.getSurfaceLight().getGrids();
	std::vector<CRGBA> colours;
	for (const auto& entry : RetrieverGridMap)
	{
		const auto out = outGrids.find(uint32(entry.first));
		if (out == outGrids.end())
		{
			vxwarning("buildPLDebugMesh fails to find retriever '%d' in igOut", entry.first);
			continue;
		}
		if (out->second.PerSurface.size() != entry.second.Grids.size())
		{
			vxwarning("buildPLDebugMesh find retriever '%d' in igOut, but with bad size: excepting: %d, get: %d",
			          entry.first, int(entry.second.Grids.size()), int(out->second.PerSurface.size()));
			continue;
		}
		for (size_t g = 0; g < entry.second.Grids.size(); ++g)
		{
			const CSampleGrid& grid = entry.second.Grids[g];
			const std::vector<CSurfaceLightGrid::CCellCorner>& corners = out->second.PerSurface[g].Cells;
			const uint32 first = addGridVertices(meshBuild, grid, deltaPos);
			colours.assign(grid.Cells.size(), CRGBA(0, 0, uint8(step), 255));
			for (size_t i = 0; i < colours.size() && i < corners.size(); ++i)
			{
				const uint8 l0 = corners[i].LightIds[0], l1 = corners[i].LightIds[1];
				// An id of 255 means no light. The second id is looked at only when the first one
				// is in use.
				if (l0 < 255)
				{
					colours[i].R = level(l0);
					if (l1 < 255)
						colours[i].G = level(l1);
				}
			}
			addGridFaces(meshBuild, grid, first, colours);
		}
	}
}

} // namespace VX3D
