// The paint window's frame: keys, camera, rendering and the interface overlay, the overlay's
// built-in icons, and the paint window itself with its event listener.
#ifndef VX_PAINT_H
#define VX_PAINT_H

#include <functional>
#include <string>
#include <vector>

#include "paint_color.h"
#include "paint_fill.h"
#include "paint_mod.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{
class CCamera;
class CEvent3dMouseListener;
class CLandscapeModel;
class CScene;
class CZone;
class IDriver;
} // namespace VX3D
namespace VXKEST
{
class CKestConfig;
}

// What the overlay draws with, in window fractions from the bottom left: the driver's immediate
// drawing over the full window unless another is set (tests record it).
class IPaintOverlay
{
public:
	virtual ~IPaintOverlay() = default;
	virtual void drawBitmap(float x, float y, float width, float height, VX3D::ITexture& texture, VX3D::IDriver& driver,
	                        bool blend) = 0;
	// Corner colours (left, bottom), (right, bottom), (right, top), (left, top).
	virtual void drawQuad(float x0, float y0, float x1, float y1, VXMISC::CRGBA c0, VXMISC::CRGBA c1, VXMISC::CRGBA c2,
	                      VXMISC::CRGBA c3, VX3D::IDriver& driver) = 0;
};
// Null puts back the driver's drawing.
void setPaintOverlay(IPaintOverlay* overlay);

// One frame of the paint window.
void mainproc(VX3D::CScene& scene, VXMISC::CEventListenerAsync& keys, VX3D::CEvent3dMouseListener& cameraController,
              VX3D::CLandscapeModel& landscapeModel, VX3D::IDriver& driver, EPM_PaintThreadData& pData,
              CPaintColor& paintColor);
// The refreshes that ToggleArrows and AutomaticLighting ask of the landscape and the pass's zones.
void refreshArrows(VX3D::CLandscape& landscape, int zoneCount);
void refreshAutomaticLighting(VX3D::CLandscape& landscape, int zoneCount);
// The palette while Select is held (mode 1), else the status icons.
void drawInterface(int paintMode, int paintSubMode, VX3D::IDriver& driver, const CPaintColor& paintColor);
// A colour on the right half, the falloff of its brush on the left.
void drawColorSwatch(float x0, float y0, float x1, float y1, VXMISC::CRGBA colour, float opacity, float hardness,
                     VX3D::IDriver& driver);
// The camera clock starts again at the next frame that moves the camera.
void resetPaintCameraClock();

// The overlay's icon as a 32-bit uncompressed bottom-up TGA file.
std::vector<VXMISC::uint8> paintIconImage(int icon);

VXMISC::CRGBA toCRGBA(COLORREF c);
COLORREF toCOLORREF(VXMISC::CRGBA c);
VXMISC::CVector toCVector(const Point3& p);

// The paint window kept between passes taken down (the paint mode ends, the modifier closes).
void releasePaintWindow();

// The plug-in's own file: the test's choice when set, else the module's, else the library the
// code was loaded from.
extern std::string PaintModuleFileForTests;
std::string paintModuleFile();
// A file in the plug-in's directory (keys.cfg, stelvane.cfg); empty when the plug-in's file is unknown.
std::string besidePaintPlugin(const char* name);
// The user's own file of that name (VXWIN::userOrInstalledConfig), else the one beside the plug-in;
// a file of the user's passed over is told as a warning.
std::string paintConfigFile(const char* name);
// stelvane.cfg (paintConfigFile); false (logged) when it is missing or cannot be read.
bool loadKestConfigFile(VXKEST::CKestConfig& config, Interface* ip);
// Run at the start of every frame of the paint window's loop with the frame's number (tests script
// their events there).
extern std::function<void(int frame)> PaintFrameHook;

// The paint window's mouse and keys: painting, picking, fills, palette clicks, undo and redo.
class MouseListener : public VXMISC::IEventListener
{
public:
	MouseListener(Interface* ip, VX3D::CCamera* camera, const VX3D::CViewport& viewport, PaintPatchMod* modifier,
	              EPM_PaintMouseProc* eproc, VX3D::CLandscape* landscape, VXMISC::CEventListenerAsync* keys,
	              VX3D::CEvent3dMouseListener* cameraController, EPM_PaintMeshList* meshes, TimeValue time);

	void process(const VXMISC::CInputEvent& event) override;
	void pick(int mesh, int tile, const VXMISC::CVector& hit, int subMode);
	int getState(int mesh, int tile, const VXMISC::CVector& hit, const EPM_PaintMeshList& meshes);

	void addToServer(VXMISC::CEventServer& server);
	void removeFromServer(VXMISC::CEventServer& server);

	Interface* ip;
	VX3D::CCamera* camera;
	VX3D::CViewport viewport;
	PaintPatchMod* modifier;
	EPM_PaintMouseProc* eproc;
	VX3D::CLandscape* landscape;
	VXMISC::CEventListenerAsync* keys;
	VX3D::CEvent3dMouseListener* cameraController;
	CFillPatch fill;
	EPM_PaintMeshList* meshes;
	TimeValue time;
	bool Active = true;
	CPaintColor colour;

	bool StrokeActive = false;
	int LastTile = -1, LastMesh = -1;
	VXMISC::CVector LastHit{0, 0, 0};

private:
	// The nearest tile under the window point.
	bool pickAt(float x, float y, int& tile, int& mesh, VXMISC::CVector& hit, VXMISC::CVector& normal);
	// Tile or displacement painting at a tile, outside an unselected patch of a patch-level mesh.
	void paintTiles(int tile, int mesh, bool first);
};

#endif
