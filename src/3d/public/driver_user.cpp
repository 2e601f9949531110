/*
 * Implements the public driver interface on top of an engine IDriver, which the constructor
 * creates and the destructor deletes. Immediate drawing has no effect until setDisplay() succeeds
 * and sets _DisplayOpen. Viewport, scissor, frustum, view and model matrix are stored in
 * _CurrentContext; their setters change that copy and then send the whole context to the driver.
 * Draw calls copy corners into reusable vertex buffers and render them with the caller's material
 * or one of three internal ones. Scenes, texts and textures are kept in sets that release()
 * empties before it lets the engine driver go.
 */
#include "vyx/3d/driver_user.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "vyx/3d/event_mouse_listener.h"
#include "vyx/3d/hls_texture_bank.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/water_env_map_user.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/window_event_emitter.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// The fifth argument has no counterpart in CScreenMode, so it is fixed to false here and dropped
// by toScreenMode(). A mode converted there and back does not keep it.
CDisplayMode toDisplayMode(const CScreenMode& mode)
{
	return CDisplayMode(mode.Width, mode.Height, mode.Depth, mode.Windowed, false, mode.Frequency, mode.AntiAlias);
}

CScreenMode toScreenMode(const CDisplayMode& mode)
{
	return CScreenMode(mode.Width, mode.Height, mode.Depth, mode.Windowed, mode.Frequency, mode.AntiAlias);
}

// Unwraps a public texture by a checked cast. A texture of another implementation gives null, not
// a wrong pointer, so callers must expect null; setRenderTargetTexture() takes null as the frame
// buffer.
ITexture* engineTexture(UTexture& texture)
{
	CTextureUser* user = dynamic_cast<CTextureUser*>(&texture);
	return user ? user->getITexture() : nullptr;
}

// Shared by all drivers in the process. exchange() returns false to one caller only, so the
// registration block in the constructor is entered once, even with two drivers under construction
// at the same time.
std::atomic<bool> BasicsRegistered{false};

// The driver's unit timers, built with the module.
VXMISC::CHTimer UIDriverTimer("VX3D_UI_Driver");
// A CHTimerScope takes the address of its timer, so the timers live at namespace level, where they
// outlast the calls they measure.
VXMISC::CHTimer ClearBufferTimer("VX3D_Render_DriverClearBuffer");
VXMISC::CHTimer SwapBufferTimer("VX3D_Render_DriverSwapBuffer");
VXMISC::CHTimer TextureDriverTimer("VX3D_Texture_Driver");
VXMISC::CHTimer LoadAnimationSetTimer("VX3D_Load_AnimationSet");

// The scope of every operation that names no other.
struct CUIScope : VXMISC::CHTimerScope
{
	// The scope measures until the enclosing block ends, so it must be a named local at the top of
	// a method; an unnamed temporary would end at once.
	CUIScope() : CHTimerScope(&UIDriverTimer) {}
};

} // namespace

// Handles.

bool UMaterial::isSupportedByDriver(UDriver& drv, bool forceBaseCaps) const
{
	// The cast is unchecked: drv has to be a CDriverUser, which is what both createDriver()
	// functions make. Without an engine driver the answer is false and the material is not asked.
	IDriver* driver = static_cast<CDriverUser&>(drv).getDriver();
	return driver && _Object->isSupportedByDriver(*driver, forceBaseCaps);
}

void UMaterial::setTexture(uint stage, UTexture* texture)
{
	// A null texture and one of another implementation both leave user null, so either of them
	// sets the stage to no texture. The stage number is cut to 8 bits and has to stay within 0 to
	// 255.
	CTextureUser* user = dynamic_cast<CTextureUser*>(texture);
	_Object->setTexture(uint8(stage), user ? user->getITexture() : nullptr);
}

// Shape bank.

bool CShapeBankUser::removeShapeCache(const std::string& cacheName)
{
	// The cache called default cannot be removed through this interface. That name and an unknown
	// one both give false and leave the bank as it was.
	if (cacheName == "default" || !_ShapeBank.isShapeCache(cacheName))
		return false;
	_ShapeBank.removeShapeCache(cacheName);
	return true;
}

void CShapeBankUser::preloadList(const std::string& cacheName, const std::vector<std::string>& files,
                                 const std::string& wildCard, IProgressCallback* progress, bool flushTextures)
{
	// Both preloaders end up here. An empty list returns before the engine bank is called, so the
	// progress callback is not used and no texture flush is asked for.
	if (files.empty())
		return;
	IDriver* driver = _DriverUser ? _DriverUser->getDriver() : nullptr;
	_ShapeBank.preloadShapes(cacheName, files, wildCard, progress, flushTextures, driver);
}

void CShapeBankUser::preLoadShapesFromDirectory(const std::string& cacheName, const std::string& path,
                                                const std::string& wildCard, bool recurse, IProgressCallback* progress,
                                                bool flushTextures)
{
	std::vector<std::string> files;
	// The list is not filtered here: wildCard travels on through preloadList() and is applied by
	// the engine bank.
	CPath::listPathContent(path, recurse, false, true, files);
	preloadList(cacheName, files, wildCard, progress, flushTextures);
}

void CShapeBankUser::preLoadShapesFromBNP(const std::string& cacheName, const std::string& bigFileName,
                                          const std::string& wildCard, IProgressCallback* progress, bool flushTextures)
{
	// Differs from the directory version only in where the names come from, here the entries of a
	// big file. Both share preloadList(), so a change there affects the two of them.
	std::vector<std::string> files;
	CBigFile::getInstance().listEntries(bigFileName, files);
	preloadList(cacheName, files, wildCard, progress, flushTextures);
}

UShape CShapeBankUser::getShape(const std::string& shapeName)
{
	return UShape(_ShapeBank.getShape(shapeName));
}

// Driver.

UDriver* UDriver::createDriver(uintptr_t windowIcon, bool direct3d, emptyProc exitFunc)
{
	// This overload can ask for Direct3D or OpenGL only; OpenGLES needs the one that takes a
	// TDriverType.
	return new CDriverUser(windowIcon, direct3d ? Direct3D : OpenGL, exitFunc);
}

UDriver* UDriver::createDriver(uintptr_t windowIcon, TDriverType driverType, emptyProc exitFunc)
{
	return new CDriverUser(windowIcon, driverType, exitFunc);
}

UDriver::UDriver() = default;

// As the base class destructor this runs after ~CDriverUser(), when the engine driver is already
// deleted. The water pool manager and the landscape's index array are global, so they are reset
// for the whole process. A locked array is left alone, because someone still holds access to its
// memory.
UDriver::~UDriver()
{
	CWaterPoolManager::getInstance().reset();
	CIndexBuffer& passes = CLandscapeGlobals::passTriArray();
	if (!passes.isLocked())
		passes.deleteAllIndexes();
}

