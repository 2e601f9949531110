// Lumel planes of the lightmap calculation and the grouping of a mesh's lightmapped faces into
// them. Lightmap coordinates are a corner's second texture-coordinate pair (UV2), in lumels
// while the lightmaps are computed.
#ifndef VX_EXPORT_LIGHTMAP_PLANE_H
#define VX_EXPORT_LIGHTMAP_PLANE_H

#include <vector>

#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

class CLumelWorkers;

// An ordered list of faces of a mesh build (not owned); a range is a position and a count.
typedef std::vector<VX3D::CMesh::CFace*> TLMFaceList;
typedef TLMFaceList::iterator TLMFaceIt;
// Consecutive runs cutting a face list from its start.
typedef std::vector<VXMISC::uint32> TLMRunList;

// A point of lightmap space, in doubles.
struct SLMPoint
{
	double x = 0.0, y = 0.0;
};

// A rectangular lumel grid over [X, X + Width) x [Y, Y + Height) of lightmap space; lumel (c, r)
// at index c + r * Width, its colour in layer k at c + Width * (r + Height * k).
struct SLightmapPlane
{
	// The largest lightmap side. A plane built wider or higher is cut to one lumel more: it is
	// never placed, and a scene's stray lightmap coordinates cannot ask for a huge grid.
	static constexpr VXMISC::uint32 MaxSide = 1024;

	VXMISC::sint32 X = 0;
	VXMISC::sint32 Y = 0;
	VXMISC::uint32 Width = 1;
	VXMISC::uint32 Height = 1;
	std::vector<VXMISC::uint8> Mask;         // 0 empty
	std::vector<VXMISC::CRGBAF> LumelColors; // Width * Height * LayerCount
	std::vector<VXMISC::uint8> ShadowCodes;
	VXMISC::uint32 LayerCount = 1;
	TLMFaceList Faces;

	// 1 x 1 at (0, 0), one layer, empty.
	SLightmapPlane();

	void addLayer();
	// The lumels the faces need, however large: the place and sides a plane built from them takes
	// before the cut, and the longer of their coordinates' spans.
	struct SFacesBox
	{
		VXMISC::sint32 X = 0, Y = 0;
		VXMISC::sint64 Width = 1, Height = 1;
		double Extent = 0.0;
	};
	SFacesBox facesBox() const;
	// Sizes and places the plane around the faces and rasterises them into a cleared mask, on the
	// threads of workers when given.
	void buildFromFaces(TLMFaceIt first, VXMISC::uint32 count, CLumelWorkers* workers = nullptr);
	// Marks the lumels the face needs.
	void rasterizeFace(const VX3D::CMesh::CFace& face);
	// The same marks, of the rows from rowBegin up to rowEnd only.
	void rasterizeFace(const VX3D::CMesh::CFace& face, VXMISC::uint32 rowBegin, VXMISC::uint32 rowEnd);
	// Of each band of bandRows rows from the first, the faces whose marks may reach it, in the
	// plane's order.
	std::vector<std::vector<const VX3D::CMesh::CFace*>> facesByBand(VXMISC::uint32 bandRows) const;
	// Keeps the common top-left rectangle; new lumels are zero.
	void resize(VXMISC::uint32 w, VXMISC::uint32 h);
	// Resamples by the factor (up by an integer n, or back down by 1 / n); rows on the threads of
	// workers when given.
	void scale(double factor, CLumelWorkers* workers = nullptr);
	bool fitsAt(const SLightmapPlane& big) const;
	// The first position, row by row, where the plane fits; left in X, Y. A long search goes on
	// on the threads of workers when given.
	bool findPlace(const SLightmapPlane& big, CLumelWorkers* workers = nullptr);
	// Copies the used lumels into big at (X, Y), those past big's sides left out; maskOnly: their
	// marks alone, big's colours and layers left as they are.
	void putIn(SLightmapPlane& big, bool maskOnly) const;
	void copyGeometry(const SLightmapPlane& src);
	// This plane's layer 0 into the destination's layer.
	void copyLayerTo(SLightmapPlane& dst, VXMISC::uint8 layer) const;
	// 1 on shadow boundaries and under translucent occluders (code 255), 0 elsewhere.
	void markShadowBorders(CLumelWorkers* workers = nullptr);
	void restrictMaskToMarks();
	VXMISC::CRGBAF averageLayerColor(VXMISC::uint8 layer) const;
	bool isLayerUniform(VXMISC::uint8 layer, const VXMISC::CRGBAF& color, float epsilon) const;

	// 2D tests on x and y: inside or on an edge, either winding; strict crossing.
	static bool isPointInTriangle(const SLMPoint& p, const SLMPoint& a, const SLMPoint& b, const SLMPoint& c);
	static bool segmentsCross(const SLMPoint& p, const SLMPoint& q, const SLMPoint& a, const SLMPoint& b);

	// Index of lumel (c, r) and of its colour in layer k.
	size_t lumel(VXMISC::uint32 c, VXMISC::uint32 r) const { return size_t(c) + size_t(r) * Width; }
	size_t colorIndex(VXMISC::uint32 c, VXMISC::uint32 r, VXMISC::uint32 k) const
	{
		return size_t(c) + size_t(Width) * (size_t(r) + size_t(Height) * k);
	}
};

