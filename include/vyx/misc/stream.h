// IStream: the two-way serialisation stream on which every engine file format is built.
//
// One serial() per class serves both directions. Binary form: raw little-endian values, strings
// as a uint32 length then the bytes, containers as a sint32 count then the elements, versions as
// one byte (255 escapes to a uint32), pointers as a uint64 id (0 = null) followed by the object
// at its first occurrence.
//
// Concrete streams supply serialBuffer and serialBit. A derived stream that overrides some of the
// serial or serialCont overloads must say `using IStream::serial;` (and `using IStream::serialCont;`)
// so that the others stay visible.
#ifndef VX_STREAM_H
#define VX_STREAM_H

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/object_vector.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/ucstring.h"

namespace VXMISC
{

class IStream;
class IStreamable;
class CMemStream;

// ---------------------------------------------------------------------------------------------
// Stream errors

// Built from a stream being read that has a name (a file), the reason starts with that name and
// what is wrong in a user's words, the stream's own text following in brackets.
struct EStream : public Exception
{
	EStream();
	explicit EStream(const std::string& reason);
	explicit EStream(const IStream& f);
	EStream(const IStream& f, const std::string& text);

	// The name of the stream that failed (empty when not built from a stream).
	std::string SourceName;

protected:
	// The reason as it is, and the stream's name.
	EStream(const std::string& reason, const IStream& f);
};

struct EStreamOverflow : public EStream
{
	EStreamOverflow();
	// A printf format with one %u and its value.
	EStreamOverflow(const char* format, uint32 value);
	// A size read from f that is more than the bytes that remain.
	EStreamOverflow(const IStream& f, uint32 size, uint32 remaining);
	// A read past the end of f.
	EStreamOverflow(const IStream& f, const std::string& text);
};

struct EInvalidDataStream : public EStream
{
	EInvalidDataStream(const IStream& f, const std::string& text);
	EInvalidDataStream(const char* format, uint32 value);
};

struct EOlderStream : public EStream
{
	// The version stored and the oldest this build reads.
	EOlderStream(const IStream& f, uint32 stored, uint32 current);
};

struct ENewerStream : public EStream
{
	// The version stored and the newest this build reads.
	ENewerStream(const IStream& f, uint32 stored, uint32 current);
};

struct ESeekNotSupported : public EStream
{
	explicit ESeekNotSupported(const IStream& f);
};

// ---------------------------------------------------------------------------------------------

namespace StreamDetail
{
template <class C>
concept MapLike = requires(C c, typename C::key_type k)
{
	typename C::mapped_type;
	c[k];
	c.clear();
};
template <class C>
concept SetLike = !MapLike<C> && requires(C c, typename C::value_type v)
{
	typename C::key_type;
	c.insert(v);
	c.clear();
};
template <class C>
concept VectorLike = requires(C c, typename C::size_type n)
{
	c.resize(n);
	c.reserve(n);
	c.emplace_back();
	c.clear();
};
template <class C>
concept SequenceLike = !VectorLike<C> && !MapLike<C> && !SetLike<C> && requires(C c)
{
	c.emplace_back();
	c.clear();
	c.begin();
};
template <class C>
concept Container = MapLike<C> || SetLike<C> || VectorLike<C> || SequenceLike<C>;

// Vectors whose elements are stored as their raw little-endian bytes, one after the other.
template <class C> struct IsRawVector : std::false_type
{
};
template <class T, class A>
struct IsRawVector<std::vector<T, A>> : std::bool_constant<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>
{
};

// Elements reserved ahead of what is read, for a count that cannot be checked against a size.
constexpr uint32 UncheckedReserve = 1024;
} // namespace StreamDetail

class IStream
{
public:
	enum SeekOrigin
	{
		begin,
		current,
		end
	};

	explicit IStream(bool inputStream);
	// Copies the direction only; XML mode off and a fresh pointer table.
	IStream(const IStream& other);
	// Copies the direction and resets the pointer table; the XML mode is kept.
	IStream& operator=(const IStream& other);
	virtual ~IStream();

	void swap(IStream& other);

	bool isReading() const { return _Input; }
	void setReading(bool inputStream) { _Input = inputStream; }
	bool isXmlMode() const { return _XmlMode; }
	void setXmlMode(bool on) { _XmlMode = on; }

