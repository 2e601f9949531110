/*
 * Holds the shared half of a two-way binary serializer, in which one serial call reads or writes
 * according to isReading(). Values, strings, vectors and versions are broken down into
 * serialBuffer or serialBit calls, which the concrete stream carries out. When reading, a stored
 * length is checked against the bytes left before memory is set aside for it, and a stream of
 * unknown size is read in steps instead. Polymorphic pointers go out as ids, with class name and
 * body at the first meeting only, through tables that last until resetPointerTable. Errors leave
 * as exceptions that carry the stream's name where it has one.
 */
#include "vyx/misc/stream.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "vyx/misc/class_registry.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

namespace
{
// Counts elements, not bytes: a ucstring of this length takes 2,000,000 bytes after its length
// field. Exactly this many elements are still accepted.
constexpr uint32 MaxStringLength = 1000000;
// Bytes read per step from a stream of unknown size.
constexpr uint32 UncheckedChunk = 64 * 1024;

std::string streamFrame(const IStream& f, const std::string& text)
{
	return "In Stream: " + f.getStreamName() + ": " + text;
}

// The reason of an error met reading a named stream: its name and cause first.
std::string inFile(const IStream& f, const std::string& cause, const std::string& reason)
{
	// A writing or unnamed stream gives the bare reason. Reading "a.bin" with cause "damaged"
	// gives "a.bin: damaged (reason)".
	const std::string name = f.isReading() ? f.getStreamName() : std::string();
	return name.empty() ? reason : name + ": " + cause + " (" + reason + ")";
}

std::string grouped(uint32 value)
{
	const std::string digits = std::to_string(value);
	std::string r;
	for (size_t i = 0; i < digits.size(); ++i)
	{
		// A comma goes in where the number of digits left is a multiple of three: 1234567 becomes
		// 1,234,567. The test on i keeps 123456 from starting with a comma.
		if (i != 0 && (digits.size() - i) % 3 == 0)
			r += ',';
		r += digits[i];
	}
	return r;
}

std::string versionCause(const char* which, const char* bound, uint32 stored, uint32 current)
{
	// For a stored version 5 and a current 3, ENewerStream gets "written by a newer version
	// (record version 5, this build reads up to 3)".
	return std::string("written by ") + which + " version (record version " + std::to_string(stored) +
	       ", this build reads " + bound + " " + std::to_string(current) + ")";
}

const char* const OlderText = "The version in stream is older than the class";
const char* const NewerText = "The version in stream is newer than the class";
} // namespace

// ---------------------------------------------------------------------------------------------
// Exceptions

EStream::EStream() : Exception(std::string("Stream Error")) {}

EStream::EStream(const std::string& reason) : Exception(reason) {}

// SourceName is filled apart from the text, so it is set even when inFile left the name out of the
// message because the stream was writing.
EStream::EStream(const std::string& reason, const IStream& f) : Exception(reason), SourceName(f.getStreamName()) {}

EStream::EStream(const IStream& f) : EStream(inFile(f, "damaged", streamFrame(f, "Stream Error")), f) {}

EStream::EStream(const IStream& f, const std::string& text) : EStream(inFile(f, "damaged", streamFrame(f, text)), f) {}

EStreamOverflow::EStreamOverflow() : EStream(std::string("Stream Overflow Error")) {}

EStreamOverflow::EStreamOverflow(const char* format, uint32 value) : EStream(toString(format, value)) {}

EStreamOverflow::EStreamOverflow(const IStream& f, uint32 size, uint32 remaining)
    : EStream(
          inFile(f,
                 "truncated or damaged: a size of " + grouped(size) + " bytes where " + grouped(remaining) + " remain",
                 toString("stream does not contain at least %u bytes for check", size)),
          f)
{
}

EStreamOverflow::EStreamOverflow(const IStream& f, const std::string& text) : EStream(inFile(f, "truncated", text), f)
{
}

EInvalidDataStream::EInvalidDataStream(const IStream& f, const std::string& text) : EStream(f, text) {}

EInvalidDataStream::EInvalidDataStream(const char* format, uint32 value) : EStream(toString(format, value)) {}

EOlderStream::EOlderStream(const IStream& f, uint32 stored, uint32 current)
    : EStream(inFile(f, versionCause("an older", "from", stored, current), streamFrame(f, OlderText)), f)
{
}

ENewerStream::ENewerStream(const IStream& f, uint32 stored, uint32 current)
    : EStream(inFile(f, versionCause("a newer", "up to", stored, current), streamFrame(f, NewerText)), f)
{
}

