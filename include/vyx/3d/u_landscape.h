// The public landscape: tile banks, zones streamed around a position, and the landscape's
// tessellation, lighting, vegetation and shadow settings.
#ifndef VX3D_U_LANDSCAPE_H
#define VX3D_U_LANDSCAPE_H

#include <string>
#include <vector>

#include "vyx/3d/u_material.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IProgressCallback;
}

namespace VX3D
{

class CHeightMap;
class CZone;
class ITileCallback;

class ULandscape
{
public:
	virtual ~ULandscape() {}

	virtual void setZoneDirectory(const std::string& zoneDir) = 0;
	// Only while no zone is loaded.
	virtual void loadTileBanks(const std::string& tileBankFile, const std::string& farBankFile) = 0;
	virtual void flushTiles(VXMISC::IProgressCallback& progress) = 0;
	// "dir/name.ext" becomes "dir/name" + suffix + ".ext".
	virtual void appendTileFileSuffix(const char* suffix) = 0;
	virtual void appendVegetableDescSuffix(const char* suffix) = 0;

	// Loads every zone around the position before returning.
	virtual void loadAllZonesAround(const VXMISC::CVector& pos, float radius, std::vector<std::string>& zonesAdded) = 0;
	virtual void loadAllZonesAround(const VXMISC::CVector& pos, float radius) = 0;
	// At most one zone added or removed per call; the names are the zone names without extension.
	virtual void refreshZonesAround(const VXMISC::CVector& pos, float radius, std::string& zoneAdded,
	                                std::string& zoneRemoved,
	                                const std::vector<VXMISC::uint16>* validZoneIds = nullptr) = 0;
	virtual void refreshZonesAround(const VXMISC::CVector& pos, float radius) = 0;
	virtual void loadAndRemoveAllZonesAround(const VXMISC::CVector& pos, float radius,
	                                         std::vector<std::string>& zonesAdded,
	                                         std::vector<std::string>& zonesRemoved,
	                                         VXMISC::IProgressCallback& progress,
	                                         const std::vector<VXMISC::uint16>* validZoneIds = nullptr) = 0;
	// In increasing zone id order.
	virtual void getLoadedZoneNames(std::vector<std::string>& zoneLoaded) const = 0;
	virtual void refreshAllTiles() = 0;
	virtual void removeAllZones() = 0;

	virtual void setupStaticLight(const VXMISC::CRGBA& diffuse, const VXMISC::CRGBA& ambient, float multiply) = 0;
	virtual void setDynamicLightDiffuse(VXMISC::CRGBA diffuse) = 0;
	virtual VXMISC::CRGBA getDynamicLightDiffuse() const = 0;
	virtual void setLightingUpdateFrequency(float freq) = 0;
	virtual void updateLightingAll() = 0;
	virtual void enableAdditiveTiles(bool enable) = 0;
	virtual bool isAdditiveTilesEnabled() const = 0;

	virtual void setThreshold(float thre) = 0;
	virtual float getThreshold() const = 0;
	virtual void setTileNear(float tileNear) = 0;
	virtual float getTileNear() const = 0;
	virtual void setTileMaxSubdivision(VXMISC::uint32 tileDiv) = 0;
	virtual VXMISC::uint32 getTileMaxSubdivision() = 0;
	// For zones whose loading starts afterwards.
	virtual void setTileColor(bool mono, float factor) = 0;
	// With the ".zonel" extension.
	virtual std::string zoneNameAt(const VXMISC::CVector& pos) = 0;

	virtual void show() = 0;
	virtual void hide() = 0;
	virtual void useCameraAsRefineCenter(bool use) = 0;
	virtual bool isCameraRefineCenter() const = 0;
	virtual void setUserRefineCenter(const VXMISC::CVector& refineCenter) = 0;
	virtual const VXMISC::CVector& getUserRefineCenter() const = 0;

	virtual VXMISC::CVector getHeightFieldOffset(float x, float y) const = 0;
	virtual void setHeightMap(const CHeightMap& heightMap) = 0;

	virtual void enableVegetation(bool enable) = 0;
	virtual void loadVegetableTexture(const std::string& textureFileName) = 0;
	virtual void setupVegetableLighting(const VXMISC::CRGBA& ambient, const VXMISC::CRGBA& diffuse,
	                                    const VXMISC::CVector& directionalLight) = 0;
	virtual void setVegetableWind(const VXMISC::CVector& windDir, float windFreq, float windPower,
	                              float windBendMin) = 0;
	virtual void setVegetableLightingFrequency(float freq) = 0;
	virtual void setVegetableDensityFactor(float density) = 0;
	virtual float getVegetableDensityFactor() const = 0;
	virtual void setVegetableDynamicLightColor(VXMISC::CRGBA color) = 0;
	virtual VXMISC::CRGBA getVegetableDynamicLightColor() const = 0;

	virtual void enableReceiveShadowMap(bool state) = 0;
	virtual bool canReceiveShadowMap() const = 0;

	virtual void addTileCallback(ITileCallback* cb) = 0;
	virtual void removeTileCallback(ITileCallback* cb) = 0;
	virtual bool isTileCallback(ITileCallback* cb) const = 0;

	virtual void setZFunc(UMaterial::ZFunc val) = 0;
	// Null when the zone is not loaded.
	virtual const CZone* getZone(VXMISC::sint32 zoneId) const = 0;
	// The part of the segment before it meets the landscape, 1 when it does not.
	virtual float getSegmentCollision(const VXMISC::CVector& start, const VXMISC::CVector& end) = 0;
};

} // namespace VX3D

#endif
