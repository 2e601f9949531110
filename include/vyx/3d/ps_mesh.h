// Particles drawn with mesh shapes. CPSShapeParticle: the editor's interface to their shapes.
// CPSMesh: a scene instance of one shape per particle, placed, oriented and scaled at every
// motion step; the scene draws them. CPSConstraintMesh: copies of a small mesh (or a morph
// between several of one layout) transformed by the renderer itself, 64 particles a draw, through
// a display cache shared by the process.
#ifndef VX3D_PS_MESH_H
#define VX3D_PS_MESH_H

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/ps_attrib.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CMesh;
class CShapeBank;
class CTransformShape;

// The name under which the placeholder cube joins a shape bank.
extern const char* const DummyMeshShapeName;
extern const char* const DummyConstraintMeshShapeName;
// A unit cube centred on the origin, textured with the placeholder picture.
CMesh* buildDummyMeshShape();

class CPSShapeParticle
{
public:
	virtual ~CPSShapeParticle() = default;
	virtual void setShape(const std::string& shapeName) = 0;
	virtual std::string getShape() const = 0;
};

class CPSMesh : public CPSParticle,
                public CPSSizedParticle,
                public CPSRotated3DPlaneParticle,
                public CPSRotated2DParticle,
                public CPSShapeParticle
{
public:
	// Particles placed per scheme batch.
	static constexpr uint32 PlacementBatch = 512;

	explicit CPSMesh(const std::string& shape = "");
	~CPSMesh() override;
	std::string getClassName() override { return "CPSMesh"; }
	// Version 3; the instances are not stored: the first step makes them.
	void serial(VXMISC::IStream& f) override;
	// Motion: the instances are placed; tool pass: the icon.
	void step(TPSProcessPass pass) override;
	void releaseAllRef() override;
	void onShow(bool shown) override;
	void newElement(const CPSEmitterState& info) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;
	bool hasTransparentFaces() override { return false; }
	bool hasOpaqueFaces() override { return false; }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return false; }
	void draw(bool /* opaque */) override {}
	uint32 getNumWantedTris() const override { return 0; }
	float getZBias() const override { return 0.f; }

	// The same name keeps the instances; another drops them, and the next step makes new ones.
	void setShape(const std::string& shape) override;
	std::string getShape() const override { return _ShapeName; }

	virtual void updatePos();
	const CPSAttrib<CTransformShape*>& getInstances() const { return _Instances; }

protected:
	CPSLocated* getSizeOwner() override { return _Owner; }
	CPSLocated* getPlaneBasisOwner() override { return _Owner; }
	CPSLocated* getAngle2DOwner() override { return _Owner; }

	// A hidden instance of the shape, or of the placeholder cube when the shape cannot be had.
	CTransformShape* createInstance();
	void deleteAllInstances();

	std::string _ShapeName;
	CPSAttrib<CTransformShape*> _Instances;
};

