// The 3D engine's loads on the engine's background file manager.
#ifndef VX3D_ASYNC_FILE_MANAGER_3D_H
#define VX3D_ASYNC_FILE_MANAGER_3D_H

#include <string>

#include "vyx/misc/app_context.h"
#include "vyx/misc/task_manager.h"

namespace VX3D
{

class CInstanceGroupUser;

class CAsyncFileManager3D
{
	VXMISC_SAFE_SINGLETON_DECL(CAsyncFileManager3D)

public:
	// Loads a public instance group on the worker and stores it, or the failure marker, in the
	// caller's slot; deletes itself after its run.
	class CIGLoadUser : public VXMISC::IRunnable
	{
	public:
		CIGLoadUser(const std::string& fileName, CInstanceGroupUser** slot) : _FileName(fileName), _Slot(slot) {}
		void run() override;
		void getName(std::string& result) const override;

	private:
		std::string _FileName;
		CInstanceGroupUser** _Slot;
	};

private:
	CAsyncFileManager3D() = default;
};

// Unregisters and deletes this module's 3D file manager; nothing when there is none.
void releaseAsyncFileManager3D();

} // namespace VX3D

#endif
