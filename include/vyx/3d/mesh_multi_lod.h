// CMeshMultiLod, a mesh shape of several independent geometries (slots), each shown up to a
// distance; the instance picks one from its polygon budget and may fade between two. A coarse
// slot is not drawn by itself: its vertices join the scene's coarse mesh manager.
#ifndef VX_3D_MESH_MULTI_LOD_H
#define VX_3D_MESH_MULTI_LOD_H

#include <vector>

#include "vyx/3d/mesh_base.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::uint16;

class CCoarseMeshManager;
class CMeshMultiLodInstance;

class CMeshMultiLod : public CMeshBase
{
public:
	// One slot. It owns its geometry.
	class CMeshSlot
	{
	public:
		enum TFlag : uint8
		{
			BlendIn = 0x01,
			BlendOut = 0x02,
			CoarseMesh = 0x04,
			IsOpaque = 0x08,
			IsTransparent = 0x10
		};

		CMeshSlot() = default;
		CMeshSlot(CMeshSlot&& other) noexcept;
		CMeshSlot& operator=(CMeshSlot&& other) noexcept;
		CMeshSlot(const CMeshSlot&) = delete;
		CMeshSlot& operator=(const CMeshSlot&) = delete;
		~CMeshSlot();

		IMeshGeom* MeshGeom = nullptr;
		// The polygon count line: count(d) = slope × d + offset.
		float PolygonCountSlope = 0.f;
		float PolygonCountOffset = 0.f;
		float DistMax = 0.f;
		float EndPolygonCount = 0.f;
		float BlendLength = 0.f;
		uint8 Flags = 0;
		// Derived when the shape compiles; never stored.
		uint32 CoarseNumTris = 0;
		std::vector<uint16> CoarseTriangles;

		// Reading refuses an object that is not a mesh geometry.
		void serial(VXMISC::IStream& f);
	};

	// What an exporter gives to build the shape.
	class CMeshMultiLodBuild
	{
	public:
		class CBuildSlot
		{
		public:
			// Ownership passes to the shape.
			IMeshGeom* MeshGeom = nullptr;
			float DistMax = 0.f;
			float BlendLength = 0.f;
			uint8 Flags = 0;
		};

		bool StaticLod = false;
		CMeshBase::CMeshBaseBuild BaseMesh;
		std::vector<CBuildSlot> LodMeshes;
	};
	// The names the exporter knows them by.
	using CMultiLodBuild = CMeshMultiLodBuild;
	using CMultiLodSlot = CMeshMultiLodBuild::CBuildSlot;

	CMeshMultiLod() = default;
	CMeshMultiLod(const CMeshMultiLod&) = delete;
	CMeshMultiLod& operator=(const CMeshMultiLod&) = delete;
	~CMeshMultiLod() override = default;

	VXMISC_DECLARE_CLASS(CMeshMultiLod)

	void build(CMeshMultiLodBuild& mbuild);

	uint getNumSlotMesh() const { return uint(_MeshVector.size()); }
	const IMeshGeom* getMeshGeom(uint slot) const;
	const CMeshSlot& getSlot(uint slot) const { return _MeshVector[slot]; }
	bool getStaticLod() const { return _StaticLod; }
	// The polygon count at a distance; a coarsest distance other than -1 and 0 is where the last
	// slot is reached.
	float getNumTrianglesWithCoarsestDist(float distance, float coarsestDist) const;

	// IShape.
	void serial(VXMISC::IStream& f) override;
	CTransformShape* createInstance(CScene& scene) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* drv, CTransformShape* trans, bool passOpaque) override;
	void getAABBox(VXMISC::CAABBox& bbox) const override;
	void profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool passOpaque) override;
	float getNumTriangles(float distance) override { return getNumTrianglesWithCoarsestDist(distance, -1.f); }
	IMeshGeom* supportMeshBlockRendering(CTransformShape* trans, float& polygonCount) const override;
	void buildCpuGeometry() override;

private:
	friend class CMeshMultiLodInstance;

	void clear();
	// Coarse triangle lists and the collision mesh, after a build and a read.
	void compileRunTime();
	void compileCoarseMesh(CMeshSlot& slot);
	void renderMeshGeom(uint slot, IDriver* drv, CMeshMultiLodInstance* trans, float polygonCount, uint32 rdrFlags,
	                    float globalAlpha, CCoarseMeshManager* manager);
	void renderCoarseMesh(uint slot, IDriver* drv, CMeshMultiLodInstance* trans, CCoarseMeshManager* manager);
	void profileMeshGeom(uint slot, CRenderTrav* rdrTrav, CMeshMultiLodInstance* trans, float polygonCount,
	                     uint32 rdrFlags);

	bool _StaticLod = false;
	std::vector<CMeshSlot> _MeshVector;
};

} // namespace VX3D

#endif
