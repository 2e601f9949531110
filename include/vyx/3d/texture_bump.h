// A bump map of signed texel offsets derived from a height map.
#ifndef VX3D_TEXTURE_BUMP_H
#define VX3D_TEXTURE_BUMP_H

#include <map>
#include <mutex>
#include <string>

#include "vyx/3d/height_map_texture.h"

namespace VX3D
{

class CTextureBump : public IHeightMapTexture
{
public:
	struct CNormalizationInfo
	{
		uint32 RefCount = 0;
		float Factor = 1.f;
	};
	// Normalisation factors by share name, held while bump maps use them. The background loader
	// and the render thread both change it: under NormalizationMapMutex.
	static std::map<std::string, CNormalizationInfo> NormalizationMap;
	static std::mutex NormalizationMapMutex;

	CTextureBump();
	~CTextureBump() override;
	CTextureBump(const CTextureBump&) = delete;
	CTextureBump& operator=(const CTextureBump&) = delete;

	void forceNormalize(bool force = true) { _ForceNormalize = force; }
	bool isNormalizationForced() const { return _ForceNormalize; }

	// Its filters cannot change.
	void setFilterMode(TMagFilter magf, TMinFilter minf) override;
	std::string getShareName() const override;
	bool isBumpMap() const override { return true; }
	void doGenerate(bool async = false) override;
	// The factor that scales the offsets back to the height map's differences.
	virtual float getNormalizationFactor();
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CTextureBump)

private:
	void dropNormalizationEntry();
	// The same, NormalizationMapMutex held.
	void dropNormalizationEntryLocked();
	// NormalizationMapMutex held.
	void useNormalizationEntry(std::map<std::string, CNormalizationInfo>::iterator it);

	float* _NormalizationFactor;
	bool _ForceNormalize;
	// Where the factor lives: the map entry of this key, or the texture itself when it does not share.
	std::string _NormalizationKey;
	bool _FactorInMap;
	float _OwnFactor;
};

} // namespace VX3D

#endif
