// Same-size textures stacked vertically in one bitmap, with the texture-coordinate corners of
// each sub-texture.
#ifndef VX3D_TEXTURE_GROUPED_H
#define VX3D_TEXTURE_GROUPED_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "vyx/3d/texture.h"
#include "vyx/misc/uv.h"

namespace VX3D
{

class CTextureGrouped : public ITexture
{
public:
	// The four corners of one sub-texture.
	struct TFourUV
	{
		VXMISC::CUV uv0, uv1, uv2, uv3;
	};

	// Height of one sub-texture by share name (entries are never removed). The background loader
	// and the render thread both change it: under GroupHeightMapMutex.
	static std::map<std::string, uint32> GroupHeightMap;
	static std::mutex GroupHeightMapMutex;
	// The largest side a grouped bitmap may take.
	static constexpr uint32 MaxGroupedSide = 32768;

	CTextureGrouped();
	CTextureGrouped(const CTextureGrouped& src);
	CTextureGrouped& operator=(const CTextureGrouped& src);

	// Groups the textures. With the compatibility test, textures that differ by size or format
	// are replaced, in the caller's array too, by placeholders.
	void setTextures(ITexture** textureTab, uint nbTex, bool checkTexturesCompatibility = true);
	void getTextures(VXMISC::CSmartPtr<ITexture>* textureTab) const;
	uint32 getNbTextures() const { return _NbTex; }
	const VXMISC::CUV& getDeltaUV() const { return _DeltaUV; }
	const TFourUV& getTexUV(uint index) const;
	void displayIncompatibleTextureWarning(ITexture** textureTab, uint nbTex);

	void release() override;
	bool supportSharing() const override;
	std::string getShareName() const override;
	void doGenerate(bool async = false) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureGrouped)

private:
	bool areValid(ITexture** textureTab, uint nbTex);
	// The corners after a read, from the height the group had when generated.
	void updateTexCoords();
	void computeTexCoords(uint32 subHeight);

	uint32 _NbTex;
	std::vector<VXMISC::CSmartPtr<ITexture>> _Textures;
	VXMISC::CUV _DeltaUV;
	std::vector<TFourUV> _TexUVs;
};

} // namespace VX3D

#endif