CDriverUser::CDriverUser(uintptr_t windowIcon, TDriverType driverType, emptyProc exitFunc)
{
	// systemMessageBox() converts between the public and the engine enums by plain casts, which
	// needs the same values in the same order on both sides. Equal counts catch a value added to
	// one side only; they do not catch a changed order.
	static_assert((uint)IDriver::idCount == (uint)UDriver::idCount);
	static_assert((uint)IDriver::typeCount == (uint)UDriver::typeCount);
	static_assert((uint)IDriver::iconCount == (uint)UDriver::iconCount);

	if (!BasicsRegistered.exchange(true))
	{
		registerSerial3d();
		CScene::registerBasics();
	}

	switch (driverType)
	{
		case Direct3D:
			_Driver = CDRU::createD3DDriver();
			break;
		case OpenGL:
			_Driver = CDRU::createGlDriver();
			break;
		case OpenGLES:
			_Driver = CDRU::createGlEsDriver();
			break;
		default:
			// No driver to initialise: refused before anything is made.
			throw EDru(toString("Unknown driver type %d", int(driverType)));
	}
	vxassert(_Driver);
	_Driver->init(windowIcon, exitFunc);

	// Four vertices are enough for one line, triangle or quad, so a single buffer for each vertex
	// layout serves all the one-shape draws. The three list buffers further down start with 0
	// vertices and are resized by drawQuadList() and drawTriangles().
	setupVertexBuffer(_VBFlat, CVertexBuffer::PositionFlag, 4, "CDriverUser::_VBFlat");
	setupVertexBuffer(_VBColor, CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag, 4,
	                  "CDriverUser::_VBColor");
	setupVertexBuffer(_VBUv, CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag, 4, "CDriverUser::_VBUv");
	setupVertexBuffer(_VBColorUv,
	                  CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::PrimaryColorFlag, 4,
	                  "CDriverUser::_VBColorUv");
	setupVertexBuffer(_VBQuadsColUv,
	                  CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::PrimaryColorFlag, 0,
	                  "CDriverUser::_VBQuadsColUv");
	// This layout needs TexCoord1, because drawQuadList() asks the buffer for the offset of that
	// component when hasSecond is true.
	setupVertexBuffer(_VBQuadsColUv2,
	                  CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag |
	                      CVertexBuffer::PrimaryColorFlag,
	                  0, "CDriverUser::_VBQuadsColUv2");
	setupVertexBuffer(_VBTrisColUv,
	                  CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::PrimaryColorFlag, 0,
	                  "CDriverUser::_VBTrisColUv");

	_PBLine.setFormat(CIndexBuffer::Indices16);
	_PBLine.setNumIndexes(2);
	_PBLine.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
	if (_PBLine.getName().empty())
		_PBLine.setName("CDriverUser::_PBLine");
	{
		// The indexes 0 and 1 are written once and name the first two vertices of whichever buffer
		// is active, so one index buffer serves all the line layouts. The block ends the accessor,
		// and the lock with it, before the buffer is used.
		CIndexBufferReadWrite iba;
		_PBLine.lock(iba);
		iba.setLine(0, 0, 1);
	}
	_PBTri.setFormat(CIndexBuffer::Indices16);
	_PBTri.setNumIndexes(3);
	_PBTri.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
	if (_PBTri.getName().empty())
		_PBTri.setName("CDriverUser::_PBTri");
	{
		// As for the line, the lock ends with the block. The order 0, 1, 2 is the order in which
		// drawSingle() writes the corners.
		CIndexBufferReadWrite iba;
		_PBTri.lock(iba);
		iba.setTri(0, 0, 1, 2);
	}

	// The bank goes through this back pointer each time it preloads, to reach the engine driver.
	// Without it the preload would run with a null driver.
	_ShapeBank._DriverUser = this;
}

CDriverUser::~CDriverUser()
{
	// Does nothing if no display is open. The clears below then do the work themselves; after a
	// full release() they find the sets already empty.
	release();
	// Nothing that points to the driver outlives it, display opened or not.
	_Scenes.clear();
	_TextContexts.clear();
	_Textures.clear();
	// The handles refer to materials that are members of this object, not heap objects. Detaching
	// makes a handle forget its material without deleting it.
	_MatFlat.detach();
	_MatBitmap.detach();
	_MatStretch.detach();
	delete _Driver;
	_Driver = nullptr;
}

void CDriverUser::setupVertexBuffer(CVertexBuffer& vb, uint32 format, uint32 numVertices, const char* name)
{
	vb.setVertexFormat(format);
	vb.setNumVertices(numVertices);
	vb.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
	vb.setName(name);
}

// Display.

bool CDriverUser::isLost() const
{
	CUIScope scope;
	return _Driver->isLost();
}
void CDriverUser::forbidVertexPrograms()
{
	CUIScope scope;
	_Driver->forbidVertexPrograms();
}
void CDriverUser::forbidPixelPrograms()
{
	CUIScope scope;
	_Driver->forbidPixelPrograms();
}
void CDriverUser::forbidFastVertexMemory()
{
	CUIScope scope;
	_Driver->forbidFastVertexMemory();
}
void CDriverUser::forbidTextureShaders()
{
	CUIScope scope;
	_Driver->forbidTextureShaders();
}

bool CDriverUser::setDisplay(vxWindow wnd, const CScreenMode& mode, bool show, bool resizeable)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// On failure the method leaves before it touches any state, so _DisplayOpen keeps its value
	// and the event server gets no new emitter.
	if (!_Driver->setDisplay(wnd, toDisplayMode(mode), show, resizeable))
		return false;
	bool activated = _Driver->activate();
	vxassertmsg(activated, ("%s", "activate()"));
	_DisplayOpen = true;

	// The emitter and the listener are joined to EventServer here and taken off again in
	// release(). A change to one place needs the matching change in the other.
	AsyncListener.reset();
	EventServer.addEmitter(_Driver->getEventEmitter());
	AsyncListener.addToServer(EventServer);

	// Viewport and scissor are assigned straight to the context, which does not send them to the
	// driver. They come before the matrix mode so that the context is complete when it is next
	// restored.
	_CurrentContext.Viewport.initFullScreen();
	_CurrentContext.Scissor = CScissor(0, 0, 1, 1);
	setMatrixMode2D11();

	// The handles get their materials only now. The methods that draw with them test _DisplayOpen
	// first, so they do not use an unattached handle.
	_MatFlat.attach(&_MatFlatInternal);
	_MatBitmap.attach(&_MatBitmapInternal);
	_MatStretch.attach(&_MatStretchInternal);
	// Shapes drawn with these materials pass any depth test and leave no depth behind, so they are
	// ordered by draw order alone. Colour, blending and texture are set later by the draw calls.
	for (UMaterial* mat : {&_MatFlat, &_MatBitmap, &_MatStretch})
	{
		mat->initUnlit();
		mat->setZFunc(UMaterial::always);
		mat->setZWrite(false);
	}
	// Drawn from both sides, the quad of stretchRect() shows whatever its winding is on the
	// target.
	_MatStretch.setDoubleSided(true);

	// The flag is static: the display opened last decides it for every CTextureFile in the
	// process.
	CTextureFile::SupportNonPowerOfTwoTextures = _Driver->supportNonPowerOfTwoTextures();
	return true;
}

bool CDriverUser::setDisplay(const CScreenMode& mode, bool show, bool resizeable)
{
	return setDisplay(0, mode, show, resizeable);
}

bool CDriverUser::setMode(const CScreenMode& mode)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	return _Driver->setMode(toDisplayMode(mode));
}

bool CDriverUser::getModes(std::vector<CScreenMode>& modes)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// Cleared before the query, so a failed one cannot leave modes from an earlier call in the
	// list.
	modes.clear();
	std::vector<CDisplayMode> driverModes;
	bool result = _Driver->getModes(driverModes);
	for (const CDisplayMode& mode : driverModes)
		modes.push_back(toScreenMode(mode));
	return result;
}

bool CDriverUser::getCurrentScreenMode(CScreenMode& mode)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// The numeric fields are preset so that a driver which fills in nothing gives zeros and an
	// AntiAlias of -1. The caller's mode is overwritten even when the result is false, so the
	// result must be checked first.
	CDisplayMode current;
	current.Width = 0;
	current.Height = 0;
	current.Depth = 0;
	current.Frequency = 0;
	current.AntiAlias = -1;
	bool result = _Driver->getCurrentScreenMode(current);
	mode = toScreenMode(current);
	return result;
}

void CDriverUser::setWindowStyle(uint32 style)
{
	CUIScope scope;
	_Driver->setWindowStyle(style);
}
void CDriverUser::setWindowIcon(uint32 iconId)
{
	CUIScope scope;
	_Driver->setWindowIcon(iconId);
}
void CDriverUser::setWindowPos(sint32 x, sint32 y)
{
	CUIScope scope;
	_Driver->setWindowPos(x, y);
}
void CDriverUser::showWindow(bool show)
{
	CUIScope scope;
	_Driver->showWindow(show);
}
void CDriverUser::beginDialogMode()
{
	CUIScope scope;
	_Driver->beginDialogMode();
}
void CDriverUser::endDialogMode()
{
	CUIScope scope;
	_Driver->endDialogMode();
}

