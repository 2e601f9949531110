/*
 * Gives the particles of the owning located a point light each. _Lights runs parallel to the
 * particles: newElement adds a null entry, the motion pass of step creates the model, and
 * deleteElement removes both. Colour and the two attenuation radii come from a constant or from an
 * owned scheme, and the scheme wins when there is one. The models live in the scene, so they are
 * removed through the owner's getScene and not with delete.
 */
#include "vyx/3d/ps_light.h"

#include <algorithm>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/class_id.h"

namespace VX3D
{

namespace
{
// Bounds the stack arrays in step, which hold this many colours and twice as many floats.
const uint32 LightBatchSize = 512;
} // namespace

CPSLight::CPSLight() = default;

CPSLight::~CPSLight()
{
	// CPSLocated::getScene asserts that the located has a system, so getOwner is tested before it.
	if (_Owner && _Owner->getOwner() && _Owner->getScene())
		for (CPointLightModel* light : _Lights)
			if (light)
				_Owner->getScene()->deleteModel(light);
	delete _ColorScheme;
	delete _AttenStartScheme;
	delete _AttenEndScheme;
}

void CPSLight::setColor(CRGBA color)
{
	// step prefers a scheme to the constant, so the scheme has to go for the new colour to show.
	delete _ColorScheme;
	_ColorScheme = nullptr;
	_Color = color;
}

void CPSLight::setColorScheme(CPSAttribMaker<CRGBA>* scheme)
{
	psReplaceScheme(_ColorScheme, scheme, _Owner);
}

void CPSLight::setAttenStart(float radius)
{
	vxassert(radius > 0.f);
	delete _AttenStartScheme;
	_AttenStartScheme = nullptr;
	_AttenStart = radius;
}

void CPSLight::setAttenStartScheme(CPSAttribMaker<float>* scheme)
{
	psReplaceScheme(_AttenStartScheme, scheme, _Owner);
}

void CPSLight::setAttenEnd(float radius)
{
	delete _AttenEndScheme;
	_AttenEndScheme = nullptr;
	_AttenEnd = radius;
}

void CPSLight::setAttenEndScheme(CPSAttribMaker<float>* scheme)
{
	psReplaceScheme(_AttenEndScheme, scheme, _Owner);
}

void CPSLight::serial(VXMISC::IStream& f)
{
	CPSLocatedBindable::serial(f);
	const uint32 ver = f.serialVersion(1);
	// Each flag tells the reader whether a scheme or a constant follows, so flags and values must
	// keep this order in the stream.
	bool colorScheme = _ColorScheme != nullptr;
	f.serial(colorScheme);
	if (f.isReading())
	{
		// Old schemes are freed before the values are read. Otherwise a stream with a constant
		// would leave the scheme in place, and step would go on using it.
		delete _ColorScheme;
		_ColorScheme = nullptr;
		delete _AttenStartScheme;
		_AttenStartScheme = nullptr;
		delete _AttenEndScheme;
		_AttenEndScheme = nullptr;
	}
	if (colorScheme)
		serialScheme(f, _ColorScheme);
	else
		f.serial(_Color);
	bool startScheme = _AttenStartScheme != nullptr;
	f.serial(startScheme);
	if (startScheme)
		serialScheme(f, _AttenStartScheme);
	else
		f.serial(_AttenStart);
	bool endScheme = _AttenEndScheme != nullptr;
	f.serial(endScheme);
	if (endScheme)
		serialScheme(f, _AttenEndScheme);
	else
		f.serial(_AttenEnd);
	if (ver == 0)
	{
		// Version 0 has one more integer here, read only to keep the stream position right.
		uint32 dropped = 0;
		f.serial(dropped);
	}
	if (f.isReading())
	{
		// The light models are not streamed. The table is rebuilt with a null entry per particle,
		// and step creates the models.
		vxassert(_Lights.getSize() == 0);
		_Lights.clear();
		_Lights.resize(_Owner ? _Owner->getMaxSize() : 0);
		if (_Owner)
			for (uint32 k = 0; k < _Owner->getSize(); ++k)
				newElement(CPSEmitterState());
	}
}

void CPSLight::step(TPSProcessPass pass)
{
	if (pass == PSToolRender)
	{
		show();
		return;
	}
	if (pass != PSMotion)
		return;
	vxassert(_Owner);
	vxassert(_Owner && _Owner->getOwner());
	if (!_Owner || !_Owner->getOwner())
		return;
	CParticleSystem& ps = *_Owner->getOwner();
	CScene* scene = ps.getScene();
	const CMatrix& toWorld = _Owner->getLocalToWorldMatrix();
	const CRGBA globalColor = ps.getGlobalColor();
	CParticleSystemModel* model = CParticleSystem::CurrentModel;
	CRGBA colors[LightBatchSize];
	float starts[LightBatchSize], ends[LightBatchSize];
	// The smaller count bounds the loop, so neither the positions nor _Lights is read past its
	// end.
	const uint32 size = std::min(_Owner->getSize(), _Lights.getSize());
	for (uint32 first = 0; first < size; first += LightBatchSize)
	{
		// 1300 particles are handled as batches of 512, 512 and 276. The value arrays are indexed
		// by k within the batch, positions and lights by first + k.
		const uint32 n = std::min(size - first, LightBatchSize);
		const CRGBA* col =
		    _ColorScheme ? static_cast<const CRGBA*>(_ColorScheme->make(_Owner, first, colors, sizeof(CRGBA), n, true))
		                 : nullptr;
		const float* st =
		    _AttenStartScheme
		        ? static_cast<const float*>(_AttenStartScheme->make(_Owner, first, starts, sizeof(float), n, true))
		        : nullptr;
		const float* en =
		    _AttenEndScheme
		        ? static_cast<const float*>(_AttenEndScheme->make(_Owner, first, ends, sizeof(float), n, true))
		        : nullptr;
		for (uint32 k = 0; k < n; ++k)
		{
			const uint32 index = first + k;
			CPointLightModel*& light = _Lights[index];
			// Models are created on first use. Without a scene, or if creation fails, the entry
			// stays null and the next motion pass tries again.
			if (!light && scene)
			{
				light = static_cast<CPointLightModel*>(scene->createModel(PointLightModelClassId));
				if (light)
				{
					light->setTransformMode(ITransformable::RotEuler, CMatrix::ZXY);
					light->setPos(light->getPos());
				}
			}
			if (!light)
				continue;
			const CVector pos = toWorld.mulPoint(_Owner->getPos()[index]);
			// The light is touched only when a value differs, here and for colour and attenuation
			// below.
			if (pos != light->getPos())
				light->setPos(pos);
			if (model)
			{
				if (model->isHrcVisible())
					light->show();
				else
					light->hide();
				light->setClusterSystem(model->getClusterSystem());
			}
			CRGBA c;
			c.modulate(col ? col[k] : _Color, globalColor);
			if (c != light->PointLight.getDiffuse())
				light->PointLight.setColor(c);
			const float start = st ? st[k] : _AttenStart;
			const float end = en ? en[k] : _AttenEnd;
			if (start != light->PointLight.getAttenuationBegin() || end != light->PointLight.getAttenuationEnd())
				light->PointLight.setupAttenuation(start, end);
		}
	}
}

void CPSLight::show()
{
	if (!_Owner || !_Owner->getOwner())
		return;
	IDriver* driver = getDriver();
	if (!driver)
		return;
	// The disc centres are converted to world space below, so the model matrix has to be the
	// identity.
	driver->setupModelMatrix(CMatrix());
	CPSLocated* editedLoc = nullptr;
	CPSLocatedBindable* editedBindable = nullptr;
	uint32 editedIndex = 0;
	_Owner->getOwner()->getCurrentEditedElement(editedLoc, editedIndex, editedBindable);
	const CMatrix& toWorld = _Owner->getLocalToWorldMatrix();
	// The three bases permute the axes, which puts the discs in mutually perpendicular planes and
	// makes each radius look like a sphere.
	const CMatrix axes[3] = {CMatrix(),
	                         []
	                         {
		                         CMatrix m;
		                         m.setRot(CVector(0, 1, 0), CVector(0, 0, 1), CVector(1, 0, 0), true);
		                         return m;
	                         }(),
	                         []
	                         {
		                         CMatrix m;
		                         m.setRot(CVector(0, 0, 1), CVector(1, 0, 0), CVector(0, 1, 0), true);
		                         return m;
	                         }()};
	for (uint32 k = 0; k < _Owner->getSize(); ++k)
	{
		const float end = _AttenEndScheme ? _AttenEndScheme->get(_Owner, k) : _AttenEnd;
		// The start radius is kept between 0 and the end radius: start 8 with end 5 is drawn at 5.
		// The inner max keeps the upper bound from dropping below 0, which std::clamp does not
		// allow.
		const float start =
		    std::clamp(_AttenStartScheme ? _AttenStartScheme->get(_Owner, k) : _AttenStart, 0.f, std::max(end, 0.f));
		// With no bindable selected, the edited particle counts as selected for this light too.
		const bool selected = editedLoc == _Owner && editedIndex == k && (!editedBindable || editedBindable == this);
		const CRGBA startColor = selected ? CRGBA(0, 0, 255, 255) : CRGBA(0, 0, 127, 255);
		const CRGBA endColor = selected ? CRGBA(255, 0, 0, 255) : CRGBA(127, 0, 0, 255);
		const CVector center = toWorld.mulPoint(_Owner->getPos()[k]);
		for (const CMatrix& basis : axes)
		{
			CPSUtil::drawWireDisc(*driver, start, center, basis, 32, startColor);
			CPSUtil::drawWireDisc(*driver, end, center, basis, 32, endColor);
		}
	}
}

void CPSLight::newElement(const CPSEmitterState& emitterInfo)
{
	// Only schemes with memory hold a value per particle, so the others have nothing to add,
	// remove or resize.
	if (_ColorScheme && _ColorScheme->hasMemory())
		_ColorScheme->newElement(emitterInfo);
	if (_AttenStartScheme && _AttenStartScheme->hasMemory())
		_AttenStartScheme->newElement(emitterInfo);
	if (_AttenEndScheme && _AttenEndScheme->hasMemory())
		_AttenEndScheme->newElement(emitterInfo);
	_Lights.insert(nullptr);
}

void CPSLight::deleteElement(uint32 index)
{
	// Schemes and _Lights drop the same index to stay parallel. The located calls this before it
	// removes the particle from its own tables.
	if (_ColorScheme && _ColorScheme->hasMemory())
		_ColorScheme->deleteElement(index);
	if (_AttenStartScheme && _AttenStartScheme->hasMemory())
		_AttenStartScheme->deleteElement(index);
	if (_AttenEndScheme && _AttenEndScheme->hasMemory())
		_AttenEndScheme->deleteElement(index);
	if (index >= _Lights.getSize())
		return;
	if (_Lights[index])
	{
		vxassert(_Owner && _Owner->getScene());
		if (_Owner && _Owner->getScene())
			_Owner->getScene()->deleteModel(_Lights[index]);
	}
	_Lights.remove(index);
}

void CPSLight::resize(uint32 size)
{
	if (!isValidInstanceCapacity(size))
		return;
	const uint32 present = _Owner ? _Owner->getSize() : 0;
	if (_ColorScheme && _ColorScheme->hasMemory())
		_ColorScheme->resize(size, present);
	if (_AttenStartScheme && _AttenStartScheme->hasMemory())
		_AttenStartScheme->resize(size, present);
	if (_AttenEndScheme && _AttenEndScheme->hasMemory())
		_AttenEndScheme->resize(size, present);
	_Lights.resize(size);
}

void CPSLight::deleteLights()
{
	vxassert(_Owner && _Owner->getScene());
	for (CPointLightModel*& light : _Lights)
		if (light)
		{
			if (_Owner && _Owner->getScene())
				_Owner->getScene()->deleteModel(light);
			// The slot is kept as null, so the table still has one entry per particle.
			light = nullptr;
		}
}

void CPSLight::releaseAllRef()
{
	CPSLocatedBindable::releaseAllRef();
	bool any = false;
	// deleteLights asserts that there is a scene, so it is called only when a model exists.
	for (CPointLightModel* light : _Lights)
		any = any || light;
	if (any)
		deleteLights();
}

void CPSLight::onShow(bool shown)
{
	// While a system model is current, the next motion pass sets the visibility again from that
	// model.
	for (CPointLightModel* light : _Lights)
		if (light)
			shown ? light->show() : light->hide();
}

} // namespace VX3D
