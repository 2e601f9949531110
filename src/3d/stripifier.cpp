/*
 * Keeps the triangles in their given order, copying them unless both buffers are one.
 */
#include "vyx/3d/stripifier.h"

namespace VX3D
{

void CStripifier::optimizeTriangles(const CIndexBuffer& in, CIndexBuffer& out, uint /* cacheSize */)
{
	if (&in != &out)
		out = in;
}

} // namespace VX3D
