// Kest primitives: reading a 10,000-primitive file with aliases, and point-in-zone tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/o_xml.h"

using namespace VXKEST;

namespace
{
CKestConfig& benchConfig()
{
	// Built on the first call and never deleted, so pointers to it kept in the context stay valid.
	static CKestConfig* config = []
	{
		registerPrimitiveClasses();
		CKestConfig* c = new CKestConfig;
		c->updateDynamicAliasBitCount(20);
		c->registerFileToStaticAliasTranslation("bench.primitive", 5);
		return c;
	}();
	return *config;
}

// The XML text of a document of 10,000 primitives: groups of points, paths and zones, each
// carrying an alias and a few properties.
const std::vector<VXMISC::uint8>& benchFile()
{
	static std::vector<VXMISC::uint8> bytes = []
	{
		// The context holds plain pointers: the config and the document are set before any node is
		// made, and the document is cleared before it goes out of scope.
		CKestContext::instance().CurrentKestConfig = &benchConfig();
		CPrimitives doc;
		CKestContext::instance().CurrentPrimitive = &doc;
		int count = 0;
		while (count < 10000)
		{
			CPrimNode* group = new CPrimNode;
			group->addPropertyByName("class", new CPropertyString("group"));
			doc.RootNode->addChild(group);
			++count;
			// A group counts itself and its nine children, so 1,000 groups reach exactly 10,000
			// primitives. Children 0, 3 and 6 are points, the other six are zones.
			for (int i = 0; i < 9 && count < 10000; ++i, ++count)
			{
				IPrimitive* prim;
				if (i % 3 == 0)
				{
					CPrimPoint* point = new CPrimPoint;
					point->Point = CPrimVertex(float(count), float(i), 0.f);
					point->Angle = 0.25f;
					prim = point;
				}
				else
				{
					CPrimZone* zone = new CPrimZone;
					// The vertices lie on a parabola, so the outline is convex and never crosses
					// itself.
					for (int k = 0; k < 6; ++k)
						zone->Points.push_back(CPrimVertex(float(count + k), float(k * k), 1.f));
					prim = zone;
				}
				prim->addPropertyByName("class", new CPropertyString("thing"));
				prim->addPropertyByName("name", new CPropertyString("thing_" + std::to_string(count)));
				prim->addPropertyByName("tags", new CPropertyStringArray({"a", "b"}));
				prim->addChild(new CPrimAlias);
				group->addChild(prim);
			}
		}
		// The inner scope flushes and destroys the writer before the stream's bytes are copied
		// out.
		VXMISC::CMemStream out(false);
		{
			VXMISC::COXml xml;
			xml.init(&out);
			doc.write(xml.getXmlDocument(), "bench.primitive");
			xml.flush();
		}
		CKestContext::instance().CurrentPrimitive = nullptr;
		return std::vector<VXMISC::uint8>(out.buffer(), out.buffer() + out.length());
	}();
	return bytes;
}

void BM_ReadPrimitiveFile(benchmark::State& state)
{
	const std::vector<VXMISC::uint8>& bytes = benchFile();
	CKestConfig& config = benchConfig();
	CKestContext::instance().CurrentKestConfig = &config;
	for (auto _ : state)
	{
		// Stream, parser and document are new in each iteration, so the time covers filling,
		// parsing, reading and destruction.
		VXMISC::CMemStream in(true);
		in.fillFrom(bytes.data(), VXMISC::uint32(bytes.size()));
		VXMISC::CIXml xml;
		xml.init(in);
		CPrimitives doc;
		CKestContext::instance().CurrentPrimitive = &doc;
		bool ok = doc.read(xml.getRootNode(), "bench.primitive", config);
		// Cleared before doc is destroyed at the end of the iteration, or the context would keep a
		// dangling pointer.
		CKestContext::instance().CurrentPrimitive = nullptr;
		benchmark::DoNotOptimize(ok);
		// Each of the 9,000 children carries one alias and the groups carry none, so a lower count
		// means the read did not do the full work.
		if (doc.getAliasInUse().size() < 9000)
			state.SkipWithError("aliases not registered");
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
	state.counters["primitives"] = 10000;
}
BENCHMARK(BM_ReadPrimitiveFile)->Unit(benchmark::kMillisecond);

void BM_ZoneContains(benchmark::State& state)
{
	const int n = int(state.range(0));
	std::vector<CPrimVertex> zone;
	for (int i = 0; i < n; ++i)
	{
		float a = 6.2831853f * float(i) / float(n);
		// Alternating radii make a concave star; an even n keeps the alternation intact where the
		// outline closes.
		float r = (i & 1) ? 50.f : 100.f;
		zone.push_back(CPrimVertex(r * std::cos(a), r * std::sin(a), 0.f));
	}
	// Coordinates run from -120 to 119, so the points fall both inside and outside the star. Query
	// 3 is (-9, -87).
	std::vector<VXMISC::CVector> queries;
	for (int i = 0; i < 256; ++i)
		queries.push_back(VXMISC::CVector(float((i * 37) % 240) - 120.f, float((i * 91) % 240) - 120.f, 0.f));
	size_t q = 0;
	for (auto _ : state)
	{
		float distance;
		VXMISC::CVector nearest;
		bool in = CPrimZone::contains(queries[q], zone, distance, nearest, false);
		benchmark::DoNotOptimize(in);
		benchmark::DoNotOptimize(distance);
		// The mask wraps 255 to 0 and relies on there being exactly 256 queries.
		q = (q + 1) & 255;
	}
}
BENCHMARK(BM_ZoneContains)->Arg(8)->Arg(64)->Arg(512);

void BM_ZoneContainsNoDistance(benchmark::State& state)
{
	const int n = int(state.range(0));
	std::vector<VXMISC::CVector> zone;
	for (int i = 0; i < n; ++i)
	{
		float a = 6.2831853f * float(i) / float(n);
		zone.push_back(VXMISC::CVector(100.f * std::cos(a), 100.f * std::sin(a), 0.f));
	}
	// About 22 units from the centre of a polygon of radius 100, so the point is inside for each
	// tested n.
	VXMISC::CVector v(10.f, 20.f, 0.f);
	for (auto _ : state)
		benchmark::DoNotOptimize(CPrimZone::contains(v, zone));
}
BENCHMARK(BM_ZoneContainsNoDistance)->Arg(8)->Arg(64)->Arg(512);
} // namespace