void CDriverUser::release()
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// Makes the method safe to repeat: after an explicit release() the call from the destructor
	// returns here.
	if (!_DisplayOpen)
		return;
	// The internal materials go back to their start state while the textures still exist, since
	// _MatBitmap keeps the texture of the last drawBitmap().
	_MatFlatInternal.initUnlit();
	_MatBitmapInternal.initUnlit();
	_MatStretchInternal.initUnlit();
	_Textures.clear();
	_TextContexts.clear();
	_Scenes.clear();
	// The emitter comes from the engine driver, so it has to leave the server before that driver
	// is released; otherwise the server would go on using it.
	AsyncListener.removeFromServer(EventServer);
	EventServer.removeEmitter(_Driver->getEventEmitter());
	_Driver->release();
	_DisplayOpen = false;
}

bool CDriverUser::activate()
{
	CUIScope scope;
	return _Driver->activate();
}
bool CDriverUser::isActive()
{
	CUIScope scope;
	return _Driver->isActive();
}
vxWindow CDriverUser::getDisplay()
{
	CUIScope scope;
	return _Driver->getDisplay();
}

void CDriverUser::clearRGBABuffer(CRGBA col)
{
	VXMISC::CHTimerScope timerScope(&ClearBufferTimer);
	_Driver->clearRGBABuffer(col);
}

void CDriverUser::clearZBuffer()
{
	VXMISC::CHTimerScope timerScope(&ClearBufferTimer);
	// 1 is the far end of the depth range, so whatever is drawn next lies in front of the cleared
	// value.
	_Driver->clearZBuffer(1.f);
}

void CDriverUser::clearBuffers(CRGBA col)
{
	// Calls the engine directly for all three buffers, so the clears are measured by one scope
	// instead of nested ones.
	VXMISC::CHTimerScope timerScope(&ClearBufferTimer);
	_Driver->clearRGBABuffer(col);
	_Driver->clearZBuffer(1.f);
	_Driver->clearStencilBuffer(0.f);
}

void CDriverUser::swapBuffers()
{
	VXMISC::CHTimerScope timerScope(&SwapBufferTimer);
	_Driver->swapBuffers();
}

void CDriverUser::beginFrameProfile()
{
	VXMISC::CHTimerScope scope(&SwapBufferTimer);
	_Driver->beginFrameProfile();
}
void CDriverUser::endFrameProfile()
{
	VXMISC::CHTimerScope scope(&SwapBufferTimer);
	_Driver->endFrameProfile();
}
void CDriverUser::setSwapInterval(uint32 interval)
{
	CUIScope scope;
	_Driver->setSwapInterval(interval);
}
uint32 CDriverUser::getSwapInterval()
{
	CUIScope scope;
	return _Driver->getSwapInterval();
}

// Fog, lights, culling and stencil settings live in the engine driver and not in _CurrentContext.
// restoreMatrixContext() therefore neither changes them nor brings them back; whoever changes one
// has to put it back.
bool CDriverUser::fogEnabled()
{
	CUIScope scope;
	return _Driver->isFogActive();
}
void CDriverUser::enableFog(bool enable)
{
	CUIScope scope;
	_Driver->enableFog(enable);
}
void CDriverUser::setupFog(float start, float end, CRGBA color)
{
	CUIScope scope;
	_Driver->setupFog(start, end, color);
}
void CDriverUser::setLight(uint8 num, const ULight& light)
{
	CUIScope scope;
	_Driver->setLight(num, light.getLight());
}
void CDriverUser::enableLight(uint8 num, bool enable)
{
	CUIScope scope;
	_Driver->enableLight(num, enable);
}
void CDriverUser::setAmbientColor(CRGBA color)
{
	CUIScope scope;
	_Driver->setAmbientColor(color);
}
void CDriverUser::setCullMode(uint32 mode)
{
	CUIScope scope;
	_Driver->setCullMode(mode);
}
uint32 CDriverUser::getCullMode() const
{
	CUIScope scope;
	return _Driver->getCullMode();
}
void CDriverUser::enableStencilTest(bool enable)
{
	CUIScope scope;
	_Driver->enableStencilTest(enable);
}
bool CDriverUser::isStencilTestEnabled() const
{
	CUIScope scope;
	return _Driver->isStencilTestEnabled();
}
void CDriverUser::stencilFunc(uint32 function, sint32 ref, uint32 mask)
{
	CUIScope scope;
	_Driver->stencilFunc(function, ref, mask);
}
void CDriverUser::stencilOp(uint32 fail, uint32 zfail, uint32 zpass)
{
	CUIScope scope;
	_Driver->stencilOp(fail, zfail, zpass);
}
void CDriverUser::stencilMask(uint32 mask)
{
	CUIScope scope;
	_Driver->stencilMask(mask);
}

// Objects.

UScene* CDriverUser::createScene(bool bSmallScene)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// The shape bank and the managers handed over below belong to this driver and are shared by
	// all its scenes. A scene must therefore be gone before they are, which is why release() and
	// the destructor clear _Scenes.
	CSceneUser* scene = new CSceneUser(this, bSmallScene);
	CScene& engine = scene->getScene();
	engine.setShapeBank(&_ShapeBank._ShapeBank);
	engine.getRenderTrav().setMeshSkinManager(&_MeshSkinManager);
	engine.getRenderTrav().setShadowMeshSkinManager(&_ShadowMeshSkinManager);
	engine.setAsyncTextureManager(&_AsyncTextureManager);
	engine.setLodCharacterManager(&_LodManager);
	return _Scenes.insert(scene);
}

// The deletes only compare the pointer with the set's: a stale or foreign one is never read.
void CDriverUser::deleteScene(UScene* scene)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_Scenes.erase(static_cast<CSceneUser*>(scene), "deleteScene(): Bad scene ptr");
}

UAnimationSet* CDriverUser::createAnimationSet(const std::string& animationSetFile)
{
	VXMISC::CHTimerScope timerScope(&LoadAnimationSetTimer);
	CIFile file;
	// A file that the lookup finds but that does not open is also reported as EPathNotFound, with
	// the name the caller gave.
	if (!file.open(CPath::lookup(animationSetFile)))
		throw EPathNotFound(animationSetFile);
	CAnimationSetUser* set = new CAnimationSetUser(this, file);
	// The constructor has read the whole stream by now, so a set whose loading threw is never
	// registered.
	_AnimationSets.insert(set);
	file.close();
	return set;
}

UAnimationSet* CDriverUser::createAnimationSet(bool headerOptim)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	return _AnimationSets.insert(new CAnimationSetUser(this, headerOptim));
}

void CDriverUser::deleteAnimationSet(UAnimationSet* animationSet)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_AnimationSets.erase(static_cast<CAnimationSetUser*>(animationSet), "deleteAnimationSet(): Bad AnimationSet ptr");
}

UTextContext* CDriverUser::createTextContext(const std::string fontFileName, const std::string fontExFileName)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// All text contexts of a driver share one font manager, so the limit from
	// setFontManagerMaxMemory() applies to them together and not to each one.
	return _TextContexts.insert(new CTextContextUser(fontFileName, fontExFileName, this, &_FontManager));
}

void CDriverUser::deleteTextContext(UTextContext* textContext)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_TextContexts.erase(static_cast<CTextContextUser*>(textContext), "deleteTextContext: Bad TextContext");
}

void CDriverUser::setFontManagerMaxMemory(uint32 maxMem)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_FontManager.setMaxMemory(maxMem);
}

std::string CDriverUser::getFontManagerCacheInformation() const
{
	CUIScope scope;
	return _FontManager.getCacheInformation();
}

UTextureFile* CDriverUser::createTextureFile(const std::string& file)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	CTextureFileUser* text = new CTextureFileUser(file);
	text->setAllowDegradation(false);
	_Textures.insert(text);
	return text;
}

void CDriverUser::deleteTextureFile(UTextureFile* textFile)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// File and memory textures share the set _Textures, so both delete methods go through
	// eraseTexture() with a pointer to the common base.
	eraseTexture(textFile ? static_cast<UTexture*>(textFile) : nullptr, "deleteTextureFile: Bad textfile");
}

