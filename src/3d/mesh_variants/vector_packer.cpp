/*
 * Packs a list of 16-bit values into a bit stream as differences from the previous value, in the
 * first of three widths that fits, or as the value itself in format 3. Writing goes through
 * addValue, which gathers values of one format, and flush, which emits them singly or as a run.
 * Reading decodes each item by its 2-bit code and rebuilds the values in order. The widths are not
 * stored, so the reader must pass the same four as the writer.
 */
#include "vyx/3d/vector_packer.h"

#include <algorithm>

#include "vyx/misc/bit_mem_stream.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

// Whether d fits a two's complement number of the width.
bool fits(sint32 d, uint32 width)
{
	// Width 4 covers -8 to 7. 64 bits keep the shift valid up to width 32.
	const sint64 half = sint64(1) << (width - 1);
	return d >= -half && d <= half - 1;
}

uint32 lowBits(uint32 v, uint32 width)
{
	// Shifting a 32-bit number by 32 is undefined, so the full width is handled apart.
	return width >= 32 ? v : v & ((1u << width) - 1);
}

sint32 signExtend(uint32 v, uint32 width)
{
	if (width >= 32)
		return sint32(v);
	v = lowBits(v, width);
	// With width 4, the bits of 13 have the top one set and give 13 - 16 = -3.
	return (v & (1u << (width - 1))) ? sint32(sint64(v) - (sint64(1) << width)) : sint32(v);
}

} // namespace

void CVectorPacker::writeSimpleValue(CBitMemStream& bits, sint32 value)
{
	uint32 v;
	if (_LastTag < 3)
		v = lowBits(uint32(value), _Bits[_LastTag]);
	else if (_LastTag == 3)
	{
		v = uint32(uint16(value));
		// Cut to the width it would lose its high bits: never store a different value.
		if (lowBits(v, _Bits[3]) != v)
			throw EStream(toString("CVectorPacker: value %u does not fit in %u bits", v, _Bits[3]));
	}
	else
	{
		vxassert(0);
		return;
	}
	bits.serial(v, _Bits[_LastTag]);
}

// Writes the gathered values in the format of _LastTag. Up to four go out singly, with a 2-bit
// code each and one more bit in format 3. Longer groups pay once for a 13-bit header of code, run
// flag, format and count, and then store bare values.
void CVectorPacker::flush(CBitMemStream& bits)
{
	if (_LastDeltas.empty())
		return;
	uint32 tag = _LastTag;
	if (_LastDeltas.size() <= 4)
	{
		for (sint32 value : _LastDeltas)
		{
			bits.serial(tag, 2);
			if (tag == 3)
			{
				// Code 3 stands both for a single whole value and for a run; this bit tells the
				// reader which.
				bool run = false;
				bits.serialBit(run);
			}
			writeSimpleValue(bits, value);
		}
	}
	else
	{
		vxassert(_LastDeltas.size() <= 255);
		uint32 header = 3;
		bits.serial(header, 2);
		bool run = true;
		bits.serialBit(run);
		bits.serial(tag, 2);
		uint32 count = uint32(_LastDeltas.size());
		bits.serial(count, 8);
		for (sint32 value : _LastDeltas)
			writeSimpleValue(bits, value);
	}
	_LastDeltas.clear();
}

void CVectorPacker::addValue(uint32 format, sint32 value, CBitMemStream& bits)
{
	// A run's count has 8 bits, so a group is closed at 255. The flush must come before the tag
	// changes, because it writes with the old one.
	if (format != _LastTag || _LastDeltas.size() == 255)
	{
		flush(bits);
		_LastTag = format;
	}
	_LastDeltas.push_back(value);
}

void CVectorPacker::readSimpleValue(uint32 format, std::vector<uint16>& values, CBitMemStream& bits)
{
	if (format > 2)
	{
		vxassert(0);
		++_ReadIndex;
		return;
	}
	vxassert(_ReadIndex > 0 && _ReadIndex < values.size());
	if (_ReadIndex == 0 || _ReadIndex >= values.size())
		return;
	uint32 v = 0;
	bits.serial(v, _Bits[format]);
	const sint32 d = signExtend(v, _Bits[format]);
	// Each difference builds on the value just before it, so values can only be decoded in order.
	values[_ReadIndex] = uint16(values[_ReadIndex - 1] + d);
	++_ReadIndex;
}

