/*
 * Draws many low-detail characters in one batch and keeps their small textures together in one
 * large one. Shapes live in banks and are found by name through the map that compile builds.
 * initInstance gives an instance a texture slot and matching UVs; the texture is then filled by
 * startTextureCompute, one or more addTextureCompute calls and endTextureCompute. For drawing,
 * beginRender opens a batch, addRenderCharacterKey appends transformed and lit vertices, and
 * endRender submits everything in one call. The batch writes to a shared vertex stream and index
 * buffer, so batches cannot be nested.
 */
#include "vyx/3d/lod_character_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "vyx/3d/driver.h"
#include "vyx/3d/ray_mesh.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// A 512-pixel side divided into 32-pixel slots gives 16 slots per row and 256 in total, so real
// slot ids run from 0 to 255.
constexpr uint32 BigTextureSize = 512;
constexpr uint32 SlotSize = 32;
constexpr uint32 SlotsPerRow = BigTextureSize / SlotSize;
constexpr uint32 NumSlots = SlotsPerRow * SlotsPerRow;
// The id of an instance bound without a slot.
constexpr sint32 NoSlot = sint32(NumSlots);

constexpr uint32 VertexFormat =
    CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::PrimaryColorFlag;

// Scratch arrays of the batch fill and the picking, grown only: not reentrant.
std::vector<uint8> AlphaScratch;
// Refilled by each fastIntersect call and never shrunk, so entries past the current shape's vertex
// count are leftovers.
std::vector<CVector> VertexScratch;

} // namespace

// ------------------------------------------------------------------------------------------------
// Instance

CLodCharacterInstance::~CLodCharacterInstance()
{
	// The test includes instances bound without a slot, since NoSlot is positive too;
	// releaseInstance tells the two apart.
	if (_TextureId >= 0)
	{
		vxassert(_Owner);
		if (_Owner)
			_Owner->releaseInstance(*this);
	}
}

// ------------------------------------------------------------------------------------------------
// Temporary bitmap

void CLodCharacterTmpBitmap::reset()
{
	// One opaque black pixel. With shifts of 8, a byte coordinate always becomes 0, so lookups
	// land on this pixel.
	_Pixels.assign(1, CRGBA(0, 0, 0, 255));
	_WidthPower = 0;
	_UShift = 8;
	_VShift = 8;
}

void CLodCharacterTmpBitmap::build(const CBitmap& bitmap)
{
	const uint32 width = bitmap.getWidth(0), height = bitmap.getHeight(0);
	vxassert(width > 0 && width <= 256);
	vxassert(height > 0 && height <= 256);
	if (width == 0 || width > 256 || height == 0 || height > 256)
	{
		reset();
		return;
	}
	const uint32 widthPower = ceilLog2(width), heightPower = ceilLog2(height);
	CBitmap copy = bitmap;
	copy.convertToType(CBitmap::RGBA);
	// The lookup shifts assume power-of-two sides.
	if ((1u << widthPower) != width || (1u << heightPower) != height)
		copy.resample(sint32(1u << widthPower), sint32(1u << heightPower));
	const size_t count = size_t(1u << widthPower) << heightPower;
	// If conversion or resampling did not deliver the expected number of pixels, fall back to the
	// single pixel rather than read past the data.
	if (copy.getPixels(0).size() < count * 4)
	{
		reset();
		return;
	}
	_Pixels.resize(count);
	std::memcpy(_Pixels.data(), copy.getPixels(0).getPtr(), count * 4);
	_WidthPower = widthPower;
	// Maps a byte coordinate to the bitmap's own size: a width of 64 has power 6 and shift 2, so U
	// = 255 becomes column 63.
	_UShift = 8 - widthPower;
	_VShift = 8 - heightPower;
}

void CLodCharacterTmpBitmap::build(CRGBA color)
{
	reset();
	_Pixels[0] = color;
}

// ------------------------------------------------------------------------------------------------
// Manager: banks

