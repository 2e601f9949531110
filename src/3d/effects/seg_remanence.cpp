/*
 * Draws the trail a moving segment leaves behind. While a trail is started, traverseAnimDetail
 * records the shape's corners in world space and resamples them into rows spaced by a fixed slice
 * time. render turns those rows into a textured mesh and afterwards advances _UnrollRatio, which
 * slides the texture along the trail. start, restart and stop set flags that these two steps act
 * on: a restart collapses the rows at the next sampling, and a stop lets render run the ratio down
 * to 0 before the trail ends.
 */
#include "vyx/3d/seg_remanence.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/animated_material.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{
// The buffers every trail is rebuilt into in turn.
CVertexBuffer& sharedVB()
{
	static CVertexBuffer vb = []
	{
		CVertexBuffer b;
		b.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
		b.setPreferredMemory(CVertexBuffer::AGPVolatile, false);
		b.setName("CSegRemanence");
		return b;
	}();
	return vb;
}

CIndexBuffer& sharedIB()
{
	static CIndexBuffer ib = []
	{
		CIndexBuffer b;
		// Sixteen-bit indices limit a trail to 65536 vertices, counted as (slices + 1) * corners.
		b.setFormat(CIndexBuffer::Indices16);
		b.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
		b.setName("CSegRemanence");
		return b;
	}();
	return ib;
}

CVector lerp(const CVector& a, const CVector& b, float t)
{
	return a + (b - a) * t;
}
} // namespace

void CSegRemanence::registerBasic()
{
	CScene::registerModel(SegRemanenceClassId, TransformShapeClassId, CSegRemanence::creator);
}

CSegRemanence::CSegRemanence()
{
	IAnimatable::resize(AnimValueLast);
	setRenderFilterType(RenderFilterFlag);
	// Sampled every frame it is seen, animated or not.
	setIsForceAnimDetail(true);
}

CSegRemanence::~CSegRemanence() = default;

CSegRemanenceShape* CSegRemanence::trailShape() const
{
	return dynamic_cast<CSegRemanenceShape*>(Shape.getPtr());
}

ITrack* CSegRemanence::getDefaultTrack(uint32 valueId)
{
	CSegRemanenceShape* shape = trailShape();
	if (shape)
		switch (valueId)
		{
			case PosValueId:
				return shape->getDefaultPos();
			case RotQuatValueId:
				return shape->getDefaultRotQuat();
			case ScaleValueId:
				return shape->getDefaultScale();
			default:
				break;
		}
	return CTransformShape::getDefaultTrack(valueId);
}

void CSegRemanence::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	CTransformShape::registerToChannelMixer(chanMixer, prefix);
	if (chanMixer && _AnimatedMat)
		_AnimatedMat->registerToChannelMixer(chanMixer, prefix + _AnimatedMat->getMaterialName() + ".");
}

void CSegRemanence::setAnimatedMaterial(CAnimatedMaterial* mat)
{
	// The model owns the material, and resetting to the pointer already held would delete the
	// object in use.
	if (mat == _AnimatedMat.get())
		return;
	_AnimatedMat.reset(mat);
	if (mat)
		mat->setFather(this, AnimatedMaterialOwnerBit);
}

// Does nothing while the slice time is 0 or the trail is already running; one that is rolling up
// is turned around.
void CSegRemanence::start()
{
	if (_SliceTime == 0.f)
		return;
	if (!_Started || _Stopping)
		restart();
}

// Without texture shifting the trail shows at full length at once. Otherwise it unrolls from 0,
// unless it was rolling up: then the ratio carries on from its current value and the texture
// doesn't jump.
void CSegRemanence::restart()
{
	CSegRemanenceShape* shape = trailShape();
	if (shape && !shape->getShiftTexture())
		_UnrollRatio = 1.f;
	else if (!_Stopping)
		_UnrollRatio = 0.f;
	_Restarted = true;
	_Started = true;
	_Stopping = false;
}

void CSegRemanence::stop()
{
	_Stopping = true;
}

void CSegRemanence::stopWithoutRollup()
{
	_Stopping = false;
	_Restarted = false;
	_Started = false;
}

// The stored rows are spaced by the old slice time, so the trail ends and must be started again.
void CSegRemanence::setSliceTime(float sliceTime)
{
	if (sliceTime == _SliceTime)
		return;
	stopWithoutRollup();
	_SliceTime = sliceTime;
}

void CSegRemanence::initFromShape()
{
	CSegRemanenceShape* shape = trailShape();
	if (!shape)
		return;
	if (shape->getNumCorners() != _NumCorners || shape->getNumSlices() != _NumSlices)
	{
		_NumCorners = shape->getNumCorners();
		_NumSlices = shape->getNumSlices();
		_Pos.assign(size_t(_NumSlices + 1) * _NumCorners, CVector(0, 0, 0));
		for (CSample& s : _Samples)
			s.Pos.assign(_NumCorners, CVector(0, 0, 0));
	}
	applyShapeOpacity();
}

