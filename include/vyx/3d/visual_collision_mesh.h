// The static collision geometry of a mesh shape, in the shape's space and shared by its
// instances: camera collision and shadow reception, through a fixed grid of its triangles.
#ifndef VX3D_VISUAL_COLLISION_MESH_H
#define VX3D_VISUAL_COLLISION_MESH_H

#include <vector>

#include "vyx/3d/camera_collision_volume.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class IDriver;
class CIndexBuffer;
class CMaterial;
class CShadowMap;
class CShadowTexMatrices;
class CVertexBuffer;

// What each shadow receiver is handed while a shadow map is projected.
struct CShadowProjectionContext
{
	IDriver* Driver = nullptr;
	const CShadowMap* ShadowMap = nullptr;
	// The caster's world position; the map's planes are relative to it.
	VXMISC::CVector CasterPos;
	// The receiving volume in world space.
	VXMISC::CAABBox ShadowWorldBB;
	const CShadowTexMatrices* Projector = nullptr;
	CMaterial* Material = nullptr;
	// Scratch buffer of the receivers' indices.
	CIndexBuffer* IndexBuffer = nullptr;
};

class CVisualCollisionMesh : public VXMISC::CRefCount
{
public:
	// A square grid over a box in X and Y, whose cells list the elements (16-bit ids) they meet.
	// Filled between create and compile, read-only afterwards.
	class CStaticGrid
	{
	public:
		// nbQuads cells along each axis, a power of two.
		void create(VXMISC::uint32 nbQuads, VXMISC::uint32 nbElts, const VXMISC::CAABBox& gridBBox);
		void add(VXMISC::uint16 id, const VXMISC::CAABBox& bbox);
		void compile();
		// Writes each element meeting the box's cells once into selection[0..n-1] and returns n;
		// the vector is grown to the element count, never shrunk.
		VXMISC::uint32 select(const VXMISC::CAABBox& bbox, std::vector<VXMISC::uint16>& selection);

		VXMISC::uint32 getSize() const { return _Size; }
		// The ids listed by cell (x, y).
		std::vector<VXMISC::uint16> getCell(VXMISC::uint32 x, VXMISC::uint32 y) const;

	private:
		struct CCell
		{
			VXMISC::uint32 Start = 0;
			VXMISC::uint32 Count = 0;
		};
		struct CEltBox
		{
			VXMISC::uint32 X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
		};

		// The cells [x0, x1) x [y0, y1) of a box, at least one, clamped onto the grid.
		CEltBox cellRange(const VXMISC::CAABBox& bbox) const;

		VXMISC::uint32 _SizeLog2 = 0;
		VXMISC::uint32 _Size = 0;
		VXMISC::CVector _Origin;
		VXMISC::CVector _CellScale;
		std::vector<CCell> _Cells;
		std::vector<VXMISC::uint16> _CellData;
		VXMISC::uint32 _GridDataSize = 0;
		std::vector<CEltBox> _EltBoxes;
		VXMISC::uint32 _QueryStamp = 0;
		std::vector<VXMISC::uint32> _EltStamp;
	};

	static constexpr VXMISC::uint32 MaxVertices = 65535;
	static constexpr VXMISC::uint32 MaxIndices = 196605;

	// False, the mesh unchanged, for no vertex or index, more than MaxVertices vertices or
	// MaxIndices indices, or an index that is not below the vertex count.
	bool build(const std::vector<VXMISC::CVector>& vertices, const std::vector<VXMISC::uint32>& triangles,
	           CVertexBuffer& vbForShadowRender);

	// The box of the vertices placed by the matrix; the default box without vertex.
	VXMISC::CAABBox computeWorldBBox(const VXMISC::CMatrix& instanceMatrix) const;
	// The free fraction (0 to 1) of the volume's segment against the mesh placed by the matrix.
	float getCameraCollision(const VXMISC::CMatrix& instanceMatrix, const CCameraCollisionVolume& volume);
	// Draws the triangles of the mesh placed by the matrix that may receive the shadow.
	void receiveShadowMap(const VXMISC::CMatrix& instanceMatrix, const CShadowProjectionContext& context);

	const std::vector<VXMISC::CVector>& getVertices() const { return _CollisionVertices; }
	const std::vector<VXMISC::uint16>& getTriangles() const { return _CollisionTriangles; }
	const CStaticGrid& getGrid() const { return _TriangleGrid; }

private:
	std::vector<VXMISC::CVector> _CollisionVertices;
	std::vector<VXMISC::uint16> _CollisionTriangles;
	CStaticGrid _TriangleGrid;
	VXMISC::CRefPtr<CVertexBuffer> _ShadowVertexBuffer;
};

} // namespace VX3D

#endif
