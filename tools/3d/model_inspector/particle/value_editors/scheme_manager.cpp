/*
 * Keeps a bank of named schemes under the name of their value type, and reads or writes it as one
 * stream. The bank owns its schemes: removing an entry, clearing or destroying the bank deletes
 * them, and callers receive plain pointers. Edits raise the modified flag, while reading a stream
 * resets it. The value type is found by trying the five supported types in turn.
 */
#include "scheme_manager.h"

#include <algorithm>
#include <memory>

#include "vyx/3d/ps_attrib_maker.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
// Packs four characters with the first in the lowest byte: "SCHM" becomes 0x4D484353. The array
// length of 5 counts the terminator.
constexpr uint32 tag(const char (&s)[5])
{
	return uint32(uint8(s[0])) | uint32(uint8(s[1])) << 8 | uint32(uint8(s[2])) << 16 | uint32(uint8(s[3])) << 24;
}

template <class T> bool typeNameIf(const VX3D::CPSAttribMakerBase& scheme, std::string& name)
{
	if (auto* maker = dynamic_cast<const VX3D::CPSAttribMaker<T>*>(&scheme))
	{
		name = maker->getTypeName();
		return true;
	}
	return false;
}
template <class T> bool cloneIf(const VX3D::CPSAttribMakerBase& scheme, VX3D::CPSAttribMakerBase*& copy)
{
	if (auto* maker = dynamic_cast<const VX3D::CPSAttribMaker<T>*>(&scheme))
	{
		copy = maker->clone();
		return true;
	}
	return false;
}

// The least a bank entry takes in the file: its name's length and the scheme's pointer id.
constexpr uint64 MinEntrySize = 4 + 8;
} // namespace

VX3D::CPSAttribMakerBase* CSchemeManager::cloneOf(const VX3D::CPSAttribMakerBase& scheme)
{
	VX3D::CPSAttribMakerBase* copy = nullptr;
	// The chain stops at the first type that matches; with no match the copy stays null.
	cloneIf<float>(scheme, copy) || cloneIf<uint32>(scheme, copy) || cloneIf<sint32>(scheme, copy) ||
	    cloneIf<CRGBA>(scheme, copy) || cloneIf<VX3D::CPlaneBasis>(scheme, copy);
	return copy;
}

CSchemeManager& CSchemeManager::getInstance()
{
	static CSchemeManager bank;
	return bank;
}

CSchemeManager::~CSchemeManager()
{
	clear();
}

void CSchemeManager::clear()
{
	for (auto& entry : _Schemes)
		delete entry.second.Scheme;
	_Schemes.clear();
}

std::string CSchemeManager::typeNameOf(const VX3D::CPSAttribMakerBase& scheme)
{
	std::string name;
	typeNameIf<float>(scheme, name) || typeNameIf<uint32>(scheme, name) || typeNameIf<sint32>(scheme, name) ||
	    typeNameIf<CRGBA>(scheme, name) || typeNameIf<VX3D::CPlaneBasis>(scheme, name);
	return name;
}

// Takes ownership of the scheme. The same pointer must not be inserted twice, or clear would
// delete it twice.
void CSchemeManager::insertScheme(const std::string& name, VX3D::CPSAttribMakerBase* scheme)
{
	vxassertmsg(scheme, ("scheme"));
	if (!scheme)
		return;
	_Schemes.emplace(typeNameOf(*scheme), CSchemeInfo{name, scheme});
	_Modified = true;
}

void CSchemeManager::getSchemes(const std::string& typeName, std::vector<CSchemeInfo>& dest) const
{
	dest.clear();
	const auto range = _Schemes.equal_range(typeName);
	for (auto it = range.first; it != range.second; ++it)
		dest.push_back(it->second);
}

void CSchemeManager::remove(VX3D::CPSAttribMakerBase* scheme)
{
	for (auto it = _Schemes.begin(); it != _Schemes.end(); ++it)
		if (it->second.Scheme == scheme)
		{
			delete it->second.Scheme;
			_Schemes.erase(it);
			_Modified = true;
			// Leaves at once, because erase has invalidated the iterator the loop would advance.
			return;
		}
}

void CSchemeManager::rename(VX3D::CPSAttribMakerBase* scheme, const std::string& newName)
{
	for (auto& entry : _Schemes)
		if (entry.second.Scheme == scheme)
		{
			// Compared before the name is overwritten, so renaming to the same name leaves the
			// flag as it was. The entry need not move, as the key is the type and not the name.
			_Modified = _Modified || entry.second.Name != newName;
			entry.second.Name = newName;
			return;
		}
}

void CSchemeManager::serial(IStream& f)
{
	f.serialCheckValue(tag("MNG_"));
	f.serialCheckValue(tag("SCHM"));
	f.serialVersion(1);
	if (!f.isReading())
	{
		uint32 count = uint32(_Schemes.size());
		f.serial(count);
		for (auto& entry : _Schemes)
		{
			f.serial(entry.second.Name);
			IStreamable* scheme = entry.second.Scheme;
			f.serialIStreamable(scheme);
		}
		return;
	}
	// What was read, whole or up to a failure, is the bank's as read: no edit of the user's.
	clear();
	_Modified = false;
	uint32 count = 0;
	f.serial(count);
	// Refuses an impossible count before the loop starts: 1000 entries need at least 12000 bytes.
	// The product is taken in 64 bits and capped, since in 32 bits a huge count could wrap to a
	// small size.
	f.checkAvailableSize(uint32(std::min<uint64>(uint64(count) * MinEntrySize, 0xFFFFFFFFu)));
	for (uint32 i = 0; i < count; ++i)
	{
		std::string name;
		f.serial(name);
		VX3D::CPSAttribMakerBase* scheme = VX3D::PSSchemeDetail::readScheme(
		    f, typeid(VX3D::CPSAttribMakerBase),
		    [](IStreamable* p) -> VX3D::CPSAttribMakerBase* { return dynamic_cast<VX3D::CPSAttribMakerBase*>(p); });
		if (!scheme)
			throw EInvalidDataStream(f, "scheme bank entry without a scheme");
		if (typeNameOf(*scheme).empty())
		{
			// The scheme is not in the bank yet, so nothing else would free it once the exception
			// leaves.
			delete scheme;
			throw EInvalidDataStream(f, "scheme bank entry of no value type");
		}
		// Added directly instead of through insertScheme, which would mark the freshly read bank
		// as modified.
		_Schemes.emplace(typeNameOf(*scheme), CSchemeInfo{name, scheme});
	}
}

} // namespace VXMI
