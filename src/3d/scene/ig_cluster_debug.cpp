// Debug drawing of the portal clusters of an instance group in a scene.
#include <cmath>
#include <vector>

#include "vyx/3d/cluster.h"
#include "vyx/3d/computed_string.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/material.h"
#include "vyx/3d/portal.h"
#include "vyx/3d/text_context.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/polygon.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

// The three limits go together. A polygon of n vertices takes 3 * (n - 2) triangle indices and 2 *
// n line indices, so 10000 vertices fit in 30000 and 20000. They also stay within the 16-bit
// indices set in fill().
const uint32 MaxDebugVertices = 10000;
const uint32 MaxDebugTriIndices = 30000;
const uint32 MaxDebugLineIndices = 20000;

void setupDebugMaterial(CMaterial& mat, CRGBA color)
{
	mat.initUnlit();
	mat.setBlend(true);
	mat.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
	mat.setZWrite(false);
	mat.setDoubleSided(true);
	mat.setColor(color);
}

// Triangles (3) or lines (2), their indices kept while they fit in the buffer.
struct CDebugIndices
{
	std::vector<uint32> Indices;
	uint32 Capacity;
	uint32 PerPrimitive;
	CDebugIndices(uint32 capacity, uint32 perPrimitive) : Capacity(capacity), PerPrimitive(perPrimitive) {}
	// A primitive goes in whole or not at all, so Indices always holds a multiple of PerPrimitive.
	void add(std::initializer_list<uint32> ids)
	{
		if (Indices.size() + ids.size() <= Capacity)
			Indices.insert(Indices.end(), ids);
	}
	uint32 numPrimitives() const { return uint32(Indices.size()) / PerPrimitive; }
	void fill(CIndexBuffer& ib) const
	{
		ib.setFormat(CIndexBuffer::Indices16);
		ib.setNumIndexes(uint32(Indices.size()));
		ib.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
		// The size is set even when there is nothing to write, so the buffer doesn't keep the
		// count of the previous cluster.
		if (Indices.empty())
			return;
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		for (uint32 i = 0; i + PerPrimitive <= Indices.size(); i += PerPrimitive)
			if (PerPrimitive == 3)
				iba.setTri(i, Indices[i], Indices[i + 1], Indices[i + 2]);
			else
				iba.setLine(i, Indices[i], Indices[i + 1]);
	}
	// Nothing is drawn from an empty buffer.
	void draw(IDriver& drv, CIndexBuffer& ib, CMaterial& mat) const
	{
		if (numPrimitives() == 0)
			return;
		drv.activeIndexBuffer(ib);
		if (PerPrimitive == 3)
			drv.renderTriangles(mat, 0, numPrimitives());
		else
			drv.renderLines(mat, 0, numPrimitives());
	}
};

// A polygon's vertices as a fan and a closed outline.
void addPolygon(const std::vector<CVector>& poly, std::vector<CVector>& vertices, CDebugIndices& tris,
                CDebugIndices& lines)
{
	// Indices are relative to the shared vertex list, so the start is taken before the insertion.
	// A square added after 4 vertices has base 4 and gives triangles 4 5 6 and 4 6 7, and an
	// outline whose last line, 7 4, closes it.
	const uint32 base = uint32(vertices.size());
	const uint32 n = uint32(poly.size());
	vertices.insert(vertices.end(), poly.begin(), poly.end());
	for (uint32 k = 0; k + 2 < n; ++k)
		tris.add({base, base + k + 1, base + k + 2});
	for (uint32 k = 0; k < n; ++k)
		lines.add({base + k, base + (k + 1) % n});
}

// A square in the plane around the point's projection, cut by the cluster's other planes.
void clusterFace(const CCluster& cluster, uint32 j, CPolygon& face)
{
	CPlane plane = cluster._Volume[j];
	const float len = std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
	face.Vertices.clear();
	// A plane without a normal has no face; the caller skips the empty polygon.
	if (len == 0.f)
		return;
	// With a unit normal, plane * centre is a signed distance. Plane (0, 0, 2, -6) becomes (0, 0,
	// 1, -3); a centre at (0, 0, 1) is at -2 and projects to (0, 0, 3).
	plane = CPlane(plane.a / len, plane.b / len, plane.c / len, plane.d / len);
	const CVector normal(plane.a, plane.b, plane.c);
	const CVector centre = cluster.WorldBox.getCenter();
	const CVector onPlane = centre - normal * (plane * centre);
	// Well beyond the box, so that the cuts by the other planes and not the square's own edges
	// shape the face.
	const float s = 10.f * cluster.WorldBox.getHalfSize().norm();
	// The helper axis must not be parallel to the normal, or the cross product would vanish.
	// Normal (0, 0, 1) takes X, which gives Y for jAxis and X again for i.
	CVector i = std::fabs(normal.x) < 0.9f ? CVector(1, 0, 0) : CVector(0, 1, 0);
	CVector jAxis = normal ^ i;
	jAxis.normalize();
	i = jAxis ^ normal;
	face.Vertices = {onPlane - i * s - jAxis * s, onPlane + i * s - jAxis * s, onPlane + i * s + jAxis * s,
	                 onPlane - i * s + jAxis * s};
	std::vector<CPlane> others;
	others.reserve(cluster._Volume.size());
	// The face's own plane is left out, as the square lies in it and the cut would be decided by
	// rounding.
	for (uint32 k = 0; k < cluster._Volume.size(); ++k)
		if (k != j)
			others.push_back(cluster._Volume[k]);
	face.clipByPlanes(others);
}

} // namespace

