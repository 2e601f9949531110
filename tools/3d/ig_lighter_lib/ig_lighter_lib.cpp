/*
 * Lights an instance group in one pass: gathers triangles from its shadow-casting shapes, hands
 * over its point lights, lays sample grids on its interior floors and then runs the lighter over
 * all of it. lightIg drives the steps, and the grids exist only when both a retriever bank and a
 * world are set and the cell size is above 0. sampleSurfaces fills each grid cell with a centre
 * and at least one sun sample when the cell lies on a floor, calling overSampleCell for more. The
 * debug shapes come last, because they are built from what the lighter left in the grids and in
 * the output group.
 */
#include "ig_lighter_lib.h"

#include <cmath>
#include <memory>
#include <vector>

#include "vyx/3d/mesh.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/local_retriever.h"
#include "vyx/pacs/retriever_bank.h"
#include "vyx/pacs/retriever_instance.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXPACS;

namespace
{

// The shapes of the instances that cast interior shadows, as obstacles.
void addObstacles(CInstanceLighter& lighter, const CInstanceGroup& igIn, const CInstanceLighter::CLightDesc& lightDesc,
                  std::vector<CInstanceLighter::CTriangle>& obstacles)
{
	// The cache starts from the preloaded shapes and lasts for this call only.
	CInstanceLighter::CShapeCache shapes(lightDesc.PreloadedShapes);
	const uint32 n = igIn.getNumInstance();
	for (uint32 i = 0; i < n; ++i)
	{
		lighter.progress("Loading Shapes obstacles", float(i) / float(n));
		const CInstanceGroup::CInstance& inst = igIn.getInstance(i);
		// Either flag is enough to keep an instance from shadowing interiors.
		if (inst.NoShadowCasting || inst.NoShadowForInterior)
			continue;
		if (CInstanceLighter::isPacsPrimName(inst.ShapeName))
		{
			vxwarning("EXPORT BUG: Can't read %s (not a shape), should not be part of .ig!", inst.ShapeName.c_str());
			continue;
		}
		// A shape that cannot be found gives a null pointer and adds no triangles. The instance
		// index goes along with the triangles of those that are found.
		if (const IShape* shape = shapes.find(inst.ShapeName))
			CInstanceLighter::addShapeTriangles(shape, CInstanceLighter::instanceMatrix(inst), obstacles, sint32(i));
	}
}

// Sample grids over the surfaces of the group's interior retrievers.
void sampleSurfaces(CInstanceLighter& lighter, const CInstanceLighter::CLightDesc& lightDesc,
                    const CIgLighterLib::CSurfaceLightingSetup& setup, CIGSurfaceLightBuild& build)
{
	const float cellSize = setup.CellSize;
	build.CellSize = cellSize;
	const std::string collisionId = setup.CollisionPrefix + setup.GroupName + setup.CollisionSuffix;
	const std::vector<CRetrieverInstance>& instances = setup.World->getInstances();
	for (size_t r = 0; r < instances.size(); ++r)
	{
		const CRetrieverInstance& instance = instances[r];
		// Slots never made into an instance, and retrievers the bank lacks, are skipped.
		if (instance.getType() != CRetrieverInstance::Interior || instance.getInstanceId() < 0 ||
		    instance.getRetrieverId() < 0 || uint32(instance.getRetrieverId()) >= setup.Bank->size())
			continue;
		const CLocalRetriever& retriever = setup.Bank->getRetriever(uint32(instance.getRetrieverId()));
		if (retriever.getIdentifier().find(collisionId) == std::string::npos)
			continue;
		// Grids are keyed by retriever, not by instance: when two instances share retriever 7, the
		// first one in the world's list places the grid and the second is skipped with a warning.
		if (build.RetrieverGridMap.count(instance.getRetrieverId()))
		{
			vxwarning("ERROR Found 2 different collision retriever with same identifier: '%s'. The 2nd is discared\n",
			          retriever.getIdentifier().c_str());
			continue;
		}
		std::vector<CAABBox> boxes;
		retriever.buildInteriorSurfaceBBoxes(boxes);
		std::vector<CIGSurfaceLightBuild::CSampleGrid>& grids = build.RetrieverGridMap[instance.getRetrieverId()].Grids;
		grids.resize(boxes.size());
		for (size_t j = 0; j < boxes.size(); ++j)
		{
			lighter.progress(toString("Sample surfaces of %s", retriever.getIdentifier().c_str()).c_str(),
			                 float(j) / float(boxes.size()));
			const CVector bmin = boxes[j].getMin(), bmax = boxes[j].getMax(), c = boxes[j].getCenter();
			CIGSurfaceLightBuild::CSampleGrid& grid = grids[j];
			// The origin is snapped down to a multiple of the cell size, and the 2 extra columns
			// carry the grid past the far edge. With cells of 2 and a box from x = 3 to 7, the
			// origin is 2 and w is floor(5 / 2) + 2 = 4, so the columns stand at 2, 4, 6 and 8.
			grid.OriginX = std::floor(bmin.x / cellSize) * cellSize;
			grid.OriginY = std::floor(bmin.y / cellSize) * cellSize;
			const double w = std::floor((bmax.x - grid.OriginX) / cellSize) + 2;
			const double h = std::floor((bmax.y - grid.OriginY) / cellSize) + 2;
			// A box too large for its cells (or not finite) gets no grid.
			if (!(w >= 2 && h >= 2 && w * h <= double(1 << 24)))
			{
				vxwarning("Surface %u of %s is too large for cells of %g: no light grid", uint32(j),
				          retriever.getIdentifier().c_str(), double(cellSize));
				continue;
			}
			grid.Width = uint32(w);
			grid.Height = uint32(h);
			grid.Cells.resize(size_t(grid.Width) * grid.Height);
			for (uint32 k = 0; k < grid.Height; ++k)
				for (uint32 l = 0; l < grid.Width; ++l)
				{
					CIGSurfaceLightBuild::CSampleCell& cell = grid.Cells[size_t(k) * grid.Width + l];
					ULocalPos pos(sint32(j),
					              CVector(grid.OriginX + float(l) * cellSize, grid.OriginY + float(k) * cellSize, c.z));
					// Kept before the snap is given pos, so that a cell off the surface is placed
					// from its plain lattice point at the box's mid height.
					const CVector estimate = pos.Estimate;
					bool found = false;
					retriever.snapToInteriorFloor(pos, found);
					cell.OnSurface = found;
					if (found)
					{
						cell.Centre = setup.World->getGlobalPosition(UGlobalPos(sint32(r), pos));
						cell.Centre.z += setup.RayDeltaZ;
						cell.SampleCount = 0;
						if (lightDesc.OverSampling != 0)
							CIgLighterLib::overSampleCell(cell, lightDesc.OverSampling, retriever, *setup.World,
							                              sint32(r), pos, cellSize, setup.RayDeltaZ);
						// Reached with no samples when oversampling is off or when every offset
						// position missed the floor. The centre then stands in, so a cell on the
						// surface has at least one sample.
						if (cell.SampleCount == 0)
						{
							cell.SampleCount = 1;
							cell.Samples[0] = cell.Centre;
						}
					}
					else
					{
						// No floor was found, so there is no snapped position to convert; adding
						// the instance's origin places the cell in the world.
						cell.Centre = estimate + instance.getOrigin();
						cell.Centre.z += setup.RayDeltaZ;
					}
					cell.Dilated = false;
					cell.SunContribution = 0;
				}
		}
	}
}

void writeDebugShape(CMesh::CMeshBuild& meshBuild, CMeshBase::CMeshBaseBuild& baseBuild, const std::string& path)
{
	CMesh mesh;
	mesh.build(baseBuild, meshBuild);
	// Through a temporary file: a failed write leaves the previous shape in place.
	COFile f;
	if (!f.open(path, false, false, true))
		throw EFileNotOpened(path);
	CShapeStream stream(&mesh);
	stream.serial(f);
	f.close();
}

} // namespace

