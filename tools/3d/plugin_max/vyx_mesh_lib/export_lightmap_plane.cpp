#include "export_lightmap_plane.h"
#include "export_lightmap_workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace VXMISC;
using namespace VX3D;

namespace
{

// floor or truncation of a lightmap coordinate as an integer; out of range (or not a number)
// values are pinned so that no conversion is undefined.
sint32 toInt(double v)
{
	if (!(v > -1e9))
		return v > 0 ? 1000000000 : -1000000000;
	if (v > 1e9)
		return 1000000000;
	return sint32(v);
}
sint32 floorInt(double v)
{
	return toInt(std::floor(v));
}

SLMPoint uv2(const CMesh::CFace& face, uint32 corner)
{
	const CUVW& t = face.Corner[corner].TexCoords[1];
	return SLMPoint{t.U, t.V};
}

double cross(const SLMPoint& o, const SLMPoint& a, const SLMPoint& b)
{
	return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

uint8 toByte(float channel)
{
	const float v = channel * 255.f;
	if (v > 255.f)
		return 255;
	return v > 0.f ? uint8(v) : 0;
}

} // namespace

SLightmapPlane::SLightmapPlane() : Mask(1, 0), LumelColors(1), ShadowCodes(1, 0) {}

void SLightmapPlane::addLayer()
{
	LumelColors.resize(size_t(Width) * Height * (size_t(LayerCount) + 1));
	++LayerCount;
}

SLightmapPlane::SFacesBox SLightmapPlane::facesBox() const
{
	double minU = 1000000.0, minV = 1000000.0, maxU = -1000000.0, maxV = -1000000.0;
	for (const CMesh::CFace* face : Faces)
		for (uint32 c = 0; c < 3; ++c)
		{
			const SLMPoint p = uv2(*face, c);
			minU = std::min(minU, p.x);
			maxU = std::max(maxU, p.x);
			minV = std::min(minV, p.y);
			maxV = std::max(maxV, p.y);
		}
	if (Faces.empty())
		minU = maxU = minV = maxV = 0.5;
	SFacesBox box;
	box.X = floorInt(minU - 0.5), box.Y = floorInt(minV - 0.5);
	box.Width = sint64(floorInt(maxU + 0.5)) - box.X + 1, box.Height = sint64(floorInt(maxV + 0.5)) - box.Y + 1;
	box.Extent = std::max(maxU - minU, maxV - minV);
	return box;
}

void SLightmapPlane::buildFromFaces(TLMFaceIt first, uint32 count, CLumelWorkers* workers)
{
	Faces.assign(first, first + std::ptrdiff_t(count));
	const SFacesBox box = facesBox();
	resize(uint32(std::min<sint64>(box.Width, MaxSide + 1)), uint32(std::min<sint64>(box.Height, MaxSide + 1)));
	X = box.X;
	Y = box.Y;
	std::fill(Mask.begin(), Mask.end(), uint8(0));
	// Bands of 4 to 16 rows, about two a thread.
	const uint32 BandRows = workers ? std::clamp<uint32>(Height / (workers->threadCount() * 2), 4, 16) : 16;
	const size_t bands = (size_t(Height) + BandRows - 1) / BandRows;
	if (!workers || workers->threadCount() < 2 || bands < 2)
	{
		for (CMesh::CFace* face : Faces)
			rasterizeFace(*face);
		return;
	}
	// Marks only ever set a lumel: the faces are rasterised band after band of rows on the
	// threads, each band by the faces whose marks may reach it.
	const std::vector<std::vector<const CMesh::CFace*>> banded = facesByBand(BandRows);
	workers->run(
	    bands,
	    [&](size_t b)
	    {
		    const uint32 rowBegin = uint32(b) * BandRows, rowEnd = std::min(Height, rowBegin + BandRows);
		    for (const CMesh::CFace* face : banded[b])
			    rasterizeFace(*face, rowBegin, rowEnd);
	    },
	    1, CLumelWorkers::Short);
}

std::vector<std::vector<const CMesh::CFace*>> SLightmapPlane::facesByBand(uint32 bandRows) const
{
	bandRows = std::max(bandRows, 1u);
	const size_t bands = (size_t(Height) + bandRows - 1) / bandRows;
	std::vector<std::vector<const CMesh::CFace*>> banded(bands);
	for (const CMesh::CFace* face : Faces)
	{
		if (!face)
			continue;
		double minV = 1e300, maxV = -1e300;
		for (uint32 c = 0; c < 3; ++c)
		{
			minV = std::min(minV, uv2(*face, c).y);
			maxV = std::max(maxV, uv2(*face, c).y);
		}
		// A face marks rows from its lowest square's up to one past its highest; a face far out
		// or not a number goes to every band.
		size_t first = 0, last = bands - 1;
		if (std::fabs(minV) < 1e8 && std::fabs(maxV) < 1e8)
		{
			const double low = std::floor(minV - 0.5) - Y, high = std::floor(maxV + 0.5) - Y + 1;
			if (high < 0 || low >= double(Height))
				continue;
			first = size_t(std::max(low, 0.0)) / bandRows;
			last = size_t(std::min(high, double(Height - 1))) / bandRows;
		}
		for (size_t b = first; b <= last; ++b)
			banded[b].push_back(face);
	}
	return banded;
}

void SLightmapPlane::rasterizeFace(const CMesh::CFace& face)
{
	rasterizeFace(face, 0, Height);
}

void SLightmapPlane::rasterizeFace(const CMesh::CFace& face, uint32 rowBegin, uint32 rowEnd)
{
	rowEnd = std::min(rowEnd, Height);
	SLMPoint p[3];
	double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
	for (uint32 c = 0; c < 3; ++c)
	{
		p[c] = uv2(face, c);
		minU = std::min(minU, p[c].x);
		maxU = std::max(maxU, p[c].x);
		minV = std::min(minV, p[c].y);
		maxV = std::max(maxV, p[c].y);
	}
	// Lumels outside the plane, or the rows, are never written.
	auto inRows = [&](sint64 c, sint64 r)
	{ return c >= 0 && r >= sint64(rowBegin) && c < sint64(Width) && r < sint64(rowEnd); };
	auto mark = [&](sint64 c, sint64 r)
	{
		if (inRows(c, r))
			Mask[lumel(uint32(c), uint32(r))] = 1;
	};
	// Marks only ever set a lumel: a square whose lumels are all set already need not be tested.
	auto marked = [&](sint64 c, sint64 r) { return !inRows(c, r) || Mask[lumel(uint32(c), uint32(r))]; };
	const sint64 c0 = sint64(floorInt(minU - 0.5)) - X, r0 = sint64(floorInt(minV - 0.5)) - Y;
	const sint64 c1 = sint64(floorInt(maxU + 0.5)) - X, r1 = sint64(floorInt(maxV + 0.5)) - Y;
	for (SLMPoint& q : p)
	{
		q.x -= X;
		q.y -= Y;
	}
	// A square at row r marks rows r and r + 1. Its corners are shared with the squares around:
	// whether each corner of a line lies in the triangle is found once, for the line below the
	// row's squares and the line above them.
	const sint64 rFirst = std::max<sint64>({r0, -1, sint64(rowBegin) - 1}), rEnd = std::min<sint64>(r1, rowEnd);
	const sint64 cFirst = std::max<sint64>(c0, -1), cEnd = std::min<sint64>(c1, Width);
	const bool squares = rFirst < rEnd && cFirst < cEnd;
	static thread_local std::vector<uint8> inside;
	const size_t corners = squares ? size_t(cEnd - cFirst) + 1 : 0;
	inside.resize(corners * 2);
	uint8 *below = inside.data(), *above = below + corners;
	auto line = [&](uint8* in, double y)
	{
		for (size_t k = 0; k < corners; ++k)
			in[k] = isPointInTriangle({double(cFirst + sint64(k)) + 0.5, y}, p[0], p[1], p[2]);
	};
	if (squares)
		line(below, double(rFirst) + 0.5);
	for (sint64 r = rFirst; squares && r < rEnd; ++r)
	{
		line(above, double(r + 1) + 0.5);
		for (sint64 c = cFirst; c < cEnd; ++c)
		{
			const double cx = double(c) + 0.5, cy = double(r) + 0.5;
			const SLMPoint s[4] = {{cx, cy}, {cx + 1, cy}, {cx, cy + 1}, {cx + 1, cy + 1}};
			const size_t k = size_t(c - cFirst);
			bool touches = below[k] || below[k + 1] || above[k] || above[k + 1];
			if (!touches && marked(c, r) && marked(c + 1, r) && marked(c, r + 1) && marked(c + 1, r + 1))
				continue;
			// The square's sides: bottom, right, top, left.
			static const uint32 side[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
			for (uint32 i = 0; i < 4 && !touches; ++i)
				for (uint32 e = 0; e < 3 && !touches; ++e)
					touches = segmentsCross(s[side[i][0]], s[side[i][1]], p[e], p[(e + 1) % 3]);
			if (touches)
			{
				mark(c, r);
				mark(c + 1, r);
				mark(c, r + 1);
				mark(c + 1, r + 1);
			}
		}
		std::swap(below, above);
	}
	for (const SLMPoint& q : p)
	{
		const sint64 cc = toInt(q.x - 0.5), rc = toInt(q.y - 0.5);
		mark(cc, rc);
		mark(cc + 1, rc);
		mark(cc, rc + 1);
		mark(cc + 1, rc + 1);
	}
}

void SLightmapPlane::resize(uint32 w, uint32 h)
{
	std::vector<uint8> mask(size_t(w) * h, 0), codes(size_t(w) * h, 0);
	std::vector<CRGBAF> colors(size_t(w) * h * LayerCount);
	const uint32 cw = std::min(w, Width), ch = std::min(h, Height);
	// Row by row: the kept part of each row is contiguous in both grids.
	for (uint32 r = 0; r < ch; ++r)
	{
		const size_t from = lumel(0, r), to = size_t(r) * w;
		std::copy_n(Mask.begin() + std::ptrdiff_t(from), cw, mask.begin() + std::ptrdiff_t(to));
		std::copy_n(ShadowCodes.begin() + std::ptrdiff_t(from), cw, codes.begin() + std::ptrdiff_t(to));
		for (uint32 k = 0; k < LayerCount; ++k)
			std::copy_n(LumelColors.begin() + std::ptrdiff_t(colorIndex(0, r, k)), cw,
			            colors.begin() + std::ptrdiff_t(to + size_t(w) * h * k));
	}
	Mask.swap(mask);
	ShadowCodes.swap(codes);
	LumelColors.swap(colors);
	Width = w;
	Height = h;
}

void SLightmapPlane::scale(double factor, CLumelWorkers* workers)
{
	if (!(factor > 0))
		factor = 0;
	const uint32 nw = uint32(std::min(double(Width) * factor, 1e9)),
	             nh = uint32(std::min(double(Height) * factor, 1e9));
	const size_t nSize = size_t(nw) * nh, oSize = size_t(Width) * Height;
	std::vector<uint8> mask(nSize, 0), codes(nSize, 0);
	std::vector<CRGBAF> colors(nSize * LayerCount, CRGBAF(0, 0, 0, 0));

	auto add = [&](size_t to, size_t from)
	{
		if (Mask[from] != 0)
			mask[to] = 1;
		codes[to] = ShadowCodes[from];
		for (uint32 k = 0; k < LayerCount; ++k)
		{
			CRGBAF& dst = colors[to + nSize * k];
			const CRGBAF& src = LumelColors[from + oSize * k];
			dst.R += src.R;
			dst.G += src.G;
			dst.B += src.B;
			dst.A += 1.f;
		}
	};
	auto average = [&](uint32 row)
	{
		for (uint32 k = 0; k < LayerCount; ++k)
			for (size_t i = size_t(row) * nw, end = i + nw; i < end; ++i)
			{
				CRGBAF& c = colors[i + nSize * k];
				if (c.A > 1.f)
				{
					c.R /= c.A;
					c.G /= c.A;
					c.B /= c.A;
					c.A = 1.f;
				}
			}
	};

	// The new rows from rowBegin up to rowEnd, each from its own sources in the order of a
	// walk of the old rows: rows apart may be made on any thread. The stepped coordinates are
	// summed once, as that walk sums them.
	std::function<void(uint32, uint32)> rows;
	std::vector<uint32> along, down;
	if (factor > 1)
	{
		const double step = 1.0 / factor;
		double x = 0, y = 0;
		along.resize(nw);
		for (uint32 c = 0; c < nw; ++c, x += step)
			along[c] = std::min(uint32(x), Width - 1);
		down.resize(nh);
		for (uint32 r = 0; r < nh; ++r, y += step)
			down[r] = std::min(uint32(y), Height - 1);
		rows = [&](uint32 rowBegin, uint32 rowEnd)
		{
			for (uint32 r = rowBegin; r < rowEnd; ++r)
			{
				for (uint32 c = 0; c < nw; ++c)
					add(size_t(c) + size_t(r) * nw, lumel(along[c], down[r]));
				average(r);
			}
		};
	}
	else
	{
		double x = 0, y = 0;
		along.resize(Width);
		for (uint32 c = 0; c < Width; ++c, x += factor)
			along[c] = uint32(x);
		down.resize(Height);
		for (uint32 r = 0; r < Height; ++r, y += factor)
			down[r] = uint32(y);
		rows = [&](uint32 rowBegin, uint32 rowEnd)
		{
			for (uint32 r = 0; r < Height; ++r)
			{
				const uint32 tr = down[r];
				if (tr < rowBegin || tr >= rowEnd || tr >= nh)
					continue;
				for (uint32 c = 0; c < Width; ++c)
				{
					const uint32 tc = along[c];
					if (tc < nw)
						add(size_t(tc) + size_t(tr) * nw, lumel(c, r));
				}
			}
			for (uint32 r = rowBegin; r < rowEnd; ++r)
				average(r);
		};
	}
	constexpr uint32 BandRows = 8;
	const size_t bands = (size_t(nh) + BandRows - 1) / BandRows;
	if (workers && bands > 1)
		workers->run(
		    bands, [&](size_t b) { rows(uint32(b * BandRows), uint32(std::min<size_t>(nh, b * BandRows + BandRows))); },
		    1, CLumelWorkers::Short);
	else
		rows(0, nh);
	Mask.swap(mask);
	ShadowCodes.swap(codes);
	LumelColors.swap(colors);
	Width = nw;
	Height = nh;
	X = toInt(double(X) * factor);
	Y = toInt(double(Y) * factor);
}

bool SLightmapPlane::fitsAt(const SLightmapPlane& big) const
{
	for (uint32 r = 0; r < Height; ++r)
		for (uint32 c = 0; c < Width; ++c)
		{
			if (Mask[lumel(c, r)] == 0)
				continue;
			const sint64 bx = sint64(X) + c, by = sint64(Y) + r;
			// A used lumel outside the big plane has no room there.
			if (bx < 0 || by < 0 || bx >= sint64(big.Width) || by >= sint64(big.Height))
				return false;
			if (big.Mask[big.lumel(uint32(bx), uint32(by))] != 0)
				return false;
		}
	return true;
}

bool SLightmapPlane::findPlace(const SLightmapPlane& big, CLumelWorkers* workers)
{
	if (Width > big.Width || Height > big.Height)
		return false;
	// The used lumels once, so that each position reads only those.
	std::vector<std::pair<uint32, uint32>> used;
	for (uint32 r = 0; r < Height; ++r)
		for (uint32 c = 0; c < Width; ++c)
			if (Mask[lumel(c, r)] != 0)
				used.emplace_back(c, r);
	// Counts the lumels read.
	auto fits = [&](uint32 x, uint32 y, size_t& reads)
	{
		for (const auto& [c, r] : used)
		{
			++reads;
			if (big.Mask[big.lumel(x + c, y + r)] != 0)
				return false;
		}
		return true;
	};
	// Bands of rows of positions, each searched for its first; the first band that has one
	// holds the first of all. Bands past a band found are left.
	constexpr uint32 BandRows = 2;
	const uint32 rows = big.Height - Height + 1, columns = big.Width - Width + 1;
	const size_t bands = (size_t(rows) + BandRows - 1) / BandRows;
	std::vector<uint32> bandX(bands, 0), bandY(bands, 0);
	std::atomic<size_t> found{bands};
	// The first used lumel is read first at each position: the positions where it falls on a used
	// lumel of the big plane are passed over along its row at once.
	const auto nextFree = [&](uint32 x, uint32 y, size_t& reads) -> uint32
	{
		if (used.empty())
			return x;
		const uint8* row = big.Mask.data() + big.lumel(used[0].first, y + used[0].second);
		const void* free = std::memchr(row + x, 0, columns - x);
		const uint32 at = free ? uint32(static_cast<const uint8*>(free) - row) : columns;
		reads += at - x;
		return at;
	};
	auto search = [&](size_t b, size_t& reads)
	{
		for (uint32 y = uint32(b) * BandRows, end = std::min(rows, y + BandRows); y < end; ++y)
			for (uint32 x = nextFree(0, y, reads); x < columns; x = nextFree(x + 1, y, reads))
			{
				if (found.load(std::memory_order_relaxed) < b)
					return;
				if (!fits(x, y, reads))
					continue;
				bandX[b] = x;
				bandY[b] = y;
				size_t first = found.load(std::memory_order_relaxed);
				while (b < first && !found.compare_exchange_weak(first, b, std::memory_order_relaxed))
				{
				}
				return;
			}
	};
	// Most places are found early: the bands are searched in turn until this many lumels were
	// read, and the rest on the threads.
	constexpr size_t SerialReads = 1 << 16;
	const bool threads = workers && workers->threadCount() > 1;
	size_t b = 0;
	for (size_t reads = 0;
	     b < bands && found.load(std::memory_order_relaxed) == bands && (!threads || reads < SerialReads); ++b)
		search(b, reads);
	if (b < bands && found.load(std::memory_order_relaxed) == bands)
		workers->run(
		    bands - b,
		    [&](size_t i)
		    {
			    size_t reads = 0;
			    search(b + i, reads);
		    },
		    1, CLumelWorkers::Short);
	if (found.load() == bands)
	{
		// Left at the last position tried, as a scan of every position leaves it.
		X = sint32(columns - 1);
		Y = sint32(rows - 1);
		return false;
	}
	X = sint32(bandX[found.load()]);
	Y = sint32(bandY[found.load()]);
	return true;
}

void SLightmapPlane::putIn(SLightmapPlane& big, bool maskOnly) const
{
	while (!maskOnly && big.LayerCount < LayerCount)
		big.addLayer();
	for (uint32 r = 0; r < Height; ++r)
		for (uint32 c = 0; c < Width; ++c)
		{
			const size_t from = lumel(c, r);
			if (Mask[from] == 0)
				continue;
			const sint64 bx = sint64(X) + c, by = sint64(Y) + r;
			if (bx < 0 || by < 0 || bx >= sint64(big.Width) || by >= sint64(big.Height))
				continue;
			big.Mask[big.lumel(uint32(bx), uint32(by))] = Mask[from];
			if (!maskOnly)
				for (uint32 k = 0; k < LayerCount; ++k)
					big.LumelColors[big.colorIndex(uint32(bx), uint32(by), k)] = LumelColors[colorIndex(c, r, k)];
		}
}

void SLightmapPlane::copyGeometry(const SLightmapPlane& src)
{
	resize(src.Width, src.Height);
	X = src.X;
	Y = src.Y;
	Mask = src.Mask;
	Faces = src.Faces;
}

void SLightmapPlane::copyLayerTo(SLightmapPlane& dst, uint8 layer) const
{
	if (dst.Width != Width || dst.Height != Height)
		dst.resize(Width, Height);
	while (layer >= dst.LayerCount)
		dst.addLayer();
	const size_t size = size_t(Width) * Height;
	std::copy(LumelColors.begin(), LumelColors.begin() + ptrdiff_t(size),
	          dst.LumelColors.begin() + ptrdiff_t(size * layer));
}

void SLightmapPlane::markShadowBorders(CLumelWorkers* workers)
{
	std::vector<uint8> marks(size_t(Width) * Height, 0);
	auto rows = [&](uint32 rowBegin, uint32 rowEnd)
	{
		for (uint32 r = rowBegin; r < rowEnd; ++r)
			for (uint32 c = 0; c < Width; ++c)
			{
				const uint8 code = ShadowCodes[lumel(c, r)];
				const bool border = code == 255 || (c > 0 && ShadowCodes[lumel(c - 1, r)] != code) ||
				                    (c + 1 < Width && ShadowCodes[lumel(c + 1, r)] != code) ||
				                    (r > 0 && ShadowCodes[lumel(c, r - 1)] != code) ||
				                    (r + 1 < Height && ShadowCodes[lumel(c, r + 1)] != code);
				marks[lumel(c, r)] = border ? 1 : 0;
			}
	};
	constexpr uint32 BandRows = 16;
	const size_t bands = (size_t(Height) + BandRows - 1) / BandRows;
	if (workers && bands > 1)
		workers->run(
		    bands,
		    [&](size_t b) { rows(uint32(b * BandRows), uint32(std::min<size_t>(Height, b * BandRows + BandRows))); }, 1,
		    CLumelWorkers::Short);
	else
		rows(0, Height);
	ShadowCodes.swap(marks);
}

void SLightmapPlane::restrictMaskToMarks()
{
	for (size_t i = 0; i < Mask.size(); ++i)
		if (ShadowCodes[i] == 0)
			Mask[i] = 0;
}

CRGBAF SLightmapPlane::averageLayerColor(uint8 layer) const
{
	if (layer >= LayerCount)
		return CRGBAF(0, 0, 0, 0);
	CRGBAF sum(0, 0, 0, 0);
	uint32 used = 0;
	const size_t size = size_t(Width) * Height;
	for (size_t i = 0; i < size; ++i)
		if (Mask[i] != 0)
		{
			sum += LumelColors[i + size * layer];
			++used;
		}
	if (used == 0)
		return CRGBAF(0, 0, 0, 0);
	const float n = float(used);
	return CRGBAF(sum.R / n, sum.G / n, sum.B / n, sum.A / n);
}

bool SLightmapPlane::isLayerUniform(uint8 layer, const CRGBAF& color, float epsilon) const
{
	if (layer >= LayerCount)
		return false;
	const size_t size = size_t(Width) * Height;
	for (size_t i = 0; i < size; ++i)
	{
		if (Mask[i] == 0)
			continue;
		const CRGBAF& c = LumelColors[i + size * layer];
		if (std::fabs(c.R - color.R) > epsilon || std::fabs(c.G - color.G) > epsilon ||
		    std::fabs(c.B - color.B) > epsilon)
			return false;
	}
	return true;
}

namespace
{

// Level 0 of the bitmap sized to the plane, 4 bytes a pixel.
uint8* preparePixels(CBitmap& bitmap, uint32 w, uint32 h)
{
	if (bitmap.getWidth(0) != w || bitmap.getHeight(0) != h || bitmap.getPixelFormat() != CBitmap::RGBA)
		bitmap.resize(sint32(w), sint32(h), CBitmap::RGBA, true);
	return bitmap.getPixels(0).getPtr();
}

} // namespace

namespace
{

// A colour's channels not black in a lightmap.
bool isLit(const CRGBAF& c)
{
	return c.R > 0.06f || c.G > 0.06f || c.B > 0.06f;
}

// A colour as a lightmap's bytes: each channel times 255.
struct SChannelBytes
{
	void operator()(const CRGBAF& c, uint8* px) const
	{
		px[0] = toByte(c.R);
		px[1] = toByte(c.G);
		px[2] = toByte(c.B);
	}
	// A used lumel's bytes, alpha 255; true when it is lit.
	bool put(const CRGBAF& c, uint8* px) const
	{
#ifdef __SSE2__
		static_assert(sizeof(CRGBAF) == 4 * sizeof(float));
		float channels[4];
		std::memcpy(channels, &c, sizeof(channels));
		const __m128 v = _mm_loadu_ps(channels);
		// As toByte: the largest with 0 first, so that not a number becomes 0; truncated.
		const __m128 scaled =
		    _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, _mm_set1_ps(255.f)), _mm_setzero_ps()), _mm_set1_ps(255.f));
		const __m128i words = _mm_cvttps_epi32(scaled);
		const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), _mm_setzero_si128());
		const uint32 pixel = (uint32(_mm_cvtsi128_si32(bytes)) & 0x00ffffffu) | 0xff000000u;
		std::memcpy(px, &pixel, 4);
		return (_mm_movemask_ps(_mm_cmpgt_ps(v, _mm_set1_ps(0.06f))) & 7) != 0;
