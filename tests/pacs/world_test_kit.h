// Small collision worlds for the world-level tests: landscape blocks and interiors placed in a
// global retriever over an in-memory bank.
#ifndef VX_TEST_WORLD_TEST_KIT_H
#define VX_TEST_WORLD_TEST_KIT_H

#include <string>

#include "block_retriever.h"
#include "cmb_grid.h"
#include "vyx/pacs/build_indoor.h"
#include "vyx/pacs/global_retriever.h"

namespace VXTEST
{

// Blocks of QuadSize from the origin; the box reaches z -100..100 so that any test height
// selects it.
inline VXPACS::CLocalRetriever blocks(VXMISC::uint32 bx, VXMISC::uint32 by, bool interior = false, float groundZ = 0.f,
                                      VXMISC::uint32 quadsPerBlock = 1, float quadSize = 4.f)
{
	CBlockLayout l;
	l.BlocksX = bx, l.BlocksY = by, l.Interior = interior, l.GroundZ = groundZ, l.QuadsPerBlock = quadsPerBlock,
	l.QuadSize = quadSize;
	VXPACS::CLocalRetriever lr;
	buildBlockRetriever(lr, l);
	VXMISC::CAABBox box = lr.getBBox();
	box.setHalfSize(VXMISC::CVector(box.getHalfSize().x, box.getHalfSize().y, 100.f));
	box.setCenter(VXMISC::CVector(box.getCenter().x, box.getCenter().y, 0.f));
	lr.setBBox(box);
	lr.setIdentifier(interior ? "interior" : "landscape");
	return lr;
}

// A 2 x 2 room at height z whose side y = 0 is a door in its floor and in its exterior skin.
inline VXPACS::CLocalRetriever roomWithDoor(float z)
{
	VXPACS::CCollisionMeshBuild cmb;
	CCmbGrid g;
	g.QuadSize = 2.f;
	g.Origin = VXMISC::CVector(0, 0, z);
	addCmbGrid(cmb, g);
	hideEdgesAtY(cmb, 0.f, 0);
	g.Surface = -1;
	addCmbGrid(cmb, g);
	hideEdgesAtY(cmb, 0.f, -1);
	VXPACS::CLocalRetriever lr;
	VXMISC::CVector t;
	std::string error;
	VXPACS::computeRetriever(cmb, lr, t, error, false);
	lr.setIdentifier("room");
	lr.setLoaded(true);
	return lr;
}

} // namespace VXTEST

#endif