UTextureMem* CDriverUser::createTextureMem(uint32 width, uint32 height, CBitmap::TPixelFormat texType)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	uint64 bits;
	// Bits per pixel. The DXTC formats store blocks of 4 x 4 pixels: 8 bytes a block for DXTC1,
	// which is 4 bits a pixel, and 16 bytes for DXTC3 and DXTC5, which is 8. A 256 x 256 DXTC1
	// texture takes 65536 * 4 / 8 = 32768 bytes.
	switch (uint32(texType))
	{
		case CBitmap::RGBA:
			bits = 32;
			break;
		case CBitmap::Luminance:
		case CBitmap::Alpha:
		case CBitmap::DXTC3:
		case CBitmap::DXTC5:
			bits = 8;
			break;
		case CBitmap::AlphaLuminance:
		case CBitmap::DsDt:
			bits = 16;
			break;
		case CBitmap::DXTC1:
		case CBitmap::DXTC1Alpha:
			bits = 4;
			break;
		default:
			// Any format not listed above gets a size of 0, and so a buffer without bytes.
			bits = 0;
			break;
	}
	// In 64 bits: a size that a 32-bit count cannot hold is refused, never wrapped around.
	const uint64 size = uint64(width) * uint64(height) * bits / 8;
	if (size > 0xFFFFFFFFu)
		throw Exception(toString("createTextureMem: %u x %u texture too large", width, height));
	// new[] does not clear the bytes, so nothing here gives the pixels a defined value.
	uint8* data = new uint8[size_t(size)];
	CTextureMem* mem = new CTextureMem(data, uint32(size), true, false, width, height, texType);
	CTextureMemUser* text = new CTextureMemUser(mem);
	_Textures.insert(text);
	return text;
}

void CDriverUser::deleteTextureMem(UTextureMem* textRaw)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	eraseTexture(textRaw ? static_cast<UTexture*>(textRaw) : nullptr, "deleteTextureMem: Bad pTx");
}

void CDriverUser::eraseTexture(const UTexture* texture, const char* message)
{
	// Null is accepted in silence, whereas a pointer that matches no held texture ends in the
	// error at the bottom. Held textures are cast to UTexture before the comparison, because a
	// base class pointer may differ in address from the object that contains it.
	if (texture == nullptr)
		return;
	// Matched on the held (live) textures: the given pointer is never read.
	for (CTextureUser* held : _Textures.objects())
		if (static_cast<const UTexture*>(held) == texture)
		{
			// The method has to return right after this: erase() changes the set that the loop is
			// walking through.
			_Textures.erase(held, message);
			return;
		}
	vxerror("%s", message);
}

UMaterial CDriverUser::createMaterial()
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// Unlike scenes and textures, the material joins no set, so release() does not free it. It
	// lives until its handle is given to deleteMaterial().
	return UMaterial(new CMaterial);
}

void CDriverUser::deleteMaterial(UMaterial& mat)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	delete mat.getObjectPtr();
	// Empties only the handle passed in. Copies of it still point to the deleted material and must
	// not be used.
	mat.detach();
}

// Immediate context.

void CDriverUser::restoreMatrixContext()
{
	// Sends the whole stored context, even when a setter changed a single field, so the driver
	// matches _CurrentContext again after each of those setters. State that was set on the driver
	// directly is overwritten here.
	_Driver->setupScissor(_CurrentContext.Scissor);
	_Driver->setupViewport(_CurrentContext.Viewport);
	restoreMatrixContextMatrixOnly();
}

void CDriverUser::restoreMatrixContextMatrixOnly()
{
	const CFrustum& f = _CurrentContext.Frustum;
	_Driver->setFrustum(f.Left, f.Right, f.Bottom, f.Top, f.Near, f.Far, f.Perspective);
	// The stored view matrix is already the inverse of the camera's placement, see
	// setMatrixMode3D(); it goes to the driver as it is.
	_Driver->setupViewMatrix(_CurrentContext.ViewMatrix);
	_Driver->setupModelMatrix(_CurrentContext.ModelMatrix);
}

void CDriverUser::setScissor(const CScissor& scissor)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_CurrentContext.Scissor = scissor;
	restoreMatrixContext();
}

CScissor CDriverUser::getScissor()
{
	CUIScope scope;
	return _CurrentContext.Scissor;
}

void CDriverUser::setViewport(const CViewport& viewport)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_CurrentContext.Viewport = viewport;
	restoreMatrixContext();
}

CViewport CDriverUser::getViewport()
{
	CUIScope scope;
	return _CurrentContext.Viewport;
}

void CDriverUser::setFrustum(const CFrustum& frust)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_CurrentContext.Frustum = frust;
	restoreMatrixContext();
}

CFrustum CDriverUser::getFrustum()
{
	CUIScope scope;
	return _CurrentContext.Frustum;
}
// Goes straight to the driver without being stored: getFrustum() does not show it, and the next
// setter that restores the context sends the stored frustum over it.
void CDriverUser::setFrustumMatrix(CMatrix& frust)
{
	CUIScope scope;
	_Driver->setFrustumMatrix(frust);
}
CMatrix CDriverUser::getFrustumMatrix()
{
	CUIScope scope;
	return _Driver->getFrustumMatrix();
}
CMatrix CDriverUser::getDriverViewMatrix() const
{
	// Reads the driver's own matrix. It can differ from getViewMatrix(), which returns the stored
	// copy, once something else has set a matrix on the driver.
	return _Driver->getViewMatrix();
}

void CDriverUser::setViewMatrix(const CMatrix& mat)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_CurrentContext.ViewMatrix = mat;
	restoreMatrixContext();
}

CMatrix CDriverUser::getViewMatrix()
{
	CUIScope scope;
	return _CurrentContext.ViewMatrix;
}

void CDriverUser::setModelMatrix(const CMatrix& mat)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_CurrentContext.ModelMatrix = mat;
	restoreMatrixContext();
}

CMatrix CDriverUser::getModelMatrix()
{
	CUIScope scope;
	return _CurrentContext.ModelMatrix;
}

void CDriverUser::setMatrixMode2D(const CFrustum& frust)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	_CurrentContext.Frustum = frust;
	_CurrentContext.ViewMatrix.identity();
	// With the three vectors as the images of the x, y and z axes, the point (2, 3, 0) goes to (2,
	// 0, 3). The second coordinate of a 2D shape thus ends up on the third axis, and the depth
	// axis gets its third coordinate with the sign turned.
	_CurrentContext.ViewMatrix.setRot(CVector(1, 0, 0), CVector(0, 0, 1), CVector(0, -1, 0), true);
	_CurrentContext.ModelMatrix.identity();
	restoreMatrixContext();
}

void CDriverUser::setMatrixMode3D(UCamera& camera)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// The camera matrix places the camera in the world; its inverse brings the world in front of
	// the camera. Each of the three setters restores the full context, so the driver holds a mix
	// of old and new values until setFrustum() is done. Viewport and scissor stay as they were.
	setViewMatrix(camera.getMatrix().inverted());
	setModelMatrix(CMatrix());
	setFrustum(camera.getFrustum());
}

// The range is kept by the engine driver alone, so neither a context restore nor a change of
// matrix mode resets it.
void CDriverUser::setDepthRange(float znear, float zfar)
{
	CUIScope scope;
	_Driver->setDepthRange(znear, zfar);
}
void CDriverUser::getDepthRange(float& znear, float& zfar)
{
	CUIScope scope;
	_Driver->getDepthRange(znear, zfar);
}
void CDriverUser::setColorMask(bool bRed, bool bGreen, bool bBlue, bool bAlpha)
{
	_Driver->setColorMask(bRed, bGreen, bBlue, bAlpha);
}

// Immediate drawing.

template <class TVba>
void CDriverUser::writeCorner(TVba& vba, uint index, const CVector& pos, const CRGBA* color, const CUV* uv)
{
	// The pointers have to fit the format of the locked buffer: color and uv must be null for a
	// layout without that component, since there is no place in the vertex to write it.
	vba.setVertexCoord(index, pos);
	if (color)
		vba.setColor(index, *color);
	if (uv)
		vba.setTexCoord(index, 0, *uv);
}

