// An owning set of public objects: each object belongs to one set from its creation to its erase.
#ifndef VX3D_PTR_SET_H
#define VX3D_PTR_SET_H

#include <set>

#include "vyx/misc/debug.h"

namespace VX3D
{

template <class T> class CPtrSet
{
public:
	CPtrSet() = default;
	~CPtrSet() { clear(); }
	CPtrSet(const CPtrSet&) = delete;
	CPtrSet& operator=(const CPtrSet&) = delete;

	T* insert(T* p)
	{
		_Set.insert(p);
		return p;
	}
	// Null does nothing; a pointer the set does not hold is the fatal error with the message.
	void erase(T* p, const char* message = "Object do not exist in the set")
	{
		if (p == nullptr)
			return;
		auto it = _Set.find(p);
		if (it == _Set.end())
		{
			vxerror("%s", message);
			return;
		}
		_Set.erase(it);
		delete p;
	}
	void clear()
	{
		// Taken out first: a destructor may look at the set.
		std::set<T*> objects;
		objects.swap(_Set);
		for (T* p : objects)
			delete p;
	}
	bool contains(const T* p) const { return _Set.count(const_cast<T*>(p)) != 0; }
	size_t size() const { return _Set.size(); }
	bool empty() const { return _Set.empty(); }
	const std::set<T*>& objects() const { return _Set; }

private:
	std::set<T*> _Set;
};

} // namespace VX3D

#endif
