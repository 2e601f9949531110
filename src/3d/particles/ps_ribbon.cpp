// The ribbon: section shapes swept along the trails, with buffers shared by configuration.
#include "vyx/3d/ps_ribbon.h"

#include <cmath>
#include <memory>
#include <unordered_map>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/texture.h"

namespace VX3D
{

// Closed outlines list their points in drawing order: each point is joined to the next and the
// last to the first.
const CVector CPSRibbon::Triangle[3] = {CVector(0, 1, 0), CVector(1, -1, 0), CVector(-1, -1, 0)};
const CVector CPSRibbon::Quad[4] = {CVector(0, 1, 0), CVector(1, 0, 0), CVector(0, -1, 0), CVector(-1, 0, 0)};
const CVector CPSRibbon::Octogon[8] = {CVector(-0.5f, 1, 0),  CVector(0.5f, 1, 0),  CVector(1, 0.5f, 0),
                                       CVector(1, -0.5f, 0),  CVector(0.5f, -1, 0), CVector(-0.5f, -1, 0),
                                       CVector(-1, -0.5f, 0), CVector(-1, 0.5f, 0)};
// The order of the points makes the sides cross, drawing a star and not a convex outline.
const CVector CPSRibbon::Pentagram[5] = {CVector(0, 1, 0), CVector(1, -1, 0), CVector(-1, 0, 0), CVector(1, 0, 0),
                                         CVector(-1, -1, 0)};
// Two points make one flat band, so the segments pass isValidShape only in brace mode.
const CVector CPSRibbon::SimpleSegmentX[2] = {CVector(1, 0, 0), CVector(-1, 0, 0)};
const CVector CPSRibbon::SimpleSegmentY[2] = {CVector(0, 1, 0), CVector(0, -1, 0)};
const CVector CPSRibbon::SimpleSegmentZ[2] = {CVector(0, 0, 1), CVector(0, 0, -1)};
// Brace shapes are read in pairs, each pair a separate band; these four points give two bands
// crossing at right angles.
const CVector CPSRibbon::SimpleBrace[4] = {CVector(1, 0, 0), CVector(-1, 0, 0), CVector(0, 1, 0), CVector(0, -1, 0)};

namespace
{
// Indexed by 8 brace + 4 textured + 2 colour scheme + fading; keyed by ((S + 1) << 16) | vertices
// per slice.
std::unordered_map<uint32, std::unique_ptr<CPSRibbon::CVBnPB>> RibbonBuffers[16];
// The fading gradients of untextured and textured ribbons.
VXMISC::CRefPtr<ITexture> UntexturedGradient, TexturedGradient;
// The trail points of one ribbon, and the sizes of a batch.
std::vector<CVector> TrailPoints;
std::vector<float> BatchSizes;

// Creates the texture on first use; later calls return the same one, so all ribbons share it and
// its settings.
ITexture* gradient(VXMISC::CRefPtr<ITexture>& holder)
{
	if (!holder)
		holder = CPSRibbonBase::createGradientTexture();
	return holder;
}
ITexture* untexturedGradient()
{
	return gradient(UntexturedGradient);
}

// Writes the S + 1 slices of one ribbon from its trail points (newest first); returns the vertex
// after the last one written.
uint8* computeRibbonMesh(uint8* dest, uint32 vertexSize, const CVector* trail, uint32 S, const CVector* shape, uint32 n,
                         float size, float decrement, CPSRibbon::TOrientation orientation, bool textured)
{
	CMatrix m;
	// Until a direction is known the section collapses onto the trail point.
	m.setRot(CVector(0, 0, 0), CVector(0, 0, 0), CVector(0, 0, 0));
	// Writes the position alone and steps by the full vertex size, so colours and texture
	// coordinates in the buffer survive.
	auto put = [&dest, vertexSize](const CVector& v)
	{
		*reinterpret_cast<CVector*>(dest) = v;
		dest += vertexSize;
	};
	for (uint32 j = 0; j < S; ++j)
	{
		const CVector& p = trail[j];
		const CVector& q = trail[j + 1];
		// The section shrinks from slice to slice: size 2 with a decrement of 0.5 gives 2, 1.5, 1
		// and 0.5 over four segments.
		const float s = size - float(j) * decrement;
		uint8* first = dest;
		switch (orientation)
		{
			case CPSRibbon::FollowPath:
				// Points that nearly coincide give no usable direction, so m keeps the basis of
				// the slice before.
				if (std::fabs(p.x - q.x) > 0.0001f || std::fabs(p.y - q.y) > 0.0001f || std::fabs(p.z - q.z) > 0.0001f)
					CPSUtil::buildBasisFromVector(p - q, m);
				break;
			case CPSRibbon::FollowPathXY:
			{
				// Builds the basis from the path's XY part alone. For dx = 3 and dy = 4, shape X
				// maps to (-0.8, 0.6, 0), across the path, and shape Y to the Z axis.
				const float dx = p.x - q.x, dy = p.y - q.y;
				if (std::fabs(dx) > 0.0001f || std::fabs(dy) > 0.0001f)
				{
					const float len = std::sqrt(dx * dx + dy * dy);
					const float inv = len != 0.f ? 1.f / len : 0.f;
					m.setRot(CVector(-dy * inv, dx * inv, 0), CVector(0, 0, 1), CVector(dx * inv, dy * inv, 0));
				}
				break;
			}
			default:
				break;
		}
		if (orientation == CPSRibbon::Identity)
			for (uint32 k = 0; k < n; ++k)
				put(p + s * shape[k]);
		else
		{
			m.setPos(p);
			for (uint32 k = 0; k < n; ++k)
				put(m.mulPoint(s * shape[k]));
		}
		// Repeats the slice's first point so that the side closing the outline can end at V = 0
		// while the same point starts the outline at V = 1.
		if (textured)
			put(*reinterpret_cast<const CVector*>(first));
	}
	// The last slice puts all its vertices on the oldest trail point, so the ribbon ends in a tip.
	for (uint32 k = 0; k < n + (textured ? 1 : 0); ++k)
		put(trail[S]);
	return dest;
}
} // namespace

CPSRibbon::CPSRibbon()
{
	registerColorTable(*this);
	registerSizeTable(*this);
	setInterpolationMode(Linear);
	setSegDuration(0.06f);
	if (CParticleSystem::LoadNames)
		_Name = "Ribbon";
	setShape(Triangle, 3, false);
	_Mat.setDoubleSided(true);
}

// Brace points come in pairs, hence an even count from 2 up; a closed outline needs at least 3
// points.
bool CPSRibbon::isValidShape(uint32 nbPoints, bool braceMode)
{
	return braceMode ? nbPoints >= 2 && !(nbPoints & 1) : nbPoints >= 3;
}

void CPSRibbon::setShape(const CVector* shape, uint32 nbPointsInShape, bool braceMode)
{
	if (braceMode)
	{
		vxassert(nbPointsInShape >= 2);
		vxassert(!(nbPointsInShape & 1));
	}
	else
		vxassert(nbPointsInShape >= 3);
	// A refused shape leaves the current one in place, so _Shape and _BraceMode keep matching each
	// other.
	if (!shape || !isValidShape(nbPointsInShape, braceMode))
		return;
	_Shape.assign(shape, shape + nbPointsInShape);
	_BraceMode = braceMode;
}

// dest must have room for every point of the current shape.
void CPSRibbon::getShape(CVector* dest) const
{
	std::copy(_Shape.begin(), _Shape.end(), dest);
}

void CPSRibbon::setOrientation(TOrientation o)
{
	vxassert(o < OrientationLast);
	if (o < OrientationLast)
		_Orientation = o;
}

// A textured outline has one vertex more than its points, the repeated first one: a textured
// triangle uses 4. Bands in brace mode share no closing side and need no repeat.
uint32 CPSRibbon::getNumVerticesInSlice() const
{
	const uint32 n = uint32(_Shape.size());
	if (_BraceMode)
		return n;
	return _Tex ? n + 1 : n;
}

void CPSRibbon::checkStoredGeometry(VXMISC::IStream& f) const
{
	if (!isValidShape(uint32(_Shape.size()), _BraceMode))
		throw VXMISC::EInvalidDataStream(f, "particle ribbon shape of the wrong size");
	// Indices are 16 bits wide, so one ribbon may have at most 65536 vertices, S + 1 slices
	// included.
	if (uint64_t(_NbSegs + 1) * getNumVerticesInSlice() > (1u << 16))
		throw VXMISC::EInvalidDataStream(f, "particle ribbon with too many vertices");
}

void CPSRibbon::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(3);
	// Version 1 has a layout of its own that can be read but not written. Values with no
	// counterpart here are still read, to keep the stream in step.
	if (ver == 1)
	{
		vxassert(f.isReading());
		if (!f.isReading())
			return;
		serialOldParticleHeader(f);
		serialColorScheme(f);
		serialSizeScheme(f);
		// An angle part in the form of the 2D rotation mix-in, dropped.
		{
			class CDummy2DAngle : public CPSRotated2DParticle
			{
			protected:
				CPSLocated* getAngle2DOwner() override { return nullptr; }
			} dummy;
			dummy.serialAngle2DScheme(f);
		}
		bool dropped = false;
		f.serial(dropped, dropped);
		CPSMaterial::serial(f);
		f.serial(dropped);
		uint32 stored = 0;
		f.serial(stored);
		serialTexture(f, _Tex);
		if (_Tex)
			f.serial(_UFactor, _VFactor);
		f.serialCont(_Shape);
		// The stored number is halved, with 2 as the fallback when that gives 0: 9 becomes 4, and
		// 1 becomes 2.
		const uint32 nbSegs = stored / 2 ? stored / 2 : 2;
		checkStoredNbSegs(f, nbSegs);
		_NbSegs = nbSegs;
		// This check needs the shape and the texture as well as the segment count, because a
		// texture adds a vertex to each slice.
		checkStoredGeometry(f);
		setInterpolationMode(Linear);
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
		serialSizeScheme(f);
		CPSMaterial::serial(f);
		f.serialCont(_Shape);
		f.serial(_ColorFading);
		// The record holds the segment count here too; the value read goes into a copy and is
		// dropped.
		uint32 copy = _NbSegs;
		f.serial(copy);
		serialTexture(f, _Tex);
		if (_Tex)
			f.serial(_UFactor, _VFactor);
		if (ver >= 3)
		{
			f.serial(_BraceMode);
			if (f.isReading())
			{
				// Read as a plain integer so that its range can be checked before it becomes an
				// enum value.
				VXMISC::sint32 orientation = 0;
				f.serial(orientation);
				if (orientation < 0 || orientation >= OrientationLast)
					throw VXMISC::EInvalidDataStream(f, "particle ribbon orientation out of range");
				_Orientation = TOrientation(orientation);
			}
			else
				f.serialEnum(_Orientation);
		}
		if (f.isReading())
		{
			checkStoredGeometry(f);
			setTailNbSeg(_NbSegs);
		}
	}
	if (f.isReading())
		_Touch = true;
}

