/*
 * Draws particles as raw points, in batches, through two static vertex buffers shared by all
 * objects of the class. initVertexBuffers has to format and size these buffers before the first
 * draw. draw picks one of them and sets up the material according to whether a colour scheme is
 * present; drawDots then fills the buffer with positions, and with colours if there is a scheme,
 * and renders it until the requested number is done.
 */
#include "vyx/3d/ps_dot.h"

#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"

namespace VX3D
{

CVertexBuffer CPSDot::_DotVb;
CVertexBuffer CPSDot::_DotVbColor;

void CPSDot::initVertexBuffers()
{
	_DotVb.setVertexFormat(CVertexBuffer::PositionFlag);
	_DotVb.setPreferredMemory(CVertexBuffer::AGPVolatile, false);
	_DotVb.setNumVertices(DotBufferSize);
	_DotVb.setName("CPSDot::_DotVb");
	_DotVbColor.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag);
	_DotVbColor.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	_DotVbColor.setNumVertices(DotBufferSize);
	_DotVbColor.setName("CPSDot::_DotVbColor");
}

CPSDot::CPSDot()
{
	_Name = "point";
	init();
	registerColorTable(*this);
}

void CPSDot::init()
{
	// Runs from the constructor and again after a read, so these settings are applied on top of
	// what CPSMaterial::serial has loaded.
	_Mat.setLighting(false);
	_Mat.setEmissive(CRGBA(0, 0, 0, 255));
	_Mat.setAmbient(CRGBA(0, 0, 0, 255));
	_Mat.setDiffuse(CRGBA(0, 0, 0, 255));
	_Mat.setSpecular(CRGBA(0, 0, 0, 255));
	_Mat.setShininess(10.f);
	enableZTest(true);
	updateMaterialForColor();
}

void CPSDot::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSParticle::serial(f);
	serialColorScheme(f);
	CPSMaterial::serial(f);
	if (f.isReading())
		init();
}

uint32 CPSDot::getNumWantedTris() const
{
	vxassert(_Owner);
	return _Owner ? _Owner->getSize() : 0;
}

namespace
{
// The dots of one draw, batch after batch; the LOD walk goes on from one batch to the next.
void drawDots(const CVector* pos, CVertexBuffer& vb, CPSAttribMaker<CRGBA>* colorScheme, uint32 leftToDo,
              CPSLocated& owner, CMaterial& mat, IDriver& drv, uint32 srcStep)
{
	vxassert(leftToDo != 0);
	if (colorScheme)
		colorScheme->setColorType(CVertexBuffer::TVertexColorFormat(drv.getVertexColorFormat()));
	// Colours are written in the driver's order: the buffer takes it before it is filled.
	vb.setVertexColorFormat(CVertexBuffer::TVertexColorFormat(drv.getVertexColorFormat()));
	// srcStep is 16.16 fixed point and accum >> 16 is the source index: a step of 0x18000 (1.5)
	// takes particles 0, 1, 3, 4.
	uint32 done = 0;
	uint32 accum = 0;
	while (leftToDo)
	{
		const uint32 k = std::min(leftToDo, CPSDot::DotBufferSize);
		vb.setNumVertices(k);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			const uint32 stride = vb.getVertexSize();
			if (colorScheme)
				colorScheme->make(&owner, done, vba.getColorPointer(), stride, k, false, srcStep, false);
			auto* dest = static_cast<uint8*>(vba.getVertexCoordPointer());
			if (srcStep == (1 << 16))
			{
				// Without colours the vertices are packed like the source array and one copy is
				// enough; otherwise positions are written a stride apart, which leaves the colours
				// just made intact.
				if (stride == sizeof(CVector))
					std::memcpy(dest, pos + done, k * sizeof(CVector));
				else
					for (uint32 j = 0; j < k; ++j, dest += stride)
						std::memcpy(dest, pos + done + j, sizeof(CVector));
			}
			else
				for (uint32 j = 0; j < k; ++j, dest += stride, accum += srcStep)
					std::memcpy(dest, pos + (accum >> 16), sizeof(CVector));
		}
		// The accessor's block has ended, so it is destroyed before the driver is given the
		// buffer.
		drv.activeVertexBuffer(vb);
		drv.renderRawPoints(mat, 0, k);
		done += k;
		leftToDo -= k;
	}
}
} // namespace

void CPSDot::draw(bool /* opaque */)
{
	if (!_Owner || _Owner->getSize() == 0)
		return;
	uint32 step, numToProcess;
	computeSrcStep(step, numToProcess);
	if (!numToProcess)
		return;
	CPSLocated::NumDrawnParticles += numToProcess;
	setupDriverModelMatrix();
	IDriver* drv = getDriver();
	CParticleSystem* ps = _Owner->getOwner();
	if (!drv || !ps)
		return;
	CVertexBuffer& vb = _ColorScheme ? _DotVbColor : _DotVb;
	const bool lighted = ps->getForceGlobalColorLightingFlag() || usesGlobalColorLighting();
	if (_ColorScheme)
	{
		// With a scheme the colour varies per vertex, so stage 0 multiplies it by the global
		// colour, held as a constant.
		forceTexturedMaterialStages(1);
		_Mat.texConstantColor(0, lighted ? ps->getGlobalColorLighted() : ps->getGlobalColor());
		_Mat.texEnvOpRGB(0, CMaterial::Modulate);
		_Mat.texEnvArg0RGB(0, CMaterial::Diffuse, CMaterial::SrcColor);
		_Mat.texEnvArg1RGB(0, CMaterial::Constant, CMaterial::SrcColor);
		_Mat.texEnvOpAlpha(0, CMaterial::Modulate);
		_Mat.texEnvArg0Alpha(0, CMaterial::Diffuse, CMaterial::SrcAlpha);
		_Mat.texEnvArg1Alpha(0, CMaterial::Constant, CMaterial::SrcAlpha);
	}
	else
	{
		CRGBA c = _Color;
		// One colour serves all dots here, so the global colour is multiplied in beforehand.
		// Without lighting, the product is skipped when there is no attenuation scheme and the
		// user colour is white.
		if (lighted)
			c.modulate(_Color, ps->getGlobalColorLighted());
		else if (ps->getColorAttenuationScheme() || ps->getUserColor() != CRGBA::White)
			c.modulate(_Color, ps->getGlobalColor());
		if (c != _Mat.getColor())
			_Mat.setColor(c);
		forceTexturedMaterialStages(0);
	}
	// Element 0 exists: an empty located has already returned at the top.
	drawDots(&_Owner->getPos()[0], vb, _ColorScheme, numToProcess, *_Owner, _Mat, *drv, step);
}

} // namespace VX3D
