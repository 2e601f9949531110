/*
 * Keeps the driver's records of textures, materials, buffers and programs, and lets records and
 * driver be destroyed in either order. Texture, share and material records hold an iterator to
 * their own entry and a driver pointer, which their destructors use to remove themselves.
 * release() empties the lists while the driver still works, whereas the destructor clears the
 * driver pointer of whatever is left, so that those records no longer call back. The texture map
 * is guarded by a re-entrant mutex. A texture memory report and a console message box are built
 * here too.
 */
#include "vyx/3d/driver.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <tuple>

#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

ITextureDrvInfos::ITextureDrvInfos(IDriver* drv, ItTexDrvInfoPtrMap it) : _Driver(drv), _DriverIterator(it) {}

ITextureDrvInfos::~ITextureDrvInfos()
{
	// Null once ~IDriver has run, when the iterator no longer points into a live map.
	if (_Driver)
		_Driver->unlinkTextureRecord(_DriverIterator);
}

CTextureDrvShare::~CTextureDrvShare()
{
	if (_Driver)
		_Driver->unlinkTextureShare(_DriverIterator);
	// May destroy the driver copy, which leaves the share map.
	DrvTexture = nullptr;
}

IMaterialDrvInfos::~IMaterialDrvInfos()
{
	if (_Driver)
		_Driver->unlinkMaterialRecord(_DriverIterator);
}

IDriver::IDriver()
    : _SyncTexDrvInfos("IDriver::_SyncTexDrvInfos"), _PolygonMode(Filled), _ReservedCounter(0), _ReservedFlag(false)
{
}

IDriver::~IDriver()
{
	_SyncTexDrvInfos.enter();
	vxassert(_TexDrvInfos.size() == 0);
	_SyncTexDrvInfos.leave();
	vxassert(_TexDrvShares.size() == 0);
	vxassert(_MatDrvInfos.size() == 0);
	vxassert(_VBDrvInfos.size() == 0);
	vxassert(_IBDrvInfos.size() == 0);
	vxassert(_GPUPrgDrvInfos.size() == 0);

	// Destroyed without release: the records left behind outlive this driver, so they must
	// no longer reach it.
	_SyncTexDrvInfos.enter();
	for (auto& entry : _TexDrvInfos)
		entry.second->_Driver = nullptr;
	_TexDrvInfos.clear();
	_SyncTexDrvInfos.leave();
	for (CTextureDrvShare* share : _TexDrvShares)
		share->_Driver = nullptr;
	for (IMaterialDrvInfos* record : _MatDrvInfos)
		record->_Driver = nullptr;
	for (IProgramDrvInfos* record : _GPUPrgDrvInfos)
		record->_Driver = nullptr;
	clearBufferRecordLinks();
	_TexDrvShares.clear();
	_MatDrvInfos.clear();
	_GPUPrgDrvInfos.clear();
}

bool IDriver::release()
{
	// Each share unlinks itself and drops its driver copy.
	while (!_TexDrvShares.empty())
		delete _TexDrvShares.front();

	// Shares hold the references that keep texture records alive, so the map must be empty once
	// they are gone.
	_SyncTexDrvInfos.enter();
	TTexDrvInfoPtrMap& rTexDrvInfos = _TexDrvInfos;
	vxassert(rTexDrvInfos.empty());
	_SyncTexDrvInfos.leave();

	// Ends only because the record's destructor erases its own entry; front() is read anew each
	// time.
	while (!_MatDrvInfos.empty())
		delete _MatDrvInfos.front();
	// Done while the driver still works, since restoring a buffer may lock its record to read the
	// content back.
	releaseBufferRecords();
	while (!_GPUPrgDrvInfos.empty())
		delete _GPUPrgDrvInfos.front();
	return true;
}

void IDriver::setPolygonMode(TPolygonMode mode)
{
	_PolygonMode = mode;
}

std::string IDriver::getTextureShareName(const ITexture& tex)
{
	// A share name of Sky.tga with upload format 1 and mipmaps gives sky.tga@Fmt:1@MMp:On. Format
	// and mipmaps belong in the key because they change what the driver stores for the same image.
	std::string name = toLower(tex.getShareName());
	name += toString("@Fmt:%d", sint32(tex.getUploadFormat()));
	name += tex.mipMapOn() ? "@MMp:On" : "@MMp:Off";
	return name;
}

bool IDriver::resetSharedTexture(ITexture& tex)
{
	std::string name = getTextureShareName(tex);
	// Held through the deletions, so no other thread can look up the record while its shares go;
	// both returns leave it.
	_SyncTexDrvInfos.enter();
	ItTexDrvInfoPtrMap found = _TexDrvInfos.find(name);
	if (found == _TexDrvInfos.end())
	{
		_SyncTexDrvInfos.leave();
		return false;
	}
	ITextureDrvInfos* record = found->second;
	// Gathered first: the last share deleted destroys the record, which leaves the map while
	// this thread holds the mutex (the mutex is re-entrant).
	std::vector<CTextureDrvShare*> shares;
	for (CTextureDrvShare* share : _TexDrvShares)
		if (share->DrvTexture.getPtr() == record)
			shares.push_back(share);
	for (CTextureDrvShare* share : shares)
		delete share;
	_SyncTexDrvInfos.leave();
	return true;
}