	static void setVersionPolicy(bool throwOnOlder, bool throwOnNewer);
	static void getVersionPolicy(bool& throwOnOlder, bool& throwOnNewer);

	// Empties the pointer table; the next object written gets id 1.
	void resetPointerTable();

	// Basic values.
	virtual void serial(ucstring& b);
	virtual void serial(std::string& b);
	virtual void serial(char& b);
	virtual void serial(bool& b);
	virtual void serial(double& b);
	virtual void serial(float& b);
	virtual void serial(sint64& b);
	virtual void serial(uint64& b);
	virtual void serial(sint32& b);
	virtual void serial(uint32& b);
	virtual void serial(sint16& b);
	virtual void serial(uint16& b);
	virtual void serial(sint8& b);
	virtual void serial(uint8& b);

	// A memory stream's bytes: uint32 length then the bytes (defined with the memory stream).
	virtual void serialMemStream(CMemStream& b);

	virtual void serialCont(std::vector<bool>& cont);
	virtual void serialCont(std::vector<sint8>& cont);
	virtual void serialCont(std::vector<uint8>& cont);

	// Streams that cannot seek throw ESeekNotSupported.
	virtual bool seek(sint32 offset, SeekOrigin origin);
	virtual sint32 getPos() const;
	virtual std::string getStreamName() const;

	// Total size in bytes, 0 when unknown. A stream that reports a size also reports its position
	// (getPos) in bytes, so that counts can be checked against what remains.
	virtual uint32 getStreamSize() const;

	// Reads or writes len raw bytes.
	virtual void serialBuffer(uint8* buf, uint32 len) = 0;
	virtual void serialBit(bool& bit) = 0;
	// uint32 length then the bytes. On reading, a length larger than len is refused
	// (EInvalidDataStream) and the caller's buffer is left untouched.
	virtual void serialSizedBuffer(uint8* buf, uint32 len);

	// Objects: their own serial; standard containers: serialCont; classes derived from the string
	// types (the rich string): as those strings.
	template <class T> void serial(T& obj)
	{
		if constexpr (std::is_base_of_v<std::string, T>)
			serial(static_cast<std::string&>(obj));
		else if constexpr (std::is_base_of_v<ucstring, T>)
			serial(static_cast<ucstring&>(obj));
		else if constexpr (StreamDetail::Container<T>)
			serialCont(obj);
		else
			obj.serial(*this);
	}

	template <class T0, class T1, class... Rest> void serial(T0& a, T1& b, Rest&... rest)
	{
		serial(a);
		serial(b, rest...);
	}

	// An enumerated value as a sint32.
	template <class E> void serialEnum(E& e)
	{
		sint32 v;
		if (isReading())
		{
			serial(v);
			e = static_cast<E>(v);
		}
		else
		{
			v = static_cast<sint32>(e);
			serial(v);
		}
	}

	// Version number; refuses a newer version (and an older one when asked by the policy).
	uint32 serialVersion(uint32 currentVersion);

	// File tags: reading compares with the value, EInvalidDataStream "Invalid data format".
	template <class T> void serialCheckValue(const T& value)
	{
		xmlPush("CHECK");
		if (isReading())
		{
			T read;
			serial(read);
			if (read != value)
				throwInvalidData();
		}
		else
		{
			T copy = value;
			serial(copy);
		}
		xmlPop();
	}

	// Containers (vector, list, deque, set, map, ...).
	template <class C>
	requires StreamDetail::Container<C>
	void serialCont(C& cont)
	{
		if constexpr (StreamDetail::MapLike<C>)
			serialMap(cont);
		else if constexpr (StreamDetail::VectorLike<C>)
			serialVector(cont);
		else
			serialSTLContPrivate(cont);
	}

