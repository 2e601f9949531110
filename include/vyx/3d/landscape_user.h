// The public landscape over the engine's: zones streamed around a position by the zone manager
// and applied on the caller's thread, tile banks, and the landscape's settings.
#ifndef VX3D_LANDSCAPE_USER_H
#define VX3D_LANDSCAPE_USER_H

#include <memory>

#include "vyx/3d/landscape.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/u_landscape.h"
#include "vyx/3d/zone_manager.h"

namespace VX3D
{

// Puts the ULandscape interface over a landscape model that lives in a scene. Two parts share the
// work: the zone manager deals with which zones to load or drop around a position, and the model
// holds the CLandscape that receives the loaded zones and takes part in the scene's traversals. A
// zone goes from the manager through addLoadedZone into the landscape, and the loaded object is
// deleted after that. The scene has to be alive both when this object is made and when it is
// destroyed, because the model is created and deleted through it.
class CScene;

class CLandscapeUser : public ULandscape
{
public:
	explicit CLandscapeUser(CScene* scene);
	// Drains the zones still loading first.
	~CLandscapeUser() override;

	void setZoneDirectory(const std::string& zoneDir) override;
	void loadTileBanks(const std::string& tileBankFile, const std::string& farBankFile) override;
	void flushTiles(VXMISC::IProgressCallback& progress) override;
	void appendTileFileSuffix(const char* suffix) override;
	void appendVegetableDescSuffix(const char* suffix) override;
	void loadAllZonesAround(const VXMISC::CVector& pos, float radius, std::vector<std::string>& zonesAdded) override;
	void loadAllZonesAround(const VXMISC::CVector& pos, float radius) override;
	// Each output is a single string, so one call can report at most one zone added and one
	// removed; loadAndRemoveAllZonesAround fills vectors instead. The default argument is picked
	// from the static type of the caller's pointer, so keep it equal to the one in ULandscape.
	void refreshZonesAround(const VXMISC::CVector& pos, float radius, std::string& zoneAdded, std::string& zoneRemoved,
	                        const std::vector<VXMISC::uint16>* validZoneIds = nullptr) override;
	void refreshZonesAround(const VXMISC::CVector& pos, float radius) override;
	void loadAndRemoveAllZonesAround(const VXMISC::CVector& pos, float radius, std::vector<std::string>& zonesAdded,
	                                 std::vector<std::string>& zonesRemoved, VXMISC::IProgressCallback& progress,
	                                 const std::vector<VXMISC::uint16>* validZoneIds = nullptr) override;
	void getLoadedZoneNames(std::vector<std::string>& zoneLoaded) const override;
	void refreshAllTiles() override;
	void removeAllZones() override;
	void setupStaticLight(const VXMISC::CRGBA& diffuse, const VXMISC::CRGBA& ambient, float multiply) override;
	void setDynamicLightDiffuse(VXMISC::CRGBA diffuse) override;
	VXMISC::CRGBA getDynamicLightDiffuse() const override;
	void setLightingUpdateFrequency(float freq) override;
	void updateLightingAll() override;
	void enableAdditiveTiles(bool enable) override;
	bool isAdditiveTilesEnabled() const override;
	void setThreshold(float thre) override;
	float getThreshold() const override;
	void setTileNear(float tileNear) override;
	float getTileNear() const override;
	void setTileMaxSubdivision(VXMISC::uint32 tileDiv) override;
	VXMISC::uint32 getTileMaxSubdivision() override;
	void setTileColor(bool mono, float factor) override;
	std::string zoneNameAt(const VXMISC::CVector& pos) override;
	// isShown tests only against Hide, so a model in any other visibility state counts as shown.
	void show() override;
	void hide() override;
	// The model keeps this flag, true by default, apart from the user's centre, in
	// RefineCenterAuto and RefineCenterUser.
	void useCameraAsRefineCenter(bool use) override;
	bool isCameraRefineCenter() const override;
	void setUserRefineCenter(const VXMISC::CVector& refineCenter) override;
	const VXMISC::CVector& getUserRefineCenter() const override;
	VXMISC::CVector getHeightFieldOffset(float x, float y) const override;
	void setHeightMap(const CHeightMap& heightMap) override;
	void enableVegetation(bool enable) override;
	void loadVegetableTexture(const std::string& textureFileName) override;
	void setupVegetableLighting(const VXMISC::CRGBA& ambient, const VXMISC::CRGBA& diffuse,
	                            const VXMISC::CVector& directionalLight) override;
	void setVegetableWind(const VXMISC::CVector& windDir, float windFreq, float windPower, float windBendMin) override;
	void setVegetableLightingFrequency(float freq) override;
	void setVegetableDensityFactor(float density) override;
	float getVegetableDensityFactor() const override;
	void setVegetableDynamicLightColor(VXMISC::CRGBA color) override;
	VXMISC::CRGBA getVegetableDynamicLightColor() const override;
	void enableReceiveShadowMap(bool state) override;
	bool canReceiveShadowMap() const override;
	void addTileCallback(ITileCallback* cb) override;
	void removeTileCallback(ITileCallback* cb) override;
	bool isTileCallback(ITileCallback* cb) const override;
	void setZFunc(UMaterial::ZFunc val) override;
	const CZone* getZone(VXMISC::sint32 zoneId) const override;
	float getSegmentCollision(const VXMISC::CVector& start, const VXMISC::CVector& end) override;

	CScene* getScene() const { return _Scene; }
	// Refers to a member of the model, so the reference is valid only while the model exists.
	CLandscape& getLandscape() { return _Model->Landscape; }
	CZoneManager& getZoneManager() { return _ZoneManager; }
	CLandscapeModel* getLandscapeModel() const { return _Model; }
	bool isShown() const { return _Model->getVisibility() != CTransform::Hide; }

	// The file-name passes the tile bank applies to its bitmap names.
	// The part after the last backslash, else after the last slash.
	static std::string bareFileName(const std::string& name);
	// The first ".tga" becomes ".dds".
	static std::string ddsFileName(const std::string& name);
	// directory + base name + suffix + "." + extension.
	static std::string suffixedFileName(const std::string& name, const std::string& suffix);

private:
	// The grid coordinates of a position.
	static VXMISC::uint32 gridX(const VXMISC::CVector& pos) { return zoneGridCoordinate(pos.x); }
	// The y axis is negated, so the value handed to zoneGridCoordinate grows as y falls: position
	// (200, -480) passes 200 for x and 480 for y.
	static VXMISC::uint32 gridY(const VXMISC::CVector& pos) { return zoneGridCoordinate(-pos.y); }
	// Adds a loaded zone to the landscape and deletes it.
	void addLoadedZone(CZone* zone);

	// A plain pointer that does not keep the scene alive; it is needed until the model has been
	// deleted.
	CScene* _Scene;
	// Created and deleted through the scene.
	CLandscapeModel* _Model;
	// Held by value, so it is destroyed only after the destructor's body has run, which lets that
	// body still drain it.
	CZoneManager _ZoneManager;
};

} // namespace VX3D

#endif
