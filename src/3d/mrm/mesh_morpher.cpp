/*
 * Adds weighted blend shape deltas to mesh vertices, starting from an unmorphed source so that
 * deformations do not pile up between updates. setBuffers or setSkinnedBuffers names the buffers;
 * update or updateSkinned then restores the vertices changed last time and adds the shapes whose
 * factor is not zero. In the skinned form positions, normals and tangents go to arrays that
 * skinning reads later, while UVs and colours go straight to the destination buffer. updateRawSkin
 * needs none of that state and rewrites the blocks of a caller's table on each call.
 */
#include "vyx/3d/mesh_morpher.h"

#include <algorithm>
#include <cstring>

#include "vyx/3d/animated_material.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
// The factor of a shape as a fraction; a missing factor counts as 0.
double shapeFactor(const std::vector<CAnimatedMorph>* factors, size_t i)
{
	if (!factors || i >= factors->size())
		return 0.0;
	// Factors are percentages: 100 adds the whole delta, 25 a quarter of it.
	return double((*factors)[i].getFactor()) / 100.0;
}

void addFloat3(void* dst, const CVector& d, double f)
{
	float* p = static_cast<float*>(dst);
	p[0] = float(double(p[0]) + double(d.x) * f);
	p[1] = float(double(p[1]) + double(d.y) * f);
	p[2] = float(double(p[2]) + double(d.z) * f);
}

void addVector(CVector& v, const CVector& d, double f)
{
	v.x = float(double(v.x) + double(d.x) * f);
	v.y = float(double(v.y) + double(d.y) * f);
	v.z = float(double(v.z) + double(d.z) * f);
}

uint8 toChannel(float c)
{
	// Written as a negated test so that NaN also ends up as 0.
	if (!(c > 0.f))
		return 0;
	if (c >= 1.f)
		return 255;
	return uint8(sint32(c * 255.f + 0.5f));
}

void addColor(void* dst, const CRGBAF& d, double f)
{
	uint8* c = static_cast<uint8*>(dst);
	const float delta[4] = {d.R, d.G, d.B, d.A};
	// Each shape's result is clamped and rounded to a byte before the next shape adds to it, so
	// the order of shapes can matter. A byte of 128 with delta 0.25 at f 0.5 gives 0.502 + 0.125 =
	// 0.627, stored as 160.
	for (int k = 0; k < 4; ++k)
		c[k] = toChannel(float(double(c[k]) / 255.0 + double(delta[k]) * f));
}

// A container of texture coordinates in the container form: a count, then u and v of each.
void serialUVs(IStream& f, std::vector<CUV>& uvs)
{
	sint32 count = sint32(uvs.size());
	f.serial(count);
	if (f.isReading())
	{
		// Eight bytes each: the count is checked against what remains before anything is made.
		if (count < 0 || uint32(count) > 0x1FFFFFFFu)
			throw EInvalidDataStream("Invalid count %u", uint32(count));
		// The limit above keeps this product within 32 bits: 0x1FFFFFFF * 8 is 0xFFFFFFF8, while
		// one more entry would wrap to 0.
		f.checkAvailableSize(uint32(count) * 8u);
		uvs.resize(uint32(count));
	}
	for (CUV& uv : uvs)
		f.serial(uv.u, uv.v);
}
} // namespace

void CBlendShape::serial(IStream& f)
{
	uint32 version = f.serialVersion(1);
	f.serial(Name);
	f.serialCont(PosDeltas);
	f.serialCont(NormalDeltas);
	serialUVs(f, UVDeltas);
	f.serialCont(ColorDeltas);
	// Version 0 data has no tangent deltas; clearing on read drops any left from an earlier load.
	if (version >= 1)
		f.serialCont(TangentDeltas);
	else if (f.isReading())
		TangentDeltas.clear();
	f.serialCont(VertexIds);
	if (f.isReading())
	{
		// Each delta list is empty or has one entry per referenced vertex.
		const size_t n = VertexIds.size();
		auto bad = [n](size_t size) { return size != 0 && size != n; };
		if (bad(PosDeltas.size()) || bad(NormalDeltas.size()) || bad(UVDeltas.size()) || bad(ColorDeltas.size()) ||
		    bad(TangentDeltas.size()))
			throw EInvalidDataStream(f, "Blend shape: a delta list does not match its vertex list");
	}
}

void CMeshMorpher::setBuffers(CVertexBuffer* vbOri, CVertexBuffer* vbDst, bool hasTangentSpace)
{
	// Only the addresses are stored, so both buffers have to stay alive for as long as updates use
	// them.
	_VBOri = vbOri;
	_VBDst = vbDst;
	_HasTangentSpace = hasTangentSpace;
}

