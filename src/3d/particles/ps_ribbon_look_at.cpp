// The look-at ribbon: bands facing the viewer, cut at the near depth.
#include "vyx/3d/ps_ribbon_look_at.h"

#include <cmath>
#include <memory>
#include <unordered_map>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/texture.h"

namespace VX3D
{

namespace
{
// With and without a colour scheme, keyed by S + 1.
std::unordered_map<uint32, std::unique_ptr<CPSRibbonLookAt::CVBnPB>> LookAtBuffers[2];

// A trail point and its projection (x / depth, depth, z / depth).
struct CTrailPoint
{
	CVector Interp;
	CVector Proj;
};
static_assert(sizeof(CTrailPoint) == 24, "trail points are written 24 bytes apart");
std::vector<CTrailPoint> LookAtTrail;
std::vector<float> LookAtSizes;
std::vector<CRGBA> LookAtColors;

// Depth is the eye-space y: an eye point (2, 4, 1) gives (0.5, 4, 0.25). At a depth of almost
// nothing the division is skipped and proj keeps what the caller had in it.
inline void project(const CMatrix& localToEye, const CVector& p, CVector& proj)
{
	const CVector e = localToEye.mulPoint(p);
	if (std::fabs(e.y) > 1e-14f)
		proj = CVector(e.x / e.y, e.y, e.z / e.y);
}

// The two vertices of trail point c between its predecessor p and successor n.
void makeLookAtVertices(uint8* dest, uint32 vertexSize, const CTrailPoint& p, const CTrailPoint& c,
                        const CTrailPoint& n, float size, const CVector& I, const CVector& K, const CMatrix& localToEye)
{
	// If neither neighbour lies beyond the near depth, both vertices fall on c and the band has no
	// width there.
	const float near = CPSRibbonLookAt::NearDepth;
	CVector* v0 = reinterpret_cast<CVector*>(dest);
	CVector* v1 = reinterpret_cast<CVector*>(dest + vertexSize);
	// Gives the offset from the centre line to one edge, at right angles to the on-screen
	// direction d. Proj.y holds a depth, not a direction, so it is zeroed first. With d.x = 3, d.z
	// = 4 and size 10, l is 5 and the result is 6 * K - 8 * I. A direction of almost no length
	// keeps a = 1, which avoids the division and leaves an offset close to zero.
	auto halfWidth = [&](CVector d)
	{
		d.y = 0.f;
		const float l = d.norm();
		const float a = std::fabs(l) > 1e-7f ? 1.f / l : 1.f;
		return (d.x * K - d.z * I) * (size * a);
	};
	if (p.Proj.y > near && n.Proj.y > near)
	{
		const CVector w = halfWidth(n.Proj - p.Proj);
		*v0 = c.Interp + w;
		*v1 = c.Interp - w;
		return;
	}
	// One neighbour is beyond the near depth and the other is not, so the pair is moved to where
	// their segment crosses it. Depths that are almost equal skip this, as lambda divides by their
	// difference.
	const bool predecessorVisible = p.Proj.y > near;
	if ((predecessorVisible || n.Proj.y > near) && std::fabs(p.Proj.y - n.Proj.y) > 1e-7f)
	{
		// The crossing of the segment with the near depth.
		const float lambda = (n.Proj.y - near) / (n.Proj.y - p.Proj.y);
		// lambda weighs the predecessor: with near at 1, p at depth 3 and n at depth 0, it is 1/3,
		// and 1/3 * 3 + 2/3 * 0 lands on depth 1.
		const CVector x = lambda * p.Interp + (1.f - lambda) * n.Interp;
		CVector xp(0, 0, 0);
		project(localToEye, x, xp);
		// Both forms run from predecessor to successor, so the two edges stay on the same sides as
		// in the uncut case.
		const CVector w = halfWidth(predecessorVisible ? xp - p.Proj : n.Proj - xp);
		*v0 = x + w;
		*v1 = x - w;
		return;
	}
	*v0 = c.Interp;
	*v1 = c.Interp;
}
} // namespace

void CPSRibbonLookAt::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(4);
	// Streams before version 4 hold the plain particle data, with the segment duration and count
	// in a block of their own further down.
	if (ver >= 4)
		CPSRibbonBase::serial(f);
	else
		CPSParticle::serial(f);
	serialColorScheme(f);
	serialSizeScheme(f);
	CPSMaterial::serial(f);
	if (ver <= 3)
	{
		f.serial(_SegDuration);
		uint32 nbSegs = _NbSegs, dropped = 0;
		f.serial(nbSegs);
		if (f.isReading())
		{
			// Checked in a local, so _NbSegs takes the value only after checkStoredNbSegs has
			// returned.
			checkStoredNbSegs(f, nbSegs);
			_NbSegs = nbSegs;
		}
		f.serial(dropped);
	}
	if (ver >= 3)
		f.serial(_Parametric);
	VXMISC::CSmartPtr<ITexture> tex = _Tex;
	serialTexture(f, tex);
	if (f.isReading())
	{
		setTexture(tex);
		setTailNbSeg(_NbSegs);
	}
}

