#include "kest_stream_read.h"

#include <unordered_map>
#include <vector>

#include "vyx/kest/primitive.h"

namespace VXKEST
{
namespace KestStreamRead
{

namespace
{
struct CReadState
{
	int Depth = 0;
	int Levels = 0;
	VXMISC::uint64 Counter = 0;
	// Object -> order in which its read started.
	std::unordered_map<const void*, VXMISC::uint64> Seen;
	std::vector<VXMISC::IStreamable*> Retired;
};

thread_local CReadState State;

bool isKestObject(VXMISC::IStreamable* object)
{
	return dynamic_cast<IPrimitive*>(object) != nullptr || dynamic_cast<IProperty*>(object) != nullptr;
}

[[noreturn]] void refuse(VXMISC::IStream& f)
{
	throw VXMISC::EInvalidDataStream(f, "Invalid data format");
}
} // namespace

CScope::CScope()
{
	++State.Depth;
}

CScope::~CScope()
{
	if (--State.Depth == 0)
	{
		State.Seen.clear();
		std::vector<VXMISC::IStreamable*> retired;
		retired.swap(State.Retired);
		for (VXMISC::IStreamable* object : retired)
			delete object;
	}
}

CLevel::CLevel(VXMISC::IStream& f)
{
	if (State.Levels >= MaxLevels)
		throw VXMISC::EInvalidDataStream(f, "Primitive tree too deep");
	++State.Levels;
}

CLevel::~CLevel()
{
	--State.Levels;
}

void noteObject(const void* object)
{
	if (State.Depth > 0)
		State.Seen[object] = State.Counter++;
}

void retire(VXMISC::IStreamable* object)
{
	if (object)
		State.Retired.push_back(object);
}

VXMISC::IStreamable* readOwnedStreamable(VXMISC::IStream& f, bool (*isWanted)(VXMISC::IStreamable*))
{
	CScope scope;
	const VXMISC::uint64 before = State.Counter;
	// Created by this call: our classes note themselves as their read starts; an object of any
	// other class can only be new, since such objects are never kept.
	auto createdHere = [before](VXMISC::IStreamable* object)
	{
		auto it = State.Seen.find(object);
		if (it != State.Seen.end())
			return it->second >= before;
		return !isKestObject(object);
	};

	VXMISC::IStreamable* object = nullptr;
	try
	{
		f.serialIStreamable(object);
	}
	catch (...)
	{
		if (object && createdHere(object))
			delete object;
		throw;
	}
	if (!object || !createdHere(object))
		refuse(f);
	if (!isWanted(object))
	{
		delete object;
		refuse(f);
	}
	return object;
}

} // namespace KestStreamRead
} // namespace VXKEST
