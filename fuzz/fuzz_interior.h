// What the retriever fuzz targets share: an interior retriever with a door in its exterior skin,
// built from a collision mesh as the exporter builds one, so that its exterior edge mesh is full.
#ifndef VYX_FUZZ_INTERIOR_H
#define VYX_FUZZ_INTERIOR_H

#include <string>

#include "../tests/pacs/cmb_grid.h"
#include "vyx/pacs/build_indoor.h"
#include "vyx/pacs/local_retriever.h"

namespace VYXFUZZ
{

inline void buildDoorInterior(VXPACS::CLocalRetriever& in)
{
	VXPACS::CCollisionMeshBuild cmb;
	VXTEST::CCmbGrid g;
	g.QuadSize = 2.f;
	VXTEST::addCmbGrid(cmb, g);
	VXTEST::hideEdgesAtY(cmb, 0.f, 0);
	g.Surface = -1;
	VXTEST::addCmbGrid(cmb, g);
	VXTEST::hideEdgesAtY(cmb, 0.f, -1);
	VXMISC::CVector t;
	std::string error;
	VXPACS::computeRetriever(cmb, in, t, error, false);
	in.setIdentifier("interior");
	in.setLoaded(true);
}

} // namespace VYXFUZZ

#endif