void CMeshMorpher::setSkinnedBuffers(CVertexBuffer* vbOri, CVertexBuffer* vbDst, bool hasTangentSpace,
                                     std::vector<CVector>* skinPositions, std::vector<CVector>* skinNormals,
                                     std::vector<CVector>* skinTangents, bool skinnedRender)
{
	_VBOri = vbOri;
	_VBDst = vbDst;
	_HasTangentSpace = hasTangentSpace;
	_SkinPositions = skinPositions;
	_SkinNormals = skinNormals;
	_SkinTangents = skinTangents;
	_SkinnedRender = skinnedRender;
}

void CMeshMorpher::update(const std::vector<CAnimatedMorph>* factors)
{
	updateImpl(factors, false);
}

void CMeshMorpher::updateSkinned(const std::vector<CAnimatedMorph>* factors)
{
	updateImpl(factors, true);
}

void CMeshMorpher::updateImpl(const std::vector<CAnimatedMorph>* factors, bool skinned)
{
	if (!_VBOri || !_VBDst || BlendShapes.empty())
		return;
	// A source of another size is replaced by a copy of the destination, so at this moment the
	// destination must hold the unmorphed vertices.
	if (_VBOri->getNumVertices() != _VBDst->getNumVertices())
		*_VBOri = *_VBDst;
	const uint32 numVerts = _VBOri->getNumVertices();
	// 2 means the vertex may differ from the source and must be restored, 1 means it has been
	// restored. Starting at 2 makes the first pass copy the whole buffer.
	if (_VertexFlags.size() != numVerts)
		_VertexFlags.assign(numVerts, uint8(2));
	vxassert(_VBOri->getVertexFormat() == _VBDst->getVertexFormat());
	// Two different layouts cannot be copied vertex by vertex.
	if (_VBOri->getVertexFormat() != _VBDst->getVertexFormat() || _VBOri->getVertexSize() != _VBDst->getVertexSize())
		return;

	CVertexBufferRead vbaOri;
	_VBOri->lock(vbaOri);
	CVertexBufferReadWrite vbaDst;
	_VBDst->lock(vbaDst);

	const uint32 flags = _VBDst->getVertexFormat();
	const uint32 vertexSize = _VBDst->getVertexSize();
	const uint numTexCoords = _VBDst->getNumTexCoordUsed();
	// The tangent space sits in the last texture coordinate in use: with 3 in use it is stage 2.
	const uint tgStage = (_HasTangentSpace && numTexCoords > 0) ? numTexCoords - 1 : 0;
	const bool hasTangent = _HasTangentSpace && numTexCoords > 0;
	const uint16 normalOff = (flags & CVertexBuffer::NormalFlag) ? _VBDst->getNormalOff() : 0;
	const uint16 tgOff = hasTangent ? _VBDst->getTexCoordOff(uint8(tgStage)) : 0;
	// An array shorter than the buffer is treated as absent, so the loops below can index it by
	// vertex without further checks.
	auto skinArray = [numVerts](std::vector<CVector>* a) { return (a && a->size() >= numVerts) ? a : nullptr; };
	std::vector<CVector>* skinPos = skinned ? skinArray(_SkinPositions) : nullptr;
	std::vector<CVector>* skinNorm = skinned && (flags & CVertexBuffer::NormalFlag) ? skinArray(_SkinNormals) : nullptr;
	std::vector<CVector>* skinTg = skinned && hasTangent ? skinArray(_SkinTangents) : nullptr;

	// Restore what the last update changed.
	for (uint32 v = 0; v < numVerts; ++v)
	{
		if (_VertexFlags[v] != 2)
			continue;
		const uint8* src = static_cast<const uint8*>(vbaOri.getVertexCoordPointer(v));
		std::memcpy(vbaDst.getVertexCoordPointer(v), src, vertexSize);
		if (skinPos)
			std::memcpy(&(*skinPos)[v], src, sizeof(CVector));
		if (skinNorm)
			std::memcpy(&(*skinNorm)[v], src + normalOff, sizeof(CVector));
		if (skinTg)
			std::memcpy(&(*skinTg)[v], src + tgOff, sizeof(CVector));
		// Raised to 2 again only by a shape that touches the vertex, so once its factors fall to 0
		// it is restored one time and then left alone.
		_VertexFlags[v] = 1;
	}

	for (size_t i = 0; i < BlendShapes.size(); ++i)
	{
		const double f = shapeFactor(factors, i);
		if (f == 0.0)
			continue;
		const CBlendShape& bs = BlendShapes[i];
		for (size_t j = 0; j < bs.VertexIds.size(); ++j)
		{
			// A vertex listed twice in a shape receives both deltas, and the deltas of several
			// shapes add up.
			const uint32 v = bs.VertexIds[j];
			// A reference beyond the buffer is skipped.
			if (v >= numVerts)
				continue;
			if (j < bs.PosDeltas.size())
			{
				if (skinned)
				{
					if (skinPos)
						addVector((*skinPos)[v], bs.PosDeltas[j], f);
				}
				else if (flags & CVertexBuffer::PositionFlag)
					addFloat3(vbaDst.getVertexCoordPointer(v), bs.PosDeltas[j], f);
			}
			if (j < bs.NormalDeltas.size())
			{
				if (skinned)
				{
					if (skinNorm)
						addVector((*skinNorm)[v], bs.NormalDeltas[j], f);
				}
				else if (flags & CVertexBuffer::NormalFlag)
					addFloat3(vbaDst.getNormalCoordPointer(v), bs.NormalDeltas[j], f);
			}
			if (hasTangent && j < bs.TangentDeltas.size())
			{
				if (skinned)
				{
					if (skinTg)
						addVector((*skinTg)[v], bs.TangentDeltas[j], f);
				}
				else
					addFloat3(vbaDst.getTexCoordPointer(v, tgStage), bs.TangentDeltas[j], f);
			}
			if ((flags & CVertexBuffer::TexCoord0Flag) && j < bs.UVDeltas.size())
			{
				float* uv = static_cast<float*>(vbaDst.getTexCoordPointer(v, 0));
				uv[0] = float(double(uv[0]) + double(bs.UVDeltas[j].u) * f);
				uv[1] = float(double(uv[1]) + double(bs.UVDeltas[j].v) * f);
			}
			if ((flags & CVertexBuffer::PrimaryColorFlag) && j < bs.ColorDeltas.size())
				addColor(vbaDst.getColorPointer(v), bs.ColorDeltas[j], f);
			_VertexFlags[v] = 2;
		}
	}
}

