// Text interning: numbered texts with a packed read-only form, and unique text copies whose
// addresses serve as ids.
#ifndef VX_STRING_MAPPER_H
#define VX_STRING_MAPPER_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vyx/misc/mutex.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class IStream;

// Gives every distinct text a number from 0 (the empty text is always 0). Owned by one user,
// no lock. memoryCompress packs all texts into one block; only get works in that form.
class CStaticStringMapper
{
public:
	CStaticStringMapper();
	~CStaticStringMapper();

	CStaticStringMapper(const CStaticStringMapper&) = delete;
	CStaticStringMapper& operator=(const CStaticStringMapper&) = delete;

	uint32 add(const std::string& text);
	bool isAdded(const std::string& text) const;
	// Null for an unknown id in the map form.
	const char* get(uint32 stringId) const;

	void memoryCompress();
	void memoryExpand();
	bool isMemoryCompressed() const { return _MemoryCompressed; }

	void clear();
	uint32 getCount() const { return _NextId; }

	// Ids travel as their texts; reading re-interns them in this mapper.
	void serial(IStream& stream, uint32& id);
	void serial(IStream& stream, std::vector<uint32>& ids);

private:
	std::map<std::string, uint32> _TextToId;
	std::map<uint32, std::string> _IdToText;
	uint32 _NextId;
	char* _PackedTexts;
	std::vector<const char*> _IdToStr;
	bool _MemoryCompressed;
};

// Thread-safe set of unique text copies; an id is the address of the one copy of its text, so
// equal texts have equal ids. The null id is the empty text. Copies never move while the
// mapper lives.
class CStringIdMapper
{
public:
	typedef const std::string* TTextId;

	CStringIdMapper();
	~CStringIdMapper();

	CStringIdMapper(const CStringIdMapper&) = delete;
	CStringIdMapper& operator=(const CStringIdMapper&) = delete;

	// A separate mapper on the heap; its owner deletes it.
	static CStringIdMapper* createMapper();
	// The process-wide mapper (created on first use, destroyed at exit).
	static CStringIdMapper& getGlobalMapper();

	TTextId map(const std::string& text);
	// The text of an id (the empty text for the null id); needs no lock.
	const std::string& unmap(TTextId id) const { return id ? *id : *_EmptyText; }

	void serial(IStream& stream, TTextId& id);

private:
	struct CCompare
	{
		bool operator()(const std::string* a, const std::string* b) const { return *a < *b; }
	};

	std::set<std::string*, CCompare> _Texts;
	std::string* _EmptyText;
	CSpinMutex _SetLock;
};

typedef CStringIdMapper::TTextId TTextId;

} // namespace VXMISC

#endif
