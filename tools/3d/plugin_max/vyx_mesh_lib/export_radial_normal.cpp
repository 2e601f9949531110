/*
 * Computes corner normals that point away from pivot nodes. init has to run first: it stores the
 * mask of bound smoothing groups and their pivots, and both queries read these together with the
 * mesh pointer, so the mesh must stay alive while they are used. isUsingRadialNormals tells
 * whether a face has a bound group, and getLocalNormal then gives the direction for one of its
 * vertices.
 */
#include "export_radial_normal.h"

#include "export_vyx.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

// Only groups 29 to 32 (bits 28 to 31) can be bound; a missing pivot node leaves its bit set
// and its pivot at the object's origin.
void CRadialVertices::init(INode* node, Mesh* mesh, TimeValue time, Interface& ip, CExportVyx& exporter)
{
	_RadialMask = 0;
	_Node = node;
	_Mesh = mesh;
	for (CVector& p : _Pivots)
		p = CVector(0, 0, 0);
	if (!node)
		return;
	CMatrix toObject;
	CExportVyx::convertMatrix(toObject, node->GetObjectTM(time));
	// Pivots are found in world space but mesh vertices are in object space, so the inverse object
	// matrix brings them together.
	toObject.invert();
	for (uint32 q = 28; q < 32; ++q)
	{
		const std::string name = CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_RADIAL_NORMAL_SM + q, std::string());
		if (name.empty())
			continue;
		_RadialMask |= 1u << q;
		if (INode* pivot = ip.GetINodeByName(name.c_str()))
		{
			CVector world;
			CExportVyx::convertVector(world, pivot->GetNodeTM(time).GetTrans());
			_Pivots[q - 28] = toObject.mulPoint(world);
		}
		else
			exporter.outputErrorMessage(("Can't find pivot node named " + name).substr(0, 511));
	}
}

bool CRadialVertices::isUsingRadialNormals(uint face)
{
	if (!_Mesh)
	{
		vxwarning("CRadialVertices not initialized");
		return false;
	}
	if (face >= uint(_Mesh->getNumFaces()))
		return false;
	return (_Mesh->faces[face].smGroup & _RadialMask) != 0;
}

Point3 CRadialVertices::getLocalNormal(uint vertex, uint face)
{
	if (!_Mesh)
	{
		vxwarning("CRadialVertices not initialized");
		return Point3(0, 0, 0);
	}
	CVector sum(0, 0, 0);
	if (face < uint(_Mesh->getNumFaces()) && vertex < uint(_Mesh->getNumVerts()))
	{
		const uint32 groups = _Mesh->faces[face].smGroup & _RadialMask;
		CVector position;
		CExportVyx::convertVector(position, _Mesh->verts[vertex]);
		for (uint32 q = 28; q < 32; ++q)
			if (groups & (1u << q))
			{
				// Each direction is made unit length first, so a distant pivot weighs no more than
				// a near one: (1,0,0) and (0,1,0) add up to (1,1,0), returned as about
				// (0.71,0.71,0).
				CVector d = position - _Pivots[q - 28];
				d.normalize();
				sum += d;
			}
	}
	if (sum.norm() > 0)
	{
		sum.normalize();
		return Point3(sum.x, sum.y, sum.z);
	}
	vxwarning("No radial normal found for this vertex");
	return Point3(0, 0, 0);
}