// Common end of all one-shape draws: it fills the first corners of vb and renders one line,
// triangle or quad, chosen by numCorners. ib must be given for 2 and 3 corners; quads are rendered
// without indexes and pass null. colors and uvs may be null, but otherwise need numCorners
// entries.
void CDriverUser::drawSingle(CVertexBuffer& vb, CIndexBuffer* ib, uint32 numCorners, const CVector* pos,
                             const CRGBA* colors, const CUV* uvs, UMaterial& mat)
{
	if (!_DisplayOpen || mat.empty())
		return;
	{
		// The accessor lives in its own block so that the lock is gone before the buffer is
		// activated for rendering.
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		for (uint32 i = 0; i < numCorners; ++i)
			writeCorner(vba, i, pos[i], colors ? colors + i : nullptr, uvs ? uvs + i : nullptr);
	}
	_Driver->activeVertexBuffer(vb);
	CMaterial& material = *mat.getObjectPtr();
	// The buffers hold 4 vertices. For a line, vertices 2 and 3 may still carry an earlier quad,
	// but the index buffer names only 0 and 1, so they are not drawn.
	if (numCorners == 2)
	{
		_Driver->activeIndexBuffer(*ib);
		_Driver->renderLines(material, 0, 1);
	}
	else if (numCorners == 3)
	{
		_Driver->activeIndexBuffer(*ib);
		_Driver->renderTriangles(material, 0, 1);
	}
	else
		_Driver->renderRawQuads(material, 0, 1);
}

void CDriverUser::drawLine(float x0, float y0, float x1, float y1, CRGBA col)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawLine:1");
	if (!_DisplayOpen)
		return;
	// _MatFlat is shared by the lines, triangles and quads that take a plain colour, so each of
	// them sets what it needs before drawing and must not count on earlier values.
	_MatFlat.setColor(col);
	_MatFlat.setBlend(true);
	CLine line(CVector(x0, y0, 0), CVector(x1, y1, 0));
	drawLine(line, _MatFlat);
}

void CDriverUser::drawLine(const CLineColorUV& l, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawLine:2");
	const CVector pos[2] = {l.V0, l.V1};
	const CRGBA cols[2] = {l.Color0, l.Color1};
	const CUV uvs[2] = {l.Uv0, l.Uv1};
	// Each overload picks the buffer whose layout has exactly the components of its line type. A
	// new type needs a matching buffer, not just another call.
	drawSingle(_VBColorUv, &_PBLine, 2, pos, cols, uvs, mat);
}

void CDriverUser::drawLine(const CLineUV& l, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawLine:3");
	const CVector pos[2] = {l.V0, l.V1};
	const CUV uvs[2] = {l.Uv0, l.Uv1};
	drawSingle(_VBUv, &_PBLine, 2, pos, nullptr, uvs, mat);
}

void CDriverUser::drawLine(const CLineColor& l, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawLine:4");
	const CVector pos[2] = {l.V0, l.V1};
	const CRGBA cols[2] = {l.Color0, l.Color1};
	drawSingle(_VBColor, &_PBLine, 2, pos, cols, nullptr, mat);
}

void CDriverUser::drawLine(const CLine& l, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawLine:5");
	const CVector pos[2] = {l.V0, l.V1};
	drawSingle(_VBFlat, &_PBLine, 2, pos, nullptr, nullptr, mat);
}

void CDriverUser::drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, CRGBA col)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawTriangle:1");
	if (!_DisplayOpen)
		return;
	_MatFlat.setColor(col);
	_MatFlat.setBlend(true);
	// The corners lie at z 0. _MatFlat passes every depth test, so overlapping shapes cover each
	// other in the order they are drawn.
	CTriangle tri(CVector(x0, y0, 0), CVector(x1, y1, 0), CVector(x2, y2, 0));
	drawTriangle(tri, _MatFlat);
}

void CDriverUser::drawTriangle(const CTriangleColorUV& t, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawTriangle:2");
	const CVector pos[3] = {t.V0, t.V1, t.V2};
	const CRGBA cols[3] = {t.Color0, t.Color1, t.Color2};
	const CUV uvs[3] = {t.Uv0, t.Uv1, t.Uv2};
	drawSingle(_VBColorUv, &_PBTri, 3, pos, cols, uvs, mat);
}

void CDriverUser::drawTriangle(const CTriangleUV& t, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawTriangle:3");
	const CVector pos[3] = {t.V0, t.V1, t.V2};
	const CUV uvs[3] = {t.Uv0, t.Uv1, t.Uv2};
	drawSingle(_VBUv, &_PBTri, 3, pos, nullptr, uvs, mat);
}

void CDriverUser::drawTriangle(const CTriangleColor& t, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawTriangle:4");
	const CVector pos[3] = {t.V0, t.V1, t.V2};
	const CRGBA cols[3] = {t.Color0, t.Color1, t.Color2};
	drawSingle(_VBColor, &_PBTri, 3, pos, cols, nullptr, mat);
}

void CDriverUser::drawTriangle(const CTriangle& t, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawTriangle:5");
	const CVector pos[3] = {t.V0, t.V1, t.V2};
	drawSingle(_VBFlat, &_PBTri, 3, pos, nullptr, nullptr, mat);
}

void CDriverUser::drawQuad(float xcenter, float ycenter, float radius, CRGBA col)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuad:1");
	// The radius is half a side: centre (10, 10) with radius 2 covers 8 to 12 on both axes.
	drawQuad(xcenter - radius, ycenter - radius, xcenter + radius, ycenter + radius, col);
}

void CDriverUser::drawQuad(float x0, float y0, float x1, float y1, CRGBA col)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuad:2");
	if (!_DisplayOpen)
		return;
	_MatFlat.setColor(col);
	_MatFlat.setBlend(true);
	// The usual mix by source alpha: at alpha 255 the quad hides what is behind it, at 0 it leaves
	// it unchanged, and at 51 it adds a fifth of its colour to four fifths of the background.
	_MatFlat.setBlendFunc(UMaterial::srcalpha, UMaterial::invsrcalpha);
	CQuad quad;
	// The corners run around the edge. Swapping the last two would cross the sides and fold the
	// quad.
	quad.set(CVector(x0, y0, 0), CVector(x1, y0, 0), CVector(x1, y1, 0), CVector(x0, y1, 0));
	drawQuad(quad, _MatFlat);
}

void CDriverUser::drawQuad(const CQuadColorUV& q, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuad:3");
	const CVector pos[4] = {q.V0, q.V1, q.V2, q.V3};
	const CRGBA cols[4] = {q.Color0, q.Color1, q.Color2, q.Color3};
	const CUV uvs[4] = {q.Uv0, q.Uv1, q.Uv2, q.Uv3};
	drawSingle(_VBColorUv, nullptr, 4, pos, cols, uvs, mat);
}

void CDriverUser::drawQuad(const CQuadUV& q, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuad:4");
	const CVector pos[4] = {q.V0, q.V1, q.V2, q.V3};
	const CUV uvs[4] = {q.Uv0, q.Uv1, q.Uv2, q.Uv3};
	drawSingle(_VBUv, nullptr, 4, pos, nullptr, uvs, mat);
}

void CDriverUser::drawQuad(const CQuadColor& q, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuad:5");
	const CVector pos[4] = {q.V0, q.V1, q.V2, q.V3};
	const CRGBA cols[4] = {q.Color0, q.Color1, q.Color2, q.Color3};
	drawSingle(_VBColor, nullptr, 4, pos, cols, nullptr, mat);
}

void CDriverUser::drawQuad(const CQuad& q, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuad:6");
	const CVector pos[4] = {q.V0, q.V1, q.V2, q.V3};
	drawSingle(_VBFlat, nullptr, 4, pos, nullptr, nullptr, mat);
}

