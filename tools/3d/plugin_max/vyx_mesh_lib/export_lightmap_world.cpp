// The shadow world: gathering of the shadow casters, the per-light accelerators and the shadow
// test through opaque and translucent triangles.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

#include "export_appdata.h"
#include "export_lightmap_calc.h"
#include "export_lightmap_workers.h"
#include "export_lightmap_world.h"
#include "export_patch_object.h"
#include "export_vyx.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/time_vx.h"
#include "vyx/misc/triangle.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The segment of a shadow ray stops short of the lumel by 0.05 % of its length plus 0.01, and
// meets a triangle within 0.0001 of its edges; both lengths in the world's unit.
constexpr float ShortenRatio = 0.05f;
// Given for a scene of full-size lumels; the users of this constant multiply it by Unit, so a
// smaller scene is shortened by less.
constexpr float ShortenConstant = 0.01f;
constexpr float EdgeTolerance = 0.0001f;
// Cells along one side of a grid, shared by the plain accelerators and the flat shadow grids so
// that both sort the triangles into the same cells.
constexpr uint32 AccelGridSize = 64;
// The lumel from which on the scene is taken at full size.
constexpr float FullSizeLumel = 0.125f;

// The shadow ray of the lumel p: from the light (of kind 1 or 2) to short of p.
void shadowSegment(const SShadowLightInfo& info, float minDistance, float unit, const CVector& p, CVector& start,
                   CVector& end)
{
	if (info.Kind == 1)
	{
		// With unit 1 and a lumel 100 away, the segment is shortened by 0.05 + 0.01 = 0.06 and
		// ends at 99.94. Without the gap the lumel's own surface would be met as a caster.
		const CVector s = p - info.Position;
		const float d = s.norm();
		const float shortened = d - (d * ShortenRatio / 100.f + ShortenConstant * unit);
		start = info.Position;
		end = info.Position + s.normed() * shortened;
		return;
	}
	const float len = info.Direction.norm();
	// For a direction of length one, t is the way from the nearest caster's depth to p. With p 50
	// along the axis and minDistance 10, t is 40: the ray starts at depth 10 and ends 0.02 + 0.01
	// = 0.03 before p. A zero direction skips the division.
	const float t = (len != 0.f ? ((p - info.Position) * info.Direction) / len : 0.f) - minDistance;
	start = p - info.Direction * t;
	const float e = t * ShortenRatio / 100.f + ShortenConstant * unit;
	end = p - info.Direction * e;
}

// The triangle's plane and the normals of its edges within it.
void completePlane(SShadowTriangle& tri)
{
	CPlane plane;
	plane.makeFromPoints(tri.V0, tri.V1, tri.V2);
	tri.N = CVector(plane.a, plane.b, plane.c);
	tri.D = plane.d;
	// The edge normals are not brought to length one: they grow with their edge, which is why the
	// tolerance tested against them is scaled by Unit twice.
	tri.E0 = (tri.V1 - tri.V0) ^ tri.N;
	tri.E1 = (tri.V2 - tri.V1) ^ tri.N;
	tri.E2 = (tri.V0 - tri.V2) ^ tri.N;
}

// CTriangle::intersect of the segment start-end, a hit passing an edge by at most tolerance.
bool segmentHits(const SShadowTriangle& s, const CVector& start, const CVector& end, float tolerance, CVector& hit)
{
	const float np1 = s.N * end;
	const float e = np1 - s.N * start;
	// A segment parallel to the plane has no single crossing point, and the division below would
	// be by zero.
	if (e == 0.f)
		return false;
	// The parameter runs backwards, from 0 at end to 1 at start, as the blend for hit shows. The
	// range test lets the crossing lie slightly beyond either end.
	const float t = (np1 + s.D) / e;
	if (t < -0.0001f || t > 1.0001f)
		return false;
	hit = start * t + end * (1.f - t);
	// Each product tells on which side of an edge the hit lies. The hit is inside when all three
	// agree in sign, whichever sign that is, and the tolerance widens the triangle so that rays do
	// not slip between neighbours.
	const float e0 = s.E0 * (hit - s.V0);
	const float e1 = s.E1 * (hit - s.V1);
	const float e2 = s.E2 * (hit - s.V2);
	return (e0 < tolerance && e1 < tolerance && e2 < tolerance) ||
	       (e0 > -tolerance && e1 > -tolerance && e2 > -tolerance);
}

// Brings a texture coordinate into one repeat of the texture. fmod keeps the sign, so 1.25 gives
// 0.25, while -0.25 stays -0.25 and needs the added 1 to become 0.75.
float wrapUnit(float v)
{
	v = std::fmod(v, 1.f);
	return v < 0.f ? v + 1.f : v;
}

