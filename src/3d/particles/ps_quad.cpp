/*
 * Prepares what quad particles share for drawing: vertex buffers, texture coordinates, colours and
 * the material. getNeededVBFlags reduces the current schemes and textures to a bit set, and
 * getNeededVB uses it to pick a buffer from a static table that initVbTab must have formatted
 * beforehand. For each batch, the update methods then write colours and moving coordinates into
 * that buffer, while updateMatBeforeRendering brings the material in line with the system's
 * colours. The buffers belong to no single particle object, so whatever is written for one batch
 * lasts only until the next user writes there.
 */
#include "vyx/3d/ps_quad.h"

#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/texture_grouped.h"

namespace VX3D
{

namespace
{
// The buffers of the 14 flag sets that can occur.
CVertexBuffer QuadVBs[14];
} // namespace

// Indexed by the flag set. The null entries are sets that getNeededVBFlags does not build: a
// dynamic flag without its texture flag, or a second texture without a first.
CVertexBuffer* const CPSQuad::_VbTab[VBFullMask + 1] = {
    &QuadVBs[0], &QuadVBs[1], &QuadVBs[2],  &QuadVBs[3],  nullptr, nullptr, &QuadVBs[4],  &QuadVBs[5],
    nullptr,     nullptr,     &QuadVBs[6],  &QuadVBs[7],  nullptr, nullptr, &QuadVBs[8],  &QuadVBs[9],
    nullptr,     nullptr,     nullptr,      nullptr,      nullptr, nullptr, nullptr,      nullptr,
    nullptr,     nullptr,     &QuadVBs[10], &QuadVBs[11], nullptr, nullptr, &QuadVBs[12], &QuadVBs[13]};

// Gives each quad the corners (0,0), (1,0), (1,1), (0,1), in the same vertex order as
// writeQuadCorners, so static and scrolled coordinates map the texture alike.
void SetupQuadVBTexCoords(CVertexBuffer& vb, uint32 texCoordSet)
{
	vxassert(texCoordSet < 2);
	if (texCoordSet >= 2)
		return;
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	const uint32 quads = std::min<uint32>(CPSQuad::QuadBatchSize, vb.getNumVertices() / 4);
	for (uint32 i = 0; i < quads; ++i)
	{
		vba.setTexCoord(4 * i, uint8(texCoordSet), 0.f, 0.f);
		vba.setTexCoord(4 * i + 1, uint8(texCoordSet), 1.f, 0.f);
		vba.setTexCoord(4 * i + 2, uint8(texCoordSet), 1.f, 1.f);
		vba.setTexCoord(4 * i + 3, uint8(texCoordSet), 0.f, 1.f);
	}
}

void CPSQuad::initVbTab()
{
	for (uint32 k = 0; k <= VBFullMask; ++k)
	{
		CVertexBuffer* vb = _VbTab[k];
		if (!vb)
			continue;
		vb->setName("CPSQuad");
		vb->setPreferredMemory(CVertexBuffer::AGPVolatile, true);
		uint32 format = CVertexBuffer::PositionFlag;
		if (k & QuadVBColor)
			format |= CVertexBuffer::PrimaryColorFlag;
		// Static and dynamic coordinates need the same vertex format; the dynamic flag just
		// selects a separate buffer, so that rewriting it does not spoil the static one.
		if (k & (QuadVBTex | QuadVBTexDynamic))
			format |= CVertexBuffer::TexCoord0Flag;
		if (k & (QuadVBTex2 | QuadVBTex2Dynamic))
			format |= CVertexBuffer::TexCoord0Flag << 1;
		vb->setVertexFormat(format);
		vb->setNumVertices(4 * QuadBatchSize);
		// Static sets are filled once here. Dynamic ones start without coordinates and depend on
		// updateVbUVForRender for every batch.
		if ((k & QuadVBTex) && !(k & QuadVBTexDynamic))
			SetupQuadVBTexCoords(*vb, 0);
		if ((k & QuadVBTex2) && !(k & QuadVBTex2Dynamic))
			SetupQuadVBTexCoords(*vb, 1);
	}
}

CPSQuad::CPSQuad(ITexture* tex)
{
	CPSQuad::setTexture(tex);
	initMaterialState();
	registerColorTable(*this);
	registerSizeTable(*this);
	registerTextureIndexTable(*this);
	if (CParticleSystem::LoadNames)
		_Name = "quad";
}

void CPSQuad::initMaterialState()
{
	const CRGBA black(0, 0, 0, 255);
	_Mat.setLighting(false, black, black, black, black, 10.f);
	_Mat.setDoubleSided(true);
	updateMaterialForColor();
	updateMaterialForTexture();
}

void CPSQuad::setTexture(ITexture* tex)
{
	CPSTexturedParticle::setTexture(tex);
	// Marks the material as out of date, which makes updateMatBeforeRendering call setupMaterial
	// at the next draw.
	touch();
}

void CPSQuad::setTextureGroup(CTextureGrouped* texGroup)
{
	CPSTexturedParticle::setTextureGroup(texGroup);
	touch();
}

void CPSQuad::updateMaterialForTexture()
{
	// Multitexture stages depend on the driver, which is not at hand here, so the work waits for
	// updateMatBeforeRendering.
	if (isMultiTextureEnabled())
		touch();
	else
		_Mat.setTexture(0, primaryTexture());
}

void CPSQuad::setZBias(float value)
{
	_Mat.setZBias(value);
}

uint32 CPSQuad::getNumWantedTris() const
{
	vxassert(_Owner);
	return _Owner ? 2 * _Owner->getSize() : 0;
}

void CPSQuad::enumTexs(TPSTextureList& dest, IDriver& drv)
{
	CPSTexturedParticle::enumTexs(dest);
	CPSMultiTexturedParticle::enumTexs(dest, drv);
}

// Grows the box by the largest absolute size on all three axes, whichever way the quads face. The
// absolute values matter for schemes with negative sizes: a range of -3 to 2 adds 3.
bool CPSQuad::completeBBox(VXMISC::CAABBox& box) const
{
	float m = _ParticleSize;
	if (_SizeScheme)
		m = std::max(std::fabs(_SizeScheme->getMinValue()), std::fabs(_SizeScheme->getMaxValue()));
	box.setHalfSize(box.getHalfSize() + CVector(m, m, m));
	return true;
}

void CPSQuad::serial(VXMISC::IStream& f)
{
	// The order of these calls is the layout of the stored record, so it has to stay. The
	// multitexture block exists from version 2 on.
	const uint32 ver = f.serialVersion(2);
	CPSParticle::serial(f);
	serialSizeScheme(f);
	serialColorScheme(f);
	serialTextureScheme(f);
	CPSMaterial::serial(f);
	if (ver > 1)
		serialMultiTex(f);
}

// ---------------------------------------------------------------------------------------------
// Buffers and batches

namespace
{
bool moves(const VXMISC::CVector2f& v)
{
	return v.x != 0.f || v.y != 0.f;
}
} // namespace

uint32 CPSQuad::getNeededVBFlags(IDriver& drv) const
{
	uint32 flags = 0;
	if (_ColorScheme)
		flags |= QuadVBColor;
	// A texture group takes its coordinates from each particle's texture index, so set 0 is
	// dynamic even when nothing scrolls.
	if (_TexGroup)
		flags |= QuadVBTex | QuadVBTexDynamic;
	else if (_Tex)
		flags |= QuadVBTex;
	if ((flags & QuadVBTex) && isMultiTextureEnabled())
	{
		if (isAlternateTexUsed(drv) && _AlternateTexture2)
		{
			if (moves(_TexScrollAlternate[0]))
				flags |= QuadVBTexDynamic;
			if (_AlternateOp == Decal || !moves(_TexScrollAlternate[1]))
				flags |= QuadVBTex2;
			else
				flags |= QuadVBTex2 | QuadVBTex2Dynamic;
		}
		else
		{
			if (moves(_TexScroll[0]))
				flags |= QuadVBTexDynamic;
			if (_Texture2)
			{
				if (_MainOp == Decal || !moves(_TexScroll[1]))
					flags |= QuadVBTex2;
				else
					flags |= QuadVBTex2 | QuadVBTex2Dynamic;
			}
		}
	}
	return flags;
}

CVertexBuffer* CPSQuad::getNeededVB(IDriver& drv)
{
	const uint32 flags = getNeededVBFlags(drv);
	vxassert((flags & ~VBFullMask) == 0);
	vxassert(_VbTab[flags] != NULL);
	// The mask keeps the index inside the table, and a set without a buffer falls back to the
	// position-only one, so the caller gets a buffer in every case.
	return _VbTab[flags & VBFullMask] ? _VbTab[flags & VBFullMask] : _VbTab[0];
}

namespace
{
// Adds the offset (u, v) to the four unit corners. An offset of (0.25, 0) gives U from 0.25 to
// 1.25, which goes past 1 and relies on the Repeat mode set by updateTexWrapMode.
void writeQuadCorners(uint8* dest, uint32 stride, float u, float v)
{
	float* p = reinterpret_cast<float*>(dest);
	p[0] = u;
	p[1] = v;
	p = reinterpret_cast<float*>(dest + stride);
	p[0] = u + 1.f;
	p[1] = v;
	p = reinterpret_cast<float*>(dest + 2 * stride);
	p[0] = u + 1.f;
	p[1] = v + 1.f;
	p = reinterpret_cast<float*>(dest + 3 * stride);
	p[0] = u;
	p[1] = v + 1.f;
}

// The whole batch shares one offset taken from the system date: a speed of 0.5 at date 3 shifts
// every quad by 1.5.
void ScrollQuadTexCoords(uint8* dest, uint32 stride, const VXMISC::CVector2f& speed, float date, uint32 size)
{
	const float u = speed.x * date, v = speed.y * date;
	for (uint32 k = 0; k < size; ++k, dest += 4 * stride)
		writeQuadCorners(dest, stride, u, v);
}

// Each quad gets its own offset, speed times the particle's own time, so particles of different
// ages show different parts of the texture. Indices step in 16.16 fixed point and are clamped to
// the last entry.
void ScrollQuadTexCoordsByAge(uint8* dest, uint32 stride, const VXMISC::CVector2f& speed, const CPSLocated& owner,
                              uint32 startIndex, uint32 size, uint32 srcStep)
{
	const CPSAttrib<float>& time = owner.getTime();
	if (time.getSize() == 0)
		return;
	const uint32 last = time.getSize() - 1;
	uint32 accum = startIndex * srcStep;
	for (uint32 k = 0; k < size; ++k, dest += 4 * stride)
	{
		uint32 index;
		if (srcStep == (1 << 16))
			index = startIndex + k;
		else
		{
			index = accum >> 16;
			accum += srcStep;
		}
		const float t = time[std::min(index, last)];
		writeQuadCorners(dest, stride, speed.x * t, speed.y * t);
	}
}
} // namespace

void CPSQuad::updateVbColNUVForRender(CVertexBuffer& vb, uint32 startIndex, uint32 size, uint32 srcStep, IDriver& drv)
{
	vxassert(_Owner);
	if (!_Owner || size == 0)
		return;
	size = std::min(size, QuadBatchSize);
	if (_ColorScheme && (vb.getVertexFormat() & CVertexBuffer::PrimaryColorFlag))
	{
		// This accessor goes out of scope before updateVbUVForRender locks the same buffer.
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		_ColorScheme->make4(_Owner, startIndex, vba.getColorPointer(), vb.getVertexSize(), size, srcStep);
	}
	updateVbUVForRender(vb, startIndex, size, srcStep, drv);
}

// Null means that there are no per-particle colours to apply. Otherwise the returned pointer is
// the one to read, not dest, because the true argument allows the scheme to answer with its own
// data.
const CRGBA* CPSQuad::makeBatchColors(const CVertexBuffer& vb, uint32 startIndex, uint32 size, uint32 srcStep,
                                      CRGBA* dest) const
{
	vxassert(_Owner);
	if (!_Owner || !_ColorScheme || !(vb.getVertexFormat() & CVertexBuffer::PrimaryColorFlag) || size == 0)
		return nullptr;
	return static_cast<const CRGBA*>(_ColorScheme->make(_Owner, startIndex, dest, sizeof(CRGBA),
	                                                    std::min(size, QuadBatchSize), true, srcStep, false));
}

void CPSQuad::updateVbUVForRender(CVertexBuffer& vb, uint32 startIndex, uint32 size, uint32 srcStep, IDriver& drv)
{
	vxassert(_Owner);
	if (!_Owner || size == 0)
		return;
	size = std::min(size, QuadBatchSize);
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	const uint32 stride = vb.getVertexSize();
	const uint32 format = vb.getVertexFormat();
	const bool hasSet0 = (format & CVertexBuffer::TexCoord0Flag) != 0;
	const bool hasSet1 = (format & CVertexBuffer::TexCoord1Flag) != 0;
	if (_TexGroup && hasSet0)
	{
		const CTextureGrouped& group = *getTextureGroup();
		const sint32 nbTex = sint32(group.getNbTextures());
		sint32 indexBuffer[QuadBatchSize];
		// Without an index scheme the pointer stays on _TextureIndex, since advance is 0; with one
		// it moves by one entry per particle.
		const sint32* index = &_TextureIndex;
		uint32 advance = 0;
		if (_TextureIndexScheme)
		{
			index = static_cast<const sint32*>(
			    _TextureIndexScheme->make(_Owner, startIndex, indexBuffer, sizeof(sint32), size, true, srcStep, false));
			advance = 1;
		}
		auto* dest = static_cast<uint8*>(vba.getTexCoordPointer(0, 0));
		for (uint32 k = 0; k < size && nbTex > 0; ++k, index += advance, dest += 4 * stride)
		{
			// The remainder keeps the sign of the index in C++, so negatives are shifted back into
			// range: with 4 textures, 5 gives 1 and -1 gives 3. The loop condition rules out a
			// modulo by zero for an empty group.
			sint32 i = *index % nbTex;
			if (i < 0)
				i += nbTex;
			const CTextureGrouped::TFourUV& uv = group.getTexUV(uint(i));
			*reinterpret_cast<VXMISC::CUV*>(dest) = uv.uv0;
			*reinterpret_cast<VXMISC::CUV*>(dest + stride) = uv.uv1;
			*reinterpret_cast<VXMISC::CUV*>(dest + 2 * stride) = uv.uv2;
			*reinterpret_cast<VXMISC::CUV*>(dest + 3 * stride) = uv.uv3;
		}
	}

	vxassert(_Owner && _Owner->getOwner());
	CParticleSystem* ps = _Owner->getOwner();
	if (!ps || !isMultiTextureEnabled() || !primaryTexture())
		return;
	const float date = float(ps->getSystemDate());
	// A speed of zero writes nothing, which leaves the coordinates already in the buffer in place.
	auto scroll = [&](uint32 set, const VXMISC::CVector2f& speed, bool byAge)
	{
		if (!moves(speed))
			return;
		auto* dest = static_cast<uint8*>(vba.getTexCoordPointer(0, set));
		if (byAge)
			ScrollQuadTexCoordsByAge(dest, stride, speed, *_Owner, startIndex, size, srcStep);
		else
			ScrollQuadTexCoords(dest, stride, speed, date, size);
	};
	const bool alternateUsed = isAlternateTexUsed(drv);
	const bool alternatePresent = isAlternateTexEnabled() && _AlternateTexture2;
	// With a texture group, set 0 has just received the group's coordinates, and scrolling here
	// would overwrite them.
	if (!_TexGroup && hasSet0)
	{
		if (alternateUsed && alternatePresent)
			scroll(0, _TexScrollAlternate[0], getUseLocalDateAlternate());
		else if (_Tex)
			scroll(0, _TexScroll[0], getUseLocalDate());
	}
	if (hasSet1)
	{
		if (alternateUsed)
		{
			if (alternatePresent)
				scroll(1, _TexScrollAlternate[1], getUseLocalDateAlternate());
		}
		else if (_Texture2)
			scroll(1, _TexScroll[1], getUseLocalDate());
	}
}

void CPSQuad::updateMatBeforeRendering(IDriver& drv, CVertexBuffer& vb)
{
	vxassert(_Owner && _Owner->getOwner());
	if (!_Owner || !_Owner->getOwner())
		return;
	CParticleSystem& ps = *_Owner->getOwner();
	// The buffer is shared and may carry another user's routing, so each set is mapped to itself
	// before setupMaterial receives it.
	vb.setUVRouting(0, 0);
	vb.setUVRouting(1, 1);
	const bool lighted = ps.getForceGlobalColorLightingFlag() || usesGlobalColorLighting();
	const CRGBA global = lighted ? ps.getGlobalColorLighted() : ps.getGlobalColor();
	const bool globalTint = ps.getColorAttenuationScheme() || ps.getUserColor() != CRGBA::White;
	// The constant colour as the system's colours change it.
	auto constantColor = [&]()
	{
		CRGBA c = _Color;
		if (lighted)
			c.modulate(ps.getGlobalColorLighted(), _Color);
		else if (globalTint)
			c.modulate(ps.getGlobalColor(), _Color);
		return c;
	};
	if (isMultiTextureEnabled())
	{
		setupMaterial(primaryTexture(), drv, _Mat, vb);
		if (_Mat.getColor() != global)
			_Mat.setColor(global);
		return;
	}
	// A second stage left from multitexturing goes; the texture's wrap modes follow.
	if (isTouched())
		setupMaterial(primaryTexture(), drv, _Mat, vb);
	// With a colour scheme the vertices carry the colour, so the system's colour has to come in as
	// a constant that modulates them. Without one, both are multiplied into a single material
	// colour below.
	if (_ColorScheme && (globalTint || lighted))
	{
		forceModulateConstantColor(true, global);
		return;
	}
	forceModulateConstantColor(false);
	const CRGBA c = constantColor();
	if (_Mat.getColor() != c)
		_Mat.setColor(c);
}

void CPSQuad::updateTexWrapMode(IDriver& drv)
{
	// Scrolled coordinates leave the 0 to 1 range and need Repeat; an axis at rest is clamped,
	// which keeps opposite edges from bleeding into each other. A speed of (0.5, 0) repeats S and
	// clamps T.
	auto wrap = [](ITexture* tex, const VXMISC::CVector2f& speed)
	{
		if (!tex)
			return;
		tex->setWrapS(speed.x == 0.f ? ITexture::Clamp : ITexture::Repeat);
		tex->setWrapT(speed.y == 0.f ? ITexture::Clamp : ITexture::Repeat);
	};
	if (!isMultiTextureEnabled())
	{
		wrap(_Tex, VXMISC::CVector2f(0.f, 0.f));
		return;
	}
	const bool alternateUsed = isAlternateTexUsed(drv);
	wrap(_Tex, alternateUsed ? _TexScrollAlternate[0] : _TexScroll[0]);
	wrap(alternateUsed ? _AlternateTexture2.getPtr() : _Texture2.getPtr(),
	     alternateUsed ? _TexScrollAlternate[1] : _TexScroll[1]);
}

} // namespace VX3D