void CPSRibbon::enumTexs(TPSTextureList& dest, IDriver& /* drv */)
{
	if (_Tex)
		dest.push_back(_Tex);
}

void CPSRibbon::setZBias(float value)
{
	_Mat.setZBias(value);
	_Touch = true;
}

uint32 CPSRibbon::getNumWantedTris() const
{
	vxassert(_Owner);
	return _Owner ? _Owner->getSize() * _NbSegs : 0;
}

uint32 CPSRibbon::getNumCachedConfigurations()
{
	uint32 n = 0;
	for (const auto& map : RibbonBuffers)
		n += uint32(map.size());
	return n;
}

// Returns the buffers for the current configuration, building them on first request. Texture
// coordinates, fading and indices are written once here and reused; displayRibbons rewrites only
// positions and scheme colours.
CPSRibbon::CVBnPB& CPSRibbon::getVBnPB()
{
	const bool textured = _Tex != nullptr;
	const bool scheme = _ColorScheme != nullptr;
	const uint32 S = _UsedNbSegs;
	const uint32 n = uint32(_Shape.size());
	const uint32 v = getNumVerticesInSlice();
	auto& map = RibbonBuffers[(_BraceMode ? 8 : 0) + (textured ? 4 : 0) + (scheme ? 2 : 0) + (_ColorFading ? 1 : 0)];
	// S = 4 with 4 vertices per slice gives the key (5 << 16) | 4. The number of shape points
	// needs no place in it, because the choice of map already tells whether a slice has an extra
	// vertex.
	std::unique_ptr<CVBnPB>& entry = map[((S + 1) << 16) | v];
	if (entry)
		return *entry;
	entry = std::make_unique<CVBnPB>();
	const uint32 m = getNumRibbonsPerVB(S, v);
	const bool schemeAndFading = scheme && _ColorFading;
	CVertexBuffer& vb = entry->VB;
	vb.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	// A colour scheme occupies the vertex colour, so fading then moves to a gradient texture in
	// set 0 and pushes the ribbon's own texture to set 1.
	vb.setVertexFormat(CVertexBuffer::PositionFlag | (scheme || _ColorFading ? CVertexBuffer::PrimaryColorFlag : 0) |
	                   (textured || schemeAndFading ? CVertexBuffer::TexCoord0Flag : 0) |
	                   (textured && schemeAndFading ? CVertexBuffer::TexCoord1Flag : 0));
	vb.setNumVertices((S + 1) * m * v);
	vb.setName("CPSRibbon::CVBnPB::VB");
	CIndexBuffer& pb = entry->PB;
	pb.setFormat(CIndexBuffer::Indices16);
	pb.setNumIndexes(_BraceMode ? S * 6 * m * (n / 2) : S * 6 * m * n);
	pb.setName("CPSRibbon::CVBnPB::PB");

	CVertexBufferReadWrite vba;
	vb.lock(vba);
	const uint8 uvSet = schemeAndFading ? 1 : 0;
	uint32 l = 0;
	for (uint32 r = 0; r < m; ++r)
		for (uint32 j = 0; j <= S; ++j)
		{
			// x runs from 0 at the newest slice to 1 at the tail, so grey falls from 255 to 0,
			// with 127 halfway.
			const float x = float(j) / float(S);
			const uint8 grey = uint8((1.f - x) * 255.f);
			auto fade = [&](uint32 vertex)
			{
				if (!_ColorFading)
					return;
				if (scheme)
					vba.setTexCoord(vertex, 0, 0.5f - 0.5f * x, 0.f);
				else
					vba.setColor(vertex, CRGBA(grey, grey, grey, grey));
			};
			const uint32 count = _BraceMode ? n : v;
			for (uint32 k = 0; k < count; ++k, ++l)
			{
				vxassert(l < vb.getNumVertices());
				// U follows the length of the ribbon. V alternates 0 and 1 across each band, or
				// runs around the outline: 1, 2/3, 1/3, 0 for a triangle.
				if (textured)
				{
					if (_BraceMode)
						vba.setTexCoord(l, uvSet, x, float(k & 1));
					else
						vba.setTexCoord(l, uvSet, x, 1.f - float(k) / float(n));
				}
				fade(l);
			}
		}

	CIndexBufferReadWrite iba;
	pb.lock(iba);
	uint32 index = 0;
	auto tri = [&](uint32 a, uint32 b, uint32 c)
	{
		iba.setTri(index, a, b, c);
		index += 3;
	};
	for (uint32 r = 0; r < m; ++r)
		for (uint32 j = 0; j < S; ++j)
		{
			// First vertex of slice j in ribbon r: with S = 4 and v = 4, ribbon 1 and slice 2
			// start at (5 + 2) * 4 = 28.
			const uint32 b = (r * (S + 1) + j) * v;
			if (_BraceMode)
				for (uint32 p = 0; p < n / 2; ++p)
				{
					const uint32 w = b + 2 * p;
					tri(w, w + v, w + v + 1);
					tri(w, w + v + 1, w + 1);
				}
			else
			{
				for (uint32 k = 0; k + 1 < n; ++k)
				{
					const uint32 w = b + k;
					tri(w, w + v, w + v + 1);
					tri(w, w + v + 1, w + 1);
				}
				// The closing side joins the last point to the repeated vertex when textured, and
				// otherwise wraps round to the slice's first vertex.
				const uint32 w = b + n - 1;
				const uint32 c = textured ? w + 1 : b;
				tri(w, w + v, c + v);
				tri(w, c + v, c);
			}
		}
	return *entry;
}

