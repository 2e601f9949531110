/*
 * Draws each particle as a fan of triangles around its centre, with rays whose lengths vary over
 * time. The lengths come from a shared table of random phases, which initRandomPhaseTab must fill
 * before anything can be drawn. Buffers are built once per fan count and kept in static maps, with
 * indices, texture coordinates and rim colours prepared in advance. A draw sets up the material,
 * then rewrites only positions and, with a colour scheme, centre colours, batch by batch.
 */
#include "vyx/3d/ps_fan_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_util.h"
#include "vyx/misc/crt_rand.h"

namespace VX3D
{

uint8 CPSFanLight::_RandomPhaseTab[CPSFanLight::PhaseTableRows][CPSFanLight::MaxFans];
bool CPSFanLight::_RandomPhaseTabInitialized = false;
CPSFanLight::TVBMap CPSFanLight::_VBMap;
CPSFanLight::TVBMap CPSFanLight::_TexVBMap;
CPSFanLight::TVBMap CPSFanLight::_ColoredVBMap;
CPSFanLight::TVBMap CPSFanLight::_ColoredTexVBMap;
// Keyed by the fan count alone, since colours and textures do not affect the triangles; the four
// vertex buffer maps share it.
CPSFanLight::TIBMap CPSFanLight::_IBMap;

// Row r serves smoothness r. Random keys are placed r + 1 entries apart with straight lines
// between them: in row 1, keys 10 and 50 give 10, 30, 50. Row 0 stays purely random.
void CPSFanLight::initRandomPhaseTab()
{
	for (uint32 r = 0; r < PhaseTableRows; ++r)
	{
		uint8* row = _RandomPhaseTab[r];
		float key = float(VXMISC::crtRand() & 0xff);
		uint32 k = 0;
		while (k < MaxFans)
		{
			const float start = key;
			key = float(VXMISC::crtRand() & 0xff);
			const float delta = (key - start) / float(r + 1);
			// The second condition cuts the last segment short where the row ends.
			for (uint32 j = 0; j <= r && k < MaxFans; ++j, ++k)
				row[k] = uint8(sint32(start + float(j) * delta));
		}
		// Each pass replaces an entry with the mean of its two neighbours, so 10 and 31 give 20.
		// Reading from a copy keeps new values out of the same pass; the two end entries do not
		// change.
		for (uint32 pass = 0; pass < 2 * r; ++pass)
		{
			uint8 copy[MaxFans];
			std::memcpy(copy, row, MaxFans);
			for (uint32 i = 1; i < MaxFans - 1; ++i)
				row[i] = uint8((uint32(copy[i - 1]) + uint32(copy[i + 1])) >> 1);
		}
	}
	_RandomPhaseTabInitialized = true;
}

CPSFanLight::CPSFanLight(uint32 nbFans) : _NbFans(nbFans)
{
	vxassert(nbFans >= 3);
	vxassert(nbFans <= MaxFans);
	// A count out of range asserts, then is brought to the nearest limit, because the phase rows
	// have only MaxFans entries.
	_NbFans = std::clamp(nbFans, MinFans, MaxFans);
	initMaterialState();
	registerColorTable(*this);
	registerSizeTable(*this);
	registerAngle2DTable(*this);
	if (CParticleSystem::LoadNames)
		_Name = "FanLight";
}

void CPSFanLight::initMaterialState()
{
	const CRGBA black(0, 0, 0, 255);
	_Mat.setLighting(false, black, black, black, black, 10.f);
	enableZTest(true);
	_Mat.setDoubleSided(true);
	_Mat.setColor(CRGBA::White);
	updateMaterialForColor();
}

void CPSFanLight::setNbFans(uint32 nbFans)
{
	vxassert(nbFans >= 3 && nbFans <= CPSFanLight::MaxFans);
	// Unlike the constructor, this ignores a count out of range and keeps the old one.
	if (nbFans < MinFans || nbFans > MaxFans)
		return;
	_NbFans = nbFans;
	vxassert(_Owner);
	if (_Owner)
		resize(_Owner->getMaxSize());
}

void CPSFanLight::setPhaseSmoothness(uint32 smoothNess)
{
	vxassert(smoothNess < 32);
	// The smoothness selects a row of the phase table, so a larger value would index past its end.
	if (smoothNess >= PhaseTableRows)
		return;
	_PhaseSmoothness = smoothNess;
}

void CPSFanLight::enumTexs(TPSTextureList& dest, IDriver& /* drv */)
{
	if (_Tex)
		dest.push_back(_Tex);
}

uint32 CPSFanLight::getNumWantedTris() const
{
	vxassert(_Owner);
	return _Owner ? _Owner->getSize() * _NbFans : 0;
}

void CPSFanLight::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(2);
	CPSParticle::serial(f);
	serialColorScheme(f);
	serialSizeScheme(f);
	serialAngle2DScheme(f);
	// Goes through a local variable so that a rejected count never reaches _NbFans, which sizes
	// the buffers and indexes the phase rows.
	uint32 nbFans = _NbFans;
	f.serial(nbFans);
	if (f.isReading() && (nbFans < MinFans || nbFans > MaxFans))
		throw VXMISC::EInvalidDataStream(f, "fan light with a fan count outside 3 to 128");
	_NbFans = nbFans;
	CPSMaterial::serial(f);
	if (ver > 1)
	{
		uint32 smoothness = _PhaseSmoothness;
		f.serial(smoothness);
		if (f.isReading() && smoothness >= PhaseTableRows)
			throw VXMISC::EInvalidDataStream(f, "fan light with a smoothness of 32 or more");
		_PhaseSmoothness = smoothness;
		f.serial(_Intensity);
		VXMISC::CSmartPtr<ITexture> tex = _Tex;
		serialTexture(f, tex);
		if (f.isReading())
			_Tex = tex;
	}
	if (f.isReading())
	{
		// The phase speed is not in the stream. At 256 phase units per unit of time, the rays go
		// through one full cycle in each unit.
		_PhaseSpeed = 256.f;
		initMaterialState();
	}
}