namespace
{

// Indexed by upload format value, so the order must follow that enumeration.
const char* const UploadFormatLabels[ITexture::UploadFormatCount] = {
    "Format: Auto",      "Format: RGBA8888", "Format: RGBA4444",       "Format: RGBA5551", "Format: RGB888",
    "Format: RGB565",    "Format: DXTC1",    "Format: DXTC1Alpha",     "Format: DXTC3",    "Format: DXTC5",
    "Format: Luminance", "Format: Alpha",    "Format: AlphaLuminance", "Format: DsDt",
};

// "%.1f" without the process locale.
std::string formatOneDecimal(double value)
{
	// The values passed are 64-bit byte sums over 1048576, under 2e13, so 64 characters suffice
	// and to_chars cannot run out of room.
	char buffer[64];
	std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 1);
	return std::string(buffer, r.ptr);
}

struct CTextureUsageEntry
{
	uint32 Size;
	std::string Text;
};

} // namespace

void IDriver::profileTextureUsage(std::vector<std::string>& result)
{
	// Bucket order: group name, then upload format (the group itself parts equal names).
	typedef std::tuple<std::string, sint32, const CTextureGroup*> TBucketKey;
	std::map<TBucketKey, std::vector<CTextureUsageEntry>> buckets;
	std::set<const ITextureDrvInfos*> counted;
	uint64 total = 0;

	for (CTextureDrvShare* share : _TexDrvShares)
	{
		ITextureDrvInfos* gltext = share->DrvTexture.getPtr();
		ITexture* text = share->TheTexture;
		vxassert(gltext && text);
		if (!gltext || !text)
			continue;
		sint32 format = sint32(text->getUploadFormat());
		vxassert(format < sint32(ITexture::UploadFormatCount));
		const CTextureGroup* group = text->getTextureGroup();
		TBucketKey key(group ? group->Name : std::string(), format, group);
		std::string shareName = text->supportSharing() ? toLower(text->getShareName()) : std::string("Not Shared");
		// Several textures can share one record: its memory counts once, in the bucket of the
		// first share met.
		if (!counted.insert(gltext).second)
			continue;
		uint32 size = gltext->getTextureMemoryUsed();
		total += size;
		std::string typeName = text->getClassName();
		buckets[key].push_back({size, toString("Type: %15s. ShareName: %s. Size: %d Ko", typeName.c_str(),
		                                       shareName.c_str(), sint32(size / 1024))});
	}

	result.clear();
	for (auto& bucket : buckets)
	{
		std::vector<CTextureUsageEntry>& entries = bucket.second;
		// Class names are padded on the left to 15 characters, so shorter names come first, then
		// share names decide.
		std::stable_sort(entries.begin(), entries.end(),
		                 [](const CTextureUsageEntry& a, const CTextureUsageEntry& b) { return a.Text < b.Text; });
		sint32 format = std::get<1>(bucket.first);
		std::string label = format >= 0 && format < sint32(ITexture::UploadFormatCount)
		                        ? std::string(UploadFormatLabels[format])
		                        : toString("Format??: %d", format);
		result.push_back(toString("**** %s. %s ****", std::get<0>(bucket.first).c_str(), label.c_str()));
		uint64 sum = 0;
		uint64 chunk = 0;
		for (const CTextureUsageEntry& entry : entries)
		{
			result.push_back(entry.Text);
			sum += entry.Size;
			chunk += entry.Size;
			// chunk counts the bytes since the last subtotal while sum runs on through the bucket.
			// Entries of 700, 500 and 300 Ko give 1.2 Mo after the second, then 1.5 Mo at the end.
			if (chunk > 0xFFFFF)
			{
				result.push_back("---- " + formatOneDecimal(double(sum) / 1048576.0) + " Mo");
				chunk = 0;
			}
		}
		// Skipped if the last entry just printed a subtotal, which this would repeat.
		if (chunk != 0)
			result.push_back("---- " + formatOneDecimal(double(sum) / 1048576.0) + " Mo");
	}
	result.push_back("**** Total ****");
	result.push_back(toString("Total: %u Ko", uint32(total / 1024)));
}

