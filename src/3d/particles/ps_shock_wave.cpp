/*
 * Draws each particle as a flat ring: a closed band of _NbSeg quads in the particle's basis plane,
 * between its size and that size less _RadiusCut. draw settles the colour and the texture matrix,
 * then hands over to CPSShockWaveHelper, which goes through the particles in batches. For each
 * batch it evaluates the schemes, has updateVbColNUVForRender write colours and grouped texture
 * coordinates, fills in the positions and renders. The vertex and index buffers are static and
 * shared between instances of equal segment count, so a draw must rewrite whatever depends on the
 * instance.
 */
#include "vyx/3d/ps_shock_wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/texture_grouped.h"

namespace VX3D
{

// Keyed by segment count, with one map for each mix of colour scheme and grouped texture. A single
// index map is enough, since the triangles depend on neither.
CPSShockWave::TVBMap CPSShockWave::_VBMap;
CPSShockWave::TVBMap CPSShockWave::_TexGroupVBMap;
CPSShockWave::TVBMap CPSShockWave::_ColoredVBMap;
CPSShockWave::TVBMap CPSShockWave::_ColoredTexGroupVBMap;
CPSShockWave::TPBMap CPSShockWave::_PBMap;

namespace
{
// The basis scheme's values of one batch.
CPlaneBasis ShockWaveBasisBuf[CPSShockWave::MaxBatch];
} // namespace

CPSShockWave::CPSShockWave(uint32 nbSeg, float radiusCut, ITexture* tex) : _NbSeg(nbSeg), _RadiusCut(radiusCut)
{
	vxassert(nbSeg > 2 && nbSeg <= 64);
	_NbSeg = std::clamp(nbSeg, MinSegs, MaxSegs);
	CPSTexturedParticle::setTexture(tex);
	initMaterialState();
	registerColorTable(*this);
	registerTextureIndexTable(*this);
	registerSizeTable(*this);
	registerAngle2DTable(*this);
	registerPlaneBasisTable(*this);
	if (CParticleSystem::LoadNames)
		_Name = "ShockWave";
}

// serial calls this last, so these settings win over whatever CPSMaterial::serial read.
void CPSShockWave::initMaterialState()
{
	const CRGBA black(0, 0, 0, 255);
	_Mat.setLighting(false, black, black, black, black, 10.f);
	enableZTest(true);
	_Mat.setDoubleSided(true);
	updateMaterialForColor();
	updateMaterialForTexture();
}

void CPSShockWave::updateMaterialForColor()
{
	if (_Owner)
		resize(_Owner->getMaxSize());
}

void CPSShockWave::updateMaterialForTexture()
{
	_Mat.setTexture(0, _TexGroup ? _TexGroup.getPtr() : _Tex.getPtr());
}

void CPSShockWave::setNbSegs(uint32 nbSeg)
{
	vxassert(nbSeg > 2 && nbSeg <= 64);
	// A count out of range leaves the former one in place. A new valid one makes the next getVBnPB
	// pick other buffers.
	if (nbSeg < MinSegs || nbSeg > MaxSegs)
		return;
	_NbSeg = nbSeg;
	if (_Owner)
		resize(_Owner->getMaxSize());
}

void CPSShockWave::setRadiusCut(float radiusCut)
{
	_RadiusCut = radiusCut;
	if (_Owner)
		resize(_Owner->getMaxSize());
}

void CPSShockWave::setUFactor(float value)
{
	vxassert(_Owner);
	_UFactor = value;
	if (_Owner)
		resize(_Owner->getMaxSize());
}

uint32 CPSShockWave::getNumWantedTris() const
{
	vxassert(_Owner);
	return _Owner ? _Owner->getSize() * _NbSeg * 2 : 0;
}

void CPSShockWave::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(2);
	CPSParticle::serial(f);
	serialColorScheme(f);
	serialSizeScheme(f);
	serialTextureScheme(f);
	serialPlaneBasisScheme(f);
	serialAngle2DScheme(f);
	CPSMaterial::serial(f);
	uint32 nbSeg = _NbSeg;
	f.serial(nbSeg);
	// Tested in a local, so a bad count throws before _NbSeg changes.
	if (f.isReading() && (nbSeg < MinSegs || nbSeg > MaxSegs))
		throw VXMISC::EInvalidDataStream(f, "shock wave with a segment count outside 3 to 64");
	_NbSeg = nbSeg;
	f.serial(_RadiusCut);
	if (ver > 1)
		f.serial(_UFactor);
	initMaterialState();
}