#else
		(*this)(c, px);
		px[3] = 255;
		return isLit(c);
#endif
	}
};

// A colour as the grey of its position along Axis from Origin, 127 for Origin + Axis.
struct SAxisGrey
{
	CRGBAF Origin, Axis;
	float K;
	void operator()(const CRGBAF& c, uint8* px) const
	{
		float t = ((c.R - Origin.R) * Axis.R + (c.G - Origin.G) * Axis.G + (c.B - Origin.B) * Axis.B) * K * 127.f;
		if (!(t > 0.f))
			t = 0.f;
		if (t > 255.f)
			t = 255.f;
		px[0] = px[1] = px[2] = uint8(t);
	}
	bool put(const CRGBAF& c, uint8* px) const
	{
		(*this)(c, px);
		px[3] = 255;
		return isLit(c);
	}
};

// Rows rowBegin to rowEnd of a placed layer (see writePlacedLayer); true when a used lumel there
// is not black.
template <class TBytes>
bool writePlacedRows(uint8* pixels, uint32 width, uint32 rowBegin, uint32 rowEnd,
                     const std::vector<const SLightmapPlane*>& planes, uint32 layer, const TBytes& bytes)
{
	uint8 empty[4] = {0, 0, 0, 0};
	bytes(CRGBAF(), empty);
	for (size_t i = size_t(rowBegin) * width; i < size_t(rowEnd) * width; ++i)
		std::memcpy(pixels + i * 4, empty, 4);
	bool lit = false;
	for (const SLightmapPlane* plane : planes)
	{
		const sint64 first = std::max<sint64>(rowBegin, plane->Y),
		             last = std::min<sint64>(rowEnd, sint64(plane->Y) + plane->Height);
		// The plane's columns inside the lightmap.
		const sint64 c0 = std::max<sint64>(0, -sint64(plane->X)),
		             c1 = std::min<sint64>(plane->Width, sint64(width) - plane->X);
		if (first >= last || c0 >= c1)
			continue;
		const bool hasLayer = layer < plane->LayerCount;
		const size_t layerStart = size_t(plane->Width) * plane->Height * (hasLayer ? layer : 0);
		for (sint64 by = first; by < last; ++by)
		{
			const size_t row = size_t(by - plane->Y) * plane->Width;
			const uint8* mask = plane->Mask.data() + row;
			const CRGBAF* colours = plane->LumelColors.data() + layerStart + row;
			const sint64 start = by * sint64(width) + plane->X;
			for (sint64 c = c0; c < c1; ++c)
			{
				if (mask[c] == 0)
					continue;
				uint8* out = pixels + (start + c) * 4;
				if (hasLayer)
					lit |= bytes.put(colours[c], out);
				else
				{
					std::memcpy(out, empty, 3);
					out[3] = 255;
				}
			}
		}
	}
	return lit;
}

} // namespace

