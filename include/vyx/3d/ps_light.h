// CPSLight: a bound object that carries one dynamic point light per particle of its located,
// with a colour and attenuation radii that are constants or schemes.
#ifndef VX3D_PS_LIGHT_H
#define VX3D_PS_LIGHT_H

#include "vyx/3d/ps_located.h"

namespace VX3D
{

class CPointLightModel;

class CPSLight : public CPSLocatedBindable
{
public:
	CPSLight();
	~CPSLight() override;
	VXMISC_DECLARE_CLASS(CPSLight)

	// Version 1, after the bindable record.
	void serial(VXMISC::IStream& f) override;
	uint32 getType() const override { return PSBindableLight; }
	uint32 getPriority() const override { return PSLightPriority; }
	void step(TPSProcessPass pass) override;
	void releaseAllRef() override;
	void onShow(bool shown) override;
	void newElement(const CPSEmitterState& emitterInfo) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;
	// The editor's display: the two attenuation radii of every light.
	void show();

	void setColor(CRGBA color);
	CRGBA getColor() const { return _Color; }
	// Each scheme setter takes ownership.
	void setColorScheme(CPSAttribMaker<CRGBA>* scheme);
	CPSAttribMaker<CRGBA>* getColorScheme() { return _ColorScheme; }
	void setAttenStart(float radius);
	float getAttenStart() const { return _AttenStart; }
	void setAttenStartScheme(CPSAttribMaker<float>* scheme);
	CPSAttribMaker<float>* getAttenStartScheme() { return _AttenStartScheme; }
	void setAttenEnd(float radius);
	float getAttenEnd() const { return _AttenEnd; }
	void setAttenEndScheme(CPSAttribMaker<float>* scheme);
	CPSAttribMaker<float>* getAttenEndScheme() { return _AttenEndScheme; }

	// The light of each particle, null until the animation creates it.
	const CPSAttrib<CPointLightModel*>& getLights() const { return _Lights; }

private:
	void deleteLights();

	CPSAttrib<CPointLightModel*> _Lights;
	CRGBA _Color = CRGBA::White;
	CPSAttribMaker<CRGBA>* _ColorScheme = nullptr;
	float _AttenStart = 0.1f;
	CPSAttribMaker<float>* _AttenStartScheme = nullptr;
	float _AttenEnd = 1.f;
	CPSAttribMaker<float>* _AttenEndScheme = nullptr;
};

} // namespace VX3D

#endif
