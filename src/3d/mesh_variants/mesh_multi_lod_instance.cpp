// The multi-LOD instance: the slot choice from the polygon budget and the coarse vertices.
#include "vyx/3d/mesh_multi_lod_instance.h"

#include <algorithm>
#include <cstring>

#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CMeshMultiLodInstance::registerBasic()
{
	CScene::registerModel(MeshMultiLodInstanceClassId, MeshBaseInstanceClassId, CMeshMultiLodInstance::creator);
}

// Gives null when the shape is unset or of another class, so every caller here tests the result
// before using it.
CMeshMultiLod* CMeshMultiLodInstance::getMultiLod() const
{
	return dynamic_cast<CMeshMultiLod*>(static_cast<IShape*>(Shape));
}

// The instance's own _CoarseMeshDist goes into the estimate, so two instances of one shape can
// give different counts at the same distance.
float CMeshMultiLodInstance::getNumTriangles(float distance)
{
	const CMeshMultiLod* shape = getMultiLod();
	return shape ? shape->getNumTrianglesWithCoarsestDist(distance, _CoarseMeshDist) : 0.f;
}

void CMeshMultiLodInstance::changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest)
{
	CMeshMultiLod* shape = getMultiLod();
	if (!shape || shape->getNumSlotMesh() == 0)
		return;
	// Only slot 0 is adjusted. The cast gives null for an empty slot or another kind of geometry,
	// and the call then changes nothing.
	if (auto* mrm = dynamic_cast<CMeshMRMGeom*>(shape->_MeshVector[0].MeshGeom))
		mrm->changeMRMDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
}

void CMeshMultiLodInstance::traverseLoadBalancing()
{
	CMeshBaseInstance::traverseLoadBalancing();
	// The slots are chosen in pass 1 alone, because chooseLod reads LoadBalancedFaceCount as the
	// budget.
	if (_OwnerScene && _OwnerScene->getLoadBalancingTrav().getLoadPass() == 1)
		chooseLod();
}

// Turns the polygon budget into a slot and a distance, then decides from that distance whether one
// slot is drawn or two are blended. _Lod0 at 0xffffffff means no main slot, and _Lod1 at -1 means
// no second one. Every path must leave _Lod0, _Lod1 and the Lod0Blend flag in agreement, since
// they persist from one choice to the next.
void CMeshMultiLodInstance::chooseLod()
{
	using CMeshSlot = CMeshMultiLod::CMeshSlot;
	// While this flag is set, the transparency state is left as it was found, on every path below.
	const bool bypass = getStateFlag(BypassLodOpacity) != 0;
	if (!bypass)
	{
		setTransparency(false);
		setOpacity(false);
	}
	_Lod1 = -1;
	CMeshMultiLod* shape = getMultiLod();
	const uint32 numSlots = shape ? shape->getNumSlotMesh() : 0;
	if (numSlots == 0)
	{
		_Lod0 = 0xffffffff;
		_BlendFlags &= ~Lod0Blend;
		return;
	}

	// The first slot whose end count fits the budget, else the last.
	const float budget = LoadBalancedFaceCount;
	uint32 lod0 = 0;
	// The walk relies on end counts falling from slot to slot. With ends of 500, 100 and 0 and a
	// budget of 300, slot 0 is passed over because 300 < 500, and slot 1 is kept.
	while (lod0 + 1 < numSlots && budget < shape->_MeshVector[lod0].EndPolygonCount)
		++lod0;
	_Lod0 = lod0;
	const CMeshSlot& slot = shape->_MeshVector[lod0];

	// A flat line has no inverse: its end distance stands for it.
	const float dist =
	    slot.PolygonCountSlope == 0.f ? slot.DistMax : (budget - slot.PolygonCountOffset) / slot.PolygonCountSlope;
	if (slot.MeshGeom)
		_PolygonCountLod0 = slot.MeshGeom->getNumTriangles(dist);

	// The blend zone lies at the end of this slot and has the next slot's blend length; the last
	// slot uses its own.
	const CMeshSlot* next = lod0 + 1 < numSlots ? &shape->_MeshVector[lod0 + 1] : nullptr;
	const float startBlend = slot.DistMax - (next ? next->BlendLength : slot.BlendLength);

	// Short of the blend zone a single slot is drawn, and _Lod1 keeps the -1 set at the top.
	if (dist <= startBlend)
	{
		if (!slot.MeshGeom)
			_Lod0 = 0xffffffff;
		else if (!bypass)
		{
			setTransparency((slot.Flags & CMeshSlot::IsTransparent) != 0);
			setOpacity((slot.Flags & CMeshSlot::IsOpaque) != 0);
		}
		_BlendFlags &= ~Lod0Blend;
		return;
	}

	// The factor falls from 1 at the start of the zone to 0 at DistMax. With DistMax 50 and a zone
	// starting at 40, a distance of 45 gives 5 / 10 = 0.5.
	BlendFactor = (slot.DistMax - dist) / (slot.DistMax - startBlend);
	// A budget below the last slot's end count puts the distance beyond DistMax, which makes the
	// factor negative.
	if (BlendFactor < 0)
		BlendFactor = 0;
	vxassert(BlendFactor<=1);
	BlendFactor = std::min(BlendFactor, 1.f);

	if (!slot.MeshGeom)
	{
		// There is no return here, as the next slot may still fade in over an empty one.
		_Lod0 = 0xffffffff;
		_BlendFlags &= ~Lod0Blend;
	}
	else if (!(slot.Flags & CMeshSlot::BlendOut))
	{
		if (!bypass)
			setTransparency((slot.Flags & CMeshSlot::IsTransparent) != 0);
		setOpacity((slot.Flags & CMeshSlot::IsOpaque) != 0);
		_BlendFlags &= ~Lod0Blend;
	}
	else
	{
		if (!bypass)
			setTransparency(true);
		_BlendFlags |= Lod0Blend;
	}

	if (next && next->MeshGeom && (next->Flags & CMeshSlot::BlendIn))
	{
		// Both slots are measured at the same distance, so the two counts describe the same moment
		// of the blend.
		_PolygonCountLod1 = next->MeshGeom->getNumTriangles(dist);
		_Lod1 = sint32(lod0 + 1);
		if (!bypass)
			setTransparency(true);
	}
}

