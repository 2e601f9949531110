// Runs each hot path of the base next to what a user could call instead, in one process, and
// prints the median times and their ratio (engine / reference) per row.
//
// The references (libsquish, stb_image, the mesh optimiser, Embree, the C library) are linked
// into this program only.
// libsquish is kept to one thread, whatever OMP_NUM_THREADS says. Optional argument: a word that
// row names must contain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include <meshoptimizer.h>
#include <omp.h>
#include <png.h>
#include <squish.h>
#include <stb/stb_image.h>

#ifdef VYX_COMPARE_LIGHTMAP
#include <embree3/rtcore.h>

#include "bench_room.h"
#include "export_lightmap_calc.h"
#include "export_lightmap_light.h"
#include "export_lightmap_workers.h"
#include "export_lightmap_world.h"
#endif

#include "driver_null.h"
#include "landscape_flight.h"
#include "look_at_particles.h"
#include "mrm_builder_fixture.h"
#include "vyx/3d/matrix_3x4.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mrm_builder.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/stripifier.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/fast_mem.h"
#include "vyx/misc/file.h"
#include "vyx/misc/fixed_size_allocator.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/object_arena_allocator.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/mixing_track.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound.h"

#include "sound_driver_null.h"

using namespace VXMISC;
using benchmark::ClobberMemory;
using benchmark::DoNotOptimize;

