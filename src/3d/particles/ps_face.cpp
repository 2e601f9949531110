/*
 * Draws particles as quads lying in a plane of their own instead of facing the viewer. The plane
 * comes from a set of shared rotations if there is one, else from a scheme, else from a constant
 * basis. The motion pass turns the shared rotations, and draw then fills and renders the vertex
 * buffer batch by batch. The scratch arrays are shared by all faces, so their contents count only
 * for the batch being built.
 */
#include "vyx/3d/ps_face.h"

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/misc/crt_rand.h"

namespace VX3D
{

namespace
{
float FaceSizeBuf[CPSQuad::QuadBatchSize];
CPlaneBasis FaceBasisBuf[CPSQuad::QuadBatchSize];
} // namespace

CPSFace::CPSFace(ITexture* tex) : CPSQuad(tex)
{
	registerPlaneBasisTable(*this);
	registerInstanceTable(_ConfigIndexTable);
	if (CParticleSystem::LoadNames)
		_Name = "Face";
}

// A count of 0 gives up shared rotations, and drawing then returns to the scheme or the constant
// basis. Indexes are drawn only when there are configurations for them to select.
void CPSFace::hintRotateTheSame(uint32 nbConfiguration, float minAngularSpeed, float maxAngularSpeed)
{
	_MinAngularSpeed = minAngularSpeed;
	_MaxAngularSpeed = maxAngularSpeed;
	drawRotationConfigs(_RotationConfigs, nbConfiguration, minAngularSpeed, maxAngularSpeed);
	if (nbConfiguration)
		drawConfigIndexes(_ConfigIndexes, nbConfiguration, _Owner);
}

uint32 CPSFace::getSharedRotations(float& minAngularSpeed, float& maxAngularSpeed) const
{
	minAngularSpeed = _MinAngularSpeed;
	maxAngularSpeed = _MaxAngularSpeed;
	return uint32(_RotationConfigs.size());
}

void CPSFace::step(TPSProcessPass pass)
{
	if (pass == PSMotion)
	{
		// One turn per configuration serves all the faces that share it, so the cost does not grow
		// with the particles.
		turnRotationConfigs(_RotationConfigs, CParticleSystem::StepEllapsedTime);
		return;
	}
	CPSQuad::step(pass);
}

void CPSFace::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSQuad::serial(f);
	serialPlaneBasisScheme(f);
	// Only the count and the speed range are stored; the rotations and indexes are made anew on
	// reading. The count is checked against its limit before anything is built from it.
	uint32 nbConfigs = uint32(_RotationConfigs.size());
	f.serial(nbConfigs);
	if (f.isReading() && nbConfigs > MaxConfigurations)
		throw VXMISC::EInvalidDataStream(f, "face with too many shared rotations");
	if (nbConfigs)
		f.serial(_MinAngularSpeed, _MaxAngularSpeed);
	if (f.isReading())
	{
		hintRotateTheSame(nbConfigs, _MinAngularSpeed, _MaxAngularSpeed);
		initMaterialState();
	}
}

void CPSFace::draw(bool /* opaque */)
{
	if (!_Owner || _Owner->getSize() == 0)
		return;
	uint32 step, numToProcess;
	computeSrcStep(step, numToProcess);
	if (!numToProcess)
		return;
	// The step is 16.16 fixed point, so 1 << 16 means one quad for each consecutive particle and
	// the index arithmetic can be left out.
	if (step == (1 << 16))
		drawFaces<true>(numToProcess, step);
	else
		drawFaces<false>(numToProcess, step);
}

template <bool UnitStep> void CPSFace::drawFaces(uint32 size, uint32 srcStep)
{
	vxassert(_Owner);
	IDriver* drv = getDriver();
	if (!_Owner || !drv)
		return;
	CPSLocated& owner = *_Owner;
	CVertexBuffer& vb = *getNeededVB(*drv);
	// Colours are written in the driver's order: the buffer takes it before it is filled.
	vb.setVertexColorFormat(CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat()));
	updateMatBeforeRendering(*drv, vb);
	CPSLocated::NumDrawnParticles += size;
	setupDriverModelMatrix();
	if (_ColorScheme)
		_ColorScheme->setColorType(CVertexBuffer::TVertexColorFormat(drv->getVertexColorFormat()));

	const CVector* pos = &owner.getPos()[0];
	// Needs at least one particle, which draw has checked; a size of 0 would wrap around.
	const uint32 lastParticle = owner.getSize() - 1;
	const uint32 nbConfigs = uint32(_RotationConfigs.size());
	uint32 left = size;
	while (left)
	{
		const uint32 batch = std::min(left, QuadBatchSize);
		const uint32 first = size - left;
		vb.setNumVertices(4 * batch);
		updateVbColNUVForRender(vb, first, batch, srcStep, *drv);
		// An increment of 0 makes the loop read the same constant for each quad; a scheme replaces
		// the pointer and sets the increment to 1.
		const float* sizes = &_ParticleSize;
		uint32 sizeInc = 0;
		if (_SizeScheme)
		{
			sizes = static_cast<const float*>(
			    _SizeScheme->make(_Owner, first, FaceSizeBuf, sizeof(float), batch, true, srcStep, false));
			sizeInc = 1;
		}
		const CPlaneBasis* bases = &_PlaneBasis;
		uint32 basisInc = 0;
		if (!nbConfigs && _PlaneBasisScheme)
		{
			bases = static_cast<const CPlaneBasis*>(
			    _PlaneBasisScheme->make(_Owner, first, FaceBasisBuf, sizeof(CPlaneBasis), batch, true, srcStep, false));
			basisInc = 1;
		}
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		const uint32 stride = vb.getVertexSize();
		auto* dest = static_cast<uint8*>(vba.getVertexCoordPointer());
		for (uint32 k = 0; k < batch; ++k, sizes += sizeInc, bases += basisInc, dest += 4 * stride)
		{
			const uint32 j = first + k;
			// With a step of 0x20000, quad 3 shows particle 6. The clamp keeps the index within
			// the located.
			const uint32 i = std::min(UnitStep ? j : uint32((uint64(j) * srcStep) >> 16), lastParticle);
			const CPlaneBasis* basis = bases;
			if (nbConfigs)
			{
				// A particle beyond the index table falls back on configuration 0.
				const uint32 c = i < _ConfigIndexes.size() ? _ConfigIndexes[i] : 0;
				basis = &_RotationConfigs[c < nbConfigs ? c : 0].Basis;
			}
			const CVector& P = pos[i];
			const float s = *sizes;
			// The corners lie on the axes, so the size is half a diagonal: size 1 gives a square
			// with a side of about 1.41.
			const CVector sX = s * basis->X, sY = s * basis->Y;
			*reinterpret_cast<CVector*>(dest) = P + sX;
			*reinterpret_cast<CVector*>(dest + stride) = P + sY;
			*reinterpret_cast<CVector*>(dest + 2 * stride) = P - sX;
			*reinterpret_cast<CVector*>(dest + 3 * stride) = P - sY;
		}
		vba.unlock();
		drv->activeVertexBuffer(vb);
		drv->renderRawQuads(_Mat, 0, batch);
		left -= batch;
	}
}

} // namespace VX3D
