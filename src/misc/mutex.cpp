/*
 * Provides recursive locks over pthread mutexes, locks shared by name inside the process, and the
 * slow path of a spin lock. CUnfairMutex and CNamedMutex both lock through EnterMutex and
 * LeaveMutex, which add a reported time limit and recovery from a dead owner; CFairMutex calls
 * pthread directly. A named mutex is one counted entry in a table, created by the first user and
 * freed by the last. The wait limit and the spin sleep function are process-wide atomics, so they
 * can change while other threads wait.
 */
#include "vyx/misc/mutex.h"

#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

// ---------------------------------------------------------------------------------------------
// CFairMutex

CFairMutex::CFairMutex() : _Name("unset mutex name")
{
	init();
}

CFairMutex::CFairMutex(const std::string& name) : _Name(name)
{
	init();
}

// Recursive type: the owning thread may enter again and must leave as many times. _Valid records
// whether the handle was really initialized, and the other methods touch the handle only when it
// is set.
void CFairMutex::init()
{
	pthread_mutexattr_t attr;
	bool ok = pthread_mutexattr_init(&attr) == 0;
	ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
	ok = ok && pthread_mutex_init(&_CriticalSection, &attr) == 0;
	pthread_mutexattr_destroy(&attr);
	_Valid = ok;
	if (!ok)
		vxerror("Error entering critical section");
}

CFairMutex::~CFairMutex()
{
	if (_Valid)
		pthread_mutex_destroy(&_CriticalSection);
}

void CFairMutex::enter()
{
	if (_Valid)
		pthread_mutex_lock(&_CriticalSection);
}

void CFairMutex::leave()
{
	if (_Valid)
		pthread_mutex_unlock(&_CriticalSection);
}

// ---------------------------------------------------------------------------------------------
// System mutexes

namespace
{
std::atomic<uint32> MutexWaitLimitMs{10000};

pthread_mutex_t* createSystemMutex(bool processShared)
{
	pthread_mutex_t* m = new pthread_mutex_t;
	pthread_mutexattr_t attr;
	bool ok = pthread_mutexattr_init(&attr) == 0;
	ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
	// A robust mutex does not stay locked for ever when its owner thread dies: the next locker
	// gets EOWNERDEAD, which EnterMutex handles.
	ok = ok && pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0;
	if (processShared)
		ok = ok && pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0;
	ok = ok && pthread_mutex_init(m, &attr) == 0;
	pthread_mutexattr_destroy(&attr);
	if (!ok)
	{
		// The mutex was not initialized here, so its memory is freed without
		// pthread_mutex_destroy.
		delete m;
		return nullptr;
	}
	return m;
}

void destroySystemMutex(pthread_mutex_t* m)
{
	if (m)
	{
		pthread_mutex_destroy(m);
		delete m;
	}
}
} // namespace

uint32 getMutexWaitLimitMs()
{
	return MutexWaitLimitMs.load();
}

void setMutexWaitLimitMs(uint32 ms)
{
	MutexWaitLimitMs.store(ms);
}

// Waits up to the limit, reports a timeout, then waits on without a limit. A normal return means
// the caller holds the mutex; a null handle or a failed second wait throws.
void EnterMutex(pthread_mutex_t* handle)
{
	if (handle == nullptr)
	{
		vxerror("EnterMutex failed");
		throw Exception("EnterMutex failed");
	}
	timespec deadline;
	clock_gettime(CLOCK_MONOTONIC, &deadline);
	uint32 limit = MutexWaitLimitMs.load();
	deadline.tv_sec += limit / 1000;
	deadline.tv_nsec += long(limit % 1000) * 1000000L;
	// Carries into the seconds, as tv_nsec must stay below one second. A limit of 1500 ms at
	// 700000000 ns gives 1200000000 ns, which becomes one more second and 200000000 ns.
	if (deadline.tv_nsec >= 1000000000L)
	{
		deadline.tv_sec += 1;
		deadline.tv_nsec -= 1000000000L;
	}
	int r = pthread_mutex_clocklock(handle, CLOCK_MONOTONIC, &deadline);
	if (r == 0)
		return;
	if (r == EOWNERDEAD)
	{
		// Handed over by the system: the caller holds it now.
		pthread_mutex_consistent(handle);
		vxerror("A thread forgot to release the mutex");
		return;
	}
	if (r == ETIMEDOUT)
		vxerror("Dead lock in a mutex (or more that 10s for the critical section");
	else
		vxerror("EnterMutex failed");
	// The guarded code never runs without the mutex: keep waiting after the report.
	r = pthread_mutex_lock(handle);
	// The owner may also die during this second wait. Without marking the mutex consistent, the
	// next unlock would make it permanently unusable.
	if (r == EOWNERDEAD)
	{
		pthread_mutex_consistent(handle);
		return;
	}
	if (r != 0)
		throw Exception("EnterMutex failed");
}

