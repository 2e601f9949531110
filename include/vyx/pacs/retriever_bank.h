// The local retrievers that the instances of a world refer to by index, held in memory or
// loaded on demand as <bank name>_<id>.lr.
#ifndef VX_PACS_RETRIEVER_BANK_H
#define VX_PACS_RETRIEVER_BANK_H

#include <set>
#include <string>
#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/pacs/local_retriever.h"

namespace VXPACS
{

class CRetrieverBank
{
public:
	std::vector<CLocalRetriever> _Retrievers;
	bool _AllInMemory = true;
	std::string _BankName;
	std::set<uint32> _LoadedIds;

	CRetrieverBank() = default;
	// A bank of count retrievers, none loaded, read on demand from name_<id>.lr.
	CRetrieverBank(const std::string& bankName, uint32 count);

	const CLocalRetriever& getRetriever(uint32 n) const;
	bool isLoaded(uint32 n) const { return n < _Retrievers.size() && _Retrievers[n]._IsLoaded; }
	uint32 size() const { return uint32(_Retrievers.size()); }
	const std::vector<CLocalRetriever>& getRetrievers() const { return _Retrievers; }
	const std::string& getNamePrefix() const { return _BankName; }
	bool allLoaded() const { return _AllInMemory; }
	uint32 addRetriever(const CLocalRetriever& retriever);
	void loadRetriever(uint32 n, VXMISC::IStream& stream);
	void unloadRetriever(uint32 n);
	void diffLoaded(const std::set<uint32>& wanted, std::set<uint32>& toLoad, std::set<uint32>& toUnload);
	std::string getRetrieverFileName(uint32 n) const;
};

} // namespace VXPACS

#endif
