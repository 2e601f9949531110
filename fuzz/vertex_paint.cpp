// The local data chunks of the vertex tree paint modifier read by VertexPaint::LoadLocalData: the
// version and the colour records. What loads must save and load again. The same bytes are also
// read as the modifier's own scene chunks.
#include <cstdlib>
#include <memory>

#include "fuzz_target.h"
#include "vertex_tree_paint.h"

using namespace VYXFUZZ;

namespace
{

constexpr USHORT DataChunk = 0x100;

IOResult load(VertexPaint& mod, std::vector<uint8_t> chunk, std::unique_ptr<LocalModData>& out)
{
	ILoad l(std::move(chunk));
	if (l.OpenChunk() != IO_OK)
		return IO_ERROR;
	LocalModData* ld = nullptr;
	const IOResult r = mod.LoadLocalData(&l, &ld);
	out.reset(ld);
	l.CloseChunk();
	return r;
}

std::vector<uint8_t> saved(VertexPaint& mod, LocalModData* ld)
{
	ISave s;
	s.BeginChunk(DataChunk);
	if (mod.SaveLocalData(&s, ld) != IO_OK)
		std::abort();
	s.EndChunk();
	return s.Bytes();
}

void read(const uint8_t* data, size_t size)
{
	{
		VertexPaint own;
		ILoad l(std::vector<uint8_t>(data, data + size));
		own.Load(&l);
	}
	ISave wrapped;
	wrapped.BeginChunk(DataChunk);
	ULONG written = 0;
	wrapped.Write(data, ULONG(size), &written);
	wrapped.EndChunk();
	VertexPaint mod;
	std::unique_ptr<LocalModData> ld;
	if (load(mod, wrapped.Bytes(), ld) != IO_OK)
		return;
	std::unique_ptr<LocalModData> back;
	if (load(mod, saved(mod, ld.get()), back) != IO_OK)
		std::abort();
	if (static_cast<VertexPaintData*>(back.get())->GetNumColors() !=
	    static_cast<VertexPaintData*>(ld.get())->GetNumColors())
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VertexPaint mod;
	VertexPaintData d;
	d.AllocColorData(5);
	for (int i = 0; i < 5; ++i)
		d.PutColor(i, ColorData(0x030201 * (i + 1)));
	ISave s;
	mod.SaveLocalData(&s, &d);
	seeds.add(std::string(s.Bytes().begin(), s.Bytes().end()));
	VertexPaintData empty;
	ISave e;
	mod.SaveLocalData(&e, &empty);
	seeds.add(std::string(e.Bytes().begin(), e.Bytes().end()));
	ISave own;
	mod.Save(&own);
	seeds.add(std::string(own.Bytes().begin(), own.Bytes().end()));
}

const CFuzzTarget target("vertex_paint", read, writeSeeds);

} // namespace
