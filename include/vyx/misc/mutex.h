// The engine's locks: the ordinary recursive lock, the timed robust lock, the named lock and
// the spin lock, with scope and value helpers.
#ifndef VX_MUTEX_H
#define VX_MUTEX_H

#include <pthread.h>

#include <atomic>
#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// The ordinary lock: recursive for its owner.
class CFairMutex
{
public:
	CFairMutex();
	explicit CFairMutex(const std::string& name);
	~CFairMutex();
	CFairMutex(const CFairMutex&) = delete;
	CFairMutex& operator=(const CFairMutex&) = delete;

	void enter();
	void leave();
	const std::string& getName() const { return _Name; }

private:
	void init();
	std::string _Name;
	pthread_mutex_t _CriticalSection;
	bool _Valid = false;
};

// Wait with a time limit (10000 ms; tests may shorten it). A dead lock, a forgotten release or a
// failure is a fatal error; the caller still ends up holding the mutex before it returns.
void EnterMutex(pthread_mutex_t* handle);
void LeaveMutex(pthread_mutex_t* handle);
uint32 getMutexWaitLimitMs();
void setMutexWaitLimitMs(uint32 ms);

// A robust, recursive system mutex waited for with the time limit.
class CUnfairMutex
{
public:
	CUnfairMutex();
	explicit CUnfairMutex(const std::string& name);
	~CUnfairMutex();
	CUnfairMutex(const CUnfairMutex&) = delete;
	CUnfairMutex& operator=(const CUnfairMutex&) = delete;

	void enter();
	void leave();

private:
	pthread_mutex_t* _Mutex;
};

struct CNamedMutexShared;

// A mutex found by name: objects created with one name, in any process of the user, share one
// robust mutex, waited for with the time limit.
class CNamedMutex
{
public:
	CNamedMutex();
	~CNamedMutex();
	CNamedMutex(const CNamedMutex&) = delete;
	CNamedMutex& operator=(const CNamedMutex&) = delete;

	bool createByName(const char* name);
	void destroy();
	void enter();
	void leave();
	// This object's handle of the mutex behind the name (null before createByName).
	pthread_mutex_t* handle() const;

private:
	CNamedMutexShared* _Shared = nullptr;
	int _File = -1;
	std::string _ObjectName;
};

// One word taken by atomic exchange, with a sleeping back-off. Not re-entrant.
class CSpinMutex
{
public:
	CSpinMutex() : _Lock(0) {}
	CSpinMutex(const CSpinMutex&) = delete;
	CSpinMutex& operator=(const CSpinMutex&) = delete;

	void enter()
	{
		if (_Lock.exchange(1, std::memory_order_seq_cst) == 0)
			return;
		enterSlow();
	}
	void leave() { _Lock.store(0, std::memory_order_release); }

	// The back-off sleep of retry i in ms.
	static uint32 backOffMs(uint32 i);
	// The sleep of the back-off (tests record it); null restores sleepMs.
	typedef void (*TSleepFunction)(uint32 ms);
	static void setSleepFunction(TSleepFunction f);

private:
	void enterSlow();
	std::atomic<uint32> _Lock;
};

class CSpinMutexGuard
{
public:
	explicit CSpinMutexGuard(CSpinMutex& m) : _Mutex(&m) { _Mutex->enter(); }
	~CSpinMutexGuard() { _Mutex->leave(); }
	CSpinMutexGuard(const CSpinMutexGuard&) = delete;
	CSpinMutexGuard& operator=(const CSpinMutexGuard&) = delete;

private:
	CSpinMutex* _Mutex;
};

// A value reached only through an accessor that holds its lock.
template <class T> class CSynchronizedValue
{
public:
	explicit CSynchronizedValue(const std::string& name) : _Mutex(name) {}

	class CAccess
	{
	public:
		explicit CAccess(CSynchronizedValue& sv) : _Owner(&sv) { _Owner->_Mutex.enter(); }
		~CAccess() { _Owner->_Mutex.leave(); }
		CAccess(const CAccess&) = delete;
		CAccess& operator=(const CAccess&) = delete;
		T& value() { return _Owner->_Value; }

	private:
		CSynchronizedValue* _Owner;
	};

private:
	CFairMutex _Mutex;
	T _Value{};
};

} // namespace VXMISC

#endif