CLodCharacterManager::CLodCharacterManager()
{
	_Triangles.setFormat(CIndexBuffer::Indices16);
	_Triangles.setName("CLodCharacterManager::_Triangles");

	_LightCorrectionMatrix.identity();
	_LightCorrectionMatrix.rotateZ(std::numbers::pi_v<float> / 2);
	_LightCorrectionMatrix.invert();

	_BigTexture = new CTextureBlank;
	_BigTexture->resize(sint32(BigTextureSize), sint32(BigTextureSize), CBitmap::RGBA, true);
	_BigTexture->setUploadFormat(ITexture::RGB565);
	_BigTexture->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	_BigTexture->setWrapS(ITexture::Clamp);
	_BigTexture->setWrapT(ITexture::Clamp);
	// Single slots are uploaded again: the pixels stay.
	_BigTexture->setReleasable(false);

	_Material.initUnlit();
	_Material.setAlphaTest(true);
	_Material.setDoubleSided(true);
	_Material.setTexture(0, _BigTexture);

	// Slots are taken from the back of this list, so slot 255 is handed out first and slot 0 last.
	_FreeTextureIds.resize(NumSlots);
	for (uint32 i = 0; i < NumSlots; ++i)
		_FreeTextureIds[i] = i;
}

CLodCharacterManager::~CLodCharacterManager()
{
	reset();
}

uint32 CLodCharacterManager::createShapeBank()
{
	// Reuses the place of a deleted bank before growing the list. Shape ids contain the bank
	// index, so existing banks must never move.
	for (uint32 i = 0; i < _ShapeBanks.size(); ++i)
		if (_ShapeBanks[i] == nullptr)
		{
			_ShapeBanks[i] = new CLodCharacterShapeBank;
			return i;
		}
	_ShapeBanks.push_back(new CLodCharacterShapeBank);
	return uint32(_ShapeBanks.size() - 1);
}

const CLodCharacterShapeBank* CLodCharacterManager::getShapeBank(uint32 bankId) const
{
	return bankId < _ShapeBanks.size() ? _ShapeBanks[bankId] : nullptr;
}

CLodCharacterShapeBank* CLodCharacterManager::getShapeBank(uint32 bankId)
{
	return bankId < _ShapeBanks.size() ? _ShapeBanks[bankId] : nullptr;
}

void CLodCharacterManager::deleteShapeBank(uint32 bankId)
{
	if (bankId < _ShapeBanks.size() && _ShapeBanks[bankId] != nullptr)
	{
		delete _ShapeBanks[bankId];
		// The entry stays as null so that the other banks keep their ids. The name map is not
		// updated here; compile has to run again.
		_ShapeBanks[bankId] = nullptr;
	}
}

// Rebuilds the name map from all banks. Note the sense of the result: true means a duplicate name
// was found, in which case the first shape with that name stays in the map.
bool CLodCharacterManager::compile()
{
	_ShapeMap.clear();
	bool duplicate = false;
	for (uint32 i = 0; i < _ShapeBanks.size(); ++i)
	{
		const CLodCharacterShapeBank* bank = _ShapeBanks[i];
		if (bank == nullptr)
			continue;
		for (uint32 j = 0; j < bank->getNumShapes(); ++j)
		{
			const std::string& name = bank->getShape(j)->getName();
			// A shape id has the bank in its upper 16 bits and the shape in the lower 16: bank 2,
			// shape 5 gives 131077. getShape takes it apart the same way.
			if (!_ShapeMap.insert(std::make_pair(name, (i << 16) + j)).second)
			{
				vxwarning("Found a Character Lod with same name in the manager: %s", name.c_str());
				duplicate = true;
			}
		}
	}
	return duplicate;
}

sint32 CLodCharacterManager::getShapeIdByName(const std::string& name) const
{
	auto it = _ShapeMap.find(name);
	return it == _ShapeMap.end() ? -1 : sint32(it->second);
}

