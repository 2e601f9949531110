/*
 * Gives strings compact identities in two ways. CStaticStringMapper numbers texts from 0 upward
 * and can pack them into one read-only block, after which adding needs memoryExpand or clear
 * first. CStringIdMapper keeps one heap copy of each text and uses its address as the id, under a
 * spin lock. Both write the text itself to a stream and look up an id again on reading, so ids
 * need not agree between writer and reader.
 */
#include "vyx/misc/string_mapper.h"

#include <cstring>
#include <memory>

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

namespace VXMISC
{

// ---------------------------------------------------------------------------------------------
// CStaticStringMapper

CStaticStringMapper::CStaticStringMapper() : _NextId(0), _PackedTexts(nullptr), _MemoryCompressed(false)
{
	// The empty text takes id 0 before any other, and clear restores this.
	add(std::string());
}

CStaticStringMapper::~CStaticStringMapper()
{
	clear();
}

uint32 CStaticStringMapper::add(const std::string& text)
{
	vxassert(!_MemoryCompressed);
	if (_MemoryCompressed)
		return 0; // the packed form is read-only
	auto it = _TextToId.find(text);
	if (it != _TextToId.end())
		return it->second;
	// Ids are handed out without gaps and single entries are not removed; memoryCompress relies on
	// this to use the id as an array index.
	uint32 id = _NextId++;
	_TextToId.emplace(text, id);
	_IdToText.emplace(id, text);
	return id;
}

bool CStaticStringMapper::isAdded(const std::string& text) const
{
	vxassert(!_MemoryCompressed);
	if (_MemoryCompressed)
		return false;
	return _TextToId.find(text) != _TextToId.end();
}

// Returns null for an unknown id. The pointer belongs to the mapper and stops being valid when
// memoryCompress, memoryExpand or clear replaces the storage.
const char* CStaticStringMapper::get(uint32 stringId) const
{
	if (_MemoryCompressed)
	{
		vxassert(stringId < _IdToStr.size());
		if (stringId >= _IdToStr.size())
			return nullptr;
		return _IdToStr[stringId];
	}
	auto it = _IdToText.find(stringId);
	return it == _IdToText.end() ? nullptr : it->second.c_str();
}

void CStaticStringMapper::memoryCompress()
{
	if (_MemoryCompressed)
		return;
	size_t total = 0;
	// Each text is counted with its terminator: "", "ab" and "c" need 1 + 3 + 2 = 6 bytes and
	// start at offsets 0, 1 and 4.
	for (const auto& p : _IdToText)
		total += p.second.size() + 1;
	char* block = new char[total];
	std::vector<const char*> idToStr(_IdToText.size(), nullptr);
	size_t offset = 0, k = 0;
	// The map is walked in ascending id order, so position k in the array is id k.
	for (const auto& p : _IdToText)
	{
		std::memcpy(block + offset, p.second.c_str(), p.second.size() + 1);
		idToStr[k++] = block + offset;
		offset += p.second.size() + 1;
	}
	_PackedTexts = block;
	_IdToStr.swap(idToStr);
	_TextToId.clear();
	_IdToText.clear();
	_MemoryCompressed = true;
}

void CStaticStringMapper::memoryExpand()
{
	if (!_MemoryCompressed)
		return;
	std::map<std::string, uint32> textToId;
	std::map<uint32, std::string> idToText;
	// Both maps are rebuilt before the block is freed, because the pointers in _IdToStr lead into
	// it. _NextId was left alone by packing, so new texts continue the numbering.
	for (uint32 k = 0; k < _IdToStr.size(); ++k)
	{
		textToId.emplace(_IdToStr[k], k);
		idToText.emplace(k, _IdToStr[k]);
	}
	delete[] _PackedTexts;
	_PackedTexts = nullptr;
	_IdToStr.clear();
	_TextToId.swap(textToId);
	_IdToText.swap(idToText);
	_MemoryCompressed = false;
}

void CStaticStringMapper::clear()
{
	_TextToId.clear();
	_IdToText.clear();
	delete[] _PackedTexts;
	_PackedTexts = nullptr;
	_IdToStr.clear();
	_NextId = 0;
	_MemoryCompressed = false;
	add(std::string());
}

void CStaticStringMapper::serial(IStream& stream, uint32& id)
{
	std::string text;
	if (stream.isReading())
	{
		stream.serial(text);
		id = add(text);
	}
	else
	{
		// An unknown id is written as an empty text, which reads back as id 0.
		const char* s = get(id);
		if (s)
			text = s;
		stream.serial(text);
	}
}

void CStaticStringMapper::serial(IStream& stream, std::vector<uint32>& ids)
{
	std::vector<std::string> texts;
	if (stream.isReading())
	{
		stream.serialCont(texts);
		// Reading replaces the caller's ids, one for each text in stream order.
		ids.resize(texts.size());
		for (size_t k = 0; k < texts.size(); ++k)
			ids[k] = add(texts[k]);
	}
	else
	{
		texts.reserve(ids.size());
		for (uint32 id : ids)
		{
			const char* s = get(id);
			texts.emplace_back(s ? s : "");
		}
		stream.serialCont(texts);
	}
}

// ---------------------------------------------------------------------------------------------
// CStringIdMapper

CStringIdMapper::CStringIdMapper() : _EmptyText(new std::string()) {}

CStringIdMapper::~CStringIdMapper()
{
	CSpinMutexGuard guard(_SetLock);
	// The set owns the strings, so ids handed out by this mapper are dangling once it is
	// destroyed.
	for (std::string* s : _Texts)
		delete s;
	_Texts.clear();
	delete _EmptyText;
	_EmptyText = nullptr;
}

CStringIdMapper* CStringIdMapper::createMapper()
{
	return new CStringIdMapper();
}

CStringIdMapper& CStringIdMapper::getGlobalMapper()
{
	static CStringIdMapper mapper;
	return mapper;
}

// The empty text is represented by a null id and is not stored. Other texts give the address of
// the mapper's own copy, the same one on a repeated call.
CStringIdMapper::TTextId CStringIdMapper::map(const std::string& text)
{
	if (text.empty())
		return nullptr;
	CSpinMutexGuard guard(_SetLock);
	// The cast just fits the set's key type; the caller's string serves as a search key and is not
	// kept.
	auto it = _Texts.find(const_cast<std::string*>(&text));
	if (it != _Texts.end())
		return *it;
	// The copy is released from the unique_ptr after the insertion, so it is freed if the
	// insertion throws.
	std::unique_ptr<std::string> copy(new std::string(text));
	_Texts.insert(copy.get());
	return copy.release();
}

void CStringIdMapper::serial(IStream& stream, TTextId& id)
{
	if (stream.isReading())
	{
		std::string text;
		stream.serial(text);
		id = map(text);
	}
	else
	{
		// A null id is written as the empty text, which map turns back into null on reading.
		std::string text = id ? *id : *_EmptyText;
		stream.serial(text);
	}
}

} // namespace VXMISC
