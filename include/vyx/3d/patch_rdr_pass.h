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
	      _NumRenderedFaces(o._NumRenderedFaces), _Far0Patches(o._Far0Patches), _Far1Patches(o._Far1Patches)
	{
		for (int i = 0; i < NumTilePasses; ++i)
			_TileListRoot[i] = o._TileListRoot[i];
	}
	CPatchRdrPass& operator=(const CPatchRdrPass&) = delete;

	// Loaded tiles whose diffuse or additive pass this is.
	VXMISC::sint32 RefCount = 0;
	VXMISC::CSmartPtr<ITexture> TextureDiffuse;
	VXMISC::CSmartPtr<ITexture> TextureAlpha;

	void clearAllRenderList()
	{
		_NumRenderedFaces = 0;
		_Far0Patches.clear();
		_Far1Patches.clear();
		for (CRdrTileEntry*& e : _TileListRoot)
			e = nullptr;
	}
	VXMISC::uint32 getMaxRenderedFaces() const { return _NumRenderedFaces; }
	void addRenderedFaces(VXMISC::uint32 n) { _NumRenderedFaces += n; }

	// The patches of each far level in the order they were added; they are drawn last first.
	const std::vector<CPatch*>& getRdrPatchesFar0() const { return _Far0Patches; }
	const std::vector<CPatch*>& getRdrPatchesFar1() const { return _Far1Patches; }
	void appendRdrPatchFar0(CPatch* p) { _Far0Patches.push_back(p); }
	void appendRdrPatchFar1(CPatch* p) { _Far1Patches.push_back(p); }
	// The tile lists are built by pushing at their heads.
	CRdrTileEntry* getRdrTileRoot(VXMISC::uint pass) const { return _TileListRoot[pass]; }
	void appendRdrTile(VXMISC::uint pass, CRdrTileEntry* entry)
	{
		entry->Next = _TileListRoot[pass];
		_TileListRoot[pass] = entry;
	}

private:
	VXMISC::uint32 _NumRenderedFaces = 0;
	std::vector<CPatch*> _Far0Patches;
	std::vector<CPatch*> _Far1Patches;
	CRdrTileEntry* _TileListRoot[NumTilePasses] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

} // namespace VX3D

#endif