namespace
{

const char* Filter = nullptr;
int Failed = 0;

// The time of one call in ns, over a sample of `inner` calls. With prepare, each call is timed
// alone after prepare has made its input (untimed). Not inlined: both sides of a row run the
// same timing loop.
__attribute__((noinline)) double sampleNs(const std::function<void()>& f, int inner,
                                          const std::function<void()>& prepare)
{
	double ns = 0;
	if (prepare)
		for (int i = 0; i < inner; ++i)
		{
			prepare();
			auto a = std::chrono::steady_clock::now();
			f();
			ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count();
		}
	else
	{
		auto a = std::chrono::steady_clock::now();
		for (int i = 0; i < inner; ++i)
			f();
		ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count();
	}
	return ns / inner;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

bool wanted(const std::string& name)
{
	return !Filter || name.find(Filter) != std::string::npos;
}

// Engine and reference samples alternate, each pair's first side in turn, and the ratio is the
// median of the pairs' ratios: the shared machine's speed changes from one moment to the next
// (by half again on one core), and a ratio of times taken at different moments followed it.
// A pair with a sample more than half as long again as its side's shortest is left out: on a
// core shared with another program, such a sample held one of its time slices, and pairs of
// two such samples gave ratios near 1 whatever was measured. With fewer than a third of the
// pairs left, all count.
struct CRowTimes
{
	double Engine = 0, Reference = 0, Ratio = 0;
};

// A limit of 0 marks a floor: what the row beside it cannot go below. With ofFloor (the median of
// the rounds' engine / floor ratios, of a row whose limit is its floor) the row is judged by that.
void printRow(const std::string& name, const CRowTimes& t, double limit, const char* why = "", double ofFloor = 0)
{
	if (limit == 0)
	{
		std::printf("%-40s %14.1f %14.1f %8.3f  (floor)\n", name.c_str(), t.Engine, t.Reference, t.Ratio);
		std::fflush(stdout);
		return;
	}
	bool ok = ofFloor > 0 ? ofFloor <= 1.0 : t.Ratio <= limit;
	if (!ok)
		++Failed;
	std::printf("%-40s %14.1f %14.1f %8.3f  <= %-5.2f %s%s\n", name.c_str(), t.Engine, t.Reference, t.Ratio, limit,
	            ok ? "" : "MISSED", why);
	std::fflush(stdout);
}

// Samples every side in the same rounds (each round's first side in turn) and keeps the rounds
// with no sample more than half as long again as its side's shortest (all of them when fewer than
// a third are left): times[side][round].
std::vector<std::vector<double>> sampleRounds(const std::vector<std::function<void()>>& sides, int inner, int samples,
                                              const std::function<void()>& prepare)
{
	const size_t k = sides.size();
	for (const auto& f : sides)
	{
		if (prepare)
			prepare();
		f(); // warm up
	}
	std::vector<std::vector<double>> times(k);
	for (int s = 0; s < 2 * samples; ++s)
		for (size_t j = 0; j < k; ++j)
		{
			const size_t side = (size_t(s) + j) % k;
			times[side].push_back(sampleNs(sides[side], inner, prepare));
		}
	std::vector<double> mins;
	for (const auto& t : times)
		mins.push_back(*std::min_element(t.begin(), t.end()));
	std::vector<size_t> kept;
	for (size_t i = 0; i < times[0].size(); ++i)
	{
		bool ok = true;
		for (size_t j = 0; j < k; ++j)
			ok = ok && times[j][i] <= 1.5 * mins[j];
		if (ok)
			kept.push_back(i);
	}
	if (kept.size() * 3 < times[0].size())
		return times;
	std::vector<std::vector<double>> keptTimes(k);
	for (size_t j = 0; j < k; ++j)
		for (size_t i : kept)
			keptTimes[j].push_back(times[j][i]);
	return keptTimes;
}

// Side e against side r over the kept rounds: the medians of each and of the rounds' ratios.
CRowTimes rowOf(const std::vector<std::vector<double>>& times, size_t e, size_t r)
{
	std::vector<double> ratios;
	for (size_t i = 0; i < times[e].size(); ++i)
		ratios.push_back(times[e][i] / times[r][i]);
	return {median(times[e]), median(times[r]), median(ratios)};
}

// Row e (sampled in the same rounds as its floor f and the reference r) against its target, or
// against its floor where that lies above the target: then the row must be no slower than the
// floor round by round. Judged by the two medians of ratios to the reference instead, a row that
// ran level with its floor passed or missed by the noise between two medians of other rounds.
void printFlooredRow(const std::string& name, const std::vector<std::vector<double>>& times, size_t e, size_t f,
                     size_t r, double target)
{
	const CRowTimes t = rowOf(times, e, r), floor = rowOf(times, f, r);
	if (floor.Ratio <= target)
		printRow(name, t, target);
	else
	{
		const double ofFloor = rowOf(times, e, f).Ratio;
		char why[48];
		std::snprintf(why, sizeof why, " (its floor; %.3f of it)", ofFloor);
		printRow(name, t, floor.Ratio, why, ofFloor);
	}
}

// Times each side against the last one, the reference, all sampled in the same rounds, so that a
// row and its floor see the same moments of the machine.
std::vector<CRowTimes> measureSides(const std::vector<std::function<void()>>& sides, int inner, int samples,
                                    const std::function<void()>& prepare)
{
	const std::vector<std::vector<double>> times = sampleRounds(sides, inner, samples, prepare);
	std::vector<CRowTimes> rows;
	for (size_t j = 0; j + 1 < sides.size(); ++j)
		rows.push_back(rowOf(times, j, sides.size() - 1));
	return rows;
}

CRowTimes measureRow(const std::function<void()>& engine, const std::function<void()>& reference, int inner,
                     int samples, const std::function<void()>& prepare)
{
	return measureSides({engine, reference}, inner, samples, prepare)[0];
}

// A limit of 0 makes a floor row, with no target.
void row(const std::string& name, const std::function<void()>& engine, const std::function<void()>& reference,
         int inner, double limit, int samples = 9, const std::function<void()>& prepare = nullptr)
{
	if (wanted(name))
		printRow(name, measureRow(engine, reference, inner, samples, prepare), limit);
}

uint32 Seed = 12345;
uint32 nextRand()
{
	Seed = Seed * 1103515245u + 12345u;
	return Seed >> 8;
}

// ---------------------------------------------------------------------------------------------
// DXTC

std::vector<uint8> randomBlocks(uint32 side, uint32 blockBytes)
{
	std::vector<uint8> b(size_t(side / 4) * (side / 4) * blockBytes);
	for (auto& x : b)
		x = uint8(nextRand());
	return b;
}

CBitmap ddsBitmap(const char* fourCC, const std::vector<uint8>& blocks, uint32 side)
{
	std::vector<uint8> file(4 + 124, 0);
	std::memcpy(file.data(), "DDS ", 4);
	auto put = [&file](size_t at, uint32 v)
	{
		for (int i = 0; i < 4; ++i)
			file[at + i] = uint8(v >> (8 * i));
	};
	put(4, 124);
	put(8, 0x81007);
	put(12, side);
	put(16, side);
	put(4 + 24, 1);
	std::memcpy(&file[4 + 80], fourCC, 4);
	file.insert(file.end(), blocks.begin(), blocks.end());
	CMemStream in(true);
	in.fillFrom(file.data(), uint32(file.size()));
	CBitmap bitmap;
	bitmap.load(in);
	return bitmap;
}

void dxtcRows()
{
	const uint32 side = 2048;
	struct
	{
		const char* Name;
		uint32 BlockBytes;
		int Flags;
	} kinds[] = {{"DXT1", 8, squish::kDxt1}, {"DXT3", 16, squish::kDxt3}, {"DXT5", 16, squish::kDxt5}};
	// The engine decodes on the calling thread; libsquish would spread its decode over as many
	// threads as OpenMP is given, so that its time followed the machine's idle cores.
	omp_set_num_threads(1);
	for (auto& k : kinds)
	{
		std::string name = std::string("dxtc decode ") + k.Name + " 2048";
		if (!wanted(name))
			continue;
		std::vector<uint8> blocks = randomBlocks(side, k.BlockBytes);
		const CBitmap compressed = ddsBitmap(k.Name, blocks, side);
		std::vector<CBitmap> copies(24, compressed);
		size_t next = 0;
		std::vector<uint8> rgba(size_t(side) * side * 4);
		row(
		    name,
		    [&]
		    {
			    CBitmap& work = copies[next++ % copies.size()];
			    if (work.getPixelFormat() != CBitmap::RGBA)
			    {
				    if (k.Flags == squish::kDxt1)
					    work.decodeDXTC1(false);
				    else if (k.Flags == squish::kDxt3)
					    work.decodeDXTC3();
				    else
					    work.decodeDXTC5();
			    }
			    DoNotOptimize(work.getPixels().getPtr());
			    work = CBitmap();
		    },
		    [&]
		    {
			    squish::DecompressImage(rgba.data(), int(side), int(side), blocks.data(), k.Flags);
			    DoNotOptimize(rgba.data());
		    },
		    1, 1.0);
	}
}

// ---------------------------------------------------------------------------------------------
// Streams

// The file rows write where the tool chain's files live, on a disk file system (through its page
// cache). On a tmpfs (/dev/shm) of 4 KiB pages a bare pwrite or pread of 4 MiB can cost 3 to 12
// times a memcpy of the same bytes, before any stream code runs. VYX_COMPARE_DIR names another
// directory; the floor rows give the bare system calls' cost on the directory used.
const std::string TempDir = []
{
	const char* dir = std::getenv("VYX_COMPARE_DIR");
	if (dir && *dir)
		return std::string(dir);
	return std::string(access("/var/tmp", W_OK) == 0 ? "/var/tmp" : "/tmp");
}();

template <class T> void streamRowsOf(const char* typeName)
{
	const size_t n = size_t(1) << 20;
	std::vector<T> values(n);
	for (size_t i = 0; i < n; ++i)
	{
		uint64 r = (uint64(nextRand()) << 32) | nextRand();
		std::memcpy(&values[i], &r, sizeof(T));
		if constexpr (std::is_floating_point_v<T>)
			values[i] = T(double(nextRand()) * 0.001);
	}
	const size_t bytes = n * sizeof(T);
	const std::string path = TempDir + "/vyx_compare_" + std::to_string(getpid()) + ".bin";
	auto copyFresh = [&]
	{
		std::unique_ptr<uint8[]> dst(new uint8[bytes]);
		std::memcpy(dst.get(), values.data(), bytes);
		DoNotOptimize(dst.get());
		ClobberMemory();
	};
	// The count then the elements at offset 0, as the stream writes them, by the bare system call.
	const uint32 count = uint32(n);
	const auto pwriteAll = [&](int fd)
	{
		iovec parts[2] = {{const_cast<uint32*>(&count), 4}, {values.data(), bytes}};
		if (pwritev(fd, parts, 2, 0) != ssize_t(4 + bytes))
			std::abort();
	};
	std::string prefix = std::string("stream ") + typeName + " ";

	row(
	    prefix + "CMemStream write",
	    [&]
	    {
		    CMemStream s;
		    s.serialCont(values);
		    DoNotOptimize(s.buffer());
	    },
	    copyFresh, 1, 2.0);

	CMemStream full;
	full.serialCont(values);
	const std::vector<uint8> image(full.buffer(), full.buffer() + full.length());
	CMemStream reader(true);
	reader.fillFrom(image.data(), uint32(image.size()));
	row(
	    prefix + "CMemStream read",
	    [&]
	    {
		    reader.resetBufPos();
		    std::vector<T> back;
		    reader.serialCont(back);
		    DoNotOptimize(back.data());
	    },
	    copyFresh, 1, 2.0);

	// The files stay open: the rows measure the serial, not the file system's open and close.
	const std::string readName = prefix + "CIFile read", vectorFloorName = prefix + "pread into a new vector";
	if (wanted(prefix + "COFile write") || wanted(readName) || wanted(vectorFloorName))
	{
		COFile out(path);
		if (wanted(prefix + "COFile write"))
		{
			// The bare system call writing the same bytes into the same file, sampled in the same
			// rounds; a target below it becomes that floor (a file system that makes a rewrite
			// wait for its writeback slows both alike).
			const int fd = open(path.c_str(), O_RDWR);
			if (fd < 0)
				std::abort();
			const auto engineWrite = [&]
			{
				out.seek(0, IStream::begin);
				out.serialCont(values);
			};
			const std::vector<CRowTimes> t =
			    measureSides({engineWrite, [&] { pwriteAll(fd); }, copyFresh}, 1, 9, nullptr);
			close(fd);
			const double limit = std::max(2.0, t[1].Ratio);
			printRow(prefix + "COFile write", t[0], limit, limit > 2.0 ? " (its floor)" : "");
		}
		else
			out.serialCont(values); // the file the read row reads
		out.close();
	}
	// Plain code reading the same file into the same container: the count, storage for that many
	// elements, the elements read into it, then made the vector's elements in place (a vector made
	// before the read would first write zeros there). Sampled in the same rounds as the row; a
	// target below it becomes that floor.
	if (wanted(readName) || wanted(vectorFloorName))
	{
		int fd = open(path.c_str(), O_RDONLY);
		if (fd < 0)
			std::abort();
		CIFile in(path);
		auto engineRead = [&]
		{
			in.seek(0, IStream::begin);
			std::vector<T> back;
			in.serialCont(back);
			DoNotOptimize(back.data());
		};
		auto plainRead = [&]
		{
			uint32 count;
			if (pread(fd, &count, 4, 0) != 4)
				std::abort();
			std::vector<T> back;
			back.reserve(count);
			const size_t size = size_t(count) * sizeof(T);
			if (pread(fd, back.data(), size, 4) != ssize_t(size))
				std::abort();
			back.insert(back.end(), back.data(), back.data() + count);
			DoNotOptimize(back.data());
			ClobberMemory();
		};
		const std::vector<CRowTimes> t = measureSides({engineRead, plainRead, copyFresh}, 1, 15, nullptr);
		close(fd);
		const double limit = std::max(2.0, t[1].Ratio);
		if (wanted(readName))
			printRow(readName, t[0], limit, limit > 2.0 ? " (its floor)" : "");
		if (wanted(vectorFloorName))
			printRow(vectorFloorName, t[1], 0);
	}
	// The bare system calls on the same file and bytes: the count then the elements at offset 0,
	// the elements read back into fresh memory.
	if (wanted(prefix + "pwrite") || wanted(prefix + "pread"))
	{
		int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
		if (fd < 0)
			std::abort();
		const auto writeAll = [&] { pwriteAll(fd); };
		writeAll();
		row(prefix + "pwrite (system call alone)", writeAll, copyFresh, 1, 0);
		row(
		    prefix + "pread (system call alone)",
		    [&]
		    {
			    std::unique_ptr<uint8[]> dst(new uint8[bytes]);
			    if (pread(fd, dst.get(), bytes, 4) != ssize_t(bytes))
				    std::abort();
			    DoNotOptimize(dst.get());
			    ClobberMemory();
		    },
		    copyFresh, 1, 0);
		close(fd);
	}
	std::remove(path.c_str());
}

void streamRows()
{
	streamRowsOf<sint8>("sint8");
	streamRowsOf<uint8>("uint8");
	streamRowsOf<sint16>("sint16");
	streamRowsOf<uint16>("uint16");
	streamRowsOf<sint32>("sint32");
	streamRowsOf<uint32>("uint32");
	streamRowsOf<sint64>("sint64");
	streamRowsOf<uint64>("uint64");
	streamRowsOf<float>("float");
	streamRowsOf<double>("double");
}

// ---------------------------------------------------------------------------------------------
// Copies

// Both sides call the C library's memcpy as any call site of the program does (through its
// procedure linkage entry); the size is read from a volatile so that neither copy is inlined.
// Each side's batch loop is a function of its own that starts a cache line: the two are the same
// instructions at the same offsets, so that a small copy's time does not follow where the linker
// put each loop (a 64-byte row read 1.00 or 1.40 from one build to the next).
__attribute__((noinline, aligned(64))) void engineCopies(uint8* dst, const uint8* src, const volatile size_t& size,
                                                         int batch)
{
	for (int i = 0; i < batch; ++i)
	{
		CFastMem::memcpy(dst, src, size);
		ClobberMemory();
	}
}

__attribute__((noinline, aligned(64))) void referenceCopies(uint8* dst, const uint8* src, const volatile size_t& size,
                                                            int batch)
{
	for (int i = 0; i < batch; ++i)
	{
		std::memcpy(dst, src, size);
		ClobberMemory();
	}
}

void memcpyRows()
{
	for (size_t n : {size_t(64), size_t(4) << 10, size_t(256) << 10, size_t(16) << 20})
	{
		// Source and destination start cache lines, the destination whole lines after the source.
		// As two heap blocks side by side, the destination lay 16 bytes further into its 4 KiB
		// page than the source, a case that this processor's string copy runs some 15 times
		// slower: the rows timed that case, at a speed that followed the other cores' load.
		const size_t lines = (n + 63) / 64 * 64;
		std::unique_ptr<uint8[], void (*)(uint8*)> block(static_cast<uint8*>(std::aligned_alloc(64, 2 * lines)),
		                                                 [](uint8* p) { std::free(p); });
		uint8* const src = block.get();
		uint8* const dst = block.get() + lines;
		std::memset(src, 7, n);
		std::memset(dst, 1, n);
		volatile size_t size = n;
		// Small copies in batches per call, so that the call through std::function does not hide
		// the copy's own time.
		const int batch = int(std::max<size_t>(1, 1024 / n));
		int inner = int(std::max<size_t>(1, (size_t(64) << 20) / n / 4 / batch));
		inner = std::min(inner, 200000);
		// Both sides run the same copy, so the ratio is 1 but for the noise of its median: 41 rounds
		// for every size (a 4 KiB sample lasts some 0.1 ms, and 9 of them once gave 1.07).
		row(
		    "CFastMem::memcpy " + std::to_string(n) + " B", [&] { engineCopies(dst, src, size, batch); },
		    [&] { referenceCopies(dst, src, size, batch); }, inner, 1.05, 41);
	}
}

// ---------------------------------------------------------------------------------------------
// Matrices

CMatrix matrixOfKind(int kind)
{
	CMatrix m;
	switch (kind)
	{
		case 0: // identity
			m.identity();
			break;
		case 1:
			m.setPos(CVector(1, 2, 3));
			break;
		case 2:
			m.rotateZ(0.3f);
			m.rotateX(-0.7f);
			break;
		case 3:
			m.setScale(2.f);
			break;
		case 4:
			m.rotateZ(0.3f);
			m.rotateX(-0.7f);
			m.setPos(CVector(1, 2, 3));
			break;
		default:
		{
			const float v[16] = {1, 0.5f, -2, 0.25f, 3, 1, 0, -0.5f, 0, 2, 1, 0.75f, 7, -3, 2, 2};
			m.set(v);
			break;
		}
	}
	return m;
}

void plainProduct(float* r, const float* a, const float* b)
{
	for (int c = 0; c < 4; ++c)
		for (int i = 0; i < 4; ++i)
		{
			float s = 0.f;
			for (int k = 0; k < 4; ++k)
				s += a[k * 4 + i] * b[c * 4 + k];
			r[c * 4 + i] = s;
		}
}

void matrixRows()
{
	// Batches of products per call, so that the call through std::function does not hide the
	// product's own time.
	constexpr int Batch = 16;
	const int inner = 200000 / Batch;
	// A sample lasts well under a millisecond: 41 rounds, so that the medians do not follow a few
	// rounds that met the other programs' load.
	constexpr int Rounds = 41;
	const CMatrix fa = matrixOfKind(5), fb = matrixOfKind(5);
	CMatrix r[Batch];
	float pa[16], pb[16], pr[Batch][16];
	fa.get(pa);
	fb.get(pb);
	auto general = [&]
	{
		for (int i = 0; i < Batch; ++i)
		{
			DoNotOptimize(&fa);
			r[i].setMulMatrix(fa, fb);
		}
		DoNotOptimize(r);
	};
	row(
	    "CMatrix general product", general,
	    [&]
	    {
		    for (int i = 0; i < Batch; ++i)
		    {
			    DoNotOptimize(pa);
			    plainProduct(pr[i], pa, pb);
		    }
		    DoNotOptimize(pr);
	    },
	    inner, 1.0, Rounds);
	// What the batch loop costs with no product at all: each result's bytes copied from an
	// operand. No fast path can come under it.
	row(
	    "  CMatrix copy in the same loop / general",
	    [&]
	    {
		    for (int i = 0; i < Batch; ++i)
		    {
			    DoNotOptimize(&fa);
			    std::memcpy(static_cast<void*>(&r[i]), &fa, sizeof(CMatrix));
		    }
		    DoNotOptimize(r);
	    },
	    general, inner, 0, Rounds);
	const char* names[] = {"identity", "translation", "rotation", "uniform scale", "rotation+translation"};
	for (int kind = 0; kind < 5; ++kind)
	{
		const CMatrix a = matrixOfKind(kind), b = matrixOfKind(kind);
		const std::string name = std::string("CMatrix product ") + names[kind] + " / general";
		const auto special = [&]
		{
			for (int i = 0; i < Batch; ++i)
			{
				DoNotOptimize(&a);
				r[i].setMulMatrix(a, b);
			}
			DoNotOptimize(r);
		};
		const double limit = kind == 4 ? 1.0 : 1.0 / 3.0;
#ifdef __SSE2__
		// The least a product of the kind must do, in the same loop, with no state read: a product
		// of the kind cannot come under it. Two rotations: the 27 products and 18 sums of their
		// 3 x 3 parts. Two uniform scales: the three products of the diagonals and the product of
		// the scales, as the general code makes each. Both write four columns, the scale and the
		// state.
		const float *ea = a.get(), *eb = b.get();
		const float scaleA = 2.f, scaleB = 2.f;
		float plainOut[Batch][18];
		const auto rotationSums = [&]
		{
			for (int i = 0; i < Batch; ++i)
			{
				DoNotOptimize(ea);
				__m128 c[3];
				for (int k = 0; k < 3; ++k)
				{
					const float* bc = eb + 4 * k;
					__m128 sum = _mm_mul_ps(_mm_loadu_ps(ea), _mm_set1_ps(bc[0]));
					sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(ea + 4), _mm_set1_ps(bc[1])));
					c[k] = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(ea + 8), _mm_set1_ps(bc[2])));
				}
				float* e = plainOut[i];
				_mm_storeu_ps(e, c[0]);
				_mm_storeu_ps(e + 4, c[1]);
				_mm_storeu_ps(e + 8, c[2]);
				_mm_storeu_ps(e + 12, _mm_setzero_ps());
				_mm_storel_epi64(reinterpret_cast<__m128i*>(e + 16), _mm_setr_epi32(0x3f800000, 0x42, 0, 0));
			}
			DoNotOptimize(plainOut);
		};
		const auto scaleProducts = [&]
		{
			for (int i = 0; i < Batch; ++i)
			{
				DoNotOptimize(ea);
				const __m128 d0 = _mm_mul_ss(_mm_load_ss(ea), _mm_load_ss(eb));
				const __m128 d1 = _mm_mul_ss(_mm_load_ss(ea + 5), _mm_load_ss(eb + 5));
				const __m128 d2 = _mm_mul_ss(_mm_load_ss(ea + 10), _mm_load_ss(eb + 10));
				const __m128 scale = _mm_mul_ss(_mm_load_ss(&scaleA), _mm_load_ss(&scaleB));
				float* e = plainOut[i];
				_mm_storeu_ps(e, d0);
				_mm_storeu_ps(e + 4, _mm_shuffle_ps(d1, d1, _MM_SHUFFLE(1, 1, 0, 1)));
				_mm_storeu_ps(e + 8, _mm_shuffle_ps(d2, d2, _MM_SHUFFLE(1, 0, 1, 1)));
				_mm_storeu_ps(e + 12, _mm_setzero_ps());
				_mm_storel_epi64(reinterpret_cast<__m128i*>(e + 16),
				                 _mm_unpacklo_epi32(_mm_castps_si128(scale), _mm_cvtsi32_si128(0x44)));
			}
			DoNotOptimize(plainOut);
		};
		const bool floored = kind == 2 || kind == 3;
		const std::string floorName = kind == 2 ? "  3x3 sums alone in the same loop / general"
		                                        : "  scale products alone in the same loop / general";
		if (floored && (wanted(name) || wanted(floorName)))
		{
			// The row and its floor in the same rounds, so that both see the same moments of the machine.
			std::vector<std::function<void()>> sides;
			if (wanted(name))
				sides.push_back(special);
			if (kind == 2)
				sides.push_back(rotationSums);
			else
				sides.push_back(scaleProducts);
			sides.push_back(general);
			const std::vector<std::vector<double>> times = sampleRounds(sides, inner, Rounds, nullptr);
			const size_t ref = sides.size() - 1;
			if (wanted(name))
				printFlooredRow(name, times, 0, ref - 1, ref, limit);
			if (wanted(floorName))
				printRow(floorName, rowOf(times, ref - 1, ref), 0);
			continue;
		}
