// Sheet ids: a 32-bit number for a data sheet's file name (type in the low 8 bits, one per
// extension; a number within the type in the high 24 bits), mapped through sheet_id.bin or made
// up on first use when a program has no such file.
#ifndef VX_SHEET_ID_H
#define VX_SHEET_ID_H

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

#define VX_SHEET_ID_TYPE_BITS 8
#define VX_SHEET_ID_ID_BITS 24

namespace VXMISC
{

// Pairs sorted on first lookup after additions; find is a binary search on the key.
template <class K, class V, class Less = std::less<K>> class CSortedTable
{
public:
	typedef std::pair<K, V> TPair;
	typedef typename std::vector<TPair>::const_iterator const_iterator;

	void add(const K& key, const V& value)
	{
		_Pairs.push_back(TPair(key, value));
		_Sorted = false;
	}
	void reserve(size_t n) { _Pairs.reserve(n); }
	void clear()
	{
		_Pairs.clear();
		_Sorted = true;
	}
	size_t size() const { return _Pairs.size(); }
	const_iterator begin() const
	{
		sort();
		return _Pairs.begin();
	}
	const_iterator end() const { return _Pairs.end(); }
	const_iterator find(const K& key) const
	{
		sort();
		auto it = std::lower_bound(_Pairs.begin(), _Pairs.end(), key,
		                           [](const TPair& p, const K& k) { return Less()(p.first, k); });
		if (it != _Pairs.end() && !Less()(key, it->first))
			return it;
		return _Pairs.end();
	}
	void sort() const
	{
		if (_Sorted)
			return;
		// Stable: of equal keys, the first added stays first.
		std::stable_sort(_Pairs.begin(), _Pairs.end(),
		                 [](const TPair& a, const TPair& b) { return Less()(a.first, b.first); });
		_Sorted = true;
	}

private:
	mutable std::vector<TPair> _Pairs;
	mutable bool _Sorted = true;
};

// Zero-terminated strings compared byte by byte as unsigned characters.
struct CCharPtrLess
{
	bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

class CSheetId
{
public:
	static const CSheetId Unknown;
	// The type of sound ids made up when sheet_id.bin has none.
	static constexpr uint32 a_NoSoundSheetType = 80;

	explicit CSheetId(uint32 sheetRef = 0) { _Id.Id = sheetRef; }
	explicit CSheetId(const std::string& sheetName);
	CSheetId(const std::string& sheetName, const std::string& defaultType);

	static void init(bool removeUnknownSheets);
	static void initWithoutSheet();
	static void loadSheetId();
	static void cbFileChange(const std::string& fileName);
	static void releaseTables();
	// Back to the state before the first init (tests).
	static void uninit();

	bool buildSheetId(const std::string& sheetName);
	void buildSheetId(uint32 shortId, uint32 type);

	std::string toString(bool numericIfUnknown = false) const;
	uint32 asInt() const { return _Id.Id; }
	uint32 getSheetType() const { return _Id.Id & ((1u << VX_SHEET_ID_TYPE_BITS) - 1); }
	uint32 getShortId() const { return _Id.Id >> VX_SHEET_ID_TYPE_BITS; }

	static uint32 typeFromExtension(const std::string& extension);
	static const std::string& fileExtensionFromType(uint32 type);

	static void buildIdVector(std::vector<CSheetId>& result);
	static void buildIdVector(std::vector<CSheetId>& result, uint32 type);
	static void buildIdVector(std::vector<CSheetId>& result, std::vector<std::string>& resultFilenames, uint32 type);
	static void buildIdVector(std::vector<CSheetId>& result, const std::string& fileExtension);
	static void buildIdVector(std::vector<CSheetId>& result, std::vector<std::string>& resultFilenames,
	                          const std::string& fileExtension);
	static void display();
	static void display(uint32 type);

	CSheetId& operator=(const CSheetId& other);
	CSheetId& operator=(uint32 sheetRef);
	CSheetId& operator=(const std::string& sheetName);
	CSheetId(const CSheetId& other) = default;

	bool operator<(const CSheetId& other) const;
	bool operator==(const CSheetId& other) const { return _Id.Id == other._Id.Id; }
	bool operator!=(const CSheetId& other) const { return _Id.Id != other._Id.Id; }

	void serial(IStream& f);
	void serialString(IStream& f, const std::string& defaultType = "");

private:
	union
	{
		uint32 Id;
	} _Id;

	static bool _Initialised;
	static bool _DontHaveSheetKnowledge;
	static bool _SoundIdsDynamic;
	static bool _DropMissingSheets;
	static std::vector<std::string> _FileExtensions;
	static CSortedTable<uint32, const char*> _IdToName;
	static CSortedTable<const char*, uint32, CCharPtrLess> _NameToId;
	static std::vector<char> _NamePool;
	static std::map<std::string, uint32> _DynExtToType;
	static std::vector<std::vector<std::string>> _DynIdToName;
	static std::map<std::string, uint32> _DynNameToId;

	static void lazyInit();
	static void setUnknownSoundFallback();
};

} // namespace VXMISC

#endif
