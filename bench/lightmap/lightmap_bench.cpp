// The lightmap calculation of the benchmark's room (bench_room.h) in the host stand-in's scene:
// the shadow world's build time, shadow rays per second, and the whole calculation at
// oversampling 1 and 4, the plain way and the fast way on 1 and on 8 threads, with the time of
// the calculation apart from its files.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_room.h"
#include "export_lightmap_calc.h"
#include "export_lightmap_light.h"
#include "export_lightmap_world.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

double seconds(std::chrono::steady_clock::time_point since)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// Optional arguments: a way ("plain", "1" or "8" threads) and an oversampling, to time that
// calculation alone (for a profiler).
int main(int argc, char** argv)
{
	// The lightmap's directory is normalised through the path singleton.
	CApplicationContext context;
	const char* usage = "usage: vyx_lightmap_bench [plain|1|8 [OVERSAMPLING]]\n"
	                    "Times the lightmap calculation of a generated room; a way (plain, or the fast way on 1 or 8\n"
	                    "threads) and an oversampling time that calculation alone.\n";
	const std::string onlyWay = argc > 1 ? argv[1] : "";
	if (onlyWay == "--help" || onlyWay == "-h")
	{
		std::fputs(usage, stdout);
		return 0;
	}
	if (argc > 3 || (!onlyWay.empty() && onlyWay != "plain" && onlyWay != "1" && onlyWay != "8"))
	{
		if (argc > 3)
			std::fprintf(stderr, "vyx_lightmap_bench: too many arguments\n");
		else
			std::fprintf(stderr, "vyx_lightmap_bench: %s %s\n", onlyWay[0] == '-' ? "unknown option" : "unknown way",
			             onlyWay.c_str());
		std::fputs(usage, stderr);
		return 2;
	}
	const sint32 onlyOverSampling = argc > 2 ? std::atoi(argv[2]) : 0;
	const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vyx_lightmap_bench";
	std::filesystem::create_directories(dir);
	// The log beside the bench's files, not in the working folder.
	initDebugLogs(dir.string().c_str(), true, true);
	Interface ip;
	ip.SetCurFile((dir / "Room.max").string());
	CMesh::CMeshBuild probe;
	CMeshBase::CMeshBaseBuild probeBase;
	INode* room = VXBENCHROOM::buildScene(ip, &probe, &probeBase);
	std::printf("room: %zu lightmapped triangles, 4 pillars, 4 shadow-casting point lights, lumel 0.25 m\n",
	            probe.Faces.size());

	CExportOptions options;
	options.LightmapPath = dir.string();
	options.Shadow = true;
	options.LumelSize = 0.25f;

	// The shadow world as the calculation builds it, the plain way and the fast way.
	theExportOrigin = CVector(0, 0, 0);
	std::vector<SExportLight> sceneLights;
	gatherLights(sceneLights, 0, &ip, false);
	selectLightsForMesh(sceneLights, probe, probeBase, *room);
	theLightmapOptions = options;
	const std::vector<CVector> points = VXBENCHROOM::floorLumels();
	for (bool plain : {true, false})
	{
		if (!onlyWay.empty())
			break;
		theLightmapExecution.Plain = plain;
		CRayTraceWorld world(false, false, false, &ip, "bench", nullptr);
		auto start = std::chrono::steady_clock::now();
		world.build(sceneLights, CVector(0, 0, 0), false, {}, {room});
		std::printf("%s world build: %.1f ms (%zu meshes)\n", plain ? "plain" : "fast", seconds(start) * 1000.0,
		            world.Meshes.size());

		// Shadow rays from the lumel centres of the floor to every light.
		uint64_t rays = 0, shadowed = 0;
		start = std::chrono::steady_clock::now();
		do
		{
			for (const CVector& p : points)
				for (uint32 l = 0; l < sceneLights.size(); ++l)
				{
					uint8 code = 0;
					shadowed += world.traceShadow(p, l, code, false).R == 0.f;
					++rays;
				}
		} while (seconds(start) < 1.0);
		const double traceTime = seconds(start);
		std::printf("%s traceShadow: %" PRIu64 " rays in %.2f s: %.0f rays/s (%.1f %% shadowed)\n",
		            plain ? "plain" : "fast", rays, traceTime, double(rays) / traceTime,
		            100.0 * double(shadowed) / double(rays));
	}

	struct SWay
	{
		const char* Name;
		const char* Key;
		bool Plain;
		uint32 Threads;
	};
	const SWay ways[] = {{"plain", "plain", true, 1}, {"1 thread", "1", false, 1}, {"8 threads", "8", false, 8}};
	// One calculation of the room: its time, and the part of it spent on the files.
	struct STime
	{
		double Total = 0, Files = 0;
		bool Done = true;
		uint32 Width = 0, Height = 0;
	};
	auto calculate = [&](const SWay& way)
	{
		theLightmapExecution.Plain = way.Plain;
		theLightmapExecution.Threads = way.Threads;
		CExportVyx exporter(false, false, false, &ip, "bench", &options);
		CMesh::CMeshBuild mesh;
		CMeshBase::CMeshBaseBuild base;
		VXBENCHROOM::buildRoom(mesh, base, nullptr);
		STime t;
		const auto start = std::chrono::steady_clock::now();
		t.Done = exporter.calculateLM(&mesh, &base, *room, 0, 0, false);
		t.Total = seconds(start) * 1000.0;
		t.Files = theLightmapExecution.FileSeconds * 1000.0;
		if (const ITexture* lightmap = base.Materials[0].getLightMap(0))
			t.Width = lightmap->getWidth(), t.Height = lightmap->getHeight();
		return t;
	};
	auto median = [](std::vector<double> v)
	{
		std::sort(v.begin(), v.end());
		return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
	};
	// The ways' medians over runs that take turns, as the machine may be shared: 9 of each, 30
	// of a way timed alone. The files (the lightmap written and synced) are timed apart too.
	const int runs = onlyWay.empty() ? 9 : 30;
	for (sint32 overSampling : {1, 4})
	{
		if (onlyOverSampling != 0 && overSampling != onlyOverSampling)
			continue;
		options.OverSampling = overSampling;
		std::vector<const SWay*> timed;
		for (const SWay& way : ways)
			if (onlyWay.empty() || onlyWay == way.Key)
				timed.push_back(&way);
		std::vector<std::vector<STime>> times(timed.size());
		for (int run = 0; run < runs; ++run)
			for (size_t w = 0; w < timed.size(); ++w)
				// The plain way is slow and alike from run to run: five of it.
				if (!timed[w]->Plain || run < 5)
					times[w].push_back(calculate(*timed[w]));
		double oneTotal = 0, oneCalculation = 0;
		for (size_t w = 0; w < timed.size(); ++w)
		{
			std::vector<double> total, files, calculation;
			bool done = true;
			for (const STime& t : times[w])
			{
				total.push_back(t.Total);
				files.push_back(t.Files);
				calculation.push_back(t.Total - t.Files);
				done = done && t.Done;
			}
			const SWay& way = *timed[w];
			const double mTotal = median(total), mCalculation = median(calculation);
			std::printf("calculateLM, oversampling %d, %s: %.1f ms (calculation %.1f ms, files %.1f ms)%s, lightmap "
			            "%ux%u",
			            overSampling, way.Name, mTotal, mCalculation, median(files), done ? "" : " (failed)",
			            times[w].back().Width, times[w].back().Height);
			if (way.Threads == 1 && !way.Plain)
				oneTotal = mTotal, oneCalculation = mCalculation;
			if (way.Threads > 1 && oneTotal > 0)
				std::printf(" (%.1f times 1 thread; the calculation %.1f times)", oneTotal / mTotal,
				            oneCalculation / mCalculation);
			std::printf("\n");
		}
	}
	theLightmapExecution = SLightmapExecution();
	std::filesystem::remove_all(dir);
	return 0;
}