void CPSRibbon::setupMaterial()
{
	const bool scheme = _ColorScheme != nullptr;
	const bool global = needsGlobalColorStage();
	if (_Tex)
		setupTexturedMaterial(scheme, global);
	else
		setupUntexturedTrailMaterial(*this, scheme, global, _ColorFading, untexturedGradient, true);
	_Touch = false;
}

void CPSRibbon::setupTexturedMaterial(bool scheme, bool global)
{
	auto tex1 = [this](uint count)
	{
		_Mat.setTexture(0, _Tex);
		forceTexturedMaterialStages(count);
		modulateStage(_Mat, 0, CMaterial::Texture, CMaterial::Diffuse);
	};
	// The gradient sits on stage 0 and the texture on stage 1, matching the coordinate sets that
	// getVBnPB assigns when a scheme and fading are combined.
	auto tex2 = [this](uint count)
	{
		ITexture* grad = gradient(TexturedGradient);
		grad->setWrapS(ITexture::Clamp);
		grad->setWrapT(ITexture::Clamp);
		_Mat.setTexture(0, grad);
		_Mat.setTexture(1, _Tex);
		forceTexturedMaterialStages(count);
		modulateStage(_Mat, 0, CMaterial::Texture, CMaterial::Diffuse);
		modulateStage(_Mat, 1, CMaterial::Texture, CMaterial::Previous);
	};
	if (scheme)
	{
		if (global && _ColorFading)
		{
			tex2(3);
			modulateStage(_Mat, 2, CMaterial::Previous, CMaterial::Constant);
		}
		else if (global)
		{
			tex1(2);
			modulateStage(_Mat, 1, CMaterial::Previous, CMaterial::Constant);
		}
		else if (_ColorFading)
			tex2(2);
		else
			tex1(1);
	}
	else if (_ColorFading)
	{
		// The vertex colour holds the grey fade here, so the ribbon's own colour has to come from
		// the constant of a second stage.
		tex1(2);
		modulateStage(_Mat, 1, CMaterial::Previous, CMaterial::Constant);
	}
	else
		tex1(1);

	// The texture's stage scales its coordinates by the U and V factors.
	const uint texStage = scheme && _ColorFading ? 1 : 0;
	if (_UFactor != 1.f || _VFactor != 1.f)
	{
		CMatrix m;
		m.setRot(CVector(_UFactor, 0, 0), CVector(0, _VFactor, 0), CVector(0, 0, 1));
		_Mat.enableUserTexMat(texStage, true);
		_Mat.setUserTexMat(texStage, m);
	}
	else
		_Mat.enableUserTexMat(texStage, false);
	// The other stage may still have a matrix enabled from an earlier configuration, which would
	// distort the gradient or a later texture.
	_Mat.enableUserTexMat(1 - texStage, false);
}

