// CTextureFar: an atlas of 512 x 512 pixels into which the far pictures of patches are packed,
// one rectangle per (patch, far level), painted from the far tile bank and the patch lighting
// when the driver asks for the pixels. The landscape keeps its far textures in a ring through
// which it spreads their re-lighting over the frames.
#ifndef VX3D_TEXTURE_FAR_H
#define VX3D_TEXTURE_FAR_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vyx/3d/texture.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

class CPatch;
class CTileFarBank;

constexpr VXMISC::uint VX_FAR_TEXTURE_EDGE_SIZE = 512;
// Longest rectangle edge; long edges 64 down to 2; long over short edge 1, 2, 4 or 8.
constexpr VXMISC::uint VX_MAX_FAR_PATCH_EDGE = 64;
constexpr VXMISC::uint VX_NUM_FAR_PATCH_EDGE_LEVEL = 6;
constexpr VXMISC::uint VX_NUM_FAR_RECTANGLE_RATIO = 4;

// The lightmap of a whole patch at far resolution: corner grids of Width x Height values
// expanded to (Width - 1) x MulFactor by (Height - 1) x MulFactor colours, lit by the lumels.
struct CExpandLightmapParams
{
	VXMISC::uint Width = 0, Height = 0;
	// Pixels per tile edge: 4, 2 or 1.
	VXMISC::uint MulFactor = 0;
	// Tile-corner colours in 5-6-5, the point-light colours of the same grid.
	const VXMISC::uint16* ColorTile = nullptr;
	const VXMISC::CRGBA* TLIColor = nullptr;
	// (Width - 1) x 4 lumels a row.
	const VXMISC::uint8* LumelTile = nullptr;
	const VXMISC::CRGBA* StaticLightColor = nullptr;
	VXMISC::CRGBA* DstPixels = nullptr;
};
void VX3D_expandLightmap(const CExpandLightmapParams& params);

class CTextureFar : public ITexture
{
public:
	struct CFarPatchId
	{
		CPatch* Patch = nullptr;
		VXMISC::sint FarIndex = 0;
		bool operator<(const CFarPatchId& o) const
		{
			return Patch != o.Patch ? std::less<CPatch*>()(Patch, o.Patch) : FarIndex < o.FarIndex;
		}
	};
	struct CFarPos
	{
		VXMISC::uint16 x = 0, y = 0;
		bool operator<(const CFarPos& o) const { return y != o.y ? y < o.y : x < o.x; }
		bool operator==(const CFarPos& o) const { return x == o.x && y == o.y; }
	};

	// Free rectangles of one shape, first in first out.
	class CFreeList
	{
	public:
		bool empty() const { return _Count == 0; }
		size_t size() const { return _Count; }
		const CFarPos& front() const { return _Ring[_Head]; }
		const CFarPos& back() const { return _Ring[(_Head + _Count - 1) & (_Ring.size() - 1)]; }
		void push_back(const CFarPos& pos);
		void pop_front()
		{
			_Head = (_Head + 1) & (_Ring.size() - 1);
			--_Count;
		}

	private:
		// A ring of a power of two slots.
		std::vector<CFarPos> _Ring;
		size_t _Head = 0, _Count = 0;
	};

	CTextureFar();
	~CTextureFar() override;

	void doGenerate(bool async = false) override;
	std::string getClassName() override { return "CTextureFar"; }
	// Nothing is stored.
	void serial(VXMISC::IStream&) override {}

	void setFarBank(const CTileFarBank* bank) { _Bank = bank; }

	// 0 when a free rectangle of the patch's shape exists, else the area of the smallest larger
	// free one, -1 without room.
	VXMISC::sint fitPatch(const CPatch* patch, VXMISC::uint farIndex) const;
	void allocatePatch(CPatch* patch, VXMISC::uint farIndex, float& uScale, float& vScale, float& uBias, float& vBias,
	                   bool& rotated);
	void removePatch(CPatch* patch, VXMISC::uint farIndex);

	// The rectangle of a patch at a far level, long edge first; rotated when the patch is tall.
	static void getPatchRectangle(const CPatch* patch, VXMISC::uint farIndex, VXMISC::uint& width, VXMISC::uint& height,
	                              bool& rotated);
	static VXMISC::uint getFreeListId(VXMISC::uint width, VXMISC::uint height);
	static bool getUpperSize(VXMISC::uint& width, VXMISC::uint& height);
	void recursSplitNext(VXMISC::uint width, VXMISC::uint height);
	const CFreeList& getFreeList(VXMISC::uint width, VXMISC::uint height) const
	{
		return _FreeSpaces[getFreeListId(width, height)];
	}
	// The rectangle's top-left pixel, false when the patch has none here.
	bool getPatchPos(CPatch* patch, VXMISC::uint farIndex, CFarPos& pos) const;
	size_t getNumPatchs() const { return _PatchToPosMap.size(); }

	// The landscape's re-lighting ring.
	void linkBeforeUL(CTextureFar* textNext);
	void unlinkUL();
	CTextureFar* getNextUL() const { return _ULNext; }
	void startULTouch();
	bool isULTouchDone() const { return _ItULPatch == _PatchToPosMap.end(); }
	// Pixels of the rectangle touched, 0 at the end of the walk.
	VXMISC::sint touchNextULPatch();

	// Paints the rectangle of pid starting at pos.
	void rebuildPatch(const CFarPos& pos, const CFarPatchId& pid);

private:
	// The patch at each rectangle's top-left pixel: open addressing on the packed position.
	class CPosTable
	{
	public:
		bool find(const CFarPos& pos, CFarPatchId& pid) const;
		void insert(const CFarPos& pos, const CFarPatchId& pid);
		void erase(const CFarPos& pos);
		// Every entry, in position order.
		std::vector<std::pair<CFarPos, CFarPatchId>> sorted() const;

	private:
		struct CSlot
		{
			VXMISC::uint32 Key = Empty;
			VXMISC::sint FarIndex = 0;
			CPatch* Patch = nullptr;
		};
		static constexpr VXMISC::uint32 Empty = 0xFFFFFFFFu;
		static VXMISC::uint32 key(const CFarPos& pos) { return VXMISC::uint32(pos.x) | (VXMISC::uint32(pos.y) << 16); }
		size_t home(VXMISC::uint32 k) const { return size_t((k * 0x9E3779B1u) >> _Shift); }
		size_t slotOf(VXMISC::uint32 k) const;
		std::vector<CSlot> _Slots;
		size_t _Count = 0;
		VXMISC::uint _Shift = 31;
	};

	const CTileFarBank* _Bank = nullptr;
	std::map<CFarPatchId, CFarPos> _PatchToPosMap;
	CPosTable _PosToPatch;
	CFreeList _FreeSpaces[VX_NUM_FAR_PATCH_EDGE_LEVEL * VX_NUM_FAR_RECTANGLE_RATIO];
	CTextureFar* _ULPrec = nullptr;
	CTextureFar* _ULNext = nullptr;
	std::map<CFarPatchId, CFarPos>::iterator _ItULPatch;
};

} // namespace VX3D

#endif