	template <class V> void serialVector(V& cont)
	{
		if constexpr (StreamDetail::IsRawVector<V>::value)
		{
			// The same bytes as element by element, in one block.
			if (!_XmlMode && hasRawArithmetic())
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
					writeRawElements(reinterpret_cast<const uint8*>(cont.data()),
					                 uint64(cont.size()) * sizeof(cont[0]));
				}
				return;
			}
		}
		xmlPushBegin("VECTOR");
		xmlSetAttrib("size");
		if (isReading())
		{
			uint32 n = readCount();
			xmlPushEnd();
			cont.clear();
			// The count is checked against what remains; still grow with what is read, as an element
			// can be far larger in memory than in the stream.
			cont.reserve(n < StreamDetail::UncheckedReserve ? n : StreamDetail::UncheckedReserve);
			for (uint32 i = 0; i < n; ++i)
			{
				cont.emplace_back();
				xmlPush("ELM");
				serial(cont.back());
				xmlPop();
			}
		}
		else
		{
			sint32 n = checkedWriteCount(cont.size());
			serial(n);
			xmlPushEnd();
			for (auto& e : cont)
			{
				xmlPush("ELM");
				serialElement(e);
				xmlPop();
			}
		}
		xmlPop();
	}

	// Pointers (ids shared by both forms within one stream, between two table resets).
	template <class T> void serialPtr(T*& ptr);
	// The same, for a link back to an object read earlier in this stream (an owner read before
	// what it owns): on reading, an id not met before is damaged data, not an object to make.
	template <class T> void serialBackPtr(T*& ptr);
	void serialIStreamable(IStreamable*& ptr);
	// The same; created tells whether this call made the object rather than found an earlier
	// one, so that a reader refusing it knows whether it is its own to free.
	void serialIStreamable(IStreamable*& ptr, bool& created);
	// The same; on reading, accept sees each object made before it reads anything. A refused one
	// is freed unread and false returned (ptr null), so that a slot of one kind never reads the
	// graph of another; the caller throws.
	using TStreamableAccept = bool (*)(const IStreamable& object);
	bool serialIStreamable(IStreamable*& ptr, bool& created, TStreamableAccept accept);
	template <class T> static bool isStreamableOf(const IStreamable& object)
	{
		return dynamic_cast<const T*>(&object) != nullptr;
	}

	// Vectors of plain or polymorphic pointers.
	template <class C> void serialPointerCont(C& cont) { serialPtrVector<false>(cont); }
	template <class C> void serialStreamableCont(C& cont) { serialPtrVector<true>(cont); }

	template <class T> void xmlSerial(T& value, const char* nodeName)
	{
		xmlPush(nodeName);
		serial(value);
		xmlPop();
	}

	// EStreamOverflow when the stream knows its size and fewer than size bytes remain.
	void checkAvailableSize(uint32 size);

	// Reads len bytes into dst (resized to len). Checked against what remains; a stream of unknown
	// size is read in bounded chunks, so a damaged length never allocates more than what was read.
	void readBoundedBlock(std::vector<uint8>& dst, uint32 len);

	// XML structure hooks: nothing on a binary stream.
	bool xmlPushBegin(const char* name) { return _XmlMode ? xmlPushBeginInternal(name) : true; }
	bool xmlPushEnd() { return _XmlMode ? xmlPushEndInternal() : true; }
	bool xmlPush(const char* name)
	{
		if (!_XmlMode)
			return true;
		if (xmlPushBeginInternal(name))
			return xmlPushEndInternal();
		return false;
	}
	bool xmlPop() { return _XmlMode ? xmlPopInternal() : true; }
	bool xmlSetAttrib(const char* name) { return _XmlMode ? xmlSetAttribInternal(name) : true; }
	bool xmlBreakLine() { return _XmlMode ? xmlBreakLineInternal() : true; }
	bool xmlComment(const char* text) { return _XmlMode ? xmlCommentInternal(text) : true; }

protected:
	// True when this stream writes and reads each integer and floating-point value as its raw
	// little-endian bytes through serialBuffer, so that a vector of them can go in one block, and
	// its serialBuffer, reading, writes the buffer without reading it.
	virtual bool hasRawArithmetic() const;

	virtual bool xmlPushBeginInternal(const char* name);
	virtual bool xmlPushEndInternal();
	virtual bool xmlPopInternal();
	virtual bool xmlSetAttribInternal(const char* name);
	virtual bool xmlBreakLineInternal();
	virtual bool xmlCommentInternal(const char* text);