// A null handle is reported as EINVAL, where EnterMutex throws.
void LeaveMutex(pthread_mutex_t* handle)
{
	int r = handle ? pthread_mutex_unlock(handle) : EINVAL;
	if (r != 0)
		vxerror("error while releasing the mutex (0x%x %d), %p", unsigned(r), r, (void*)handle);
}

// ---------------------------------------------------------------------------------------------
// CUnfairMutex

CUnfairMutex::CUnfairMutex() : _Mutex(createSystemMutex(false))
{
	vxassert(_Mutex != NULL);
}

// The name is ignored.
CUnfairMutex::CUnfairMutex(const std::string&) : CUnfairMutex()
{
}

CUnfairMutex::~CUnfairMutex()
{
	destroySystemMutex(_Mutex);
}

void CUnfairMutex::enter()
{
	EnterMutex(_Mutex);
}

void CUnfairMutex::leave()
{
	LeaveMutex(_Mutex);
}

// ---------------------------------------------------------------------------------------------
// CNamedMutex: the names live in this process.

struct CNamedMutexEntry
{
	std::string Name;
	pthread_mutex_t* Mutex = nullptr;
	uint32 Users = 0;
};

namespace
{
std::mutex NamedMutexesLock;
std::map<std::string, CNamedMutexEntry*>& namedMutexes()
{
	// Built on first use, so a named mutex created during static initialization finds the table
	// ready.
	static std::map<std::string, CNamedMutexEntry*> table;
	return table;
}
} // namespace

CNamedMutex::CNamedMutex() = default;

CNamedMutex::~CNamedMutex()
{
	destroy();
}

bool CNamedMutex::createByName(const char* name)
{
	if (name == nullptr)
		return false;
	// Must come before the guard: destroy takes the same non-recursive lock and would deadlock
	// under it. The old name is therefore given up even if the creation below fails.
	destroy();
	std::lock_guard<std::mutex> guard(NamedMutexesLock);
	auto& table = namedMutexes();
	auto it = table.find(name);
	if (it == table.end())
	{
		pthread_mutex_t* m = createSystemMutex(false);
		if (m == nullptr)
			return false;
		CNamedMutexEntry* e = new CNamedMutexEntry;
		e->Name = name;
		e->Mutex = m;
		it = table.emplace(e->Name, e).first;
	}
	it->second->Users++;
	_Handle = it->second;
	return true;
}

void CNamedMutex::destroy()
{
	if (_Handle == nullptr)
		return;
	std::lock_guard<std::mutex> guard(NamedMutexesLock);
	if (--_Handle->Users == 0)
	{
		// The entry must leave the table before it is deleted, since its Name is the key for the
		// erase and a later createByName would find a dangling pointer.
		namedMutexes().erase(_Handle->Name);
		destroySystemMutex(_Handle->Mutex);
		delete _Handle;
	}
	_Handle = nullptr;
}

pthread_mutex_t* CNamedMutex::handle() const
{
	return _Handle ? _Handle->Mutex : nullptr;
}

void CNamedMutex::enter()
{
	EnterMutex(handle());
}

void CNamedMutex::leave()
{
	LeaveMutex(handle());
}

// ---------------------------------------------------------------------------------------------
// CSpinMutex

namespace
{
std::atomic<CSpinMutex::TSleepFunction> SpinSleep{nullptr};
}

// Milliseconds to sleep after failed try i: 0 for i up to 14, then 2 at 15, 4 at 16, doubling to
// 128 from 21 on.
uint32 CSpinMutex::backOffMs(uint32 i)
{
	uint32 w = i + 6;
	if (w > 27)
		w = 27;
	return w <= 20 ? 0 : (1u << (w - 20));
}

void CSpinMutex::setSleepFunction(TSleepFunction f)
{
	SpinSleep.store(f);
}

void CSpinMutex::enterSlow()
{
	for (uint32 i = 0;; ++i)
	{
		uint32 wait = backOffMs(i < 64 ? i : 64);
		// The exchange returns the old value: 0 means the lock was free and is now ours, 1 leaves
		// it as it was.
		if (_Lock.exchange(1, std::memory_order_seq_cst) == 0)
			return;
		TSleepFunction f = SpinSleep.load();
		if (f)
			f(wait);
		else
			sleepMs(wait);
	}
}

} // namespace VXMISC