ESeekNotSupported::ESeekNotSupported(const IStream& f)
    : EStream(streamFrame(f, "Seek fonctionnality is not supported"), f)
{
}

// ---------------------------------------------------------------------------------------------
// Construction and state

bool IStream::_OlderVersionThrows = false;
// Both flags are static, so a change reaches every stream in the program. By default an older
// record is let through, and the caller has to act on the version that serialVersion returns,
// while a newer one throws.
bool IStream::_NewerVersionThrows = true;

// Ids start at 1 because 0 stands for a null pointer in the data.
IStream::IStream(bool inputStream) : _Input(inputStream), _XmlMode(false), _NextPtrId(1)
{
	resetPointerTable();
}

// A copy takes over the direction only. It starts with empty pointer tables, because ids have a
// meaning only within the stream that gave them out.
IStream::IStream(const IStream& other) : _Input(other._Input), _XmlMode(false), _NextPtrId(1)
{
	resetPointerTable();
}

IStream& IStream::operator=(const IStream& other)
{
	// Without this test, assigning a stream to itself would wipe its pointer tables in the middle
	// of a graph.
	if (this != &other)
	{
		_Input = other._Input;
		resetPointerTable();
	}
	return *this;
}

IStream::~IStream() = default;

void IStream::swap(IStream& other)
{
	if (this == &other)
		return;
	std::swap(_Input, other._Input);
	std::swap(_NextPtrId, other._NextPtrId);
	_PtrTable.swap(other._PtrTable);
	_ReadPtrTable.swap(other._ReadPtrTable);
	_ReadPtrList.swap(other._ReadPtrList);
	std::swap(_XmlMode, other._XmlMode);
}

void IStream::setVersionPolicy(bool throwOnOlder, bool throwOnNewer)
{
	_OlderVersionThrows = throwOnOlder;
	_NewerVersionThrows = throwOnNewer;
}

void IStream::getVersionPolicy(bool& throwOnOlder, bool& throwOnNewer)
{
	throwOnOlder = _OlderVersionThrows;
	throwOnNewer = _NewerVersionThrows;
}

// Forgets the objects met so far and restarts the ids. Writer and reader must do this at the same
// point of the data; otherwise id 1 of a new graph would be taken for the first object of the old
// one.
void IStream::resetPointerTable()
{
	// Fresh tables release the memory of a large graph.
	std::unordered_map<uintptr_t, uint64>(8).swap(_PtrTable);
	std::unordered_map<uint64, CReadEntry>(8).swap(_ReadPtrTable);
	std::vector<CReadEntry>().swap(_ReadPtrList);
	_NextPtrId = 1;
}

void IStream::throwInvalidData() const
{
	throw EInvalidDataStream(*this, "Invalid data format");
}

void IStream::throwOutOfMemory()
{
	throw EStream();
}

// ---------------------------------------------------------------------------------------------
// Sizes

void IStream::checkAvailableSize(uint32 size)
{
	// A size of 0 means unknown, and the check lets everything through. Returning here also avoids
	// getPos, whose default throws.
	uint32 total = getStreamSize();
	if (total == 0)
		return;
	// What remains after the current position, not the whole size.
	sint32 pos = getPos();
	// A negative position or one at or past the end counts as nothing left, which keeps the
	// unsigned subtraction from wrapping. With 100 bytes in all and the position at 90, a request
	// for 20 fails with 10 remaining.
	uint32 remaining = (pos < 0 || uint32(pos) >= total) ? 0 : total - uint32(pos);
	if (remaining < size)
		throw EStreamOverflow(*this, size, remaining);
}

uint32 IStream::readCount()
{
	sint32 n;
	serial(n);
	if (n < 0)
		throwInvalidData();
	// Counts each element as at least one byte, so a count larger than the rest of the stream
	// fails before a container is sized from it.
	checkAvailableSize(uint32(n));
	return uint32(n);
}

sint32 IStream::checkedWriteCount(size_t n)
{
	// Counts are stored as sint32, so 2147483647 elements is the most that can be written. The
	// clamp to 32 bits serves the error message only.
	if (n > size_t(std::numeric_limits<sint32>::max()))
		throw EInvalidDataStream("IStream: Trying to write a container of %u elements",
		                         uint32(std::min<size_t>(n, 0xffffffffu)));
	return sint32(n);
}

