// What the Kest record tests share: a configuration, borders given by their corners and streams
// that write a record and read it back.
#ifndef VX_TEST_KEST_RECORDS_H
#define VX_TEST_KEST_RECORDS_H

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "vyx/kest/kest_config.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"
#include "zone_template.h"

namespace VXSTELVANETEST
{

inline VXKEST::CKestConfig config(float cellSize = 1.f, float snap = 0.05f)
{
	VXKEST::CKestConfig c;
	c.CellSize = cellSize;
	c.Snap = snap;
	c.ZoneSnapshotResolution = 64;
	return c;
}

// A border walked through corners one cell apart; a horizontal step gets a vertex in its middle
// (so that the x test passes). The pairs close the loop unless open is set.
struct CBorder
{
	std::vector<VXMISC::CVector> Vertices;
	std::vector<std::pair<VXMISC::uint32, VXMISC::uint32>> Pairs;
};

inline CBorder border(const std::vector<std::pair<float, float>>& corners, bool open = false)
{
	CBorder b;
	for (size_t i = 0; i < corners.size(); ++i)
	{
		const auto& a = corners[i];
		b.Vertices.emplace_back(a.first, a.second, 0.f);
		if (open && i + 1 == corners.size())
			break;
		const auto& n = corners[(i + 1) % corners.size()];
		if (a.second == n.second && std::fabs(a.first - n.first) > 0.75f)
			b.Vertices.emplace_back((a.first + n.first) / 2, a.second, 0.f);
	}
	const VXMISC::uint32 n = VXMISC::uint32(b.Vertices.size());
	for (VXMISC::uint32 i = 0; i + (open ? 1 : 0) < n; ++i)
		b.Pairs.emplace_back(i, (i + 1) % n);
	return b;
}

// Vertex lists equal within tol (XML keeps floats as text, to a few digits).
inline bool sameVertices(const std::vector<VXMISC::CVector>& a, const std::vector<VXMISC::CVector>& b, float tol)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); ++i)
		if ((a[i] - b[i]).norm() > tol)
			return false;
	return true;
}

// The record written to a stream of that form and read back into out.
template <class T> VXMISC::CMemStream written(T& record, bool xml)
{
	VXMISC::CMemStream mem(false);
	if (xml)
	{
		VXMISC::COXml out;
		EXPECT_TRUE(out.init(&mem, "1.0"));
		record.serial(out);
		out.flush();
	}
	else
		record.serial(mem);
	return mem;
}

template <class T> void readBack(const VXMISC::CMemStream& mem, T& out, bool xml)
{
	VXMISC::CMemStream in(true);
	in.fillFrom(mem.buffer(), mem.length());
	if (xml)
	{
		VXMISC::CIXml reader;
		reader.init(in);
		out.serial(reader);
	}
	else
		out.serial(in);
}

} // namespace VXSTELVANETEST

#endif