#endif
		if (wanted(name))
			printRow(name, measureRow(special, general, inner, Rounds, nullptr), limit);
	}
}

// ---------------------------------------------------------------------------------------------
// Pictures

const uint32 PicSide = 1024;

// A picture with smooth areas, edges and some noise, as real textures have.
std::vector<uint8> pictureRGBA()
{
	std::vector<uint8> p(size_t(PicSide) * PicSide * 4);
	for (uint32 y = 0; y < PicSide; ++y)
		for (uint32 x = 0; x < PicSide; ++x)
		{
			uint8* q = &p[(size_t(y) * PicSide + x) * 4];
			bool flat = ((x / 64) + (y / 64)) % 3 == 0;
			uint8 noise = flat ? 0 : uint8(nextRand() & 7);
			q[0] = flat ? 200 : uint8(x / 4 + noise);
			q[1] = flat ? 40 : uint8(y / 4 + noise);
			q[2] = flat ? 90 : uint8((x ^ y) & 0xff);
			q[3] = flat ? 255 : uint8(128 + ((x * y) >> 12 & 127));
		}
	return p;
}

std::vector<uint8> streamBytes(CMemStream& s)
{
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

// Run-length TGA (type 10), rows bottom first, BGR(A).
std::vector<uint8> rleTGA(const std::vector<uint8>& rgba, uint32 depth)
{
	const uint32 bpp = depth / 8;
	std::vector<uint8> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	out.push_back(uint8(PicSide)), out.push_back(uint8(PicSide >> 8));
	out.push_back(uint8(PicSide)), out.push_back(uint8(PicSide >> 8));
	out.push_back(uint8(depth)), out.push_back(depth == 32 ? 8 : 0);
	auto pixel = [&](uint32 x, uint32 y, uint8* px)
	{
		const uint8* q = &rgba[(size_t(PicSide - 1 - y) * PicSide + x) * 4];
		px[0] = q[2], px[1] = q[1], px[2] = q[0], px[3] = q[3];
	};
	for (uint32 y = 0; y < PicSide; ++y)
	{
		uint32 x = 0;
		while (x < PicSide)
		{
			uint8 a[4], b[4];
			pixel(x, y, a);
			uint32 run = 1;
			while (x + run < PicSide && run < 128)
			{
				pixel(x + run, y, b);
				if (std::memcmp(a, b, bpp) != 0)
					break;
				++run;
			}
			if (run > 1)
			{
				out.push_back(uint8(0x80 | (run - 1)));
				out.insert(out.end(), a, a + bpp);
				x += run;
				continue;
			}
			uint32 raw = 1;
			while (x + raw < PicSide && raw < 128)
			{
				pixel(x + raw - 1, y, a);
				pixel(x + raw, y, b);
				if (std::memcmp(a, b, bpp) == 0)
				{
					--raw;
					break;
				}
				++raw;
			}
			raw = std::max<uint32>(raw, 1);
			out.push_back(uint8(raw - 1));
			for (uint32 i = 0; i < raw; ++i)
			{
				pixel(x + i, y, a);
				out.insert(out.end(), a, a + bpp);
			}
			x += raw;
		}
	}
	return out;
}

void pngWrite(png_structp png, png_bytep data, png_size_t len)
{
	auto* out = static_cast<std::vector<uint8>*>(png_get_io_ptr(png));
	out->insert(out->end(), data, data + len);
}

// A PNG of the given libpng colour type, written with libpng itself.
std::vector<uint8> makePNG(const std::vector<uint8>& rgba, int colorType)
{
	std::vector<uint8> out;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	png_set_write_fn(png, &out, pngWrite, nullptr);
	png_set_IHDR(png, info, PicSide, PicSide, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
	             PNG_FILTER_TYPE_DEFAULT);
	png_color palette[256];
	if (colorType == PNG_COLOR_TYPE_PALETTE)
	{
		for (int i = 0; i < 256; ++i)
			palette[i] = png_color{uint8(i), uint8(255 - i), uint8(i * 7)};
		png_set_PLTE(png, info, palette, 256);
	}
	png_write_info(png, info);
	const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGBA ? 4 : 1;
	std::vector<uint8> line(size_t(PicSide) * channels);
	for (uint32 y = 0; y < PicSide; ++y)
	{
		for (uint32 x = 0; x < PicSide; ++x)
		{
			const uint8* q = &rgba[(size_t(y) * PicSide + x) * 4];
			if (channels == 1)
				line[x] = colorType == PNG_COLOR_TYPE_PALETTE ? uint8(q[0] ^ q[2]) : q[1];
			else
				std::memcpy(&line[size_t(x) * channels], q, channels);
		}
		png_write_row(png, line.data());
	}
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return out;
}

void pngRead(png_structp png, png_bytep data, png_size_t len)
{
	auto* in = static_cast<std::pair<const uint8*, size_t>*>(png_get_io_ptr(png));
	if (len > in->second)
		png_error(png, "end of file");
	std::memcpy(data, in->first, len);
	in->first += len;
	in->second -= len;
}

// What libpng and zlib cost alone on a file: its rows as they stand, no transform, into one row,
// and the bytes of the picture a reader makes of it (four a pixel) written into their place as
// the engine writes a large picture, by streamed stores: each row's first bytes, copied.
void libpngRows(const std::vector<uint8>& file)
{
	std::pair<const uint8*, size_t> in(file.data(), file.size());
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	png_set_read_fn(png, &in, pngRead);
#ifdef PNG_IGNORE_ADLER32
	png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
	png_read_info(png, info);
	const uint32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
	// Rows 16-byte aligned: four bytes a pixel, rounded up to 16.
	const size_t pictureRow = (size_t(width) * 4 + 15) & ~size_t(15);
	std::vector<uint8> line(std::max<size_t>(png_get_rowbytes(png, info), pictureRow));
	std::unique_ptr<uint8[]> picture(new uint8[pictureRow * height]);
	for (uint32 y = 0; y < height; ++y)
	{
		png_read_row(png, line.data(), nullptr);
		uint8* row = picture.get() + y * pictureRow;
#ifdef __SSE2__
		auto* d = reinterpret_cast<__m128i*>(row);
		const auto* s = reinterpret_cast<const __m128i*>(line.data());
		for (size_t i = 0; i < pictureRow / 16; ++i)
			_mm_stream_si128(d + i, _mm_loadu_si128(s + i));
#else
		std::memcpy(row, line.data(), pictureRow);
#endif
	}
#ifdef __SSE2__
	_mm_sfence();
#endif
	png_read_end(png, nullptr);
	png_destroy_read_struct(&png, &info, nullptr);
	DoNotOptimize(line.data());
	DoNotOptimize(picture.get());
}

// The file is made only when the row runs. With a floor name, libpng's own cost on the file
// (libpngRows) is measured too and printed after the row: a target below it becomes that floor.
void pictureRow(const std::string& name, const std::function<std::vector<uint8>()>& make, double limit,
                const char* floorName = nullptr)
{
	if (!wanted(name) && !(floorName && wanted(floorName)))
		return;
	const std::vector<uint8> file = make();
	// The stream is filled once: both sides decode bytes already in memory.
	CMemStream in(true);
	in.fillFrom(file.data(), uint32(file.size()));
	const auto reference = [&]
	{
		int w, h, c;
		stbi_uc* p = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 0);
		if (!p)
			std::abort();
		DoNotOptimize(p);
		stbi_image_free(p);
	};
	const auto engine = [&]
	{
		in.seek(0, IStream::begin);
		CBitmap b;
		if (!b.load(in))
			std::abort();
		DoNotOptimize(b.getPixels().getPtr());
	};
	// The row and its floor in the same rounds, so that both see the same moments of the machine.
	std::vector<std::function<void()>> sides;
	if (wanted(name))
		sides.push_back(engine);
	if (floorName)
		sides.push_back([&] { libpngRows(file); });
	sides.push_back(reference);
	const std::vector<std::vector<double>> times = sampleRounds(sides, 3, 9, nullptr);
	const size_t ref = sides.size() - 1;
	if (wanted(name))
	{
		if (floorName)
			printFlooredRow(name, times, 0, ref - 1, ref, limit);
		else
			printRow(name, rowOf(times, 0, ref), limit);
	}
	if (floorName)
		printRow(floorName, rowOf(times, ref - 1, ref), 0);
}

