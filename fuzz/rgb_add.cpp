// The scene chunks of the additive texture map read by RGBAdd::Load: the base's data, the version,
// the block marker and the older switches. What loads must save and load again.
#include <cstdlib>

#include "fuzz_target.h"
#include "rgb_add.h"

using namespace VYXFUZZ;

namespace
{

constexpr USHORT MapChunk = 0x100;

IOResult load(RGBAdd& m, std::vector<uint8_t> chunk)
{
	ILoad l(std::move(chunk));
	if (l.OpenChunk() != IO_OK)
		return IO_ERROR;
	const IOResult r = m.Load(&l);
	l.CloseChunk();
	return r;
}

std::vector<uint8_t> saved(RGBAdd& m)
{
	ISave s;
	s.BeginChunk(MapChunk);
	if (m.Save(&s) != IO_OK)
		std::abort();
	s.EndChunk();
	return s.Bytes();
}

void read(const uint8_t* data, size_t size)
{
	ISave wrapped;
	wrapped.BeginChunk(MapChunk);
	ULONG written = 0;
	wrapped.Write(data, ULONG(size), &written);
	wrapped.EndChunk();
	RGBAdd m;
	if (load(m, wrapped.Bytes()) != IO_OK)
		return;
	Interval valid = FOREVER;
	m.Update(0, valid);
	ShadeContext sc;
	(void)m.EvalColor(sc);
	RGBAdd back;
	if (load(back, saved(m)) != IO_OK)
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	RGBAdd m;
	m.SetName("Fenwa Tile");
	ISave s;
	m.Save(&s);
	seeds.add(std::string(s.Bytes().begin(), s.Bytes().end()));
	// An older scene's chunks: both maps off and an alpha choice.
	ISave old;
	for (USHORT id : {USHORT(0x4000), USHORT(0x1000), USHORT(0x1001)})
	{
		old.BeginChunk(id);
		old.EndChunk();
	}
	old.BeginChunk(0x2010);
	const int32_t alpha = 1;
	ULONG w = 0;
	old.Write(&alpha, sizeof(alpha), &w);
	old.EndChunk();
	seeds.add(std::string(old.Bytes().begin(), old.Bytes().end()));
}

const CFuzzTarget target("rgb_add", read, writeSeeds);

} // namespace