namespace
{

// col is passed by value, so swapping red and blue leaves the caller's colour alone. For a BGRA
// buffer the colour (10, 20, 30, 255) is stored as 30, 20, 10, 255.
inline void putColor(uint8* dst, CRGBA col, bool bgra)
{
	if (bgra)
		std::swap(col.R, col.B);
	std::memcpy(dst, &col, 4);
}

// Copies bytes instead of writing through a float pointer, so dst may have any alignment.
inline void putUV(uint8* dst, const CUV& uv)
{
	std::memcpy(dst, &uv.u, sizeof(float));
	std::memcpy(dst + sizeof(float), &uv.v, sizeof(float));
}

// The overload is chosen by the quad type at compile time. drawQuadList() reads four entries from
// the returned address on, so the second coordinates of the other three corners must follow Uv02
// directly and in corner order; moving those members would break it.
inline const CUV* secondSet(const CQuadColorUV2& q)
{
	return &q.Uv02;
}
inline const CUV* secondSet(const CQuadColorUV&)
{
	return nullptr;
}

} // namespace

// Fills a list buffer through raw memory, with stride and offsets taken from the buffer itself,
// and draws it in one call. hasSecond must be true only for a vb with TexCoord1 and a quad type
// for which secondSet() gives an address.
template <class TQuad>
void CDriverUser::drawQuadList(CVertexBuffer& vb, const TQuad* quads, uint32 count, UMaterial& mat, bool hasSecond)
{
	if (!_DisplayOpen || mat.empty())
		return;
	// The size is set before the lock, as the memory written below depends on it. With a count of
	// 0 there is nothing to lock, yet the driver still gets a draw of 0 quads.
	vb.setNumVertices(4 * count);
	if (count > 0)
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		// The position of vertex 0 serves as the base for every other address, so position has to
		// be the first component of a vertex.
		uint8* base = static_cast<uint8*>(vba.getVertexCoordPointer(0));
		const uint32 size = vb.getVertexSize();
		const uint32 colOff = vb.getValueOffEx(CVertexBuffer::PrimaryColor);
		const uint32 uv0Off = vb.getValueOffEx(CVertexBuffer::TexCoord0);
		// The 0 is only a filler: without a second set secondSet() gives null, and the offset is
		// not used.
		const uint32 uv1Off = hasSecond ? vb.getValueOffEx(CVertexBuffer::TexCoord1) : 0;
		const bool bgra = vb.getVertexColorFormat() == CVertexBuffer::VertexColorBGRA;
		for (uint32 i = 0; i < count; ++i)
		{
			const TQuad& q = quads[i];
			const CVector* pos[4] = {&q.V0, &q.V1, &q.V2, &q.V3};
			const CRGBA cols[4] = {q.Color0, q.Color1, q.Color2, q.Color3};
			const CUV uvs[4] = {q.Uv0, q.Uv1, q.Uv2, q.Uv3};
			const CUV* second = secondSet(q);
			for (uint32 c = 0; c < 4; ++c)
			{
				// Vertices lie one after another, 4 to a quad: corner 3 of quad 2 is vertex 4 * 2
				// + 3 = 11 and starts 11 * size bytes after the base.
				uint8* v = base + (4 * i + c) * size;
				std::memcpy(v, pos[c], 3 * sizeof(float));
				putColor(v + colOff, cols[c], bgra);
				putUV(v + uv0Off, uvs[c]);
				if (second)
					putUV(v + uv1Off, second[c]);
			}
		}
	}
	_Driver->activeVertexBuffer(vb);
	_Driver->renderRawQuads(*mat.getObjectPtr(), 0, count);
}

void CDriverUser::drawQuads(const CQuadColorUV2* quads, uint32 nbQuads, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuads:1");
	drawQuadList(_VBQuadsColUv2, quads, nbQuads, mat, true);
}

void CDriverUser::drawQuads(const CQuadColorUV* quads, uint32 nbQuads, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuads:2");
	drawQuadList(_VBQuadsColUv, quads, nbQuads, mat, false);
}

void CDriverUser::drawQuads(const std::vector<CQuadColorUV2>& quads, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuads:3");
	// An empty vector stops here, so unlike a pointer call with a count of 0 it sends no draw to
	// the driver.
	if (!quads.empty())
		drawQuads(quads.data(), uint32(quads.size()), mat);
}

void CDriverUser::drawQuads(const std::vector<CQuadColorUV>& quads, UMaterial& mat)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawQuads:4");
	if (!quads.empty())
		drawQuads(quads.data(), uint32(quads.size()), mat);
}

void CDriverUser::drawTriangles(const CTriangleColorUV* tris, uint32 nbTris, UMaterial& mat)
{
	// A count of 0 ends here, so the lock below always has at least one triangle to write.
	if (nbTris == 0 || !_DisplayOpen || mat.empty())
		return;
	CVertexBuffer& vb = _VBTrisColUv;
	// The triangles are drawn without indexes, so each brings its own three vertices and corners
	// shared by neighbours are written again: 10 triangles take 30 vertices.
	vb.setNumVertices(3 * nbTris);
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		uint8* base = static_cast<uint8*>(vba.getVertexCoordPointer(0));
		const uint32 size = vb.getVertexSize();
		const uint32 colOff = vb.getValueOffEx(CVertexBuffer::PrimaryColor);
		const uint32 uv0Off = vb.getValueOffEx(CVertexBuffer::TexCoord0);
		const bool bgra = vb.getVertexColorFormat() == CVertexBuffer::VertexColorBGRA;
		for (uint32 i = 0; i < nbTris; ++i)
		{
			const CTriangleColorUV& t = tris[i];
			const CVector* pos[3] = {&t.V0, &t.V1, &t.V2};
			const CRGBA cols[3] = {t.Color0, t.Color1, t.Color2};
			const CUV uvs[3] = {t.Uv0, t.Uv1, t.Uv2};
			for (uint32 c = 0; c < 3; ++c)
			{
				// Corner 1 of triangle 2 is vertex 3 * 2 + 1 = 7. Stride and offsets work as in
				// drawQuadList().
				uint8* v = base + (3 * i + c) * size;
				std::memcpy(v, pos[c], 3 * sizeof(float));
				putColor(v + colOff, cols[c], bgra);
				putUV(v + uv0Off, uvs[c]);
			}
		}
	}
	_Driver->activeVertexBuffer(vb);
	_Driver->renderRawTriangles(*mat.getObjectPtr(), 0, nbTris);
}

void CDriverUser::drawTriangles(const std::vector<CTriangleColorUV>& tris, UMaterial& mat)
{
	if (!tris.empty())
		drawTriangles(tris.data(), uint32(tris.size()), mat);
}

void CDriverUser::drawBitmap(float x, float y, float width, float height, UTexture& texture, bool blend, CRGBA col)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawBitmap:1");
	if (!_DisplayOpen)
		return;
	// The material is reused by every call and keeps this texture afterwards, until the next
	// bitmap replaces it or release() resets it.
	_MatBitmap.setTexture(&texture);
	_MatBitmap.setColor(col);
	_MatBitmap.setBlend(blend);
	CQuadUV quad;
	quad.set(CVector(x, y, 0), CVector(x + width, y, 0), CVector(x + width, y + height, 0), CVector(x, y + height, 0));
	// v runs against y: the corners at y get v 1 and those at y + height get v 0, so the first row
	// of the image lies at y + height.
	quad.Uv0 = CUV(0, 1);
	quad.Uv1 = CUV(1, 1);
	quad.Uv2 = CUV(1, 0);
	quad.Uv3 = CUV(0, 0);
	drawQuad(quad, _MatBitmap);
}

void CDriverUser::drawWiredQuad(float xcenter, float ycenter, float radius, CRGBA col)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawWiredQuad:1");
	drawWiredQuad(xcenter - radius, ycenter - radius, xcenter + radius, ycenter + radius, col);
}

void CDriverUser::drawWiredQuad(float x0, float y0, float x1, float y1, CRGBA col)
{
	HTIMER_SCOPE("VX3D::CDriverUser::drawWiredQuad:2");
	// Each edge is a drawLine() of its own, with its own buffer lock and render call. Large
	// numbers of outlines therefore cost four draws apiece.
	drawLine(x0, y0, x0, y1, col);
	drawLine(x1, y0, x1, y1, col);
	drawLine(x0, y1, x1, y1, col);
	drawLine(x0, y0, x1, y0, col);
}

