// Reorders triangle lists for the vertex cache.
#ifndef VX_3D_STRIPIFIER_H
#define VX_3D_STRIPIFIER_H

#include "vyx/3d/index_buffer.h"

namespace VX3D
{

class CStripifier
{
public:
	// The triangles of in, reordered for a FIFO cache of cacheSize vertices, in the width of in;
	// each triangle once, its corners in order. in and out may be the same buffer.
	void optimizeTriangles(const CIndexBuffer& in, CIndexBuffer& out, uint cacheSize = 10);
};

} // namespace VX3D

#endif
