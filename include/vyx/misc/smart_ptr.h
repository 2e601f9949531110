// Intrusive reference counting: CRefCount, the strong pointer CSmartPtr and the weak pointer CRefPtr.
#ifndef VX_SMART_PTR_H
#define VX_SMART_PTR_H

#include <atomic>

#include "vyx/misc/debug.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// Base of shared engine objects. No virtual operation here: the derived classes declare a
// virtual destructor when they are deleted through a base pointer.
class CRefCount
{
public:
	// Record that all weak pointers to one object share.
	struct CWeakRecord
	{
		CRefCount* Object;
		sint32 WeakRefs;
		bool IsNull;
	};

	// The one record of objects no weak pointer points at, and of null weak pointers. Never freed.
	static CWeakRecord NullWeakRecord;

	mutable sint32 StrongRefs;
	mutable CWeakRecord* WeakRecord;

	CRefCount() : StrongRefs(0), WeakRecord(&NullWeakRecord) {}
	// A copy shares neither the count nor the weak pointers of its source.
	CRefCount(const CRefCount&) : StrongRefs(0), WeakRecord(&NullWeakRecord) {}
	CRefCount& operator=(const CRefCount&) { return *this; }
	~CRefCount()
	{
		if (!WeakRecord->IsNull)
			WeakRecord->Object = nullptr;
	}

	sint32 getRefCount() const { return StrongRefs; }

	// Releases one weak pointer's hold on a record (the record may be freed).
	static void unlinkWeakRecord(CWeakRecord* record);
	// The record of an object, created when it has none yet; its count is raised by one.
	static CWeakRecord* linkWeakRecord(const CRefCount* object);
};

// Strong pointer: keeps the object alive, deletes it with the last holder.
template <class T> class CSmartPtr
{
public:
	CSmartPtr() : _Target(nullptr) {}
	CSmartPtr(T* p) : _Target(p)
	{
		if (_Target)
			++_Target->StrongRefs;
	}
	CSmartPtr(const CSmartPtr& other) : _Target(other._Target)
	{
		if (_Target)
			++_Target->StrongRefs;
	}
	// From a pointer to a derived class.
	template <class U> CSmartPtr(const CSmartPtr<U>& other) : _Target(other.getPtr())
	{
		if (_Target)
			++_Target->StrongRefs;
	}
	~CSmartPtr() { release(); }

	CSmartPtr& operator=(T* p)
	{
		// Raise before releasing, so that assigning an object to itself keeps it alive.
		if (p)
			++p->StrongRefs;
		T* old = _Target;
		_Target = p;
		if (old && --old->StrongRefs == 0)
			delete old;
		return *this;
	}
	CSmartPtr& operator=(const CSmartPtr& other) { return *this = other._Target; }
	// Exchanges the pointers without touching the counts.
	void swap(CSmartPtr& other) noexcept
	{
		T* t = _Target;
		_Target = other._Target;
		other._Target = t;
	}
	friend void swap(CSmartPtr& a, CSmartPtr& b) noexcept { a.swap(b); }
	template <class U> CSmartPtr& operator=(const CSmartPtr<U>& other)
	{
		T* p = other.getPtr(); // only an implicit (upward) conversion
		return *this = p;
	}

	operator T*() const { return _Target; }
	T& operator*() const { return *_Target; }
	T* operator->() const { return _Target; }
	T* getPtr() const { return _Target; }
	bool isNull() const { return _Target == nullptr; }

private:
	void release()
	{
		if (_Target)
		{
			T* target = _Target;
			_Target = nullptr;
			if (--target->StrongRefs == 0)
				delete target;
		}
	}

	T* _Target;
};

// Weak pointer: keeps nothing alive and reads null once its object is gone.
template <class T> class CRefPtr
{
public:
	CRefPtr() : _Record(&CRefCount::NullWeakRecord), _Cached(nullptr) {}
	CRefPtr(T* v) : _Record(&CRefCount::NullWeakRecord), _Cached(v)
	{
		if (v)
			_Record = CRefCount::linkWeakRecord(v);
	}
	CRefPtr(const CRefPtr& other) : _Record(&CRefCount::NullWeakRecord), _Cached(nullptr) { *this = other; }
	~CRefPtr()
	{
		CRefCount::unlinkWeakRecord(_Record);
		_Record = &CRefCount::NullWeakRecord;
		_Cached = nullptr;
	}

	CRefPtr& operator=(T* v)
	{
		_Cached = v;
		CRefCount::CWeakRecord* old = _Record;
		if (v)
		{
			CRefCount::CWeakRecord* record = CRefCount::linkWeakRecord(v);
			CRefCount::unlinkWeakRecord(old);
			_Record = record;
		}
		else
		{
			CRefCount::unlinkWeakRecord(old);
			_Record = &CRefCount::NullWeakRecord;
		}
		return *this;
	}

	CRefPtr& operator=(const CRefPtr& other)
	{
		CRefCount::CWeakRecord* record = other._Record;
		if (!record->IsNull)
			++record->WeakRefs;
		CRefCount::unlinkWeakRecord(_Record);
		_Record = record;
		_Cached = static_cast<T*>(record->Object);
		return *this;
	}

	// Deletes the object, whatever strong pointers still hold it, and becomes null.
	void kill()
	{
		T* object = static_cast<T*>(_Record->Object);
		CRefCount::unlinkWeakRecord(_Record);
		_Record = &CRefCount::NullWeakRecord;
		_Cached = nullptr;
		delete object;
	}

	T* get() const
	{
		_Cached = static_cast<T*>(_Record->Object);
		return _Cached;
	}
	operator T*() const { return get(); }
	T& operator*() const { return *get(); }
	T* operator->() const { return get(); }

	const CRefCount::CWeakRecord* record() const { return _Record; }

private:
	CRefCount::CWeakRecord* _Record;
	mutable T* _Cached;
};

// Compares a weak pointer with the literal null; any other integer is a caller error.
template <class T> bool operator==(const CRefPtr<T>& p, int null)
{
	vxassert(null == 0);
	return p.get() == nullptr;
}

} // namespace VXMISC

#endif