IDriver::TMessageBoxId IDriver::systemMessageBox(const char* message, const char* title, TMessageBoxType type,
                                                 TMessageBoxIcon icon)
{
	static const char* const IconPrefixes[iconCount] = {
	    "", "WAIT:\n", "QUESTION:\n", "HEY!\n", "", "WARNING!\n", "ERROR!\n", "INFORMATION:\n", "STOP:\n",
	};
	static const char* const Prompts[typeCount] = {
	    "Press any key...",           "(O)k or (C)ancel ?",    "(Y)es or (N)o ?",
	    "(A)bort (R)etry (I)gnore ?", "(Y)es (N)o (C)ancel ?", "(R)etry (C)ancel ?",
	};
	// The first button of each type, the answer once no input is left.
	static const TMessageBoxId FirstAnswers[typeCount] = {okId, okId, yesId, abortId, yesId, retryId};

	// Values outside the enumerations fall back to entry 0, which keeps the table reads in range.
	uint32 iconIndex = uint32(icon) < iconCount ? uint32(icon) : 0;
	uint32 typeIndex = uint32(type) < typeCount ? uint32(type) : 0;
	std::printf("%s%s\n%s", IconPrefixes[iconIndex], title ? title : "", message ? message : "");
	for (;;)
	{
		std::printf("\n%s", Prompts[typeIndex]);
		std::fflush(stdout);
		int c = std::getchar();
		// Without input nobody can answer: asking again would never end.
		if (c == EOF)
			return FirstAnswers[typeIndex];
		if (typeIndex == okType)
			return okId;
		// Letters that the type does not offer, and the newline typed after them, fall out of the
		// switch and the prompt is printed again: y and Enter on an okCancelType box ask twice
		// more.
		switch (c)
		{
			case 'O':
			case 'o':
				if (typeIndex == okCancelType)
					return okId;
				break;
			case 'C':
			case 'c':
				if (typeIndex == okCancelType || typeIndex == yesNoCancelType || typeIndex == retryCancelType)
					return cancelId;
				break;
			case 'Y':
			case 'y':
				if (typeIndex == yesNoType || typeIndex == yesNoCancelType)
					return yesId;
				break;
			case 'N':
			case 'n':
				if (typeIndex == yesNoType || typeIndex == yesNoCancelType)
					return noId;
				break;
			case 'A':
			case 'a':
				if (typeIndex == abortRetryIgnoreType)
					return abortId;
				break;
			case 'I':
			case 'i':
				if (typeIndex == abortRetryIgnoreType)
					return ignoreId;
				break;
			case 'R':
			case 'r':
				if (typeIndex == abortRetryIgnoreType || typeIndex == retryCancelType)
					return retryId;
				break;
			default:
				break;
		}
	}
}

void IDriver::unlinkTextureRecord(ItTexDrvInfoPtrMap it)
{
	// resetSharedTexture may already hold the mutex on this thread when the last share takes its
	// record along, so this second enter has to succeed.
	_SyncTexDrvInfos.enter();
	_TexDrvInfos.erase(it);
	_SyncTexDrvInfos.leave();
}

void IDriver::unlinkTextureShare(ItTexDrvSharePtrList it)
{
	_TexDrvShares.erase(it);
}

void IDriver::unlinkMaterialRecord(ItMatDrvInfoPtrList it)
{
	_MatDrvInfos.erase(it);
}

void IDriver::unlinkVertexBufferRecord(ItVBDrvInfoPtrList it)
{
	_VBDrvInfos.erase(it);
}

void IDriver::unlinkIndexBufferRecord(ItIBDrvInfoPtrList it)
{
	_IBDrvInfos.erase(it);
}

void IDriver::unlinkProgramRecord(ItGPUPrgDrvInfoPtrList it)
{
	_GPUPrgDrvInfos.erase(it);
}

namespace
{
// A buffer gets its content back into its own memory (its record goes with it), so that
// vertices and indices survive a change of driver; a record without a buffer is deleted.
template <class TList> void releaseBufferList(TList& records)
{
	while (!records.empty())
	{
		auto* record = records.front();
		auto* buffer = record->OwnerBuffer.get();
		// Restored only if the buffer still uses this very record; were it attached to another
		// one, restoring would destroy that one instead.
		if (buffer && buffer->DrvInfos.get() == record)
			buffer->restoreLocalMemory();
		// restoreLocalMemory normally destroys the record, so the pointer is compared here, not
		// followed. If it is still at the front, deleting it lets the loop go on.
		if (!records.empty() && records.front() == record)
			delete record;
	}
}
} // namespace

void IDriver::releaseBufferRecords()
{
	releaseBufferList(_VBDrvInfos);
	releaseBufferList(_IBDrvInfos);
}

void IDriver::clearBufferRecordLinks()
{
	// Records lose the driver pointer before the lists are cleared, because iterators into the
	// lists are invalid from then on.
	for (IVBDrvInfos* record : _VBDrvInfos)
		record->_Driver = nullptr;
	for (IIBDrvInfos* record : _IBDrvInfos)
		record->_Driver = nullptr;
	_VBDrvInfos.clear();
	_IBDrvInfos.clear();
}

} // namespace VX3D
