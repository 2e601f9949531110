// Aliases: the bit layout and the static parts of the configuration, the alias table of a
// document and the alias primitive.
#include <cstdio>

#include "kest_stream_read.h"
#include "kest_text.h"
#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXKEST
{

// ---------------------------------------------------------------------------------------------
// Layout. D may be 32, and a shift of a 32-bit value by 32 is undefined: those cases are coded
// apart.

uint32 CKestConfig::getDynamicAliasMask() const
{
	// With 8 dynamic bits this gives 0xFF, with 0 bits it gives 0.
	if (_DynamicAliasBits >= 32)
		return 0xFFFFFFFFu;
	return (uint32(1) << _DynamicAliasBits) - 1;
}

// The static mask moved down to bit 0, to test a static part before it is shifted into place. With
// 32 dynamic bits no room is left, and only the static part 0 fits.
uint32 CKestConfig::getStaticAliasFieldMask() const
{
	if (_DynamicAliasBits >= 32)
		return 0;
	return getStaticAliasMask() >> _DynamicAliasBits;
}

// With 8 dynamic bits, static part 2 and dynamic part 5 give 0x205. The check only warns and clips
// nothing: a dynamic part wider than its mask would run into the static bits, so callers have to
// pass parts that fit.
uint32 CKestConfig::buildAlias(uint32 staticPart, uint32 dynamicPart, bool warnIfOutside) const
{
	if (warnIfOutside)
	{
		if (staticPart & ~getStaticAliasFieldMask())
			vxwarning("CKestConfig::buildAlias: staticPart 0x%x is outside the mask 0x%x", staticPart,
			          getStaticAliasFieldMask());
		if (dynamicPart & ~getDynamicAliasMask())
			vxwarning("CKestConfig::buildAlias: dynamicPart 0x%x is outside the mask 0x%x", dynamicPart,
			          getDynamicAliasMask());
	}
	if (_DynamicAliasBits >= 32)
		return staticPart | dynamicPart;
	return (staticPart << _DynamicAliasBits) | dynamicPart;
}

void CKestConfig::registerFileToStaticAliasTranslation(const std::string& fileName, uint32 staticPart)
{
	// Two files sharing a static part would produce equal full aliases, and findFileForStaticAlias
	// could name only one of them.
	for (const auto& entry : _StaticAliasByFile)
	{
		if (entry.second == staticPart)
		{
			vxassertmsg(false,
			            ("While registering static alias %u to file '%s', the alias is already assigned to file '%s'",
			             staticPart, fileName.c_str(), entry.first.c_str()));
		}
	}
	const uint32 fieldMask = getStaticAliasFieldMask();
	if (staticPart & ~fieldMask)
	{
		uint32 clipped = staticPart & fieldMask;
		vxwarning("CKestConfig::registerStaticAliasTranslation: staticPart 0x%x(%u) is outside the mask 0x%x, the "
		          "staticPart will be clipped to 0x%x(%u)",
		          staticPart, staticPart, fieldMask, clipped, clipped);
		staticPart = clipped;
	}
	_StaticAliasByFile[fileName] = staticPart;
}

// Returns 0 for an unknown file, which is also a valid static part; hasStaticAliasOfFile tells the
// two apart.
uint32 CKestConfig::getStaticAliasOfFile(const std::string& fileName) const
{
	auto it = _StaticAliasByFile.find(fileName);
	return it == _StaticAliasByFile.end() ? 0 : it->second;
}

bool CKestConfig::hasStaticAliasOfFile(const std::string& fileName) const
{
	return _StaticAliasByFile.find(fileName) != _StaticAliasByFile.end();
}

const std::string& CKestConfig::findFileForStaticAlias(uint32 staticPart) const
{
	// Static because the function returns a reference, which must outlive the call when nothing is
	// found.
	static const std::string empty;
	for (const auto& entry : _StaticAliasByFile)
	{
		if (entry.second == staticPart)
			return entry.first;
	}
	return empty;
}

// Lowers the number of dynamic bits while the full aliases keep their values. Going from 16 to 12
// bits, k is 4 and static part 3 becomes 48: 3 << 16 and 48 << 12 are both 196608. Raising the
// count is refused, since static parts would lose their low bits.
void CKestConfig::updateDynamicAliasBitCount(uint32 newBitCount)
{
	if (newBitCount >= _DynamicAliasBits)
	{
		vxwarning("New bit count must be less than previous");
		vxassert(0);
		return;
	}
	const uint32 k = _DynamicAliasBits - newBitCount;
	// k reaches 32 only when going from 32 bits to 0, and a shift by 32 is undefined.
	for (auto& entry : _StaticAliasByFile)
		entry.second = k >= 32 ? 0 : entry.second << k;
	_DynamicAliasBits = newBitCount;
}

// With 8 dynamic bits, 0x205 is written "(A:2:5)"; parseAlias turns that back into 0x205.
std::string CKestConfig::formatAlias(uint32 fullAlias) const
{
	uint32 staticPart = _DynamicAliasBits >= 32 ? 0 : (fullAlias & getStaticAliasMask()) >> _DynamicAliasBits;
	uint32 dynamicPart = fullAlias & getDynamicAliasMask();
	char buffer[64];
	std::snprintf(buffer, sizeof(buffer), "(A:%u:%u)", staticPart, dynamicPart);
	return buffer;
}

uint32 CKestConfig::parseAlias(const std::string& text) const
{
	// "(A:%u:%u)": each field that does not scan stays 0.
	uint32 s = 0, d = 0;
	const char* p = text.c_str();
	if (p[0] == '(' && p[1] == 'A' && p[2] == ':')
	{
		p += 3;
		if (KestText::scanUInt(p, s) && *p == ':')
		{
			++p;
			KestText::scanUInt(p, d);
		}
	}
	// Values too large for their field are cut by the masks without a warning, so neither part can
	// spill into the other.
	uint32 shifted = _DynamicAliasBits >= 32 ? 0 : s << _DynamicAliasBits;
	return (shifted & getStaticAliasMask()) | (d & getDynamicAliasMask());
}

// ---------------------------------------------------------------------------------------------
// The alias table of a document

uint32 CPrimitives::genAlias(CPrimAlias* primitive, uint32 preferedAlias)
{
	vxassert(_KestConfig);
	if (!_KestConfig)
		return preferedAlias;
	const uint32 mask = _KestConfig->getDynamicAliasMask();

	// 0 asks for any free number. Another value is kept if it is free or already belongs to this
	// primitive; if a different primitive holds it, the search below picks a new one.
	if (preferedAlias != 0)
	{
		vxassert(preferedAlias == (preferedAlias & _KestConfig->getDynamicAliasMask()));
		auto it = _AliasInUse.find(preferedAlias);
		if (it == _AliasInUse.end())
		{
			_AliasInUse.emplace(preferedAlias, primitive);
			return preferedAlias;
		}
		if (it->second == primitive)
			return preferedAlias;
	}

	vxassert(_AliasInUse.size() < mask);

	// One full turn of the values inside the mask at most.
	const uint32 start = _LastGeneratedAlias;
	// The counter has 64 bits because the mask may be 0xFFFFFFFF, and a 32-bit step could never
	// exceed it. The search goes on from the last number given out and wraps at the mask: with
	// mask 0xFF, 255 is followed by 0.
	for (uint64 step = 0; step <= uint64(mask); ++step)
	{
		_LastGeneratedAlias = (_LastGeneratedAlias + 1) & mask;
		if (_AliasInUse.find(_LastGeneratedAlias) == _AliasInUse.end())
		{
			_AliasInUse.emplace(_LastGeneratedAlias, primitive);
			// Reported only when a number was generated, as the primitive then differs from what
			// was asked for. The caller stores the number after this call returns.
			primitive->onPrimitiveModified(*this);
			return _LastGeneratedAlias;
		}
	}
	_LastGeneratedAlias = start;
	vxwarning("CPrimitives::genAlias: every alias inside the mask 0x%x is in use, alias %u kept unregistered", mask,
	          preferedAlias);
	return preferedAlias;
}

// Removes the entry only if this primitive owns it, so a primitive that lost its number to
// forceAlias can't remove the new owner's entry.
void CPrimitives::releaseAlias(CPrimAlias* primitive, uint32 alias)
{
	vxassert(_KestConfig);
	if (!_KestConfig)
		return;
	vxassert(alias == (alias & _KestConfig->getDynamicAliasMask()));
	auto it = _AliasInUse.find(alias);
	vxassert(it != _AliasInUse.end());
	if (it == _AliasInUse.end())
		return;
	if (it->second == primitive)
		_AliasInUse.erase(it);
	else
		vxwarning("CPrimitives::releaseAlias: The alias %u is own by another primitive !", alias);
}

// Gives the primitive exactly this number, even if another one holds it; that one has to take a
// new number. genAlias, in contrast, yields to the present owner.
void CPrimitives::forceAlias(CPrimAlias* primitive, uint32 alias)
{
	vxassert(_KestConfig);
	if (!_KestConfig)
		return;
	vxassert(alias == (alias & _KestConfig->getDynamicAliasMask()));

	// The primitive's older entry goes, so no entry outlives its primitive.
	if (primitive->_DynamicAlias != alias)
	{
		auto old = _AliasInUse.find(primitive->_DynamicAlias);
		if (old != _AliasInUse.end() && old->second == primitive)
			_AliasInUse.erase(old);
	}
	primitive->_DynamicAlias = alias;
	if (!primitive->_Container)
		primitive->_Container = this;

	auto it = _AliasInUse.find(alias);
	if (it != _AliasInUse.end() && it->second != primitive)
	{
		CPrimAlias* previousOwner = it->second;
		// The entry must change hands before regenAlias runs. Otherwise genAlias would find the
		// previous owner still registered under the number and hand it the same one again.
		it->second = primitive;
		previousOwner->regenAlias();
	}
	else if (it == _AliasInUse.end())
		_AliasInUse.emplace(alias, primitive);
}

uint32 CPrimitives::makeFullAlias(uint32 dynamicAlias) const
{
	if (!_KestConfig)
		return dynamicAlias;
	return _KestConfig->buildAlias(_StaticAliasPart, dynamicAlias, true);
}

IPrimitive* CPrimitives::findPrimitiveByFullAlias(uint32 fullAlias) const
{
	if (!_KestConfig)
		return nullptr;
	const uint32 bits = _KestConfig->getDynamicAliasBits();
	const uint32 staticPart = bits >= 32 ? 0 : (fullAlias & _KestConfig->getStaticAliasMask()) >> bits;
	// An alias whose static part belongs to another file isn't searched here, even if its dynamic
	// part is in the table.
	if (staticPart != _StaticAliasPart)
		return nullptr;
	auto it = _AliasInUse.find(fullAlias & _KestConfig->getDynamicAliasMask());
	if (it == _AliasInUse.end())
		return nullptr;
	// The table holds the alias primitives; what an alias stands for is the parent of its alias
	// primitive.
	return it->second->getParent();
}

void CPrimitives::buildPrimitiveWithAliasList(std::map<uint32, IPrimitive*>& result)
{
	vxassert(_KestConfig != NULL);
	if (!_KestConfig)
		return;
	// emplace leaves keys already in result alone, so a map can be filled from several documents
	// and the first entry for an alias stays.
	for (const auto& entry : _AliasInUse)
		result.emplace(_KestConfig->buildAlias(_StaticAliasPart, entry.first, true), entry.second->getParent());
}

// ---------------------------------------------------------------------------------------------
// The alias primitive

CPrimAlias::CPrimAlias(const CPrimAlias& other)
    : IPrimitive(other), _DynamicAlias(other._DynamicAlias), _Container(nullptr)
{
}

// The table keeps a plain pointer to this object, so the entry has to go before the object does. A
// copy starts without a container and, until it is linked, has nothing to release.
CPrimAlias::~CPrimAlias()
{
	if (_Container)
		onBranchUnlink();
}

// Registers the alias in the document named by the context, so CurrentPrimitive must be set before
// a branch is linked. The number may change here if another primitive of that document already
// uses it.
void CPrimAlias::onBranchLink()
{
	CKestContext& ctx = CKestContext::instance();
	vxassert(ctx.CurrentPrimitive);
	if (!ctx.CurrentPrimitive)
		return;
	vxassert(_Container == NULL || _Container == ctx.CurrentPrimitive);
	// Registered in another document: leave it first, so that table keeps no stale entry.
	if (_Container && _Container != ctx.CurrentPrimitive)
		_Container->releaseAlias(this, _DynamicAlias);
	// Linked again with its branch: an alias already registered here keeps its entry (also the
	// number 0, which a new request would not keep).
	if (_Container == ctx.CurrentPrimitive)
	{
		auto it = _Container->getAliasInUse().find(_DynamicAlias);
		if (it != _Container->getAliasInUse().end() && it->second == this)
			return;
	}
	_Container = ctx.CurrentPrimitive;
	_DynamicAlias = _Container->genAlias(this, _DynamicAlias);
}

void CPrimAlias::onBranchUnlink()
{
	vxassert(_Container != NULL);
	if (!_Container)
		return;
	_Container->releaseAlias(this, _DynamicAlias);
	_Container = nullptr;
}

// While not linked to a document there is no static part to add, and the dynamic number is
// returned alone.
uint32 CPrimAlias::getFullAlias() const
{
	vxassert(_Container != NULL);
	if (!_Container)
		return _DynamicAlias;
	return _Container->makeFullAlias(_DynamicAlias);
}

void CPrimAlias::regenAlias()
{
	vxassert(_Container);
	if (!_Container)
		return;
	_DynamicAlias = _Container->genAlias(this, _DynamicAlias);
}

void CPrimAlias::setDynamicAlias(uint32 alias)
{
	if (_Container && alias != _DynamicAlias)
	{
		// The old number is released while _DynamicAlias still holds it. genAlias may then return
		// a different number than the one asked for, so its result is stored again.
		_Container->releaseAlias(this, _DynamicAlias);
		_DynamicAlias = alias;
		_DynamicAlias = _Container->genAlias(this, _DynamicAlias);
	}
	else
		_DynamicAlias = alias;
}

void CPrimAlias::serial(IStream& f)
{
	IPrimitive::serial(f);
	// Read into a local because setDynamicAlias needs the old number to find and release its table
	// entry. Reading straight into the member would leave that entry behind.
	uint32 alias = _DynamicAlias;
	f.serial(alias);
	if (f.isReading())
		setDynamicAlias(alias);
}

} // namespace VXKEST
