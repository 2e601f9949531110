#include "vyx/misc/win_thread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{

// The slot holding each thread's IThread pointer; 0xffffffff until the main-thread wrapper
// allocates it.
uint32 TLSThreadPointer = 0xffffffff;
pthread_key_t TLSKey;

// Serialises the foreign-thread branch of the main-thread wrapper's constructor.
std::mutex ThreadLayerSection;

uint32 systemThreadId()
{
	return uint32(::gettid());
}

bool allocateThreadSlot()
{
	if (TLSThreadPointer != 0xffffffff)
		return true;
	if (pthread_key_create(&TLSKey, nullptr) != 0)
		return false;
	TLSThreadPointer = 0;
	return true;
}

// The calling thread's own nice value (per thread here).
int currentNice()
{
	errno = 0;
	const int nice = getpriority(PRIO_PROCESS, id_t(systemThreadId()));
	return errno == 0 ? nice : 0;
}

bool setThreadSlot(void* value)
{
	return pthread_setspecific(TLSKey, value) == 0;
}

uint64 maskFromSet(const cpu_set_t& set)
{
	uint64 mask = 0;
	for (int i = 0; i < 64; ++i)
		if (CPU_ISSET(i, &set))
			mask |= uint64(1) << i;
	return mask;
}

// Affinities use the low 32 bits of a mask, as the engine always has.
cpu_set_t setFromMask(uint64 mask)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	for (int i = 0; i < 32; ++i)
		if (mask & (uint64(1) << i))
			CPU_SET(i, &set);
	return set;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The main-thread wrapper and the current-process object of this library.

namespace
{
// Built when the library is loaded, on the loading thread.
CWinThread MainThreadWrapper(pthread_self(), systemThreadId());
} // namespace

IThread* IThread::create(IRunnable* runnable, uint32 stackSize)
{
	return new CWinThread(runnable, stackSize);
}

IThread* IThread::getCurrentThread()
{
	vxassert(TLSThreadPointer != 0xffffffff);
	if (TLSThreadPointer == 0xffffffff)
		return nullptr;
	return static_cast<IThread*>(pthread_getspecific(TLSKey));
}

IProcess* IProcess::getCurrentProcess()
{
	// Built on first use, so that other libraries' start-up code may already ask for it.
	static CWinProcess currentProcess{uint32(::getpid())};
	return &currentProcess;
}

// ---------------------------------------------------------------------------------------------
// CWinThread

CWinThread::CWinThread(IRunnable* runnable, uint32 stackSize)
    : Runnable(runnable), _SuspendCount(-1), ThreadHandle(nullptr), ThreadId(0), _MainThread(false),
      _StackSize(stackSize), _Finished(false), _Priority(0), _PriorityBoost(false)
{
}

CWinThread::CWinThread(pthread_t threadHandle, uint32 threadId)
    : Runnable(nullptr), _SuspendCount(0), ThreadHandle(new CHandle{threadHandle}), ThreadId(threadId),
      _MainThread(true), _StackSize(0), _Finished(false), _Priority(0), _PriorityBoost(true)
{
	_StartNice = currentNice();
	bool slot = allocateThreadSlot();
	vxassert(TLSThreadPointer!=0xffffffff);
	if (slot)
	{
		bool stored = setThreadSlot(this);
		vxassert(stored);
	}
	if (threadId != systemThreadId())
	{
		// Only the calling thread can be wrapped; another thread's suspension is not readable here.
		vxassert(0);
		std::lock_guard<std::mutex> lock(ThreadLayerSection);
		_SuspendCount = 0;
	}
}

CWinThread::~CWinThread()
{
	if (_MainThread)
	{
		vxassert(TLSThreadPointer!=0xffffffff);
		if (TLSThreadPointer != 0xffffffff)
		{
			pthread_key_delete(TLSKey);
			TLSThreadPointer = 0xffffffff;
		}
		delete ThreadHandle;
		return;
	}
	if (ThreadHandle)
	{
		// Killing a thread could leave locks held; wait for it instead.
		std::string name;
		if (Runnable)
			Runnable->getName(name);
		vxwarning("Thread object of '%s' deleted without a wait; waiting for the thread to end", name.c_str());
		wait();
	}
}

void* CWinThread::ProxyFunc(void* param)
{
	CWinThread* parent = static_cast<CWinThread*>(param);
	parent->_StartNice = currentNice();
	parent->ThreadId = systemThreadId();
	parent->ThreadId.notify_all();
	vxassert(TLSThreadPointer != 0xffffffff);
	bool stored = setThreadSlot(parent);
	vxassert(stored);
	try
	{
		parent->Runnable->run();
	}
	catch (const std::exception& e)
	{
		vxwarning("Exception left a thread's run: %s", e.what());
	}
	catch (...)
	{
		vxwarning("Unknown exception left a thread's run");
	}
	setThreadSlot(nullptr);
	parent->_Finished = true;
	return nullptr;
}

