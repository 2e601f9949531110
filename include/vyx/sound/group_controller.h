// One node of the tree of gain groups ("sound:music:game"): a user gain, the product of the gains
// from the root (kept only while the node's branch holds sources), and the sources in the node.
#ifndef VX_SOUND_GROUP_CONTROLLER_H
#define VX_SOUND_GROUP_CONTROLLER_H

#include <map>
#include <string>
#include <unordered_set>

#include "vyx/misc/types_vx.h"
#include "vyx/sound/u_group_controller.h"

namespace VXSOUND
{

class CSourceCommon;
class CGroupControllerRoot;

class CGroupController : public UGroupController
{
	friend class CGroupControllerRoot;

public:
	explicit CGroupController(CGroupController* parent);

	void setGain(float gain) override;
	float getGain() override { return m_Gain; }
	~CGroupController() override;

	virtual std::string getPath();
	virtual void calculateFinalGain();
	virtual void increaseSources();
	virtual void decreaseSources();

	void addSource(CSourceCommon* source);
	void removeSource(CSourceCommon* source);
	float getFinalGain() const { return m_FinalGain; }
	// Sources in this node and below.
	VXMISC::sint32 getSourceCount() const { return m_NbSourcesInclChild; }

protected:
	// Recomputes the final gains of this branch and pushes them to its sources.
	void updateSourceGain();

	CGroupController* m_Parent;
	std::map<std::string, CGroupController*> m_Children;
	float m_Gain = 1.f;
	float m_FinalGain = 1.f;
	VXMISC::sint32 m_NbSourcesInclChild = 0;
	std::unordered_set<CSourceCommon*> m_Sources;
};

} // namespace VXSOUND

#endif
