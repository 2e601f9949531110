// Class identifiers: 64-bit constants naming a class by number. Two families: scene-model classes
// (created by identifier through a model registry, model_registry.h) and input-event kinds
// (dispatched by identifier by the event server). Never written to files.
#ifndef VX_CLASS_ID_H
#define VX_CLASS_ID_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CClassId
{
public:
	static const CClassId Null;

	constexpr CClassId() = default;
	// high * 2^32 + low; neither half is sign-extended.
	constexpr CClassId(uint32 high, uint32 low) : _Uid((uint64(high) << 32) | uint64(low)) {}

	constexpr uint64 value() const { return _Uid; }
	constexpr uint32 high() const { return uint32(_Uid >> 32); }
	constexpr uint32 low() const { return uint32(_Uid); }

	constexpr bool operator==(const CClassId& o) const { return _Uid == o._Uid; }
	constexpr bool operator!=(const CClassId& o) const { return _Uid != o._Uid; }
	// Unsigned order of the 64-bit values: the high halves decide, then the low halves.
	constexpr bool operator<(const CClassId& o) const { return _Uid < o._Uid; }

private:
	uint64 _Uid = 0;
};

inline constexpr CClassId CClassId::Null{};

// Input-event kinds. These must equal what the render drivers' event emitters send.
inline constexpr CClassId KeyDownEventId(0x3c2643da, 0x43f802a1);
inline constexpr CClassId KeyUpEventId(0x01e62e85, 0x68a35d46);
inline constexpr CClassId FocusEventId(0x17650fac, 0x19f85dde);
inline constexpr CClassId CloseWindowEventId(0x69be73fe, 0x4b07603b);
inline constexpr CClassId MouseMoveEventId(0x3dd12fdb, 0x472f548b);
inline constexpr CClassId MouseDownEventId(0x035b7878, 0x5d4a0f86);
inline constexpr CClassId MouseUpEventId(0x0cce1f7e, 0x7ed344d7);
inline constexpr CClassId MouseWheelEventId(0x73ac4321, 0x4c273150);

// Further event kinds of the same set that no listener here tells apart; a source sending one of
// them uses these values.
inline constexpr CClassId OtherEventIds[7] = {
    CClassId(0x552255fe, 0x75a2373f), CClassId(0x49b5af8f, 0x7f52cd26), CClassId(0x7da66b0a, 0x1ef74519),
    CClassId(0xb5cb1333, 0xd092e63a), CClassId(0x55a94cb3, 0x3e641517), CClassId(0x01751559, 0x25b52b3c),
    CClassId(0x261f1ede, 0x1b0a6c3a),
};

} // namespace VXMISC

namespace VX3D
{

using VXMISC::CClassId;

// Scene-model classes.
inline constexpr CClassId TransformClassId(0x174750cb, 0x0f952024);
inline constexpr CClassId CameraClassId(0x5752634c, 0x6abe76f5);
inline constexpr CClassId MeshBaseInstanceClassId(0x0ef44331, 0x739f6bcf);
inline constexpr CClassId MeshInstanceClassId(0x6bfe0a34, 0x23b26dc9);
inline constexpr CClassId MeshMRMInstanceClassId(0x0ec608f3, 0x01111c33);
inline constexpr CClassId MeshMRMSkinnedInstanceClassId(0x6cfd2619, 0x2f8f36fc);
inline constexpr CClassId LandscapeModelClassId(0x5a573b55, 0x6b395829);
inline constexpr CClassId TransformShapeClassId(0x1e6115e6, 0x63502517);
inline constexpr CClassId SkeletonModelClassId(0x7d4703b4, 0x43ad6ab1);
inline constexpr CClassId ParticleSystemModelClassId(0x3a9b1dc3, 0x49627ff0);
inline constexpr CClassId MeshMultiLodInstanceClassId(0x1ade6ef8, 0x075c5a84);
inline constexpr CClassId ClusterClassId(0x13f37e46, 0x3e880780);
inline constexpr CClassId FlareModelClassId(0x6d674c32, 0x53b961a0);
inline constexpr CClassId WaterModelClassId(0x41a0732e, 0x6c664506);
inline constexpr CClassId WaveMakerModelClassId(0x16da3356, 0x7dec65fd);
inline constexpr CClassId VegetableBlendLayerModelClassId(0x77375163, 0x2fca1003);
inline constexpr CClassId RootModelClassId(0x25f0505d, 0x075c69f9);
inline constexpr CClassId PointLightModelClassId(0x7e842eba, 0x140b6c69);
inline constexpr CClassId SegRemanenceClassId(0x4ef83d8d, 0x14d018f7);
inline constexpr CClassId QuadGridClipManagerClassId(0x1ffb079a, 0x6c536a96);

// The basic model classes in the order the scene registers them, with their registered bases.
// (CCluster and CRootModel derive from CTransform but are entered without a base.)
struct CModelClassInfo
{
	const char* ClassName;
	CClassId Id;
	CClassId BaseId;
};

inline constexpr CModelClassInfo BasicModelClasses[20] = {
    {"CTransform", TransformClassId, CClassId::Null},
    {"CCamera", CameraClassId, TransformClassId},
    {"CMeshBaseInstance", MeshBaseInstanceClassId, TransformShapeClassId},
    {"CMeshInstance", MeshInstanceClassId, MeshBaseInstanceClassId},
    {"CMeshMRMInstance", MeshMRMInstanceClassId, MeshBaseInstanceClassId},
    {"CMeshMRMSkinnedInstance", MeshMRMSkinnedInstanceClassId, MeshBaseInstanceClassId},
    {"CLandscapeModel", LandscapeModelClassId, TransformClassId},
    {"CTransformShape", TransformShapeClassId, TransformClassId},
    {"CSkeletonModel", SkeletonModelClassId, TransformShapeClassId},
    {"CParticleSystemModel", ParticleSystemModelClassId, TransformShapeClassId},
    {"CMeshMultiLodInstance", MeshMultiLodInstanceClassId, MeshBaseInstanceClassId},
    {"CCluster", ClusterClassId, CClassId::Null},
    {"CFlareModel", FlareModelClassId, TransformShapeClassId},
    {"CWaterModel", WaterModelClassId, TransformShapeClassId},
    {"CWaveMakerModel", WaveMakerModelClassId, TransformShapeClassId},
    {"CVegetableBlendLayerModel", VegetableBlendLayerModelClassId, TransformClassId},
    {"CRootModel", RootModelClassId, CClassId::Null},
    {"CPointLightModel", PointLightModelClassId, TransformClassId},
    {"CSegRemanence", SegRemanenceClassId, TransformShapeClassId},
    {"CQuadGridClipManager", QuadGridClipManagerClassId, TransformClassId},
};

} // namespace VX3D

#endif
