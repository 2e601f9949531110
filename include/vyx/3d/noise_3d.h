// The cloud layer's 3D noise: random bytes laid out as an atlas of depth slices, each slice
// shifted by its own random offset, drawn additively as grids of quads blended between slices.
#ifndef VX3D_NOISE_3D_H
#define VX3D_NOISE_3D_H

#include <memory>
#include <vector>

#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/uv.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

using VXMISC::uint32;

class CMaterial;
class IDriver;

class CCloudNoise3D
{
public:
	explicit CCloudNoise3D(IDriver* driver);
	~CCloudNoise3D();
	CCloudNoise3D(const CCloudNoise3D&) = delete;
	CCloudNoise3D& operator=(const CCloudNoise3D&) = delete;

	// Sizes rounded up to powers of two and clamped to [4, 64]; later calls do nothing.
	void init(uint32 w = 64, uint32 h = 64, uint32 d = 32);
	bool isInit() const { return _Texture != nullptr; }
	// An nbw x nbh grid of w x h pixel quads from (0, 0), the noise sampled from (uStart,
	// vStart) over (du, dv) per quad, the depth stepping from wStart by dw over the grid. It
	// replaces the quads not flushed yet.
	void drawGrid(uint32 nbw, uint32 nbh, uint32 w, uint32 h, float uStart, float vStart, float wStart, float du,
	              float dv, float dw, float intensity);
	// Appends one quad with those corners showing the noise at depth frac(w), its texture
	// coordinates taken in one slice of the atlas.
	void drawSlice(const VXMISC::CVector (&corners)[4], const VXMISC::CUV (&uvs)[4], float w, float intensity);
	// Draws the quads given since the last flush, additively.
	void flush();

	uint32 getWidth() const { return _Width; }
	uint32 getHeight() const { return _Height; }
	uint32 getDepth() const { return _Depth; }
	uint32 getNbSliceW() const { return _NbSliceW; }
	uint32 getNbSliceH() const { return _NbSliceH; }
	bool isTwoStages() const { return _TwoStages; }
	uint32 getNumVertices() const { return _NbVertices; }
	const CTextureMem* getTexture() const { return _Texture; }
	const std::vector<VXMISC::CVector2f>& getOffsets() const { return _Offsets; }
	const CVertexBuffer& getVertexBuffer() const { return _VertexBuffer; }
	const CMaterial* getMaterial() const { return _Material.get(); }

private:
	// One cell's quad (two slices on two stages) or two quads (one slice each) from vertex
	// first, at depth frac(depth).
	void appendCell(CVertexBufferReadWrite& vba, uint32 first, const VXMISC::CVector (&corners)[4],
	                const VXMISC::CUV (&uvs)[4], float depth, float intensity);
	uint32 verticesPerCell() const { return _TwoStages ? 4 : 8; }

	uint32 _Width = 0, _Height = 0, _Depth = 0;
	uint32 _NbSliceW = 0, _NbSliceH = 0;
	// Owned by the texture.
	VXMISC::uint8* _Mem = nullptr;
	VXMISC::CSmartPtr<CTextureMem> _Texture;
	float _Intensity = 0.f;
	std::vector<VXMISC::CVector2f> _Offsets;
	float _ScaleW = 1.f, _ScaleH = 1.f;
	uint32 _NbVertices = 0;
	CVertexBuffer _VertexBuffer;
	std::unique_ptr<CMaterial> _Material;
	IDriver* _Driver;
	bool _TwoStages = false;
};

// The slice grid of a volume of the given depth: nbW x nbH = depth (a power of two).
void computeSliceGrid(uint32 depth, uint32& nbW, uint32& nbH);

} // namespace VX3D

#endif