// The node's mesh as buildNodeMeshBuild makes it, of its faces only what the shadows read (their
// corners' vertices and first texture coordinates, their material), its vertices moved by
// toWorld. The mesh interfaces may move vertices: a node with some takes the whole build. Once a
// face is made, madeFace(face, left) is called, left the faces from it on; nothing is made of a
// mesh that casts no shadow.
template <class TMadeFace>
void buildCasterMesh(CExportVyx& exporter, INode& node, TimeValue time, const CMatrix& toWorld, SCasterMesh& mesh,
                     std::unique_ptr<CMeshBase::CMeshBaseBuild>& base, TMadeFace madeFace)
{
	if (!CExportVyx::getScriptAppData(node, VYX3D_APPDATA_INTERFACE_FILE, std::string()).empty())
	{
		CMeshBase::CMeshBaseBuild* b = nullptr;
		const std::unique_ptr<CMesh::CMeshBuild> full(exporter.buildNodeMeshBuild(node, time, b, CMatrix()));
		// The build hands the base out through a raw pointer; it is owned from here on, so that
		// the early return below and a throw while the faces are made both free it.
		base.reset(b);
		if (!base->bCastShadows)
			return;
		mesh.Vertices.reserve(full->Vertices.size());
		for (const CVector& v : full->Vertices)
			mesh.Vertices.push_back(toWorld.mulPoint(v));
		// The reserve is needed for more than speed: madeFace may keep the address of a face, and
		// a growing vector would move the faces made before and leave those addresses dangling.
		mesh.Faces.reserve(full->Faces.size());
		for (size_t f = 0; f < full->Faces.size(); ++f)
		{
			const CMesh::CFace& from = full->Faces[f];
			SCasterFace& face = mesh.Faces.emplace_back();
			face.MaterialId = from.MaterialId;
			for (int c = 0; c < 3; ++c)
			{
				face.Vertex[c] = from.Corner[c].Vertex;
				face.U[c] = from.Corner[c].TexCoords[0].U;
				face.V[c] = from.Corner[c].TexCoords[0].V;
			}
			madeFace(face, full->Faces.size() - f);
		}
		return;
	}
	// Made ahead of the early returns below, because the caller reads base->bCastShadows whichever
	// way this function ends.
	base = std::make_unique<CMeshBase::CMeshBaseBuild>();
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(triObjectClassID))
		return;
	auto* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	if (!tri)
		return;
	// The conversion may return the object itself, which belongs to the scene, or a new one, which
	// must be deleted here. The pointer is set just for a new one, and a null pointer never calls
	// its deleter.
	std::unique_ptr<TriObject, void (*)(TriObject*)> converted(tri != obj ? tri : nullptr,
	                                                           [](TriObject* t) { t->DeleteThis(); });
	Matrix3 local;
	CExportVyx::getLocalMatrix(local, node, time);
	CMatrix basis;
	CExportVyx::convertMatrix(basis, local);
	CMaxBaseBuild maxBase;
	// Fills the base with its materials and shadow flag and maxBase with the node's range of
	// materials; the shadow test and the face loop below both depend on it having run.
	exporter.buildBaseMeshInterface(*base, maxBase, node, time, basis);
	if (!base->bCastShadows)
		return;

	// The spaces of buildMeshInterface: the object's offset from the pivot, between identities.
	Mesh& host = tri->GetMesh();
	CMatrix offset, spaced, vertexMatrix;
	CExportVyx::convertMatrix(offset, node.GetObjectTM(time) * Inverse(node.GetNodeTM(time)));
	spaced.setMulMatrix(CMatrix(), offset);
	vertexMatrix.setMulMatrix(spaced, CMatrix());
	const int vertexCount = host.getNumVerts(), faceCount = host.getNumFaces();
	mesh.Vertices.resize(size_t(vertexCount));
	for (int v = 0; v < vertexCount; ++v)
	{
		CVector p;
		CExportVyx::convertVector(p, host.verts[size_t(v)]);
		mesh.Vertices[size_t(v)] = toWorld.mulPoint(vertexMatrix.mulPoint(p));
	}
	// Each face is made as it is filled: its memory is written once.
	mesh.Faces.reserve(size_t(faceCount));
	const std::vector<CMaterial>& materials = base->Materials;
	for (int f = 0; f < faceCount; ++f)
	{
		const Face& hostFace = host.faces[size_t(f)];
		// This reference and the address madeFace may keep hold because the vector was reserved
		// for faceCount faces and is not grown past that.
		SCasterFace& face = mesh.Faces.emplace_back();
		// The upper bits of the face flags hold the material number. Numbers past the node's
		// materials wrap around: with 3 materials from FirstMaterial 10, number 7 gives 7 % 3 = 1
		// and so material 11. A node without materials takes FirstMaterial itself, avoiding a
		// modulo by zero.
		const uint32 matId = hostFace.flags >> FACE_MATID_SHIFT;
		face.MaterialId =
		    maxBase.FirstMaterial + (maxBase.NumMaterials > 0 ? sint32(matId % uint32(maxBase.NumMaterials)) : 0);
		// A record or material out of reach leaves the default corners.
		const size_t infoIndex = size_t(face.MaterialId - maxBase.FirstMaterial);
		if (face.MaterialId >= 0 && infoIndex < maxBase.MaterialInfo.size() &&
		    size_t(face.MaterialId) < materials.size())
		{
			const CMaterialExportInfo& info = maxBase.MaterialInfo[infoIndex];
			for (int c = 0; c < 3; ++c)
			{
				face.Vertex[c] = sint32(hostFace.v[c]);
				CUVW uv;
				// Just the first texture stage is read, since the shadow test samples texture 0
				// alone. A corner without a source keeps the coordinates its face was made with.
				if (!info.UVSources.empty() &&
				    CExportVyx::sourceUV(host, info.UVSources[0], info.ExportTextureMatrix, f, c, uv))
				{
					face.U[c] = uv.U;
					face.V[c] = uv.V;
				}
			}
		}
		madeFace(face, size_t(faceCount - f));
	}
}

} // namespace

// Settings shared by the lightmap worlds. A world copies Plain when it is constructed, so a later
// change does not switch the path of a world that already exists.
SLightmapExecution theLightmapExecution;

CRayTraceWorld::CRayTraceWorld(bool errorInDialog, bool view, bool absolutePath, Interface* ip, std::string errorTitle,
                               CExportVyx* exporter)
    : HostInterface(ip), AbsolutePath(absolutePath), View(view), ErrorInDialog(errorInDialog),
      ErrorTitle(std::move(errorTitle)), Exporter(exporter), Plain(theLightmapExecution.Plain)
{
}

// The base builds and the plain accelerators are owned through raw pointers and freed here; the
// caster meshes free themselves, and the nodes belong to the scene.
CRayTraceWorld::~CRayTraceWorld()
{
	for (CMeshBase::CMeshBaseBuild* b : MeshBaseBuilds)
		delete b;
	for (IRTLightAccel* a : Accelerators)
		delete a;
}

// Scales the ray's constant lengths to scenes with small lumels: a lumel of 0.0625 gives 0.0625 /
// 0.125 = 0.5, one of 0.125 or more gives 1. Zero and negative sizes also give 1, so the result
// stays above zero.
float CRayTraceWorld::unitOfLumel(float lumelSize)
{
	return lumelSize > 0.f && lumelSize < FullSizeLumel ? lumelSize / FullSizeLumel : 1.f;
}

// Looks up the corners of a face, refusing vertex numbers out of range. On false, t may already
// hold some of the corners and must not be used.
bool CRayTraceWorld::getTriangle(const SCasterMesh& mesh, const SCasterFace& face, CVector t[3])
{
	for (int k = 0; k < 3; ++k)
	{
		const sint32 v = face.Vertex[k];
		if (v < 0 || size_t(v) >= mesh.Vertices.size())
			return false;
		t[k] = mesh.Vertices[size_t(v)];
	}
	return true;
}

