// CZone: one piece of landscape, its patches, their connectivity, the corner vertices it shares
// with neighbour zones and its named point lights, with its .zone file form.
#ifndef VX3D_ZONE_H
#define VX3D_ZONE_H

#include <cstdio>
#include <map>
#include <vector>

#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/tessellation.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bit_set.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CLandscape;
class CTileBank;
class CZone;
class CZoneSymmetrisation;

// A tessellation vertex shared by reference between the zones whose border it lies on.
class CSharedTessVertex : public VXMISC::CRefCount
{
public:
	CTessVertex Vertex;
};

// The loaded zones of a landscape by id.
typedef std::map<VXMISC::uint16, CZone*> TZoneMap;

// The packed control point as the zone code names it.
typedef CVector3s CVectorS16;

// A base vertex of this zone that is also a base vertex of a neighbour zone.
class CBorderVertex
{
public:
	VXMISC::uint16 CurrentVertex = 0;
	VXMISC::uint16 NeighborZoneId = 0;
	VXMISC::uint16 NeighborVertex = 0;

	void serial(VXMISC::IStream& f);
	bool operator==(const CBorderVertex& o) const
	{
		return CurrentVertex == o.CurrentVertex && NeighborZoneId == o.NeighborZoneId &&
		       NeighborVertex == o.NeighborVertex;
	}
};

// The editable description of one patch.
class CPatchInfo
{
public:
	// World-space control points.
	CBezierPatch Patch;
	// Tiles along s and t: 2, 4, 8 or 16.
	VXMISC::uint8 OrderS = 0;
	VXMISC::uint8 OrderT = 0;
	// 0 lets the patch work it out.
	float TessErrorSize = 0.f;
	VXMISC::uint16 BaseVertices[4] = {0, 0, 0, 0};
	// Bit i: edge i is smoothed.
	VXMISC::uint8 SmoothFlags = 0;
	VXMISC::uint8 NoiseRotation = 0;
	std::vector<CTileElement> Tiles;
	std::vector<CTileColor> TileColors;
	// OrderS x 4 by OrderT x 4 lumels, or empty.
	std::vector<VXMISC::uint8> Lumels;
	// (OrderS / 2 + 1) x (OrderT / 2 + 1) entries; any other count means none.
	std::vector<CTileLightInfluence> TileLightInfluences;

	// What one edge of a patch is glued to.
	class CBindInfo
	{
	public:
		// 0: free; 1, 2 or 4: that many neighbour patches share the edge; 5: the edge is one part of
		// a longer edge of a bigger neighbour (only Next[0] and Edge[0] count).
		VXMISC::uint8 NPatchs = 0;
		// Zone of the neighbours (this zone's own id for inner edges).
		VXMISC::uint16 ZoneId = 0;
		VXMISC::uint16 Next[4] = {0, 0, 0, 0};
		// Which edge (0..3) of each neighbour touches this edge.
		VXMISC::uint8 Edge[4] = {0, 0, 0, 0};

		void serial(VXMISC::IStream& f);
		bool operator==(const CBindInfo& o) const;
	};

	CBindInfo BindEdges[4];

	void setCornerSmoothFlag(VXMISC::uint corner, bool smooth);
	bool getCornerSmoothFlag(VXMISC::uint corner) const;

	// Mirrors (symmetry) and turns (rotate quarter turns) a patch list in place, tiles, colours,
	// smoothing and binds included, and fills the zone symmetrisation; false when a tile has no
	// mirrored or turned counterpart.
	static bool transform(std::vector<CPatchInfo>& patchInfo, CZoneSymmetrisation& zoneSymmetry, const CTileBank& bank,
	                      bool symmetry, VXMISC::uint rotate, float snapCell, float weldThreshold,
	                      const VXMISC::CMatrix& toOriginSpace);
	// Adjusts a request for one tile: an oriented set's tiles are never turned. False for a tile
	// outside the bank or its tile sets.
	static bool getTileSymmetryRotate(const CTileBank& bank, VXMISC::uint tile, bool& symmetry, VXMISC::uint& rotate);
	// One tile layer mirrored and turned: a transition becomes the one of its new borders; false
	// for a tile outside the bank or a transition with no counterpart.
	static bool transformTile(const CTileBank& bank, VXMISC::uint& tile, VXMISC::uint& tileRotation, bool symmetry,
	                          VXMISC::uint rotate, bool reversed);
	// The quarter a 256 tile shows, mirrored and turned.
	static void transformTile256Offset(const CTileBank& bank, VXMISC::uint8& offset, VXMISC::uint tileRotation,
	                                   bool symmetry, VXMISC::uint rotate, bool reversed);
	// The tile of the neighbour patch that touches this patch's (patch patchId of patchInfo)
	// border tile position on edge; false without one or when the sizes do not match.
	bool getNeighborTile(VXMISC::uint patchId, VXMISC::uint edge, VXMISC::sint position, VXMISC::uint& patchOut,
	                     VXMISC::sint& sOut, VXMISC::sint& tOut, const std::vector<CPatchInfo>& patchInfo) const;

private:
	VXMISC::uint8 CornerSmoothFlag = 0;
};

