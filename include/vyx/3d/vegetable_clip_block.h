// CVegetableClipBlock: the unit of visibility of the vegetation (2 x 2 tess blocks of a patch),
// with a box and sphere of every point put into it.
#ifndef VX3D_VEGETABLE_CLIP_BLOCK_H
#define VX3D_VEGETABLE_CLIP_BLOCK_H

#include <vector>

#include "vyx/3d/tess_list.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/plane.h"

namespace VX3D
{

class CVegetableSortBlock;

class CVegetableClipBlock : public CTessListNode
{
public:
	CVegetableClipBlock() = default;

	void extendSphere(const VXMISC::CVector& p);
	void extendBBoxOnly(const VXMISC::CVector& p);
	void updateSphere();
	// False when empty or wholly in front of one plane (normals pointing out).
	bool clip(const std::vector<VXMISC::CPlane>& pyramid) const;

	bool isEmpty() const { return _Empty; }
	const VXMISC::CAABBox& getBBox() const { return _BBox; }
	const VXMISC::CBSphere& getBSphere() const { return _BSphere; }
	const CTessList<CVegetableSortBlock>& getSortBlockList() const { return _SortBlockList; }
	VXMISC::uint32 getNumIgs() const { return _NumIgs; }

private:
	friend class CVegetableManager;

	bool _Empty = true;
	VXMISC::CAABBox _BBox;
	VXMISC::CBSphere _BSphere;
	CTessList<CVegetableSortBlock> _SortBlockList;
	VXMISC::uint32 _NumIgs = 0;
	CVegetableClipBlock* _RenderNext = nullptr;
};

} // namespace VX3D

#endif
