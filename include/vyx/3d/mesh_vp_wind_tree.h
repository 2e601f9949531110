// The mesh vertex program that bends a tree in the scene's wind: three levels of displacement
// weighted by the vertex colour, lit by the render traversal's vertex-program lights.
#ifndef VX3D_MESH_VP_WIND_TREE_H
#define VX3D_MESH_VP_WIND_TREE_H

#include "vyx/3d/mesh_vertex_program.h"
#include "vyx/3d/vertex_program_lighted.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// One variant: n point lights (0 to 3), specular or not, normal normalised or not.
class CVertexProgramWindTree : public CVertexProgramLighted
{
public:
	struct CIdx
	{
		uint32 ProgramConstants[3] = {~0u, ~0u, ~0u};
		uint32 WindLevel1 = ~0u;
		uint32 WindLevel2[4] = {~0u, ~0u, ~0u, ~0u};
		uint32 WindLevel3[4] = {~0u, ~0u, ~0u, ~0u};
	};

	CVertexProgramWindTree(uint32 numPls, bool specular, bool normalize);

	CIdx m_Idx;
	// The per-mesh constants were set once in mesh-block rendering.
	bool PerMeshSetup = false;

protected:
	void buildInfo() override;
};

class CMeshVPWindTree : public IMeshVertexProgram
{
public:
	static constexpr uint32 HrcDepth = 3;
	static constexpr uint32 NumVp = 16;

	float Frequency[HrcDepth] = {1, 1, 1};
	float WindFrequencyFactor[HrcDepth] = {0, 0, 0};
	float AmplitudeXY[HrcDepth] = {0, 0, 0};
	float AmplitudeZ[HrcDepth] = {0, 0, 0};
	float Bias[HrcDepth] = {0, 0, 0};
	bool SpecularLighting = false;

	~CMeshVPWindTree() override;
	void serial(VXMISC::IStream& f) override;
	void initInstance(CMeshBaseInstance* instance) override;
	bool begin(IDriver* drv, CScene* scene, CMeshBaseInstance* instance, const VXMISC::CMatrix& invertedModelMat,
	           const VXMISC::CVector& viewerPos) override;
	void end(IDriver* drv) override;
	void setupForMaterial(const CMaterial& mat, IDriver* drv, CScene* scene, CVertexBuffer* vb) override;
	bool needTangentSpace() const override { return false; }
	bool supportMeshBlockRendering() const override { return true; }
	bool isMBRVertexProgramUsable(IDriver* drv) override;
	void beginMBRMesh(IDriver* drv, CScene* scene) override;
	void beginMBRInstance(IDriver* drv, CScene* scene, CMeshBaseInstance* instance,
	                      const VXMISC::CMatrix& invertedModelMat) override;
	void endMBRMesh(IDriver* drv) override;
	float getMaxVertexDeformation() const override { return _MaxDeformation; }

	// The variant of a lighting situation, made with the others on first use.
	static CVertexProgramWindTree* getVariant(uint32 index);
	static uint32 variantIndex(uint32 numPls, bool specular, bool normalize)
	{
		return 4 * numPls + 2 * (normalize ? 1 : 0) + (specular ? 1 : 0);
	}
	CVertexProgramWindTree* getActiveVertexProgram() const { return _ActiveVertexProgram; }
	float getPhase(uint32 level) const { return _Phase[level]; }

	VXMISC_DECLARE_CLASS(CMeshVPWindTree)

private:
	static void initVertexPrograms();
	uint32 chooseVariant(IDriver* drv, CScene* scene) const;
	void setupPerMesh(IDriver* drv, CScene* scene);
	void setupPerInstanceConstants(IDriver* drv, CScene* scene, CMeshBaseInstance* instance,
	                               const VXMISC::CMatrix& invertedModelMat);

	VXMISC::CRefPtr<CVertexProgramWindTree> _ActiveVertexProgram;
	float _Phase[HrcDepth] = {0, 0, 0};
	double _LastSceneTime = 0;
	VXMISC::CVector _WindDelta[HrcDepth] = {VXMISC::CVector(0, 0, 0), VXMISC::CVector(0, 0, 0),
	                                        VXMISC::CVector(0, 0, 0)};
	float _MaxDeformation = 0;
	uint32 _LastMBRVariant = 0;
};

} // namespace VX3D

#endif
