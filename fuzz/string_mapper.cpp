// Interned texts as a stream carries them: the first byte chooses one id of a numbered-text
// mapper, a list of such ids, or one id of a unique-text mapper; the rest is the record. What
// reads is written back and read into a fresh mapper, which must give the same texts (a
// difference aborts: the fuzzer reports it).
#include <cstdlib>
#include <memory>

#include "fuzz_target.h"
#include "vyx/misc/string_mapper.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

std::string textOf(const CStaticStringMapper& m, uint32 id)
{
	const char* s = m.get(id);
	return s ? s : "";
}

// One id, or the list of ids, through the mapper.
void serialIds(CStaticStringMapper& m, IStream& s, std::vector<uint32>& ids, bool list)
{
	if (list)
		m.serial(s, ids);
	else
		m.serial(s, ids[0]);
}

// Reads the ids, writes them back and reads that into a fresh mapper; the packed form answers
// the same texts as the map form.
void readStaticIds(const uint8_t* data, size_t size, bool list)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CStaticStringMapper first;
	std::vector<uint32> ids(1);
	serialIds(first, s, ids, list);
	CMemStream out;
	serialIds(first, out, ids, list);
	CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	CStaticStringMapper again;
	std::vector<uint32> againIds(1);
	serialIds(again, back, againIds, list);
	if (againIds.size() != ids.size())
		std::abort();
	std::vector<std::string> texts;
	for (size_t k = 0; k < ids.size(); ++k)
	{
		texts.push_back(textOf(first, ids[k]));
		if (textOf(again, againIds[k]) != texts.back())
			std::abort();
	}
	first.memoryCompress();
	for (size_t k = 0; k < ids.size(); ++k)
		if (textOf(first, ids[k]) != texts[k])
			std::abort();
	first.memoryExpand();
}

// A mapper of its own, freed after the input: the process-wide one keeps every text it is given.
void readUniqueId(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	std::unique_ptr<CStringIdMapper> mapper(CStringIdMapper::createMapper());
	TTextId id = nullptr;
	mapper->serial(s, id);
	CMemStream out;
	mapper->serial(out, id);
	CMemStream back(true);
	back.fillFrom(out.buffer(), out.length());
	TTextId again = nullptr;
	mapper->serial(back, again);
	if (again != id)
		std::abort();
}

void read(const uint8_t* data, size_t size)
{
	if (size == 0)
		return;
	switch (data[0] % 3)
	{
		case 0:
			readStaticIds(data + 1, size - 1, false);
			break;
		case 1:
			readStaticIds(data + 1, size - 1, true);
			break;
		case 2:
			readUniqueId(data + 1, size - 1);
	}
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CStaticStringMapper m;
	for (const char* text : {"", "grass.tga"})
	{
		CMemStream s;
		uint8 selector = 0;
		s.serial(selector);
		uint32 id = m.add(text);
		m.serial(s, id);
		seeds.add(s);
	}
	{
		CMemStream s;
		uint8 selector = 1;
		s.serial(selector);
		std::vector<uint32> ids = {m.add("a"), m.add("b"), m.add("a"), m.add("")};
		m.serial(s, ids);
		seeds.add(s);
	}
	std::unique_ptr<CStringIdMapper> mapper(CStringIdMapper::createMapper());
	for (const char* text : {"", "forest"})
	{
		CMemStream s;
		uint8 selector = 2;
		s.serial(selector);
		TTextId id = mapper->map(text);
		mapper->serial(s, id);
		seeds.add(s);
	}
}

const CFuzzTarget target("string_mapper", read, writeSeeds);

} // namespace
