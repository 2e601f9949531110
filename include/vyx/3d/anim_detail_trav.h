// The animation-detail pass over the visible animated models.
#ifndef VX3D_ANIM_DETAIL_TRAV_H
#define VX3D_ANIM_DETAIL_TRAV_H

#include "vyx/3d/trav_scene.h"

namespace VX3D
{

class CAnimDetailTrav : public CTravScene
{
public:
	CAnimDetailTrav() : _VisibleList(1024, nullptr) {}

	VXMISC::uint64 CurrentDate = 0;

	// Skeletons take their bone-sticked sons with them; models under a skeleton are skipped.
	void traverse();
	// Grows the list to at least that many entries; never shrinks it.
	void reserveVisibleList(VXMISC::uint32 numModels)
	{
		if (_VisibleList.size() < numModels)
			_VisibleList.resize(numModels, nullptr);
	}
	void addVisibleModel(CTransform* model)
	{
		if (_CurrentNumVisibleModels >= _VisibleList.size())
			_VisibleList.resize(_CurrentNumVisibleModels + 1, nullptr);
		_VisibleList[_CurrentNumVisibleModels++] = model;
	}
	void clearVisibleList() { _CurrentNumVisibleModels = 0; }
	VXMISC::uint32 getNumVisibleModels() const { return _CurrentNumVisibleModels; }
	const std::vector<CTransform*>& getVisibleList() const { return _VisibleList; }

private:
	void traverseHrcRecurs(CTransform* model);

	std::vector<CTransform*> _VisibleList;
	VXMISC::uint32 _CurrentNumVisibleModels = 0;
};

} // namespace VX3D

#endif
