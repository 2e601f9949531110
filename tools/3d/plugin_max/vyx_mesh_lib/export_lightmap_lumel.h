// The colour of lumels: the light of a light group at a point, the face pass that lights the
// lumels a face covers, and the border pass that lights the lumels around the faces.
#ifndef VX_EXPORT_LIGHTMAP_LUMEL_H
#define VX_EXPORT_LIGHTMAP_LUMEL_H

#include <functional>
#include <memory>
#include <vector>

#include "export_lightmap_light.h"
#include "export_lightmap_plane.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"

class CRayTraceWorld;
class CLumelWorkers;

// Position, normal and vertex colour across one face, linear in its lightmap coordinates.
class CFaceInterpolator
{
public:
	// normals: the three corners' world normals.
	void setup(const VX3D::CMesh::CFace& face, const std::vector<VXMISC::CVector>& vertices,
	           const VXMISC::CVector normals[3]);
	VXMISC::CVector getPosition(double u, double v) const;
	// Normalised.
	VXMISC::CVector getNormal(double u, double v) const;
	// Red, green and blue in [0, 255]; alpha 0.
	VXMISC::CRGBAF getColor(double u, double v) const;
	// The point of the face's lightmap triangle boundary nearest to (u, v).
	static SLMPoint getNearestPoint(double u, double v, const VX3D::CMesh::CFace& face);
	// (u, v) on the face's plane extended beyond its triangle, pulled back toward nearest (its
	// nearest boundary point) as far as needed to stay within the face's own size of it: no
	// barycentric coordinate below -1. A face much thinner in lightmap space than a lumel would
	// otherwise be extended far off the mesh, its normal turned to its gradient.
	static SLMPoint getExtendedPoint(double u, double v, const VX3D::CMesh::CFace& face, const SLMPoint& nearest);

private:
	struct SLinear
	{
		double Value = 0, DU = 0, DV = 0;
	};
	double _U = 0, _V = 0;
	SLinear _Position[3], _Normal[3], _Color[3];

	double at(const SLinear& q, double u, double v) const { return q.Value + (u - _U) * q.DU + (v - _V) * q.DV; }
};

// The light of the group's lights at lightPoint, shadows traced from shadowPoint; each channel at
// most 2.0. code is the lumel's shadow code.
VXMISC::CRGBAF computeLumelLight(const VXMISC::CVector& shadowPoint, const VXMISC::CVector& lightPoint,
                                 const VXMISC::CVector& normal, const std::vector<VXMISC::uint32>& group,
                                 const std::vector<SExportLight>& lights, CRayTraceWorld& world, bool twoSided,
                                 bool receiveShadows, VXMISC::uint8& code);

// Lights the lumels of the plane that its faces cover, into layer.
void lightPlaneFaces(const VX3D::CMesh::CMeshBuild& mesh, const VX3D::CMeshBase::CMeshBaseBuild& base,
                     SLightmapPlane& plane, const std::vector<VXMISC::CVector>& vertices,
                     const VXMISC::CMatrix& normalMatrix, const std::vector<VXMISC::uint32>& group,
                     const std::vector<SExportLight>& lights, VXMISC::uint32 layer, CRayTraceWorld& world);
// Lights the lumels still to compute around the faces of the planes of one face group, sharing
// values across planes.
void lightPlaneBorders(const VX3D::CMesh::CMeshBuild& mesh, const VX3D::CMeshBase::CMeshBaseBuild& base,
                       std::vector<SLightmapPlane*>& planes, VXMISC::uint32 planeCount,
                       const std::vector<VXMISC::CVector>& vertices, const VXMISC::CMatrix& normalMatrix,
                       const std::vector<VXMISC::uint32>& group, const std::vector<SExportLight>& lights,
                       VXMISC::uint32 layer, CRayTraceWorld& world);

// The rows of a plane that lightPlaneSet claims lumels of at a time.
constexpr VXMISC::uint32 LumelBandRows = 4;
// The planes of one face group, lit for one light group.
struct SLumelPlaneSet
{
	std::vector<SLightmapPlane*> Planes;
	const std::vector<VXMISC::uint32>* Group = nullptr;
	// When given, called on band b (rows from b * LumelBandRows) of plane p before its lumels are
	// claimed, on any thread: it may change that band's mask alone.
	std::function<void(size_t p, size_t b)> PrepareBand;
	// When given, called on the set's thread once its faces' lightmap coordinates are read no
	// more, while its lumels are still lit: it may change them.
	std::function<void()> FacesRead;
};
// The face pass then the border pass of the set: the bits the plain passes give, its lumels lit
// on every thread of workers. Sets share nothing: several may be lit at once.
void lightPlaneSet(const VX3D::CMeshBase::CMeshBaseBuild& base, SLumelPlaneSet& set,
                   const std::vector<VXMISC::CVector>& vertices, const VXMISC::CMatrix& normalMatrix,
                   const std::vector<SExportLight>& lights, VXMISC::uint32 layer, CRayTraceWorld& world,
                   CLumelWorkers& workers);

// lightPlaneSet in two steps: walk, which reads neither the lights nor the shadow world, may come
// before the world is built. It makes the faces' setups and claims their lumels, then with
// borders walks the borders; light lights them, walking the borders meanwhile when walk did not
// (and walking first if walk was not called). The same bits either way. The base, the set, the
// vertices and the workers must outlive the pass.
class CPlaneSetPass
{
public:
	CPlaneSetPass(const VX3D::CMeshBase::CMeshBaseBuild& base, SLumelPlaneSet& set,
	              const std::vector<VXMISC::CVector>& vertices, const VXMISC::CMatrix& normalMatrix,
	              VXMISC::uint32 layer, CLumelWorkers& workers);
	~CPlaneSetPass();
	CPlaneSetPass(const CPlaneSetPass&) = delete;
	CPlaneSetPass& operator=(const CPlaneSetPass&) = delete;
	void walk(bool borders);
	void light(const std::vector<SExportLight>& lights, CRayTraceWorld& world);

private:
	struct SState;
	std::unique_ptr<SState> _State;
};

#endif