void CMeshMorpher::updateRawSkin(CVertexBuffer* vbOri, const std::vector<float*>& rawTable,
                                 const std::vector<CAnimatedMorph>* factors)
{
	if (!vbOri || BlendShapes.empty())
		return;
	// The blocks are addressed as eight plain floats, so the format has to be exactly position,
	// normal and one UV pair; another layout returns before anything is written.
	const bool layoutOk = vbOri->getVertexFormat() ==
	                      (CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	vxassert(layoutOk);
	if (!layoutOk)
		return;
	vxassert(VX3D_RAWSKIN_VERTEX_SIZE == vbOri->getVertexSize());
	vxassert(VX3D_RAWSKIN_NORMAL_OFF == vbOri->getNormalOff());
	vxassert(VX3D_RAWSKIN_UV_OFF == vbOri->getTexCoordOff(0));
	if (vbOri->getVertexSize() != VX3D_RAWSKIN_VERTEX_SIZE || vbOri->getNormalOff() != VX3D_RAWSKIN_NORMAL_OFF ||
	    vbOri->getTexCoordOff(0) != VX3D_RAWSKIN_UV_OFF)
		return;

	CVertexBufferRead vba;
	vbOri->lock(vba);
	// The shorter of the two sizes bounds both loops, and a null entry marks a vertex with no
	// block to fill.
	const uint32 numVerts = std::min<uint32>(vbOri->getNumVertices(), uint32(rawTable.size()));
	// Each block is overwritten from the source before deltas are added, so no change flags are
	// needed and repeated calls do not accumulate.
	for (uint32 i = 0; i < numVerts; ++i)
		if (rawTable[i])
			std::memcpy(rawTable[i], vba.getVertexCoordPointer(i), 8 * sizeof(float));

	for (size_t i = 0; i < BlendShapes.size(); ++i)
	{
		if (!factors || i >= factors->size())
			continue;
		const float value = (*factors)[i].getFactor();
		if (value == 0.f)
			continue;
		const float f = value * 0.01f;
		const CBlendShape& bs = BlendShapes[i];
		for (size_t j = 0; j < bs.VertexIds.size(); ++j)
		{
			const uint32 v = bs.VertexIds[j];
			if (v >= numVerts || !rawTable[v])
				continue;
			// Floats 0 to 2 hold the position, 3 to 5 the normal, 6 and 7 the UV.
			float* block = rawTable[v];
			if (j < bs.PosDeltas.size())
			{
				block[0] += bs.PosDeltas[j].x * f;
				block[1] += bs.PosDeltas[j].y * f;
				block[2] += bs.PosDeltas[j].z * f;
			}
			if (j < bs.NormalDeltas.size())
			{
				block[3] += bs.NormalDeltas[j].x * f;
				block[4] += bs.NormalDeltas[j].y * f;
				block[5] += bs.NormalDeltas[j].z * f;
			}
			if (j < bs.UVDeltas.size())
			{
				block[6] += bs.UVDeltas[j].u * f;
				block[7] += bs.UVDeltas[j].v * f;
			}
		}
	}
}

void CMeshMorpher::serial(IStream& f)
{
	f.serialVersion(0);
	f.serialCont(BlendShapes);
}

} // namespace VX3D