void CInstanceGroup::drawClusterDebug(IDriver* drv, CTextContext* txtCtx)
{
	if (!drv)
		return;
	CMaterial volumeMat, portalMat, lineMat;
	setupDebugMaterial(volumeMat, CRGBA(255, 128, 255, 50));
	setupDebugMaterial(portalMat, CRGBA(128, 255, 128, 25));
	setupDebugMaterial(lineMat, CRGBA(0, 0, 0, 50));
	CVertexBuffer vb("CInstanceGroup::drawClusterDebug");
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	vb.setNumVertices(MaxDebugVertices);
	vb.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
	CIndexBuffer volumeTris("ClusterVolumeTriangles"), volumeLines("ClusterVolumeLines"),
	    portalTris("ClusterPortalTriangles"), portalLines("ClusterPortalLines");
	// The faces of one cluster; kept from call to call.
	static std::vector<CPolygon> faces;

	// The vertices are already in world space.
	CMatrix identity;
	identity.identity();
	drv->setupModelMatrix(identity);

	for (CCluster* cluster : _ClusterInstances)
	{
		if (!cluster)
			continue;
		const uint32 numPlanes = uint32(cluster->_Volume.size());
		faces.resize(numPlanes);
		uint32 total = 0;
		for (uint32 j = 0; j < numPlanes; ++j)
		{
			clusterFace(*cluster, j, faces[j]);
			if (faces[j].Vertices.size() > 2)
				total += uint32(faces[j].Vertices.size());
		}
		for (const CPortal* portal : cluster->Portals)
			if (portal)
				total += uint32(portal->getWorldPolygon().size());
		// A cluster too large for the vertex buffer is left out whole; the others are still drawn.
		if (total > MaxDebugVertices)
			continue;

		std::vector<CVector> vertices;
		vertices.reserve(total);
		CDebugIndices vTris(MaxDebugTriIndices, 3), vLines(MaxDebugLineIndices, 2), pTris(MaxDebugTriIndices, 3),
		    pLines(MaxDebugLineIndices, 2);
		for (uint32 j = 0; j < numPlanes; ++j)
			if (faces[j].Vertices.size() > 2)
				addPolygon(faces[j].Vertices, vertices, vTris, vLines);
		for (const CPortal* portal : cluster->Portals)
			if (portal && portal->getWorldPolygon().size() > 2)
				addPolygon(portal->getWorldPolygon(), vertices, pTris, pLines);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			for (uint32 v = 0; v < vertices.size(); ++v)
				vba.setVertexCoord(v, vertices[v]);
		}
		vTris.fill(volumeTris);
		vLines.fill(volumeLines);
		pTris.fill(portalTris);
		pLines.fill(portalLines);

		// The first pass ignores depth, so hidden parts show through faintly; the second adds to
		// the visible parts. At alpha 50 of 255 one pass covers about 20% and both about 35%. The
		// materials don't write depth, so the first pass can't hide the second.
		for (CMaterial::TZFunc zfunc : {CMaterial::ZAlways, CMaterial::ZLessEqual})
		{
			volumeMat.setZFunc(zfunc);
			portalMat.setZFunc(zfunc);
			lineMat.setZFunc(zfunc);
			drv->activeVertexBuffer(vb);
			vTris.draw(*drv, volumeTris, volumeMat);
			vLines.draw(*drv, volumeLines, lineMat);
			pTris.draw(*drv, portalTris, portalMat);
			pLines.draw(*drv, portalLines, lineMat);
		}
	}

	if (!txtCtx)
		return;
	const uint32 fontSize = txtCtx->getFontSize();
	txtCtx->setFontSize(24);
	// The inverse view without its position turns the names towards the camera. The scale comes
	// after normalize(), which would undo it.
	CMatrix m = drv->getViewMatrix();
	m.invert();
	m.setPos(CVector(0, 0, 0));
	m.normalize(CMatrix::YZX);
	m.scale(10.f);
	CComputedString name;
	for (CCluster* cluster : _ClusterInstances)
	{
		if (!cluster)
			continue;
		m.setPos(cluster->WorldBox.getCenter());
		txtCtx->computeString(cluster->ClusterName, name);
		name.render3D(*drv, m);
	}
	// The text context belongs to the caller and gets its font size back.
	txtCtx->setFontSize(fontSize);
}

} // namespace VX3D