void pictureRows()
{
	// The picture is made for the first row a run wants, if any.
	std::vector<uint8> rgba;
	CBitmap source;
	auto picture = [&]() -> const std::vector<uint8>&
	{
		if (rgba.empty())
		{
			rgba = pictureRGBA();
			source.resize(PicSide, PicSide, CBitmap::RGBA);
			std::memcpy(source.getPixels().getPtr(), rgba.data(), rgba.size());
		}
		return rgba;
	};
	for (uint32 depth : {24u, 32u})
	{
		pictureRow(
		    "CBitmap::load TGA " + std::to_string(depth),
		    [&]
		    {
			    picture();
			    CMemStream s;
			    source.writeTGA(s, depth);
			    return streamBytes(s);
		    },
		    1.0);
		pictureRow(
		    "CBitmap::load TGA " + std::to_string(depth) + " RLE", [&] { return rleTGA(picture(), depth); }, 1.0);
	}
	pictureRow(
	    "CBitmap::load PNG RGB", [&] { return makePNG(picture(), PNG_COLOR_TYPE_RGB); }, 1.0,
	    "  libpng and zlib alone, RGB rows");
	pictureRow(
	    "CBitmap::load PNG RGBA", [&] { return makePNG(picture(), PNG_COLOR_TYPE_RGBA); }, 1.0,
	    "  libpng and zlib alone, RGBA rows");
	pictureRow(
	    "CBitmap::load PNG grey", [&] { return makePNG(picture(), PNG_COLOR_TYPE_GRAY); }, 1.0);
	pictureRow(
	    "CBitmap::load PNG palette", [&] { return makePNG(picture(), PNG_COLOR_TYPE_PALETTE); }, 1.0);
	pictureRow(
	    "CBitmap::load JPEG",
	    [&]
	    {
		    picture();
		    CMemStream jpg;
		    source.writeJPG(jpg, 90);
		    return streamBytes(jpg);
	    },
	    1.0);
}

// A 16-bit RGBA PNG with a gAMA chunk: the one Debian ships with its documentation, or one of the
// same size written here when it is not installed.
std::vector<uint8> png16WithGamma()
{
	std::vector<uint8> file;
	if (FILE* f = std::fopen("/usr/share/info/gnupg-module-overview.png", "rb"))
	{
		uint8 buffer[65536];
		size_t n;
		while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
			file.insert(file.end(), buffer, buffer + n);
		std::fclose(f);
		if (file.size() > 26 && file[24] == 16 && file[25] == PNG_COLOR_TYPE_RGB_ALPHA)
			return file;
		file.clear();
	}
	const uint32 w = 1052, h = 744;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	png_set_write_fn(png, &file, pngWrite, nullptr);
	png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
	             PNG_FILTER_TYPE_DEFAULT);
	png_set_gAMA(png, info, 0.45455);
	png_write_info(png, info);
	std::vector<uint8> line(size_t(w) * 8);
	for (uint32 y = 0; y < h; ++y)
	{
		for (uint32 x = 0; x < w; ++x)
		{
			const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
			const uint16 v[4] = {uint16(flat ? 0xc8c8 : x * 60), uint16(flat ? 0x2828 : y * 85),
			                     uint16(flat ? 0x5a5a : (x ^ y) * 40), uint16(flat ? 0xffff : 0x8000 + x * y)};
			for (int c = 0; c < 4; ++c)
				line[size_t(x) * 8 + size_t(c) * 2] = uint8(v[c] >> 8),
				                                 line[size_t(x) * 8 + size_t(c) * 2 + 1] = uint8(v[c]);
		}
		png_write_row(png, line.data());
	}
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	return file;
}

void png16Rows()
{
	pictureRow("CBitmap::load PNG 16-bit RGBA gAMA", png16WithGamma, 1.0, "  libpng and zlib alone, 16-bit rows");
}

// ---------------------------------------------------------------------------------------------
// Lightmaps: the benchmark's room (bench/lightmap) beside Embree on one thread.