void CSegRemanence::applyShapeOpacity()
{
	CSegRemanenceShape* shape = trailShape();
	if (!shape)
		return;
	const bool blend = shape->getMaterial().getBlend();
	setTransparency(blend);
	setOpacity(!blend);
}

void CSegRemanence::traverseAnimDetail()
{
	CTransformShape::traverseAnimDetail();
	if (!_Started)
		return;
	CScene* scene = getOwnerScene();
	if (!scene)
		return;
	// A frame not seen in between: the trail would jump across it.
	const uint64 frame = scene->getNumRender();
	if (frame != _LastFrame + 1)
	{
		if (_Stopping)
			stopWithoutRollup();
		else
			restart();
	}
	_LastFrame = frame;
	// stopWithoutRollup may just have ended the trail.
	if (!_Started)
		return;
	initFromShape();
	sampleCorners(scene->getCurrentTime());
	if (_AnimatedMat && isTouched(AnimatedMaterialOwnerBit))
	{
		_AnimatedMat->update();
		clearFlag(AnimatedMaterialOwnerBit);
	}
}

void CSegRemanence::setRow(uint32 row, const std::vector<CVector>& corners)
{
	std::copy(corners.begin(), corners.end(), _Pos.begin() + std::ptrdiff_t(row) * _NumCorners);
}

// Row 0 follows the current position, row 1 sits at the latest slice boundary, and further rows go
// back one slice at a time. Of the four samples kept, the newest is last. Rows older than the
// second sample are not recomputed, just shifted down.
void CSegRemanence::sampleCorners(double date)
{
	CSegRemanenceShape* shape = trailShape();
	if (!shape || _NumCorners == 0 || _SliceTime <= 0.f)
		return;
	const double sliceTime = _SliceTime;
	const double slice = std::floor(date / sliceTime);
	const uint32 n = uint32(uint64(sint64(slice)));
	// With slices of 0.25, date 1.125 is in slice 4 at fraction 0.5.
	_HeadFraction = std::clamp(float((date - double(n) * sliceTime) / sliceTime), 0.f, 1.f);
	uint32 d = n - _HeadSlice;
	if (!_Restarted && d != 0)
	{
		// A long gap, or a date that went back, gives a large unsigned difference; the cap keeps
		// the shift inside _Pos.
		d = std::min(d, _NumSlices);
		// Three swaps turn the order 0, 1, 2, 3 into 1, 2, 3, 0 without copying points, and the
		// oldest buffer lands last to be overwritten. Within one slice nothing rotates and the
		// newest sample is replaced.
		std::swap(_Samples[0], _Samples[1]);
		std::swap(_Samples[1], _Samples[2]);
		std::swap(_Samples[2], _Samples[3]);
		const size_t moved = size_t(_NumSlices + 1 - d) * _NumCorners;
		// The ranges overlap, so the copy runs from the end. With 4 slices, 2 corners and d of 1,
		// it moves 8 points up by 2 places.
		std::copy_backward(_Pos.begin(), _Pos.begin() + std::ptrdiff_t(moved),
		                   _Pos.begin() + std::ptrdiff_t(moved + size_t(d) * _NumCorners));
		_HeadSlice = n;
	}

	CSample& current = _Samples[3];
	current.Date = date;
	current.Pos.resize(_NumCorners);
	const CMatrix& world = getWorldMatrix();
	for (uint32 k = 0; k < _NumCorners; ++k)
		current.Pos[k] = world.mulPoint(shape->getCorner(k));

	if (_Restarted)
	{
		_HeadSlice = n;
		for (int i = 0; i < 3; ++i)
			_Samples[i] = current;
		for (uint32 row = 0; row <= _NumSlices; ++row)
			setRow(row, current.Pos);
		_Restarted = false;
		return;
	}

	setRow(0, current.Pos);
	const CSample &s0 = _Samples[0], &s1 = _Samples[1], &s2 = _Samples[2], &s3 = _Samples[3];
	double t = double(n) * sliceTime;
	uint32 row = 1;
	// No sample follows s3 to give it a tangent, so this newest stretch is linear.
	for (; row <= _NumSlices && s2.Date < t; ++row, t -= sliceTime)
	{
		const double span = s3.Date - s2.Date;
		const float lambda = span != 0 ? float((t - s2.Date) / span) : 0.f;
		for (uint32 k = 0; k < _NumCorners; ++k)
			_Pos[row * _NumCorners + k] = lerp(s2.Pos[k], s3.Pos[k], lambda);
	}
	// Hermite curve from s1 to s2. The tangents use the neighbouring samples, scaled by the
	// stretch's share of their time span to allow for uneven frames; even spacing gives 0.5. At l
	// = 0.5 the four weights are 0.5, 0.125, 0.5 and -0.125.
	for (; row <= _NumSlices && s1.Date <= t; ++row, t -= sliceTime)
	{
		const double delta = s2.Date - s1.Date;
		if (delta == 0)
		{
			setRow(row, s2.Pos);
			continue;
		}
		const float l = float((t - s1.Date) / delta);
		const float l2 = l * l, l3 = l2 * l;
		const double d20 = s2.Date - s0.Date, d31 = s3.Date - s1.Date;
		const float f0 = d20 != 0 ? float(delta / d20) : 0.f;
		const float f1 = d31 != 0 ? float(delta / d31) : 0.f;
		for (uint32 k = 0; k < _NumCorners; ++k)
		{
			const CVector t0 = (s2.Pos[k] - s0.Pos[k]) * f0;
			const CVector t1 = (s3.Pos[k] - s1.Pos[k]) * f1;
			_Pos[row * _NumCorners + k] = s1.Pos[k] * (2 * l3 - 3 * l2 + 1) + t0 * (l3 - 2 * l2 + l) +
			                              s2.Pos[k] * (3 * l2 - 2 * l3) + t1 * (l3 - l2);
		}
	}
}