void CIgLighterLib::lightIg(CInstanceLighter& lighter, const CInstanceGroup& igIn, CInstanceGroup& igOut,
                            CInstanceLighter::CLightDesc& lightDesc, CSurfaceLightingSetup& setup,
                            const char* groupName)
{
	// Set before the sampling and the lighting, since both are given lightDesc.
	lightDesc.NoSunContribution = !igIn.getRealtimeSunLit();
	igOut.setRealtimeSunLit(igIn.getRealtimeSunLit());

	std::vector<CInstanceLighter::CTriangle> obstacles;
	// Without shadow casting the obstacle list stays empty, and no shapes are loaded for it.
	if (lightDesc.CastShadows)
		addObstacles(lighter, igIn, lightDesc, obstacles);
	for (const CPointLightNamed& pl : igIn.getPointLightArray().getPointLights())
		lighter.addPointLight(pl, groupName);

	// Stays null when there is no collision world or the cell size is not above 0; the lighter is
	// then passed a null build.
	std::unique_ptr<CIGSurfaceLightBuild> build;
	if (setup.Bank && setup.World)
	{
		if (setup.CellSize > 0)
		{
			build = std::make_unique<CIGSurfaceLightBuild>();
			sampleSurfaces(lighter, lightDesc, setup, *build);
		}
		else
			vxwarning("Surface lighting: cell size %g is not above 0, the surfaces get no light grids",
			          double(setup.CellSize));
	}

	lighter.light(igIn, igOut, lightDesc, obstacles, nullptr, build.get());
	// Repeats the assignment made above, so the output's flag matches the input's whatever the
	// lighter did to igOut.
	igOut.setRealtimeSunLit(igIn.getRealtimeSunLit());

	if (build && setup.WriteDebugShapes && !build->RetrieverGridMap.empty())
	{
		// Cell centres were raised by RayDeltaZ for the light tests; this offset cancels that and
		// leaves 0.1. With RayDeltaZ = 1.5 it is -1.4, and a centre 1.5 above the floor comes to
		// 0.1 above it.
		const CVector delta(0, 0, 0.1f - setup.RayDeltaZ);
		CMesh::CMeshBuild meshBuild;
		CMeshBase::CMeshBaseBuild baseBuild;
		build->buildSunContributionDebugMesh(meshBuild, baseBuild, delta);
		// A file that cannot be opened throws out of lightIg. igOut is already lit by then, but
		// the second shape is not written.
		writeDebugShape(meshBuild, baseBuild, setup.SunDebugShapePath);
		build->buildPLDebugMesh(meshBuild, baseBuild, delta, igOut);
		writeDebugShape(meshBuild, baseBuild, setup.LightDebugShapePath);
	}
}

