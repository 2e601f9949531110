// A lit relief derived from a height map: ambient plus diffuse by the light on each slope.
#ifndef VX3D_TEXTURE_EMBOSS_H
#define VX3D_TEXTURE_EMBOSS_H

#include "vyx/3d/texture.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CTextureEmboss : public ITexture
{
public:
	CTextureEmboss();

	void setHeightMap(ITexture* heightMap);
	ITexture* getHeightMap() const { return _HeightMap; }
	void setAmbient(VXMISC::CRGBA ambient) { _Ambient = ambient; }
	void setDiffuse(VXMISC::CRGBA diffuse) { _Diffuse = diffuse; }
	void setLightDir(const VXMISC::CVector& lightDir) { _LightDir = lightDir; }
	void setBumpFactor(float factor) { _BumpFactor = factor; }
	VXMISC::CRGBA getAmbient() const { return _Ambient; }
	VXMISC::CRGBA getDiffuse() const { return _Diffuse; }
	const VXMISC::CVector& getLightDir() const { return _LightDir; }
	float getBumpFactor() const { return _BumpFactor; }
	void enableSharing(bool enabled = true) { _DisableSharing = !enabled; }

	void release() override;
	bool supportSharing() const override;
	std::string getShareName() const override;
	void doGenerate(bool async = false) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureEmboss)

private:
	VXMISC::CSmartPtr<ITexture> _HeightMap;
	VXMISC::CRGBA _Ambient;
	VXMISC::CRGBA _Diffuse;
	VXMISC::CVector _LightDir;
	bool _DisableSharing;
	float _BumpFactor;
};

} // namespace VX3D

#endif
