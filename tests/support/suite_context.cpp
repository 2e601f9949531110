/*
 * Makes an engine context only where none is up, and a folder for the suite, and undoes both at
 * the end.
 */
#include <filesystem>

#include "test_support.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"

namespace VXTEST
{

CSuiteContext::CSuiteContext(const std::string& name) : _Folder((workDir() / name).string())
{
	if (!VXMISC::IVyxContext::isContextInitialised())
		_Context = std::make_unique<VXMISC::CApplicationContext>();
	std::filesystem::create_directories(_Folder);
}

CSuiteContext::~CSuiteContext()
{
	// A failed removal must not throw here: leaving a destructor that way ends the program.
	std::error_code ignored;
	std::filesystem::remove_all(_Folder, ignored);
	if (_Context)
		VXMISC::releaseDebugLogs(); // made on the context's first log line
	_Context.reset();
}

} // namespace VXTEST