void CPSRibbonLookAt::setTexture(ITexture* tex)
{
	_Tex = tex;
	if (_Tex)
	{
		if (_Tex->getWrapS() != ITexture::Clamp)
			_Tex->setWrapS(ITexture::Clamp);
		if (_Tex->getWrapT() != ITexture::Clamp)
			_Tex->setWrapT(ITexture::Clamp);
	}
	updateMaterialForColor();
}

void CPSRibbonLookAt::updateMaterialForColor()
{
	_Mat.setTexture(0, _Tex);
	_Mat.setDoubleSided(true);
}

void CPSRibbonLookAt::enumTexs(TPSTextureList& dest, IDriver& /* drv */)
{
	if (_Tex)
		dest.push_back(_Tex);
}

uint32 CPSRibbonLookAt::getNumWantedTris() const
{
	vxassert(_Owner);
	return _Owner ? _Owner->getSize() * _NbSegs * 2 : 0;
}

CPSRibbonLookAt::CVBnPB& CPSRibbonLookAt::getVBnPB()
{
	const bool scheme = _ColorScheme != nullptr;
	const uint32 S = _UsedNbSegs;
	// A buffer pair is filled once per S and colour choice, then shared; later draws rewrite
	// positions and colours and set the counts.
	std::unique_ptr<CVBnPB>& entry = LookAtBuffers[scheme ? 0 : 1][S + 1];
	if (entry)
		return *entry;
	entry = std::make_unique<CVBnPB>();
	const uint32 m = getNumRibbonsPerVB(S);
	CVertexBuffer& vb = entry->VB;
	vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
	                   (scheme ? CVertexBuffer::PrimaryColorFlag : 0));
	vb.setNumVertices((2 * S + 2) * m);
	vb.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	vb.setName("CPSRibbonLookAt::CVBnPB::VB");
	CIndexBuffer& pb = entry->PB;
	pb.setFormat(CIndexBuffer::Indices16);
	pb.setNumIndexes(S * 2 * m * 3);
	pb.setName("CPSRibbonLookAt::CVBnPB::PB");
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	CIndexBufferReadWrite iba;
	pb.lock(iba);
	uint32 l = 0, index = 0;
	for (uint32 r = 0; r < m; ++r)
		for (uint32 j = 0; j <= S; ++j, l += 2)
		{
			// u falls from 1 at the first trail point to 0 at the last; S = 2 gives 1, 0.5, 0. S
			// must not be zero here.
			const float u = 1.f - float(j) / float(S);
			vba.setTexCoord(l, 0, u, 0.f);
			vba.setTexCoord(l + 1, 0, u, 1.f);
			if (j < S)
			{
				// The last pair of a ribbon starts no quad, so neighbouring ribbons stay unjoined.
				// With S = 2 the first ribbon owns vertices 0 to 5 and the second starts at 6.
				iba.setTri(index, l + 1, l + 2, l);
				iba.setTri(index + 3, l + 1, l + 3, l + 2);
				index += 6;
			}
		}
	return *entry;
}

