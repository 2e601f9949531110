// What the Kest record targets share: a record read from its XML form (input starting with '<')
// or its binary form, then written in both and read again, with the checks that use it.
#ifndef VYX_FUZZ_STELVANE_H
#define VYX_FUZZ_STELVANE_H

#include <cstdlib>

#include "fuzz_target.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"
#include "zone_template.h"

namespace VYXFUZZ
{

inline VXKEST::CKestConfig stelvaneConfig()
{
	VXKEST::CKestConfig c;
	c.CellSize = 160;
	c.Snap = 1;
	return c;
}

// A template of the cells (x, y) given counter-clockwise by their corners, every side with two
// vertices a quarter from its corners (a symmetrical edge).
inline VXKEST::CZoneTemplate seedTemplate(const std::vector<std::pair<int, int>>& corners)
{
	const VXKEST::CKestConfig c = stelvaneConfig();
	std::vector<VXMISC::CVector> vertices;
	for (size_t i = 0; i < corners.size(); ++i)
	{
		const auto a = corners[i], b = corners[(i + 1) % corners.size()];
		for (float f : {0.f, 0.25f, 0.75f})
			vertices.emplace_back((float(a.first) + f * float(b.first - a.first)) * c.CellSize,
			                      (float(a.second) + f * float(b.second - a.second)) * c.CellSize, float(i));
	}
	std::vector<std::pair<VXMISC::uint32, VXMISC::uint32>> pairs;
	for (VXMISC::uint32 i = 0; i < vertices.size(); ++i)
		pairs.emplace_back(i, VXMISC::uint32((i + 1) % vertices.size()));
	VXKEST::CZoneTemplate t;
	VXKEST::CKestErrorReport r;
	t.build(vertices, pairs, c, r);
	return t;
}

inline const std::vector<std::pair<int, int>>& seedCell()
{
	static const std::vector<std::pair<int, int>> cell = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	return cell;
}
inline const std::vector<std::pair<int, int>>& seedL()
{
	static const std::vector<std::pair<int, int>> l = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 1}};
	return l;
}

// The record in a stream of the form; node wraps a record that has no node of its own.
template <class T> void writeRecord(T& record, VXMISC::CMemStream& out, bool xml, const char* node)
{
	if (!xml)
	{
		record.serial(out);
		return;
	}
	VXMISC::COXml x;
	x.init(&out, "1.0");
	if (node)
		x.xmlPush(node);
	record.serial(x);
	if (node)
		x.xmlPop();
	x.flush();
}

template <class T> bool readRecord(T& record, const uint8_t* data, size_t size, bool xml, const char* node)
{
	VXMISC::CMemStream s(true);
	fillInput(s, data, size);
	if (!xml)
	{
		record.serial(s);
		return true;
	}
	VXMISC::CIXml x;
	if (!x.init(s))
		return false;
	if (node)
		x.xmlPush(node);
	record.serial(x);
	if (node)
		x.xmlPop();
	return true;
}

// Reads the input; what reads must write and read again in both forms.
template <class T, class TUse> void fuzzRecord(const uint8_t* data, size_t size, const char* node, TUse use)
{
	const bool xml = size > 0 && data[0] == '<';
	T record;
	if (!readRecord(record, data, size, xml, node))
		return;
	use(record);
	for (bool form : {false, true})
	{
		VXMISC::CMemStream out;
		writeRecord(record, out, form, node);
		T back;
		try
		{
			readRecord(back, out.buffer(), out.length(), form, node);
		}
		catch (const VXMISC::Exception&)
		{
			std::abort();
		}
	}
}

// Both forms of a record as seeds.
template <class T> void addRecordSeeds(CFuzzSeeds& seeds, T& record, const char* node)
{
	for (bool form : {false, true})
	{
		VXMISC::CMemStream out;
		writeRecord(record, out, form, node);
		seeds.add(out);
	}
}

} // namespace VYXFUZZ

#endif