const CLodCharacterShape* CLodCharacterManager::getShape(uint32 shapeId) const
{
	const CLodCharacterShapeBank* bank = getShapeBank(shapeId >> 16);
	return bank != nullptr ? bank->getShape(shapeId & 0xFFFF) : nullptr;
}

void CLodCharacterManager::reset()
{
	vxassert(!isRendering());
	for (CLodCharacterShapeBank* bank : _ShapeBanks)
		delete bank;
	_ShapeBanks.clear();
	_ShapeMap.clear();
	_VertexStream.release();
}

// ------------------------------------------------------------------------------------------------
// Manager: batches

void CLodCharacterManager::setMaxVertex(uint32 maxVertex)
{
	vxassert(!isRendering());
	// Only recorded here; the next beginRender notices the difference and rebuilds the vertex
	// stream.
	_MaxNumVertices = maxVertex;
}

void CLodCharacterManager::setVertexStreamNumVBHard(uint32 numVBHard)
{
	vxassert(!isRendering());
	_NumVBHard = numVBHard;
}

void CLodCharacterManager::setLightCorrectionMatrix(const CMatrix& lightCorrectionMatrix)
{
	_LightCorrectionMatrix = lightCorrectionMatrix;
	// Only the rotation part matters for a direction, so the position is cleared before inverting.
	// Callers pass the matrix uninverted.
	_LightCorrectionMatrix.setPos(CVector::Zero);
	_LightCorrectionMatrix.invert();
}

void CLodCharacterManager::beginRender(IDriver* driver, const CVector& managerPos)
{
	HTIMER_SCOPE("VX3D_CharacterLod_beginRender");
	vxassert(!isRendering());
	_CurrentVertexId = 0;
	_CurrentTriId = 0;
	vxassert(driver);

	// The stream is rebuilt only when the driver, the vertex limit or the number of buffers has
	// changed; otherwise batches reuse it.
	if (driver != _VertexStream.getDriver() || _MaxNumVertices != _VertexStream.getMaxVertices() ||
	    _NumVBHard != _VertexStream.getNumVB())
	{
		CVertexBuffer vb;
		vb.setVertexFormat(VertexFormat);
		vxassert(VX3D_CLOD_UV_OFF == vb.getTexCoordOff());
		vxassert(VX3D_CLOD_COLOR_OFF == vb.getColorOff());
		_VertexStream.release();
		if (driver)
			_VertexStream.init(driver, VertexFormat, _MaxNumVertices, _NumVBHard, "CLodManagerVB", false);
	}

	vxassert(!_LockDone);
	_VertexSize = _VertexStream.getVertexSize();
	vxassert(_VertexSize == VX3D_CLOD_VERTEX_SIZE);

	// Two indices per vertex is only a starting size. addRenderCharacterKey enlarges the buffer
	// when a batch needs more.
	if (_Triangles.getNumIndexes() < 2 * _MaxNumVertices)
	{
		_Triangles.setFormat(CIndexBuffer::Indices16);
		_Triangles.setNumIndexes(2 * _MaxNumVertices);
	}

	_ManagerPos = managerPos;
	_Rendering = true;
}

// On success fills key and unpackScale and returns the shape. Null means that the shape or key is
// missing or has no vertices, and the outputs must then not be used.
const CLodCharacterShape* CLodCharacterManager::findKey(const CLodCharacterInstance& instance,
                                                        const CLodPackedKey*& key, CVector& unpackScale) const
{
	const CLodCharacterShape* shape = getShape(instance.ShapeId);
	if (shape == nullptr)
		return nullptr;
	key = shape->getAnimKey(instance.AnimId, instance.AnimTime, instance.WrapMode, unpackScale);
	if (key == nullptr || shape->getNumVertices() == 0)
		return nullptr;
	return shape;
}

