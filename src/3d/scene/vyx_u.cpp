/*
 * Sets up and tears down one driver, scene, camera and event server held in static members, and
 * wraps the buffer calls. init() builds the driver first, since the scene and the event server are
 * both given objects that come from it, and release() takes the parts down in the reverse order. A
 * set-up that fails part way returns false and keeps what it had made, so release() tests the
 * pointers before it frees them. clearBuffers(), swapBuffers() and screenshot() need a successful
 * init().
 */
#include "vyx/3d/vyx_u.h"

#include "vyx/3d/camera.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/vertex_stream_manager.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
// The platform's virtual key of F12.
constexpr uint KeyScreenshot = 123;
// What the texture size flag was before initDriver set it from the driver, for releaseDriver.
bool AnySizeBeforeDriver = false;
// True while AnySizeBeforeDriver holds a saved value, so that a second initDriver() does not save
// the first driver's setting over it.
bool AnySizeSet = false;
} // namespace

constinit IDriver* CVYXU::Driver = nullptr;
constinit CShapeBank* CVYXU::ShapeBank = nullptr;
constinit CVertexStreamManager* CVYXU::MeshSkinManager = nullptr;
constinit CScene* CVYXU::Scene = nullptr;
CRefPtr<CCamera> CVYXU::Camera;
CEventServer CVYXU::EventServer;
CEventListenerAsync CVYXU::AsyncListener;

bool CVYXU::init(uint width, uint height, CViewport viewport, uint bpp, bool windowed, vxWindow systemWindow,
                 bool offscreen, bool direct3d)
{
	registerSerial3d();
	if (!initDriver(width, height, bpp, windowed, systemWindow, offscreen, direct3d))
		return false;
	initScene(viewport);
	initEventServer();
	return true;
}

bool CVYXU::initDriver(uint width, uint height, uint bpp, bool windowed, vxWindow systemWindow, bool offscreen,
                       bool direct3d)
{
	ShapeBank = new CShapeBank;
	Driver = nullptr;
	// A failed load throws; there is no fallback from one library to the other.
	if (direct3d)
		Driver = CDRU::createD3DDriver();
	if (!Driver)
		Driver = CDRU::createGlDriver();
	if (!Driver)
	{
		vxwarning("CVYXU::initDriver: no driver found");
		return false;
	}
	if (!Driver->init(0, nullptr))
	{
		vxwarning("CVYXU::initDriver: init() failed");
		return false;
	}
	const CDisplayMode mode(uint16(width), uint16(height), uint8(bpp), windowed, offscreen, 0, -1);
	if (!Driver->setDisplay(systemWindow, mode, true, true))
	{
		vxwarning("CVYXU::initDriver: setDisplay() failed");
		return false;
	}
	if (!Driver->activate())
	{
		vxwarning("CVYXU::initDriver: activate() failed");
		return false;
	}
	MeshSkinManager = new CVertexStreamManager;
	// Textures of any size when the driver takes them; the flag read by the texture loads of the
	// library this code is built into.
	if (!AnySizeSet)
		AnySizeBeforeDriver = CTextureFile::SupportNonPowerOfTwoTextures;
	AnySizeSet = true;
	CTextureFile::SupportNonPowerOfTwoTextures = Driver->supportNonPowerOfTwoTextures();
	return true;
}

void CVYXU::initScene(CViewport viewport)
{
	// Model classes are registered before createModel() below asks for the camera by its class id.
	CScene::registerBasics();
	if (!Scene)
		Scene = new CScene(false);
	// Runs for a scene kept from an earlier init() too, as releaseScene() releases the scene but
	// does not delete it.
	Scene->initDefaultRoots();
	Scene->setDriver(Driver);
	Scene->setViewport(viewport);
	Scene->initQuadGridClipManager();

	Camera = static_cast<CCamera*>(Scene->createModel(CameraClassId));
	Scene->setCam(Camera);
	CFrustum frustum;
	frustum.init(0.26f, 0.2f, 0.15f, 1000.f, true);
	Camera->setFrustum(frustum);

	Scene->setShapeBank(ShapeBank);
	Scene->getRenderTrav().setMeshSkinManager(MeshSkinManager);
}

void CVYXU::initEventServer()
{
	AsyncListener.reset();
	EventServer.addEmitter(Driver->getEventEmitter());
	AsyncListener.addToServer(EventServer);
}

void CVYXU::release()
{
	// The event server lets go of the driver's emitter, and the scene of the driver, before
	// releaseDriver() deletes it.
	releaseEventServer();
	releaseScene();
	releaseDriver();
}

void CVYXU::releaseEventServer()
{
	AsyncListener.removeFromServer(EventServer);
	if (Driver)
		EventServer.removeEmitter(Driver->getEventEmitter());
}

void CVYXU::releaseScene()
{
	// The static reference is dropped first, before the scene that made the camera is released.
	Camera = nullptr;
	// A set-up that stopped before the scene existed has none to empty.
	if (!Scene)
		return;
	Scene->setDriver(nullptr);
	Scene->release();
}

void CVYXU::releaseDriver()
{
	if (MeshSkinManager)
	{
		delete MeshSkinManager;
		MeshSkinManager = nullptr;
	}
	if (Driver)
	{
		Driver->release();
		delete Driver;
		Driver = nullptr;
	}
	if (ShapeBank)
	{
		delete ShapeBank;
		ShapeBank = nullptr;
	}
	// Without a saved value the flag is left alone, so a second release() changes nothing here.
	if (AnySizeSet)
		CTextureFile::SupportNonPowerOfTwoTextures = AnySizeBeforeDriver;
	AnySizeSet = false;
}

void CVYXU::clearBuffers(CRGBA col)
{
	Driver->clearRGBABuffer(col);
	Driver->clearZBuffer(1.0f);
}

void CVYXU::swapBuffers()
{
	Driver->swapBuffers();
}

void CVYXU::screenshot()
{
	// Does nothing until F12 is reported as pushed, so it can be called at each frame.
	if (!AsyncListener.isKeyPushed(KeyScreenshot, true))
		return;
	CBitmap bitmap;
	Driver->getBuffer(bitmap);
	const std::string filename = CFile::makeUniqueFilename("screenshot.tga");
	COFile f;
	// The empty name is tested first, so that open() is not tried with it.
	if (filename.empty() || !f.open(filename))
	{
		vxwarning("CVYXU::screenshot: can't open a file for the screenshot");
		return;
	}
	bitmap.writeTGA(f, 24, false);
	f.close();
	vxinfo("Screenshot '%s' saved", filename.c_str());
}

} // namespace VX3D
