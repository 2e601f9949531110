/*
 * Draws particles as quads turned towards the viewer, built from the view vectors that the located
 * supplies. A quad may be rotated by an angle, aligned on its particle's motion, stretched by
 * motion blur, or given two independent sizes. For each batch, drawLookAt first gathers colours,
 * sizes, angles and orientations, then locks the vertex buffer, writes four corners per quad
 * through CQuadWriter, unlocks it and renders. The scratch arrays are shared by all such faces and
 * hold one batch at a time.
 */
#include "vyx/3d/ps_face_look_at.h"

#include <cmath>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_util.h"

namespace VX3D
{

// The second size has no located of its own and reaches it through the face, which the constructor
// sets as Owner.
CPSLocated* CPSFaceLookAt::CSecondSize::getSizeOwner()
{
	return Owner ? Owner->getOwner() : nullptr;
}

CPSFaceLookAt::CPSFaceLookAt(ITexture* tex) : CPSQuad(tex)
{
	_SecondSize.Owner = this;
	registerAngle2DTable(*this);
	_SecondSize.registerSizeTable(*this);
	if (CParticleSystem::LoadNames)
		_Name = "LookAt";
}

CPSFaceLookAt::CSecondSize& CPSFaceLookAt::getSecondSize()
{
	vxassert(_IndependantSizes);
	return _SecondSize;
}

void CPSFaceLookAt::serial(VXMISC::IStream& f)
{
	// Version 2 added the independent sizes, 3 the alignment on motion and 4 the z alignment.
	// Fields missing from an older stream keep their present values, and the order must not
	// change.
	const uint32 ver = f.serialVersion(4);
	CPSQuad::serial(f);
	serialAngle2DScheme(f);
	f.serial(_MotionBlurCoeff);
	// The threshold is in the stream only when the coefficient is not zero, so the coefficient has
	// to be read first.
	if (_MotionBlurCoeff != 0.f)
		f.serial(_Threshold);
	if (ver > 1)
	{
		f.serial(_IndependantSizes);
		if (_IndependantSizes)
			_SecondSize.serialSizeScheme(f);
	}
	if (ver > 2)
		f.serial(_AlignOnMotion);
	if (ver > 3)
		f.serial(_ZAlign);
	if (f.isReading())
		initMaterialState();
}

void CPSFaceLookAt::computeOrientationVectors(const CVector* speeds, const CVector& I, const CVector& K, CVector* dest,
                                              uint32 size)
{
	vxassert(size > 0);
	for (uint32 k = 0; k < size; ++k, dest += 2)
	{
		const CVector v = speeds[k].normed();
		const float c = v * I, s = v * K;
		dest[0] = c * I + s * K;
		dest[1] = (c * K - s * I).normed();
	}
}

namespace
{
// Scratch of one batch: sizes, second sizes, angles, orientation pairs, their speeds and colours.
float SizeBuf[CPSQuad::QuadBatchSize];
float SecondSizeBuf[CPSQuad::QuadBatchSize];
float AngleBuf[CPSQuad::QuadBatchSize];
CVector PairBuf[2 * CPSQuad::QuadBatchSize];
CVector SpeedBuf[CPSQuad::QuadBatchSize];
CRGBA ColorBuf[CPSQuad::QuadBatchSize];

// Where a batch's quads go: four corners each, with the quad's colour on every corner when the
// buffer has colours (one a quad, in the particles' order).
struct CQuadWriter
{
	uint8* Dest;
	uint32 Stride;
	// Null when the quads carry no colours of their own; put then writes positions alone.
	const CRGBA* Color;
	uint32 ColorOff;

