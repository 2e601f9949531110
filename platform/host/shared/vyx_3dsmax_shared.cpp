#include "vyx_3dsmax_shared.h"

#include <atomic>

#include "path_mesh_alloc.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"

VXMISC::IVyxContext* GetSharedVyxContext()
{
	// Made on first use and kept for the process: plug-ins keep pointers to its singletons.
	static VXMISC::CApplicationContext* context = new VXMISC::CApplicationContext;
	return context;
}

void InitSharedLogs(const std::string& folder, bool standardOutput)
{
	GetSharedVyxContext();
	if (VXMISC::IVyxContext::getInstance().getDebugCreated())
		return;
	VXMISC::initDebugLogs(folder.c_str(), true, false);
	if (!standardOutput)
		for (VXMISC::CLogAccessor* log :
		     {&VXMISC::DebugLog, &VXMISC::InfoLog, &VXMISC::WarningLog, &VXMISC::AssertLog, &VXMISC::ErrorLog})
			(*log)->removeDisplayer(VXMISC::DefaultStdDisplayer);
}

void ReleaseSharedLogs()
{
	if (VXMISC::DefaultMemDisplayer)
		VXMISC::releaseDebugLogs();
}

CPatchAllocator& GetAllocator()
{
	// Kept for the process: pooled arrays are never released while plug-ins may hold them.
	static CPatchAllocator* allocator = new CPatchAllocator;
	return *allocator;
}

namespace
{
std::atomic<TUserWarningTeller> Teller{nullptr}, FailureTeller{nullptr};
} // namespace

void TellUserFailure(const std::string& text)
{
	if (TUserWarningTeller teller = FailureTeller.load())
		teller(text);
}

TUserWarningTeller SetUserFailureTeller(TUserWarningTeller teller)
{
	return FailureTeller.exchange(teller);
}

void TellUserWarning(const std::string& text)
{
	if (TUserWarningTeller teller = Teller.load())
		teller(text);
}

TUserWarningTeller SetUserWarningTeller(TUserWarningTeller teller)
{
	return Teller.exchange(teller);
}
