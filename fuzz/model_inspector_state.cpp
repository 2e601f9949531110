// The viewer's state file (.micgf), read into a viewer without its window: the entries it names
// are rebuilt or refused.
#include "fuzz_target.h"
#include "inspector.h"
#include "vyx/misc/path.h"
#include "win/message_box.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// Loads a state file into a fresh viewer while message boxes are answered with OK by a handler
// that shows nothing. The handler is process-wide, so read puts the previous one back both on
// return and on an exception. The seeds come from one viewer, saved first as constructed and then
// with two cameras and animation settings.
class CSilentBoxes : public VXWIN::IMessageBoxHandler
{
public:
	VXWIN::sint32 show(const VXWIN::CMessageBoxCall&) override { return VXWIN::IdOk; }
};

void read(const uint8_t* data, size_t size)
{
	static CSilentBoxes boxes;
	VXWIN::IMessageBoxHandler* previous = VXWIN::setMessageBoxHandler(&boxes);
	CMemStream in(true);
	fillInput(in, data, size);
	try
	{
		VXMI::CModelInspector viewer;
		viewer.serial(in);
	}
	catch (...)
	{
		// The handler goes back before the rethrow, so the caller gets the exception with its own
		// handler in force.
		VXWIN::setMessageBoxHandler(previous);
		throw;
	}
	VXWIN::setMessageBoxHandler(previous);
	CPath::clearMap();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VXMI::CModelInspector viewer;
	{
		CMemStream s;
		viewer.serial(s);
		seeds.add(s);
	}
	VX3D::CCameraDesc camera;
	camera.Pos = CVector(1, 2, 3);
	camera.UseFov = true;
	viewer.addCamera(camera, "front");
	viewer.addCamera(VX3D::CCameraDesc(), "back");
	// Play list and slot 2 name the same animation, while the file list names one that is not
	// expected to exist.
	viewer.getInstance(1)->Saved.PlayList = {"walk"};
	viewer.getInstance(1)->Saved.SlotSetups[2].AnimationName = "walk";
	viewer.getInstance(1)->Saved.AnimationFileNames = {"no_such_walk.anim"};
	viewer.setSelectedInstance(1);
	viewer.setWorkspaceFileName("particles.pws");
	CMemStream s;
	viewer.serial(s);
	seeds.add(s);
}

const CFuzzTarget target("model_inspector_state", read, writeSeeds);

} // namespace
