// Radial normals: faces of smoothing groups 29 to 32 bound to a pivot node get, at each corner,
// the direction from that pivot to the corner's vertex.
#ifndef VX_EXPORT_RADIAL_NORMAL_H
#define VX_EXPORT_RADIAL_NORMAL_H

#include "host/sdk.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

class CExportVyx;

class CRadialVertices
{
public:
	CRadialVertices() = default;
	// Reads the pivots of the node's bound groups.
	void init(INode* node, Mesh* mesh, TimeValue time, Interface& ip, CExportVyx& exporter);
	bool isUsingRadialNormals(VXMISC::uint face);
	// In object space; null, with a warning, when the pivots cancel out or hold the vertex.
	Point3 getLocalNormal(VXMISC::uint vertex, VXMISC::uint face);

private:
	VXMISC::uint32 _RadialMask = 0;
	VXMISC::CVector _Pivots[4];
	INode* _Node = nullptr;
	Mesh* _Mesh = nullptr;
};

#endif
