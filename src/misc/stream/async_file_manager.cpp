/*
 * Queues file loads and signals for a worker and hands the results back through pointers that the
 * caller provides. The built-in tasks publish their result in run and then delete themselves, so a
 * queued task no longer belongs to whoever created it. Cancelling holds the queue's lock while it
 * searches, then removes and deletes a task that is still waiting. Destinations and flags must
 * stay alive until their task has run or been cancelled.
 */
#include "vyx/misc/async_file_manager.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"

namespace VXMISC
{

VXMISC_SAFE_SINGLETON_IMPL(CAsyncFileManager)

void CAsyncFileManager::addLoadTask(IRunnable* task)
{
	addTask(task, 0);
}

// The published buffer comes from new[], so its receiver must free it with delete[]. A failed load
// publishes the value of asyncLoadFailed instead.
void CAsyncFileManager::queueFileLoad(const std::string& fileName, uint8** destination)
{
	addTask(new CFileLoad(fileName, destination), 0);
}

void CAsyncFileManager::queueMultipleFileLoad(const std::vector<std::string>& fileNames,
                                              const std::vector<uint8**>& destinations)
{
	// Names and destinations are paired by index, so unequal lists are refused as a whole and no
	// destination is written.
	if (fileNames.size() != destinations.size())
	{
		vxwarning("AFM: Multiple file load of %u names with %u destinations refused", uint32(fileNames.size()),
		          uint32(destinations.size()));
		return;
	}
	addTask(new CMultipleFileLoad(fileNames, destinations), 0);
}

void CAsyncFileManager::queueSignal(bool* flag)
{
	// Cleared before the task is queued: later, the worker might already have set the flag and
	// this would wipe out its signal.
	publishAsyncResult(flag, false);
	addTask(new CSignal(flag), 0);
}

// True means that a waiting task was deleted without running. False comes only after waiting for
// the current task, so the call can block, and no task may need the queue to finish.
bool CAsyncFileManager::cancelLoadTask(const ICancelCallback& callback)
{
	CSynchronizedValue<std::list<CWaitingTask>>::CAccess queue(_TaskQueue);
	std::list<CWaitingTask>& tasks = queue.value();
	for (std::list<CWaitingTask>::iterator it = tasks.begin(); it != tasks.end(); ++it)
		if (callback.shouldCancel(it->Task))
		{
			// Copied first, because erase destroys the list node that holds the pointer.
			IRunnable* task = it->Task;
			tasks.erase(it);
			delete task;
			return true;
		}
	// The running task may be the one: once it is over, the worker cannot start another while we
	// hold the queue.
	waitCurrentTaskToComplete();
	return false;
}

// Removes the first waiting signal for this flag and leaves the flag's value alone. A signal that
// is already running is not waited for.
void CAsyncFileManager::cancelQueuedSignal(bool* flag)
{
	CSynchronizedValue<std::list<CWaitingTask>>::CAccess queue(_TaskQueue);
	std::list<CWaitingTask>& tasks = queue.value();
	for (std::list<CWaitingTask>::iterator it = tasks.begin(); it != tasks.end(); ++it)
	{
		CSignal* signal = dynamic_cast<CSignal*>(it->Task);
		if (signal != nullptr && signal->_Flag == flag)
		{
			tasks.erase(it);
			delete signal;
			return;
		}
	}
}

// Allocates by the reported size, then needs one complete fread followed by end of file. An empty
// file yields a zero-length buffer, not the failure value, and that buffer still has to be freed.
uint8* CAsyncFileManager::loadWholeFile(const std::string& fileName)
{
	FILE* f = fopen(toDiskPath(fileName).c_str(), "rb");
	if (f == nullptr)
	{
		vxwarning("AFM: Couldn't load '%s'", fileName.c_str());
		return asyncLoadFailed();
	}

	uint8* result = nullptr;
	const uint64 size = CFile::getFileSize(f);
	try
	{
		// A file larger than memory can address is no result rather than a wrapped size.
		if (size > uint64(SIZE_MAX))
			throw std::bad_alloc();
		result = new uint8[size_t(size)];
	}
	catch (const std::bad_alloc&)
	{
		fclose(f);
		vxwarning("AFM: Couldn't read '%s'", fileName.c_str());
		return asyncLoadFailed();
	}

	if (size == 0)
	{
		// Nothing to read: an empty buffer, as for any empty file.
		vxwarning("AFM: Couldn't read '%s'", fileName.c_str());
	}
	else if (fread(result, size_t(size), 1, f) != 1 || fgetc(f) != EOF)
	{
		// A short read (or a file longer than its reported size) is no result.
		vxwarning("AFM: Couldn't read '%s'", fileName.c_str());
		delete[] result;
		result = asyncLoadFailed();
	}
	fclose(f);
	return result;
}

CAsyncFileManager::CFileLoad::CFileLoad(const std::string& fileName, uint8** destination)
    : _FileName(fileName), _Destination(destination)
{
}

void CAsyncFileManager::CFileLoad::run()
{
	publishAsyncResult(_Destination, loadWholeFile(_FileName));
	// The task owns itself, so it must come from new and no member may be touched after this.
	delete this;
}

void CAsyncFileManager::CFileLoad::getName(std::string& result) const
{
	result = "FileLoad (" + _FileName + ")";
}

CAsyncFileManager::CMultipleFileLoad::CMultipleFileLoad(const std::vector<std::string>& fileNames,
                                                        const std::vector<uint8**>& destinations)
    : _FileNames(fileNames), _Destinations(destinations)
{
}

void CAsyncFileManager::CMultipleFileLoad::run()
{
	// Each result is published as soon as its file is loaded, so early destinations are filled
	// while later ones still wait.
	for (size_t i = 0; i < _FileNames.size() && i < _Destinations.size(); ++i)
		publishAsyncResult(_Destinations[i], loadWholeFile(_FileNames[i]));
	delete this;
}

void CAsyncFileManager::CMultipleFileLoad::getName(std::string& result) const
{
	result = "MultipleFileLoad (";
	for (size_t i = 0; i < _FileNames.size(); ++i)
	{
		if (i != 0)
			result += ", ";
		result += _FileNames[i];
	}
	result += ")";
}

CAsyncFileManager::CSignal::CSignal(bool* flag) : _Flag(flag) {}

void CAsyncFileManager::CSignal::run()
{
	publishAsyncResult(_Flag, true);
	delete this;
}

void CAsyncFileManager::CSignal::getName(std::string& result) const
{
	result = "Signal";
}

} // namespace VXMISC