// Layer `layer` of the lightmap of width x height lumels that holds the planes at their places (X,
// Y), into level 0 of bitmap, 4 bytes a lumel. A used lumel is its colour in the layer with alpha
// 255: each channel times 255 or, given origin and axis, the grey of the colour's position along
// axis from origin (127 for origin + axis); of a plane without the layer, the grey or black of
// colour 0. The rest is that with alpha 0. A plane's lumels past the lightmap are left out, and a
// later plane's go over an earlier one's. Bands of rows on the threads of workers when given.
// True when a used lumel's colour has a channel above 0.06 (a black layer is not written out).
// Given tga, the layer is also made there as the bitmap's 32-bit TGA file (CBitmap::writeTGA), each
// band's rows as soon as they are made.
bool writePlacedLayer(VXMISC::CBitmap& bitmap, VXMISC::uint32 width, VXMISC::uint32 height,
                      const std::vector<const SLightmapPlane*>& planes, VXMISC::uint32 layer,
                      const VXMISC::CRGBAF* origin = nullptr, const VXMISC::CRGBAF* axis = nullptr,
                      CLumelWorkers* workers = nullptr, std::vector<VXMISC::uint8>* tga = nullptr);

// Face groups -------------------------------------------------------------------------------------

// Drops the faces whose material does not use the lightmap shader; order kept.
void keepLightmappedFaces(const VX3D::CMesh::CMeshBuild& mesh, const VX3D::CMeshBase::CMeshBaseBuild& base,
                          TLMFaceList& faces);
// Decreasing material index; one run per material.
void sortFacesByMaterial(TLMRunList& runs, TLMFaceIt first, VXMISC::uint32 count);
// True when the faces share an edge that passes the checks asked for.
bool areFacesContinuous(const VX3D::CMesh::CFace& a, const VX3D::CMesh::CFace& b, bool checkUV2, bool checkNormals);
// (vertex, face) for every corner of some faces, sorted, without repeats: the faces around a
// vertex in increasing order. When the vertices lie close together, Start gives where the faces
// of each vertex from Low begin, one past the last vertex's end. Kept from the grouping of a run
// for the split of its groups: each face known by its place in the run before, Place[face]
// where the grouping put it.
struct SLMVertexFaces
{
	std::vector<std::pair<VXMISC::sint32, VXMISC::uint32>> Pairs;
	VXMISC::sint32 Low = 0;
	std::vector<VXMISC::uint32> Start;
	std::vector<VXMISC::uint32> Place;
};
// Makes each edge-connected group of faces with matching normals contiguous; one run per group.
// The faces' neighbours are found on the threads of workers when given. report: the two steps
// told on the progress window's line 4 (so only from the thread that feeds the window). kept:
// where the faces around each vertex are left for splitGroupIntoPlanes.
void buildSmoothGroups(TLMRunList& runs, TLMFaceIt first, VXMISC::uint32 count, CLumelWorkers* workers = nullptr,
                       bool report = true, SLMVertexFaces* kept = nullptr);
// False when the lightmap coordinates are out of range or have no area.
bool isMappedUV2(TLMFaceIt first, VXMISC::uint32 count);
// Scales the group's lightmap coordinates to one unit per lumel; false when they have no area.
// Faces block after block on the threads of workers when given. deferred: where the factor is
// left, the coordinates unscaled, for splitGroupIntoPlanes.
bool normalizeGroupUV2(double lumelSize, const std::vector<VXMISC::CVector>& vertices, TLMFaceIt first,
                       VXMISC::uint32 count, CLumelWorkers* workers = nullptr, double* deferred = nullptr);
// Reorders the group into planes of continuous faces that do not overlap; one run per plane.
// What each face meets is found on the threads of workers when given. runFaces: what the
// grouping of the group's run kept, the group's faces being those it put from runPlace on (as
// yet unmoved). scale: the factor normalizeGroupUV2 deferred, which the coordinates are scaled by
// first.
void splitGroupIntoPlanes(TLMRunList& runs, TLMFaceIt first, VXMISC::uint32 count, CLumelWorkers* workers = nullptr,
                          const SLMVertexFaces* runFaces = nullptr, VXMISC::uint32 runPlace = 0,
                          const double* scale = nullptr);
bool doFacesOverlapUV2(const VX3D::CMesh::CFace& a, const VX3D::CMesh::CFace& b);
float getTriangleArea(const VXMISC::CVector& a, const VXMISC::CVector& b, const VXMISC::CVector& c);
void offsetFacesUV2(TLMFaceIt first, VXMISC::uint32 count, double du, double dv);
void scaleFacesUV2(TLMFaceIt first, VXMISC::uint32 count, double factor);
void divideFacesUV2(TLMFaceIt first, VXMISC::uint32 count, double width, double height);

// 2D tests on x and y (doubles): inside or on an edge; strictly inside; strict crossing; within
// dx and dy on each axis.
bool isInsideTriangle(const SLMPoint& p, const SLMPoint& a, const SLMPoint& b, const SLMPoint& c);
bool isStrictlyInsideTriangle(const SLMPoint& p, const SLMPoint& a, const SLMPoint& b, const SLMPoint& c);
bool doSegmentsCross(const SLMPoint& p, const SLMPoint& q, const SLMPoint& a, const SLMPoint& b);
bool isNear(const SLMPoint& p, const SLMPoint& q, double dx, double dy);

#endif