// Returns false only when the character does not fit in the current batch; the caller can end it,
// begin another and try again. That helps only if the shape's vertex count is within the batch
// limit. True also covers characters that cannot be drawn at all and were skipped.
bool CLodCharacterManager::addRenderCharacterKey(CLodCharacterInstance& instance, const CMatrix& worldMatrix,
                                                 CRGBA ambient, CRGBA diffuse, const CVector& lightDir)
{
	HTIMER_SCOPE("VX3D_CharacterLod_AddRenderKey");
	vxassert(_VertexStream.getDriver());
	vxassert(isRendering());
	// Without an open batch on a ready stream there is nowhere to write.
	if (!isRendering() || !_VertexStream.isInitOk() || _VertexSize != VX3D_CLOD_VERTEX_SIZE)
		return true;
	ambient.A = 0;
	diffuse.A = 0;

	const CLodCharacterShape* shape = getShape(instance.ShapeId);
	if (shape == nullptr)
		return true;
	const CVector* normalPtr = shape->getNormals();
	const CTexCoord* uvPtr = instance.getUVs();
	vxassert(normalPtr && uvPtr);
	CVector unpackScale;
	const CLodPackedKey* key = shape->getAnimKey(instance.AnimId, instance.AnimTime, instance.WrapMode, unpackScale);
	if (key == nullptr)
		return true;
	const uint32 numVertices = shape->getNumVertices();
	if (numVertices == 0)
		return true;
	// An instance not bound for this shape has no UV per vertex: nothing to draw it with.
	if (normalPtr == nullptr || uvPtr == nullptr || instance._UVs.size() != numVertices)
		return true;

	if (_CurrentVertexId + numVertices > _MaxNumVertices ||
	    _CurrentVertexId + numVertices > _VertexStream.getMaxVertices())
		return false;

	const uint8* alphas;
	// Per-vertex alpha is used only if its count matches the shape. Otherwise the scratch array
	// serves, which is only ever filled with 255, so the character is opaque.
	if (instance.VertexAlpha.size() == numVertices)
		alphas = instance.VertexAlpha.data();
	else
	{
		if (AlphaScratch.size() < numVertices)
			AlphaScratch.resize(numVertices, 255);
		alphas = AlphaScratch.data();
	}

	// The stream is locked by the first character that really needs it. A batch without one is
	// never locked, and endRender then has nothing to submit.
	if (!_LockDone)
	{
		_VertexData = static_cast<uint8*>(_VertexStream.lock());
		_LockDone = true;
	}
	// A failed lock still counts as done, so it is not tried again for each character, and
	// endRender unlocks with 0 vertices.
	if (_VertexData == nullptr)
		return true;

	if (_VertexStream.isBRGA())
	{
		// The stream wants blue first. The colours are passed by value, so the swap does not reach
		// the caller.
		std::swap(ambient.R, ambient.B);
		std::swap(diffuse.R, diffuse.B);
	}

	// The light in the shape's frame, once per character.
	const CVector translation = worldMatrix.getPos() - _ManagerPos;
	CVector i = worldMatrix.getI(), j = worldMatrix.getJ(), k = worldMatrix.getK();
	// Dot products with the matrix axes turn the world direction into the shape's frame, so
	// normals need no transformation per vertex. This must come before the axes are multiplied by
	// the unpack scale, which would skew the light.
	CVector light(i * lightDir, j * lightDir, k * lightDir);
	light = _LightCorrectionMatrix.mulVector(light);
	light.normalize();
	// lightDir points away from the light, so the sign is reversed: a unit normal facing the light
	// gives 255, one turned away a negative value that ends as 0.
	light *= -255.f;
	// The unpack scale folded into the matrix.
	i *= unpackScale.x;
	j *= unpackScale.y;
	k *= unpackScale.z;

	{
		HTIMER_SCOPE("VX3D_CharacterLod_vertexFill");
		const bool roundNearest = MMXAvailable.load(std::memory_order_relaxed);
		uint8* dst = _VertexData + size_t(_CurrentVertexId) * VX3D_CLOD_VERTEX_SIZE;
		for (uint32 v = 0; v < numVertices; ++v, dst += VX3D_CLOD_VERTEX_SIZE)
		{
			// Positions are relative to _ManagerPos, because the translation has it subtracted.
			// endRender adds it back through the model matrix.
			const CVector pos = i * float(key[v].X) + j * float(key[v].Y) + k * float(key[v].Z) + translation;
			std::memcpy(dst, &pos.x, 3 * sizeof(float));
			std::memcpy(dst + VX3D_CLOD_UV_OFF, &uvPtr[v].U, sizeof(float));
			std::memcpy(dst + VX3D_CLOD_UV_OFF + 4, &uvPtr[v].V, sizeof(float));
			const float f = normalPtr[v] * light;
			// Both roundings give nearly the same shade: 100.7 becomes 101 with rounding to
			// nearest and 100 with the floor.
			const float r = roundNearest ? std::nearbyint(f) : std::floor(f);
			// Clamped as a float: no out-of-range (or NaN) value is converted.
			const uint32 c = r >= 255.f ? 255u : (r > 0.f ? uint32(r) : 0u);
			uint8* color = dst + VX3D_CLOD_COLOR_OFF;
			// With ambient 50, diffuse 200 and c = 255, the result is 50 + ((200 * 255) >> 8) =
			// 249. An ambient of 100 would give 299, which the minimum holds at 255.
			color[0] = uint8(std::min(255u, ambient.R + ((diffuse.R * c) >> 8)));
			color[1] = uint8(std::min(255u, ambient.G + ((diffuse.G * c) >> 8)));
			color[2] = uint8(std::min(255u, ambient.B + ((diffuse.B * c) >> 8)));
			color[3] = alphas[v];
		}
	}

	const uint32 numIndices = 3 * shape->getNumTriangles();
	{
		HTIMER_SCOPE("VX3D_CharacterLod_primitiveFill");
		const TLodCharacterIndexType* srcIndices = shape->getTriangleArray();
		if (numIndices > 0 && srcIndices != nullptr)
		{
			if (_CurrentTriId + numIndices > _Triangles.getNumIndexes())
			{
				_Triangles.setFormat(CIndexBuffer::Indices16);
				_Triangles.setNumIndexes(_CurrentTriId + numIndices);
			}
			CIndexBufferReadWrite iba;
			_Triangles.lock(iba);
			vxassert(sizeof(TLodCharacterIndexType) == _Triangles.getIndexNumBytes());
			auto* dstIndices = static_cast<TLodCharacterIndexType*>(iba.getPtr()) + _CurrentTriId;
			// Shape indices count from 0, so each is raised by the vertices already in the batch:
			// index 3 after 120 vertices becomes 123.
			for (uint32 n = 0; n < numIndices; ++n)
				dstIndices[n] = TLodCharacterIndexType(srcIndices[n] + _CurrentVertexId);
		}
	}

	// Advanced only after both buffers are written. _CurrentTriId counts indices, not triangles,
	// which is why endRender divides it by 3.
	_CurrentVertexId += numVertices;
	_CurrentTriId += numIndices;
	return true;
}

