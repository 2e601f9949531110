/*
 * Keeps local retrievers by index and streams their contents in and out. loadRetriever and
 * unloadRetriever record in _LoadedIds what they change, and diffLoaded compares that set with a
 * wanted one to tell which ids to pass to each of them.
 */
#include "vyx/pacs/retriever_bank.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;

namespace VXPACS
{

CRetrieverBank::CRetrieverBank(const std::string& bankName, uint32 count)
    : _Retrievers(count), _AllInMemory(false), _BankName(bankName)
{
}

const CLocalRetriever& CRetrieverBank::getRetriever(uint32 n) const
{
	vxassert(n < _Retrievers.size());
	if (n >= _Retrievers.size())
		throw EPacsError(toString("retriever %u is not in the bank", n));
	return _Retrievers[n];
}

uint32 CRetrieverBank::addRetriever(const CLocalRetriever& retriever)
{
	// Growing the vector can move its elements, so references obtained earlier from getRetriever
	// may no longer be valid.
	_Retrievers.push_back(retriever);
	return uint32(_Retrievers.size() - 1);
}

std::string CRetrieverBank::getRetrieverFileName(uint32 n) const
{
	return _BankName + "_" + toString(sint32(n)) + ".lr";
}

void CRetrieverBank::loadRetriever(uint32 n, IStream& stream)
{
	if (_AllInMemory || n >= _Retrievers.size() || _Retrievers[n]._IsLoaded)
	{
		vxwarning("RetrieverBank '%s' asked to load retriever %d whereas not needed, aborted", _BankName.c_str(),
		          sint32(n));
		return;
	}
	_Retrievers[n].serial(stream);
	_LoadedIds.insert(n);
}

void CRetrieverBank::unloadRetriever(uint32 n)
{
	if (_AllInMemory || n >= _Retrievers.size() || !_Retrievers[n]._IsLoaded)
	{
		vxwarning("RetrieverBank '%s' asked to unload retriever %d whereas not needed, aborted", _BankName.c_str(),
		          sint32(n));
		return;
	}
	_Retrievers[n].reset();
	_LoadedIds.erase(n);
}

void CRetrieverBank::diffLoaded(const std::set<uint32>& wanted, std::set<uint32>& toLoad, std::set<uint32>& toUnload)
{
	// Marks start and end false. With 1 and 2 loaded and 2 and 3 wanted, 1 and 2 get marked; 2 is
	// then cleared, 3 is unmarked and goes to toLoad, and 1, still marked, goes to toUnload.
	// Neither output set is emptied first.
	for (uint32 id : _LoadedIds)
		if (id < _Retrievers.size())
			_Retrievers[id]._BankMark = true;
	for (uint32 id : wanted)
	{
		if (id >= _Retrievers.size())
			continue;
		if (!_Retrievers[id]._BankMark)
			toLoad.insert(id);
		_Retrievers[id]._BankMark = false;
	}
	for (uint32 id : _LoadedIds)
	{
		if (id >= _Retrievers.size())
			continue;
		if (_Retrievers[id]._BankMark)
			toUnload.insert(id);
		_Retrievers[id]._BankMark = false;
	}
}

} // namespace VXPACS