	template <bool Colors> void put(const CVector& c0, const CVector& c1, const CVector& c2, const CVector& c3)
	{
		*reinterpret_cast<CVector*>(Dest) = c0;
		*reinterpret_cast<CVector*>(Dest + Stride) = c1;
		*reinterpret_cast<CVector*>(Dest + 2 * Stride) = c2;
		*reinterpret_cast<CVector*>(Dest + 3 * Stride) = c3;
		if (Colors)
		{
			uint32 c;
			// The colour is copied as one 32-bit word, in the byte order it already has, and Color
			// moves on once per quad, not once per corner.
			std::memcpy(&c, Color++, sizeof(c));
			uint8* p = Dest + ColorOff;
			std::memcpy(p, &c, sizeof(c));
			std::memcpy(p + Stride, &c, sizeof(c));
			std::memcpy(p + 2 * Stride, &c, sizeof(c));
			std::memcpy(p + 3 * Stride, &c, sizeof(c));
		}
		Dest += 4 * Stride;
	}
	void put(const CVector& c0, const CVector& c1, const CVector& c2, const CVector& c3)
	{
		if (Color)
			put<true>(c0, c1, c2, c3);
		else
			put<false>(c0, c1, c2, c3);
	}
};

// The common look-at: one angle for the batch (diagonals A and B), one size a quad, consecutive
// particles from pos. A loop of its own keeps its values in registers.
template <bool Colors>
[[gnu::noinline]] void putOneAngleQuads(CQuadWriter out, const CVector* pos, uint32 batch, const float* sizes,
                                        uint32 sizeInc, const CVector A, const CVector B)
{
	// The writer is a copy, so the caller's own does not advance; that is enough because a new one
	// is made for each batch.
	for (uint32 k = 0; k < batch; ++k, sizes += sizeInc)
	{
		const CVector& P = pos[k];
		const float s = *sizes;
		const CVector sA = s * A, sB = s * B;
		out.put<Colors>(P + sA, P + sB, P - sA, P - sB);
	}
}

// The diagonals of a quad of angle n (256ths of a turn) in the basis (U, V).
inline void diagonals(uint32 n, const CVector& U, const CVector& V, CVector& A, CVector& B)
{
	// Each entry has four floats and the mask wraps the angle: 260 becomes 4, which starts at
	// float 16.
	const float* r = CPSRotated2DParticle::getRotTable() + 4 * (n & 0xff);
	A = r[0] * U + r[1] * V;
	B = r[2] * U + r[3] * V;
}

// The half axes of a quad of angle n for independent sizes.
inline void axes(uint32 n, const CVector& U, const CVector& V, CVector& A, CVector& B)
{
	// B is A turned a quarter further. For n = 64 the cosine is 0 and the sine 1, so A is V and B
	// is -U.
	const float c = CPSUtil::getCos(sint32(n & 0xff)), s = CPSUtil::getSin(sint32(n & 0xff));
	A = c * U + s * V;
	B = c * V - s * U;
}
} // namespace

template <bool UnitStep> void CPSFaceLookAt::drawLookAt(uint32 size, uint32 srcStep)
{
	vxassert(_Owner);
	IDriver* drv = getDriver();
	if (!_Owner || !drv)
		return;
	CPSLocated& owner = *_Owner;
	// The scheme must know the driver's colour order before it makes the first batch of colours.
	if (_ColorScheme)
		_ColorScheme->setColorType(CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat()));
	CVertexBuffer& vb = *getNeededVB(*drv);
	// Colours are written in the driver's order: the buffer takes it before it is filled.
	vb.setVertexColorFormat(CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat()));
	updateMatBeforeRendering(*drv, vb);
	CPSLocated::NumDrawnParticles += size;
	setupDriverModelMatrix();

	CVector I, J, K;
	// Alignment on motion takes precedence over z alignment. J is rebuilt from the two aligned
	// vectors, which keeps the three consistent.
	if (_ZAlign && !_AlignOnMotion)
	{
		I = owner.computeIWithZAxisAligned();
		K = owner.computeKWithZAxisAligned();
		J = K ^ I;
	}
	else
	{
		I = owner.computeI();
		J = owner.computeJ();
		K = owner.computeK();
	}

	const CVector* pos = &owner.getPos()[0];
	const CVector* speed = &owner.getSpeed()[0];
	const uint32 lastParticle = owner.getSize() - 1;
	auto particle = [&](uint32 j) -> uint32
	{
		const uint32 i = UnitStep ? j : uint32((uint64(j) * srcStep) >> 16);
		return std::min(i, lastParticle);
	};
	// Blur gives way to alignment on motion and to an angle scheme. While it is active, the
	// constant angle and the second size have no effect.
	const bool motionBlur = !_AlignOnMotion && !_Angle2DScheme && _MotionBlurCoeff != 0.f;
	const bool twoSizes = _IndependantSizes;
	// Motion blur: the located's coordinates to view space, depth on y.
	CMatrix toView;
	if (motionBlur)
		toView.setMulMatrix(getViewMat(), owner.getLocalToWorldMatrix());

	uint32 left = size;
	while (left)
	{
		const uint32 batch = std::min(left, QuadBatchSize);
		const uint32 first = size - left;
		vb.setNumVertices(4 * batch);
		const CRGBA* colors = makeBatchColors(vb, first, batch, srcStep, ColorBuf);
		updateVbUVForRender(vb, first, batch, srcStep, *drv);

		const float* sizes = &_ParticleSize;
		uint32 sizeInc = 0;
		if (_SizeScheme)
		{
			sizes = static_cast<const float*>(
			    _SizeScheme->make(_Owner, first, SizeBuf, sizeof(float), batch, true, srcStep, false));
			sizeInc = 1;
		}
		const float* sizes2 = &_SecondSize._ParticleSize;
		uint32 size2Inc = 0;
		if (twoSizes && _SecondSize._SizeScheme)
		{
			sizes2 = static_cast<const float*>(_SecondSize._SizeScheme->make(
			    _Owner, first, SecondSizeBuf, sizeof(float), batch, true, srcStep, false));
			size2Inc = 1;
		}
		const float* angles = &_Angle2D;
		uint32 angleInc = 0;
		if (_Angle2DScheme)
		{
			angles = static_cast<const float*>(
			    _Angle2DScheme->make(_Owner, first, AngleBuf, sizeof(float), batch, true, srcStep, false));
			angleInc = 1;
		}
		if (_AlignOnMotion)
		{
			// computeOrientationVectors reads consecutive speeds, so those of the sampled
			// particles are gathered first.
			for (uint32 k = 0; k < batch; ++k)
				SpeedBuf[k] = speed[particle(first + k)];
			computeOrientationVectors(SpeedBuf, I, K, PairBuf, batch);
		}

		CVertexBufferReadWrite vba;
		vb.lock(vba);
		// A buffer of one colour for all holds none.
		const uint32 colorOff = (vb.getVertexFormat() & CVertexBuffer::PrimaryColorFlag) ? vb.getColorOff() : 0;
		CQuadWriter out{static_cast<uint8*>(vba.getVertexCoordPointer()), vb.getVertexSize(), colors, colorOff};
		// The angle's table entry: truncated for a constant or two sizes, floored for a scheme
		// with one size; negative angles wrap.
		auto angleIndex = [&](float a) -> uint32
		{ return uint32(sint32(_Angle2DScheme && !twoSizes ? std::floor(a) : a)) & 0xff; };

		if (motionBlur)
		{
			const float nearDepth = 0.0001f, tiny = 0.00001f;
			// The corners of an unstretched square: P plus or minus s times these diagonals, so
			// here the size is half a side.
			const CVector Dp = I + K, Dm = K - I;
			for (uint32 k = 0; k < batch; ++k, sizes += sizeInc)
			{
				const uint32 i = particle(first + k);
				const CVector& P = pos[i];
				const float s = *sizes;
				// The stretch is measured between the present position and the one reached after a
				// single unit of time at this speed.
				CVector p1 = toView.mulPoint(P), p2 = toView.mulPoint(P + speed[i]);
				bool stretched = false;
				if (nearDepth < p1.y || nearDepth < p2.y)
				{
					if (p1.y < nearDepth)
					{
						// Moves the end behind the near depth along the segment to that depth, so
						// that the divisions by y below are valid. From depths -1 and 3 the factor
						// is about 3/4, which brings p1 to about 0. An almost level segment skips
						// the division.
						if (std::fabs(p2.y - p1.y) > tiny)
							p1 = p2 + (p1 - p2) * ((p2.y - nearDepth) / (p2.y - p1.y));
						p1.y = nearDepth;
					}
					else if (p2.y < nearDepth)
					{
						if (std::fabs(p2.y - p1.y) > tiny)
							p2 = p1 + (p2 - p1) * ((p1.y - nearDepth) / (p1.y - p2.y));
						p2.y = nearDepth;
					}
					CVector L = I * (p1.x / p1.y - p2.x / p2.y) + K * (p1.z / p1.y - p2.z / p2.y);
					float n = L.norm();
					if (n > _Threshold)
					{
						// Caps the length and keeps n in step with it: with a threshold of 0.5, a
						// length of 2 is scaled by 0.25.
						L *= _Threshold / n;
						n = _Threshold;
					}
					// Too short a displacement has no usable direction and would divide by almost
					// zero; the plain square is drawn instead.
					if (n > tiny)
					{
						const CVector S = L * (1.f / n);
						const CVector side = s * (J ^ S);
						const CVector back = -s * S;
						// L has length n, so dividing by n leaves a tail of s * (1 + coeff * n *
						// n). With s = 2, a coefficient of 3 and n = 0.5 that is 3.5, while the
						// other three corners stay at distance s.
						L *= s * (1.f + _MotionBlurCoeff * n * n) / n;
						out.put(P - side, P + L, P + side, P + back);
						stretched = true;
					}
				}
				if (!stretched)
					out.put(P - s * Dm, P + s * Dp, P + s * Dm, P - s * Dp);
			}
		}
		else if (!_AlignOnMotion && !_Angle2DScheme)
		{
			// One angle for the batch: its vectors once.
			CVector A, B;
			const uint32 n = angleIndex(_Angle2D);
			if (twoSizes)
				axes(n, I, K, A, B);
			else
				diagonals(n, I, K, A, B);
			// Only with a unit step are the batch's particles consecutive in pos, as
			// putOneAngleQuads requires.
			if (UnitStep && !twoSizes)
			{
				if (colors)
					putOneAngleQuads<true>(out, pos + first, batch, sizes, sizeInc, A, B);
				else
					putOneAngleQuads<false>(out, pos + first, batch, sizes, sizeInc, A, B);
			}
			else
				for (uint32 k = 0; k < batch; ++k, sizes += sizeInc, sizes2 += size2Inc)
				{
					const CVector& P = pos[particle(first + k)];
					const float s = *sizes;
					if (twoSizes)
					{
						// With two sizes the axes run along the sides, so each size is half a
						// side; with one size the vectors point to the corners.
						const CVector sA = s * A, tB = *sizes2 * B;
						out.put(P - sA + tB, P + sA + tB, P + sA - tB, P - sA - tB);
					}
					else
					{
						const CVector sA = s * A, sB = s * B;
						out.put(P + sA, P + sB, P - sA, P - sB);
					}
				}
		}
		else
		{
			const CVector* pair = PairBuf;
			for (uint32 k = 0; k < batch; ++k, sizes += sizeInc, sizes2 += size2Inc, angles += angleInc, pair += 2)
			{
				const CVector& P = pos[particle(first + k)];
				const CVector& U = _AlignOnMotion ? pair[0] : I;
				const CVector& V = _AlignOnMotion ? pair[1] : K;
				// For an angle of -0.5, a scheme with one size floors to -1 and takes entry 255,
				// whereas two sizes truncate to entry 0.
				const uint32 n = angleIndex(*angles);
				const float s = *sizes;
				CVector A, B;
				if (twoSizes)
				{
					axes(n, U, V, A, B);
					const CVector sA = s * A, tB = *sizes2 * B;
					out.put(P - sA + tB, P + sA + tB, P + sA - tB, P - sA - tB);
				}
				else
				{
					diagonals(n, U, V, A, B);
					out.put(P + s * A, P + s * B, P - s * A, P - s * B);
				}
			}
		}
		vba.unlock();
		drv->activeVertexBuffer(vb);
		drv->renderRawQuads(_Mat, 0, batch);
		left -= batch;
	}
}

void CPSFaceLookAt::draw(bool /* opaque */)
{
	// Drawing takes the address of the first position and subtracts 1 from the size, so an empty
	// located has to stop here.
	if (!_Owner || _Owner->getSize() == 0)
		return;
	uint32 step, numToProcess;
	computeSrcStep(step, numToProcess);
	if (!numToProcess)
		return;
	if (step == (1 << 16))
		drawLookAt<true>(numToProcess, step);
	else
		drawLookAt<false>(numToProcess, step);
}

} // namespace VX3D
