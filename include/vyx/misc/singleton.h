// A singleton made by hand: at most one object of a class that derives from CManualSingleton of
// itself exists at a time; it registers at construction and leaves at destruction.
#ifndef VX_SINGLETON_H
#define VX_SINGLETON_H

#include "vyx/misc/debug.h"

namespace VXMISC
{

template <class T> class CManualSingleton
{
public:
	// The registered object; asserts that one exists (and still gives null after the report).
	static T* getInstance()
	{
		vxassert(_instance() != NULL);
		return static_cast<T*>(_instance());
	}
	static bool isInitialized() { return _instance() != nullptr; }

protected:
	CManualSingleton()
	{
		vxassert(_instance() == NULL);
		// A second object leaves the first one registered.
		if (!_instance())
			_instance() = this;
	}
	~CManualSingleton()
	{
		vxassert(_instance() == this);
		if (_instance() == this)
			_instance() = nullptr;
	}
	CManualSingleton(const CManualSingleton&) = delete;
	CManualSingleton& operator=(const CManualSingleton&) = delete;

private:
	// The base, not T: the object is not a T yet while the base is built.
	static CManualSingleton*& _instance()
	{
		static CManualSingleton* instance = nullptr;
		return instance;
	}
};

} // namespace VXMISC

#endif