private:
	// One object met while reading: its address, the static type it was created as, and its
	// IStreamable face when it has one (so both pointer forms can share it safely).
	struct CReadEntry
	{
		void* Object;
		const std::type_info* Type;
		IStreamable* Streamable;
	};
	// An object met before, as a T: one of another class is damaged data.
	template <class T> T* readEntryAs(const CReadEntry& entry)
	{
		T* found = nullptr;
		if (*entry.Type == typeid(T))
			found = static_cast<T*>(entry.Object);
		else if constexpr (std::is_base_of_v<IStreamable, T>)
		{
			if (entry.Streamable)
				found = dynamic_cast<T*>(entry.Streamable);
		}
		if (!found)
			throwInvalidData();
		return found;
	}

	// The bulk form of vectors of arithmetic values: n elements checked against what remains, into
	// an empty cont.
	template <class V> void readRawElements(V& cont, uint32 n)
	{
		typedef typename V::value_type T;
		const uint64 bytes = uint64(n) * sizeof(T);
		if (bytes > 0xffffffffu)
			throw EStreamOverflow("stream does not contain at least %u bytes for check", 0xffffffffu);
		checkAvailableSize(uint32(bytes));
		if constexpr (std::is_same_v<typename V::allocator_type, std::allocator<T>>)
		{
			// A resize would write zeros over the storage before the read, which costs half as much
			// as the read itself. The bytes go into the reserved storage instead, and the insert
			// makes them the elements: a copy of them onto themselves, which the C library skips.
			if (n != 0 && getStreamSize() != 0 && hasRawArithmetic())
			{
				cont.reserve(n);
				T* const stored = cont.data();
				serialBuffer(reinterpret_cast<uint8*>(stored), uint32(bytes));
				cont.insert(cont.end(), stored, stored + n);
				return;
			}
		}
		// In one step, or for a stream of unknown size in steps that grow only with what was read.
		const uint32 step = getStreamSize() != 0 ? n : uint32(std::max<size_t>(1, RawChunk / sizeof(T)));
		for (uint32 done = 0; done < n;)
		{
			uint32 count = std::min(n - done, step);
			cont.resize(size_t(done) + count);
			serialBuffer(reinterpret_cast<uint8*>(cont.data() + done), uint32(uint64(count) * sizeof(T)));
			done += count;
		}
	}
	void writeRawElements(const uint8* data, uint64 bytes);
	static constexpr uint32 RawChunk = 64 * 1024;

	[[noreturn]] void throwInvalidData() const;
	[[noreturn]] static void throwOutOfMemory();
	// Reads a sint32 count, refuses a negative one and checks it against what remains.
	uint32 readCount();
	static sint32 checkedWriteCount(size_t n);

	template <class E> void serialElement(E& e)
	{
		if constexpr (std::is_same_v<E, const typename std::remove_const_t<E>>)
		{
			// Set elements and map keys are const in their container; writing does not change them.
			std::remove_const_t<E> copy = e;
			serial(copy);
		}
		else
			serial(e);
	}

	template <class C> void serialSTLContPrivate(C& cont)
	{
		xmlPushBegin("CONTAINER");
		xmlSetAttrib("size");
		if (isReading())
		{
			uint32 n = readCount();
			cont.clear();
			xmlPushEnd();
			for (uint32 i = 0; i < n; ++i)
			{
				xmlPush("ELM");
				if constexpr (StreamDetail::SetLike<C>)
				{
					typename C::value_type v{};
					serial(v);
					cont.insert(std::move(v));
				}
				else
				{
					cont.emplace_back();
					serial(cont.back());
				}
				xmlPop();
			}
		}
		else
		{
			sint32 n = checkedWriteCount(cont.size());
			serial(n);
			xmlPushEnd();
			for (auto& e : cont)
			{
				xmlPush("ELM");
				serialElement(e);
				xmlPop();
			}
		}
		xmlPop();
	}

	template <class M> void serialMap(M& cont)
	{
		xmlPushBegin("MAP");
		xmlSetAttrib("size");
		if (isReading())
		{
			cont.clear();
			uint32 n = readCount();
			xmlPushEnd();
			for (uint32 i = 0; i < n; ++i)
			{
				typename M::key_type k{};
				xmlPush("KEY");
				serial(k);
				xmlPop();
				xmlPush("ELM");
				// A repeated key keeps the last value.
				serial(cont[k]);
				xmlPop();
			}
		}
		else
		{
			sint32 n = checkedWriteCount(cont.size());
			serial(n);
			xmlPushEnd();
			for (auto& e : cont)
			{
				xmlPush("KEY");
				serialElement(e.first);
				xmlPop();
				xmlPush("ELM");
				serial(e.second);
				xmlPop();
			}
		}
		xmlPop();
	}

	template <bool Polymorphic, class C> void serialPtrVector(C& cont)
	{
		auto serialOne = [this](typename C::value_type& p)
		{
			if constexpr (Polymorphic)
				serialStreamableAs(p);
			else
				serialPtr(p);
		};
		xmlPushBegin("VECTOR");
		xmlSetAttrib("size");
		if (isReading())
		{
			uint32 n = readCount();
			cont.clear();
			cont.reserve(n < StreamDetail::UncheckedReserve ? n : StreamDetail::UncheckedReserve);
			xmlPushEnd();
			for (uint32 i = 0; i < n; ++i)
			{
				typename C::value_type p = nullptr;
				serialOne(p);
				cont.push_back(p);
			}
		}
		else
		{
			sint32 n = checkedWriteCount(cont.size());
			serial(n);
			xmlPushEnd();
			for (auto& p : cont)
			{
				typename C::value_type tmp = p;
				serialOne(tmp);
			}
		}
		xmlPop();
	}

	// A polymorphic pointer of a type derived from IStreamable.
	template <class T> void serialStreamableAs(T*& ptr);

	// Pointer-table helpers shared by both pointer forms.
	bool writePtrId(uintptr_t address, uint64& id);
	const CReadEntry* findReadEntry(uint64 id) const;
	void addReadEntry(uint64 id, void* object, const std::type_info& type, IStreamable* streamable);

	bool _Input;
	bool _XmlMode;
	uint32 _NextPtrId;
	// Writing: object address -> id.
	std::unordered_map<uintptr_t, uint64> _PtrTable;
	// Reading: object id -> object. Ids are handed out 1, 2, 3... as objects are first written, so
	// those read in that order sit in a vector (id - 1); any other id goes to the map.
	std::vector<CReadEntry> _ReadPtrList;
	std::unordered_map<uint64, CReadEntry> _ReadPtrTable;

	static bool _OlderVersionThrows;
	static bool _NewerVersionThrows;
};

