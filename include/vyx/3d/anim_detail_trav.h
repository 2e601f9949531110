// The animation-detail pass over the visible animated models.
#ifndef VX3D_ANIM_DETAIL_TRAV_H
#define VX3D_ANIM_DETAIL_TRAV_H

#include "vyx/3d/trav_scene.h"

namespace VX3D
{

class CAnimDetailTrav : public CTravScene
{
public:
	VXMISC::uint64 CurrentDate = 0;

	void traverse();
	void reserveVisibleList(VXMISC::uint32 numModels) { _VisibleList.reserve(numModels); }
	void addVisibleModel(CTransform* model) { _VisibleList.push_back(model); }
	void clearVisibleList() { _VisibleList.clear(); }
	const std::vector<CTransform*>& getVisibleList() const { return _VisibleList; }

private:
	std::vector<CTransform*> _VisibleList;
};

} // namespace VX3D

#endif