// ---------------------------------------------------------------------------------------------
// Buffers

void CPSFanLight::getVBnIB(CVertexBuffer*& vb, CIndexBuffer*& ib)
{
	static const char* const mapNames[4] = {"_VBMap", "_TexVBMap", "_ColoredVBMap", "_ColoredTexVBMap"};
	TVBMap* maps[4] = {&_VBMap, &_TexVBMap, &_ColoredVBMap, &_ColoredTexVBMap};
	const bool textured = _Tex != nullptr;
	const bool colored = _ColorScheme != nullptr;
	// Bit 1 stands for a colour scheme and bit 0 for a texture, so a fan with both uses map 3.
	const uint32 which = (colored ? 2 : 0) + (textured ? 1 : 0);
	TVBMap& map = *maps[which];
	auto it = map.find(_NbFans);
	if (it != map.end())
	{
		vb = it->second.get();
		auto pbIt = _IBMap.find(_NbFans);
		vxassert(pbIt != _IBMap.end());
		if (pbIt == _IBMap.end())
			pbIt = _IBMap.emplace(_NbFans, std::make_unique<CIndexBuffer>()).first;
		ib = pbIt->second.get();
		if (ib->getName().empty())
			ib->setName(mapNames[which]);
		return;
	}
	std::unique_ptr<CVertexBuffer>& vbEntry = map[_NbFans];
	vbEntry = std::make_unique<CVertexBuffer>();
	std::unique_ptr<CIndexBuffer>& ibEntry = _IBMap[_NbFans];
	// The index buffer may already exist from another vertex format with the same fan count, and
	// is then used as it is.
	const bool newIB = !ibEntry;
	if (newIB)
		ibEntry = std::make_unique<CIndexBuffer>();
	vb = vbEntry.get();
	ib = ibEntry.get();
	const uint32 n = getNumFanlightsInVB();
	// One centre and _NbFans + 1 rim vertices. The last rim vertex repeats the position of the
	// first, so that the texture can end at u = 1 where it began at 0.
	const uint32 perFan = _NbFans + 2;
	vb->setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag |
	                    (textured ? CVertexBuffer::TexCoord0Flag : 0));
	vb->setNumVertices(n * perFan);
	vb->setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	vb->setName("CPSFanLight");
	if (newIB)
	{
		// With 16-bit indices, the vertices of all the fans in the buffer must be numbered within
		// 65535.
		ib->setFormat(CIndexBuffer::Indices16);
		ib->setNumIndexes(n * _NbFans * 3);
		CIndexBufferReadWrite iba;
		ib->lock(iba);
		uint32 tri = 0;
		for (uint32 f = 0; f < n; ++f)
		{
			// With 3 fans a light takes 5 vertices, so the second one starts at 5 and has the
			// triangles 5-6-7, 5-7-8 and 5-8-9.
			const uint32 b = f * perFan;
			for (uint32 e = 0; e < _NbFans; ++e)
				iba.setTri(3 * tri++, b, b + e + 1, b + e + 2);
		}
	}
	CVertexBufferReadWrite vba;
	vb->lock(vba);
	for (uint32 f = 0; f < n; ++f)
	{
		const uint32 b = f * perFan;
		if (textured)
			vba.setTexCoord(b, 0, 0.f, 0.f);
		// Without a scheme the centre stays white and the material's constant supplies the colour.
		// With one, drawFanLight writes the centres for each batch.
		if (!colored)
			vba.setColor(b, CRGBA::White);
		for (uint32 e = 1; e <= _NbFans + 1; ++e)
		{
			// The black rim makes the light fade outwards. Drawing does not write these colours
			// again.
			vba.setColor(b + e, CRGBA(0, 0, 0, 255));
			if (textured)
				vba.setTexCoord(b + e, 0, float(e - 1) / float(_NbFans), 1.f);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CPSFanLight::updateMatBeforeRendering(IDriver& /* drv */)
{
	vxassert(_Owner && _Owner->getOwner());
	CParticleSystem& ps = *_Owner->getOwner();
	if (_Tex)
	{
		_Mat.setTexture(0, _Tex);
		// Stage 0 multiplies the texture by the constant colour and stage 1 multiplies that by the
		// vertex colour, which carries the fade. Without a texture, one stage multiplies vertex
		// and constant.
		forceTexturedMaterialStages(2);
		_Mat.texEnvOpRGB(0, CMaterial::Modulate);
		_Mat.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcColor);
		_Mat.texEnvArg1RGB(0, CMaterial::Constant, CMaterial::SrcColor);
		_Mat.texEnvOpAlpha(0, CMaterial::Modulate);
		_Mat.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::SrcAlpha);
		_Mat.texEnvArg1Alpha(0, CMaterial::Constant, CMaterial::SrcAlpha);
		_Mat.texEnvOpRGB(1, CMaterial::Modulate);
		_Mat.texEnvArg0RGB(1, CMaterial::Diffuse, CMaterial::SrcColor);
		_Mat.texEnvArg1RGB(1, CMaterial::Previous, CMaterial::SrcColor);
		_Mat.texEnvOpAlpha(1, CMaterial::Modulate);
		_Mat.texEnvArg0Alpha(1, CMaterial::Diffuse, CMaterial::SrcAlpha);
		_Mat.texEnvArg1Alpha(1, CMaterial::Previous, CMaterial::SrcAlpha);
	}
	else
	{
		forceTexturedMaterialStages(1);
		_Mat.texEnvOpRGB(0, CMaterial::Modulate);
		_Mat.texEnvArg0RGB(0, CMaterial::Diffuse, CMaterial::SrcColor);
		_Mat.texEnvArg1RGB(0, CMaterial::Constant, CMaterial::SrcColor);
		_Mat.texEnvOpAlpha(0, CMaterial::Modulate);
		_Mat.texEnvArg0Alpha(0, CMaterial::Diffuse, CMaterial::SrcAlpha);
		_Mat.texEnvArg1Alpha(0, CMaterial::Constant, CMaterial::SrcAlpha);
	}
	const bool lighted = ps.getForceGlobalColorLightingFlag() || usesGlobalColorLighting();
	CRGBA c;
	// With a scheme the particle colours are already in the vertices, so the constant carries only
	// the system's colour; adding _Color would tint them twice.
	if (_ColorScheme)
		c = lighted ? ps.getGlobalColorLighted() : ps.getGlobalColor();
	else if (lighted)
		c.modulate(ps.getGlobalColorLighted(), _Color);
	else if (!ps.getColorAttenuationScheme() && ps.getUserColor() == CRGBA::White)
		c = _Color;
	else
		c.modulate(ps.getGlobalColor(), _Color);
	_Mat.texConstantColor(0, c);
}