// The connectivity of one patch.
class CPatchConnect
{
public:
	// Handed to the patch's compile; 0 lets the patch work one out.
	float TessErrorSize = 0.f;
	// Corner indices among the zone's base vertices.
	VXMISC::uint16 BaseVertices[4] = {0, 0, 0, 0};
	CPatchInfo::CBindInfo BindEdges[4];

	void serial(VXMISC::IStream& f);
	bool operator==(const CPatchConnect& o) const;
};

// What build reads and extractPatchInfos fills.
class CZoneDesc
{
public:
	VXMISC::uint16 ZoneId = 0;
	std::vector<CPatchInfo> Patchs;
	std::vector<CBorderVertex> BorderVertices;
	std::vector<CPointLightNamed> PointLights;
};

class CZone
{
public:
	enum TClipState
	{
		ClipIn = 0,
		ClipOut = 1,
		ClipSide = 2
	};

	CZone() = default;
	// A zone must be released before it is destroyed.
	~CZone();
	CZone(const CZone&) = delete;
	CZone& operator=(const CZone&) = delete;

	// Building and extracting. numVertexMax is a floor for the number of base vertices.
	void build(VXMISC::uint16 zoneId, const std::vector<CPatchInfo>& patchs,
	           const std::vector<CBorderVertex>& borderVertices, VXMISC::uint32 numVertexMax = 0);
	void build(const CZoneDesc& desc, VXMISC::uint32 numVertexMax = 0);
	void extractPatchInfos(std::vector<CPatchInfo>& patchs, std::vector<CBorderVertex>& borderVertices) const;
	void extractPatchInfos(CZoneDesc& desc) const;
	// Copies the stored data of an uncompiled zone, none of its landscape state.
	void assignFrom(const CZone& zone);
	void applyLandscapeHeightField(const CLandscape& landscape);
	void computeBiasAndScale(const VXMISC::CAABBox& bb);
	// Empty when the zone keeps the invariants compile and bind rely on; else what breaks them.
	std::string checkInvariants() const;

	// Compile, binding and release.
	void compile(CLandscape* landscape, TZoneMap& loadedZones);
	void release(TZoneMap& loadedZones);
	void bindPatch(TZoneMap& loadedZones, CPatch& pa, const CPatchConnect& pc, bool rebind);
	void rebindBorderPatches(TZoneMap& loadedZones);
	bool patchOnBorder(const CPatchConnect& pc) const;
	static CPatch* findZonePatch(TZoneMap& loadedZones, VXMISC::sint zoneId, VXMISC::sint patch);
	void buildBindInfo(VXMISC::uint patchId, VXMISC::uint edge, CZone* neighborZone, CPatch::CBindInfo& paBind);
	// A new reference to base vertex n, null when out of range.
	CSharedTessVertex* sharedBaseVertex(VXMISC::uint n) const;
	void dumpBinds(std::FILE* f) const;

	// Frame passes.
	void clip(const std::vector<VXMISC::CPlane>& pyramid);
	void clipPatchesBySphere(const std::vector<VXMISC::CPlane>& pyramid);
	VXMISC::CBSphere getPatchSphere(VXMISC::uint n) const;
	void preRender();
	void refineAll();
	void averageTesselationVertices();
	void excludePatchFromRefineAll(VXMISC::uint patch, bool exclude);
	void resetFarRendering();
	void forceMergeAtTileLevel();