void CLodCharacterManager::endRender()
{
	HTIMER_SCOPE("VX3D_CharacterLod_endRender");
	IDriver* driver = _VertexStream.getDriver();
	vxassert(driver);
	vxassert(isRendering());
	// Without a lock no character was added, so drawing and the buffer swap are both skipped.
	if (_LockDone)
	{
		// Unlocking must come before the draw call, and the vertex count tells the stream how much
		// was written.
		_VertexStream.unlock(_CurrentVertexId);
		_LockDone = false;
		if (_CurrentTriId > 0 && driver != nullptr)
		{
			CMatrix m;
			m.identity();
			m.setPos(_ManagerPos);
			driver->setupModelMatrix(m);
			_VertexStream.activate();
			driver->activeIndexBuffer(_Triangles);
			driver->renderTriangles(_Material, 0, _CurrentTriId / 3);
		}
		// Moves on to the next buffer of the stream after drawing, so the next batch does not
		// write to the one just submitted.
		_VertexStream.swapVBHard();
	}
	_Rendering = false;
}

// Tests the ray against the triangles of the instance's current animation key. The vertices are
// unpacked and moved to ray space in one step, with the unpack scale folded into the matrix axes.
bool CLodCharacterManager::fastIntersect(const CLodCharacterInstance& instance, const CMatrix& toRaySpace,
                                         float& dist2D, float& distZ, bool computeDist2D)
{
	HTIMER_SCOPE("VX3D_CharacterLod_fastIntersect");
	const CLodPackedKey* key = nullptr;
	CVector unpackScale;
	const CLodCharacterShape* shape = findKey(instance, key, unpackScale);
	if (shape == nullptr)
		return false;
	const uint32 numVertices = shape->getNumVertices();
	const CVector i = toRaySpace.getI() * unpackScale.x, j = toRaySpace.getJ() * unpackScale.y,
	              k = toRaySpace.getK() * unpackScale.z;
	const CVector translation = toRaySpace.getPos();
	if (VertexScratch.size() < numVertices)
		VertexScratch.resize(numVertices);
	for (uint32 v = 0; v < numVertices; ++v)
		VertexScratch[v] = i * float(key[v].X) + j * float(key[v].Y) + k * float(key[v].Z) + translation;
	// The test reads as many vertices as the scratch holds: only the key's are used by the indices.
	return intersectRayWithTriangles(VertexScratch, shape->getTriangleIndices(), dist2D, distZ, computeDist2D);
}