void CWinThread::start()
{
	if (isRunning())
		throw EThread(
		    "Starting a thread that is already started, existing thread will continue running, this should not happen");
	// A thread that ended but was not waited for is collected first.
	if (ThreadHandle && !_MainThread)
		wait();
	if (_MainThread || !Runnable || !allocateThreadSlot())
		throw EThread("Cannot create new thread");

	pthread_attr_t attr;
	pthread_attr_init(&attr);
	if (_StackSize != 0)
		pthread_attr_setstacksize(&attr,
		                          _StackSize < PTHREAD_STACK_MIN ? size_t(PTHREAD_STACK_MIN) : size_t(_StackSize));
	_Finished = false;
	ThreadId = 0;
	CHandle* handle = new CHandle;
	int res = pthread_create(&handle->Thread, &attr, ProxyFunc, this);
	pthread_attr_destroy(&attr);
	if (res != 0)
	{
		delete handle;
		throw EThread("Cannot create new thread");
	}
	ThreadHandle = handle;
	_SuspendCount = 0;
	_PriorityBoost = false;
	// The id is known once start returns, as the system gives it at creation elsewhere.
	ThreadId.wait(0);
}

bool CWinThread::isRunning()
{
	if (!ThreadHandle)
		return false;
	return !_Finished;
}

void CWinThread::terminate()
{
	if (!ThreadHandle || _MainThread)
		return;
	vxwarning("A thread cannot be killed safely on this system; waiting for it to end");
	wait();
}

void CWinThread::wait()
{
	if (!ThreadHandle || _MainThread)
		return;
	if (pthread_equal(ThreadHandle->Thread, pthread_self()))
	{
		// A thread cannot wait for itself.
		vxassert(!pthread_equal(ThreadHandle->Thread, pthread_self()));
		return;
	}
	pthread_join(ThreadHandle->Thread, nullptr);
	delete ThreadHandle;
	ThreadHandle = nullptr;
	_SuspendCount = -1;
}

bool CWinThread::setCPUMask(uint64 cpuMask)
{
	if (!ThreadHandle)
		return false;
	cpu_set_t set = setFromMask(cpuMask);
	return pthread_setaffinity_np(ThreadHandle->Thread, sizeof(set), &set) == 0;
}

uint64 CWinThread::getCPUMask()
{
	if (!ThreadHandle)
		return 1;
	cpu_set_t set;
	CPU_ZERO(&set);
	if (pthread_getaffinity_np(ThreadHandle->Thread, sizeof(set), &set) != 0)
		return 1;
	uint64 mask = maskFromSet(set);
	return mask ? mask : 1;
}

void CWinThread::setPriority(int priority)
{
	vxassert(ThreadHandle);
	if (!ThreadHandle)
		return;
	_Priority = priority;
	// A priority is a nice value above the one the thread started with (per thread here), so a
	// process started under nice keeps its threads below it. Lowering needs no privilege; a raise
	// above normal stays recorded only, and back to normal works where the system allows it.
	uint32 tid = ThreadId.load();
	if (tid == 0)
		return;
	const int start = _StartNice.load();
	const int nice = priority >= 0 ? start : priority == -1 ? start + 5 : priority == -2 ? start + 10 : 19;
	const int target = std::min(nice, 19);
	errno = 0;
	int current = getpriority(PRIO_PROCESS, id_t(tid));
	if (errno != 0 || current == target)
		return;
	setpriority(PRIO_PROCESS, id_t(tid), target);
}

std::string CWinThread::getUserName()
{
	std::vector<char> buf(16384);
	passwd pw;
	passwd* result = nullptr;
	if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name)
		return std::string(result->pw_name).substr(0, 511);
	const char* env = std::getenv("USER");
	if (!env || !*env)
		env = std::getenv("LOGNAME");
	return env ? std::string(env).substr(0, 511) : std::string();
}

void CWinThread::enablePriorityBoost(bool enabled)
{
	vxassert(ThreadHandle);
	_PriorityBoost = enabled;
}

void CWinThread::incSuspendCount()
{
	vxassert(ThreadHandle);
	if (!ThreadHandle)
		return;
	++_SuspendCount;
}

void CWinThread::decSuspendCount()
{
	vxassert(ThreadHandle);
	vxassert(_SuspendCount > 0);
	if (!ThreadHandle || _SuspendCount <= 0)
		return;
	--_SuspendCount;
}

