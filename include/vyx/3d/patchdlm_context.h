// Dynamic lighting of landscape patches: CPatchDLMPointLight, a scene point light compiled for
// the landscape once per frame, and CPatchDLMContext, a patch's small lightmap of one texel per
// tile corner with its slot in the landscape's CTextureDLM.
#ifndef VX3D_PATCHDLM_CONTEXT_H
#define VX3D_PATCHDLM_CONTEXT_H

#include <cstddef>
#include <vector>

#include "vyx/3d/tess_list.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CPatch;
class CPointLight;
class CTextureDLM;

class CPatchDLMPointLight
{
public:
	// 0..255: (light diffuse x (material + 1)) >> 8.
	float ColorR = 0.f, ColorG = 0.f, ColorB = 0.f;
	bool IsSpot = false;
	VXMISC::CVector Position;
	VXMISC::CVector Direction;
	// -1 and -2 for a point light.
	float CosInner = -1.f, CosOuter = -2.f;
	float CosScale = 1.f;
	float AttEnd = 0.f, AttBegin = 0.f;
	float AttScale = 0.f;
	// Encloses the lit volume; the box is its cube.
	VXMISC::CBSphere BSphere;
	VXMISC::CAABBox BBox;

	// maxAttEnd > 0 bounds the reach of the light; an end of 0 (no falloff) reaches it.
	void compile(const CPointLight& pl, VXMISC::CRGBA landDiffMat, float maxAttEnd);
};

class CPatchDLMContext : public CTessListNode
{
public:
	VXMISC::uint32 TexX = 0, TexY = 0;
	// OrderS + 1 and OrderT + 1.
	VXMISC::uint32 Width = 0, Height = 0;
	// Patch UV into the texture: u = UBias + UScale x s.
	float UScale = 0.f, VScale = 0.f, UBias = 0.f, VBias = 0.f;
	// The slot's rectangle in 1/255 of the texture.
	VXMISC::uint8 UMin8 = 0, UMax8 = 0, VMin8 = 0, VMax8 = 0;
	VXMISC::uint32 LightCountLastFrame = 0;
	VXMISC::uint32 LightCountThisFrame = 0;

	CPatchDLMContext() = default;
	~CPatchDLMContext();
	CPatchDLMContext(const CPatchDLMContext&) = delete;
	CPatchDLMContext& operator=(const CPatchDLMContext&) = delete;

	// Links the context in ctxList and takes a slot in the texture; without a free slot every
	// vertex maps to the texture's last texel, which is black.
	bool generate(CPatch* patch, CTextureDLM* textureDLM, CTessList<CPatchDLMContext>* ctxList);
	void clearLightMap();
	void addPointLightInfluence(const CPatchDLMPointLight& pl);
	// Mode 0: modulated by the tile colours, 1: by the far colours, 2: by the constant colour,
	// other: the lightmap as it is. A lightmap that stays black is written once.
	void copyToTexture(VXMISC::uint mode, VXMISC::CRGBA constantColor = VXMISC::CRGBA(255, 255, 255, 255));
	size_t getMemoryUsage() const;

	CPatch* getPatch() const { return _Patch; }
	CTextureDLM* getTextureDLM() const { return _TextureDLM; }
	bool isSrcAllBlack() const { return _SrcAllBlack; }
	bool isDstAllBlack() const { return _DstAllBlack; }

	struct CVertex
	{
		VXMISC::CVector Pos;
		VXMISC::CVector Normal;
	};
	struct CCluster
	{
		VXMISC::CBSphere BSphere;
		// Clusters below this one; 0 for a leaf.
		VXMISC::uint32 SkipCount = 0;
		// A leaf's place in 2 x 2 tiles.
		VXMISC::uint16 X = 0, Y = 0;
	};
	// The patch's surface and its clusters, built at the first light that reaches the context:
	// most contexts never see one.
	const std::vector<CCluster>& getClusters() const
	{
		buildGeometry();
		return _Clusters;
	}
	const std::vector<CVertex>& getVertices() const
	{
		buildGeometry();
		return _Vertices;
	}
	const std::vector<VXMISC::CRGBA>& getLightMap() const { return _LightMap; }
	// The far tiles' colours by the tile colours, made at the first light copied to a far patch:
	// most contexts never see one.
	const std::vector<VXMISC::CRGBA>& getFarColors() const
	{
		if (_FarColors.empty())
			computeFarColors();
		return _FarColors;
	}

private:
	void buildGeometry() const;
	void buildClusters() const;
	void computeFarColors() const;

	CPatch* _Patch = nullptr;
	CTextureDLM* _TextureDLM = nullptr;
	CTessList<CPatchDLMContext>* _ContextList = nullptr;
	mutable std::vector<CVertex> _Vertices;
	std::vector<VXMISC::CRGBA> _LightMap;
	mutable std::vector<CCluster> _Clusters;
	mutable bool _GeometryBuilt = false;
	bool _SrcAllBlack = false;
	bool _DstAllBlack = false;
	mutable std::vector<VXMISC::CRGBA> _FarColors;
};

} // namespace VX3D

#endif