// Gathers the casters and then builds the accelerators. The order matters, because the second step
// reads the meshes and triangles that the first one leaves behind.
void CRayTraceWorld::build(const std::vector<SExportLight>& lights, const CVector& offset, bool onlySelected,
                           const TNodeSet& excludedNodes, const TNodeSet& forcedNodes, CLumelWorkers* workers)
{
	addCasters(lights, offset, onlySelected, excludedNodes, forcedNodes);
	buildAccelerators(lights, workers);
}

void CRayTraceWorld::addCasters(const std::vector<SExportLight>& lights, const CVector& offset, bool onlySelected,
                                const TNodeSet& excludedNodes, const TNodeSet& forcedNodes)
{
	const sint64 start = CTime::getLocalTime();
	// Set before any node is added, since addNode moves both the bounding boxes and the vertices
	// by it.
	Offset = offset;
	const TimeValue time = HostInterface ? HostInterface->GetTime() : 0;
	if (onlySelected)
		addSelectedNodes(lights, excludedNodes, forcedNodes, time);
	else
		addNodeTree(lights, excludedNodes, time);
	vxinfo("Object Construction : %d ms", int(CTime::getLocalTime() - start));
}

// Feeds the plain accelerators. Meshes, Nodes and MeshBaseBuilds run in step, so index m names one
// caster in all three. Exclusion goes by node name: nodes of the same name are left out together.
template <class TFunc> void CRayTraceWorld::forEachCasterTriangle(const SExportLight& light, TFunc func)
{
	for (size_t m = 0; m < Meshes.size(); ++m)
	{
		if (light.ExcludedNodes.count(Nodes[m]->GetName()))
			continue;
		for (const SCasterFace& face : Meshes[m]->Faces)
		{
			CVector t[3];
			if (getTriangle(*Meshes[m], face, t))
				func(t, SGridCell{&face, Meshes[m].get(), MeshBaseBuilds[m]});
		}
	}
}

// Can be run again for other lights, as the earlier accelerators are freed first. The plain path
// fills them here; otherwise they stay null and traceShadowFast makes one for a directional light
// when a soft shadow first asks for it. ready is called only when workers are given.
void CRayTraceWorld::buildAccelerators(const std::vector<SExportLight>& lights, CLumelWorkers* workers,
                                       const std::function<void()>& ready)
{
	for (IRTLightAccel* a : Accelerators)
		delete a;
	Accelerators.assign(lights.size(), nullptr);
	LightInfos.assign(lights.size(), SShadowLightInfo());
	for (size_t i = 0; i < lights.size(); ++i)
	{
		const SExportLight& light = lights[i];
		SShadowLightInfo& info = LightInfos[i];
		info.Position = light.Position;
		info.Direction = light.Direction;
		info.SoftShadowRadius = light.SoftShadowRadius;
		info.SoftShadowConeLength = light.SoftShadowConeLength;
		// Kind 2 has parallel rays and kind 1 rays from a point. Kind 0 covers the remaining
		// types, for which no grid is built and the shadow test returns the full light.
		info.Kind = light.Type == SExportLight::DirectionalLight                                      ? 2
		            : light.Type == SExportLight::PointLight || light.Type == SExportLight::SpotLight ? 1
		                                                                                              : 0;
	}
	if (!Plain)
	{
		buildShadowGrids(lights, workers, ready);
		return;
	}
	for (size_t i = 0; i < lights.size(); ++i)
	{
		const SExportLight& light = lights[i];
		if (light.Type == SExportLight::DirectionalLight)
		{
			auto accel = std::make_unique<CRTLightAccelDir>();
			accel->create(AccelGridSize, light.DirectionalRadius / float(AccelGridSize), light.Direction);
			const float dd = light.Direction * light.Direction;
			forEachCasterTriangle(
			    light,
			    [&](const CVector t[3], const SGridCell& cell)
			    {
				    // The sphere around the centroid that holds all corners. For corners (0,0),
				    // (3,0), (0,4) the centroid is (1, 1.33) and the farthest corner is the last
				    // one, so r is about 2.85.
				    const CVector c = (t[0] + t[1] + t[2]) * 0.33333334f;
				    const float r = std::max({(c - t[0]).norm(), (c - t[1]).norm(), (c - t[2]).norm()});
				    if (!doesSphereTouchCylinder(c, r, light.Position, light.Direction, light.DirectionalRadius))
					    return;
				    // The depth of the triangle along the light's axis. The smallest along - r
				    // becomes MinDistance, from which shadowSegment starts its rays, so that they
				    // begin ahead of the nearest caster.
				    const float along = dd != 0.f ? ((c - light.Position) * light.Direction) / dd : 0.f;
				    accel->MinDistance = std::min(accel->MinDistance, along - r);
				    accel->MaxDistance = std::max(accel->MaxDistance, along + r);
				    accel->insert(CTriangle(t[0], t[1], t[2]), cell);
			    });
			Accelerators[i] = accel.release();
		}
		else if (light.Type == SExportLight::PointLight || light.Type == SExportLight::SpotLight)
		{
			// Spot lights are traced as point lights.
			auto accel = std::make_unique<CRTLightAccelPoint>();
			accel->create(AccelGridSize);
			forEachCasterTriangle(
			    light,
			    [&](const CVector t[3], const SGridCell& cell)
			    {
				    // The corners are taken relative to the light, because the point accelerator
				    // is asked with a direction from the light and not with a position.
				    const CTriangle tri(t[0] - light.Position, t[1] - light.Position, t[2] - light.Position);
				    if (doesTriangleTouchSphere(tri.V0, tri.V1, tri.V2, CVector(0, 0, 0), light.AttenuationEnd))
					    accel->insert(tri, cell);
			    });
			Accelerators[i] = accel.release();
		}
	}
	if (workers && ready)
		ready();
}