void CPSRibbonLookAt::setupTrailMaterial(bool /* colorFlagsChanged */)
{
	const CParticleSystem* ps = _Owner->getOwner();
	if (isGlobalColorLit())
		forceModulateConstantColor(true, ps->getGlobalColorLighted());
	else if (!systemNeedsGlobalColor())
	{
		// Turns off modulation that an earlier draw may have left on; the global colour then goes
		// straight into the material.
		forceModulateConstantColor(false);
		_Mat.setColor(ps->getGlobalColor());
	}
	else
		forceModulateConstantColor(true, ps->getGlobalColor());
}

void CPSRibbonLookAt::displayRibbons(uint32 nbRibbons, uint32 srcStep)
{
	CTrailDisplay display;
	if (!beginTrailDisplay(nbRibbons, _ColorScheme, display))
		return;
	IDriver* driver = display.Driver;
	const uint32 S = _UsedNbSegs;
	CVertexBuffer& vb = display.Buffers->VB;
	CIndexBuffer& pb = display.Buffers->PB;
	const CVector I = _Owner->computeI();
	const CVector K = _Owner->computeK();
	const CMatrix& trailToWorld = getLocalToWorldTrailMatrix();
	CMatrix localToEye;
	localToEye.setMulMatrix(getViewMat(), trailToWorld);

	LookAtTrail.resize(S + 1);
	const uint32 m = getNumRibbonsPerVB(S);
	LookAtSizes.assign(m, 0.f);

	const uint32 vertexSize = display.VertexSize;
	const uint32 colorOff = display.ColorOff;
	if (_ColorScheme && LookAtColors.size() < std::max(m, nbRibbons))
		LookAtColors.resize(std::max(m, nbRibbons));
	// accumulator is 16.16 fixed point: a srcStep of 0x18000 is 1.5 and picks particles 0, 1, 3,
	// 4.
	uint32 done = 0, accumulator = 0;
	while (done < nbRibbons)
	{
		const uint32 k = std::min(m, nbRibbons - done);
		const float* sizes;
		uint32 sizeStep;
		if (_SizeScheme)
		{
			sizes = static_cast<const float*>(
			    _SizeScheme->make(_Owner, done, LookAtSizes.data(), sizeof(float), k, true, srcStep));
			sizeStep = 1;
		}
		else
		{
			sizes = &_ParticleSize;
			// A step of 0 makes every ribbon of the batch read the same size.
			sizeStep = 0;
		}
		const CRGBA* batchColors = nullptr;
		if (_ColorScheme)
			batchColors = static_cast<const CRGBA*>(
			    _ColorScheme->make(_Owner, done, LookAtColors.data(), sizeof(CRGBA), k, true, srcStep));
		vb.setNumVertices((2 * S + 2) * k);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			auto* dest = static_cast<uint8*>(vba.getVertexCoordPointer());
			for (uint32 r = 0; r < k; ++r)
			{
				const uint32 index = std::min(accumulator >> 16, _Owner->getSize() - 1);
				if (_Parametric)
					integrateTrail(index, S, &LookAtTrail[0].Interp, sizeof(CTrailPoint));
				else
					computeRibbon(index, &LookAtTrail[0].Interp, sizeof(CTrailPoint));
				for (CTrailPoint& t : LookAtTrail)
					project(localToEye, t.Interp, t.Proj);
				if (batchColors)
					for (uint32 v = 0; v < 2 * S + 2; ++v)
						*reinterpret_cast<CRGBA*>(dest + v * vertexSize + colorOff) = batchColors[r];
				const float size = *sizes;
				sizes += sizeStep;
				for (uint32 j = 0; j <= S; ++j)
				{
					// An end point stands in for its own missing neighbour, so the first direction
					// is point 1 minus point 0.
					const CTrailPoint& prev = LookAtTrail[j == 0 ? 0 : j - 1];
					const CTrailPoint& next = LookAtTrail[j == S ? S : j + 1];
					makeLookAtVertices(dest, vertexSize, prev, LookAtTrail[j], next, size, I, K, localToEye);
					dest += 2 * vertexSize;
				}
				accumulator += srcStep;
			}
		}
		pb.setNumIndexes(S * 2 * k * 3);
		driver->activeVertexBuffer(vb);
		driver->activeIndexBuffer(pb);
		driver->renderTriangles(_Mat, 0, S * 2 * k);
		done += k;
	}
}

} // namespace VX3D
