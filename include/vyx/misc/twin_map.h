// Two maps kept in step: A to B and B to A.
#ifndef VX_TWIN_MAP_H
#define VX_TWIN_MAP_H

#include <map>

#include "vyx/misc/debug.h"

namespace VXMISC
{

template <class A, class B> class CTwinMap
{
public:
	typedef std::map<A, B> TAToBMap;
	typedef std::map<B, A> TBToAMap;

	void add(const A& valueA, const B& valueB)
	{
		vxassert(!getB(valueA));
		vxassert(!getA(valueB));
		_AToB[valueA] = valueB;
		_BToA[valueB] = valueA;
	}

	void removeWithB(const B& valueB)
	{
		auto itB = _BToA.find(valueB);
		vxassert(itB != _BToA.end());
		if (itB == _BToA.end())
			return;
		auto itA = _AToB.find(itB->second);
		vxassert(itA != _AToB.end());
		if (itA != _AToB.end())
			_AToB.erase(itA);
		_BToA.erase(itB);
	}

	void removeWithA(const A& valueA)
	{
		auto itA = _AToB.find(valueA);
		vxassert(itA != _AToB.end());
		if (itA == _AToB.end())
			return;
		auto itB = _BToA.find(itA->second);
		vxassert(itB != _BToA.end());
		if (itB != _BToA.end())
			_BToA.erase(itB);
		_AToB.erase(itA);
	}

	const A* getA(const B& valueB) const
	{
		auto it = _BToA.find(valueB);
		return it == _BToA.end() ? nullptr : &it->second;
	}
	const B* getB(const A& valueA) const
	{
		auto it = _AToB.find(valueA);
		return it == _AToB.end() ? nullptr : &it->second;
	}

	const TAToBMap& getAToBMap() const { return _AToB; }
	const TBToAMap& getBToAMap() const { return _BToA; }

private:
	TAToBMap _AToB;
	TBToAMap _BToA;
};

} // namespace VXMISC

#endif