	// Patch edits.
	void changePatchTextureAndColor(VXMISC::sint numPatch, const std::vector<CTileElement>* tiles,
	                                const std::vector<CTileColor>* colors);
	void refreshTesselationGeometry(VXMISC::sint numPatch);
	const std::vector<CTileElement>& getPatchTexture(VXMISC::sint numPatch) const;
	const std::vector<CTileColor>& getPatchColor(VXMISC::sint numPatch) const;
	void setTileColor(bool monochrome, float factor);
	void colourTilesByVegetableState(const VXMISC::CRGBA colors[4]);
	void copyTileFlagsToPatch(VXMISC::sint destPatch, const CPatch* source);

	// Reading refuses a file whose indices do not fit the zone (counts, corners, border vertices,
	// binds, light indices); every patch then counts as not visible until its first clip.
	void serial(VXMISC::IStream& f);

	VXMISC::uint16 getZoneId() const { return ZoneId; }
	const VXMISC::CAABBoxExt& getZoneBB() const { return BB; }
	const VXMISC::CVector& getPatchBias() const { return PatchBias; }
	float getPatchScale() const { return PatchScale; }
	VXMISC::sint32 getNumVertices() const { return NumVertices; }
	const std::vector<CBorderVertex>& getBorderVertices() const { return BorderVertices; }
	VXMISC::sint getNumPatchs() const { return VXMISC::sint(Patchs.size()); }
	// Null out of range. In line: the render walks every patch of every zone each frame.
	const CPatch* getPatch(VXMISC::sint patch) const
	{
		vxassert(patch >= 0 && patch < (VXMISC::sint)Patchs.size());
		if (patch < 0 || patch >= VXMISC::sint(Patchs.size()))
			return nullptr;
		return &Patchs[size_t(patch)];
	}
	CPatch* getPatch(VXMISC::sint patch)
	{
		return const_cast<CPatch*>(static_cast<const CZone*>(this)->getPatch(patch));
	}
	const CPatchConnect* getPatchConnect(VXMISC::sint patch) const;
	const CPointLightNamedArray& getPointLightArray() const { return _PointLightArray; }
	CPointLightNamedArray& getPointLightArray() { return _PointLightArray; }
	CLandscape* getLandscape() const { return Landscape; }
	bool isCompiled() const { return Compiled; }
	TClipState getClipState() const { return TClipState(ClipState); }
	const std::vector<VXMISC::CSmartPtr<CSharedTessVertex>>& getSharedVertices() const { return SharedVertices; }

	// One bit per patch, set: not visible. Read at every vertex the tessellation changes.
	bool isPatchRenderClipped(VXMISC::uint patch) const
	{
		return patch >= PatchRenderClipped.size() || ((PatchRenderClipped.getVector()[patch >> 5] >> (patch & 31)) & 1);
	}
	// Sets both bits of a patch (a released patch is not visible).
	void setPatchRenderClippedBoth(VXMISC::uint patch);
	const VXMISC::CBitSet& getPatchRenderClipped() const { return PatchRenderClipped; }
	const VXMISC::CBitSet& getPatchOldRenderClipped() const { return PatchOldRenderClipped; }

	static constexpr VXMISC::uint32 CurrentVersion = 4;
	// "ZONE" in file order.
	static constexpr VXMISC::uint32 CheckValue = 0x454E4F5A;

private:
	void checkStoredIndices(VXMISC::IStream& f) const;
	void buildBox(const std::vector<CBezierPatch>& patches);

	CLandscape* Landscape = nullptr;
	VXMISC::uint16 ZoneId = 0;
	bool Compiled = false;
	VXMISC::CAABBoxExt BB;
	VXMISC::CVector PatchBias;
	float PatchScale = 0.f;
	VXMISC::sint32 NumVertices = 0;
	std::vector<VXMISC::CSmartPtr<CSharedTessVertex>> SharedVertices;
	std::vector<CBorderVertex> BorderVertices;
	std::vector<CPatch> Patchs;
	std::vector<CPatchConnect> PatchConnects;
	std::vector<VXMISC::CBSphere> PatchSpheres;
	VXMISC::CBitSet PatchRenderClipped;
	VXMISC::CBitSet PatchOldRenderClipped;
	CPointLightNamedArray _PointLightArray;
	int ClipState = ClipOut;
};

inline bool CPatch::isRenderClipped() const
{
	return !Zone || Zone->isPatchRenderClipped(PatchId);
}

} // namespace VX3D

#endif
