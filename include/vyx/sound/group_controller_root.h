// The root "sound" of the gain groups: one at a time; finds or makes the node of a path.
#ifndef VX_SOUND_GROUP_CONTROLLER_ROOT_H
#define VX_SOUND_GROUP_CONTROLLER_ROOT_H

#include "vyx/misc/singleton.h"
#include "vyx/sound/group_controller.h"

namespace VXSOUND
{

class CGroupControllerRoot : public CGroupController, public VXMISC::CManualSingleton<CGroupControllerRoot>
{
public:
	CGroupControllerRoot();
	~CGroupControllerRoot() override;

	std::string getPath() override;
	void calculateFinalGain() override;
	void increaseSources() override;
	void decreaseSources() override;

	// The node of a ':'-separated path, lower-cased, made on first use; reported when the path
	// does not start at "sound" or uses a reserved name, and resolved all the same.
	CGroupController* getGroupController(const std::string& path);
};

} // namespace VXSOUND

#endif
