// A lit relief derived from a height map: ambient plus diffuse by the light on each slope.
#ifndef VX3D_TEXTURE_EMBOSS_H
#define VX3D_TEXTURE_EMBOSS_H

#include "vyx/3d/height_map_texture.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// Keeps the colours, light direction and slope factor that generation applies to the inherited
// height map. The setters only store their value and do not touch the texture, so pixels already
// generated stay as they are until it is touched.
class CTextureEmboss : public IHeightMapTexture
{
public:
	CTextureEmboss();

	void setAmbient(VXMISC::CRGBA ambient) { _Ambient = ambient; }
	void setDiffuse(VXMISC::CRGBA diffuse) { _Diffuse = diffuse; }
	// Stored as given, without normalising its length.
	void setLightDir(const VXMISC::CVector& lightDir) { _LightDir = lightDir; }
	void setBumpFactor(float factor) { _BumpFactor = factor; }
	VXMISC::CRGBA getAmbient() const { return _Ambient; }
	VXMISC::CRGBA getDiffuse() const { return _Diffuse; }
	// Refers to the member itself, so a later setLightDir shows through it.
	const VXMISC::CVector& getLightDir() const { return _LightDir; }
	float getBumpFactor() const { return _BumpFactor; }

	std::string getShareName() const override;
	void doGenerate(bool async = false) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureEmboss)

private:
	VXMISC::CRGBA _Ambient;
	VXMISC::CRGBA _Diffuse;
	VXMISC::CVector _LightDir;
	float _BumpFactor;
};

} // namespace VX3D

#endif
