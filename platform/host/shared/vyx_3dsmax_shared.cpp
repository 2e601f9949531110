#include "vyx_3dsmax_shared.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "host/node.h"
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
	// Bounded: a log grown to its size, at the start or as the run goes, is kept once as
	// log.log.1 and a new one begun; numbered backups found there go.
	constexpr std::uint32_t MaxLogBytes = 1024 * 1024;
	const std::filesystem::path log = std::filesystem::path(folder) / "log.log";
	std::error_code ec;
	if (std::filesystem::file_size(log, ec) >= MaxLogBytes && !ec)
		std::filesystem::rename(log, std::filesystem::path(folder) / "log.log.1", ec);
	VXMISC::initDebugLogs(folder.c_str(), true, true);
	if (VXMISC::DefaultFileDisplayer)
		VXMISC::DefaultFileDisplayer->setRollOver(MaxLogBytes, ".1");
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

double TurnDegrees(const Matrix3& world)
{
	double trace = 0;
	for (int i = 0; i < 3; ++i)
	{
		const Point3 row = world.GetRow(i);
		const double length = std::sqrt(double(row.x) * row.x + double(row.y) * row.y + double(row.z) * row.z);
		trace += length > 0 ? double(i == 0 ? row.x : i == 1 ? row.y : row.z) / length : 1.0;
	}
	return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * 180 / 3.14159265358979;
}

bool StandsUnturnedAtOrigin(const Matrix3& world)
{
	const Point3 t = world.GetTrans();
	return TurnDegrees(world) < 0.05 && std::fabs(t.x) + std::fabs(t.y) + std::fabs(t.z) < 1e-4;
}

INode* SkeletonRootAbove(INode& node, TimeValue time)
{
	INode* top = &node;
	INode* unturned = nullptr;
	for (INode* n = &node; n && n->GetParentNode(); n = n->GetParentNode())
	{
		top = n;
		if (StandsUnturnedAtOrigin(n->GetNodeTM(time)))
			unturned = n;
	}
	return unturned ? unturned : top;
}