void IStream::readBoundedBlock(std::vector<uint8>& dst, uint32 len)
{
	dst.clear();
	readRawElements(dst, len);
}

// ---------------------------------------------------------------------------------------------
// Basic values

void IStream::serial(uint8& b)
{
	serialBuffer(&b, 1);
}

void IStream::serial(sint8& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 1);
}

void IStream::serial(char& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 1);
}

void IStream::serial(bool& b)
{
	serialBit(b);
}

// Raw little-endian bytes; this host is little-endian (checked below).
static_assert(std::endian::native == std::endian::little, "the serial format is little-endian");

// The wider values go out as they lie in memory, so 0x1234 is stored as the bytes 34 12.
void IStream::serial(uint16& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 2);
}

void IStream::serial(sint16& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 2);
}

void IStream::serial(uint32& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 4);
}

void IStream::serial(sint32& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 4);
}

void IStream::serial(uint64& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 8);
}

void IStream::serial(sint64& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 8);
}

void IStream::serial(float& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 4);
}

void IStream::serial(double& b)
{
	serialBuffer(reinterpret_cast<uint8*>(&b), 8);
}

void IStream::serial(std::string& b)
{
	if (isReading())
	{
		uint32 len;
		serial(len);
		checkAvailableSize(len);
		if (getStreamSize() != 0)
		{
			// With a known stream size, len has just been checked against the bytes left, so the
			// string can be sized in one go.
			b.resize(len);
			if (len)
				serialBuffer(reinterpret_cast<uint8*>(b.data()), len);
		}
		else
		{
			b.clear();
			uint32 done = 0;
			// With an unknown size nothing has vouched for len, so the string grows only as data
			// arrives. A length of 150000 is read in steps of 65536, 65536 and 18928.
			while (done < len)
			{
				uint32 step = std::min(len - done, UncheckedChunk);
				b.resize(size_t(done) + step);
				serialBuffer(reinterpret_cast<uint8*>(b.data()) + done, step);
				done += step;
			}
		}
	}
	else
	{
		// Tested before the length goes out, so a refused string leaves nothing in the stream.
		if (b.size() > MaxStringLength)
			throw EInvalidDataStream("IStream: Trying to write a string of %u bytes",
			                         uint32(std::min<size_t>(b.size(), 0xffffffffu)));
		uint32 len = uint32(b.size());
		serial(len);
		if (len)
			serialBuffer(reinterpret_cast<uint8*>(b.data()), len);
	}
}

