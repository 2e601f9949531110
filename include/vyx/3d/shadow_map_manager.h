// The dynamic shadows of a scene: the frame's casters and receivers, the choice of the maps to
// regenerate, their generation into tiles of a render target, the projection onto receivers and
// the pool of shadow textures.
#ifndef VX3D_SHADOW_MAP_MANAGER_H
#define VX3D_SHADOW_MAP_MANAGER_H

#include <map>
#include <vector>

#include "vyx/3d/material.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CTransform;
class CScene;
class IDriver;

class CShadowMapManager
{
public:
	CShadowMapManager();
	~CShadowMapManager();
	CShadowMapManager(const CShadowMapManager&) = delete;
	CShadowMapManager& operator=(const CShadowMapManager&) = delete;

	void setReceiverGridSize(VXMISC::uint32 cellCount, float cellSize);
	// A caster seen this frame.
	void addCaster(CTransform* model) { _Casters.push_back(model); }
	// A receiver of this frame, over its receiver box.
	void addReceiver(CTransform* model);
	// At most 8 casters of the frame whose maps are regenerated, best first; marks them.
	void selectCastersToGenerate(CScene* scene);
	void generateShadowMaps(CScene* scene);
	void renderProject(CScene* scene);
	void clearFrameLists();
	void clearGenerateList();

	// The texture pool.
	ITexture* allocateTexture(VXMISC::uint32 textSize);
	void releaseTexture(ITexture* text);
	void trimFreeTextures(CScene* scene);

	void computeShadowLighting(CScene* scene, CTransform* caster, VXMISC::CRGBA& ambient, VXMISC::CRGBA& diffuse);
	// The shadow colour of a caster from its ambient and diffuse light and its map's final fade.
	static VXMISC::CRGBA computeShadowColor(VXMISC::CRGBA ambient, VXMISC::CRGBA diffuse, float finalFade);
	void computeLightDirection(CScene* scene, CTransform* caster, VXMISC::CVector& lightDir);

	const std::vector<CTransform*>& getCasters() const { return _Casters; }
	const std::vector<CTransform*>& getCastersToGenerate() const { return _CastersToGenerate; }
	CQuadGrid<CTransform*>& getReceiverGrid() { return _ReceiverGrid; }
	bool getSmoothCasters() const { return _SmoothCasters; }
	void setSmoothCasters(bool on) { _SmoothCasters = on; }
	ITexture* getBlurTexture(VXMISC::uint i) const { return _BlurTextures[i & 1]; }
	VXMISC::uint32 getBlurTextureWidth() const { return _BlurTextureWidth; }
	VXMISC::uint32 getBlurTextureHeight() const { return _BlurTextureHeight; }
	ITexture* getFadeTexture() const { return _FadeTexture; }
	CMaterial& getProjectMaterial() { return _ProjectMaterial; }
	CMaterial& getCopyMaterial() { return _CopyMaterial; }
	CMaterial& getBlurMaterial(VXMISC::uint i) { return _BlurMaterials[i & 1]; }
	CMaterial& getFillMaterial() { return _FillMaterial; }
	// What casters draw their silhouettes with.
	CMaterial& getCasterShadowMaterial() { return _CasterShadowMaterial; }
	CVertexBuffer& getFillQuads() { return _FillQuads; }
	CVertexBuffer& getBlurQuads() { return _BlurQuads; }
	CVertexBuffer& getCopyQuads() { return _CopyQuads; }
	const CShadowTexMatrices& getTexMatrices() const { return _TexMatrices; }
	size_t getNumPoolTextures() const { return _ShadowTextureMap.size(); }
	size_t getNumFreeTextures() const { return _FreeTextures.size(); }
	ITexture* getFreeTexture(size_t i) const { return _FreeTextures[i]->first; }
	CTextureGroup* getTextureGroup() const { return _TextureGroup; }

	// The steps of the generation pass.
	void resizeBlurTextures(IDriver* drv, VXMISC::uint32 width, VXMISC::uint32 height);
	void drawBlackBorders(IDriver* drv, VXMISC::uint32 numPassText, VXMISC::uint32 numTextW, VXMISC::uint32 numTextH,
	                      VXMISC::uint32 baseTextureSize);
	void blurMaps(IDriver* drv, VXMISC::uint32 numPassText, VXMISC::uint32 numTextW, VXMISC::uint32 numTextH,
	              VXMISC::uint32 baseTextureSize, VXMISC::uint32 source);

private:
	typedef std::map<ITexture*, VXMISC::CSmartPtr<ITexture>> TShadowTextureMap;
	typedef TShadowTextureMap::iterator ItShadowTextureMap;

	void setBorderQuad(VXMISC::uint32 id, VXMISC::sint32 x, VXMISC::sint32 y, VXMISC::sint32 w, VXMISC::sint32 h);
	void setBlurQuad(VXMISC::uint32 id, VXMISC::sint32 x, VXMISC::sint32 y, VXMISC::sint32 w, VXMISC::sint32 h);
	// A render-target texture of the pool's kind, in the manager's group.
	ITexture* newShadowTexture(VXMISC::uint32 width, VXMISC::uint32 height);

	std::vector<CTransform*> _Casters;
	std::vector<CTransform*> _CastersToGenerate;
	CQuadGrid<CTransform*> _ReceiverGrid;
	bool _SmoothCasters = true;
	CVertexBuffer _FillQuads;
	CMaterial _FillMaterial;
	VXMISC::CSmartPtr<ITexture> _BlurTextures[2];
	VXMISC::uint32 _BlurTextureWidth = 0;
	VXMISC::uint32 _BlurTextureHeight = 0;
	float _BlurTextureOOW = 0.f;
	float _BlurTextureOOH = 0.f;
	float _BlurTextureD05W = 0.f;
	float _BlurTextureD05H = 0.f;
	CMaterial _BlurMaterials[2];
	CVertexBuffer _BlurQuads;
	CVertexBuffer _CopyQuads;
	CMaterial _CopyMaterial;
	CMaterial _ProjectMaterial;
	CMaterial _CasterShadowMaterial;
	VXMISC::CSmartPtr<ITexture> _FadeTexture;
	CShadowTexMatrices _TexMatrices;
	TShadowTextureMap _ShadowTextureMap;
	std::vector<ItShadowTextureMap> _FreeTextures;
	VXMISC::CSmartPtr<CTextureGroup> _TextureGroup;
};

} // namespace VX3D

#endif
