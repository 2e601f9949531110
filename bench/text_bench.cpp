// Text: a 100-character string turned into quads, with its letters already in the glyph cache
// (warm) and with a new, empty cache each time (cold: every letter rendered by the font).
#include <benchmark/benchmark.h>

#include "vyx/3d/font_generator.h"
#include "vyx/3d/font_manager.h"
#include "vyx/misc/app_context.h"

using namespace VX3D;

namespace
{

const char* const BenchFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

ucstring benchText()
{
	ucstring s;
	const char16_t* words = u"The quick brown fox jumps over the lazy dog, 0123456789! ";
	while (s.size() < 100)
		s += words;
	s.resize(100);
	return s;
}

// The string computed as often as the state asks; cold, each time into a new cache (made untimed).
void runComputeString(benchmark::State& state, bool cold)
{
	VXMISC::IVyxContext::getInstance();
	CFontGenerator gen(BenchFont);
	CFontManager fm;
	CComputedString out;
	const ucstring text = benchText();
	fm.computeString(text, &gen, VXMISC::CRGBA(255, 255, 255, 255), 14, nullptr, out, false);
	for (auto _ : state)
	{
		if (cold)
		{
			state.PauseTiming();
			fm.invalidate();
			state.ResumeTiming();
		}
		fm.computeString(text, &gen, VXMISC::CRGBA(255, 255, 255, 255), 14, nullptr, out, false);
		benchmark::DoNotOptimize(out.StringWidth);
	}
	state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}

void BM_ComputeStringWarm(benchmark::State& state)
{
	runComputeString(state, false);
}
BENCHMARK(BM_ComputeStringWarm);

void BM_ComputeStringCold(benchmark::State& state)
{
	runComputeString(state, true);
}
BENCHMARK(BM_ComputeStringCold);

} // namespace