bool CDriverUser::setRenderTarget(UTexture& uTex, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipmapLevel,
                                  uint32 cubeFace)
{
	return setRenderTargetTexture(engineTexture(uTex), x, y, width, height, mipmapLevel, cubeFace);
}

// Null selects the frame buffer. For a texture the method first calls itself with null; that inner
// call skips the branch, so it goes one level deep and no further.
bool CDriverUser::setRenderTargetTexture(ITexture* tex, uint32 x, uint32 y, uint32 width, uint32 height,
                                         uint32 mipmapLevel, uint32 cubeFace)
{
	// The frame buffer comes back first.
	if (tex)
		setRenderTargetTexture(nullptr, 0, 0, 0, 0, 0, 0);
	bool result = _Driver->setRenderTarget(tex, x, y, width, height, mipmapLevel, cubeFace);
	// The driver's viewport is read back after the change of target and stored in the context.
	// Without this the next restoreMatrixContext() would send the viewport that belonged to the
	// previous target.
	CViewport viewport;
	_Driver->getViewport(viewport);
	setViewport(viewport);
	return result;
}

bool CDriverUser::stretchRect(UScene* scene, UTexture& srcText, CRect& srcRect, UTexture& destText, CRect& destRect)
{
	ITexture* src = engineTexture(srcText);
	ITexture* dest = engineTexture(destText);
	// The driver's own copy is tried first and needs no open display here. Only if it refuses is
	// the source drawn as a textured quad into the destination.
	if (_Driver->stretchRect(src, srcRect, dest, destRect))
		return true;
	if (!_DisplayOpen)
		return false;

	setRenderTargetTexture(dest, 0, 0, uint32(destRect.Width), uint32(destRect.Height), 0, 0);
	// Rectangle textures are addressed in texels, all others from 0 to 1. For a source rectangle
	// of 640 x 480 the far corner is (640, 480) in the first case and (1, 1) in the second.
	float u = 1, v = 1;
	if (_Driver->isTextureRectangle(src))
	{
		u = float(srcRect.Width);
		v = float(srcRect.Height);
	}
	CQuadUV quad;
	quad.set(CVector(0, 0, 0.5f), CVector(1, 0, 0.5f), CVector(1, 1, 0.5f), CVector(0, 1, 0.5f));
	quad.Uv0 = CUV(0, 0);
	quad.Uv1 = CUV(u, 0);
	quad.Uv2 = CUV(u, v);
	quad.Uv3 = CUV(0, v);

	// src is an engine texture, so it is set on the internal material directly. _MatStretch is a
	// handle to that same material, so the quad below is drawn with it.
	_MatStretchInternal.setTexture(0, src);
	// The camera is used to bring the 3D matrices back after the quad. Without a scene, or with an
	// empty camera, the 2D mode is still in force when the method returns.
	UCamera camera = scene ? scene->getCam() : UCamera();
	setMatrixMode2D11();
	drawQuad(quad, _MatStretch);
	if (!camera.empty())
		setMatrixMode3D(camera);
	// Takes the source off the material again, so that the material does not keep referring to a
	// texture its owner may delete.
	_MatStretchInternal.setTexture(0, nullptr);
	// The fallback ends on the frame buffer, whatever target was set before the call. A caller
	// that was rendering into a texture has to select it again.
	setRenderTargetTexture(nullptr, 0, 0, 0, 0, 0, 0);
	return true;
}

// Queries.

uint32 CDriverUser::getMaxLight() const
{
	CUIScope scope;
	return _Driver->getMaxLight();
}
uint32 CDriverUser::getDriverVersion()
{
	CUIScope scope;
	return _Driver->getDriverVersion();
}
uint32 CDriverUser::getVideoMemory()
{
	CUIScope scope;
	return _Driver->getVideoMemory();
}
uint32 CDriverUser::getNbTextureStages()
{
	CUIScope scope;
	return _Driver->getNumTextureStages();
}
void CDriverUser::getWindowSize(uint32& width, uint32& height)
{
	CUIScope scope;
	_Driver->getWindowSize(width, height);
}

uint32 CDriverUser::getWindowWidth()
{
	CUIScope scope;
	// The engine reports both sizes together, so the other one is read and dropped. The zeros are
	// what the caller gets if the driver writes nothing.
	uint32 width = 0, height = 0;
	_Driver->getWindowSize(width, height);
	return width;
}

uint32 CDriverUser::getWindowHeight()
{
	CUIScope scope;
	uint32 width = 0, height = 0;
	_Driver->getWindowSize(width, height);
	return height;
}

void CDriverUser::getWindowPos(uint32& x, uint32& y)
{
	CUIScope scope;
	_Driver->getWindowPos(x, y);
}
const char* CDriverUser::getVideocardName()
{
	return _Driver->getVideocardName();
}
uint64 CDriverUser::getFrameCount() const
{
	return _Driver->getFrameCount();
}
void CDriverUser::getBuffer(CBitmap& bitmap)
{
	CUIScope scope;
	_Driver->getBuffer(bitmap);
}
void CDriverUser::getZBuffer(std::vector<float>& zbuffer)
{
	CUIScope scope;
	_Driver->getZBuffer(zbuffer);
}
void CDriverUser::getBufferPart(CBitmap& bitmap, CRect& rect)
{
	CUIScope scope;
	_Driver->getBufferPart(bitmap, rect);
}
void CDriverUser::getZBufferPart(std::vector<float>& zbuffer, CRect& rect)
{
	CUIScope scope;
	_Driver->getZBufferPart(zbuffer, rect);
}
bool CDriverUser::fillBuffer(CBitmap& bitmap)
{
	CUIScope scope;
	return _Driver->fillBuffer(bitmap);
}

bool CDriverUser::setMouseRelative(bool enable)
{
	CUIScope scope;
	// An option of the window's event emitter, not of the driver.
	auto* emitter = dynamic_cast<IWindowEventEmitter*>(_Driver->getEventEmitter());
	// A missing emitter and one that is not a window emitter both give a null cast, and so false.
	return emitter ? emitter->setMouseRelative(enable) : false;
}

void CDriverUser::showCursor(bool show)
{
	CUIScope scope;
	_Driver->showCursor(show);
}
void CDriverUser::setMousePos(float x, float y)
{
	CUIScope scope;
	_Driver->setMousePos(x, y);
}
void CDriverUser::setCapture(bool capture)
{
	CUIScope scope;
	_Driver->setCapture(capture);
}
bool CDriverUser::isSystemCursorCaptured()
{
	CUIScope scope;
	return _Driver->isSystemCursorCaptured();
}
void CDriverUser::setCursorHotSpot(uint32 x, uint32 y)
{
	CUIScope scope;
	_Driver->setCursorHotSpot(x, y);
}
void CDriverUser::setCursorShape(uint32 width, uint32 height, bool colored, uint32 hotX, uint32 hotY, bool animated)
{
	CUIScope scope;
	_Driver->setCursorShape(width, height, colored, hotX, hotY, animated);
}
void CDriverUser::setGamma(float gamma)
{
	CUIScope scope;
	_Driver->setGamma(gamma);
}
void CDriverUser::resetGamma()
{
	CUIScope scope;
	_Driver->resetGamma();
}

UDriver::TMessageBoxId CDriverUser::systemMessageBox(const char* message, const char* title, TMessageBoxType type,
                                                     TMessageBoxIcon icon)
{
	return TMessageBoxId(
	    _Driver->systemMessageBox(message, title, IDriver::TMessageBoxType(type), IDriver::TMessageBoxIcon(icon)));
}

void CDriverUser::setPolygonMode(TPolygonMode mode)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// The modes are matched one by one, so the public and the engine enum may use different
	// orders. An unknown mode reaches vxstop and, where that does not halt the program, is drawn
	// as Filled.
	switch (mode)
	{
		case Filled:
			_Driver->setPolygonMode(IDriver::Filled);
			break;
		case Line:
			_Driver->setPolygonMode(IDriver::Line);
			break;
		case Point:
			_Driver->setPolygonMode(IDriver::Point);
			break;
		default:
			vxstop;
			_Driver->setPolygonMode(IDriver::Filled);
			break;
	}
}

