#include "vyx/3d/async_file_manager_3d.h"

#include "vyx/3d/instance_group_user.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/path.h"

namespace VX3D
{

VXMISC_SAFE_SINGLETON_IMPL(CAsyncFileManager3D)

void CAsyncFileManager3D::CIGLoadUser::run()
{
	CInstanceGroupUser* group = new CInstanceGroupUser;
	CInstanceGroupUser* result = group;
	try
	{
		if (!group->init(_FileName, true))
		{
			vxwarning("Couldn't init '%s'", _FileName.c_str());
			result = instanceGroupUserFailed();
		}
	}
	catch (const VXMISC::EPathNotFound&)
	{
		vxwarning("Couldn't load '%s'", _FileName.c_str());
		result = instanceGroupUserFailed();
	}
	catch (const VXMISC::Exception& e)
	{
		// A damaged file must not take the worker thread down.
		vxwarning("Couldn't load '%s': %s", _FileName.c_str(), e.what());
		result = instanceGroupUserFailed();
	}
	if (result != group)
		delete group;
	VXMISC::publishAsyncResult(_Slot, result);
	delete this;
}

void CAsyncFileManager3D::CIGLoadUser::getName(std::string& result) const
{
	result = "LoadIGUser(" + _FileName + ")";
}

void releaseAsyncFileManager3D()
{
	CAsyncFileManager3D::releaseInstance();
}

} // namespace VX3D