void CRayTraceWorld::buildShadowGrids(const std::vector<SExportLight>& lights, CLumelWorkers* workers,
                                      const std::function<void()>& ready)
{
	// Every casting triangle once, mesh after mesh, its corners and its cell gathered with the
	// meshes; its plane, its edges and whether it is opaque on the threads, beside the first boxes
	// (which need only the corners).
	std::vector<size_t> meshFirst = _FirstTriangles;
	// The closing entry makes mesh m span meshFirst[m] up to meshFirst[m + 1] for the last mesh
	// too. With starts 0, 200 and 500 and 900 triangles in all, the third mesh covers 500 to 899.
	meshFirst.push_back(ShadowTriangles.size());
	auto completeTriangles = [&](size_t first, size_t last)
	{
		for (size_t i = first; i < last; ++i)
		{
			SShadowTriangle& tri = ShadowTriangles[i];
			completePlane(tri);
			const SGridCell& cell = ShadowCells[tri.Cell];
			const std::vector<CMaterial>& materials = cell.MeshBaseBuild->Materials;
			const sint32 id = cell.Face->MaterialId;
			const CMaterial* mat = id >= 0 && size_t(id) < materials.size() ? &materials[size_t(id)] : nullptr;
			// The same rule as at the head of attenuateByMaterial. The two must stay alike, or the
			// fast and the plain test would treat a triangle differently.
			tri.Opaque = !mat || (!mat->getBlend() && !mat->getAlphaTest());
		}
	};
	// Calls func(triangle, index) for each triangle from first up to last that the light does
	// not exclude.
	auto forEachTriangle = [&](const SExportLight& light, size_t first, size_t last, auto func)
	{
		for (size_t m = 0; m < Meshes.size(); ++m)
		{
			// Cuts the block to the part that lies in this mesh: a block from 512 to 1024 and a
			// mesh from 200 to 600 share 512 to 599. Meshes outside the block are passed over
			// before the name lookup.
			const size_t begin = std::max(first, meshFirst[m]), end = std::min(last, meshFirst[m + 1]);
			if (begin >= end || light.ExcludedNodes.count(Nodes[m]->GetName()))
				continue;
			for (size_t i = begin; i < end; ++i)
				func(ShadowTriangles[i], uint32(i));
		}
	};
	auto forEach = [workers](size_t count, const std::function<void(size_t)>& func,
	                         CLumelWorkers::EJobs jobs = CLumelWorkers::MayWait)
	{
		if (workers)
			workers->run(count, func, 0, jobs);
		else
			for (size_t i = 0; i < count; ++i)
				func(i);
	};
	constexpr uint32 FaceCount = CRTLightAccelPoint::FaceCount;
	ShadowGrids.clear();
	ShadowGrids.resize(lights.size());
	for (size_t i = 0; i < lights.size(); ++i)
	{
		SShadowLightGrids& grids = ShadowGrids[i];
		if (LightInfos[i].Kind == 2)
		{
			// As CRTLightAccelDir::create and insert.
			grids.GridSize = AccelGridSize;
			// The grid spans the light's diameter: radius 320 gives half cells of 5 and cells of
			// 10, and 64 of those cover 640. A radius of zero would give cells of no size, so
			// create gets 1 instead.
			grids.HalfCell = lights[i].DirectionalRadius / float(AccelGridSize);
			const float cell = 2.f * grids.HalfCell;
			CMatrix identity;
			identity.identity();
			grids.Faces[0].create(AccelGridSize, cell > 0.f ? cell : 1.f, identity, ShadowTriangles.size());
			grids.ToLightSpace = lightFrameAlong(lights[i].Direction).inverted();
		}
		else if (LightInfos[i].Kind == 1)
			for (uint32 f = 0; f < FaceCount; ++f)
				grids.Faces[f].create(AccelGridSize, 1.f / float(AccelGridSize), CRTLightAccelPoint::faceBasis(f),
				                      ShadowTriangles.size() / 2);
	}

	// The boxes of each light's triangles, block after block of triangles on their own (one
	// block on one thread), the first block's into the grids; then, by the block that ends a
	// light's last, each of its grids given the other blocks' boxes in order, as inserted one
	// triangle after the other, and built.
	const size_t triangleBlock =
	    workers && workers->threadCount() > 1 ? 512 : std::max<size_t>(ShadowTriangles.size(), 1);
	// Rounded up: 1000 triangles in blocks of 512 make 2 blocks, the second one partly filled. No
	// triangles make 0 blocks, a case handled on its own below. The block size is at least 1, so
	// the division holds.
	const size_t blocks = (ShadowTriangles.size() + triangleBlock - 1) / triangleBlock;
	struct SBlockBoxes
	{
		std::vector<CFlatShadowGrid::SBox> Faces[FaceCount];
		std::vector<uint32> Inserted;
		float MinDistance = 100000.f;
	};
	// The boxes of block b for light i stand at i * blocks + b. A job writes to its own entry, so
	// collecting them needs no lock.
	std::vector<SBlockBoxes> found(lights.size() * blocks);
	auto fillGrid = [&](size_t i, size_t f)
	{
		SShadowLightGrids& grids = ShadowGrids[i];
		// Starts at 1 because block 0 went straight into the grids. Adding the blocks by number,
		// not by the time they finished, keeps the result the same from run to run; the order of
		// the hits also affects the code a shadow ray returns.
		for (size_t b = 1; b < blocks; ++b)
		{
			SBlockBoxes& boxes = found[i * blocks + b];
			grids.Faces[f].insert(boxes.Faces[f]);
			if (f == 0 && LightInfos[i].Kind == 2)
			{
				// The nearest first, as one triangle after the other gives it.
				grids.MinDistance = std::min(grids.MinDistance, boxes.MinDistance);
				grids.Inserted.insert(grids.Inserted.end(), boxes.Inserted.begin(), boxes.Inserted.end());
			}
		}
		grids.Faces[f].build();
	};
	// Counts for each light the blocks whose boxes are still to be found. No job has started when
	// the counters are set, so the relaxed store is enough.
	std::unique_ptr<std::atomic<size_t>[]> blocksLeft(new std::atomic<size_t>[lights.size()]);
	for (size_t i = 0; i < lights.size(); ++i)
		blocksLeft[i].store(blocks, std::memory_order_relaxed);
	auto fillGrids = [&](size_t i)
	{
		// A light of kind 0 has no grids, and its call passes through with a count of zero.
		const uint32 grids = LightInfos[i].Kind == 1 ? FaceCount : LightInfos[i].Kind == 2 ? 1 : 0;
		forEach(
		    grids, [&](size_t f) { fillGrid(i, f); }, CLumelWorkers::Short);
	};
	// Without triangles no job runs that could end a light's last block, so the empty grids are
	// built here and ready is called directly below.
	for (size_t i = 0; i < lights.size() && blocks == 0; ++i)
		fillGrids(i);
	if (blocks == 0 && workers && ready)
		ready();
	// The world may be traced once every block of triangles is completed and every light's grids
	// are built: the job that ends the last of these parts tells.
	std::atomic<size_t> partsLeft{blocks + lights.size()};
	// fetch_sub returns the value before the subtraction, so 1 marks the last part. With 3 blocks
	// and 2 lights there are 5 parts. The acquire and release order lets the thread calling ready
	// see what the other jobs wrote.
	auto partDone = [&]
	{
		if (partsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1 && workers && ready)
			ready();
	};
	// The triangles' blocks completed first, then each light's boxes.
	forEach(
	    blocks + found.size(),
	    [&](size_t job)
	    {
		    if (job < blocks)
		    {
			    // May run beside the box jobs for the same triangles: this writes planes, edges
			    // and the opaque flag, while the boxes read only the corners, which no longer
			    // change.
			    completeTriangles(job * triangleBlock, std::min(ShadowTriangles.size(), (job + 1) * triangleBlock));
			    partDone();
			    return;
		    }
		    const size_t k = job - blocks;
		    // Jobs after the first blocks go light by light. With 3 blocks, job 7 gives k = 4,
		    // which is light 1 and its block 1, starting at triangle 512.
		    const size_t i = k / blocks, first = (k % blocks) * triangleBlock;
		    const size_t last = std::min(ShadowTriangles.size(), first + triangleBlock);
		    const SExportLight& light = lights[i];
		    SShadowLightGrids& grids = ShadowGrids[i];
		    SBlockBoxes& boxes = found[k];
		    // One job alone handles block 0 of a light, and the other blocks are merged after all
		    // of that light's blocks are done, so no two threads insert into the same grid.
		    const bool direct = k % blocks == 0;
		    auto add = [&](uint32 f, const CVector& bmin, const CVector& bmax, uint32 index)
		    {
			    if (direct)
				    grids.Faces[f].insert(bmin, bmax, index);
			    else
				    boxes.Faces[f].push_back(grids.Faces[f].boxOf(bmin, bmax, index));
		    };
		    if (LightInfos[i].Kind == 2)
		    {
			    const float dd = light.Direction * light.Direction;
			    // The distance and the index list follow the same split as the boxes: straight to
			    // the grids for block 0, otherwise into the block's own record for fillGrid to
			    // merge.
			    float& minDistance = direct ? grids.MinDistance : boxes.MinDistance;
			    std::vector<uint32>& inserted = direct ? grids.Inserted : boxes.Inserted;
			    forEachTriangle(
			        light, first, last,
			        [&](const SShadowTriangle& s, uint32 index)
			        {
				        const CVector c = (s.V0 + s.V1 + s.V2) * 0.33333334f;
				        const float r = std::max({(c - s.V0).norm(), (c - s.V1).norm(), (c - s.V2).norm()});
				        if (!doesSphereTouchCylinder(c, r, light.Position, light.Direction, light.DirectionalRadius))
					        return;
				        const float along = dd != 0.f ? ((c - light.Position) * light.Direction) / dd : 0.f;
				        minDistance = std::min(minDistance, along - r);
				        // The box is taken in light space, the space in which traceShadowFast
				        // looks up a cell for the end of its ray. Both must use ToLightSpace, or
				        // the ray would read the wrong cell.
				        const CVector a = grids.ToLightSpace.mulPoint(s.V0), b = grids.ToLightSpace.mulPoint(s.V1),
				                      d = grids.ToLightSpace.mulPoint(s.V2);
				        CVector bmin, bmax;
				        bmin.minOf(a, b);
				        bmin.minOf(bmin, d);
				        bmax.maxOf(a, b);
				        bmax.maxOf(bmax, d);
				        add(0, bmin, bmax, index);
				        // Remembered so that a soft shadow can later build this light's
				        // accelerator from the same triangles in the same order.
				        inserted.push_back(index);
			        });
		    }
		    else if (LightInfos[i].Kind == 1)
			    forEachTriangle(
			        light, first, last,
			        [&](const SShadowTriangle& s, uint32 index)
			        {
				        const CTriangle tri(s.V0 - light.Position, s.V1 - light.Position, s.V2 - light.Position);
				        if (!doesTriangleTouchSphere(tri.V0, tri.V1, tri.V2, CVector(0, 0, 0), light.AttenuationEnd))
					        return;
				        CVector bmin[FaceCount], bmax[FaceCount];
				        // reached has one bit for each face the triangle projects onto, and
				        // reached & (reached - 1) clears the lowest. For binary 10010 the loop
				        // handles face 1, then face 4, and ends; a triangle across several faces
				        // enters the grid of each.
				        for (uint32 reached = CRTLightAccelPoint::faceBoxes(tri, bmin, bmax); reached;
				             reached &= reached - 1)
				        {
					        const uint32 f = uint32(__builtin_ctz(reached));
					        add(f, bmin[f], bmax[f], index);
				        }
			        });
		    // The block that brings the counter from 1 to 0 is the light's last, so its job finds
		    // all the other boxes complete and builds the grids. The acquire side makes the boxes
		    // written by other threads visible to it.
		    if (blocksLeft[i].fetch_sub(1, std::memory_order_acq_rel) == 1)
		    {
			    fillGrids(i);
			    partDone();
		    }
	    });
}