UDriver::TPolygonMode CDriverUser::getPolygonMode()
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// The reverse of setPolygonMode(): a mode added to one switch needs its case in the other, or
	// it comes back as Filled.
	switch (_Driver->getPolygonMode())
	{
		case IDriver::Filled:
			return Filled;
		case IDriver::Line:
			return Line;
		case IDriver::Point:
			return Point;
		default:
			vxstop;
			return Filled;
	}
}

U3dMouseListener* CDriverUser::create3dMouseListener()
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	CEvent3dMouseListener* listener = new CEvent3dMouseListener;
	// The listener receives events from here on. It is kept in no set, so release() does not free
	// it; the caller has to hand it to delete3dMouseListener() while this driver exists.
	listener->addToServer(EventServer);
	return listener;
}

void CDriverUser::delete3dMouseListener(U3dMouseListener* listener)
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	if (listener == nullptr)
		return;
	// The cast is unchecked, so the pointer must come from create3dMouseListener(). The listener
	// leaves the server before it is deleted, or the server would go on calling a dead object.
	CEvent3dMouseListener* engine = static_cast<CEvent3dMouseListener*>(listener);
	engine->removeFromServer(EventServer);
	delete engine;
}

void CDriverUser::forceCompressedUpload(bool force)
{
	CUIScope scope;
	_Driver->forceCompressedUpload(force);
}
void CDriverUser::setMaxAnisotropy(uint32 level)
{
	CUIScope scope;
	_Driver->setMaxAnisotropy(level);
}
void CDriverUser::setTextureSizeDivisor(uint32 divisor)
{
	CUIScope scope;
	_Driver->setTextureSizeDivisor(divisor);
}
bool CDriverUser::supportTextureAddrMode(uint32 mode)
{
	CUIScope scope;
	return _Driver->supportTextureAddrMode(mode);
}
UShapeBank* CDriverUser::getShapeBank()
{
	// Points to the bank inside this driver: the caller must not delete it or use it after the
	// driver is gone.
	return &_ShapeBank;
}

// The profiling calls from here to profileTextureUsage() open no timer scope, so reading the
// counters adds nothing to the UI driver timer.
void CDriverUser::profileRenderedPrimitives(CPrimitiveProfile& pIn, CPrimitiveProfile& pOut)
{
	_Driver->profileRenderedPrimitives(pIn, pOut);
}
uint32 CDriverUser::profileAllocatedTextureMemory()
{
	return _Driver->profileAllocatedTextureMemory();
}
uint32 CDriverUser::profileMaterialSetups()
{
	return _Driver->profileMaterialSetups();
}
void CDriverUser::resetProfileCounters()
{
	_Driver->resetProfileCounters();
}
void CDriverUser::enableUsedTextureMemorySum(bool enable)
{
	_Driver->enableUsedTextureMemorySum(enable);
}
uint32 CDriverUser::profileUsedTextureMemory()
{
	return _Driver->profileUsedTextureMemory();
}
void CDriverUser::beginVertexLockProfile()
{
	_Driver->beginVertexLockProfile();
}
void CDriverUser::endVertexLockProfile(std::vector<std::string>& result)
{
	_Driver->endVertexLockProfile(result);
}
void CDriverUser::profileVertexAllocation(std::vector<std::string>& result)
{
	_Driver->profileVertexAllocation(result);
}
void CDriverUser::beginIndexLockProfile()
{
	_Driver->beginIndexLockProfile();
}
void CDriverUser::endIndexLockProfile(std::vector<std::string>& result)
{
	_Driver->endIndexLockProfile(result);
}
void CDriverUser::profileIndexAllocation(std::vector<std::string>& result)
{
	_Driver->profileIndexAllocation(result);
}
void CDriverUser::profileTextureUsage(std::vector<std::string>& result)
{
	_Driver->profileTextureUsage(result);
}

// Asynchronous textures.

void CDriverUser::setupAsyncTextureLod(uint32 baseLevel, uint32 maxLevel)
{
	VXMISC::CHTimerScope timerScope(&TextureDriverTimer);
	_AsyncTextureManager.setupLod(baseLevel, maxLevel);
}

void CDriverUser::setupAsyncTextureUploadBudget(uint32 maxup)
{
	VXMISC::CHTimerScope timerScope(&TextureDriverTimer);
	_AsyncTextureManager.setupMaxUploadPerFrame(maxup);
}

void CDriverUser::setupAsyncTextureMemoryBudget(uint32 maxMemory)
{
	VXMISC::CHTimerScope timerScope(&TextureDriverTimer);
	_AsyncTextureManager.setupMaxTotalTextureSize(maxMemory);
}

void CDriverUser::setupAsyncTextureColoringBudget(uint32 maxColoring)
{
	VXMISC::CHTimerScope timerScope(&TextureDriverTimer);
	_AsyncTextureManager.setupMaxHLSColoringPerFrame(maxColoring);
}

void CDriverUser::updateAsyncTexture()
{
	VXMISC::CHTimerScope timerScope(&TextureDriverTimer);
	// The setup methods above only pass limits to the manager. Of these methods this is the one
	// that lends it the engine driver.
	_AsyncTextureManager.update(_Driver);
}

uint32 CDriverUser::getAsyncTextureTotalSize()
{
	VXMISC::CHTimerScope timerScope(&TextureDriverTimer);
	return _AsyncTextureManager.getTotalTextureSizeAsked();
}

uint32 CDriverUser::getAsyncTextureLastSize()
{
	VXMISC::CHTimerScope timerScope(&TextureDriverTimer);
	return _AsyncTextureManager.getLastTextureSizeGot();
}

void CDriverUser::loadHLSBank(const std::string& fileName)
{
	VXMISC::CHTimerScope timerScope(&TextureDriverTimer);
	// The unique_ptr frees the bank if the lookup, the opening or the reading throws. Only a bank
	// that was read to the end is released to the manager.
	std::unique_ptr<CHLSTextureBank> bank = std::make_unique<CHLSTextureBank>();
	const std::string path = CPath::lookup(fileName);
	CIFile file;
	if (!file.open(path))
		throw EPathNotFound(path);
	bank->serial(file);
	file.close();
	_AsyncTextureManager.HLSManager.addBank(bank.release());
}

bool CDriverUser::supportBumpEnvMap() const
{
	CUIScope scope;
	return _Driver->supportBumpEnvMap();
}
bool CDriverUser::supportOcclusionQuery() const
{
	CUIScope scope;
	return _Driver->supportOcclusionQuery();
}
void CDriverUser::setCaptureOptions(bool frames, bool depth, bool stencil)
{
	_Driver->setCaptureOptions(frames, depth, stencil);
}
void CDriverUser::resetCaptureOptions()
{
	_Driver->resetCaptureOptions();
}
void CDriverUser::setCaptureLimit(uint32 frames)
{
	_Driver->setCaptureLimit(frames);
}

UWaterEnvMap* CDriverUser::createWaterEnvMap()
{
	VXMISC::CHTimerScope timerScope(&UIDriverTimer);
	// The map keeps no place in this driver's sets, so release() does not free it. It is given a
	// pointer to this driver and should go back to deleteWaterEnvMap() before the driver is
	// destroyed.
	return new CWaterEnvMapUser(this);
}

void CDriverUser::deleteWaterEnvMap(UWaterEnvMap* map)
{
	// delete accepts null, so no test is needed. The pointer is not compared with anything, so it
	// must be one from createWaterEnvMap() that has not been deleted yet.
	delete map;
}

uint64 CDriverUser::getTotalVideoMemory()
{
	CUIScope scope;
	return _Driver->getTotalVideoMemory();
}
bool CDriverUser::setAdapter(uint32 index)
{
	return _Driver->setAdapter(index);
}
bool CDriverUser::setMonitor(uint32 index)
{
	return _Driver->setMonitor(index);
}

} // namespace VX3D