void CVectorPacker::serialPackedVector16(std::vector<uint16>& values, IStream& f, const uint32 bitSize[4])
{
	for (uint32 i = 0; i < 4; ++i)
	{
		vxassert(bitSize[i] >= 1 && bitSize[i] <= 32);
		if (bitSize[i] < 1 || bitSize[i] > 32)
			throw EStream(toString("CVectorPacker: width %u of format %u", bitSize[i], i));
		_Bits[i] = bitSize[i];
	}
	_LastDeltas.clear();
	// Matches no format, so the first value added always opens a new group.
	_LastTag = 0xFFFFFFFF;
	_ReadIndex = 0;

	if (!f.isReading())
	{
		CBitMemStream bits(false);
		uint32 n = uint32(values.size());
		bits.serial(n, 32);
		if (n > 0)
		{
			// The first value has no predecessor and is written whole, without a code.
			// writeSimpleValue takes its format from _LastTag, hence the brief change.
			_LastTag = 3;
			writeSimpleValue(bits, values[0]);
			_LastTag = 0xFFFFFFFF;
		}
		for (uint32 i = 1; i < n; ++i)
		{
			const sint32 d = sint32(values[i]) - sint32(values[i - 1]);
			// Takes the first width that fits, so the smallest result needs widths in rising
			// order. With 2, 4, 8 and 16 bits, a difference of 5 takes format 1, while 300 fits
			// none of the first three and the value itself is stored.
			uint32 format = 0;
			while (format < 3 && !fits(d, _Bits[format]))
				++format;
			addValue(format, format == 3 ? sint32(values[i]) : d, bits);
		}
		flush(bits);
		std::vector<uint8> bytes(bits.buffer(), bits.buffer() + bits.length());
		f.serialCont(bytes);
		return;
	}

	std::vector<uint8> bytes;
	f.serialCont(bytes);
	// Even an empty list has its count.
	if (bytes.empty())
		throw EInvalidDataStream(f, "Packed vector without data");
	CBitMemStream bits(true);
	bits.fillFrom(bytes.data(), uint32(bytes.size()));
	uint32 n = 0;
	bits.serial(n, 32);
	// Every value takes at least the narrowest width: refuse a count the bits cannot hold.
	const uint64 bitsLeft = uint64(bits.length()) * 8 - uint64(bits.getPosInBit());
	const uint32 narrowest = *std::min_element(_Bits, _Bits + 4);
	// Checked before the list is allocated, so a corrupt count cannot ask for a huge one. With a
	// narrowest width of 2 and 16 bits for whole values, 1000 values need at least 16 + 999 * 2 =
	// 2014 bits.
	if (n > 0 && uint64(_Bits[3]) + uint64(n - 1) * narrowest > bitsLeft)
		throw EInvalidDataStream(f, "Packed vector count exceeds its data");
	values.assign(n, 0);
	while (_ReadIndex < n)
	{
		uint32 v = 0;
		if (_ReadIndex == 0)
		{
			bits.serial(v, _Bits[3]);
			values[_ReadIndex++] = uint16(v);
			continue;
		}
		uint32 code = 0;
		bits.serial(code, 2);
		if (code < 3)
		{
			readSimpleValue(code, values, bits);
			continue;
		}
		bool run = false;
		bits.serialBit(run);
		if (!run)
		{
			bits.serial(v, _Bits[3]);
			values[_ReadIndex++] = uint16(v);
			continue;
		}
		uint32 format = 0, count = 0;
		bits.serial(format, 2);
		bits.serial(count, 8);
		// The loop condition keeps _ReadIndex below n, so this subtraction cannot wrap.
		if (count > n - _ReadIndex)
			throw EInvalidDataStream(f, "Packed vector run goes past its values");
		for (uint32 i = 0; i < count; ++i)
		{
			if (format == 3)
			{
				bits.serial(v, _Bits[3]);
				values[_ReadIndex++] = uint16(v);
			}
			else
				readSimpleValue(format, values, bits);
		}
	}
}

} // namespace VX3D