// Walks the scene depth first, a node before its children; a null start stands for the scene's
// root. The children are visited even when the node itself was turned away by addNode.
void CRayTraceWorld::addNodeTree(const std::vector<SExportLight>& lights, const TNodeSet& excludedNodes, TimeValue time,
                                 INode* start)
{
	if (!start)
		start = HostInterface ? HostInterface->GetRootNode() : nullptr;
	if (!start)
		return;
	addNode(*start, lights, excludedNodes, time);
	for (int i = 0; i < start->NumberOfChildren(); ++i)
		if (INode* child = start->GetChildNode(i))
			addNodeTree(lights, excludedNodes, time, child);
}

void CRayTraceWorld::addSelectedNodes(const std::vector<SExportLight>& lights, const TNodeSet& excludedNodes,
                                      const TNodeSet& forcedNodes, TimeValue time)
{
	if (HostInterface)
		for (int i = 0; i < HostInterface->GetSelNodeCount(); ++i)
			if (INode* node = HostInterface->GetSelNode(i); node && !forcedNodes.count(node))
				addNode(*node, lights, excludedNodes, time);
	for (INode* node : forcedNodes)
		if (node)
			addNode(*node, lights, excludedNodes, time);
}

// Turns away nodes by the cheap tests first and builds a mesh only for those that remain. An
// excluded node is turned away even if it was selected or forced.
void CRayTraceWorld::addNode(INode& node, const std::vector<SExportLight>& lights, const TNodeSet& excludedNodes,
                             TimeValue time)
{
	if (FPO::isPatchObjectNode(node, time) || !CExportVyx::isMesh(node, time, true))
		return;
	if (excludedNodes.count(&node))
		return;
	CExportVyx exporter(ErrorInDialog, View, true, HostInterface, ErrorTitle, nullptr);
	CAABBox box;
	if (!exporter.getNodeMeshBBox(node, box, time))
		box = CAABBox();
	// Moved by the same Offset as the vertices below, so that the lights are tested against the
	// place where the caster will stand.
	box.setCenter(box.getCenter() + Offset);
	// With no lights this is false for every node, and nothing is gathered.
	const bool reached = std::any_of(lights.begin(), lights.end(),
	                                 [&](const SExportLight& light) { return doesLightReachBox(light, box); });
	if (!reached)
		return;
	// Portals and clusters are not drawn: they cast nothing.
	if ((CExportVyx::getScriptAppData(node, VYX3D_APPDATA_ACCEL, VYX3D_APPDATA_ACCEL_DEFAULT) & 3) != 0)
		return;
	// Placed where the node stands in the world, not relative to its parent; the casters have no
	// normals to move. The fast rays' triangles are gathered with the faces.
	const CMeshBase::CMeshBaseBuild placement = getWorldPlacement(node, time);
	CMatrix toWorld = getMeshWorldMatrix(CMesh::CMeshBuild(), placement);
	toWorld.setPos(toWorld.getPos() + Offset);
	auto mesh = std::make_unique<SCasterMesh>();
	std::unique_ptr<CMeshBase::CMeshBaseBuild> base;
	// Marks where this mesh's triangles begin: the start recorded for the mesh at the end, and the
	// length to fall back to if the build throws.
	const size_t firstTriangle = ShadowTriangles.size();
	auto madeFace = [&](const SCasterFace& face, size_t left)
	{
		CVector t[3];
		// The plain path reads the meshes directly and needs no triangle list. Faces with a vertex
		// out of range are skipped, so a mesh may have fewer triangles than faces.
		if (Plain || !getTriangle(*mesh, face, t))
			return;
		if (ShadowTriangles.size() == ShadowTriangles.capacity())
		{
			// Room for this mesh's faces left, and some for the meshes after it.
			const size_t room = ShadowTriangles.size() + left;
			ShadowTriangles.reserve(room + room / 2);
			ShadowCells.reserve(room + room / 2);
		}
		SShadowTriangle& tri = ShadowTriangles.emplace_back();
		tri.V0 = t[0];
		tri.V1 = t[1];
		tri.V2 = t[2];
		// Taken before the cell is added, so it is the index that cell is about to get.
		tri.Cell = uint32(ShadowCells.size());
		// These plain addresses outlive this function: moving the unique_ptr into Meshes and
		// releasing the base into MeshBaseBuilds change the owner but not the place in memory.
		ShadowCells.push_back(SGridCell{&face, mesh.get(), base.get()});
	};
	try
	{
		buildCasterMesh(exporter, node, time, toWorld, *mesh, base, madeFace);
	}
	catch (...)
	{
		// The mesh and its base are destroyed when the exception leaves this function, so the
		// cells pointing into them have to go first. The triangles of earlier meshes stay.
		ShadowTriangles.resize(firstTriangle);
		ShadowCells.resize(firstTriangle);
		throw;
	}
	// Nothing has to be taken back here, because buildCasterMesh returns before making a face when
	// the mesh casts no shadow.
	if (!base->bCastShadows)
		return;
	base->DefaultPos = placement.DefaultPos;
	base->DefaultRotQuat = placement.DefaultRotQuat;
	base->DefaultScale = placement.DefaultScale;
	base->DefaultPivot = placement.DefaultPivot;
	// The four lists are extended together and after the last early return; the loops over the
	// casters rely on equal indices in them.
	Meshes.push_back(std::move(mesh));
	MeshBaseBuilds.push_back(base.release());
	Nodes.push_back(&node);
	_FirstTriangles.push_back(firstTriangle);
}