class CPSFanLightHelper
{
public:
	template <bool UnitStep>
	static void drawFanLight(const CVector* positions, const float* times, CPSFanLight& f, uint32 size, uint32 srcStep)
	{
		vxassert(f._RandomPhaseTabInitialized);
		if (!f._RandomPhaseTabInitialized || !f._Owner)
			return;
		CPSLocated& owner = *f._Owner;
		f.setupDriverModelMatrix();
		const CVector I = owner.computeI();
		const CVector K = owner.computeK();
		CVertexBuffer* vb;
		CIndexBuffer* ib;
		f.getVBnIB(vb, ib);
		vb->setPreferredMemory(CVertexBuffer::AGPVolatile, true);
		IDriver* drv = f.getDriver();
		if (!drv)
			return;
		// Colours are written in the driver's order: the buffer takes it before it is filled.
		vb->setVertexColorFormat(CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat()));
		const uint32 nbFans = f._NbFans;
		const uint32 perFan = nbFans + 2;
		// sizeBuf and angleBuf hold MaxBatch entries and the index buffer covers
		// getNumFanlightsInVB() fans, so a batch must respect both limits.
		const uint32 batch = std::min(f.getNumFanlightsInVB(), CPSFanLight::MaxBatch);
		const uint8* row = CPSFanLight::_RandomPhaseTab[f._PhaseSmoothness];
		CPSLocated::NumDrawnParticles += size;
		const float angleStep = 256.f / float(nbFans);
		if (f._ColorScheme)
			f._ColorScheme->setColorType(CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat()));
		const uint32 lastParticle = owner.getSize() - 1;
		// The last ray whose length comes from the table; the rays after it lead back to the first
		// length. With 10 fans and smoothness 3, rays 1 to 6 use the table and 7 to 9 are
		// interpolated. At 0 or below no ray but the first uses it, and all share one length.
		const sint32 randomRays = sint32(nbFans) - sint32(f._PhaseSmoothness) - 1;
		const float invSmooth = f._PhaseSmoothness ? 1.f / float(f._PhaseSmoothness) : 0.f;

		float sizeBuf[CPSFanLight::MaxBatch];
		float angleBuf[CPSFanLight::MaxBatch];
		uint32 left = size;
		while (left)
		{
			const uint32 n = std::min(left, batch);
			const uint32 first = size - left;
			vb->setNumVertices(n * perFan);
			{
				CVertexBufferReadWrite vba;
				vb->lock(vba);
				const uint32 stride = vb->getVertexSize();
				auto* dest = static_cast<uint8*>(vba.getVertexCoordPointer());
				// The stride spans a whole fan, so one colour per particle lands on its centre
				// vertex.
				if (f._ColorScheme)
					f._ColorScheme->make(&owner, first, vba.getColorPointer(), stride * perFan, n, false, srcStep,
					                     false);
				const float* sizes = &f._ParticleSize;
				uint32 sizeInc = 0;
				if (f._SizeScheme)
				{
					sizes = static_cast<const float*>(
					    f._SizeScheme->make(&owner, first, sizeBuf, sizeof(float), n, true, srcStep, false));
					sizeInc = 1;
				}
				const float* angles = &f._Angle2D;
				uint32 angleInc = 0;
				if (f._Angle2DScheme)
				{
					angles = static_cast<const float*>(
					    f._Angle2DScheme->make(&owner, first, angleBuf, sizeof(float), n, true, srcStep, false));
					angleInc = 1;
				}
				auto ray = [&](float A, float L)
				{
					const sint32 a = sint32(A);
					return L * CPSUtil::getCos(a) * I + L * CPSUtil::getSin(a) * K;
				};
				for (uint32 k = 0; k < n; ++k, sizes += sizeInc, angles += angleInc)
				{
					const uint32 j = first + k;
					const uint32 i = std::min(UnitStep ? j : uint32((uint64(j) * srcStep) >> 16), lastParticle);
					const CVector& P = positions[i];
					auto put = [&](const CVector& v)
					{
						// Writes the position alone and steps over the rest of the vertex, which
						// keeps the prepared colours and texture coordinates.
						std::memcpy(dest, &v, sizeof(CVector));
						dest += stride;
					};
					put(P);
					// The mask keeps the phase within a cycle of 256: at speed 256, a time of 1.25
					// gives 320, hence 64.
					const uint32 phase = uint32(sint64(times[i] * f._PhaseSpeed)) & 0xff;
					const float half = 0.5f * *sizes;
					// Rays vary around half the size: size 2 and intensity 0.5 give lengths from
					// 0.5 to 1.5.
					const float amplitude = f._Intensity * half;
					const float A0 = *angles;
					const float L0 = CPSUtil::getCos(sint32((row[0] + phase) & 0xff)) * amplitude + half;
					float A = A0;
					put(P + ray(A, L0));
					A += angleStep;
					float last = L0;
					sint32 e = 1;
					for (; e <= randomRays; ++e)
					{
						last = CPSUtil::getCos(sint32((row[e] + phase) & 0xff)) * amplitude + half;
						put(P + ray(A, last));
						A += angleStep;
					}
					// Spreads the remaining difference over the smoothed rays. With smoothness 3
					// they get last, last + d and last + 2d, and the closing ray is L0, so there
					// is no jump where the fan closes.
					const float d = (L0 - last) * invSmooth;
					for (; e < sint32(nbFans); ++e)
					{
						put(P + ray(A, last));
						A += angleStep;
						last += d;
					}
					// Uses the saved angle and length rather than the accumulated ones, so
					// rounding cannot leave a gap between the first and last rays.
					put(P + ray(A0, L0));
				}
			}
			drv->activeIndexBuffer(*ib);
			drv->activeVertexBuffer(*vb);
			// The vertices were rewritten from the start of the buffer, so a shorter last batch
			// uses just the first n * nbFans triangles of the same indices.
			drv->renderTriangles(f._Mat, 0, n * nbFans);
			left -= n;
		}
	}
};

void CPSFanLight::draw(bool /* opaque */)
{
	if (!_Owner || _Owner->getSize() == 0)
		return;
	uint32 step, numToProcess;
	computeSrcStep(step, numToProcess);
	if (!numToProcess)
		return;
	IDriver* drv = getDriver();
	if (!drv)
		return;
	// The material depends on the system's colours and not on single particles, so it is set once,
	// before the batches.
	updateMatBeforeRendering(*drv);
	const CVector* pos = &_Owner->getPos()[0];
	const float* times = &_Owner->getTime()[0];
	if (step == (1 << 16))
		CPSFanLightHelper::drawFanLight<true>(pos, times, *this, numToProcess, step);
	else
		CPSFanLightHelper::drawFanLight<false>(pos, times, *this, numToProcess, step);
}

} // namespace VX3D
