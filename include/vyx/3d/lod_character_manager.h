// Draws the skeletons shown as LOD characters in batches: one streamed vertex buffer, one index
// buffer, one material and one 512x512 pool texture holding a 32x32 slot per bound instance.
// Keeps the loaded LOD character shape banks and names their shapes by id.
#ifndef VX3D_LOD_CHARACTER_MANAGER_H
#define VX3D_LOD_CHARACTER_MANAGER_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/lod_character_instance.h"
#include "vyx/3d/lod_character_shape_bank.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/texture_blank.h"
#include "vyx/3d/vertex_stream_manager.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class IDriver;

constexpr uint32 VX3D_CLOD_VERTEX_SIZE = 24;
constexpr uint32 VX3D_CLOD_UV_OFF = 12;
constexpr uint32 VX3D_CLOD_COLOR_OFF = 20;
// Texels of one instance's slot (32 x 32).
constexpr uint32 VX3D_CLOD_TEXT_SIZE = 1024;

// A texture a material shows, read by 8-bit texture coordinates.
class CLodCharacterTmpBitmap
{
public:
	CLodCharacterTmpBitmap() { reset(); }
	// One pixel (0, 0, 0, 255), which every coordinate reads.
	void reset();
	// Level 0 of the bitmap, 1 to 256 pixels a side; a side that is not a power of two is
	// resampled up to one, so that every coordinate reads inside.
	void build(const VXMISC::CBitmap& bitmap);
	void build(VXMISC::CRGBA color);

	VXMISC::CRGBA getPixel(uint8 u, uint8 v) const
	{
		return _Pixels[(uint32(u) >> _UShift) + ((uint32(v) >> _VShift) << _WidthPower)];
	}

private:
	std::vector<VXMISC::CRGBA> _Pixels;
	uint32 _WidthPower = 0;
	uint32 _UShift = 8;
	uint32 _VShift = 8;
};

class CLodCharacterManager
{
public:
	CLodCharacterManager();
	~CLodCharacterManager();
	CLodCharacterManager(const CLodCharacterManager&) = delete;
	CLodCharacterManager& operator=(const CLodCharacterManager&) = delete;

	// Shape banks and ids -------------------------------------------------------------------

	// The first free slot, or a new one.
	uint32 createShapeBank();
	// Null for a free or out-of-range slot.
	const CLodCharacterShapeBank* getShapeBank(uint32 bankId) const;
	CLodCharacterShapeBank* getShapeBank(uint32 bankId);
	// Does nothing for a free or out-of-range slot; compile afterwards.
	void deleteShapeBank(uint32 bankId);
	// Rebuilds the name map; a repeated name keeps the lower id. True when one was met.
	bool compile();
	// (bank slot << 16) | index in the bank; -1 when absent.
	sint32 getShapeIdByName(const std::string& name) const;
	const CLodCharacterShape* getShape(uint32 shapeId) const;
	// Deletes every bank and releases the vertex stream.
	void reset();

	// Batch set-up, taking effect at the next beginRender ------------------------------------

	void setMaxVertex(uint32 maxVertex);
	uint32 getMaxVertex() const { return _MaxNumVertices; }
	void setVertexStreamNumVBHard(uint32 numVBHard);
	uint32 getVertexStreamNumVBHard() const { return _NumVBHard; }
	// The light is brought by the inverse of this rotation (its translation ignored).
	void setLightCorrectionMatrix(const VXMISC::CMatrix& lightCorrectionMatrix);
	bool isRendering() const { return _Rendering; }

	// Batch rendering -----------------------------------------------------------------------

	void beginRender(IDriver* driver, const VXMISC::CVector& managerPos);
	// False, writing nothing, when the key does not fit in what is left of the batch; true when
	// added or when there is nothing to draw. lightDir points from the light, in world space.
	bool addRenderCharacterKey(CLodCharacterInstance& instance, const VXMISC::CMatrix& worldMatrix,
	                           VXMISC::CRGBA ambient, VXMISC::CRGBA diffuse, const VXMISC::CVector& lightDir);
	void endRender();

	// The instance's current key, placed by toRaySpace, against a ray from the origin along +Z.
	bool fastIntersect(const CLodCharacterInstance& instance, const VXMISC::CMatrix& toRaySpace, float& dist2D,
	                   float& distZ, bool computeDist2D);

	// Instances and their textures -----------------------------------------------------------

	// Binds the instance for its current ShapeId: a pool slot and its UVs mapped into it.
	void initInstance(CLodCharacterInstance& instance);
	void releaseInstance(CLodCharacterInstance& instance);
	// The slot's top-left pool pixel; null for an instance bound without a slot.
	VXMISC::CRGBA* getTextureInstance(CLodCharacterInstance& instance);
	// Fills the slot white, alpha 255; false when the instance has no slot.
	bool startTextureCompute(CLodCharacterInstance& instance);
	CLodCharacterTmpBitmap& getTmpBitmap(uint32 index);
	// Each texel whose quality beats the slot's best so far takes its colour.
	void addTextureCompute(CLodCharacterInstance& instance, const CLodCharacterTexture& lodTexture);
	// Marks the slot for upload and resets the first temporary bitmaps.
	void endTextureCompute(CLodCharacterInstance& instance, uint32 numBitmapsToReset);

	// What the batch draws with.
	CMaterial& getMaterial() { return _Material; }
	ITexture* getBigTexture() const { return _BigTexture; }
	const CVertexStreamManager& getVertexStream() const { return _VertexStream; }
	const CIndexBuffer& getTriangles() const { return _Triangles; }
	uint32 getNumFreeTextureIds() const { return uint32(_FreeTextureIds.size()); }

private:
	std::vector<CLodCharacterShapeBank*> _ShapeBanks;
	std::map<std::string, uint32> _ShapeMap;

	VXMISC::CVector _ManagerPos;
	CMaterial _Material;
	uint32 _MaxNumVertices = 3000;
	uint32 _NumVBHard = 8;
	uint32 _CurrentVertexId = 0;
	CVertexStreamManager _VertexStream;
	uint8* _VertexData = nullptr;
	uint32 _VertexSize = VX3D_CLOD_VERTEX_SIZE;
	bool _Rendering = false;
	bool _LockDone = false;
	uint32 _CurrentTriId = 0;
	CIndexBuffer _Triangles;
	VXMISC::CMatrix _LightCorrectionMatrix;

	VXMISC::CSmartPtr<CTextureBlank> _BigTexture;
	std::vector<uint32> _FreeTextureIds;
	CLodCharacterTmpBitmap _TmpBitmaps[256];

	// The instance's key vertices placed by the matrix (unpack scale folded in).
	const CLodCharacterShape* findKey(const CLodCharacterInstance& instance, const CLodPackedKey*& key,
	                                  VXMISC::CVector& unpackScale) const;
	// The slot's pixel row stride is the pool's.
	VXMISC::CRGBA* slotPixels(sint32 textureId);
};

} // namespace VX3D

#endif
