// The lens-flare shape: up to ten flares along the line from the light to the screen centre,
// with their textures, sizes and positions, a dazzle, and the rules of their fading.
#ifndef VX3D_FLARE_SHAPE_H
#define VX3D_FLARE_SHAPE_H

#include <string>

#include "vyx/3d/shape.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/track.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

class CMesh;
class CShapeBank;

class CFlareShape : public IShape
{
public:
	static constexpr uint MaxFlareNum = 10;

	CFlareShape();

	// The texture's wrap modes become clamp.
	void setTexture(uint index, ITexture* texture);
	ITexture* getTexture(uint index) const;
	void setSize(uint index, float size);
	float getSize(uint index) const;
	// Where the flare sits along the line, 0 at the light.
	void setRelativePos(uint index, float pos);
	float getRelativePos(uint index) const;

	void setColor(VXMISC::CRGBA color) { _Color = color; }
	VXMISC::CRGBA getColor() const { return _Color; }
	void setPersistence(float persistence) { _Persistence = persistence; }
	float getPersistence() const { return _Persistence; }
	void setFlareSpacing(float spacing) { _Spacing = spacing; }
	float getFlareSpacing() const { return _Spacing; }
	void setAttenuable(bool on = true) { _Attenuable = on; }
	bool getAttenuable() const { return _Attenuable; }
	void setAttenuationRange(float range) { _AttenuationRange = range; }
	float getAttenuationRange() const { return _AttenuationRange; }
	void setFirstFlareKeepSize(bool on = true) { _FirstFlareKeepSize = on; }
	bool getFirstFlareKeepSize() const { return _FirstFlareKeepSize; }
	void enableDazzle(bool on = true) { _DazzleActivated = on; }
	bool hasDazzle() const { return _DazzleActivated; }
	void setDazzleColor(VXMISC::CRGBA color) { _DazzleColor = color; }
	VXMISC::CRGBA getDazzleColor() const { return _DazzleColor; }
	void setDazzleAttenuationRange(float range) { _DazzleAttenuationRange = range; }
	float getDazzleAttenuationRange() const { return _DazzleAttenuationRange; }
	// Without a limit the flare shows at any distance.
	void setNoDistanceLimit(bool on = true) { _NoDistanceLimit = on; }
	bool getNoDistanceLimit() const { return _NoDistanceLimit; }
	void setMaxViewDist(float dist) { _MaxViewDist = dist; }
	float getMaxViewDist() const { return _MaxViewDist; }
	void setMaxViewDistRatio(float ratio) { _MaxViewDistRatio = ratio; }
	float getMaxViewDistRatio() const { return _MaxViewDistRatio; }
	void setLookAtMode(bool on = true) { _LookAtMode = on; }
	bool getLookAtMode() const { return _LookAtMode; }
	void setScaleWhenDisappear(bool on = true) { _ScaleWhenDisappear = on; }
	bool getScaleWhenDisappear() const { return _ScaleWhenDisappear; }
	void setSizeDisappear(float size) { _SizeDisappear = size; }
	float getSizeDisappear() const { return _SizeDisappear; }
	void setAngleDisappear(float angle) { _AngleDisappear = angle; }
	float getAngleDisappear() const { return _AngleDisappear; }
	// Another name drops the mesh loaded for the old one.
	void setOcclusionTestMeshName(const std::string& name);
	const std::string& getOcclusionTestMeshName() const { return _OcclusionTestMeshName; }
	void setOcclusionTestMeshInheritScaleRot(bool on) { _OcclusionTestMeshInheritScaleRot = on; }
	bool getOcclusionTestMeshInheritScaleRot() const { return _OcclusionTestMeshInheritScaleRot; }
	// The mesh of that name, loaded through the bank once; null without one, or when it is
	// missing or not a mesh (then never asked again).
	CMesh* getOcclusionTestMesh(CShapeBank& bank);
	bool hasOcclusionTestMeshFailed() const { return _OcclusionTestMeshFailed; }

	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }

	CTransformShape* createInstance(CScene& scene) override;
	// Flare 0's size is the margin the light may lie outside the view.
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	// The model draws itself.
	void render(IDriver* /* drv */, CTransformShape* /* trans */, bool /* opaquePass */) override {}
	void flushTextures(IDriver& driver, uint selectedTexture) override;
	void getAABBox(VXMISC::CAABBox& bbox) const override;
	float getNumTriangles(float distance) override;
	// Version 5.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CFlareShape)

private:
	VXMISC::CSmartPtr<ITexture> _Tex[MaxFlareNum];
	float _Size[MaxFlareNum];
	float _Pos[MaxFlareNum];
	VXMISC::CRGBA _Color{255, 255, 255, 255};
	float _Persistence = 1.f;
	float _Spacing = 1.f;
	bool _Attenuable = false;
	float _AttenuationRange = 1.f;
	bool _FirstFlareKeepSize = false;
	bool _DazzleActivated = false;
	bool _NoDistanceLimit = false;
	VXMISC::CRGBA _DazzleColor{0, 0, 0, 255};
	float _DazzleAttenuationRange = 0.f;
	float _MaxViewDist = 1000.f;
	float _MaxViewDistRatio = 0.9f;
	bool _LookAtMode = true;
	bool _ScaleWhenDisappear = false;
	float _SizeDisappear = 0.f;
	float _AngleDisappear = 0.f;
	std::string _OcclusionTestMeshName;
	bool _OcclusionTestMeshInheritScaleRot = false;
	VXMISC::CSmartPtr<CMesh> _OcclusionTestMesh;
	bool _OcclusionTestMeshFailed = false;
	CTrackDefaultVector _DefaultPos;
};

} // namespace VX3D

#endif