// ---------------------------------------------------------------------------------------------
// Pointer templates

template <class T> void IStream::serialPtr(T*& ptr)
{
	xmlPushBegin("PTR");
	xmlSetAttrib("id");
	if (isReading())
	{
		uint64 id;
		serial(id);
		xmlPushEnd();
		if (id == 0)
			ptr = nullptr;
		else if (const CReadEntry* entry = findReadEntry(id))
			ptr = readEntryAs<T>(*entry);
		else
		{
			try
			{
				ptr = new T;
			}
			catch (const std::bad_alloc&)
			{
				throwOutOfMemory();
			}
			IStreamable* streamable = nullptr;
			if constexpr (std::is_base_of_v<IStreamable, T>)
				streamable = static_cast<IStreamable*>(ptr);
			addReadEntry(id, ptr, typeid(T), streamable);
			ptr->serial(*this);
		}
	}
	else
	{
		uint64 id = 0;
		bool first = ptr && writePtrId(reinterpret_cast<uintptr_t>(ptr), id);
		serial(id);
		xmlPushEnd();
		if (first)
			ptr->serial(*this);
	}
	xmlPop();
}

template <class T> void IStream::serialBackPtr(T*& ptr)
{
	if (!isReading())
	{
		serialPtr(ptr);
		return;
	}
	xmlPushBegin("PTR");
	xmlSetAttrib("id");
	uint64 id;
	serial(id);
	xmlPushEnd();
	ptr = nullptr;
	if (id != 0)
	{
		const CReadEntry* entry = findReadEntry(id);
		if (!entry)
			throw EInvalidDataStream(*this, "a link back to an object not read before it");
		ptr = readEntryAs<T>(*entry);
	}
	xmlPop();
}

template <class T> void IStream::serialStreamableAs(T*& ptr)
{
	if constexpr (std::is_same_v<T, IStreamable>)
		serialIStreamable(ptr);
	else
	{
		static_assert(std::is_base_of_v<IStreamable, T>, "serialStreamableCont needs IStreamable pointers");
		IStreamable* tmp = ptr;
		bool created = false;
		// An object of a class that does not fit the container: damaged data (one to make is
		// refused before it reads).
		if (!serialIStreamable(tmp, created, &isStreamableOf<T>))
			throwInvalidData();
		if (isReading())
		{
			T* p = dynamic_cast<T*>(tmp);
			if (tmp && !p)
				throwInvalidData();
			ptr = p;
		}
	}
}

} // namespace VXMISC

#endif
