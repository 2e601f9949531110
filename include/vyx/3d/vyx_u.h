// Quick start of a tool: a driver from its library, a scene with one camera, and an input event
// server on the driver's window, kept in process-wide members that the caller uses directly.
#ifndef VX3D_VYX_U_H
#define VX3D_VYX_U_H

#include "vyx/3d/driver.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/event_server.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CCamera;
class CScene;
class CShapeBank;
class CVertexStreamManager;

class CVYXU
{
public:
	// False, with a warning, when the driver cannot be set up; loading failures throw EDru.
	static bool init(uint width, uint height, CViewport viewport, uint bpp, bool windowed, vxWindow systemWindow,
	                 bool offscreen, bool direct3d);
	static bool initDriver(uint width, uint height, uint bpp, bool windowed, vxWindow systemWindow, bool offscreen,
	                       bool direct3d);
	static void initScene(CViewport viewport);
	static void initEventServer();

	static void release();
	static void releaseEventServer();
	static void releaseScene();
	static void releaseDriver();

	static void clearBuffers(VXMISC::CRGBA col);
	static void swapBuffers();
	// Writes "screenshotNNN.tga" when F12 was pushed since the last call.
	static void screenshot();

	static constinit IDriver* Driver;
	static constinit CShapeBank* ShapeBank;
	static constinit CVertexStreamManager* MeshSkinManager;
	// Made by the first initScene and kept for the life of the process.
	static constinit CScene* Scene;
	static VXMISC::CRefPtr<CCamera> Camera;
	static VXMISC::CEventServer EventServer;
	static VXMISC::CEventListenerAsync AsyncListener;
};

} // namespace VX3D

#endif