// ------------------------------------------------------------------------------------------------
// Manager: instances and their textures

void CLodCharacterManager::initInstance(CLodCharacterInstance& instance)
{
	// Returns the slot of an earlier binding first, possibly to another manager, so binding again
	// does not lose a slot. If the shape is then not found, the instance stays unbound.
	if (instance._Owner != nullptr)
		instance._Owner->releaseInstance(instance);
	const CLodCharacterShape* shape = getShape(instance.ShapeId);
	if (shape == nullptr)
		return;
	const CTexCoord* uvSrc = shape->getUVs();
	vxassert(uvSrc);
	instance._Owner = this;
	instance._UVs.resize(uvSrc != nullptr ? shape->getNumVertices() : 0);

	if (!_FreeTextureIds.empty())
	{
		const uint32 slot = _FreeTextureIds.back();
		_FreeTextureIds.pop_back();
		instance._TextureId = sint32(slot);
		const float du = float(slot % SlotsPerRow) / float(SlotsPerRow);
		const float dv = float(slot / SlotsPerRow) / float(SlotsPerRow);
		// 0.0625 is 1/16, the share of one slot in the big texture. Slot 18 lies in column 2, row
		// 1, so its UVs start at (0.125, 0.0625), which is pixel (64, 32).
		for (size_t v = 0; v < instance._UVs.size(); ++v)
			instance._UVs[v] = CTexCoord(uvSrc[v].U * 0.0625f + du, uvSrc[v].V * 0.0625f + dv);
	}
	else
	{
		// With all slots taken, the instance still gets its UVs, all at (0, 0), so it can be drawn
		// in the single colour of that pixel.
		instance._TextureId = NoSlot;
		std::fill(instance._UVs.begin(), instance._UVs.end(), CTexCoord(0, 0));
	}
}

void CLodCharacterManager::releaseInstance(CLodCharacterInstance& instance)
{
	if (instance._Owner == nullptr)
		return;
	vxassert(this == instance._Owner);
	if (this != instance._Owner)
		return;
	// NoSlot is not a real slot and must not enter the free list, or a later instance would be
	// given pixels outside the texture.
	if (instance._TextureId >= 0 && instance._TextureId < NoSlot)
		_FreeTextureIds.push_back(uint32(instance._TextureId));
	instance._Owner = nullptr;
	instance._TextureId = -1;
	instance._UVs.clear();
}

