// CPatchRdrPass: a landscape render pass (a far texture, a tile texture or a near lightmap
// texture) with the per-frame lists of the patches and tiles drawn through it. CRdrTileEntry:
// the link of one tile into one of those lists.
#ifndef VX3D_PATCH_RDR_PASS_H
#define VX3D_PATCH_RDR_PASS_H

#include "vyx/3d/texture.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

#include <vector>

namespace VX3D
{

class CPatch;
class CPatchRdrPass;
class CTileMaterial;

class CRdrTileEntry
{
public:
	// Null when the tile has nothing to draw in this pass.
	CPatchRdrPass* PatchRdrPass = nullptr;
	CTileMaterial* TileMaterial = nullptr;
	CRdrTileEntry* Next = nullptr;
};

class CPatchRdrPass : public VXMISC::CRefCount
{
public:
	enum
	{
		NumTilePasses = 5
	};

	CPatchRdrPass() = default;
	// A copy starts with its own count and takes a reference on each texture.
	CPatchRdrPass(const CPatchRdrPass& o)
	    : VXMISC::CRefCount(), RefCount(o.RefCount), TextureDiffuse(o.TextureDiffuse), TextureAlpha(o.TextureAlpha),
	      _NumRenderedFaces(o._NumRenderedFaces), _Far{o._Far[0], o._Far[1]}
	{
		for (int i = 0; i < NumTilePasses; ++i)
			_TileListRoot[i] = o._TileListRoot[i];
	}
	CPatchRdrPass& operator=(const CPatchRdrPass&) = delete;

	// Loaded tiles whose diffuse or additive pass this is.
	VXMISC::sint32 RefCount = 0;
	VXMISC::CSmartPtr<ITexture> TextureDiffuse;
	VXMISC::CSmartPtr<ITexture> TextureAlpha;

	// What a far level draws through the pass: the face vectors of its patches, a patch's added at
	// once, last first, so that the list walked from its end gives the patches last first, each from
	// its master block on; the patches, and the most faces they draw.
	struct CFarFaces
	{
		std::vector<const VXMISC::uint32*> Vectors;
		VXMISC::uint32 Patches = 0;
		VXMISC::uint32 MaxFaces = 0;
	};

	void clearAllRenderList()
	{
		_NumRenderedFaces = 0;
		for (CFarFaces& f : _Far)
		{
			f.Vectors.clear();
			f.Patches = f.MaxFaces = 0;
		}
		for (CRdrTileEntry*& e : _TileListRoot)
			e = nullptr;
	}
	VXMISC::uint32 getMaxRenderedFaces() const { return _NumRenderedFaces; }
	void addRenderedFaces(VXMISC::uint32 n) { _NumRenderedFaces += n; }

	// Far level 0 or 1.
	const CFarFaces& getRdrFarFaces(VXMISC::uint far) const { return _Far[far & 1]; }
	CFarFaces& rdrFarFaces(VXMISC::uint far) { return _Far[far & 1]; }
	// The tile lists are built by pushing at their heads.
	CRdrTileEntry* getRdrTileRoot(VXMISC::uint pass) const { return _TileListRoot[pass]; }
	void appendRdrTile(VXMISC::uint pass, CRdrTileEntry* entry)
	{
		entry->Next = _TileListRoot[pass];
		_TileListRoot[pass] = entry;
	}

private:
	VXMISC::uint32 _NumRenderedFaces = 0;
	CFarFaces _Far[2];
	CRdrTileEntry* _TileListRoot[NumTilePasses] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

} // namespace VX3D

#endif