#ifdef VYX_COMPARE_LIGHTMAP
// What the machine gives the calculation's threads at the moment: about as much arithmetic as one
// calculation on one thread, on no shared data, shared out evenly over the lumel workers.
void arithmeticOnThreads(uint32 threads)
{
	constexpr uint64 Total = uint64(1) << 26;
	CLumelWorkers::TUse workers = CLumelWorkers::acquire(threads, {});
	std::vector<uint64> sums(size_t(threads) * 8);
	workers->run(
	    threads,
	    [&](size_t part)
	    {
		    uint64 a = part + 1, b = 2, c = 3, d = 4;
		    for (uint64 i = 0; i < Total / threads; ++i)
		    {
			    a += a >> 3;
			    b += b >> 5;
			    c ^= c << 1;
			    d ^= d << 3;
			    a ^= i, b += i, c ^= i, d += i;
		    }
		    sums[part * 8] = a ^ b ^ c ^ d;
	    },
	    1);
	benchmark::DoNotOptimize(sums.data());
}

void lightmapRows()
{
	const char* const rowNames[] = {"lightmap world build", "lightmap shadow rays",
	                                "lightmap calculateLM x4, 8 threads / 1",
	                                "lightmap calculateLM x4, 15 threads / 1"};
	if (std::none_of(std::begin(rowNames), std::end(rowNames), [](const char* n) { return wanted(n); }))
		return;
	using namespace VX3D;
	// The exporter's progress notes would come between the rows.
	DisableVXDebug = true;
	IVyxContext::getInstance();
	if (CLog* log = InfoLog)
		log->addPositiveFilter("(no line of the exporter holds this)");
	const std::string dir = TempDir + "/vyx_compare_lightmap_" + std::to_string(getpid());
	CFile::createDirectoryTree(dir);
	Interface ip;
	ip.SetCurFile(dir + "/Room.max");
	CMesh::CMeshBuild probe;
	CMeshBase::CMeshBaseBuild probeBase;
	INode* room = VXBENCHROOM::buildScene(ip, &probe, &probeBase);
	CExportOptions options;
	options.LightmapPath = dir;
	options.Shadow = true;
	options.LumelSize = 0.25f;
	theLightmapOptions = options;
	theExportOrigin = CVector(0, 0, 0);
	theLightmapExecution = SLightmapExecution();
	std::vector<SExportLight> lights;
	gatherLights(lights, 0, &ip, false);
	selectLightsForMesh(lights, probe, probeBase, *room);

	// The engine's world, and Embree's scene of the same triangles.
	auto world = std::make_unique<CRayTraceWorld>(false, false, false, &ip, "compare", nullptr);
	world->build(lights, CVector(0, 0, 0), false, {}, {room});
	std::vector<float> vertices;
	for (const SShadowTriangle& t : world->ShadowTriangles)
		for (const CVector* v : {&t.V0, &t.V1, &t.V2})
			vertices.insert(vertices.end(), {v->x, v->y, v->z});
	const unsigned triangles = unsigned(world->ShadowTriangles.size());
	RTCDevice device = rtcNewDevice("threads=1");
	auto embreeScene = [&]
	{
		RTCScene scene = rtcNewScene(device);
		RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
		auto* v = static_cast<float*>(
		    rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), triangles * 3));
		std::memcpy(v, vertices.data(), vertices.size() * sizeof(float));
		auto* index = static_cast<unsigned*>(
		    rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
		for (unsigned i = 0; i < triangles * 3; ++i)
			index[i] = i;
		rtcCommitGeometry(g);
		rtcAttachGeometry(scene, g);
		rtcReleaseGeometry(g);
		rtcCommitScene(scene);
		return scene;
	};
	row(
	    rowNames[0],
	    [&]
	    {
		    world = std::make_unique<CRayTraceWorld>(false, false, false, &ip, "compare", nullptr);
		    world->build(lights, CVector(0, 0, 0), false, {}, {room});
	    },
	    [&] { rtcReleaseScene(embreeScene()); }, 1, 3.0);

	// The shadow rays of the floor's lumels to every light: the segments traceShadow tests.
	const std::vector<CVector> points = VXBENCHROOM::floorLumels();
	std::vector<RTCRay> rays;
	for (const CVector& p : points)
		for (const SExportLight& light : lights)
		{
			const CVector s = p - light.Position;
			const float d = s.norm();
			const CVector end = light.Position + s.normed() * (d - (d * 0.05f / 100.f + 0.01f));
			RTCRay r{};
			r.org_x = light.Position.x, r.org_y = light.Position.y, r.org_z = light.Position.z;
			r.dir_x = end.x - light.Position.x, r.dir_y = end.y - light.Position.y, r.dir_z = end.z - light.Position.z;
			r.tnear = 0.f;
			r.tfar = 1.f;
			r.mask = ~0u;
			rays.push_back(r);
		}
	RTCScene scene = embreeScene();
	size_t engineShadowed = 0, embreeShadowed = 0;
	auto engineRays = [&]
	{
		engineShadowed = 0;
		for (const CVector& p : points)
			for (uint32 l = 0; l < lights.size(); ++l)
			{
				uint8 code = 0;
				engineShadowed += world->traceShadow(p, l, code, false).R == 0.f;
			}
	};
	auto embreeRays = [&]
	{
		embreeShadowed = 0;
		RTCIntersectContext context;
		rtcInitIntersectContext(&context);
		for (const RTCRay& r : rays)
		{
			RTCRay ray = r;
			rtcOccluded1(scene, &context, &ray);
			embreeShadowed += ray.tfar < 0.f;
		}
	};
	row(rowNames[1], engineRays, embreeRays, 1, 3.0);
	if (wanted(rowNames[1]))
		std::printf("  shadowed: engine %.1f %%, reference %.1f %%\n",
		            100.0 * double(engineShadowed) / double(rays.size()),
		            100.0 * double(embreeShadowed) / double(rays.size()));
	rtcReleaseScene(scene);
	rtcReleaseDevice(device);

	// The whole calculation at oversampling 4, on 8 and on 15 threads beside 1; the room it lights
	// (which the calculation changes) made anew before each call, untimed. Its files (the lightmap
	// written and synced, its folder synced) stay on one thread: their part of the time on many
	// threads is the floor printed beside each row.
	options.OverSampling = 4;
	std::unique_ptr<CExportVyx> exporter;
	std::unique_ptr<CMesh::CMeshBuild> mesh;
	std::unique_ptr<CMeshBase::CMeshBaseBuild> base;
	auto makeRoom = [&]
	{
		exporter = std::make_unique<CExportVyx>(false, false, false, &ip, "compare", &options);
		mesh = std::make_unique<CMesh::CMeshBuild>();
		base = std::make_unique<CMeshBase::CMeshBaseBuild>();
		VXBENCHROOM::buildRoom(*mesh, *base, nullptr);
	};
	std::vector<double> fileNs;
	auto calculate = [&](uint32 threads)
	{
		theLightmapExecution.Threads = threads;
		if (!exporter->calculateLM(mesh.get(), base.get(), *room, 0, 0, false))
			std::abort();
		if (threads > 1)
			fileNs.push_back(theLightmapExecution.FileSeconds * 1e9);
	};
	for (const auto& [name, threads, limit] : {std::tuple{rowNames[2], 8u, 0.2}, std::tuple{rowNames[3], 15u, 0.125}})
	{
		if (!wanted(name))
			continue;
		// Where the processor's threads themselves scale less than the target asks, even on plain
		// arithmetic, that floor is the target.
		// Both in the same rounds, so that the row and its floor see the same moments of the
		// machine; the room is made anew before each sample of either.
		fileNs.clear();
		const std::vector<std::vector<double>> times =
		    sampleRounds({[&, threads = threads] { calculate(threads); }, [&] { calculate(1); },
		                  [threads = threads] { arithmeticOnThreads(threads); }, [] { arithmeticOnThreads(1); }},
		                 1, 9, makeRoom);
		const CRowTimes t = rowOf(times, 0, 1), arithmetic = rowOf(times, 2, 3);
		const double target = std::max(limit, arithmetic.Ratio);
		printRow(name, t, target, target > limit ? " (its floor)" : "");
		const double files = median(fileNs);
		printRow("  its files alone / 1 thread", CRowTimes{files, t.Reference, files / t.Reference}, 0);
		printRow("  plain arithmetic, same threads / 1", arithmetic, 0);
	}
	exporter.reset();
	theLightmapExecution = SLightmapExecution();
	theLightmapOptions = CExportOptions();
	if (CLog* log = InfoLog)
		log->resetFilters();
	DisableVXDebug = false;
	std::filesystem::remove_all(dir);
}
#else
void lightmapRows() {}
#endif

// ---------------------------------------------------------------------------------------------
// Allocators