CRGBA* CLodCharacterManager::slotPixels(sint32 textureId)
{
	if (textureId < 0 || textureId >= NoSlot)
		return nullptr;
	const uint32 slot = uint32(textureId);
	auto* pool = reinterpret_cast<CRGBA*>(_BigTexture->getPixels(0).getPtr());
	// Slot 18 starts at 1 * 32 * 512 + 2 * 32 = pixel 16448. Rows of a slot are BigTextureSize
	// pixels apart, so callers step by that amount.
	return pool + size_t(slot / SlotsPerRow) * SlotSize * BigTextureSize + size_t(slot % SlotsPerRow) * SlotSize;
}

CRGBA* CLodCharacterManager::getTextureInstance(CLodCharacterInstance& instance)
{
	vxassert(instance._Owner == this);
	vxassert(instance._TextureId != -1);
	if (instance._Owner != this)
		return nullptr;
	return slotPixels(instance._TextureId);
}

bool CLodCharacterManager::startTextureCompute(CLodCharacterInstance& instance)
{
	CRGBA* dst = getTextureInstance(instance);
	if (dst == nullptr)
		return false;
	// Alpha 255 is the worst quality, so in addTextureCompute any texel with a lower Q replaces
	// this white.
	for (uint32 y = 0; y < SlotSize; ++y, dst += BigTextureSize)
		std::fill(dst, dst + SlotSize, CRGBA(255, 255, 255, 255));
	return true;
}

CLodCharacterTmpBitmap& CLodCharacterManager::getTmpBitmap(uint32 index)
{
	vxassert(index < NumSlots);
	return _TmpBitmaps[std::min(index, NumSlots - 1)];
}

// Merges one more texture into the slot, keeping the better texel at each pixel. The temporary
// bitmaps it refers to must be built before the call. The strict comparison means that on equal
// quality the texture added first stays.
void CLodCharacterManager::addTextureCompute(CLodCharacterInstance& instance, const CLodCharacterTexture& lodTexture)
{
	CRGBA* dst = getTextureInstance(instance);
	if (dst == nullptr)
		return;
	vxassert(lodTexture.Texture.size() == VX3D_CLOD_TEXT_SIZE);
	if (lodTexture.Texture.size() != VX3D_CLOD_TEXT_SIZE)
		return;
	const CLodCharacterTexture::CTUVQ* texel = lodTexture.Texture.data();
	for (uint32 y = 0; y < SlotSize; ++y, dst += BigTextureSize)
		for (uint32 x = 0; x < SlotSize; ++x, ++texel)
		{
			// The alpha holds the best (lowest) quality so far.
			if (texel->Q < dst[x].A)
			{
				const CRGBA c = _TmpBitmaps[texel->T].getPixel(texel->U, texel->V);
				dst[x] = CRGBA(c.R, c.G, c.B, texel->Q);
			}
		}
}

void CLodCharacterManager::endTextureCompute(CLodCharacterInstance& instance, uint32 numBitmapsToReset)
{
	CRGBA* dst = getTextureInstance(instance);
	if (dst == nullptr)
		return;
	// Alpha has held quality until now. It must become opaque before drawing, because the material
	// uses the alpha test.
	for (uint32 y = 0; y < SlotSize; ++y, dst += BigTextureSize)
		for (uint32 x = 0; x < SlotSize; ++x)
			dst[x].A = 255;
	// Characters without a slot show pool pixel (0, 0).
	if (instance._TextureId == 0)
		*reinterpret_cast<CRGBA*>(_BigTexture->getPixels(0).getPtr()) = CRGBA(255, 255, 255, 255);
	const uint32 slot = uint32(instance._TextureId);
	// Marks just this slot's 32x32 area for upload, not the whole big texture.
	_BigTexture->touchRect(CIntRect(sint32((slot % SlotsPerRow) * SlotSize), sint32((slot / SlotsPerRow) * SlotSize),
	                                sint32(SlotSize), sint32(SlotSize)));
	for (uint32 i = 0; i < std::min(numBitmapsToReset, NumSlots); ++i)
		_TmpBitmaps[i].reset();
}

} // namespace VX3D