// A coarse test that may let through a box the light just misses, which costs time but loses no
// shadow. Point and spot lights are taken as the cube around their range, spot lights without
// regard to their cone.
bool CRayTraceWorld::doesLightReachBox(const SExportLight& light, const CAABBox& box)
{
	switch (light.Type)
	{
		case SExportLight::PointLight:
		case SExportLight::SpotLight:
		{
			const float r = light.AttenuationEnd;
			CAABBox lightBox;
			lightBox.setMinMax(light.Position - CVector(r, r, r), light.Position + CVector(r, r, r));
			return lightBox.intersect(box) || box.include(lightBox.getMin()) || lightBox.include(box.getMin());
		}
		case SExportLight::DirectionalLight:
			// The box is replaced by the sphere around it, and the cylinder has no ends, so boxes
			// behind the light's position count as reached too.
			return doesSphereTouchCylinder(box.getCenter(), box.getHalfSize().norm(), light.Position, light.Direction,
			                               light.DirectionalRadius);
		default:
			return false;
	}
}

bool CRayTraceWorld::doesLightReachMesh(const SExportLight& light, const CMesh::CMeshBuild& mesh,
                                        const CMeshBase::CMeshBaseBuild& base, const CVector& offset)
{
	if (light.Type == SExportLight::AmbientLight || mesh.Vertices.empty())
		return false;
	CMatrix m = getMeshWorldMatrix(mesh, base);
	m.setPos(m.getPos() + offset);
	CAABBox box;
	// The box starts as a point at the first vertex and grows from there; started anywhere else,
	// it would also cover space where the mesh is not.
	box.setCenter(m.mulPoint(mesh.Vertices[0]));
	box.setHalfSize(CVector(0, 0, 0));
	for (const CVector& v : mesh.Vertices)
		box.extend(m.mulPoint(v));
	return doesLightReachBox(light, box);
}

