// The mesh-base part of every mesh shape: its materials, and the shape-side descriptions of its
// animated materials and blend-shape factors.
#ifndef VX3D_MESH_BASE_H
#define VX3D_MESH_BASE_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/material.h"
#include "vyx/3d/ray_mesh.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/track.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/quat.h"

namespace VX3D
{

class CMeshBaseInstance;
class CScene;
class CVisualCollisionMesh;
class CVertexBuffer;

// How a mesh paints the texture of a LOD character: the texture size and the texel references.
class CLodCharacterTexture
{
public:
	struct CTUVQ
	{
		uint8 T = 0, U = 0, V = 0, Q = 0;
	};
	uint32 Width = 32;
	uint32 Height = 32;
	std::vector<CTUVQ> Texture;

	void serial(VXMISC::IStream& f);
};

// The default texture-matrix tracks of one texture stage.
class CTexMatDefaultTracks
{
public:
	CTrackDefaultFloat DefaultUTrans, DefaultVTrans, DefaultUScale, DefaultVScale, DefaultWRot;

	CTexMatDefaultTracks() { setDefaultValues(); }
	void setDefaultValues();
	// WRot is not stored: it keeps its default.
	void serial(VXMISC::IStream& f);
};

class CMeshBase : public IShape
{
public:
	// One animated material: its default tracks and its animated textures by id.
	class CMaterialBase : public VXMISC::CRefCount
	{
	public:
		std::string Name;
		CTrackDefaultRGBA DefaultAmbient;
		CTrackDefaultRGBA DefaultDiffuse;
		CTrackDefaultRGBA DefaultSpecular;
		CTrackDefaultFloat DefaultShininess;
		CTrackDefaultRGBA DefaultEmissive;
		CTrackDefaultFloat DefaultOpacity;
		CTrackDefaultInt DefaultTexture;
		CTexMatDefaultTracks DefaultTexMatTracks[IDRV_MAT_MAXTEXTURES];
		std::map<uint32, VXMISC::CSmartPtr<ITexture>> _AnimatedTextures;

		void setAnimatedTexture(uint32 id, ITexture* texture) { _AnimatedTextures[id] = texture; }
		bool validAnimatedTexture(uint32 id) const { return _AnimatedTextures.count(id) != 0; }
		ITexture* getAnimatedTexture(uint32 id) const;
		void serial(VXMISC::IStream& f);
	};

	// The shape side of one blend shape: its name and default factor.
	class CMorphBase : public VXMISC::CRefCount
	{
	public:
		std::string Name;
		CTrackDefaultFloat DefaultFactor;

		// The name alone is stored.
		void serial(VXMISC::IStream& f) { f.serial(Name); }
	};

	enum TCollisionMeshGeneration : uint32
	{
		CollisionMeshAuto = 0,
		CollisionMeshNever,
		CollisionMeshAlways
	};

	struct CLightmapStage
	{
		uint8 MaterialId = 0;
		uint8 StageId = 0;
		void serial(VXMISC::IStream& f);
	};

	// One lightmap light group and the material stages whose factor it sets.
	struct CLightmapInfo
	{
		uint32 LightGroup = 0;
		std::string AnimatedLight;
		std::vector<CLightmapStage> Stages;
		void serial(VXMISC::IStream& f);
	};

	// What an exporter gives to build the mesh-base part.
	struct CMeshBaseBuild
	{
		bool bCastShadows = false;
		bool bRcvShadows = false;
		bool UseLightingLocalAttenuation = false;
		VXMISC::CVector DefaultPos{0, 0, 0};
		VXMISC::CVector DefaultPivot{0, 0, 0};
		VXMISC::CVector DefaultRotEuler{0, 0, 0};
		VXMISC::CQuat DefaultRotQuat;
		VXMISC::CVector DefaultScale{1, 1, 1};
		std::vector<CMaterial> Materials;
		std::vector<CLightmapInfo> LightInfos;
		std::vector<float> DefaultMorphFactors;
		std::vector<std::string> MorphNames;
		uint32 CollisionMeshGeneration = 0;
	};

	CMeshBase();
	// A copy holds no collision mesh: its shape builds its own.
	CMeshBase(const CMeshBase& other);
	CMeshBase& operator=(const CMeshBase& other);
	~CMeshBase() override;

