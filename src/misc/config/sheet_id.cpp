// Sheet ids through sheet_id.bin, or made up on first use.
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/hierarchical_timer.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{
// Counts that follow from the id's two bit fields; count minus one is the mask for its field.
constexpr uint32 TypeCount = 1u << VX_SHEET_ID_TYPE_BITS;
constexpr uint32 ShortIdCount = 1u << VX_SHEET_ID_ID_BITS;

// The short id takes the high bits and the type the low ones: with 8 type bits, makeId(3, 5) gives
// 0x305, or 773. Nothing is masked here, so both values must already fit their fields.
uint32 makeId(uint32 shortId, uint32 type)
{
	return (shortId << VX_SHEET_ID_TYPE_BITS) | type;
}

// Cuts after the last dot, so "a.b.shape" gives "shape". A name without a dot, or ending in one,
// gives an empty string.
std::string extensionOf(const std::string& name)
{
	const size_t dot = name.find_last_of('.');
	return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
} // namespace

// Id 0 is the value that names fall back to when they can't be resolved.
const CSheetId CSheetId::Unknown(0);

bool CSheetId::_Initialised = false;
// Set by initWithoutSheet: names then get ids in the order in which they are first seen, without
// the file's tables.
bool CSheetId::_DontHaveSheetKnowledge = false;
bool CSheetId::_SoundIdsDynamic = false;
// Kept from init so that a reload in cbFileChange filters the entries in the same way.
bool CSheetId::_DropMissingSheets = false;
// The index is the sheet type. With loaded tables, an empty string marks a type that has no
// extension.
std::vector<std::string> CSheetId::_FileExtensions;
// The name pointers here and in _NameToId point into _NamePool, which owns the characters. Both
// tables must be emptied before the pool is replaced or freed.
CSortedTable<uint32, const char*> CSheetId::_IdToName;
CSortedTable<const char*, uint32, CCharPtrLess> CSheetId::_NameToId;
std::vector<char> CSheetId::_NamePool;
std::map<std::string, uint32> CSheetId::_DynExtToType;
// Without sheet knowledge the outer index is the type and the inner one the short id. With the
// sound fallback, row 0 holds the sounds, whatever number a_NoSoundSheetType has.
std::vector<std::vector<std::string>> CSheetId::_DynIdToName;
// Keys are lower case, so lookups must lower the name first.
std::map<std::string, uint32> CSheetId::_DynNameToId;

// ---------------------------------------------------------------------------------------------
// Initialisation

void CSheetId::lazyInit()
{
	if (!_Initialised)
		init(false);
}

void CSheetId::init(bool removeUnknownSheets)
{
	// The first initialisation decides: a later call returns here and its removeUnknownSheets
	// argument has no effect.
	if (_Initialised)
	{
		if (_DontHaveSheetKnowledge)
			vxinfo("SHEETID: CSheetId is already initialized without sheet_id.bin");
		return;
	}
	_DropMissingSheets = removeUnknownSheets;
	{
		HTIMER_SCOPE("CSheetIdInit");
		loadSheetId();
	}
	// Must be set before typeFromExtension, which calls lazyInit and would otherwise enter init
	// again without end. If loading throws, the flag stays false and the next use tries again.
	_Initialised = true;
	if (typeFromExtension("sound") == 0xFFFFFFFF)
		setUnknownSoundFallback();
}

void CSheetId::setUnknownSoundFallback()
{
	vxwarning("SHEETID: Loading without known sound sheet id, please update sheet_id.bin with .sound sheets");
	// A missing sheet_id.bin leaves no type table: give it its 256 empty types so that the sound
	// ids still have their own.
	if (_FileExtensions.size() < TypeCount)
		_FileExtensions.resize(TypeCount);
	vxassert(_FileExtensions.size() == 1 << (VX_SHEET_ID_TYPE_BITS));
	vxassert(_FileExtensions[a_NoSoundSheetType].empty());
	_FileExtensions[a_NoSoundSheetType] = "sound";
	// Opens row 0 and fills its first slot with a placeholder, so short id 0 means the unknown
	// sound and the first sound made up later gets short id 1.
	_DynIdToName.emplace_back();
	_DynIdToName.back().push_back("unknown.sound");
	CSheetId id;
	id.buildSheetId(uint32(_DynIdToName.back().size() - 1), a_NoSoundSheetType);
	vxassert(id.getShortId() == 0);
	_DynNameToId["unknown.sound"] = id.asInt();
	_SoundIdsDynamic = true;
}

void CSheetId::initWithoutSheet()
{
	// Has to run before anything triggers lazyInit; after a normal init it trips the assert and
	// changes nothing.
	if (_Initialised)
	{
		vxassert(_DontHaveSheetKnowledge);
		return;
	}
	_Initialised = true;
	_DontHaveSheetKnowledge = true;
	CSheetId unknownunknown;
	// The first name resolved in this mode opens type 0 and takes short id 0. That makes the id 0,
	// the same as Unknown, so no other name may be resolved earlier.
	unknownunknown.buildSheetId("unknown.unknown");
	vxassert(unknownunknown == CSheetId::Unknown);
}

void CSheetId::loadSheetId()
{
	const std::string path = CPath::lookup("sheet_id.bin", false, false, true);
	CIFile file;
	if (path.empty() || !file.open(path))
	{
		vxerror("<CSheetId::init> Can't open the file sheet_id.bin");
		vxdebug("Finished loading sheet_id.bin: %u entries read", uint32(_IdToName.size()));
		return;
	}

	// Read everything first: a damaged file throws and leaves the loaded tables as they were.
	std::map<uint32, std::string> entries;
	{
		sint32 n;
		file.serial(n);
		const uint32 total = file.getStreamSize();
		const uint32 pos = uint32(file.getPos());
		// The subtraction is guarded against wrapping below zero. The test that follows multiplies
		// in 64 bits, so a huge count can't wrap either: 1000 entries are refused when fewer than
		// 8000 bytes remain.
		const uint32 remaining = total > pos ? total - pos : 0;
		// Each entry holds at least its id and its name length.
		if (n < 0 || uint64(uint32(n)) * 8u > remaining)
			throw EStreamOverflow("sheet_id.bin: entry count %u does not fit in the file", uint32(n));
		for (sint32 i = 0; i < n; ++i)
		{
			uint32 id;
			std::string name;
			file.serial(id);
			file.serial(name);
			// When an id occurs twice, the later name replaces the earlier one.
			entries[id] = std::move(name);
		}
	}
	file.close();

	// The tables are emptied only now that the whole file has been read, and before _NamePool,
	// into which their pointers lead, is swapped.
	_FileExtensions.clear();
	_IdToName.clear();
	_NameToId.clear();
	_FileExtensions.resize(TypeCount);

	if (_DropMissingSheets)
	{
		const size_t before = entries.size();
		for (auto it = entries.begin(); it != entries.end();)
		{
			if (CPath::lookup(it->second, false, false, true).empty())
				it = entries.erase(it);
			else
				++it;
		}
		vxinfo("SHEETID: Removed %d files on %d from CSheetId because these files don't exist",
		       sint32(before - entries.size()), sint32(before));
	}

	// Adds up the names and their terminators first, so the pool is allocated once and never moves
	// while it is filled. "box.shape" takes 10 bytes.
	size_t poolSize = 0;
	for (const auto& e : entries)
		poolSize += e.second.size() + 1;
	std::vector<char> pool(poolSize);
	std::vector<std::pair<uint32, size_t>> offsets;
	offsets.reserve(entries.size());
	size_t at = 0;
	for (const auto& e : entries)
	{
		std::memcpy(pool.data() + at, e.second.data(), e.second.size());
		// The terminator must be in place before toLowerInPlace, which gets only a pointer and no
		// length.
		pool[at + e.second.size()] = 0;
		toLowerInPlace(pool.data() + at);
		offsets.push_back(std::make_pair(e.first, at));
		at += e.second.size() + 1;
	}
	_NamePool.swap(pool);

	_IdToName.reserve(offsets.size());
	_NameToId.reserve(offsets.size());
	// The offsets follow the map's ascending ids, so _IdToName is filled in key order and gets no
	// sort call, unlike _NameToId.
	for (const auto& o : offsets)
		_IdToName.add(o.first, _NamePool.data() + o.second);
	for (auto it = _IdToName.begin(); it != _IdToName.end(); ++it)
	{
		_NameToId.add(it->second, it->first);
		// The first name met for a type, the one with the lowest id, gives the type its extension.
		std::string& ext = _FileExtensions[CSheetId(it->first).getSheetType()];
		if (ext.empty())
			ext = toLower(extensionOf(it->second));
	}
	// Names were added in id order, so they must be sorted before find can be used on them.
	_NameToId.sort();
	vxdebug("Finished loading sheet_id.bin: %u entries read", uint32(_IdToName.size()));
}

void CSheetId::cbFileChange(const std::string& fileName)
{
	vxinfo("SHEETID: %s changed, reload it", fileName.c_str());
	loadSheetId();
}

void CSheetId::releaseTables()
{
	_IdToName.clear();
	_NameToId.clear();
	// Swapping with an empty vector gives the memory back, which clear alone would not do. The
	// tables that point into it are emptied above.
	std::vector<char>().swap(_NamePool);
	_FileExtensions.clear();
	_DynExtToType.clear();
	_DynIdToName.clear();
	_DynNameToId.clear();
}

// Returns to the state before init, so the next use initialises again. Ids made up at run time are
// forgotten and may come out differently afterwards.
void CSheetId::uninit()
{
	releaseTables();
	_Initialised = false;
	_DontHaveSheetKnowledge = false;
	_SoundIdsDynamic = false;
	_DropMissingSheets = false;
}

// ---------------------------------------------------------------------------------------------
// Construction and assignment

CSheetId::CSheetId(const std::string& sheetName)
{
	_Id.Id = 0;
	lazyInit();
	if (!buildSheetId(sheetName))
	{
		if (sheetName.empty())
			vxwarning("SHEETID: Try to create an CSheetId with empty name. TODO: check why.");
		else
			vxwarning("SHEETID: The sheet '%s' is not in sheet_id.bin, setting it to Unknown", sheetName.c_str());
		*this = Unknown;
	}
}

// The default type is appended only when the name has no dot at all: "box" with "shape" becomes
// "box.shape", while "box.v2" is looked up as it is.
CSheetId::CSheetId(const std::string& sheetName, const std::string& defaultType)
{
	vxassert(defaultType.size() != 0);
	if (sheetName.find('.') != std::string::npos || defaultType.empty())
		*this = CSheetId(sheetName);
	else
		*this = CSheetId(sheetName + "." + defaultType);
}

// Even a plain copy triggers lazyInit, so the first assignment may load the file.
CSheetId& CSheetId::operator=(const CSheetId& other)
{
	lazyInit();
	_Id.Id = other._Id.Id;
	return *this;
}

// Takes the raw number without checking that a sheet has it.
CSheetId& CSheetId::operator=(uint32 sheetRef)
{
	lazyInit();
	_Id.Id = sheetRef;
	return *this;
}

// Falls back to Unknown like the constructor from a name, but logs no warning of its own.
CSheetId& CSheetId::operator=(const std::string& sheetName)
{
	lazyInit();
	if (!buildSheetId(sheetName))
		_Id.Id = Unknown._Id.Id;
	return *this;
}

// Compares the packed numbers, so the short id counts before the type: short id 1 of type 200
// (456) comes before short id 2 of type 0 (512).
bool CSheetId::operator<(const CSheetId& other) const
{
	lazyInit();
	return _Id.Id < other._Id.Id;
}

void CSheetId::buildSheetId(uint32 shortId, uint32 type)
{
	vxassert(shortId < (1 << VX_SHEET_ID_ID_BITS));
	vxassert(type < (1 << (VX_SHEET_ID_TYPE_BITS)));
	// The masks keep each part in its own field even if a value out of range gets past the
	// asserts; type 257 would become 1.
	_Id.Id = makeId(shortId & (ShortIdCount - 1), type & (TypeCount - 1));
}

// ---------------------------------------------------------------------------------------------
// Resolution

bool CSheetId::buildSheetId(const std::string& sheetName)
{
	vxassert(_Initialised);
	// Without sheet knowledge a new name gets an id on the spot. Both here and below, a false
	// result leaves _Id untouched, so the caller picks the fallback.
	if (_DontHaveSheetKnowledge)
	{
		const std::string n = toLower(sheetName);
		auto known = _DynNameToId.find(n);
		if (known != _DynNameToId.end())
		{
			_Id.Id = known->second;
			return true;
		}
		const std::string ext = extensionOf(n);
		const std::string base = CFile::getFilenameWithoutExtension(n);
		uint32 type;
		auto typeIt = _DynExtToType.find(ext);
		if (typeIt == _DynExtToType.end())
		{
			// The id has room for 256 types only.
			if (_FileExtensions.size() >= TypeCount)
			{
				vxwarning("SHEETID: No room for the type of '%s': %u extensions already", sheetName.c_str(), TypeCount);
				return false;
			}
			// _FileExtensions and _DynIdToName grow together, since the type indexes both. After
			// "unknown.unknown" has taken type 0, "box.shape" opens type 1, "unknown.shape" gets
			// short id 0 and the box gets short id 1, which makes id 257.
			_FileExtensions.push_back(ext);
			_DynIdToName.emplace_back();
			type = uint32(_FileExtensions.size() - 1);
			_DynExtToType[ext] = type;
			_DynIdToName[type].push_back("unknown." + ext);
			_DynNameToId["unknown." + ext] = makeId(0, type);
			if (base == "unknown")
			{
				_Id.Id = makeId(0, type);
				return true;
			}
		}
		else
			type = typeIt->second;
		std::vector<std::string>& names = _DynIdToName[type];
		// The new short id will be names.size(), which must still fit its bit field.
		if (names.size() >= ShortIdCount)
		{
			vxwarning("SHEETID: No room for '%s': its type is full", sheetName.c_str());
			return false;
		}
		names.push_back(n);
		_Id.Id = makeId(uint32(names.size() - 1), type);
		_DynNameToId[n] = _Id.Id;
		return true;
	}

	// The pool holds lower case names, so the search is made in lower case too.
	const std::string lower = toLower(sheetName);
	auto found = _NameToId.find(lower.c_str());
	if (found != _NameToId.end())
	{
		_Id.Id = found->second;
		return true;
	}

	if (sheetName.size() > 1 && sheetName[0] == '#')
	{
		uint32 number;
		// Reads back the "#%u" form that toString writes. Formatting the number again and
		// comparing accepts only the exact spelling: "#7" passes, "#007" does not.
		if (fromString(sheetName.substr(1), number) && VXMISC::toString("#%u", number) == sheetName)
		{
			_Id.Id = number;
			return true;
		}
	}

	if (_SoundIdsDynamic && sheetName.find(".sound") != std::string::npos)
	{
		auto dyn = _DynNameToId.find(lower);
		if (dyn != _DynNameToId.end())
		{
			_Id.Id = dyn->second;
			return true;
		}
		std::vector<std::string>& names = _DynIdToName[0];
		if (names.size() >= ShortIdCount)
		{
			vxwarning("SHEETID: No room for '%s': its type is full", sheetName.c_str());
			return false;
		}
		// The name is stored as it was first spelled, which toString will return, while the lookup
		// key is lower case.
		names.push_back(sheetName);
		_Id.Id = makeId(uint32(names.size() - 1), a_NoSoundSheetType);
		_DynNameToId[lower] = _Id.Id;
		return true;
	}
	return false;
}

std::string CSheetId::toString(bool numericIfUnknown) const
{
	lazyInit();
	if (_DontHaveSheetKnowledge)
	{
		const uint32 type = getSheetType(), shortId = getShortId();
		if (type < _DynIdToName.size() && shortId < _DynIdToName[type].size())
			return _DynIdToName[type][shortId];
	}
	else
	{
		// The loaded table comes first; sounds made up at run time are tried only when the id
		// isn't in it.
		auto it = _IdToName.find(_Id.Id);
		if (it != _IdToName.end())
			return it->second;
		if (_SoundIdsDynamic && getSheetType() == a_NoSoundSheetType && !_DynIdToName.empty() &&
		    getShortId() < _DynIdToName[0].size())
			return _DynIdToName[0][getShortId()];
	}
	// With loaded tables, buildSheetId can turn this form back into the same id; the message below
	// is for people to read.
	if (numericIfUnknown)
		return VXMISC::toString("#%u", _Id.Id);
	return VXMISC::toString("<Sheet %d not found in sheet_id.bin>", sint32(_Id.Id));
}

uint32 CSheetId::typeFromExtension(const std::string& extension)
{
	lazyInit();
	const std::string lower = toLower(extension);
	// A linear scan over at most 256 types. 0xFFFFFFFF can't be a type, so it stands for "not
	// found".
	for (uint32 i = 0; i < _FileExtensions.size(); ++i)
		if (_FileExtensions[i] == lower)
			return i;
	return 0xFFFFFFFF;
}

// The reference leads into _FileExtensions, so copy the string if it must outlast a reload or
// uninit.
const std::string& CSheetId::fileExtensionFromType(uint32 type)
{
	lazyInit();
	vxassert(type < (1 << (VX_SHEET_ID_TYPE_BITS)));
	// Static so that the reference returned for a type beyond the table stays valid after the
	// call.
	static const std::string none;
	if (type >= _FileExtensions.size())
		return none;
	return _FileExtensions[type];
}

// ---------------------------------------------------------------------------------------------
// Listings

void CSheetId::buildIdVector(std::vector<CSheetId>& result)
{
	lazyInit();
	// Appends without clearing the result. Only ids loaded from the file are listed, so ids made
	// up at run time are absent.
	for (auto it = _IdToName.begin(); it != _IdToName.end(); ++it)
		result.push_back(CSheetId(it->first));
}

void CSheetId::buildIdVector(std::vector<CSheetId>& result, uint32 type)
{
	lazyInit();
	vxassert(type < (1 << (VX_SHEET_ID_TYPE_BITS)));
	// The type sits in the low bits, so ids of one type are scattered through the table and all of
	// it is scanned.
	for (auto it = _IdToName.begin(); it != _IdToName.end(); ++it)
		if (CSheetId(it->first).getSheetType() == type)
			result.push_back(CSheetId(it->first));
}

// Fills both vectors in step; the entries match by index only if both had the same length on
// entry.
void CSheetId::buildIdVector(std::vector<CSheetId>& result, std::vector<std::string>& resultFilenames, uint32 type)
{
	lazyInit();
	vxassert(type < (1 << (VX_SHEET_ID_TYPE_BITS)));
	for (auto it = _IdToName.begin(); it != _IdToName.end(); ++it)
		if (CSheetId(it->first).getSheetType() == type)
		{
			result.push_back(CSheetId(it->first));
			resultFilenames.push_back(it->second);
		}
}

void CSheetId::buildIdVector(std::vector<CSheetId>& result, const std::string& fileExtension)
{
	// An extension without a type leaves the result as it was.
	const uint32 type = typeFromExtension(fileExtension);
	if (type != 0xFFFFFFFF)
		buildIdVector(result, type);
}

void CSheetId::buildIdVector(std::vector<CSheetId>& result, std::vector<std::string>& resultFilenames,
                             const std::string& fileExtension)
{
	const uint32 type = typeFromExtension(fileExtension);
	if (type != 0xFFFFFFFF)
		buildIdVector(result, resultFilenames, type);
}

void CSheetId::display()
{
	lazyInit();
	// In the hexadecimal form the last two digits are the type.
	for (auto it = _IdToName.begin(); it != _IdToName.end(); ++it)
		vxinfo("SHEETID: (%08x %d) %s", it->first, sint32(it->first), it->second);
}

void CSheetId::display(uint32 type)
{
	lazyInit();
	for (auto it = _IdToName.begin(); it != _IdToName.end(); ++it)
		if (CSheetId(it->first).getSheetType() == type)
			vxinfo("SHEETID: (%08x %d) %s", it->first, sint32(it->first), it->second);
}

// ---------------------------------------------------------------------------------------------
// Serialisation

void CSheetId::serial(IStream& f)
{
	// Without sheet knowledge a number depends on the order in which this run met the names, so it
	// would mean nothing to another run.
	vxassert(!_DontHaveSheetKnowledge);
	f.serial(_Id.Id);
}

// Stores the name instead of the number, so the data doesn't depend on how ids are numbered. On
// reading, a name that can't be resolved becomes Unknown with a warning.
void CSheetId::serialString(IStream& f, const std::string& defaultType)
{
	vxassert(_Initialised);
	if (f.isReading())
	{
		std::string name;
		f.serial(name);
		*this = CSheetId(name, defaultType);
	}
	else
	{
		vxassert(*this != CSheetId::Unknown);
		std::string name = toString(false);
		f.serial(name);
	}
}

} // namespace VXMISC
