/*
 * Drives a viewer session that loads a water pool bank and keeps two frames of the water, then
 * measures from those frames whether the water shows and moves. shootWater produces the shots.
 * waterMask projects the shape's outline through one shot's own camera, and waterPixels compares
 * both pictures under that mask, so the camera must stay the same between the two frames.
 */
#include <unistd.h>

#include <cstdlib>

#include "demo_water.h"
#include "model_inspector.h"
#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

namespace VXDEMO
{

bool shootWater(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                const std::vector<std::string>& shapes, const std::string& poolBank, uint32_t poolId,
                std::vector<CViewerShot>& shots, std::string& error)
{
	std::vector<CViewerStep> steps(3);
	steps[0].AtFrame = 1;
	steps[0].Do = [&](IModelInspector&, HWND view, std::string& why)
	{
		// The water pool editor's Load, its file dialog answered with the bank.
		HWND dialog = viewerToolWindow(view, 3666, 32873, why);
		HWND pools = dialog ? ::GetDlgItem(dialog, 1211) : nullptr;
		HWND load = dialog ? ::GetDlgItem(dialog, 1205) : nullptr;
		if (!pools || !load)
		{
			// A reason already given for the missing window is kept; this text covers a window
			// that lacks one of its controls.
			if (why.empty())
				why = "the viewer's water pool editor has no pool list or Load button";
			return false;
		}
		// The answer is set before the click, because the click is what opens the file dialog.
		VXUI::scriptFileDialog(poolBank);
		if (!VXUI::click(load))
		{
			// No dialog took the answer, so it is withdrawn before a later dialog can receive it.
			VXUI::scriptFileDialog(std::nullopt);
			why = "the viewer's water pool editor's Load button is hidden or disabled";
			return false;
		}
		bool found = false;
		// The match must start the item and include " (", so pool 7 matches "7 (" but neither "17
		// (" nor "70 (".
		for (const std::string& item : VXUI::state(pools).Items)
			found = found || item.rfind(std::to_string(poolId) + " (", 0) == 0;
		if (!found)
		{
			why =
			    "the viewer's water pool editor lists no pool " + std::to_string(poolId) + " after loading " + poolBank;
			return false;
		}
		// The editor closed again: the frames show the scene alone.
		return viewerCommand(view, 32873, why);
	};
	steps[1].AtFrame = 3;
	steps[1].Keep = true;
	steps[1].Do = [](IModelInspector&, HWND, std::string&)
	{
		// The water's height maps scroll with the clock.
		::usleep(500 * 1000);
		return true;
	};
	steps[2].AtFrame = 5;
	steps[2].Keep = true;
	// Only the first shape's folder becomes a search path.
	const std::string config = "search_pathes = { \"" + CFile::getPath(shapes.empty() ? std::string() : shapes[0]) +
	                           "\" };\n"
	                           "scene_light_enabled = 1;\n"
	                           "scene_light_sun_ambiant = { 90, 90, 90 };\n"
	                           "scene_light_sun_dir = { -1, 1, -1 };\n";
	std::vector<std::string> boxes;
	return runInViewer(viewerLibrary, driverDir, folder, config, shapes, std::string(), CSkinOnLand::Background, steps,
	                   shots, boxes, error);
}

namespace
{
// Sum of the red, green and blue differences, 0 to 765, alpha ignored: (10, 20, 30) and (14, 15,
// 34) give 4 + 5 + 4 = 13.
int colourDistance(const uint8* p, const uint8* q)
{
	return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}
} // namespace

std::vector<uint8_t> waterMask(VX3D::CWaterShape& shape, const CViewerShot& shot)
{
	const CVector at = shape.getDefaultPos()->getDefaultValue();
	std::vector<CVector> vertices;
	std::vector<uint32_t> triangles;
	for (const CVector2f& v : shape.getShape().Vertices)
		vertices.push_back(at + CVector(v.x, v.y, 0.f));
	// A fan around vertex 0, which fits a convex outline: four vertices give (0, 1, 2) and (0, 2,
	// 3), fewer than three give none.
	for (uint32_t k = 1; k + 1 < vertices.size(); ++k)
		triangles.insert(triangles.end(), {0, k, k + 1});
	return silhouette(vertices, triangles, shot.View, shot.Projection, shot.Picture.getWidth(),
	                  shot.Picture.getHeight());
}

bool CWaterPixels::waterShows() const
{
	return std::abs(WaterMean.R - AroundMean.R) + std::abs(WaterMean.G - AroundMean.G) +
	           std::abs(WaterMean.B - AroundMean.B) >
	       40;
}

CWaterPixels waterPixels(const CBitmap& first, const CBitmap& second, const std::vector<uint8_t>& mask)
{
	CWaterPixels px;
	const uint32 w = first.getWidth(), h = first.getHeight();
	// Mismatched input returns zero counts, which showWater reports as too little coverage.
	if (first.getPixelFormat() != CBitmap::RGBA || second.getPixelFormat() != CBitmap::RGBA || second.getWidth() != w ||
	    second.getHeight() != h || mask.size() != size_t(w) * h)
		return px;
	// The band: pixels off the mask within a few pixels of it.
	const int band = 6;
	std::vector<uint8_t> near(mask.size(), 0);
	for (uint32 y = 0; y < h; ++y)
		for (uint32 x = 0; x < w; ++x)
			if (mask[size_t(y) * w + x])
				for (int dy = -band; dy <= band; ++dy)
					for (int dx = -band; dx <= band; ++dx)
					{
						// Signed coordinates let a neighbour left of or above the picture go
						// negative and be skipped.
						const int nx = int(x) + dx, ny = int(y) + dy;
						if (nx >= 0 && ny >= 0 && nx < int(w) && ny < int(h))
							near[size_t(ny) * w + size_t(nx)] = 1;
					}
	const auto &p = first.getPixels(), &q = second.getPixels();
	uint64_t water[3] = {0, 0, 0}, around[3] = {0, 0, 0};
	size_t aroundCount = 0;
	for (size_t i = 0; i < mask.size(); ++i)
	{
		const uint8* a = &p[i * 4];
		// Differences up to 12 do not count as movement.
		const bool moved = colourDistance(a, &q[i * 4]) > 12;
		if (mask[i])
		{
			++px.Inside;
			px.MovedInside += moved;
			for (int c = 0; c < 3; ++c)
				water[c] += a[c];
		}
		else
		{
			// Counts the whole picture off the mask, not just the band.
			px.MovedOutside += moved;
			// The band also marked the mask's own pixels; the branch above has already taken
			// those.
			if (near[i])
			{
				++aroundCount;
				for (int c = 0; c < 3; ++c)
					around[c] += a[c];
			}
		}
	}
	// Division truncates, and an empty set gives black instead of dividing by zero.
	auto mean = [](const uint64_t(&sum)[3], size_t n)
	{ return n ? CRGBA(uint8(sum[0] / n), uint8(sum[1] / n), uint8(sum[2] / n), 255) : CRGBA(0, 0, 0, 255); };
	px.WaterMean = mean(water, px.Inside);
	px.AroundMean = mean(around, aroundCount);
	return px;
}

std::string colourText(CRGBA c)
{
	return "(" + std::to_string(c.R) + ", " + std::to_string(c.G) + ", " + std::to_string(c.B) + ")";
}

} // namespace VXDEMO