class CPSConstraintMesh : public CPSParticle,
                          public CPSSizedParticle,
                          public CPSRotated3DPlaneParticle,
                          public CPSHintParticleRotateTheSame,
                          public CPSShapeParticle,
                          public CPSColoredParticle
{
public:
	static constexpr uint32 MaxVerticesPerMesh = 512;
	static constexpr uint32 ConstraintMeshMaxNumPrerotatedModels = 32;
	static constexpr uint32 ConstraintMeshBufSize = 64;
	static constexpr uint32 PreRotatedVertices = ConstraintMeshMaxNumPrerotatedModels * MaxVerticesPerMesh;

	enum TTexAnimType
	{
		NoAnim = 0,
		GlobalAnim,
		Last
	};

	// One stage's texture-matrix animation.
	struct CStageTexAnim
	{
		VXMISC::CVector2f TranslationStart = VXMISC::CVector2f(0.f, 0.f);
		VXMISC::CVector2f TranslationSpeed = VXMISC::CVector2f(0.f, 0.f);
		VXMISC::CVector2f TranslationAccel = VXMISC::CVector2f(0.f, 0.f);
		VXMISC::CVector2f ScaleStart = VXMISC::CVector2f(1.f, 1.f);
		VXMISC::CVector2f ScaleSpeed = VXMISC::CVector2f(0.f, 0.f);
		VXMISC::CVector2f ScaleAccel = VXMISC::CVector2f(0.f, 0.f);
		float RotationSpeed = 0.f;
		float RotationAccel = 0.f;

		// Version 1.
		void serial(VXMISC::IStream& f);
		// The texture matrix at animation time t, turning and scaling about (0.5, 0.5).
		void buildMatrix(float t, CMatrix& dest) const;
	};

	// One render pass of a cached display.
	struct CDisplayPass
	{
		CMaterial Material;
		CMaterial SourceMaterial;
		CIndexBuffer Triangles;
	};
	// 64 copies of a mesh in one vertex format, with its passes.
	struct CMeshDisplay
	{
		std::vector<std::unique_ptr<CDisplayPass>> Passes;
		CVertexBuffer VertexBuffer;
	};
	// The displays most recently used, at most a fixed number.
	class CMeshDisplayShare
	{
	public:
		explicit CMeshDisplayShare(uint32 maxDisplays) : _MaxDisplays(maxDisplays) {}
		CMeshDisplay& getMeshDisplay(const CMesh* mesh, const CVertexBuffer& meshVb, uint32 format);
		uint32 getNumDisplays() const { return _NumDisplays; }
		uint32 getMaxDisplays() const { return _MaxDisplays; }
		// Whether a display of that pair is held.
		bool holds(const CMesh* mesh, uint32 format) const;
		void clear();

		static void buildRdrPassSet(std::vector<std::unique_ptr<CDisplayPass>>& passes, const CMesh& m);
		static void buildVB(CVertexBuffer& dest, const CVertexBuffer& meshVb, uint32 destFormat);

	private:
		struct CEntry
		{
			// Weak: a display never outlives its mesh's identity.
			VXMISC::CRefPtr<CMesh> Mesh;
			uint32 Format = 0;
			CMeshDisplay Display;
		};
		uint32 _MaxDisplays;
		uint32 _NumDisplays = 0;
		std::list<CEntry> _Entries;
	};

	CPSConstraintMesh();
	~CPSConstraintMesh() override;
	std::string getClassName() override { return "CPSConstraintMesh"; }
	// Version 4; versions 1 to 3 read (a single shape name).
	void serial(VXMISC::IStream& f) override;
	// Render passes draw; motion: nothing; tool pass: the icon.
	void step(TPSProcessPass pass) override;
	void newElement(const CPSEmitterState& info) override;
	bool hasTransparentFaces() override;
	bool hasOpaqueFaces() override;
	bool hasLightableFaces() override;
	bool supportGlobalColorLighting() const override { return false; }
	void draw(bool opaque) override;
	uint32 getNumWantedTris() const override;
	float getZBias() const override { return 0.f; }

	// Shapes: every setter touches the meshes, which reload at the next use; every getter loads
	// them first when touched.
	void setShape(const std::string& meshFileName) override;
	std::string getShape() const override;
	void setShapeList(const std::string* shapesNames, uint32 numShapes);
	void copyShapeList(std::string* shapesNames) const;
	uint32 getShapeCount() const;
	void setShape(uint32 index, const std::string& shapeName);
	const std::string& getShape(uint32 index) const;
	bool isBuildValid() const { return _BuildValid; }
	// Loads again; numVerts gets per name the vertex count or -1 (no shape), -2 (not a mesh),
	// -3 (more than 512 vertices).
	bool checkShapes(std::vector<sint32>& numVerts);

	// Morphing between the meshes of the list.
	void setMorphFactor(float factor);
	float getMorphFactor() const { return _MorphFactor; }
	void setMorphFactorScheme(CPSAttribMaker<float>* scheme);
	CPSAttribMaker<float>* getMorphFactorScheme() { return _MorphFactorScheme; }
	const CPSAttribMaker<float>* getMorphFactorScheme() const { return _MorphFactorScheme; }

	void forceStageModulationByColor(uint stage, bool force);
	bool isStageModulationForced(uint stage) const;
	void forceVertexColorLighting(bool force = true) { _ForceVertexColorLighting = force; }
	bool isVertexColorLightingForced() const { return _ForceVertexColorLighting; }
	void setResetAnimTimeOnNewElement(bool reset = true) { _ResetAnimTimeOnNewElement = reset; }
	bool getResetAnimTimeOnNewElement() const { return _ResetAnimTimeOnNewElement; }

	void setTexAnimType(TTexAnimType type);
	TTexAnimType getTexAnimType() const { return _GlobalAnimationEnabled ? GlobalAnim : NoAnim; }
	void setGlobalTexAnim(uint stage, const CStageTexAnim& properties);
	const CStageTexAnim& getGlobalTexAnim(uint stage) const;
	const CStageTexAnim* getGlobalTexAnims() const { return _GlobalTexAnims.get(); }

	void hintRotateTheSame(uint32 nbConfiguration, float minAngularSpeed = 3.1415927f,
	                       float maxAngularSpeed = 3.1415927f) override;
	void disableSharedRotations() override { hintRotateTheSame(0, 3.1415927f, 3.1415927f); }
	uint32 getSharedRotations(float& minAngularSpeed, float& maxAngularSpeed) const override;
	const std::vector<CRotationConfig>& getRotationConfigs() const { return _RotationConfigs; }
	const std::vector<uint32>& getConfigIndexes() const { return _ConfigIndexes; }

	// Loads the meshes when touched; true when every name gave a usable mesh.
	bool update(std::vector<sint32>* numVerts = nullptr);
	void releaseMeshes();
	// The buffer read for mesh index: the mesh's own, or a readable copy when the driver holds it.
	const CVertexBuffer* getMeshVB(uint32 index);
	const std::vector<VXMISC::CSmartPtr<CMesh>>& getMeshes() const { return _Meshes; }
	// The cached materials back to the meshes' own.
	void resetDisplayMaterials();

	// The pre-rotated buffers, set up once when the particle classes are registered.
	static void initPreRotatedVBs();
	static CMeshDisplayShare& getDisplayCache() { return _DisplayCache; }
	static const CVertexBuffer& getPreRotatedVB(bool withNormal)
	{
		return withNormal ? _PreRotatedMeshVBWithNormal : _PreRotatedMeshVB;
	}

protected:
	friend class CPSConstraintMeshHelper;

	CPSLocated* getSizeOwner() override { return _Owner; }
	CPSLocated* getPlaneBasisOwner() override { return _Owner; }
	CPSLocated* getColorOwner() override { return _Owner; }
	void updateMaterialForColor() override {}

	void touch()
	{
		_Touched = true;
		_BuildValid = false;
	}
	// What the shape getters run first: the load when touched (without a scene, only the empty
	// list named after the dummy mesh).
	void updateBeforeGet() const;
	void fillConfigIndexes() { drawConfigIndexes(_ConfigIndexes, uint32(_RotationConfigs.size()), _Owner); }
	void prepareDisplayPasses(float t, CMeshDisplay& display, bool opaque);
	void applyStageModulation(CMaterial& dest, const CMaterial& src) const;
	static void renderDisplayPasses(IDriver& drv, uint32 count, CMeshDisplay& display, bool opaque);
	void computeColors(CVertexBuffer& outVB, const CVertexBuffer& inVB, uint32 startIndex, uint32 size, uint32 srcStep,
	                   CVertexBufferReadWrite& outLock, const CVertexBufferRead& inLock);

	std::vector<std::string> _MeshShapeFileName;
	std::vector<VXMISC::CSmartPtr<CMesh>> _Meshes;
	std::vector<const CVertexBuffer*> _MeshVertexBuffers;
	uint32 _TriCount = 0;
	CShapeBank* _MeshBank = nullptr;
	float _MinAngularSpeed = 3.1415927f;
	float _MaxAngularSpeed = 3.1415927f;
	std::vector<CRotationConfig> _RotationConfigs;
	std::vector<uint32> _ConfigIndexes;
	CPSConfigIndexTable _ConfigIndexTable{_RotationConfigs, _ConfigIndexes};
	uint8 _ColorModulatedStages = 0;
	bool _Touched = true;
	bool _TransparentFacesPresent = false;
	bool _OpaqueFacesPresent = false;
	bool _ForceVertexColorLighting = false;
	bool _GlobalAnimationEnabled = false;
	bool _ResetAnimTimeOnNewElement = false;
	bool _LightableFacesPresent = false;
	bool _BuildValid = false;
	std::unique_ptr<CStageTexAnim[]> _GlobalTexAnims;
	float _GlobalAnimStartDate = 0.f;
	float _MorphFactor = 0.f;
	CPSAttribMaker<float>* _MorphFactorScheme = nullptr;
	CPSSchemeTable<float> _MorphFactorTable{_MorphFactorScheme};

	static CMeshDisplayShare _DisplayCache;
	static CVertexBuffer _PreRotatedMeshVB;
	static CVertexBuffer _PreRotatedMeshVBWithNormal;
	static std::map<std::string, std::unique_ptr<CVertexBuffer>> _NonResidentVBCopies;
};

} // namespace VX3D

#endif