// ---------------------------------------------------------------------------------------------
// Coarse vertices

CRGBA CMeshMultiLodInstance::getCoarseMeshLighting()
{
	CScene* scene = _OwnerScene;
	vxassert(scene);
	if (!scene)
		return CRGBA(255, 255, 255, 255);
	const CRGBA diffuse = scene->getSunDiffuse();
	const CRGBA ambient = scene->getSunAmbient();
	// Sunlight is scaled, then ambient is added and the sum capped at 255. With a contribution of
	// 255, sun is 127; a diffuse of 200 gives 200 * 127 / 256 = 99, and an ambient of 50 makes it
	// 149.
	const uint32 sun = getLightContribution().SunContribution / 2;
	auto channel = [sun](uint8 d, uint8 a) { return uint8(std::min<uint32>(d * sun / 256 + a, 255)); };
	return CRGBA(channel(diffuse.R, ambient.R), channel(diffuse.G, ambient.G), channel(diffuse.B, ambient.B), 255);
}

namespace
{

// The vertices of the coarse copy a source buffer fills; 0 when they do not fit it.
uint32 coarseVertexCount(const CVertexBuffer& vbSrc, uint32 expected, size_t dstSize, uint vtDstSize, uint dstOff,
                         uint valueBytes)
{
	vxassert(vbSrc.getVertexFormat() & (CVertexBuffer::PositionFlag|CVertexBuffer::TexCoord0Flag));
	vxassert(vbSrc.getNumVertices()==expected);
	const uint32 n = vbSrc.getNumVertices();
	// The value must lie inside one vertex and the buffer must hold them all. A UV at offset 12
	// needs a stride of at least 20, and 100 vertices of 24 bytes need 2400 bytes.
	if (n != expected || dstOff + valueBytes > vtDstSize || dstSize < size_t(n) * vtDstSize)
		return 0;
	return n;
}

} // namespace

void CMeshMultiLodInstance::setUVCoarseMesh(CMeshGeom& geom, uint vtDstSize, uint dstUvOff)
{
	const CVertexBuffer& vbSrc = geom.getVertexBuffer();
	const uint32 n = coarseVertexCount(vbSrc, _LastCoarseMeshNumVertices, _CoarseMeshVB.size(), vtDstSize, dstUvOff, 8);
	if (n == 0 || !vbSrc.hasValueEx(CVertexBuffer::TexCoord0))
		return;
	CVertexBufferRead vba;
	vbSrc.lock(vba);
	for (uint32 i = 0; i < n; ++i)
		std::memcpy(&_CoarseMeshVB[size_t(i) * vtDstSize + dstUvOff], vba.getTexCoordPointer(i, 0), 8);
}

// Positions go to offset 0 of each vertex, already transformed by the matrix, so a moved instance
// needs them written again.
void CMeshMultiLodInstance::setPosCoarseMesh(CMeshGeom& geom, const CMatrix& matrix, uint vtDstSize)
{
	const CVertexBuffer& vbSrc = geom.getVertexBuffer();
	const uint32 n = coarseVertexCount(vbSrc, _LastCoarseMeshNumVertices, _CoarseMeshVB.size(), vtDstSize, 0, 12);
	if (n == 0 || !vbSrc.hasValueEx(CVertexBuffer::Position))
		return;
	CVertexBufferRead vba;
	vbSrc.lock(vba);
	for (uint32 i = 0; i < n; ++i)
	{
		CVector p;
		std::memcpy(&p.x, vba.getVertexCoordPointer(i), 12);
		const CVector world = matrix.mulPoint(p);
		std::memcpy(&_CoarseMeshVB[size_t(i) * vtDstSize], &world.x, 12);
	}
}

void CMeshMultiLodInstance::setColorCoarseMesh(CRGBA color, uint vtDstSize, uint dstColorOff)
{
	if (dstColorOff + 4 > vtDstSize)
		return;
	// Here a short buffer limits the count instead of cancelling the write: 2000 bytes at a stride
	// of 24 take 83 vertices, even if 100 are expected.
	const size_t n = std::min(size_t(_LastCoarseMeshNumVertices), _CoarseMeshVB.size() / std::max(vtDstSize, 1u));
	const uint8 bytes[4] = {color.R, color.G, color.B, color.A};
	for (size_t i = 0; i < n; ++i)
		std::memcpy(&_CoarseMeshVB[i * vtDstSize + dstColorOff], bytes, 4);
}

} // namespace VX3D
