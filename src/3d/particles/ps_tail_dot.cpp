// The tail dot: line strips through the trail points, with buffers shared by configuration.
#include "vyx/3d/ps_tail_dot.h"

#include <memory>
#include <unordered_map>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"

namespace VX3D
{

namespace
{
// Keyed by S + 1, one map per (colour scheme, fading).
std::unordered_map<uint32, std::unique_ptr<CPSTailDot::CVBnPB>> TailDotBuffers[2][2];
VXMISC::CRefPtr<ITexture> TailDotGradient;

ITexture* tailDotGradient()
{
	// Built on first use, then held here and shared by all tail dots.
	if (!TailDotGradient)
	{
		ITexture* tex = CPSRibbonBase::createGradientTexture();
		tex->setWrapS(ITexture::Clamp);
		TailDotGradient = tex;
	}
	return TailDotGradient;
}
} // namespace

CPSTailDot::CPSTailDot()
{
	registerColorTable(*this);
	setInterpolationMode(Linear);
	setSegDuration(0.06f);
	if (CParticleSystem::LoadNames)
		_Name = "TailDot";
}

void CPSTailDot::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(3);
	if (ver == 1)
	{
		vxassert(f.isReading());
		if (!f.isReading())
			return;
		serialOldParticleHeader(f);
		serialColorScheme(f);
		uint32 stored = 0;
		bool fading = false, dropped = false;
		f.serial(stored, fading, dropped);
		_ColorFading = fading;
		// The old count is halved and kept at 2 or more: 9 gives 4 and 3 gives 2.
		const uint32 nbSegs = std::max(stored / 2, 2u);
		checkStoredNbSegs(f, nbSegs);
		_NbSegs = nbSegs;
		setInterpolationMode(Linear);
		CPSMaterial::serial(f);
		vxassert(_Owner);
		if (_Owner)
			resize(_Owner->getMaxSize());
		initDateVect();
		if (_Owner)
			resetFromOwner();
	}
	else
	{
		CPSRibbonBase::serial(f);
		serialColorScheme(f);
		CPSMaterial::serial(f);
		f.serial(_ColorFading);
		if (ver >= 3)
		{
			// This second count goes into a copy and is dropped on loading, so it cannot change
			// _NbSegs.
			uint32 copy = _NbSegs;
			f.serial(copy);
		}
		if (f.isReading())
			setTailNbSeg(_NbSegs);
	}
	// A load can change the fading and the scheme, so the next draw must run setupMaterial again.
	if (f.isReading())
		_Touch = true;
}

uint32 CPSTailDot::getNumWantedTris() const
{
	vxassert(_Owner);
	// One per line segment, though lines and not triangles are drawn: 10 particles with 8 segments
	// count 80.
	return _Owner ? _Owner->getSize() * _NbSegs : 0;
}