void allocatorRows()
{
	const int inner = 1000000;
	CFixedSizeAllocator fixed(48, 1024);
	CObjectArenaAllocator* arena = CObjectArenaAllocator::getDefaultAllocator();
	auto mallocPair = []
	{
		void* p = std::malloc(48);
		DoNotOptimize(p);
		std::free(p);
	};
	row(
	    "CFixedSizeAllocator alloc+free",
	    [&]
	    {
		    void* p = fixed.alloc();
		    DoNotOptimize(p);
		    fixed.free(p);
	    },
	    mallocPair, inner, 1.0);
	row(
	    "CObjectArenaAllocator alloc+free",
	    [&]
	    {
		    void* p = arena->alloc(48);
		    DoNotOptimize(p);
		    arena->free(p);
	    },
	    mallocPair, inner, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Meshes

// The 100,000-triangle torus of the MRM builder bench, as an indexed triangle list over its
// 50,000 positions.
struct CTorusIndices
{
	VX3D::CMesh::CMeshBuild Build = VXTEST::makeTorus(250, 200);
	std::vector<uint32> Indices;
	std::vector<float> Positions;

	CTorusIndices()
	{
		for (const VX3D::CMesh::CFace& f : Build.Faces)
			for (const VX3D::CMesh::CCorner& c : f.Corner)
				Indices.push_back(uint32(c.Vertex));
		for (const CVector& v : Build.Vertices)
			Positions.insert(Positions.end(), {v.x, v.y, v.z});
	}
};

void meshRows()
{
	const char* const rowNames[] = {"MRM build torus 100k, 11 LODs / simplify to each",
	                                "MRM build torus 100k, 11 LODs / simplify chain",
	                                "CStripifier::optimizeTriangles (10) / vertex cache FIFO (16)"};
	if (std::none_of(std::begin(rowNames), std::end(rowNames), [](const char* n) { return wanted(n); }))
		return;
	const CTorusIndices torus;
	const size_t numFaces = torus.Build.Faces.size();

	// The exporter's defaults: 11 LODs, the coarsest a 20th of the faces.
	const VX3D::CMRMParameters params;
	const size_t lods = size_t(params.StepCount), coarsest = numFaces / size_t(params.Divisor);
	std::vector<size_t> targets;
	for (size_t i = lods - 1; i >= 1; --i)
		targets.push_back(coarsest + (numFaces - coarsest) * (i - 1) / (lods - 1));
	auto compile = [&]
	{
		std::vector<VX3D::CMesh::CMeshBuild*> noShapes;
		VX3D::CMeshMRMGeomBuild out;
		VX3D::CMRMBuilder builder;
		builder.compileMRM(torus.Build, noShapes, params, out, 1);
		DoNotOptimize(out.Lods.data());
	};
	// Each LOD simplified from the full mesh; and, for information, each from the next finer one.
	std::vector<unsigned int> lod(torus.Indices.size());
	row(
	    rowNames[0], compile,
	    [&]
	    {
		    for (size_t target : targets)
		    {
			    lod.resize(torus.Indices.size());
			    lod.resize(meshopt_simplify(lod.data(), torus.Indices.data(), torus.Indices.size(),
			                                torus.Positions.data(), torus.Build.Vertices.size(), sizeof(float) * 3,
			                                target * 3, 1e30f));
			    DoNotOptimize(lod.data());
		    }
	    },
	    1, 2.0, 3);
	std::vector<unsigned int> chain[2];
	row(
	    rowNames[1], compile,
	    [&]
	    {
		    chain[0].assign(torus.Indices.begin(), torus.Indices.end());
		    for (size_t i = 0; i < targets.size(); ++i)
		    {
			    std::vector<unsigned int>&src = chain[i & 1], &dst = chain[(i + 1) & 1];
			    dst.resize(src.size());
			    dst.resize(meshopt_simplify(dst.data(), src.data(), src.size(), torus.Positions.data(),
			                                torus.Build.Vertices.size(), sizeof(float) * 3, targets[i] * 3, 1e30f));
		    }
		    DoNotOptimize(chain[0].data());
	    },
	    1, 0, 3);

	// The torus's triangles in a shuffled order.
	const size_t numTris = torus.Indices.size() / 3;
	std::vector<uint32> order(numTris);
	for (size_t i = 0; i < numTris; ++i)
		order[i] = uint32(i);
	for (size_t i = numTris - 1; i > 0; --i)
		std::swap(order[i], order[nextRand() % (i + 1)]);
	std::vector<uint32> shuffled;
	for (uint32 t : order)
		shuffled.insert(shuffled.end(), {torus.Indices[t * 3], torus.Indices[t * 3 + 1], torus.Indices[t * 3 + 2]});
	VX3D::CIndexBuffer in;
	in.setFormat(VX3D::CIndexBuffer::Indices32);
	in.setNumIndexes(uint32(shuffled.size()));
	in.restoreFromSerialVector(shuffled);
	VX3D::CIndexBuffer out;
	std::vector<unsigned int> fifo(shuffled.size());
	row(
	    "CStripifier::optimizeTriangles (10) / vertex cache FIFO (16)",
	    [&]
	    {
		    VX3D::CStripifier().optimizeTriangles(in, out, 10);
		    DoNotOptimize(&out);
	    },
	    [&]
	    {
		    meshopt_optimizeVertexCacheFifo(fifo.data(), shuffled.data(), shuffled.size(), torus.Build.Vertices.size(),
		                                    16);
		    DoNotOptimize(fifo.data());
	    },
	    1, 5.0, 5);
}

// ---------------------------------------------------------------------------------------------
// Skinning

// A grid of 158 x 158 quads (about 50k triangles) over 20 bones along x, one to four weights a
// vertex, skinned on the processor; beside a plain loop over the same vertices with their bone
// ids and weights in arrays of their own.
void skinRows()
{
	const char* name = "CPU skinning 50k triangles, 20 bones / plain loop";
	if (!wanted(name))
		return;
	using namespace VX3D;
	const uint32 side = 158, bones = 20, perRow = side + 1;
	CMesh::CMeshBuild m;
	m.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
	                CVertexBuffer::PaletteSkinFlag;
	for (uint32 b = 0; b < bones; ++b)
		m.BonesNames.push_back("bone" + std::to_string(b));
	for (uint32 v = 0; v < perRow * perRow; ++v)
	{
		const uint32 x = v % perRow, y = v / perRow;
		m.Vertices.push_back(CVector(float(x), float(y), 0.1f * float(x % 7)));
		CMesh::CSkinWeight sw;
		const uint32 count = 1 + (x + 2 * y) % 4;
		for (uint32 k = 0; k < 4; ++k)
		{
			sw.MatrixId[k] = std::min(bones - 1, x * (bones - 3) / perRow + k);
			sw.Weights[k] = k < count ? 1.f / float(count) : 0.f;
		}
		m.SkinWeights.push_back(sw);
	}
	const auto corner = [&](uint32 x, uint32 y)
	{
		CMesh::CCorner c;
		c.Vertex = sint32(y * perRow + x);
		c.Normal = CVector(0, 0, 1);
		c.TexCoords[0] = {float(x) / float(side), float(y) / float(side), 0};
		return c;
	};
	for (uint32 y = 0; y < side; ++y)
		for (uint32 x = 0; x < side; ++x)
		{
			CMesh::CFace a, b;
			a.Corner[0] = corner(x, y), a.Corner[1] = corner(x + 1, y), a.Corner[2] = corner(x, y + 1);
			b.Corner[0] = corner(x + 1, y), b.Corner[1] = corner(x + 1, y + 1), b.Corner[2] = corner(x, y + 1);
			m.Faces.push_back(a);
			m.Faces.push_back(b);
		}
	const CMesh::CMeshBuild source = m;
	CMeshGeom geom;
	geom.build(m, 1);
	std::vector<std::unique_ptr<CBoneBase>> bases;
	CSkeletonModel skeleton;
	for (uint32 b = 0; b < bones; ++b)
	{
		bases.push_back(std::make_unique<CBoneBase>());
		bases.back()->BoneName = "bone" + std::to_string(b);
		skeleton.Bones.emplace_back(bases.back().get());
		CMatrix skin;
		skin.rotateZ(0.01f * float(b));
		skin.setPos(CVector(0.1f * float(b), 0, 0));
		skeleton.Bones.back().setBoneSkinMatrix(skin);
	}
	skeleton.initBoneUsages();
	geom.computeBonesId(&skeleton);

	// The plain loop's data: the build's vertices with their bone ids and weights.
	const size_t n = source.Vertices.size();
	std::vector<float> positions, normals, weights, out(n * 6);
	std::vector<uint8> ids, counts;
	for (size_t v = 0; v < n; ++v)
	{
		const CVector& p = source.Vertices[v];
		positions.insert(positions.end(), {p.x, p.y, p.z});
		normals.insert(normals.end(), {0.f, 0.f, 1.f});
		uint8 count = 0;
		for (uint32 k = 0; k < 4; ++k)
			if (source.SkinWeights[v].Weights[k] != 0)
			{
				ids.push_back(uint8(source.SkinWeights[v].MatrixId[k]));
				weights.push_back(source.SkinWeights[v].Weights[k]);
				++count;
			}
		counts.push_back(count);
	}
	std::vector<CMatrix3x4> matrices(bones);
	const auto plain = [&]
	{
		for (uint32 b = 0; b < bones; ++b)
			matrices[b].set(skeleton.getBoneSkinMatrix(b));
		size_t w = 0;
		for (size_t v = 0; v < n; ++v)
		{
			const CVector p(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
			const CVector d(normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]);
			CVector op, od;
			matrices[ids[w]].mulSetPoint(p, weights[w], op);
			matrices[ids[w]].mulSetVector(d, weights[w], od);
			for (uint32 k = 1; k < counts[v]; ++k)
			{
				matrices[ids[w + k]].mulAddPoint(p, weights[w + k], op);
				matrices[ids[w + k]].mulAddVector(d, weights[w + k], od);
			}
			w += counts[v];
			float* o = &out[6 * v];
			o[0] = op.x, o[1] = op.y, o[2] = op.z, o[3] = od.x, o[4] = od.y, o[5] = od.z;
		}
		DoNotOptimize(out.data());
	};
	row(
	    name,
	    [&]
	    {
		    geom.applySkin(&skeleton);
		    ClobberMemory();
	    },
	    plain, 20, 1.2);
}

// ---------------------------------------------------------------------------------------------
// Sound

// 64 sources moving on circles, each frame moved and then committed, on the null sound driver
// (which keeps the calls of the current frame only). The plain loop moves the driver's voices
// themselves, asks each whether it still plays, and commits: the calls the driver sees are the
// mixer's, one for one.
void soundRows()
{
	const char* name = "Sound mixer update, 64 moving sources / plain loop";
	if (!wanted(name))
		return;
	using namespace VXSOUND;
	const uint32 count = 64;
	CLibrary::addLibrarySearchPath(VYX_NULL_SOUND_DRIVER_DIR);
	CLibrary lib;
	if (!lib.loadLibrary(std::string(VYX_NULL_SOUND_DRIVER_DIR) + "/" +
	                         CLibrary::decorateLibName("vyx_drv_xaudio2_win"),
	                     false, false, false))
	{
		std::printf("%-40s no null sound driver in %s\n", name, VYX_NULL_SOUND_DRIVER_DIR);
		++Failed;
		return;
	}
	auto control = reinterpret_cast<CNullSoundControl* (*)()>(lib.getSymbolAddress("VXSOUND_nullDriverControl"))();
	control->MaxSources = count;
	std::unique_ptr<UAudioMixer> mixer(UAudioMixer::createAudioMixer());
	mixer->init(count, false, false, nullptr, false, ISoundDriver::DriverAuto, false, true);
	auto& m = static_cast<CAudioMixerUser&>(*mixer);

	// An hour of sound, so that nothing ends while the row runs.
	std::unique_ptr<IBuffer> buffer(m.getSoundDriver()->createBuffer());
	buffer->setFormat(IBuffer::FormatPCM, 1, 8, 100);
	std::vector<uint8> bytes(360000, 0);
	buffer->fill(bytes.data(), uint32(bytes.size()));
	CSimpleSound sound;
	sound.setBuffer(buffer.get());
	sound.setGroupController(static_cast<CGroupController*>(m.getGroupController("sound:effects:game")));
	sound.setPriority(CSound::PriorityHigh);
	std::vector<std::unique_ptr<USource>> sources;
	for (uint32 i = 0; i < count; ++i)
	{
		sources.emplace_back(mixer->createSource(&sound));
		sources.back()->play();
	}
	std::vector<ISource*> voices;
	for (uint32 t = 0; t < m.getTrackCount(); ++t)
		if (m.getTrack(t)->getLogicalSource())
			voices.push_back(m.getTrack(t)->getPhysicalSource());
	if (voices.size() != count)
	{
		std::printf("%-40s %u of %u sources play\n", name, uint32(voices.size()), count);
		++Failed;
		return;
	}
	// Source i's place and speed at frame f.
	const auto place = [](uint32 i, uint32 f, CVector& pos, CVector& vel)
	{
		const float a = 0.01f * float(f) + 0.1f * float(i), r = 5.f + float(i % 8);
		pos.set(r * std::cos(a), r * std::sin(a), float(i % 3));
		vel.set(-r * std::sin(a), r * std::cos(a), 0.f);
	};
	uint32 frame = 0;
	const auto engine = [&]
	{
		++frame;
		for (uint32 i = 0; i < count; ++i)
		{
			CVector pos, vel;
			place(i, frame, pos, vel);
			sources[i]->setPos(pos);
			sources[i]->setVelocity(vel);
		}
		m.update();
	};
	uint32 ended = 0;
	const auto plain = [&]
	{
		++frame;
		for (uint32 i = 0; i < count; ++i)
		{
			CVector pos, vel;
			place(i, frame, pos, vel);
			voices[i]->setPos(pos, true);
			voices[i]->setVelocity(vel, true);
		}
		for (ISource* voice : voices)
			ended += voice->isPlaying() ? 0 : 1;
		m.getSoundDriver()->commit3DChanges();
	};

	// The driver sees the same calls from both, frame for frame (its log holds the last frame).
	const auto frameCalls = [&](const std::function<void()>& f)
	{
		const uint32 at = frame;
		f();
		frame = at;
		std::vector<std::string> lines;
		for (const CNullSoundCall& c : control->calls())
		{
			std::string line = c.Name;
			for (double a : c.Args)
				line += " " + std::to_string(a);
			lines.push_back(line);
		}
		return lines;
	};
	engine();
	plain();
	const std::vector<std::string> ours = frameCalls(engine), theirs = frameCalls(plain);
	if (ours != theirs || ours.size() != 2 * count + 1 || ended != 0)
	{
		std::printf("%-40s the driver saw other calls (%u against %u)\n", name, uint32(ours.size()),
		            uint32(theirs.size()));
		++Failed;
		return;
	}
	row(name, engine, plain, 200, 3.0);
	sources.clear();
}

// ---------------------------------------------------------------------------------------------
// Particles

// The null driver checks and counts the draws but keeps no copy of them, as a real driver.
class CDrawingNullDriver : public VX3D::CDriverNull
{
public:
	CDrawingNullDriver() { _KeepDraws = false; }
	// For the checks that compare what was drawn.
	void keepDraws(bool keep) { _KeepDraws = keep; }
};

// 10,000 look-at particles of various ages, a colour and a size gradient, drawn in batches on the
// null driver, beside a plain loop that samples the same tables and writes the same vertices.
void particleRows()
{
	const char* name = "particle quad fill 10k look-at, gradients";
	if (!wanted(name))
		return;
	using namespace VX3D;
	registerSerial3d();
	CDrawingNullDriver drv;
	if (!VXBENCH::openNullDriver(drv))
	{
		std::printf("%-40s no null driver\n", name);
		++Failed;
		return;
	}
	const uint32 count = 10000;
	VXBENCH::CLookAtParticles fx(drv, count);
	CPSLocated* loc = fx.Located;
	CPSFaceLookAt* la = fx.LookAt;
	loc->setInitialLife(1.f);
	const CRGBA colours[] = {CRGBA(255, 255, 255, 255), CRGBA(255, 200, 40, 255), CRGBA(200, 40, 0, 128),
	                         CRGBA(20, 20, 20, 0)};
	const float sizes[] = {0.2f, 1.f, 1.5f};
	auto* colourScheme = new CPSColorGradient(colours, 4, 64);
	auto* sizeScheme = new CPSFloatGradient(sizes, 3, 64);
	la->setColorScheme(colourScheme);
	la->setSizeScheme(sizeScheme);
	la->setAngle2D(17.f);
	for (uint32 k = 0; k < count; ++k)
	{
		loc->newElement(CVector(float(k % 100), 10.f, float(k / 100)));
		loc->getTime()[k] = float((k * 7919) % 1000) / 1000.f;
	}

	// The plain loop's data: ages, positions, the gradients' tables and the quad's diagonals.
	std::vector<float> dates(count);
	std::vector<CVector> positions(count);
	for (uint32 k = 0; k < count; ++k)
		dates[k] = loc->getTime()[k], positions[k] = loc->getPos()[k];
	const std::vector<CRGBA> colourTable = colourScheme->getFunctor().getTable();
	const std::vector<float> sizeTable = sizeScheme->getFunctor().getTable();
	const CVector A = loc->computeI() + loc->computeK(), B = loc->computeK() - loc->computeI();
	const uint32 stride = 24;
	std::vector<uint8> vertices(size_t(CPSQuad::QuadBatchSize) * 4 * stride);
	const auto plain = [&]
	{
		const float lastColour = float(colourTable.size() - 1), lastSize = float(sizeTable.size() - 1);
		for (uint32 first = 0; first < count; first += CPSQuad::QuadBatchSize)
		{
			const uint32 batch = std::min(count - first, CPSQuad::QuadBatchSize);
			uint8* dest = vertices.data();
			for (uint32 k = first; k < first + batch; ++k)
			{
				const CRGBA c = colourTable[size_t(dates[k] * lastColour)];
				const float s = sizeTable[size_t(dates[k] * lastSize)];
				const CVector& P = positions[k];
				const CVector sA = s * A, sB = s * B;
				const CVector corners[4] = {P + sA, P + sB, P - sA, P - sB};
				for (const CVector& corner : corners)
				{
					std::memcpy(dest, &corner, 12);
					std::memcpy(dest + 12, &c, 4);
					dest += stride;
				}
			}
			DoNotOptimize(vertices.data());
			ClobberMemory();
		}
	};
	row(
	    name,
	    [&]
	    {
		    la->step(PSBlendRender);
		    drv.clearLogs();
	    },
	    plain, 20, 1.5);
}

// 10,000 textured look-at particles, each with a size and a colour of its own, drawn in batches
// on the null driver; beside a plain loop that writes the same quads (position, colour and UV of
// four vertices a particle, in the buffer's order) from arrays of positions, sizes and colours and the camera's right
// and up vectors. Before the row, both move the particles for 32 frames and must write the same
// bytes in every batch.
void particleMemoryRows()
{
	const char* name = "particle quad fill 10k look-at / plain loop";
	if (!wanted(name))
		return;
	using namespace VX3D;
	registerSerial3d();
	CDrawingNullDriver drv;
	if (!VXBENCH::openNullDriver(drv))
	{
		std::printf("%-40s no null driver\n", name);
		++Failed;
		return;
	}
	const uint32 count = 10000;
	VXBENCH::CLookAtParticles fx(drv, count);
	CPSLocated* loc = fx.Located;
	CPSFaceLookAt* la = fx.LookAt;
	auto* sizeMemory = new CPSFloatMemory;
	sizeMemory->setScheme(new CPSFloatBlender(0.5f, 1.f));
	auto* colourMemory = new CPSColorMemory;
	colourMemory->setScheme(new CPSColorBlender(CRGBA::White, CRGBA::Black));
	la->setSizeScheme(sizeMemory);
	la->setColorScheme(colourMemory);
	// Born without an emitter, a particle keeps the memories' default values: set before each.
	for (uint32 k = 0; k < count; ++k)
	{
		sizeMemory->setDefaultValue(0.25f + float(k % 37) * 0.05f);
		colourMemory->setDefaultValue(CRGBA(uint8(k), uint8(k >> 3), uint8(255 - k), uint8(128 + k % 128)));
		loc->newElement(CVector(float(k % 100), 10.f, float(k / 100)));
	}

	// The plain loop's arrays.
	std::vector<float> px(count), py(count), pz(count), sizes(count);
	std::vector<CRGBA> colours(count);
	for (uint32 k = 0; k < count; ++k)
	{
		const CVector& p = loc->getPos()[k];
		px[k] = p.x, py[k] = p.y, pz[k] = p.z;
		sizes[k] = sizeMemory->getMemory()[k];
		colours[k] = colourMemory->getMemory()[k];
	}
	const uint32 stride = 24;
	std::vector<uint8> vertices(size_t(CPSQuad::QuadBatchSize) * 4 * stride);
	// Each batch's bytes handed to done.
	const auto plainFill = [&](const std::function<void(const uint8*, size_t)>& done)
	{
		const CVector right = loc->computeI(), up = loc->computeK();
		const CVector Dp = up + right, Dm = up - right;
		static const float U[4] = {0, 1, 1, 0}, V[4] = {0, 0, 1, 1};
		for (uint32 first = 0; first < count; first += CPSQuad::QuadBatchSize)
		{
			const uint32 batch = std::min(count - first, CPSQuad::QuadBatchSize);
			float* dest = reinterpret_cast<float*>(vertices.data());
			for (uint32 k = first; k < first + batch; ++k, dest += 4 * stride / 4)
			{
				const float s = sizes[k];
				const float ax = s * Dm.x, ay = s * Dm.y, az = s * Dm.z;
				const float bx = s * Dp.x, by = s * Dp.y, bz = s * Dp.z;
				const float x = px[k], y = py[k], z = pz[k];
				const float corners[4][3] = {{x + ax, y + ay, z + az},
				                             {x + bx, y + by, z + bz},
				                             {x - ax, y - ay, z - az},
				                             {x - bx, y - by, z - bz}};
				for (int c = 0; c < 4; ++c)
				{
					float* v = dest + c * stride / 4;
					v[0] = corners[c][0], v[1] = corners[c][1], v[2] = corners[c][2];
					v[3] = U[c], v[4] = V[c];
					std::memcpy(v + 5, &colours[k], 4);
				}
			}
			done(vertices.data(), size_t(batch) * 4 * stride);
		}
	};
	const auto move = [&](uint32 frame)
	{
		for (uint32 k = 0; k < count; ++k)
		{
			const CVector p(float(k % 100) + 0.01f * float(frame), 10.f - 0.02f * float(frame % 7),
			                float(k / 100) + 0.003f * float(frame * (k % 5)));
			loc->getPos()[k] = p;
			px[k] = p.x, py[k] = p.y, pz[k] = p.z;
		}
	};

	// The same bytes, batch for batch, over 32 frames.
	drv.keepDraws(true);
	bool same = true;
	for (uint32 frame = 0; frame < 32 && same; ++frame)
	{
		move(frame);
		drv.clearLogs();
		la->step(PSBlendRender);
		const auto& draws = drv.getDraws();
		size_t next = 0;
		plainFill(
		    [&](const uint8* bytes, size_t n)
		    {
			    same = same && next < draws.size() && draws[next].VertexSize == stride &&
			           draws[next].Vertices.size() == n && std::memcmp(draws[next].Vertices.data(), bytes, n) == 0;
			    ++next;
		    });
		same = same && next == draws.size();
	}
	drv.clearLogs();
	drv.keepDraws(false);
	if (!same)
	{
		std::printf("%-40s the engine drew other vertices than the plain loop\n", name);
		++Failed;
	}
	else
		row(
		    name,
		    [&]
		    {
			    la->step(PSBlendRender);
			    drv.clearLogs();
		    },
		    [&]
		    {
			    plainFill(
			        [](const uint8* bytes, size_t)
			        {
				        DoNotOptimize(bytes);
				        ClobberMemory();
			        });
		    },
		    20, 1.3);
}

// ---------------------------------------------------------------------------------------------
// Landscape

// The benchmarks' landscape (tests/3d/landscape/landscape_flight.h) clipped, refined and rendered a frame at a
// time along its flight on the null driver; beside a plain grid over the same ground, made anew
// each frame around the eye from a table of the ground's heights every 10 m: as many triangles
// as the landscape drew in the row's first frames, their positions (from the eye, as the
// landscape's), two UV sets and indices written into buffers and drawn on the same driver.
void landscapeRows()
{
	const char* name = "landscape refine+render / plain grid";
	if (!wanted(name))
		return;
	using namespace VX3D;
	using namespace VXBENCHLAND;
	// The landscape must draw the bytes that the landscape tests pin.
	{
		CDriverNull check;
		const bool same = flightHashes(check) == DrawnHashes;
		check.release();
		if (!same)
		{
			std::printf("%-40s the landscape drew other bytes than the tests pin\n", name);
			++Failed;
			return;
		}
	}
	CDrawingNullDriver drv;
	CLandscape land;
	buildLandscape(land, drv);
	float engineT = 0, plainT = 0;
	double refineSeconds = 0, faces = 0;
	const auto engine = [&]
	{
		frame(land, drv, eyeAt(engineT), false, refineSeconds, faces);
		drv.clearLogs();
	};
	// The faces of a frame, over the flight's first 64 frames.
	for (int f = 0; f < 64; ++f)
		engine();
	const double facesPerFrame = faces / 64;
	const uint32 side = std::max<uint32>(2, uint32(std::sqrt(facesPerFrame / 2)) + 1);
	const uint32 numFaces = 2 * (side - 1) * (side - 1);

	const float extent = ZoneSide * ZoneSize, spacing = 10.f;
	const uint32 samples = uint32(extent / spacing) + 1;
	std::vector<float> heights(size_t(samples) * samples);
	for (uint32 j = 0; j < samples; ++j)
		for (uint32 i = 0; i < samples; ++i)
			heights[size_t(j) * samples + i] = height(float(i) * spacing, float(j) * spacing);
	const auto groundAt = [&](float x, float y)
	{
		const float fx = std::clamp(x / spacing, 0.f, float(samples - 1)),
		            fy = std::clamp(y / spacing, 0.f, float(samples - 1));
		const uint32 i = std::min(uint32(fx), samples - 2), j = std::min(uint32(fy), samples - 2);
		const float u = fx - float(i), v = fy - float(j);
		const float* h = &heights[size_t(j) * samples + i];
		return (h[0] * (1 - u) + h[1] * u) * (1 - v) + (h[samples] * (1 - u) + h[samples + 1] * u) * v;
	};
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag);
	vb.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	vb.setNumVertices(side * side);
	CIndexBuffer ib;
	ib.setFormat(CIndexBuffer::Indices32);
	ib.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
	ib.setNumIndexes(3 * numFaces);
	CMaterial material;
	material.initUnlit();
	// The grid spans the landscape's far distance ahead of the eye and beside it.
	const float span = 1000.f, step = span / float(side - 1);
	const auto plain = [&]
	{
		const CVector eye = eyeAt(plainT);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			const uint32 stride = vb.getVertexSize();
			auto* dest = static_cast<uint8*>(vba.getVertexCoordPointer());
			for (uint32 j = 0; j < side; ++j)
				for (uint32 i = 0; i < side; ++i, dest += stride)
				{
					const float x = eye.x - span / 2 + float(i) * step, y = eye.y + float(j) * step;
					const float p[7] = {x - eye.x,   y - eye.y,  groundAt(x, y) - eye.z, x / extent, y / extent,
					                    x / spacing, y / spacing};
					std::memcpy(dest, p, sizeof(p));
				}
		}
		{
			CIndexBufferReadWrite iba;
			ib.lock(iba);
			auto* index = static_cast<uint32*>(iba.getPtr());
			for (uint32 j = 0; j + 1 < side; ++j)
				for (uint32 i = 0; i + 1 < side; ++i, index += 6)
				{
					const uint32 a = j * side + i;
					index[0] = a, index[1] = a + 1, index[2] = a + side;
					index[3] = a + 1, index[4] = a + side + 1, index[5] = a + side;
				}
		}
		drv.activeVertexBuffer(vb);
		drv.activeIndexBuffer(ib);
		drv.renderTriangles(material, 0, numFaces);
		drv.clearLogs();
	};
	row(name, engine, plain, 20, 3.0);
	std::printf("  faces a frame: landscape %.0f, grid %u\n", facesPerFrame, numFaces);
	land.clear();
	drv.release();
}

} // namespace