	void buildMeshBase(CMeshBaseBuild& m);
	void serialMeshBase(VXMISC::IStream& f);
	void instanciateMeshBase(CMeshBaseInstance* mi, CScene* ownerScene);
	// A new scene model of the class showing this shape, its mesh base instanced; null when the
	// class makes no mesh instance.
	CMeshBaseInstance* newMeshInstance(CScene& scene, const VXMISC::CClassId& classId);
	// A new scene model of the class showing this shape and its geometry; null when the class
	// makes no mesh instance. Its render filter depends on the geometry's vertex program.
	CMeshBaseInstance* createMeshInstance(CScene& scene, const VXMISC::CClassId& classId, IMeshGeom& geom,
	                                      uint32 renderFilter, uint32 renderFilterWithProgram);
	// Drops the unused materials; remap gets each old material's new index, or -1.
	void applyMaterialUsageOptim(const std::vector<bool>& materialUsed, std::vector<VXMISC::sint>& remap);
	void setAnimatedMaterial(uint32 id, const std::string& matName);
	CMaterialBase* getAnimatedMaterial(uint32 id);
	void setAutoAnim(bool on) { _AutoAnim = on; }
	bool getAutoAnim() const { return _AutoAnim; }

	void flushTextures(IDriver& driver, uint selectedTexture) override;
	bool useLightingLocalAttenuation() const override { return _UseLightingLocalAttenuation; }

	uint32 getNbMaterial() const { return uint32(_Materials.size()); }
	const CMaterial& getMaterial(uint32 id) const { return _Materials[id]; }
	CMaterial& getMaterial(uint32 id) { return _Materials[id]; }
	const std::vector<CLightmapInfo>& getLightInfos() const { return _LightInfos; }
	const std::map<uint32, CMaterialBase>& getAnimatedMaterials() const { return _AnimatedMaterials; }
	const std::vector<CMorphBase>& getAnimatedMorphs() const { return _AnimatedMorph; }
	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }
	CTrackDefaultVector* getDefaultPivot() { return &_DefaultPivot; }
	CTrackDefaultVector* getDefaultRotEuler() { return &_DefaultRotEuler; }
	CTrackDefaultQuat* getDefaultRotQuat() { return &_DefaultRotQuat; }
	CTrackDefaultVector* getDefaultScale() { return &_DefaultScale; }
	bool isLightable() const { return _IsLightable; }
	bool hasOpaqueMaterial() const { return _HasOpaqueMaterial; }
	bool hasTransparentMaterial() const { return _HasTransparentMaterial; }
	TCollisionMeshGeneration getCollisionMeshGeneration() const { return _CollisionMeshGeneration; }
	void setCollisionMeshGeneration(TCollisionMeshGeneration mode) { _CollisionMeshGeneration = mode; }
	CVisualCollisionMesh* getVisualCollisionMesh() const { return _VisualCollisionMesh; }
	const CShapeCpuGeometry& getCpuGeometry() const { return _CpuGeometry; }
	const CLodCharacterTexture* getLodCharacterTexture() const { return _LodCharacterTexture; }
	// The mesh keeps its own copy; existing instances are not changed.
	void setLodCharacterTexture(const CLodCharacterTexture& texture);
	void resetLodCharacterTexture();

protected:
	void computeIsLightable();
	void computeOpacity();
	void copyMeshBase(const CMeshBase& other);
	// Builds the collision mesh when the generation mode asks for one.
	void buildVisualCollisionMesh(const std::vector<VXMISC::CVector>& vertices, const std::vector<uint32>& triangles,
	                              CVertexBuffer& vb, bool haveGeometry);
	void deleteVisualCollisionMesh();

	std::vector<CMaterial> _Materials;
	std::vector<CLightmapInfo> _LightInfos;
	std::map<uint32, CMaterialBase> _AnimatedMaterials;
	CTrackDefaultVector _DefaultPos;
	CTrackDefaultVector _DefaultPivot;
	CTrackDefaultVector _DefaultRotEuler;
	CTrackDefaultQuat _DefaultRotQuat;
	CTrackDefaultVector _DefaultScale;
	CTrackDefaultRGBA _DefaultLightmapFactor;
	std::vector<CMorphBase> _AnimatedMorph;
	bool _IsLightable = false;
	bool _UseLightingLocalAttenuation = false;
	bool _AutoAnim = false;
	bool _HasOpaqueMaterial = false;
	bool _HasTransparentMaterial = false;
	TCollisionMeshGeneration _CollisionMeshGeneration = CollisionMeshAuto;
	CVisualCollisionMesh* _VisualCollisionMesh = nullptr;
	CShapeCpuGeometry _CpuGeometry;
	CLodCharacterTexture* _LodCharacterTexture = nullptr;
};

} // namespace VX3D

#endif