void CWinThread::suspend()
{
	if (_SuspendCount == 0)
		incSuspendCount();
}

void CWinThread::resume()
{
	while (_SuspendCount > 0)
		decSuspendCount();
}

// ---------------------------------------------------------------------------------------------
// Processes

CWinProcess::CWinProcess(uint32 processId) : _ProcessHandle(processId) {}

uint64 CWinProcess::getCPUMask()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(pid_t(_ProcessHandle), sizeof(set), &set) != 0)
		return 1;
	uint64 mask = maskFromSet(set);
	return mask ? mask : 1;
}

bool CWinProcess::setCPUMask(uint64 mask)
{
	// Affinity belongs to threads here: set it on every thread of the process.
	cpu_set_t set = setFromMask(mask);
	std::string dir = "/proc/" + toString("%u", _ProcessHandle) + "/task";
	DIR* d = opendir(dir.c_str());
	if (!d)
		return sched_setaffinity(pid_t(_ProcessHandle), sizeof(set), &set) == 0;
	bool ok = true;
	while (dirent* e = readdir(d))
	{
		char* end = nullptr;
		long tid = std::strtol(e->d_name, &end, 10);
		if (tid <= 0 || *end)
			continue;
		if (sched_setaffinity(pid_t(tid), sizeof(set), &set) != 0 && errno != ESRCH)
			ok = false;
	}
	closedir(d);
	return ok;
}

namespace
{

bool procEnumProcesses(uint32* ids, uint32 bytes, uint32* bytesUsed)
{
	DIR* d = opendir("/proc");
	if (!d)
		return false;
	uint32 capacity = bytes / 4, n = 0;
	while (dirent* e = readdir(d))
	{
		char* end = nullptr;
		unsigned long pid = std::strtoul(e->d_name, &end, 10);
		if (!*e->d_name || *end || pid == 0 || pid > 0xffffffffu)
			continue;
		if (n < capacity)
			ids[n++] = uint32(pid);
	}
	closedir(d);
	*bytesUsed = n * 4;
	return true;
}

// The mapped files of a process, in order of first appearance.
bool readModules(uint32 processId, std::vector<std::string>& modules)
{
	std::string path = "/proc/" + toString("%u", processId) + "/maps";
	FILE* f = std::fopen(path.c_str(), "r");
	if (!f)
		return false;
	modules.clear();
	std::vector<char> line(8192);
	while (std::fgets(line.data(), int(line.size()), f))
	{
		size_t len = std::strlen(line.data());
		bool complete = len && line[len - 1] == '\n';
		if (complete)
			line[--len] = 0;
		const char* name = std::strchr(line.data(), '/');
		if (name && (modules.empty() || modules.back() != name))
		{
			bool seen = false;
			for (const std::string& m : modules)
				if (m == name)
				{
					seen = true;
					break;
				}
			if (!seen)
				modules.push_back(name);
		}
		// Skip the rest of an over-long line.
		while (!complete && std::fgets(line.data(), int(line.size()), f))
		{
			len = std::strlen(line.data());
			complete = len && line[len - 1] == '\n';
		}
	}
	std::fclose(f);
	return true;
}

// The last module list read, so that names are not re-read for each module.
std::mutex ModuleCacheMutex;
uint32 ModuleCachePid = 0;
std::vector<std::string> ModuleCache;

bool procEnumProcessModules(uint32 processId, uint32* modules, uint32 bytes, uint32* bytesNeeded)
{
	std::lock_guard<std::mutex> lock(ModuleCacheMutex);
	ModuleCachePid = 0;
	if (!readModules(processId, ModuleCache))
		return false;
	ModuleCachePid = processId;
	uint32 n = uint32(ModuleCache.size());
	for (uint32 i = 0; i < n && i < bytes / 4; ++i)
		modules[i] = i;
	*bytesNeeded = n * 4;
	return true;
}

uint32 procGetModuleFileName(uint32 processId, uint32 module, char* name, uint32 size)
{
	std::lock_guard<std::mutex> lock(ModuleCacheMutex);
	if (ModuleCachePid != processId)
	{
		ModuleCachePid = 0;
		if (!readModules(processId, ModuleCache))
			return 0;
		ModuleCachePid = processId;
	}
	if (module >= ModuleCache.size() || size == 0)
		return 0;
	const std::string& m = ModuleCache[module];
	uint32 len = uint32(std::min<size_t>(m.size(), size - 1));
	std::memcpy(name, m.data(), len);
	name[len] = 0;
	return len;
}

bool procOpenProcess(uint32 processId)
{
	std::string path = "/proc/" + toString("%u", processId) + "/maps";
	int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	::close(fd);
	return true;
}

std::string fileNamePart(const std::string& path)
{
	size_t pos = path.find_last_of("/\\");
	return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool sameTextIgnoringCase(const std::string& a, const std::string& b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); ++i)
	{
		char x = a[i], y = b[i];
		if (x >= 'A' && x <= 'Z')
			x = char(x - 'A' + 'a');
		if (y >= 'A' && y <= 'Z')
			y = char(y - 'A' + 'a');
		if (x != y)
			return false;
	}
	return true;
}

} // namespace