// ---------------------------------------------------------------------------------------------
// Buffers

void CPSShockWave::getVBnPB(CVertexBuffer*& vb, CIndexBuffer*& pb)
{
	TVBMap* maps[4] = {&_VBMap, &_TexGroupVBMap, &_ColoredVBMap, &_ColoredTexGroupVBMap};
	const bool grouped = _TexGroup != nullptr;
	const bool colored = _ColorScheme != nullptr;
	// A colour scheme adds 2 and a grouped texture adds 1, so a ring with both uses maps[3].
	TVBMap& map = *maps[(colored ? 2 : 0) + (grouped ? 1 : 0)];
	auto it = map.find(_NbSeg);
	if (it != map.end())
	{
		vb = it->second.get();
		auto pbIt = _PBMap.find(_NbSeg);
		vxassert(pbIt != _PBMap.end());
		if (pbIt == _PBMap.end())
			pbIt = _PBMap.emplace(_NbSeg, std::make_unique<CIndexBuffer>()).first;
		pb = pbIt->second.get();
		return;
	}
	std::unique_ptr<CVertexBuffer>& vbEntry = map[_NbSeg];
	vbEntry = std::make_unique<CVertexBuffer>();
	std::unique_ptr<CIndexBuffer>& pbEntry = _PBMap[_NbSeg];
	// Another vertex map may already have led to an index buffer for this segment count; then only
	// the vertices are filled. That holds while n is the same for equal segment counts.
	const bool newPB = !pbEntry;
	if (newPB)
		pbEntry = std::make_unique<CIndexBuffer>();
	vb = vbEntry.get();
	pb = pbEntry.get();
	const uint32 n = getNumShockWavesInVB();
	vb->setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
	                    (colored ? CVertexBuffer::PrimaryColorFlag : 0));
	vb->setNumVertices((_NbSeg + 1) * n * 2);
	vb->setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	if (newPB)
	{
		pb->setFormat(CIndexBuffer::Indices16);
		pb->setNumIndexes(n * 6 * _NbSeg);
	}
	CIndexBufferReadWrite iba;
	if (newPB)
		pb->lock(iba);
	CVertexBufferReadWrite vba;
	vb->lock(vba);
	uint32 index = 0;
	for (uint32 k = 0; k < n; ++k)
	{
		for (uint32 j = 0; j < _NbSeg; ++j)
		{
			// First vertex of pair j in ring k: with 8 segments, ring 1 and pair 2 give (9 + 2) *
			// 2 = 22. The even vertex is the outer one, the odd one the inner.
			const uint32 b = ((_NbSeg + 1) * k + j) * 2;
			if (newPB)
			{
				iba.setTri(index, b + 1, b + 3, b + 2);
				iba.setTri(index + 3, b + 1, b + 2, b);
				index += 6;
			}
			vba.setTexCoord(b, 0, float(j), 0.f);
			vba.setTexCoord(b + 1, 0, float(j), 1.f);
		}
		// The closing pair lies where pair 0 does but carries u = _NbSeg, so the texture runs on
		// across the seam instead of jumping back to 0.
		const uint32 b = ((_NbSeg + 1) * k + _NbSeg) * 2;
		vba.setTexCoord(b, 0, float(_NbSeg), 0.f);
		vba.setTexCoord(b + 1, 0, float(_NbSeg), 1.f);
	}
	vb->setName("CPSShockWave");
	if (pb->getName().empty())
		pb->setName("CPSShockWave");
}