void CSegRemanence::render(IDriver* drv, CMaterial& mat)
{
	vxassertmsg(_NumSlices >= 2, ("_NumSlices >= 2"));
	vxassertmsg(_NumCorners >= 2, ("_NumCorners >= 2"));
	if (!drv || _NumSlices < 2 || _NumCorners < 2)
		return;
	const uint32 S = _NumSlices, C = _NumCorners;
	const uint32 numVertices = (S + 1) * C;

	CVertexBuffer& vb = sharedVB();
	vb.setNumVertices(numVertices);
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		const float p = _HeadFraction;
		uint32 index = 0;
		for (uint32 row = 0; row <= S; ++row)
		{
			// u follows the age of the row: 4 slices and p of 0.5 give 0, 0.125, 0.375, 0.625 and
			// 1.
			float u;
			if (row == 0)
				u = 0.f;
			else if (row < S)
				u = float(row - 1) / float(S) + p / float(S);
			else
				u = 1.f;
			for (uint32 k = 0; k < C; ++k, ++index)
			{
				// The tail slides from row S toward row S - 1 as the slice fills. At p = 1 it
				// reaches the point that the next shift moves into row S, so it doesn't jump when
				// a new slice begins.
				const CVector pos = row < S ? getPos(row, k) : getPos(S, k) * (1.f - p) + getPos(S - 1, k) * p;
				vxassertmsg(index < numVertices, ("datas <= endDatas"));
				vba.setVertexCoord(index, pos);
				vba.setTexCoord(index, 0, u, float(k) / float(C - 1));
			}
		}
	}

	CIndexBuffer& ib = sharedIB();
	const uint32 numIndexes = S * (C - 1) * 6;
	ib.setNumIndexes(numIndexes);
	{
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		uint32 tri = 0;
		for (uint32 o = 0; o < S; ++o)
			for (uint32 t = 0; t + 1 < C; ++t)
			{
				iba.setTri(3 * tri++, o * C + t, o * C + t + 1, (o + 1) * C + t);
				iba.setTri(3 * tri++, o * C + t + 1, (o + 1) * C + t + 1, (o + 1) * C + t);
			}
		vxassertmsg(3 * tri == ib.getNumIndexes(), ("indexPtr == (uint16 *) iba.getPtr() + _IB.getNumIndexes()"));
	}

	if (mat.getTexture(0))
	{
		CMatrix slide;
		// At ratio 0 the texture is moved by its full width, which leaves its clamped edge over
		// the trail; at 1 it lies unshifted.
		slide.setPos(CVector(1.f - _UnrollRatio, 0, 0));
		mat.setUserTexMat(0, slide);
	}
	// The points went through the world matrix when they were sampled, so the model matrix is the
	// identity.
	drv->setupModelMatrix(CMatrix());
	drv->activeVertexBuffer(vb);
	drv->activeIndexBuffer(ib);
	drv->renderTriangles(mat, 0, 2 * S * (C - 1));

	CScene* scene = getOwnerScene();
	CSegRemanenceShape* shape = trailShape();
	const float dt = scene ? scene->getEllapsedTime() : 0.f;
	// Unrolling takes as long as the trail lasts: 8 slices of 0.05 make 0.4, so a frame of 0.1
	// adds 0.25 to the ratio. Rolling up runs at that speed times getRollupRatio.
	const float length = shape ? float(shape->getNumSlices()) * _SliceTime : 0.f;
	if (length <= 0.f)
		return;
	if (_Stopping)
	{
		_UnrollRatio = std::max(0.f, _UnrollRatio - (shape ? shape->getRollupRatio() : 1.f) * dt / length);
		if (_UnrollRatio == 0.f)
		{
			_Stopping = false;
			_Started = false;
		}
	}
	else if (_UnrollRatio < 1.f)
		_UnrollRatio = std::min(1.f, _UnrollRatio + dt / length);
}

} // namespace VX3D