void CPSRibbon::setupTrailMaterial(bool colorFlagsChanged)
{
	// Stages are rebuilt only after a change; the colours below are refreshed at every call.
	if (colorFlagsChanged || _Touch)
		setupMaterial();
	setupTrailGlobalColor(_Mat, _ColorScheme != nullptr, _ColorFading, _Color, _Tex ? (_ColorFading ? 2 : 1) : 0,
	                      _Tex ? 1 : 0);
}

void CPSRibbon::displayRibbons(uint32 nbRibbons, uint32 srcStep)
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
	const uint32 n = uint32(_Shape.size());
	const uint32 v = getNumVerticesInSlice();
	const uint32 m = getNumRibbonsPerVB(S, v);
	const bool texturedMesh = _Tex && !_BraceMode;
	TrailPoints.resize(S + 1);
	BatchSizes.assign(m, 0.f);
	uint32 done = 0, accumulator = 0;
	while (done < nbRibbons)
	{
		const uint32 k = std::min(m, nbRibbons - done);
		// The last batch may be partial: 25 ribbons with m = 10 are drawn as 10, 10 and 5.
		vb.setNumVertices((S + 1) * k * v);
		{
			// The inner block ends this lock before the buffer is handed to the driver.
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			auto* dest = static_cast<uint8*>(vba.getVertexCoordPointer());
			const float* sizes;
			uint32 sizeStep;
			if (_SizeScheme)
			{
				sizes = static_cast<const float*>(
				    _SizeScheme->make(_Owner, done, BatchSizes.data(), sizeof(float), k, true, srcStep));
				sizeStep = 1;
			}
			else
			{
				// A step of 0 makes every ribbon read the same constant size.
				sizes = &_ParticleSize;
				sizeStep = 0;
			}
			if (_ColorScheme)
				_ColorScheme->makeN(_Owner, done, dest + colorOff, vertexSize, k, (S + 1) * v, srcStep);
			for (uint32 r = 0; r < k; ++r)
			{
				// The accumulator carries on across batches in 16.16 fixed point: a srcStep of
				// 0x18000 picks particles 0, 1, 3, 4. The clamp keeps the index on an existing
				// particle.
				const uint32 index = std::min(accumulator >> 16, _Owner->getSize() - 1);
				const float size = *sizes;
				sizes += sizeStep;
				if (_Parametric)
					integrateTrail(index, S, TrailPoints.data(), sizeof(CVector));
				else
					computeRibbon(index, TrailPoints.data(), sizeof(CVector));
				dest = computeRibbonMesh(dest, vertexSize, TrailPoints.data(), S, _Shape.data(), n, size,
				                         size / float(S), _Orientation, texturedMesh);
				accumulator += srcStep;
			}
		}
		// A segment has two triangles per side, or two per pair of points in brace mode. A
		// triangle section with S = 4 and k = 10 gives 240. Indices are stored ribbon by ribbon,
		// so the first part of the buffer covers a partial batch.
		const uint32 tris = (_BraceMode ? n : 2 * n) * S * k;
		pb.setNumIndexes(3 * tris);
		driver->activeIndexBuffer(pb);
		driver->activeVertexBuffer(vb);
		driver->renderTriangles(_Mat, 0, tris);
		done += k;
	}
}

} // namespace VX3D