void CPSShockWave::updateVbColNUVForRender(uint32 first, uint32 n, uint32 srcStep, CVertexBuffer& vb,
                                           IDriver& /* drv */)
{
	vxassert(_Owner);
	if (!_Owner || n == 0)
		return;
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	const uint32 stride = vb.getVertexSize();
	const uint32 perRing = 2 * _NbSeg + 2;
	if (_ColorScheme && (vb.getVertexFormat() & CVertexBuffer::PrimaryColorFlag))
		_ColorScheme->makeN(_Owner, first, vba.getColorPointer(), stride, n, perRing, srcStep);
	// Without a grouped texture the coordinates written once by getVBnPB still hold.
	if (!_TexGroup)
		return;
	const CTextureGrouped& group = *getTextureGroup();
	const sint32 nbTex = sint32(group.getNbTextures());
	if (nbTex <= 0)
		return;
	sint32 indexBuf[MaxBatch];
	const sint32* index = &_TextureIndex;
	uint32 advance = 0;
	if (_TextureIndexScheme)
	{
		index = static_cast<const sint32*>(
		    _TextureIndexScheme->make(_Owner, first, indexBuf, sizeof(sint32), n, true, srcStep, false));
		advance = 1;
	}
	auto* dest = static_cast<uint8*>(vba.getTexCoordPointer(0, 0));
	for (uint32 k = 0; k < n; ++k, index += advance)
	{
		// Any index is brought into 0 to nbTex - 1: with 4 textures, 6 gives 2 and -1 gives 3.
		sint32 t = *index % nbTex;
		if (t < 0)
			t += nbTex;
		const CTextureGrouped::TFourUV& uv = group.getTexUV(uint(t));
		for (uint32 i = 0; i <= _NbSeg; ++i)
		{
			auto* outer = reinterpret_cast<float*>(dest);
			// Outer vertices start from corner uv0 and inner ones from uv3, and u grows by
			// _UFactor per segment.
			outer[0] = _UFactor * float(i) + uv.uv0.u;
			outer[1] = uv.uv0.v;
			auto* inner = reinterpret_cast<float*>(dest + stride);
			inner[0] = _UFactor * float(i) + uv.uv3.u;
			inner[1] = uv.uv3.v;
			dest += 2 * stride;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CPSShockWave::setupUFactor()
{
	// getVBnPB stores u as whole segment numbers, so the matrix stretches them: with a factor of
	// 0.5, pair 3 reads u = 1.5. A factor of 1 needs no matrix.
	if (_UFactor == 1.f)
	{
		_Mat.enableUserTexMat(0, false);
		return;
	}
	_Mat.enableUserTexMat(0, true);
	CMatrix m;
	m.setRot(CVector(_UFactor, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1));
	_Mat.setUserTexMat(0, m);
}

class CPSShockWaveHelper
{
public:
	template <bool UnitStep>
	static void drawShockWave(const CVector* positions, CPSShockWave& s, uint32 size, uint32 srcStep)
	{
		vxassert(s._Owner);
		if (!s._Owner)
			return;
		CPSLocated& owner = *s._Owner;
		CVertexBuffer* vb;
		CIndexBuffer* pb;
		s.getVBnPB(vb, pb);
		IDriver* drv = s.getDriver();
		if (!drv)
			return;
		// Buffer and colour scheme get the driver's colour format together, so the bytes the
		// scheme writes match what the buffer declares.
		vb->setVertexColorFormat(CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat()));
		if (s._ColorScheme)
			s._ColorScheme->setColorType(CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat()));
		CPSLocated::NumDrawnParticles += size;
		s.setupDriverModelMatrix();
		const uint32 nbSeg = s._NbSeg;
		// A batch has to fit both the vertex buffer and the scratch arrays of MaxBatch entries.
		const uint32 batch = std::min(s.getNumShockWavesInVB(), CPSShockWave::MaxBatch);
		// A full turn is 256 units; 8 segments give steps of 32.
		const float angleStep = 256.f / float(nbSeg);
		const uint32 lastParticle = owner.getSize() - 1;
		float sizeBuf[CPSShockWave::MaxBatch];
		float angleBuf[CPSShockWave::MaxBatch];
		uint32 left = size;
		while (left)
		{
			const uint32 n = std::min(left, batch);
			const uint32 first = size - left;
			vb->setNumVertices((nbSeg + 1) * n * 2);
			const float* sizes = &s._ParticleSize;
			// An increment of 0 makes all rings share the one constant; a scheme sets it to 1.
			// Bases and angles work alike.
			uint32 sizeInc = 0;
			if (s._SizeScheme)
			{
				sizes = static_cast<const float*>(
				    s._SizeScheme->make(&owner, first, sizeBuf, sizeof(float), n, true, srcStep, false));
				sizeInc = 1;
			}
			const CPlaneBasis* bases = &s._PlaneBasis;
			uint32 basisInc = 0;
			if (s._PlaneBasisScheme)
			{
				bases = static_cast<const CPlaneBasis*>(s._PlaneBasisScheme->make(
				    &owner, first, ShockWaveBasisBuf, sizeof(CPlaneBasis), n, true, srcStep, false));
				basisInc = 1;
			}
			const float* angles = &s._Angle2D;
			uint32 angleInc = 0;
			if (s._Angle2DScheme)
			{
				angles = static_cast<const float*>(
				    s._Angle2DScheme->make(&owner, first, angleBuf, sizeof(float), n, true, srcStep, false));
				angleInc = 1;
			}
			s.updateVbColNUVForRender(first, n, srcStep, *vb, *drv);
			{
				CVertexBufferReadWrite vba;
				vb->lock(vba);
				const uint32 stride = vb->getVertexSize();
				auto* dest = static_cast<uint8*>(vba.getVertexCoordPointer());
				for (uint32 k = 0; k < n; ++k, sizes += sizeInc, bases += basisInc, angles += angleInc)
				{
					const uint32 j = first + k;
					// The product is taken in 64 bits: ring 40000 at a step of 2.0 (0x20000)
					// exceeds 32 bits before the shift gives 80000. The clamp keeps the index from
					// passing the last particle.
					const uint32 i = std::min(UnitStep ? j : uint32((uint64(j) * srcStep) >> 16), lastParticle);
					const CVector& P = positions[i];
					const float sz = *sizes;
					// _RadiusCut is a length: size 4 with cut 1 gives 0.75, an inner radius of 3.
					// A size near zero uses 0, which avoids the division and puts the inner edge
					// on the centre.
					const float ratio = std::fabs(sz) > 0.00001f ? (sz - s._RadiusCut) / sz : 0.f;
					float A = *angles;
					for (uint32 r = 0; r <= nbSeg; ++r)
					{
						// Angles are cut to whole units only for the lookup; A keeps its fraction,
						// so with 6 segments the steps of 42.67 do not drift.
						const sint32 a = sint32(A);
						const CVector dir = CPSUtil::getCos(a) * bases->X + CPSUtil::getSin(a) * bases->Y;
						const CVector outer = sz * dir;
						const CVector o = P + outer;
						const CVector in = P + ratio * outer;
						std::memcpy(dest, &o, sizeof(CVector));
						std::memcpy(dest + stride, &in, sizeof(CVector));
						dest += 2 * stride;
						A += angleStep;
					}
				}
			}
			pb->setNumIndexes(n * 2 * nbSeg * 3);
			drv->activeIndexBuffer(*pb);
			drv->activeVertexBuffer(*vb);
			drv->renderTriangles(s._Mat, 0, n * 2 * nbSeg);
			left -= n;
		}
	}
};

void CPSShockWave::draw(bool /* opaque */)
{
	if (!_Owner || _Owner->getSize() == 0)
		return;
	uint32 step, numToProcess;
	computeSrcStep(step, numToProcess);
	if (!numToProcess)
		return;
	CParticleSystem* ps = _Owner->getOwner();
	if (!ps)
		return;
	const bool lighted = ps->getForceGlobalColorLightingFlag() || usesGlobalColorLighting();
	const bool tinted = ps->getColorAttenuationScheme() || ps->getUserColor() != CRGBA::White;
	// With a scheme the colour sits in the vertices, so the system's colour is applied as a
	// constant over them. Otherwise both are folded into the single material colour.
	if (_ColorScheme && (tinted || lighted))
		forceModulateConstantColor(true, lighted ? ps->getGlobalColorLighted() : ps->getGlobalColor());
	else
	{
		forceModulateConstantColor(false);
		CRGBA c = _Color;
		if (lighted)
			c.modulate(ps->getGlobalColorLighted(), _Color);
		else if (tinted)
			c.modulate(ps->getGlobalColor(), _Color);
		if (c != _Mat.getColor())
			_Mat.setColor(c);
	}
	setupUFactor();
	const CVector* pos = &_Owner->getPos()[0];
	// A step of 1 << 16 is exactly one particle per ring, so the helper can use the ring number as
	// the particle index.
	if (step == (1 << 16))
		CPSShockWaveHelper::drawShockWave<true>(pos, *this, numToProcess, step);
	else
		CPSShockWaveHelper::drawShockWave<false>(pos, *this, numToProcess, step);
}

} // namespace VX3D