CPSTailDot::CVBnPB& CPSTailDot::getVBnPB()
{
	const bool scheme = _ColorScheme != nullptr;
	const uint32 S = _UsedNbSegs;
	auto& map = TailDotBuffers[scheme][_ColorFading];
	std::unique_ptr<CVBnPB>& entry = map[S + 1];
	if (entry)
		return *entry;
	entry = std::make_unique<CVBnPB>();
	const uint32 m = getNumTailDotsPerVB(S);
	CVertexBuffer& vb = entry->VB;
	vb.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	// With scheme and fading together, the scheme takes the vertex colour, so the fade needs a
	// texture coordinate into the gradient.
	vb.setVertexFormat(CVertexBuffer::PositionFlag | (scheme || _ColorFading ? CVertexBuffer::PrimaryColorFlag : 0) |
	                   (scheme && _ColorFading ? CVertexBuffer::TexCoord0Flag : 0));
	vb.setNumVertices((S + 1) * m);
	vb.setName("CPSTailDot");
	CIndexBuffer& pb = entry->PB;
	pb.setFormat(CIndexBuffer::Indices16);
	pb.setNumIndexes(S * 2 * m);
	pb.setName("CPSTailDot");
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	CIndexBufferReadWrite iba;
	pb.lock(iba);
	uint32 c = 0, line = 0;
	for (uint32 k = 0; k < m; ++k)
		for (uint32 j = 0; j <= S; ++j, ++c)
		{
			// x goes from 0 at the first point to 1 at the last. With S = 4, u is 0.5, 0.375,
			// 0.25, 0.125, 0, or the grey levels are 255, 191, 127, 63, 0. Both are written once,
			// and displayRibbons relies on them.
			const float x = float(j) / float(S);
			if (scheme && _ColorFading)
				vba.setTexCoord(c, 0, 0.5f - 0.5f * x, 0.f);
			else if (_ColorFading)
			{
				const uint8 level = uint8((1.f - x) * 255.f);
				vba.setColor(c, CRGBA(level, level, level, level));
			}
			// The last point of a strip starts no line: with S = 4 the first strip ends at vertex
			// 4 and the next starts at 5.
			if (j < S)
			{
				iba.setLine(line, c, c + 1);
				line += 2;
			}
		}
	return *entry;
}

void CPSTailDot::setupMaterial()
{
	setupUntexturedTrailMaterial(*this, _ColorScheme != nullptr, needsGlobalColorStage(), _ColorFading, tailDotGradient,
	                             false);
	_Touch = false;
}

void CPSTailDot::setupTrailMaterial(bool colorFlagsChanged)
{
	// The material is rebuilt only on a change, but the colour is set each time, as the system's
	// may differ from draw to draw.
	if (colorFlagsChanged || _Touch)
		setupMaterial();
	setupTrailGlobalColor(_Mat, _ColorScheme != nullptr, _ColorFading, _Color, 0, 0);
}

void CPSTailDot::displayRibbons(uint32 nbRibbons, uint32 srcStep)
{
	CTrailDisplay display;
	if (!beginTrailDisplay(nbRibbons, _ColorScheme, display))
		return;
	IDriver* driver = display.Driver;
	const uint32 S = _UsedNbSegs;
	CVertexBuffer& vb = display.Buffers->VB;
	CIndexBuffer& pb = display.Buffers->PB;
	const uint32 vertexSize = display.VertexSize;
	const uint32 colorOff = display.ColorOff;
	const uint32 m = getNumTailDotsPerVB(S);
	uint32 done = 0, accumulator = 0;
	while (done < nbRibbons)
	{
		const uint32 k = std::min(m, nbRibbons - done);
		vb.setNumVertices((S + 1) * k);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			auto* base = static_cast<VXMISC::uint8*>(vba.getVertexCoordPointer());
			// Each particle's colour goes to all S + 1 points of its strip. Without a scheme, the
			// fading greys from getVBnPB stay.
			if (_ColorScheme)
				_ColorScheme->makeN(_Owner, done, base + colorOff, vertexSize, k, S + 1, srcStep);
			VXMISC::uint8* dest = base;
			for (uint32 r = 0; r < k; ++r)
			{
				// The step is 16.16 fixed point, so 0x20000 takes every second particle; the clamp
				// holds the index to the last one.
				const uint32 index = std::min(accumulator >> 16, _Owner->getSize() - 1);
				// Points are written straight into the vertex buffer, vertexSize bytes apart.
				auto* points = reinterpret_cast<CVector*>(dest);
				if (_Parametric)
					integrateTrail(index, S, points, vertexSize);
				else
					computeRibbon(index, points, vertexSize);
				dest += (S + 1) * vertexSize;
				accumulator += srcStep;
			}
		}
		pb.setNumIndexes(S * k * 2);
		driver->activeIndexBuffer(pb);
		driver->activeVertexBuffer(vb);
		driver->renderLines(_Mat, 0, S * k);
		done += k;
	}
}

} // namespace VX3D
