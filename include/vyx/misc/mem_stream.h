// CMemStream: the serialisation stream over a byte buffer in memory, in binary form or in a text
// form (string mode) of space-separated tokens. Copies of a stream share the bytes until one of
// them writes.
#ifndef VX_MEM_STREAM_H
#define VX_MEM_STREAM_H

#include <string>
#include <vector>

#include "vyx/misc/object_vector.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// The bytes that copies of a stream share.
class CSharedByteBuffer : public CRefCount
{
public:
	CObjectVector<uint8, false> Bytes;
};

// A stream's reference to its bytes and its position in them.
class CStreamBuffer
{
public:
	CStreamBuffer() : _Shared(new CSharedByteBuffer), Pos(0) {}
	CStreamBuffer(const CStreamBuffer& other) = default;
	CStreamBuffer& operator=(const CStreamBuffer& other) = default;

	const CObjectVector<uint8, false>& getBuffer() const { return _Shared->Bytes; }
	// The bytes for writing: a private copy first when another stream shares them.
	CObjectVector<uint8, false>& getBufferForWrite();
	// A private, empty holder for bytes about to be replaced whole (nothing copied).
	CObjectVector<uint8, false>& getEmptyBufferForWrite();
	bool isShared() const { return _Shared->getRefCount() > 1; }

	CSmartPtr<CSharedByteBuffer> _Shared;
	uint32 Pos;
};

class CMemStream : public IStream
{
public:
	explicit CMemStream(bool inputStream = false, bool stringMode = false, uint32 defaultCapacity = 0);
	CMemStream(const CMemStream& other);
	CMemStream& operator=(const CMemStream& other);
	virtual ~CMemStream();

	void swap(CMemStream& other);

	using IStream::serial;
	void serial(ucstring& b) override;
	void serial(std::string& b) override;
	void serial(char& b) override;
	void serial(bool& b) override;
	void serial(double& b) override;
	void serial(float& b) override;
	void serial(sint64& b) override;
	void serial(uint64& b) override;
	void serial(sint32& b) override;
	void serial(uint32& b) override;
	void serial(sint16& b) override;
	void serial(uint16& b) override;
	void serial(sint8& b) override;
	void serial(uint8& b) override;

	using IStream::serialCont;
	void serialCont(std::vector<bool>& cont) override;
	void serialCont(std::vector<sint8>& cont) override;
	void serialCont(std::vector<uint8>& cont) override;

	bool seek(sint32 offset, SeekOrigin origin) override;
	sint32 getPos() const override;
	uint32 getStreamSize() const override;
	void serialBuffer(uint8* buf, uint32 len) override;
	void serialBit(bool& bit) override;

protected:
	bool hasRawArithmetic() const override;

public:
	// Empties the stream: an output stream returns to its default capacity, an input stream to 0 bytes.
	virtual void clear();
	// Reading: the size of the bytes; writing: the bytes written so far.
	virtual uint32 length() const;
	virtual const uint8* buffer() const;
	virtual void resetBufPos();
	// Sizes the bytes to len and returns them for the caller to fill (null for 0, nothing changed).
	virtual uint8* prepareFillBuffer(uint32 len);
	// Reverses the direction, keeping the data: writing appends after it, reading starts at 0.
	virtual void switchMode();
	virtual void serialHexUint32(uint32& b);
	virtual uint32 getBytePos() const;

	void fillFrom(const uint8* src, uint32 len);
	// The name of the file the bytes came from, which the errors met reading them carry; clear forgets it.
	void setStreamName(const std::string& name) { _StreamName = name; }
	std::string getStreamName() const override;
	void resize(uint32 size);
	std::string dumpBytes(bool hexFormat) const;
	bool stringMode() const { return _StringMode; }

	// The token writer and reader of string mode.
	void serialSeparatedBufferOut(const uint8* buf, uint32 len);
	uint32 serialSeparatedBufferIn(uint8* buf, uint32 maxLen);

protected:
	// Makes room for n more bytes at the position (writing); returns the bytes.
	CObjectVector<uint8, false>& reserveForWrite(uint32 n);
	void readRaw(void* dst, uint32 n);
	void writeRaw(const void* src, uint32 n);
	template <class T> void serialRaw(T& value)
	{
		if (isReading())
			readRaw(&value, sizeof(T));
		else
			writeRaw(&value, sizeof(T));
	}
	// One string-mode token, at most maxLen characters, zero-terminated in buf.
	void readToken(char* buf, uint32 maxLen);
	void writeToken(const char* text);

	CStreamBuffer _Buffer;
	bool _StringMode;
	uint32 _DefaultCapacity;
	std::string _StreamName;
};

} // namespace VXMISC

#endif
