#include "win/process_end.h"

#include "win/temporary_files.h"

#include <atomic>
#include <unistd.h>

namespace VXWIN
{

namespace
{
std::atomic<TProcessEndHook> Hook{nullptr};
CRecordedProcessEnds* Recorder = nullptr;

void record(int exitCode)
{
	if (Recorder)
		Recorder->Codes.push_back(exitCode);
}
} // namespace

TProcessEndHook setProcessEndHook(TProcessEndHook hook)
{
	return Hook.exchange(hook);
}

void endProcess(int exitCode)
{
	if (TProcessEndHook hook = Hook.load())
	{
		hook(exitCode);
		return;
	}
	removeTemporaryFiles();
	_exit(exitCode);
}

CRecordedProcessEnds::CRecordedProcessEnds() : _Previous(Recorder), _PreviousHook(setProcessEndHook(record))
{
	Recorder = this;
}

CRecordedProcessEnds::~CRecordedProcessEnds()
{
	Recorder = _Previous;
	setProcessEndHook(_PreviousHook);
}

} // namespace VXWIN
