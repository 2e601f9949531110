// The generated landscape of landscape_flight.h flown along its path: clip, refine and render every
// frame, as the landscape model does, on the null driver and on the OpenGL one. Reports the faces
// rendered per second and the refine time per frame; on OpenGL also the share of the last
// frame's pixels that the landscape covered and of its lower half. Also times the first frame
// after the zones are added, on both drivers.
#include <benchmark/benchmark.h>

#include <memory>

#include "driver_null.h"
#include "driver_opengl.h"
#include "landscape_flight.h"
#include "vyx/misc/bitmap.h"

using namespace VX3D;
using namespace VXMISC;
using namespace VXBENCHLAND;

namespace
{

// The null driver checks and counts the draws but keeps no copy of them, as a real driver, so
// that the flight times the landscape rather than the driver's draw log.
class CDrawingNullDriver : public CDriverNull
{
public:
	CDrawingNullDriver() { _KeepDraws = false; }
};

void flyAndRender(benchmark::State& state)
{
	CDrawingNullDriver drv;
	drv.Caps.VertexProgram = state.range(0) != 0;
	drv.Caps.VertexProgramEmulated = state.range(0) == 0;
	CLandscape land;
	buildLandscape(land, drv);
	float t = 0;
	double refineSeconds = 0, faces = 0;
	size_t frames = 0;
	for (auto _ : state)
	{
		frame(land, drv, eyeAt(t), false, refineSeconds, faces);
		drv.clearLogs();
		++frames;
	}
	state.counters["faces_per_s"] = benchmark::Counter(faces, benchmark::Counter::kIsRate);
	state.counters["refine_ms"] = frames ? refineSeconds * 1000 / double(frames) : 0;
	state.counters["tess_faces"] = double(land.getNumTessFaces());
	land.clear();
}

// The OpenGL driver on a display of its own, the vertex program as the run's argument asks;
// null, the run skipped, where no context can be made.
CSmartPtr<CDriverGL> openGL(benchmark::State& state)
{
	CSmartPtr<CDriverGL> drv = new CDriverGL;
	if (!drv->init(0, nullptr) || !drv->setDisplay(0, CDisplayMode(Screen, Screen, 32, true, true), false, false))
	{
		state.SkipWithError("EGL makes no OpenGL 3.3 context on this machine");
		return nullptr;
	}
	drv->activate();
	drv->Caps.VertexProgram = state.range(0) != 0;
	drv->Caps.VertexProgramEmulated = state.range(0) == 0;
	return drv;
}

void flyAndRenderOpenGL(benchmark::State& state)
{
	CSmartPtr<CDriverGL> drv = openGL(state);
	if (!drv)
		return;
	{
		CLandscape land;
		buildLandscape(land, *drv);
		float t = 0;
		double refineSeconds = 0, faces = 0;
		size_t frames = 0;
		for (auto _ : state)
		{
			frame(land, *drv, eyeAt(t), true, refineSeconds, faces);
			drv->swapBuffers();
			++frames;
		}
		// The ground, grey, fills the lower half of the picture, under a band of sky at the top; the
		// zones are not welded to each other, so a seam may let a pixel of sky through.
		frame(land, *drv, eyeAt(t), true, refineSeconds, faces);
		CBitmap picture;
		double ground = 0, lowerGround = 0, topSky = 0;
		if (drv->getBuffer(picture))
			for (sint32 y = 0; y < Screen; ++y)
				for (sint32 x = 0; x < Screen; ++x)
				{
					const CRGBA c = picture.getPixelColor(x, y);
					const bool grey = c.R == c.G && c.G == c.B && c.R > 0;
					ground += grey;
					lowerGround += grey && y >= Screen / 2;
					topSky += y < Screen / 8 && c.R == Sky.R && c.G == Sky.G && c.B == Sky.B;
				}
		const double half = double(Screen * Screen / 2);
		state.counters["faces_per_s"] = benchmark::Counter(faces, benchmark::Counter::kIsRate);
		state.counters["refine_ms"] = frames ? refineSeconds * 1000 / double(frames) : 0;
		state.counters["ground_pixels"] = ground / double(Screen * Screen);
		state.counters["lower_ground"] = lowerGround / half;
		if (lowerGround < half * 0.999 || topSky < half / 4)
			state.SkipWithError("the landscape is not drawn under the sky");
		land.clear();
	}
	drv->release();
}

// The first frame after the zones are loaded: every patch tessellated, its far texture built and
// its buffers filled from nothing. The landscape is built and cleared outside the timing.
void firstFrame(benchmark::State& state, CDriverBase& drv, bool camera)
{
	double refineSeconds = 0, faces = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto land = std::make_unique<CLandscape>();
		buildLandscape(*land, drv);
		float t = 0;
		const CVector eye = eyeAt(t);
		state.ResumeTiming();
		frame(*land, drv, eye, camera, refineSeconds, faces);
		if (camera)
			drv.swapBuffers();
		state.PauseTiming();
		land->clear();
		land.reset();
		drv.clearLogs();
		state.ResumeTiming();
	}
	state.counters["refine_ms"] = state.iterations() ? refineSeconds * 1000 / double(state.iterations()) : 0;
}

void firstFrameNull(benchmark::State& state)
{
	CDriverNull drv;
	drv.Caps.VertexProgram = state.range(0) != 0;
	drv.Caps.VertexProgramEmulated = state.range(0) == 0;
	firstFrame(state, drv, false);
}

void firstFrameOpenGL(benchmark::State& state)
{
	CSmartPtr<CDriverGL> drv = openGL(state);
	if (!drv)
		return;
	firstFrame(state, *drv, true);
	drv->release();
}

} // namespace

// 0: positions geomorphed on the processor; 1: by the landscape vertex program. A fixed count of
// frames, so that every run flies the same part of the path.
BENCHMARK(flyAndRender)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);
// Wall time: the driver works on threads of its own.
BENCHMARK(flyAndRenderOpenGL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(firstFrameNull)->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(firstFrameOpenGL)->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
