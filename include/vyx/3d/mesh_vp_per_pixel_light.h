// The mesh vertex program of per-pixel-lit materials: the strongest light's vector, and for
// specular variants the half vector, in each vertex's tangent space; the other lights are added
// per vertex by the render traversal's vertex-program lighting.
#ifndef VX3D_MESH_VP_PER_PIXEL_LIGHT_H
#define VX3D_MESH_VP_PER_PIXEL_LIGHT_H

#include "vyx/3d/mesh_vertex_program.h"
#include "vyx/3d/vertex_program_lighted.h"

namespace VX3D
{

// Variant i: bit 0 the strongest light is a point light, bit 1 specular, bit 2 the normal and
// tangent are normalised.
class CVertexProgramPerPixelLight : public CVertexProgramLighted
{
public:
	struct CIdx
	{
		uint32 StrongestLight = ~0u;
		uint32 ViewerPos = ~0u;
	};

	explicit CVertexProgramPerPixelLight(uint32 vp);

	CIdx m_Idx;

protected:
	void buildInfo() override;
};

class CMeshVPPerPixelLight : public IMeshVertexProgram
{
public:
	static constexpr uint32 NumVp = 8;

	bool SpecularLighting = true;

	~CMeshVPPerPixelLight() override;
	void serial(VXMISC::IStream& f) override;
	void initInstance(CMeshBaseInstance* instance) override;
	bool begin(IDriver* drv, CScene* scene, CMeshBaseInstance* instance, const VXMISC::CMatrix& invertedModelMat,
	           const VXMISC::CVector& viewerPos) override;
	void end(IDriver* drv) override;
	void setupForMaterial(const CMaterial& mat, IDriver* drv, CScene* scene, CVertexBuffer* vb) override;
	bool needTangentSpace() const override { return true; }
	bool supportMeshBlockRendering() const override { return false; }
	// Switches the program on for per-pixel materials, off for the others; true when it changed.
	virtual bool setupForMaterial(const CMaterial& mat, IDriver* drv, CScene* scene);

	static CVertexProgramPerPixelLight* getVariant(uint32 index);
	CVertexProgramPerPixelLight* getActiveVertexProgram() const { return _ActiveVertexProgram; }
	bool isEnabled() const { return _Enabled; }

	VXMISC_DECLARE_CLASS(CMeshVPPerPixelLight)

private:
	static void initVertexPrograms();
	void enable(bool enabled, IDriver* drv);

	bool _Enabled = false;
	bool _IsPointLight = false;
	VXMISC::CRefPtr<CVertexProgramPerPixelLight> _ActiveVertexProgram;
};

} // namespace VX3D

#endif