int main(int argc, char** argv)
{
	const char* usage = "usage: vyx_compare [FILTER]\n"
	                    "Times the engine against the libraries a user could call instead, one row per task;\n"
	                    "FILTER keeps the rows whose name contains it.\n";
	if (argc > 2 || (argc == 2 && argv[1][0] == '-'))
	{
		const bool help = argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"));
		if (!help)
			std::fprintf(stderr, argc > 2 ? "vyx_compare: one filter at most\n" : "vyx_compare: unknown option %s\n",
			             argv[1]);
		std::fputs(usage, help ? stdout : stderr);
		return help ? 0 : 2;
	}
	if (argc > 1)
		Filter = argv[1];
	// The engine's log in a folder of the temporary directory, not in the working folder.
	const std::string logs = TempDir + "/vyx_compare";
	CFile::createDirectoryTree(logs);
	initDebugLogs(logs.c_str(), true, true);
	// The rows' set-up logs (drivers loaded, sheets missing, warnings of the builders) go to that
	// file only, so that they do not break up the table; errors still reach the console too.
	for (CLog* log : {(CLog*)DebugLog, (CLog*)InfoLog, (CLog*)WarningLog})
		if (log)
			log->removeDisplayer("DEFAULT_SD");
	std::printf("file rows in %s, the engine's log in %s/log.log\n", TempDir.c_str(), logs.c_str());
	std::printf("%-40s %14s %14s %8s  %s\n", "row", "engine ns", "reference ns", "ratio", "target");
	// The stream rows first: after the DXTC rows' large pictures, a read into fresh memory (the
	// system call alone too) ran up to ten times slower for the rest of the run.
	streamRows();
	dxtcRows();
	memcpyRows();
	matrixRows();
	pictureRows();
	png16Rows();
	allocatorRows();
	meshRows();
	skinRows();
	soundRows();
	particleRows();
	particleMemoryRows();
	landscapeRows();
	lightmapRows();
	std::printf("%d row(s) missed their target\n", Failed);
	return 0;
}
