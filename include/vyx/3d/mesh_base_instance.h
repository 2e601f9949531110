// CMeshBaseInstance, the scene model of every mesh shape: its own copies of the shape's
// materials, the animated materials and blend-shape factors the channel mixer drives, the
// lightmap factors, the texture set and the streamed (asynchronous) textures.
#ifndef VX_3D_MESH_BASE_INSTANCE_H
#define VX_3D_MESH_BASE_INSTANCE_H

#include <string>
#include <vector>

#include "vyx/3d/animated_material.h"
#include "vyx/3d/material.h"
#include "vyx/3d/transform_shape.h"

namespace VX3D
{

class CMeshBase;

// The streamed textures one material wants, one entry per stage.
struct CAsyncTextureBlock
{
	std::string TextureNames[IDRV_MAT_MAXTEXTURES];
	uint32 TextIds[IDRV_MAT_MAXTEXTURES] = {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff};
	bool IsTextureFile[IDRV_MAT_MAXTEXTURES] = {false, false, false, false};
};

class CMeshBaseInstance : public CTransformShape
{
public:
	enum TAnimValues
	{
		AnimatedMaterialOwnerBit = ITransformable::TransformValueCount,
		AnimValueLast
	};

	static void registerBasic();
	static CTransform* creator() { return new CMeshBaseInstance; }

	CMeshBaseInstance();
	~CMeshBaseInstance() override;

	std::vector<CMaterial> Materials;
	std::vector<CAsyncTextureBlock> AsyncTextures;

	ITrack* getDefaultTrack(uint32 valueId) override;
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;
	void updateWorldMatrixRecurs() override;
	void traverseAnimDetail() override;
	bool fastIntersect(const CVector& p0, const CVector& dir, float& dist2D, float& distZ, bool computeDist2D) override;

	uint32 getNumMaterial() const override { return uint32(Materials.size()); }
	const CMaterial* getMaterial(uint materialId) const override { return &Materials[materialId]; }
	CMaterial* getMaterial(uint materialId) override { return &Materials[materialId]; }
	const CMaterial* getShapeMaterial(uint materialId) const override { return &Materials[materialId]; }
	CMaterial* getShapeMaterial(uint materialId) override { return &Materials[materialId]; }

	// The MRM instances hand the three distances to their shape's distance curve.
	virtual void changeMRMDistanceSetup(float /* distanceFinest */, float /* distanceMiddle */,
	                                    float /* distanceCoarsest */)
	{
	}

	// The cull mode its faces are drawn with, of the driver's mode: turned when its world matrix
	// mirrors (a negative determinant turns the winding of its faces).
	uint32 drawnCullMode(uint32 driverMode) const;

	void initAnimatedLightIndex(const CScene& scene);
	void selectTextureSet(uint32 id);

	uint32 getNbLightMap() const;
	void getLightMapName(uint32 n, std::string& name) const;
	// The animated lights its lightmaps name, each once, with a factor the user sets (1 at first).
	uint32 getNbAnimatedLightmap() const;
	std::string getAnimatedLightmapName(uint32 n) const;
	// Nothing when no lightmap of the instance names that light.
	void setAnimatedLightmapFactor(const std::string& name, float factor);
	float getAnimatedLightmapFactor(const std::string& name) const;
	uint32 getNbBlendShape() const { return uint32(_AnimatedMorphFactors.size()); }
	void getBlendShapeName(uint32 n, std::string& name) const;
	void setBlendShapeFactor(const std::string& name, float factor);

	// Streamed textures.
	void enableAsyncTextureMode(bool enable);
	bool getAsyncTextureMode() const { return _AsyncTextureMode; }
	void startAsyncTextureLoading(const CVector& position);
	bool isAsyncTextureReady();
	void releaseCurrentAsyncTextures();
	sint32 getAsyncTextureId(uint32 materialId, uint32 stage) const;
	bool isAsyncTextureDirty() const { return _AsyncTextureDirty; }
	void setAsyncTextureDirty(bool flag) { _AsyncTextureDirty = flag; }
	float getAsyncTextureDistance() const { return _AsyncTextureDistance; }
	void setAsyncTextureDistance(float dist) { _AsyncTextureDistance = dist; }

	std::vector<CAnimatedMaterial> _AnimatedMaterials;
	std::vector<sint32> _AnimatedLightIndices;
	std::vector<CAnimatedMorph> _AnimatedMorphFactors;
	// Streamed textures asked by this instance and not loaded yet; the texture manager counts.
	sint32 _AsyncTextureToLoadRefCount = 0;
	float _WindTreePhase = 0.f;
	// The plain renderer adapted the materials to draw a wind tree without its program.
	bool _WindTreeFallbackDone = false;

protected:
	// The skeleton this instance skins to lets it go; called by the skinnable instances'
	// destructors while they are still themselves.
	void detachFromSkeleton();

private:
	friend class CMeshBase;

	CMeshBase* getMeshBase() const;
	void enableFastIntersect(bool on) { setSupportFastIntersect(on); }

	// The animated lightmaps, listed from the shape on first use.
	void listAnimatedLightmaps() const;
	struct CAnimatedLightmapFactor
	{
		std::string Name;
		float Factor = 1.f;
	};
	mutable std::vector<CAnimatedLightmapFactor> _AnimatedLightmaps;
	mutable bool _AnimatedLightmapsListed = false;

	bool _AsyncTextureDirty = false;
	bool _AsyncTextureMode = false;
	bool _AsyncTextureReady = true;
	std::vector<CAsyncTextureBlock> _CurrentAsyncTextures;
	float _AsyncTextureDistance = 0.f;
};

} // namespace VX3D

#endif