// Tries a fixed pattern of offsets around the cell's position and keeps the ones that snap to a
// floor. It may leave SampleCount at 0, which sampleSurfaces makes up for with the cell's centre.
void CIgLighterLib::overSampleCell(CIGSurfaceLightBuild::CSampleCell& cell, uint32 nSampleReq,
                                   const CLocalRetriever& retriever, const CGlobalRetriever& world,
                                   sint32 retrieverInstance, const ULocalPos& position, float cellSize, float rayDeltaZ)
{
	vxassertmsg(nSampleReq == 2 || nSampleReq == 4 || nSampleReq == 8 || nSampleReq == 16,
	            ("nSampleReq==2 || nSampleReq==4 || nSampleReq==8 || nSampleReq==16"));
	vxassertmsg(nSampleReq <= CInstanceLighter::MaxOverSamples, ("nSampleReq<=CInstanceLighter::MaxOverSamples"));
	nSampleReq = CInstanceLighter::checkOverSampling(nSampleReq);
	cell.SampleCount = 0;
	if (nSampleReq == 0)
		return;

	// With a cell size of 8, h is 4, q is 2 and e is 1. Two samples then sit on the diagonal at
	// (-2, -2) and (2, 2), and four at the centres of the cell's quarters.
	const float h = cellSize / 2, q = cellSize / 4, e = cellSize / 8;
	float offsets[CInstanceLighter::MaxOverSamples][2];
	switch (nSampleReq)
	{
		case 2:
		{
			const float o[2][2] = {{-q, -q}, {q, q}};
			std::copy(&o[0][0], &o[0][0] + 4, &offsets[0][0]);
			break;
		}
		case 4:
		{
			const float o[4][2] = {{-q, -q}, {q, -q}, {-q, q}, {q, q}};
			std::copy(&o[0][0], &o[0][0] + 8, &offsets[0][0]);
			break;
		}
		default:
		{
			// A 4 x 4 lattice at -3/8, -1/8, 1/8, 3/8 of the cell; 8 takes the points with i + j even.
			uint32 n = 0;
			// With a cell size of 8, e - h is -3 and the step q is 2, giving -3, -1, 1 and 3 on
			// each axis. Keeping even i + j picks 8 of the 16 points, like one colour of a
			// chessboard.
			for (uint32 k = 0; k < 16; ++k)
			{
				const uint32 i = k % 4, j = k / 4;
				if (nSampleReq == 8 && (i + j) % 2 != 0)
					continue;
				offsets[n][0] = e - h + float(i) * q;
				offsets[n][1] = e - h + float(j) * q;
				++n;
			}
			break;
		}
	}

	for (uint32 k = 0; k < nSampleReq; ++k)
	{
		// Each try starts from a fresh copy, so neither the offsets nor the snaps add up from one
		// sample to the next.
		ULocalPos copy = position;
		copy.Estimate.x += offsets[k][0];
		copy.Estimate.y += offsets[k][1];
		bool found = false;
		retriever.snapToInteriorFloor(copy, found);
		if (!found)
			continue;
		CVector p = world.getGlobalPosition(UGlobalPos(retrieverInstance, copy));
		p.z += rayDeltaZ;
		// The index moves only on a hit, so the kept samples are packed from 0: with 3 of 4 found,
		// entries 0 to 2 are filled and SampleCount is 3.
		cell.Samples[cell.SampleCount++] = p;
	}
}
