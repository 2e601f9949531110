// CLandscapeVegetableBlock: the vegetation of one tess block (2 x 2 tiles) of a patch: one sort
// block per tile and one instance group per tile and distance type, created and deleted as the
// viewer comes near and goes away. CLandscapeVegetableBlockCreateContext: the block's tile
// corners on the displaced surface, computed once per update.
#ifndef VX3D_LANDSCAPE_VEGETABLE_BLOCK_H
#define VX3D_LANDSCAPE_VEGETABLE_BLOCK_H

#include <vector>

#include "vyx/3d/point_light.h"
#include "vyx/3d/tess_list.h"
#include "vyx/3d/vegetable_def.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CPatch;
class CVegetableManager;
class CVegetableClipBlock;
class CVegetableSortBlock;
class CVegetableInstanceGroup;
class CVegetableLightInfo;

class CLandscapeVegetableBlockCreateContext
{
public:
	CLandscapeVegetableBlockCreateContext() = default;

	void init(CPatch* patch, VXMISC::uint32 ts, VXMISC::uint32 tt);
	// The point (x, y) in [0, 1]^2 of tile (ts, tt), one of the block's four.
	void eval(VXMISC::uint32 ts, VXMISC::uint32 tt, float x, float y, VXMISC::CVector& result);

private:
	bool _CornersPending = true;
	CPatch* _Patch = nullptr;
	VXMISC::uint32 _Ts = 0, _Tt = 0;
	VXMISC::CVector _Corners[9];
};

class CLandscapeVegetableBlock : public CTessListNode
{
public:
	// Squares of 0, 10, 20, 30, 40 and 50 m.
	static const float VegetableBlockDistSqr[VX3D_VEGETABLE_BLOCK_NUMDIST + 1];

	CLandscapeVegetableBlock();

	void init(const VXMISC::CVector& center, CVegetableManager* vegetableManager, CVegetableClipBlock* clipBlock,
	          CPatch* patch, VXMISC::uint32 ts, VXMISC::uint32 tt, CTessList<CLandscapeVegetableBlock>& vblockList);
	void release(CVegetableManager* vegetableManager, CTessList<CLandscapeVegetableBlock>& vblockList);
	void update(const VXMISC::CVector& viewCenter, CVegetableManager* vegetableManager);
	void createVegetableIGForDistType(VXMISC::uint32 distType, CVegetableManager* vegetableManager,
	                                  CLandscapeVegetableBlockCreateContext& ctx);

	const VXMISC::CVector& getCenter() const { return _Center; }
	VXMISC::uint8 getNearestDistType() const { return _NearestDistType; }
	CVegetableSortBlock* getSortBlock(VXMISC::uint tile) const { return _SortBlocks[tile & 3]; }
	CVegetableInstanceGroup* getInstanceGroup(VXMISC::uint tile, VXMISC::uint distType) const
	{
		return _VegetableIG[tile & 3][distType < VX3D_VEGETABLE_BLOCK_NUMDIST ? distType : 0];
	}

private:
	VXMISC::CVector _Center;
	CVegetableClipBlock* _ClipBlock = nullptr;
	CPatch* _Patch = nullptr;
	VXMISC::uint8 _Ts = 0, _Tt = 0;
	VXMISC::uint8 _NearestDistType = VX3D_VEGETABLE_BLOCK_NUMDIST;
	CVegetableSortBlock* _SortBlocks[4] = {};
	CVegetableInstanceGroup* _VegetableIG[4][VX3D_VEGETABLE_BLOCK_NUMDIST] = {};
};

// The light information of a tile's group from its influences: each keeps its factor as backup
// and is attenuated at tilePos; the two strongest are kept.
void setupVegetableLightInfo(std::vector<CPointLightInfluence>& influences, const VXMISC::CVector& tilePos,
                             CVegetableLightInfo& lightInfo);

} // namespace VX3D

#endif