bool writePlacedLayer(CBitmap& bitmap, uint32 width, uint32 height, const std::vector<const SLightmapPlane*>& planes,
                      uint32 layer, const CRGBAF* origin, const CRGBAF* axis, CLumelWorkers* workers,
                      std::vector<uint8>* tga)
{
	uint8* pixels = preparePixels(bitmap, width, height);
	SAxisGrey grey{};
	if (origin && axis)
	{
		grey.Origin = *origin;
		grey.Axis = *axis;
		grey.K = (axis->R == 0 && axis->G == 0 && axis->B == 0)
		             ? 0.f
		             : 1.f / (axis->R * axis->R + axis->G * axis->G + axis->B * axis->B);
	}
	const size_t rowBytes = size_t(width) * 4;
	if (tga)
	{
		tga->resize(CBitmap::TGAHeaderBytes + rowBytes * height);
		CBitmap::makeTGAHeader(tga->data(), width, height, 32, false, false);
	}
	auto rows = [&](uint32 rowBegin, uint32 rowEnd)
	{
		const bool lit = origin && axis
		                     ? writePlacedRows(pixels, width, rowBegin, rowEnd, planes, layer, grey)
		                     : writePlacedRows(pixels, width, rowBegin, rowEnd, planes, layer, SChannelBytes());
		// The file's rows bottom first.
		if (tga)
			for (uint32 y = rowBegin; y < rowEnd; ++y)
				CBitmap::makeTGARow(pixels + y * rowBytes, width, 32,
				                    tga->data() + CBitmap::TGAHeaderBytes + (height - 1 - y) * rowBytes);
		return lit;
	};
	// Bands of rows on the threads.
	constexpr uint32 BandRows = 16;
	const size_t bands = (size_t(height) + BandRows - 1) / BandRows;
	if (!workers || workers->threadCount() < 2 || bands < 2)
		return rows(0, height);
	std::vector<uint8> bright(bands, 0);
	workers->run(
	    bands,
	    [&](size_t b) { bright[b] = rows(uint32(b) * BandRows, uint32(std::min<size_t>(height, (b + 1) * BandRows))); },
	    1, CLumelWorkers::Short);
	return std::find(bright.begin(), bright.end(), uint8(1)) != bright.end();
}

bool SLightmapPlane::isPointInTriangle(const SLMPoint& p, const SLMPoint& a, const SLMPoint& b, const SLMPoint& c)
{
	const double e1 = cross(a, b, p), e2 = cross(b, c, p), e3 = cross(c, a, p);
	return (e1 <= 0 && e2 <= 0 && e3 <= 0) || (e1 >= 0 && e2 >= 0 && e3 >= 0);
}

bool SLightmapPlane::segmentsCross(const SLMPoint& p, const SLMPoint& q, const SLMPoint& a, const SLMPoint& b)
{
	const double d = (b.y - a.y) * (q.x - p.x) - (b.x - a.x) * (q.y - p.y);
	if (d == 0)
		return false;
	const double t = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / d;
	if (!(t > 0 && t < 1))
		return false;
	const double s = ((q.x - p.x) * (p.y - a.y) - (q.y - p.y) * (p.x - a.x)) / d;
	return s > 0 && s < 1;
}