void IStream::serial(ucstring& b)
{
	if (isReading())
	{
		// The length counts characters, and each is stored as 16 bits.
		uint32 len;
		serial(len);
		checkAvailableSize(len);
		b.clear();
		if (getStreamSize() != 0)
			b.resize(len, 0);
		else
			b.reserve(std::min(len, UncheckedChunk));
		for (uint32 i = 0; i < len; ++i)
		{
			uint16 c;
			serial(c);
			// True for a string sized up front. With an unknown stream size the string holds
			// exactly i characters here, so the new one is appended.
			if (i < b.size())
				b[i] = ucchar(c);
			else
				b.push_back(ucchar(c));
		}
	}
	else
	{
		if (b.size() > MaxStringLength)
			throw EInvalidDataStream("IStream: Trying to write an ucstring of %u bytes",
			                         uint32(std::min<size_t>(b.size(), 0xffffffffu)));
		uint32 len = uint32(b.size());
		serial(len);
		for (uint32 i = 0; i < len; ++i)
		{
			uint16 c = uint16(b[i]);
			serial(c);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Byte and bool vectors

void IStream::serialCont(std::vector<uint8>& cont)
{
	if (isReading())
	{
		uint32 n = readCount();
		readBoundedBlock(cont, n);
	}
	else
	{
		sint32 n = checkedWriteCount(cont.size());
		serial(n);
		if (n)
			serialBuffer(cont.data(), uint32(n));
	}
}

void IStream::serialCont(std::vector<sint8>& cont)
{
	if (isReading())
	{
		uint32 n = readCount();
		cont.clear();
		readRawElements(cont, n);
	}
	else
	{
		sint32 n = checkedWriteCount(cont.size());
		serial(n);
		if (n)
			serialBuffer(reinterpret_cast<uint8*>(cont.data()), uint32(n));
	}
}

void IStream::serialCont(std::vector<bool>& cont)
{
	if (isReading())
	{
		// readCount is not used here because it expects at least one byte per element, and would
		// refuse 10 flags that rightly take 2 bytes.
		sint32 count;
		serial(count);
		if (count < 0)
			throwInvalidData();
		uint32 n = uint32(count);
		checkAvailableSize(n / 8);
		std::vector<uint8> bytes;
		readBoundedBlock(bytes, uint32((uint64(n) + 7) / 8));
		cont.resize(n);
		// Flags are packed from the lowest bit up: element 9 is bit 1 of byte 1. The writing loop
		// below uses the same index arithmetic, and the two must stay alike.
		for (uint32 i = 0; i < n; ++i)
			cont[i] = (bytes[i >> 3] >> (i & 7)) & 1;
	}
	else
	{
		sint32 count = checkedWriteCount(cont.size());
		serial(count);
		uint32 n = uint32(count);
		if (n == 0)
			return;
		std::vector<uint8> bytes((n + 7) / 8, 0);
		for (uint32 i = 0; i < n; ++i)
			if (cont[i])
				bytes[i >> 3] |= uint8(1u << (i & 7));
		serialBuffer(bytes.data(), uint32(bytes.size()));
	}
}

// ---------------------------------------------------------------------------------------------
// Versions and buffers

uint32 IStream::serialVersion(uint32 currentVersion)
{
	xmlPush("VERSION");
	uint32 v;
	if (isReading())
	{
		// Versions below 255 take one byte. The byte 0xff announces a full uint32 after it, so 255
		// itself needs the long form: 254 is stored as FE, 300 as FF 2C 01 00 00.
		uint8 b;
		serial(b);
		if (b == 0xff)
			serial(v);
		else
			v = b;
		if (_OlderVersionThrows && v < currentVersion)
			throw EOlderStream(*this, v, currentVersion);
		if (_NewerVersionThrows && v > currentVersion)
			throw ENewerStream(*this, v, currentVersion);
	}
	else
	{
		v = currentVersion;
		if (v >= 0xff)
		{
			uint8 b = 0xff;
			serial(b);
			serial(v);
		}
		else
		{
			uint8 b = uint8(v);
			serial(b);
		}
	}
	xmlPop();
	// When reading, this is the version found in the stream, which lets the caller choose the
	// layout to read next.
	return v;
}

void IStream::serialSizedBuffer(uint8* buf, uint32 len)
{
	if (isReading())
	{
		uint32 stored;
		serial(stored);
		// A block larger than the caller's buffer is refused before a byte of it is read. A
		// smaller one is accepted and leaves the end of buf as it was.
		if (stored > len)
			throw EInvalidDataStream("IStream: Sized buffer of %u bytes does not fit the reader's buffer", stored);
		checkAvailableSize(stored);
		if (stored)
			serialBuffer(buf, stored);
	}
	else
	{
		serial(len);
		if (len)
			serialBuffer(buf, len);
	}
}

// ---------------------------------------------------------------------------------------------
// Defaults of the virtual interface

// The real body lives with the memory stream, whose definition replaces this weak one; a program
// that links no memory stream can never reach it.
__attribute__((weak)) void IStream::serialMemStream(CMemStream&)
{
	throw EStream(*this, "no memory stream in this program");
}

bool IStream::seek(sint32, SeekOrigin)
{
	throw ESeekNotSupported(*this);
}

// checkAvailableSize calls this whenever the stream size is not 0, so a stream that overrides
// getStreamSize must override getPos as well.
sint32 IStream::getPos() const
{
	throw ESeekNotSupported(*this);
}

std::string IStream::getStreamName() const
{
	return std::string();
}

// 0 means that the size is unknown: length checks pass and strings are read in steps.
uint32 IStream::getStreamSize() const
{
	return 0;
}

bool IStream::hasRawArithmetic() const
{
	return false;
}

void IStream::writeRawElements(const uint8* data, uint64 bytes)
{
	// serialBuffer takes 32-bit lengths.
	constexpr uint64 MaxStep = uint64(1) << 30;
	while (bytes)
	{
		uint32 step = uint32(std::min(bytes, MaxStep));
		// serialBuffer takes a non-const pointer because it also reads, so this cast holds only
		// while the stream is writing.
		serialBuffer(const_cast<uint8*>(data), step);
		data += step;
		bytes -= step;
	}
}

// This and the XML hooks below do nothing and report success, so a stream without XML output need
// not override them.
bool IStream::xmlPushBeginInternal(const char*)
{
	return true;
}

bool IStream::xmlPushEndInternal()
{
	return true;
}

bool IStream::xmlPopInternal()
{
	return true;
}

bool IStream::xmlSetAttribInternal(const char*)
{
	return true;
}

bool IStream::xmlBreakLineInternal()
{
	return true;
}

bool IStream::xmlCommentInternal(const char*)
{
	return true;
}

// ---------------------------------------------------------------------------------------------
// Pointer table

bool IStream::writePtrId(uintptr_t address, uint64& id)
{
	// Objects are known by address, so they must stay alive until the tables are reset: a new
	// object at a freed address would be written as a reference to the old one. A result of true
	// tells the caller to write the body too.
	auto it = _PtrTable.find(address);
	if (it != _PtrTable.end())
	{
		id = it->second;
		return false;
	}
	id = _NextPtrId++;
	_PtrTable.emplace(address, id);
	return true;
}

const IStream::CReadEntry* IStream::findReadEntry(uint64 id) const
{
	// Ids that arrive in sequence sit in the vector at id - 1, the others in the map. Id 0 wraps
	// to the largest uint64 and so misses the vector. The pointer returned can be invalidated by
	// the next addReadEntry.
	if (id - 1 < _ReadPtrList.size())
		return &_ReadPtrList[size_t(id - 1)];
	if (_ReadPtrTable.empty())
		return nullptr;
	auto it = _ReadPtrTable.find(id);
	return it == _ReadPtrTable.end() ? nullptr : &it->second;
}

// Only called for an id that findReadEntry does not know.
void IStream::addReadEntry(uint64 id, void* object, const std::type_info& type, IStreamable* streamable)
{
	const CReadEntry entry{object, &type, streamable};
	if (id == _ReadPtrList.size() + 1)
		_ReadPtrList.push_back(entry);
	else
		_ReadPtrTable[id] = entry;
}

void IStream::serialIStreamable(IStreamable*& ptr)
{
	bool created = false;
	serialIStreamable(ptr, created);
}

void IStream::serialIStreamable(IStreamable*& ptr, bool& created)
{
	// Without an accept function no object is refused, so the result is true and can be dropped.
	serialIStreamable(ptr, created, nullptr);
}

// Writes 0 for null, id, class name and body for a new object, and the id alone for one already
// written. Reading mirrors this, so two pointers to one object share it again; created is true
// only for the call that made the object, which tells the caller who may own it.
bool IStream::serialIStreamable(IStreamable*& ptr, bool& created, TStreamableAccept accept)
{
	created = false;
	xmlPushBegin("POLYPTR");
	if (isReading())
	{
		xmlSetAttrib("id");
		uint64 id;
		serial(id);
		if (id == 0)
		{
			ptr = nullptr;
			xmlPushEnd();
		}
		else if (const CReadEntry* entry = findReadEntry(id))
		{
			// A back reference to an object that has no polymorphic face: damaged data.
			if (!entry->Streamable)
				throwInvalidData();
			ptr = entry->Streamable;
			xmlPushEnd();
		}
		else
		{
			xmlSetAttrib("class");
			std::string className;
			serial(className);
			xmlPushEnd();
			IClassable* obj = CClassRegistry::create(className);
			IStreamable* streamable = dynamic_cast<IStreamable*>(obj);
			// Covers both a class the registry cannot create and one that is not an IStreamable;
			// deleting a null obj does nothing.
			if (!streamable)
			{
				delete obj;
				throw EUnregisteredClass();
			}
			// A refused object is deleted before it is registered and before its body is read, so
			// false means that the body is still in the stream.
			if (accept && !accept(*streamable))
			{
				delete streamable;
				ptr = nullptr;
				return false;
			}
			// Must come before the body is read: a body that points back to this object, directly
			// or through others, then finds its id instead of creating a second one.
			addReadEntry(id, streamable, typeid(IStreamable), streamable);
			ptr = streamable;
			created = true;
			streamable->serial(*this);
		}
	}
	else
	{
		xmlSetAttrib("id");
		uint64 id = 0;
		// A null pointer skips writePtrId and leaves id at 0. Otherwise the object is entered in
		// the table before its body is written, so a cycle ends in a plain id.
		bool first = ptr && writePtrId(reinterpret_cast<uintptr_t>(ptr), id);
		serial(id);
		if (first)
		{
			std::string className = ptr->getClassName();
			xmlSetAttrib("class");
			serial(className);
		}
		xmlPushEnd();
		if (first)
			ptr->serial(*this);
	}
	xmlPop();
	return true;
}

} // namespace VXMISC