// Measures from the centre to its foot on the endless axis. Dividing by dd allows a direction of
// any length: with direction (0,0,2) from the origin and centre (3,0,10), t is 20 / 4 = 5, the
// foot (0,0,10) and the distance 3. A zero direction leaves axisPoint as the foot.
bool CRayTraceWorld::doesSphereTouchCylinder(const CVector& centre, float radius, const CVector& axisPoint,
                                             const CVector& axisDirection, float cylinderRadius)
{
	const float dd = axisDirection * axisDirection;
	const float t = dd != 0.f ? ((centre - axisPoint) * axisDirection) / dd : 0.f;
	const CVector foot = axisPoint + axisDirection * t;
	return (centre - foot).norm() <= cylinderRadius + radius;
}

bool CRayTraceWorld::doesTriangleTouchSphere(const CVector& t0, const CVector& t1, const CVector& t2,
                                             const CVector& centre, float radius)
{
	// A corner strictly inside the sphere settles the question without the plane work below.
	if (radius > (t0 - centre).norm() || radius > (t1 - centre).norm() || radius > (t2 - centre).norm())
		return true;
	auto normalized = [](CPlane p)
	{
		const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
		// A triangle without area has no normal to scale; its plane is passed on as it is, to
		// avoid dividing by zero.
		return len > 0.f ? CPlane(p.a / len, p.b / len, p.c / len, p.d / len) : p;
	};
	CPlane plane;
	plane.makeFromPoints(t0, t1, t2);
	plane = normalized(plane);
	const CVector n(plane.a, plane.b, plane.c);
	const CVector foot = plane.intersect(centre, centre + n);
	const float k = radius > 0.f ? std::min((foot - centre).norm() / radius, 1.f) : 1.f;
	const float g = std::cos(k * 3.1415927f / 2.f);
	CPlane e0, e1, e2;
	e0.makeFromPoints(t0, t1, t0 + n);
	e1.makeFromPoints(t1, t2, t1 + n);
	e2.makeFromPoints(t2, t0, t2 + n);
	const float d0 = normalized(e0) * foot, d1 = normalized(e1) * foot, d2 = normalized(e2) * foot;
	if ((d0 <= 0.f && d1 <= 0.f && d2 <= 0.f) || (d0 >= 0.f && d1 >= 0.f && d2 >= 0.f))
		return true;
	return g > std::fabs(d0) || g > std::fabs(d1) || g > std::fabs(d2);
}

// Returns the share of light that arrives, 1 for a free path and 0 for a blocked one.
// buildShadowGrids must have finished before. An unknown light index or a light of kind 0 gives
// full light.
CRGBAF CRayTraceWorld::traceShadowFast(const CVector& p, uint32 light, uint8& code, bool soft)
{
	CRGBAF factor(1, 1, 1, 1);
	if (light >= LightInfos.size() || light >= ShadowGrids.size())
		return factor;
	const SShadowLightInfo& info = LightInfos[light];
	const SShadowLightGrids& grids = ShadowGrids[light];
	// The same segment and cell as the plain test.
	CVector start, end;
	const uint32* items = nullptr;
	uint32 count = 0;
	if (info.Kind == 1 || info.Kind == 2)
		shadowSegment(info, grids.MinDistance, Unit, p, start, end);
	if (info.Kind == 1)
	{
		// The direction from the light picks one face grid and a cell on it. A direction that
		// belongs to no face finds no casters and leaves the light whole.
		const CVector key = end - start;
		const sint32 f = CRTLightAccelPoint::getFace(key);
		if (f < 0)
			return factor;
		items = grids.Faces[f].select(CRTLightAccelPoint::projectOnFace(uint32(f), key), count);
	}
	else if (info.Kind == 2)
	{
		if (soft)
		{
			// The soft estimate selects through the light's own accelerator, one thread at a time.
			std::lock_guard<std::mutex> lock(_Mutex);
			// Built once, at the first soft query for this light, and kept for the following ones;
			// hard shadows do without it. The lock covers both the building and the use.
			if (!Accelerators[light])
			{
				auto accel = std::make_unique<CRTLightAccelDir>();
				accel->create(grids.GridSize, grids.HalfCell, info.Direction);
				accel->MinDistance = grids.MinDistance;
				for (uint32 index : grids.Inserted)
				{
					const SShadowTriangle& s = ShadowTriangles[index];
					accel->insert(CTriangle(s.V0, s.V1, s.V2), ShadowCells[s.Cell]);
				}
				Accelerators[light] = accel.release();
			}
			// On false no soft estimate was made, and the hard test below takes over with the same
			// segment.
			if (CSoftShadowArea::computeShadowFactor(factor, p, end, *Accelerators[light], info.Direction,
			                                         info.SoftShadowRadius, info.SoftShadowConeLength, Unit))
				return factor;
		}
		items = grids.Faces[0].select(grids.ToLightSpace.mulPoint(end), count);
	}
	else
		return factor;

	const SShadowTriangle* triangles = ShadowTriangles.data();
	const float tolerance = EdgeTolerance * Unit * Unit;
	for (uint32 k = 0; k < count; ++k)
	{
		const SShadowTriangle& s = triangles[items[k]];
		CVector hit;
		if (!segmentHits(s, start, end, tolerance, hit))
			continue;
		// An opaque hit ends the search whatever else lies in the cell. A translucent hit met
		// earlier has already set code to 255, while one later in the list is not reached, so code
		// depends on the order of the items.
		if (s.Opaque)
		{
			if (code != 255)
				++code;
			return CRGBAF(0, 0, 0, 0);
		}
		// Translucent hits multiply up along the ray. Once red, green and blue are all zero,
		// further triangles cannot change the colour, and the search stops.
		attenuateByMaterial(factor, ShadowCells[s.Cell], CTriangle(s.V0, s.V1, s.V2), hit, code);
		if (factor.R == 0.f && factor.G == 0.f && factor.B == 0.f)
			return factor;
	}
	return factor;
}

