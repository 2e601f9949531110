// Vectors of integers and floating-point values go through the streams in one block: the bytes and
// the values must be those of the element-by-element form, and the reading checks must hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "vector_stream.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using VXTEST::CVectorStream;

namespace
{

// The same bytes as CVectorStream, but it declares raw values, so vectors take the block form.
class CRawVectorStream : public CVectorStream
{
public:
	using CVectorStream::CVectorStream;

protected:
	bool hasRawArithmetic() const override { return true; }
};

// A memory stream of a derived class keeps the element form.
class CPlainMemStream : public CMemStream
{
public:
	using CMemStream::CMemStream;
};

uint32 Seed = 7;
uint64 nextBits()
{
	Seed = Seed * 214013u + 2531011u;
	uint64 hi = Seed;
	Seed = Seed * 214013u + 2531011u;
	return (hi << 32) | Seed;
}

// Edge values of the type, then random bit patterns (NaNs and denormals included for floats).
template <class T> std::vector<T> valuesOf(size_t randomCount)
{
	std::vector<T> v = {T(0), T(1), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
	                    std::numeric_limits<T>::lowest()};
	if constexpr (std::is_floating_point_v<T>)
	{
		v.push_back(-T(0));
		v.push_back(std::numeric_limits<T>::infinity());
		v.push_back(std::numeric_limits<T>::quiet_NaN());
		v.push_back(std::numeric_limits<T>::denorm_min());
	}
	for (size_t i = 0; i < randomCount; ++i)
	{
		uint64 bits = nextBits();
		T x;
		std::memcpy(&x, &bits, sizeof(T));
		v.push_back(x);
	}
	return v;
}

template <class T> bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
	return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <class T> void checkType()
{
	SCOPED_TRACE(typeid(T).name());
	// Sizes around the chunk of a stream of unknown size.
	for (size_t count : {size_t(0), size_t(1), size_t(100), size_t(70000)})
	{
		std::vector<T> values = valuesOf<T>(count);
		CVectorStream plain;
		plain.serialCont(values);

		CRawVectorStream raw;
		raw.serialCont(values);
		EXPECT_EQ(raw.Bytes, plain.Bytes);
		for (bool known : {true, false})
		{
			CRawVectorStream in(true, plain.Bytes, known);
			std::vector<T> back = {T(3)};
			in.serialCont(back);
			EXPECT_TRUE(sameBits(back, values)) << count << " known size " << known;
			EXPECT_EQ(in.Pos, plain.Bytes.size());
		}

		CMemStream mem;
		mem.serialCont(values);
		ASSERT_EQ(std::vector<uint8>(mem.buffer(), mem.buffer() + mem.length()), plain.Bytes);
		CPlainMemStream plainMem;
		plainMem.serialCont(values);
		EXPECT_EQ(std::vector<uint8>(plainMem.buffer(), plainMem.buffer() + plainMem.length()), plain.Bytes);
		mem.switchMode();
		std::vector<T> back;
		mem.serialCont(back);
		EXPECT_TRUE(sameBits(back, values));

		{
			COFile out("bulk.bin");
			out.serialCont(values);
		}
		CIFile in("bulk.bin");
		EXPECT_EQ(in.getStreamSize(), plain.Bytes.size());
		back.clear();
		in.serialCont(back);
		EXPECT_TRUE(sameBits(back, values));
	}

	// Truncated by one byte, and a count larger than the bytes: stream errors, for every stream.
	std::vector<T> values = valuesOf<T>(50);
	CVectorStream plain;
	plain.serialCont(values);
	std::vector<uint8> cut(plain.Bytes.begin(), plain.Bytes.end() - 1);
	std::vector<uint8> inflated = plain.Bytes;
	inflated[1] = 0x10; // count + 4096
	for (const std::vector<uint8>* bad : {&cut, &inflated})
	{
		for (bool known : {true, false})
		{
			CRawVectorStream in(true, *bad, known);
			std::vector<T> back;
			EXPECT_THROW(in.serialCont(back), EStream);
		}
		CMemStream mem(true);
		mem.fillFrom(bad->data(), uint32(bad->size()));
		std::vector<T> back;
		EXPECT_THROW(mem.serialCont(back), EStream);
		{
			COFile out("bulk.bin");
			out.serialBuffer(const_cast<uint8*>(bad->data()), uint32(bad->size()));
		}
		CIFile in("bulk.bin");
		EXPECT_THROW(in.serialCont(back), EStream);
	}
}

} // namespace

TEST(StreamBulk, VectorsOfEveryArithmeticTypeKeepTheirBytes)
{
	checkType<char>();
	checkType<sint8>();
	checkType<uint8>();
	checkType<sint16>();
	checkType<uint16>();
	checkType<sint32>();
	checkType<uint32>();
	checkType<sint64>();
	checkType<uint64>();
	checkType<float>();
	checkType<double>();
}

TEST(StreamBulk, HugeCountInAStreamOfUnknownSizeIsRefusedBeforeAllocating)
{
	// 2^31 - 1 doubles: more than a 32-bit stream can hold; and a count whose bytes fit but are
	// absent, which must fail after reading what is there.
	for (uint32 count : {0x7fffffffu, 0x10000000u})
	{
		std::vector<uint8> bytes = {uint8(count), uint8(count >> 8), uint8(count >> 16), uint8(count >> 24), 1, 2, 3};
		CRawVectorStream in(true, bytes, false);
		std::vector<double> back;
		EXPECT_THROW(in.serialCont(back), EStream) << count;
		EXPECT_LE(back.capacity(), 64u * 1024u);
	}
}

TEST(StreamBulk, StringModeAndXmlModeKeepTheElementForm)
{
	std::vector<uint32> values = {1, 2, 300000};
	CMemStream text(false, true);
	text.serialCont(values);
	CPlainMemStream plainText(false, true);
	plainText.serialCont(values);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.buffer()), text.length()),
	          std::string(reinterpret_cast<const char*>(plainText.buffer()), plainText.length()));
	text.switchMode();
	std::vector<uint32> back;
	text.serialCont(back);
	EXPECT_EQ(back, values);
}
