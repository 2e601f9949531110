// The demo's pictures through the viewer library: the exported files opened in the viewer,
// headless, its frame read back through the library's test hook; and the check of that frame
// against the mesh's own triangles, projected with the camera the viewer drew with.
#ifndef VX_DEMO_VIEWER_H
#define VX_DEMO_VIEWER_H

#include <functional>
#include <string>
#include <vector>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

class IModelInspector;
struct VxWindowTag;
namespace VX3D
{
struct CCameraDesc;
}
namespace VXMISC
{
class IVyxContext;
}

namespace VXDEMO
{

// One frame of the viewer and the camera it drew with.
struct CViewerShot
{
	VXMISC::CBitmap Picture;
	VXMISC::CMatrix View;       // the driver's view matrix (+Y forward, +Z up)
	VXMISC::CMatrix Projection; // its projection, to clip space
	uint32_t Frames = 0;        // its number among the frames the loop drew, from 1
};

// Copies the viewer library into folder with a model_inspector.cfg beside it (the folder and
// config lines), loads it, opens the shapes bound to the skeleton (empty: none) through its
// interface, resets the camera and runs its loop headless on the drivers of driverDir; the
// test hook keeps a frame, then Escape ends the loop. With a camera, the frame is seen through
// it: added as a scene camera through the interface and chosen by its command. False and the
// reason when it fails.
bool shootInViewer(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                   const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                   VXMISC::CRGBA background, CViewerShot& shot, std::string& error,
                   const VX3D::CCameraDesc* camera = nullptr);

// The logs each viewer library loaded from then on writes into, through its library entry, in
// place of a log.log of its own in the working folder (null: its own). The library stays loaded
// for the process, so these must too.
void setViewerLogs(VXMISC::IVyxContext* logs);

// The viewer's animation window's frames a second, as it opens.
inline constexpr double ViewerFrameRate = 30;

// The session of shootInViewer, its rest frame kept; then the animation added and played through
// the animation windows and the animation window's current frame set to frame: that frame kept.
bool shootPlayedInViewer(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                         const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                         const std::string& animation, int frame, VXMISC::CRGBA background, CViewerShot& rest,
                         CViewerShot& played, std::string& error, const VX3D::CCameraDesc* camera = nullptr);

class CDemoView;

// A frame of a skinned model's animation as the engine poses it: its bones where they stand at
// that frame, and of those that left their bind pose the places at both.
struct CPlayedPose
{
	std::string Animation;
	int Frame = 0;
	std::vector<VXMISC::CVector> Bones, Moving;
};
// The view's skeleton posed at that frame of its animation (at the viewer's frame rate), against
// its bind pose.
CPlayedPose playedPose(CDemoView& view, const std::string& animation, int frame);

// The pixels of a played frame that differ from the rest frame, and of them those outside the
// rectangle where the moving points project, grown by the margin (the skin around its bones).
void playedDifference(const CViewerShot& rest, const CViewerShot& played, const std::vector<VXMISC::CVector>& moving,
                      float margin, size_t& differ, size_t& away);

// A camera in front of the points (the host's front: their -Y side, a little above), looking at
// the centre of their box from far enough to hold all of it.
VX3D::CCameraDesc frontCamera(const std::vector<VXMISC::CVector>& points);

// A step of a viewer session, run once the frame AtFrame (from 1) is drawn: first that frame kept
// when asked, then Do, which drives the viewer through its interface and its windows (view: its
// 3D view). A step that fails names why and ends the session.
struct CViewerStep
{
	uint32_t AtFrame = 1;
	bool Keep = false;
	std::function<bool(IModelInspector& viewer, VxWindowTag* view, std::string& error)> Do;
};

// The session shootInViewer runs, with steps: the frames kept in step order. The loop ends a few
// frames after the last step. The message boxes the viewer shows go into boxes (their texts).
bool runInViewer(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                 const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                 VXMISC::CRGBA background, const std::vector<CViewerStep>& steps, std::vector<CViewerShot>& shots,
                 std::vector<std::string>& boxes, std::string& error);

// What a user does in the viewer's windows, for the steps. Each is false with the reason when the
// window or its control is not there or says no.
// The frame's menu command (a tool window's show command toggles it).
bool viewerCommand(VxWindowTag* view, unsigned command, std::string& error);
// The tool window of that dialog template, shown by its command when it is not shown.
VxWindowTag* viewerToolWindow(VxWindowTag* view, int templateId, unsigned command, std::string& error);
// The animation window's current frame typed in.
bool setViewerFrame(VxWindowTag* view, int frame, std::string& error);
// The animation file added to the selected instance's set in the animation set window, and put
// on its play list.
bool playAnimationInViewer(VxWindowTag* view, const std::string& animation, std::string& error);
// The vegetable window's "show landscape": the test landscape of the viewer's configuration.
bool showViewerLandscape(VxWindowTag* view, std::string& error);

// The water pool editor's Add pool (its prompt answered with the id and name), then its Save
// into that .wpf file.
bool addWaterPoolInViewer(VxWindowTag* view, uint32_t id, const std::string& name, const std::string& wpf,
                          std::string& error);

// Where the skinned character stands on the demo's landscape, its feet on the ground: the flat
// middle of the Stelvane utility's zone, on the middle of its grid's first cell of 160 units.
inline const VXMISC::CVector CharacterSpot(80.f, 80.f, 0.f);

// The skinned character on the landscape, in the viewer: its shapes and skeleton opened through the
// interface, its animation added and played through the animation windows, the test landscape
// of the configuration's veget_ keys built through the vegetable window, a scene camera added
// through the interface and chosen by its command; a frame kept at each of the two animation
// frames. With a bank name, a water pool (7, "demo_pool") is then added in the water pool editor
// and the bank saved there. Last, the model's entries removed and the camera added again, a frame
// of the bare landscape through it is kept.
struct CSkinOnLand
{
	static constexpr VXMISC::CRGBA Background = VXMISC::CRGBA(0, 0, 160, 255);
	std::vector<std::string> Shapes; // in one folder, bound to the skeleton
	std::string Skeleton, Animation;
	// Where demo.bank and demo.farbank are, the bank's tiles beside them; where 1_AA.zone is.
	std::string LandFolder, ZoneFolder;
	std::string WaterPoolBank;
	// Standing, then bent over on one foot.
	int Frames[2] = {0, 21};
	// The camera's place and target, from the character's spot.
	VXMISC::CVector Eye = VXMISC::CVector(-1.6f, -3.4f, 3.f), Target = VXMISC::CVector(0.4f, 1.f, 0.5f);
};
// The shots: the two animation frames, then the bare landscape.
bool shootSkinOnLandscape(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                          const CSkinOnLand& session, std::vector<CViewerShot>& shots, std::string& error);

// Where a model shows in a frame: the pixels that differ from the same view without it.
struct CFigure
{
	std::vector<uint8_t> Mask; // 1 where it shows, rows from the top
	size_t Pixels = 0;
	int Left = 0, Top = 0, Right = -1, Bottom = -1; // the rectangle of its pixels, inclusive
	// Off the frame's edges by that many pixels.
	bool inside(uint32_t width, uint32_t height, int margin) const
	{
		return Pixels && Left >= margin && Top >= margin && Right < int(width) - margin &&
		       Bottom < int(height) - margin;
	}
};
CFigure figureAgainst(const VXMISC::CBitmap& frame, const VXMISC::CBitmap& without);

// The pixels of an RGBA picture whose colour is more than tolerance (summed over red, green and
// blue) from background: its width x height pixels only, not the rows and columns its storage adds
// up to multiples of 4, whose bytes a read-back frame leaves undefined.
size_t offBackground(const VXMISC::CBitmap& picture, VXMISC::CRGBA background, int tolerance = 12);

// A particle system's .ps opened in the viewer as a shape on a dark background, its camera reset:
// a frame kept early, another some 0.6 s later.
inline constexpr VXMISC::CRGBA ParticleBackground = VXMISC::CRGBA(20, 24, 32, 255);
bool shootParticleSystem(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                         const std::string& ps, std::vector<CViewerShot>& shots, std::string& error);

// The picture of the viewer's windows on screen, and what the demo staged for it.
struct CViewerWindowsShot
{
	VXMISC::CBitmap Picture;
	// The editor's playback window when the picture was taken: "Num particles : n / max" and
	// "System date : t s" of the system it plays.
	std::string Particles, SystemDate;
	// The captions of the windows an earlier session left shown, hidden by the demo.
	std::vector<std::string> Hidden;
};

// With an X server: the viewer with its windows on screen, the particle editor shown by its
// command and the workspace loaded through its menu; the demo hides the other windows, places the
// editor beside the main window with its playback window under it and presses Start there, so
// that the view shows the editor's own copy of the system playing. The camera is framed by Reset
// camera on the system's .ps opened as a shape, which is then removed. The picture of the screen
// where the viewer's windows are is checked as a user looks at it (the main window's menu bar
// under no other window, the editor's tree showing the workspace and its system, its panel
// counting particles, the view showing them). False and the reason without a display or when it
// fails.
bool shootViewerWindows(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                        const std::string& ps, const std::string& workspace, CViewerWindowsShot& shot,
                        std::string& error);

// The viewer's File Open with its file dialog answered by path (an .ig opens as an instance
// group and resets the camera).
bool openInViewer(VxWindowTag* view, const std::string& path, std::string& error);

// An instance group's .ig opened in the viewer through its File Open, its shapes and their
// lightmaps found beside it: a frame kept.
bool shootInstanceGroup(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                        const std::string& ig, std::vector<CViewerShot>& shots, std::string& error);

// The triangles of a mesh or MRM mesh file (its finest level), where an instance of it stands
// (a rigid shape by its default transform, a skin in its bind pose).
bool shapeTriangles(const std::string& shapeFile, std::vector<VXMISC::CVector>& vertices,
                    std::vector<uint32_t>& triangles);

// Where a point falls in the shot's frame, in pixels from its top left corner; false when it is
// behind the eye.
bool projectInShot(const CViewerShot& shot, const VXMISC::CVector& point, float& x, float& y);

// Whether the box of the points projects wholly inside the shot's frame (each of its corners in
// front of the eye and within the frame, give or take half a pixel).
bool boxInShot(const CViewerShot& shot, const std::vector<VXMISC::CVector>& points);

// Where the triangles fall in a frame of width x height: 1 for covered pixels (centres inside);
// one-sided, only the triangles that face the camera.
std::vector<uint8_t> silhouette(const std::vector<VXMISC::CVector>& vertices, const std::vector<uint32_t>& triangles,
                                const VXMISC::CMatrix& view, const VXMISC::CMatrix& projection, uint32_t width,
                                uint32_t height, bool twoSided = true);

// The frame's pixels that differ from the background against the expected silhouette, outside a
// band of one pixel around its edges.
struct CSilhouetteMatch
{
	uint32_t Compared = 0; // pixels outside the band
	uint32_t Covered = 0;  // of them, inside the silhouette
	uint32_t Disagree = 0; // of them, drawn where not expected or not drawn where expected
};
CSilhouetteMatch compareSilhouette(const VXMISC::CBitmap& picture, VXMISC::CRGBA background,
                                   const std::vector<uint8_t>& expected);

} // namespace VXDEMO

#endif