CRGBAF CRayTraceWorld::traceShadow(const CVector& p, uint32 light, uint8& code, bool soft)
{
	if (!Plain)
		return traceShadowFast(p, light, code, soft);
	CRGBAF factor(1, 1, 1, 1);
	if (light >= LightInfos.size() || !Accelerators[light])
		return factor;
	const SShadowLightInfo& info = LightInfos[light];
	IRTLightAccel& accel = *Accelerators[light];
	CVector start, end, key;
	if (info.Kind == 1)
	{
		// The minimum distance is not read for a light of kind 1, so 0 is passed.
		shadowSegment(info, 0.f, Unit, p, start, end);
		key = end - start;
	}
	else if (info.Kind == 2)
	{
		// The key differs by kind: a point light's cell is found from the ray's direction, a
		// directional light's from the position of its end.
		shadowSegment(info, static_cast<CRTLightAccelDir&>(accel).MinDistance, Unit, p, start, end);
		key = end;
		// A soft-shadow disc of no area takes the hard test.
		if (soft && CSoftShadowArea::computeShadowFactor(factor, p, end, accel, info.Direction, info.SoftShadowRadius,
		                                                 info.SoftShadowConeLength, Unit))
			return factor;
	}
	else
		return factor;
	// select starts a fresh walk over the triangles of the key's cell, after the soft estimate,
	// which was handed the same accelerator.
	for (accel.select(key); !accel.isEndSel(); accel.nextSel())
	{
		attenuateByFace(factor, accel.getSel(), start, end, code);
		if (factor.R == 0.f && factor.G == 0.f && factor.B == 0.f)
			return factor;
	}
	return factor;
}

// The plain path's test of one triangle. It works out the plane anew for each ray, where the fast
// path reads the one stored in ShadowTriangles, and then shares segmentHits and
// attenuateByMaterial with it.
void CRayTraceWorld::attenuateByFace(CRGBAF& factor, const SGridCell& cell, const CVector& start, const CVector& end,
                                     uint8& code)
{
	if (!cell.Face || !cell.Mesh || !cell.MeshBaseBuild)
		return;
	const SCasterFace& face = *cell.Face;
	CVector t[3];
	if (!getTriangle(*cell.Mesh, face, t))
		return;
	SShadowTriangle s;
	s.V0 = t[0];
	s.V1 = t[1];
	s.V2 = t[2];
	completePlane(s);
	CVector hit;
	if (!segmentHits(s, start, end, EdgeTolerance * Unit * Unit, hit))
		return;
	attenuateByMaterial(factor, cell, CTriangle(t[0], t[1], t[2]), hit, code);
}

// Applies one confirmed hit to factor. The cell's face and base build must not be null:
// attenuateByFace checks them, and the cells gathered by addNode have them set.
void CRayTraceWorld::attenuateByMaterial(CRGBAF& factor, const SGridCell& cell, const CTriangle& tri,
                                         const CVector& hit, uint8& code)
{
	const SCasterFace& face = *cell.Face;
	const std::vector<CMaterial>& materials = cell.MeshBaseBuild->Materials;
	const CMaterial* m = face.MaterialId >= 0 && size_t(face.MaterialId) < materials.size()
	                         ? &materials[size_t(face.MaterialId)]
	                         : nullptr;
	if (!m || (!m->getBlend() && !m->getAlphaTest()))
	{
		// The count of opaque hits stops at 255, and that value, which also marks a translucent
		// hit, is kept.
		if (code != 255)
			++code;
		factor = CRGBAF(0, 0, 0, 0);
		return;
	}

	const float opacity = float(m->getOpacity()) / 255.f;
	CRGBAF c;
	if (ITexture* texture = m->getTexture(0))
	{
		CVector gradU, gradV;
		tri.computeGradient(face.U[0], face.U[1], face.U[2], gradU);
		tri.computeGradient(face.V[0], face.V[1], face.V[2], gradV);
		// The gradient gives the change of the coordinate per step in the world, so the way from
		// the first corner to the hit, added to that corner's value, is the coordinate at the hit.
		const float u = wrapUnit(gradU * (hit - tri.V0) + face.U[0]);
		const float v = wrapUnit(gradV * (hit - tri.V0) + face.V[0]);
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			// Threads may meet the same texture at once, so it is generated under the lock. The
			// set records each attempt: a texture that still has no width afterwards is not
			// generated again for every ray.
			if (texture->getWidth(0) == 0 && _GeneratedTextures.insert(texture).second)
				texture->generate();
		}
		c = texture->getColor(u, v);
	}
	else
	{
		// Without a texture the opacity alone dims the light: 128 / 255 leaves about 0.498. The
		// alpha of 0 then makes a zero, so the steps below change nothing more.
		factor *= 1.f - opacity;
		c = CRGBAF(1, 1, 1, 0);
	}
	const float a = c.A * opacity;
	const CRGBA diffuse = m->getDiffuse();
	c.R *= float(diffuse.R) / 255.f;
	c.G *= float(diffuse.G) / 255.f;
	c.B *= float(diffuse.B) / 255.f;
	if (m->getStainedGlassWindow())
	{
		const CRGBAF tinted(factor.R * c.R, factor.G * c.G, factor.B * c.B, factor.A * c.A);
		// The light is tinted in proportion to a and then dimmed as for other materials. With
		// factor 1, a red of 0.2 and a of 0.5, red becomes (0.5 + 0.1) * 0.5 = 0.3, where the
		// plain case below leaves 0.5.
		factor = (factor * (1.f - a) + tinted * a) * (1.f - a);
	}
	else
		factor *= 1.f - a;
	// Overrides any count of opaque hits gathered so far, and the checks against 255 keep it from
	// wrapping to 0 later.
	code = 255;
}
