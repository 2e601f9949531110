// The demo's water: a flat pool of the engine's water material in the room's host scene, the
// textures it names, what an exported water shape holds, and the room with its water in the viewer.
#ifndef VX_DEMO_WATER_H
#define VX_DEMO_WATER_H

#include <string>
#include <vector>

#include "demo_viewer.h"

class Interface;

namespace VX3D
{
class CWaterShape;
}

namespace VXDEMO
{

// The pool the viewer's water pool editor adds and saves in the demo, which the water belongs to.
constexpr uint32_t DemoPoolId = 7;

// The water textures, as the demo writes them into a folder: two environment maps (the sky
// above, blended), the bump and the displacement height maps.
struct CWaterMaps
{
	std::string Sky, Sky2, Bump, Displace;
};
// Writes them as TGA into folder; false with the reason when one cannot be written.
bool writeWaterMaps(const std::string& folder, CWaterMaps& maps, std::string& error);

// The pool's place on the room's floor: the corner free of boxes, its surface a little above it.
struct CWaterPlace
{
	float MinX = 5.f, MinY = 4.f, MaxX = 7.5f, MaxY = 7.5f, Height = 0.25f;
};

// Adds a flat water plane over place to the host's current scene: a mesh under the engine's
// material with its water switch on, the maps in its slots, its node in that water pool; its name.
std::string addWaterPlane(Interface* ip, const CWaterMaps& maps, uint32_t poolId, const CWaterPlace& place = {});

// What a water shape holds, for the report.
std::string describeWaterShape(const VX3D::CWaterShape& shape);

// The water pool bank loaded in the viewer's water pool editor (its Load through the file dialog),
// then the shapes opened with the camera reset: a frame kept early, another some 0.5 s later.
bool shootWater(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                const std::vector<std::string>& shapes, const std::string& poolBank, uint32_t poolId,
                std::vector<CViewerShot>& shots, std::string& error);

// Where the water's outline, at its shape's default place, falls in the frame.
std::vector<uint8_t> waterMask(VX3D::CWaterShape& shape, const CViewerShot& shot);

// The pixels of a water surface in two frames of one size: mask gives where its outline falls.
struct CWaterPixels
{
	size_t Inside = 0;                                      // the mask's pixels
	VXMISC::CRGBA WaterMean = VXMISC::CRGBA(0, 0, 0, 255);  // their mean colour in the first frame
	VXMISC::CRGBA AroundMean = VXMISC::CRGBA(0, 0, 0, 255); // of the pixels in a band around the mask
	size_t MovedInside = 0, MovedOutside = 0;               // pixels that differ between the frames
	// The water's colour is not the ground's around it.
	bool waterShows() const;
};
CWaterPixels waterPixels(const VXMISC::CBitmap& first, const VXMISC::CBitmap& second, const std::vector<uint8_t>& mask);
// "(r, g, b)".
std::string colourText(VXMISC::CRGBA c);

} // namespace VXDEMO

#endif