CPSAPILib::TEnumProcesses CPSAPILib::EnumProcesses = nullptr;
CPSAPILib::TGetModuleFileNameExA CPSAPILib::GetModuleFileNameExA = nullptr;
CPSAPILib::TEnumProcessModules CPSAPILib::EnumProcessModules = nullptr;
CPSAPILib::TOpenProcess CPSAPILib::OpenProcess = nullptr;
bool CPSAPILib::_LoadFailed = false;
bool CPSAPILib::_Loaded = false;

bool CPSAPILib::init()
{
	if (_LoadFailed)
		return false;
	if (_Loaded)
		return true;
	// The process table is /proc.
	if (::access("/proc/self", R_OK) != 0)
	{
		vxwarning("couldn't load psapi.dll, possibly not supported by os");
		_LoadFailed = true;
		return false;
	}
	// Functions already set (test doubles) are kept.
	if (!EnumProcesses)
		EnumProcesses = procEnumProcesses;
	if (!GetModuleFileNameExA)
		GetModuleFileNameExA = procGetModuleFileName;
	if (!EnumProcessModules)
		EnumProcessModules = procEnumProcessModules;
	if (!OpenProcess)
		OpenProcess = procOpenProcess;
	_Loaded = true;
	return true;
}

bool CWinProcess::enumProcessesId(std::vector<uint32>& processesId)
{
	if (!CPSAPILib::init() || !CPSAPILib::EnumProcesses)
		return false;
	std::vector<uint32> ids(16);
	uint32 used = 0;
	for (;;)
	{
		if (!CPSAPILib::EnumProcesses(ids.data(), uint32(ids.size() * 4), &used))
		{
			vxwarning("Processes enumeration failed!");
			return false;
		}
		if (used < ids.size() * 4)
			break;
		if (ids.size() >= (1u << 26))
			break;
		ids.resize(ids.size() * 2);
	}
	ids.resize(used / 4);
	processesId.swap(ids);
	return true;
}

bool CWinProcess::getProcessModules(uint32 processId, std::vector<std::string>& moduleNames)
{
	if (!CPSAPILib::init() || !CPSAPILib::EnumProcessModules || !CPSAPILib::GetModuleFileNameExA)
		return false;
	if (CPSAPILib::OpenProcess && !CPSAPILib::OpenProcess(processId))
		return false;
	std::vector<uint32> modules(2);
	uint32 needed = 0;
	for (;;)
	{
		if (!CPSAPILib::EnumProcessModules(processId, modules.data(), uint32(modules.size() * 4), &needed))
			return false;
		if (needed < modules.size() * 4)
			break;
		if (modules.size() >= (1u << 26))
			break;
		modules.resize(modules.size() * 2);
	}
	modules.resize(std::min<size_t>(needed / 4, modules.size()));
	moduleNames.clear();
	char name[260];
	for (uint32 m : modules)
		if (CPSAPILib::GetModuleFileNameExA(processId, m, name, sizeof(name)) != 0)
			moduleNames.push_back(name);
	return true;
}

uint32 CWinProcess::findProcessIdByModuleName(const std::string& moduleFileName)
{
	std::vector<uint32> ids;
	if (!enumProcessesId(ids))
		return 0;
	std::vector<std::string> modules;
	for (uint32 id : ids)
	{
		if (!getProcessModules(id, modules))
			continue;
		for (const std::string& m : modules)
			if (sameTextIgnoringCase(fileNamePart(m), moduleFileName))
				return id;
	}
	return 0;
}

bool CWinProcess::terminateProcess(uint32 processId, uint /*exitCode*/)
{
	// Ids beyond the positive range would address process groups.
	if (processId == 0 || processId > uint32(INT_MAX))
		return false;
	if (::kill(pid_t(processId), 0) != 0)
		return false;
	return ::kill(pid_t(processId), SIGKILL) == 0;
}

bool CWinProcess::terminateProcessByModuleName(const std::string& moduleFileName, uint exitCode)
{
	return terminateProcess(findProcessIdByModuleName(moduleFileName), exitCode);
}

} // namespace VXMISC
