// Binary serialisation costs: bulk values and object graphs through the pointer table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace
{

// Keeps the whole stream in one growing byte vector. Writing appends and leaves Pos alone; reading
// moves Pos, which never passes the end, so the subtraction in serialBuffer cannot wrap.
class CByteStream : public IStream
{
public:
	using IStream::serial;
	CByteStream() : IStream(false) {}
	void serialBuffer(uint8* buf, uint32 len) override
	{
		if (isReading())
		{
			if (Bytes.size() - Pos < len)
				throw EStreamOverflow();
			std::memcpy(buf, Bytes.data() + Pos, len);
			Pos += len;
		}
		else
			Bytes.insert(Bytes.end(), buf, buf + len);
	}
	void serialBit(bool& bit) override
	{
		uint8 b = bit;
		serialBuffer(&b, 1);
		bit = b != 0;
	}
	sint32 getPos() const override { return sint32(Pos); }
	uint32 getStreamSize() const override { return isReading() ? uint32(Bytes.size()) : 0; }
	// Call it once after writing. The pointer table is reset so that reading starts without the
	// writing pass's entries.
	void toReading()
	{
		setReading(true);
		resetPointerTable();
		Pos = 0;
	}
	std::vector<uint8> Bytes;
	size_t Pos = 0;
};

struct CNode
{
	uint32 Value = 0;
	CNode* Next = nullptr;
	void serial(IStream& f) { f.serial(Value); }
};

void BM_WriteReadUint32Vector(benchmark::State& state)
{
	std::vector<uint32> values(size_t(state.range(0)), 7);
	for (auto _ : state)
	{
		CByteStream s;
		s.serialCont(values);
		s.toReading();
		std::vector<uint32> back;
		s.serialCont(back);
		benchmark::DoNotOptimize(back.data());
	}
	// Four bytes per value, written and read back: 65536 values make 524288 bytes per iteration.
	state.SetBytesProcessed(state.iterations() * state.range(0) * 4 * 2);
}
BENCHMARK(BM_WriteReadUint32Vector)->Arg(1 << 16);

// Each object written once and referenced twice.
void BM_PointerRecords(benchmark::State& state)
{
	std::vector<CNode> nodes(size_t(state.range(0)));
	for (auto _ : state)
	{
		CByteStream s;
		for (auto& n : nodes)
		{
			// A copy, since serialPtr takes its argument by reference and fills it when reading.
			CNode* p = &n;
			s.serialPtr(p);
			s.serialPtr(p);
		}
		s.toReading();
		std::vector<CNode*> back;
		for (size_t i = 0; i < nodes.size(); ++i)
		{
			CNode *a = nullptr, *b = nullptr;
			s.serialPtr(a);
			s.serialPtr(b);
			// Only a is kept: b refers to the same object, which must be deleted once. That
			// deletion is part of the measured time.
			back.push_back(a);
		}
		for (CNode* p : back)
			delete p;
	}
	state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_PointerRecords)->Arg(100000);

} // namespace
