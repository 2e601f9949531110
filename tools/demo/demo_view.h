// The demo's pictures of exported models, drawn by the engine: the OpenGL driver from its module
// with an off-screen frame, a scene with its shape bank and camera, the models' shapes (placed
// by an instance group or at the origin), a skeleton they bind to and an animation played on it
// through an animation set and a play list, one directional light plus ambient, read back with
// getBuffer.
#ifndef VX_DEMO_VIEW_H
#define VX_DEMO_VIEW_H

#include <memory>
#include <string>
#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{
class CAnimationPlaylist;
class CAnimationSet;
class CChannelMixer;
class CInstanceGroup;
class CLandscapeUser;
class CPlayListManager;
class CSkeletonModel;
class CTransformShape;
} // namespace VX3D

namespace VXDEMO
{

// What one picture holds; file names are found through the search paths.
struct CModelFiles
{
	std::vector<std::string> Shapes; // at the origin
	std::string InstanceGroup;       // places its shapes by its records
	std::string Skeleton;            // the shapes at the origin bind to it as skins
	std::string Animation;           // played on the skeleton
};

class CDemoView
{
public:
	static constexpr VXMISC::CRGBA Background = VXMISC::CRGBA(128, 128, 128, 255);
	// The light's colours unless set otherwise.
	static constexpr VXMISC::CRGBA Ambient = VXMISC::CRGBA(70, 70, 70, 255);
	static constexpr VXMISC::CRGBA Diffuse = VXMISC::CRGBA(220, 220, 220, 255);

	CDemoView();
	~CDemoView();
	CDemoView(const CDemoView&) = delete;
	CDemoView& operator=(const CDemoView&) = delete;

	// The driver module from driverDir (or the library paths when empty) with a frame of the size;
	// false and the reason when it cannot be made.
	bool init(const std::string& driverDir, uint32_t width, uint32_t height, std::string& error);
	void release();
	// The name of the GL renderer the driver runs on.
	std::string renderer() const;

	// The model in place of the last one; false and the reason when a file does not load.
	bool load(const CModelFiles& files, std::string& error);
	void unload();
	// The animation's first time and length (0 without one).
	double animationBegin() const { return _Begin; }
	double animationLength() const { return _Length; }

	// The model's world box: its shapes' boxes where they stand, and its skeleton's bones at the
	// times given (a skin moves with them).
	VXMISC::CAABBox worldBox(const std::vector<double>& times);
	// The camera on the box (+Y up, or +Z for the host's scenes): the longest horizontal extent
	// across the frame, seen from above at the elevation, the whole box in view; the light from
	// behind the camera, above and to its left.
	void frame(const VXMISC::CAABBox& box, bool zUp = false, float elevation = 0.35f);

	// A landscape beside the model: its tile bank and far bank, the zones around a point of the
	// zone folder, its tiles loaded; false and the reason when it does not load.
	bool loadLandscape(const std::string& bank, const std::string& farBank, const std::string& zoneDir,
	                   const VXMISC::CVector& around, float radius, std::string& error);
	void unloadLandscape();
	// The light: its colours (the direction follows the camera).
	void setLight(VXMISC::CRGBA ambient, VXMISC::CRGBA diffuse);
	// Draws the model at an animation time and reads the frame back.
	bool draw(double time, VXMISC::CBitmap& picture);
	// Where a world point falls in the frame (pixels from the top left); false behind the camera.
	bool project(const VXMISC::CVector& p, float& x, float& y) const;

	// The instances drawn (for the tests' material changes).
	const std::vector<VX3D::CTransformShape*>& instances() const { return _Instances; }
	VX3D::CSkeletonModel* skeleton() const { return _Skeleton; }

private:
	bool _Ready = false;
	bool _SavedNonPowerOfTwo = false;
	uint32_t _Width = 0, _Height = 0;
	std::vector<VX3D::CTransformShape*> _Instances;
	size_t _Own = 0; // instances of the shapes at the origin, first in _Instances
	VXMISC::CMatrix _Camera;
	std::unique_ptr<VX3D::CInstanceGroup> _Group;
	std::unique_ptr<VX3D::CLandscapeUser> _Landscape;
	VX3D::CSkeletonModel* _Skeleton = nullptr;
	std::unique_ptr<VX3D::CAnimationSet> _AnimationSet;
	std::unique_ptr<VX3D::CPlayListManager> _PlayLists;
	VX3D::CChannelMixer* _Mixer = nullptr;         // owned by the play-list manager's deleteAll
	VX3D::CAnimationPlaylist* _PlayList = nullptr; // likewise
	double _Begin = 0, _Length = 0;
	float _Fov = 0.9f;
};

// Pictures two to a row in reading order, each halved (an odd last row or column of pixels
// dropped) into a cell of the first one's size: one of another size is cut at the cell's edges, or
// leaves the rest of it blank.
VXMISC::CBitmap contactSheet(const std::vector<VXMISC::CBitmap>& pictures);
// Writes a picture as PNG through the engine's writer (a temporary file, then the name).
bool writePNG(VXMISC::CBitmap& picture, const std::string& path);

} // namespace VXDEMO

#endif
