// CMeshMultiLodInstance, the scene model of a multi-LOD mesh: the slot chosen each frame, the
// fade between two slots, and its own copy of the coarse vertices.
#ifndef VX_3D_MESH_MULTI_LOD_INSTANCE_H
#define VX_3D_MESH_MULTI_LOD_INSTANCE_H

#include <vector>

#include "vyx/3d/mesh_base_instance.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

using VXMISC::sint64;

class CMeshGeom;
class CMeshMultiLod;

class CMeshMultiLodInstance : public CMeshBaseInstance
{
public:
	enum TBlendFlag : uint32
	{
		// _Lod0 is drawn fading out.
		Lod0Blend = 0x1
	};

	static void registerBasic();
	static CTransform* creator() { return new CMeshMultiLodInstance; }

	CMeshMultiLodInstance() = default;

	void traverseLoadBalancing() override;
	float getNumTriangles(float distance) override;
	void changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest) override;

	// The sun's colour scaled by the model's sun contribution, plus the sun ambient.
	VXMISC::CRGBA getCoarseMeshLighting();
	void setUVCoarseMesh(CMeshGeom& geom, uint vtDstSize, uint dstUvOff);
	void setPosCoarseMesh(CMeshGeom& geom, const CMatrix& matrix, uint vtDstSize);
	void setColorCoarseMesh(VXMISC::CRGBA color, uint vtDstSize, uint dstColorOff);

	uint64 _LastLodMatrixDate = 0;
	sint64 _LastLodLightingDate = 0;
	// The slot drawn; 0xffffffff: nothing, also before the first choice.
	uint32 _Lod0 = 0xffffffff;
	// The slot fading in; -1: none.
	sint32 _Lod1 = -1;
	uint32 _BlendFlags = 0;
	std::vector<uint8> _CoarseMeshVB;
	CMeshGeom* _LastCoarseMesh = nullptr;
	uint32 _LastCoarseMeshNumVertices = 0;
	float _PolygonCountLod0 = 0.f;
	float _PolygonCountLod1 = 0.f;
	float BlendFactor = 0.f;
	// Where the last slot is reached; -1 or 0: the shape's own distances.
	float _CoarseMeshDist = -1.f;

private:
	CMeshMultiLod* getMultiLod() const;
	void chooseLod();
};

} // namespace VX3D

#endif
