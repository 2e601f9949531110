/*
 * Implements a rendering driver that works in ordinary memory: it keeps buffer contents, a frame
 * and a depth array, and logs what the engine asks for. Setting up a texture or material, or
 * activating a buffer, attaches a driver record to the engine object; the recordOf overloads find
 * it again and turn down records of another driver. The render calls meet in draw, which applies
 * the material, checks the range against the current buffers and passes the result to renderDraw.
 * A draw therefore needs an active vertex buffer, a material set up at some time and, for indexed
 * kinds, an active index buffer.
 */
#include "driver_base.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <map>
#include <mutex>

#include "vyx/3d/texture_cube.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

namespace
{
// The drivers by display window, for the window procedure.
std::mutex DisplaysMutex;
// Guarded by DisplaysMutex. The drivers are not owned: release, the destructor and a new
// setDisplay take them out through forgetDisplay. A second driver given the same window replaces
// the first.
std::map<vxWindow, CDriverBase*> Displays;

constexpr uint32 WmKeyDown = 0x100, WmKeyUp = 0x101;

// No window is drawn: the key messages that its display window is handed become the driver's
// key events, as a driver with a window makes them.
intptr_t nullWindowProc(vxWindow window, uint32 message, uintptr_t wParam, intptr_t)
{
	// Other messages leave before the lock is taken.
	if (message != WmKeyDown && message != WmKeyUp)
		return 0;
	// Held until the key event has been emitted, so a forgetDisplay on another thread waits and
	// the driver cannot leave the map in the middle of the call.
	std::lock_guard<std::mutex> lock(DisplaysMutex);
	const auto it = Displays.find(window);
	if (it == Displays.end() || !window)
		return 0;
	if (message == WmKeyDown)
		it->second->getEmitter().keyDown(uint32(wParam));
	else
		it->second->getEmitter().keyUp(uint32(wParam));
	return 0;
}

// Searches by driver because the map is keyed by window. It takes DisplaysMutex itself, and that
// mutex is not recursive, so callers must not already hold it. A driver without an entry is no
// error.
void forgetDisplay(CDriverBase* driver)
{
	std::lock_guard<std::mutex> lock(DisplaysMutex);
	for (auto it = Displays.begin(); it != Displays.end();)
		it = it->second == driver ? Displays.erase(it) : std::next(it);
}
} // namespace

using namespace VXMISC;

// ---------------------------------------------------------------------------------------------
// Records

CVBDrvInfosBase::CVBDrvInfosBase(CDriverBase* drv, ItVBDrvInfoPtrList it, CVertexBuffer* vb)
    : IVBDrvInfos(drv, it, vb), Owner(drv)
{
	// Sized by capacity, not by the current vertex count, so growth within the capacity needs no
	// new memory: 100 vertices of 24 bytes take 2400 bytes. The cast makes the product size_t
	// before it can overflow.
	Memory.resize(size_t(vb->getVertexSize()) * vb->getCapacity());
}

// Returns the start of the whole memory, whatever begin is, so the caller adds its own offset. end
// is in bytes. A resize may move the memory, which makes pointers from earlier locks invalid.
uint8* CVBDrvInfosBase::lock(uint /* begin */, uint end, bool readOnly)
{
	// The buffer may lock past its resident size once its vertex count grew within its capacity.
	if (Memory.size() < end)
		Memory.resize(end);
	++Locks;
	Writes += readOnly ? 0 : 1;
	return Memory.data();
}

void CVBDrvInfosBase::unlock(uint, uint)
{
	++Unlocks;
}

CIBDrvInfosBase::CIBDrvInfosBase(CDriverBase* drv, ItIBDrvInfoPtrList it, CIndexBuffer* ib)
    : IIBDrvInfos(drv, it, ib), Owner(drv), IndexBytes(ib->getIndexNumBytes())
{
	Memory.resize(size_t(IndexBytes) * ib->getCapacity());
}

// Here last is a number of indices, not bytes: 300 indices of 2 bytes need 600. A lock that is not
// read-only raises Writes, which tells checkRange that the largest index it remembers no longer
// holds.
void* CIBDrvInfosBase::lock(uint /* first */, uint last, bool readOnly)
{
	if (Memory.size() < size_t(last) * IndexBytes)
		Memory.resize(size_t(last) * IndexBytes);
	++Locks;
	Writes += readOnly ? 0 : 1;
	return Memory.data();
}

void CIBDrvInfosBase::unlock(uint, uint)
{
	++Unlocks;
}

// Reads one index of either width into 32 bits. The bound is computed in 64 bits, so the highest n
// cannot wrap to zero. With ten 2-byte indices in 20 bytes, n = 9 needs exactly 20 and is read,
// while n = 10 needs 22 and returns false, leaving value as it was.
bool CIBDrvInfosBase::index(uint32 n, uint32& value) const
{
	if ((uint64(n) + 1) * IndexBytes > Memory.size())
		return false;
	if (IndexBytes == 2)
	{
		uint16 v;
		std::memcpy(&v, Memory.data() + size_t(n) * 2, 2);
		value = v;
	}
	else
		std::memcpy(&value, Memory.data() + size_t(n) * 4, 4);
	return true;
}

uint32 CTextureDrvInfosBase::getTextureMemoryUsed() const
{
	// Summed in 64 bits and held at the 32-bit maximum, so a very large texture does not wrap to a
	// small figure.
	uint64 sum = 0;
	for (uint32 bytes : UploadedBytes)
		sum += bytes;
	return uint32(std::min<uint64>(sum, 0xFFFFFFFFu));
}

// Relies on both arrays having the same length, which sizeRecord sets up. A record without levels
// counts as complete.
bool CTextureDrvInfosBase::complete() const
{
	for (size_t i = 0; i < LevelBytes.size(); ++i)
		if (UploadedBytes[i] < LevelBytes[i])
			return false;
	return true;
}

// Copies the settings out of the material, so a draw record keeps the values in force at its draw
// even if the material is changed afterwards.
void CMaterialSnapshot::take(const CMaterial& mat)
{
	Shader = mat.getShader();
	Flags = mat.getFlags();
	SrcBlend = mat.getSrcBlend();
	DstBlend = mat.getDstBlend();
	ZFunc = mat.getZFunc();
	ZBias = mat.getZBias();
	Color = mat.getColor();
	AlphaTestThreshold = mat.getAlphaTestThreshold();
	for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
	{
		Textures[stage] = mat.getTexture(stage);
		TexEnvModes[stage] = mat.getTexEnvMode(stage);
	}
}

CMaterialDrvInfosBase::CMaterialDrvInfosBase(CDriverBase* drv, ItMatDrvInfoPtrList it)
    : IMaterialDrvInfos(drv, it), Owner(drv)
{
}

CProgramDrvInfosBase::CProgramDrvInfosBase(CDriverBase* drv, ItGPUPrgDrvInfoPtrList it, IProgram::CSource* source)
    : IProgramDrvInfos(drv, it), Owner(drv), Source(source)
{
}

// Returns ~0u for a null name, a program without source and an unknown name alike.
uint32 CProgramDrvInfosBase::getUniformIndex(const char* name) const
{
	if (!name || !Source)
		return ~0u;
	auto found = Source->ParamIndices.find(name);
	return found == Source->ParamIndices.end() ? ~0u : found->second;
}

void COcclusionQueryBase::begin()
{
	Running = true;
	_State = NotAvailable;
	_Samples = 0;
}

// Nothing is measured: the answer is whatever was scripted, taken over at this moment. A script
// set later reaches the query's result at its next end. The frame number is noted too, or 0 when
// the query has no counter.
void COcclusionQueryBase::end()
{
	Running = false;
	_State = ScriptedState;
	_Samples = ScriptedSamples;
	_EndFrame = FrameCount ? *FrameCount : 0;
}

// ---------------------------------------------------------------------------------------------
// Life and display

const char* const CDriverBase::DrawKindNames[DrawKindCount] = {
    "renderLines",     "renderTriangles",    "renderSimpleTriangles",
    "renderRawPoints", "renderRawTriangles", "renderRawQuads",
};

CDriverBase::CDriverBase(const char* warningName) : _WarningName(warningName) {}

CDriverBase::~CDriverBase()
{
	forgetDisplay(this);
	// Queries that callers have not deleted go with the driver. Their FrameCount points into it,
	// so they could not be used afterwards anyway.
	for (COcclusionQueryBase* query : _Queries)
		delete query;
}

bool CDriverBase::recordAllByDefault()
{
	const char* all = std::getenv("VYX_NULL_DRIVER_RECORD_ALL");
	// Only the exact text "1" switches recording on; an unset variable, "0" or "true" leaves it
	// off.
	return all != nullptr && std::strcmp(all, "1") == 0;
}

void CDriverBase::clearLogs()
{
	_CallLog.clear();
	_Draws.clear();
	_Uploads.clear();
	_TextureSwaps.clear();
}

bool CDriverBase::init(uintptr_t windowIcon, emptyProc /* exitFunc */)
{
	note("init");
	if (!Results.Init)
		return false;
	_InitIcon = uint32(windowIcon);
	return true;
}

bool CDriverBase::release()
{
	note("release");
	// The window entry and the links to buffers, program and used textures are dropped before the
	// base class releases its part, so none of them is left pointing at something the base lets
	// go.
	forgetDisplay(this);
	_Active = false;
	_CurrentVB = nullptr;
	_CurrentIB = nullptr;
	_ActiveVertexProgram = nullptr;
	_UsedTextures.clear();
	return IDriver::release();
}

bool CDriverBase::activate()
{
	note("activate");
	if (!Results.Activate)
		return false;
	_Active = true;
	return true;
}

void CDriverBase::forbidVertexPrograms()
{
	note("forbidVertexPrograms");
	Caps.VertexProgram = false;
}

void CDriverBase::forbidPixelPrograms()
{
	note("forbidPixelPrograms");
}

void CDriverBase::forbidFastVertexMemory()
{
	note("forbidFastVertexMemory");
}

void CDriverBase::forbidTextureShaders()
{
	note("forbidTextureShaders");
}

// Earlier pixels are not carried over. The new frame starts with the colour and depth of the last
// clear, at four bytes and one depth value per pixel: 640x480 gives 1,228,800 bytes and 307,200
// depths.
void CDriverBase::resizeFrame(uint32 width, uint32 height)
{
	_Frame.assign(size_t(width) * height * 4, 0);
	for (size_t i = 0; i < _Frame.size(); i += 4)
	{
		_Frame[i] = _ClearColor.R;
		_Frame[i + 1] = _ClearColor.G;
		_Frame[i + 2] = _ClearColor.B;
		_Frame[i + 3] = _ClearColor.A;
	}
	_Depth.assign(size_t(width) * height, _ClearDepth);
}

bool CDriverBase::setDisplay(vxWindow wnd, const CDisplayMode& mode, bool show, bool /* resizeable */)
{
	note(toString("setDisplay %ux%u", uint32(mode.Width), uint32(mode.Height)));
	if (!Results.SetDisplay)
		return false;
	// The handle is only kept: no window is made.
	forgetDisplay(this);
	_Window = wnd;
	if (wnd)
	{
		// This has to follow forgetDisplay, which would otherwise remove the new entry again, and
		// which needs the mutex free. A null window is kept in _Window but not entered, so it gets
		// no key messages.
		std::lock_guard<std::mutex> lock(DisplaysMutex);
		Displays[wnd] = this;
	}
	_Mode = mode;
	// An off-screen mode is never shown, whatever the caller asks.
	_Shown = show && !mode.OffScreen;
	resizeFrame(mode.Width, mode.Height);
	return true;
}

bool CDriverBase::setMode(const CDisplayMode& mode)
{
	note(toString("setMode %ux%u", uint32(mode.Width), uint32(mode.Height)));
	_Mode = mode;
	resizeFrame(mode.Width, mode.Height);
	return true;
}

bool CDriverBase::getModes(std::vector<CDisplayMode>& modes)
{
	modes = {CDisplayMode(640, 480, 32, false), CDisplayMode(800, 600, 32, false), CDisplayMode(1024, 768, 32, false)};
	return true;
}

void CDriverBase::setWindowStyle(uint32 style)
{
	note(toString("setWindowStyle %u", style));
}

void CDriverBase::setWindowIcon(uint32 iconId)
{
	note(toString("setWindowIcon %u", iconId));
}

void CDriverBase::setWindowPos(sint32 x, sint32 y)
{
	note(toString("setWindowPos %d %d", x, y));
	_WindowX = x;
	_WindowY = y;
}

void CDriverBase::showWindow(bool show)
{
	note(show ? "showWindow 1" : "showWindow 0");
	_Shown = show;
}

bool CDriverBase::getCurrentScreenMode(CDisplayMode& mode)
{
	mode = _Mode;
	return true;
}

void CDriverBase::beginDialogMode()
{
	note("beginDialogMode");
}

void CDriverBase::endDialogMode()
{
	note("endDialogMode");
}

void CDriverBase::setCursorMode(uint32 mode)
{
	note(toString("setCursorMode %u", mode));
}

TWindowProc CDriverBase::getWindowProcedure()
{
	return &nullWindowProc;
}

void CDriverBase::setMaxAnisotropy(uint32 level)
{
	note(toString("setMaxAnisotropy %u", level));
}

void CDriverBase::setFramePacing(uint32 frames)
{
	note(toString("setFramePacing %u", frames));
}

uint64 CDriverBase::getTotalVideoMemory()
{
	note("getTotalVideoMemory");
	return Results.TotalVideoMemory;
}

bool CDriverBase::setAdapter(uint32 index)
{
	note(toString("setAdapter %u", index));
	return Results.SetAdapter;
}

bool CDriverBase::setMonitor(uint32 index)
{
	note(toString("setMonitor %u", index));
	return Results.SetMonitor;
}

void CDriverBase::getWindowSize(uint32& width, uint32& height)
{
	width = _Mode.Width;
	height = _Mode.Height;
}

void CDriverBase::getWindowPos(uint32& x, uint32& y)
{
	// The interface is unsigned, so a negative position comes out wrapped: -8 reads as 4294967288,
	// and a cast back to sint32 restores it.
	x = uint32(_WindowX);
	y = uint32(_WindowY);
}

// ---------------------------------------------------------------------------------------------
// Frame buffer

bool CDriverBase::clearRGBABuffer(CRGBA col)
{
	note(toString("clearRGBABuffer %u %u %u %u", uint32(col.R), uint32(col.G), uint32(col.B), uint32(col.A)));
	const uint8 channels[4] = {col.R, col.G, col.B, col.A};
	if (_ColorMask[0] && _ColorMask[1] && _ColorMask[2] && _ColorMask[3] && _Frame.size() >= 4)
	{
		// Every channel: the first pixel, then the pixels filled so far copied on, doubling.
		std::memcpy(_Frame.data(), channels, 4);
		// For a 40-byte frame, done goes 4, 8, 16, 32 and 40, the last copy being cut to the 8
		// bytes left. n is at most done, so source and target never overlap, as memcpy requires.
		for (size_t done = 4; done < _Frame.size();)
		{
			const size_t n = std::min(done, _Frame.size() - done);
			std::memcpy(_Frame.data() + done, _Frame.data(), n);
			done += n;
		}
	}
	else
		for (uint32 c = 0; c < 4; ++c)
		{
			// A masked channel keeps its old bytes in each pixel, so the others are written with a
			// stride of four.
			if (!_ColorMask[c])
				continue;
			for (size_t i = c; i < _Frame.size(); i += 4)
				_Frame[i] = channels[c];
		}
	// Stored whole even when some channels are masked; resizeFrame fills the next frame with it.
	_ClearColor = col;
	return true;
}

bool CDriverBase::clearZBuffer(float zval)
{
	note("clearZBuffer");
	_ClearDepth = zval;
	std::fill(_Depth.begin(), _Depth.end(), zval);
	return true;
}

bool CDriverBase::clearStencilBuffer(float stencilval)
{
	note("clearStencilBuffer");
	_ClearStencil = stencilval;
	return true;
}

void CDriverBase::setColorMask(bool red, bool green, bool blue, bool alpha)
{
	note(toString("setColorMask %d %d %d %d", red, green, blue, alpha));
	_ColorMask[0] = red;
	_ColorMask[1] = green;
	_ColorMask[2] = blue;
	_ColorMask[3] = alpha;
}

// Cuts a rectangle to 0..width and 0..height. With a width of 100, X = -10 and Width = 30 give 0
// and 20, while X = 90 and Width = 30 give 90 and 10. Edges are added in 64 bits so large values
// cannot overflow, a negative size counts as zero, and a rectangle wholly outside comes back
// empty.
CIntRect clipToFrame(const CIntRect& rect, uint32 width, uint32 height)
{
	sint64 x0 = std::clamp<sint64>(rect.X, 0, width);
	sint64 y0 = std::clamp<sint64>(rect.Y, 0, height);
	sint64 x1 = std::clamp<sint64>(sint64(rect.X) + std::max<sint64>(rect.Width, 0), 0, width);
	sint64 y1 = std::clamp<sint64>(sint64(rect.Y) + std::max<sint64>(rect.Height, 0), 0, height);
	return CIntRect(sint32(x0), sint32(y0), sint32(x1 - x0), sint32(y1 - y0));
}

void CDriverBase::setDepthRange(float znear, float zfar)
{
	note("setDepthRange");
	_DepthNear = znear;
	_DepthFar = zfar;
}

void CDriverBase::getDepthRange(float& znear, float& zfar) const
{
	znear = _DepthNear;
	zfar = _DepthFar;
}

bool CDriverBase::swapBuffers()
{
	note("swapBuffers");
	_FrameEnded = true;
	// Occlusion queries hold a pointer to this counter and note its value when they end.
	++_FrameCount;
	// Texture use is gathered per frame, like the primitive counts.
	_UsedTextures.clear();
	// The primitive profile is the frame's: the next one counts from zero.
	_Primitives.reset();
	return true;
}

void CDriverBase::setSwapInterval(uint32 interval)
{
	note(toString("setSwapInterval %u", interval));
	_SwapInterval = interval;
}

// ---------------------------------------------------------------------------------------------
// Textures

size_t CDriverBase::textureRecordCount()
{
	_SyncTexDrvInfos.enter();
	size_t n = _TexDrvInfos.size();
	_SyncTexDrvInfos.leave();
	return n;
}

// Gives null when the texture has no share, when the share has no copy, or when the copy belongs
// to another driver. The owner test is needed because two drivers of this class can exist together
// and the cast alone accepts the records of both.
CTextureDrvInfosBase* CDriverBase::recordOf(const ITexture& tex) const
{
	CTextureDrvShare* share = tex.TextureDrvShare.get();
	if (!share)
		return nullptr;
	auto* record = dynamic_cast<CTextureDrvInfosBase*>(share->DrvTexture.getPtr());
	return record && record->Owner == this ? record : nullptr;
}

bool CDriverBase::isTexturePresent(ITexture& tex)
{
	// Asked by loader threads: only the share map is read, under its lock.
	if (!tex.supportSharing())
		return false;
	std::string key = getTextureShareName(tex);
	_SyncTexDrvInfos.enter();
	bool present = _TexDrvInfos.count(key) != 0;
	_SyncTexDrvInfos.leave();
	return present;
}

namespace
{
// Bits per pixel on the card for an upload format (Auto: the bitmap's own format).
uint32 uploadBits(const ITexture& tex)
{
	static const uint32 Bits[ITexture::UploadFormatCount] = {0, 32, 16, 16, 24, 16, 4, 4, 8, 8, 8, 8, 16, 16};
	ITexture::TUploadFormat format = tex.getUploadFormat();
	if (format == ITexture::Auto || uint32(format) >= ITexture::UploadFormatCount)
	{
		// Auto and values outside the table take the size of the bitmap's own format, or 32 bits
		// when that format is out of range or has a size of zero.
		uint32 pf = uint32(tex.getPixelFormat());
		return pf < CBitmap::ModeCount && CBitmap::bitPerPixels[pf] ? CBitmap::bitPerPixels[pf] : 32;
	}
	return Bits[format];
}

// Counts levels until the larger side has shrunk to nothing: 256x64 still has width 1 at shift 8
// and nothing at shift 9, so it has 9 levels. A 1x1 texture has one.
uint32 levelCount(uint32 width, uint32 height)
{
	uint32 levels = 1;
	while ((width >> levels) || (height >> levels))
		++levels;
	return levels;
}

// Rounds up to whole bytes: one pixel of 4 bits takes 1 byte, five take 3. The result is held at
// the 32-bit maximum.
uint32 rectBytes(sint64 width, sint64 height, uint32 bits)
{
	return uint32(std::min<uint64>((uint64(width) * uint64(height) * bits + 7) / 8, 0xFFFFFFFFu));
}

} // namespace

// A cube without a texture for the face yields the cube itself, so the caller gets a usable
// reference in each case.
ITexture& CDriverBase::faceTexture(ITexture& tex, uint32 face)
{
	if (tex.isTextureCube())
		if (ITexture* t = static_cast<CTextureCube&>(tex).getTexture(CTextureCube::TFace(face)))
			return *t;
	return tex;
}

// Lays out the byte count of each level of each face, with face 0 giving the size for all. Sides
// stop at 1: a 256x64 texture at 32 bits has 65536 bytes at level 0 and, at level 7, 2x1 pixels or
// 8 bytes. Uploaded counts go back to zero, so what was uploaded before no longer counts.
void CDriverBase::sizeRecord(CTextureDrvInfosBase& record, ITexture& tex)
{
	record.Faces = tex.isTextureCube() ? 6 : 1;
	ITexture& first = faceTexture(tex, 0);
	record.Width = first.getWidth();
	record.Height = first.getHeight();
	record.BitsPerPixel = uploadBits(first);
	record.Levels = tex.mipMapOn() ? levelCount(record.Width, record.Height) : 1;
	record.LevelBytes.assign(size_t(record.Faces) * record.Levels, 0);
	record.UploadedBytes.assign(record.LevelBytes.size(), 0);
	for (uint32 face = 0; face < record.Faces; ++face)
		for (uint32 level = 0; level < record.Levels; ++level)
			record.LevelBytes[record.levelIndex(face, level)] = rectBytes(
			    std::max(record.Width >> level, 1u), std::max(record.Height >> level, 1u), record.BitsPerPixel);
}

// Sizes the record anew, then marks each level as filled and logs one upload for each: a cube with
// 4 levels adds 24 entries. The counts are updated before textureUploaded is called, so that call
// sees the current level already full.
void CDriverBase::uploadWhole(CTextureDrvInfosBase& record, ITexture& tex)
{
	sizeRecord(record, tex);
	for (uint32 face = 0; face < record.Faces; ++face)
		for (uint32 level = 0; level < record.Levels; ++level)
		{
			uint32 i = record.levelIndex(face, level);
			record.UploadedBytes[i] = record.LevelBytes[i];
			CUploadRecord up;
			up.Texture = &tex;
			up.Rect = CIntRect(0, 0, sint32(std::max(record.Width >> level, 1u)),
			                   sint32(std::max(record.Height >> level, 1u)));
			up.Level = level;
			up.Face = face;
			up.Bytes = record.LevelBytes[i];
			beginRecords();
			_Uploads.push_back(up);
			textureUploaded(record, tex, up.Rect, level, face);
		}
}

// Counts an upload into one level of one face. It needs a record of this driver and refuses, with
// a warning and without changing the record, a level, face or rectangle that lies outside it.
bool CDriverBase::uploadPart(ITexture& tex, const CIntRect& rect, uint32 level, uint32 face)
{
	CTextureDrvInfosBase* record = recordOf(tex);
	if (!record)
	{
		vxwarning("%s: upload into a texture that is not set up", _WarningName);
		return false;
	}
	if (level >= record->Levels || face >= record->Faces)
	{
		vxwarning("%s: upload into level %u face %u of a texture of %u levels and %u faces", _WarningName, level, face,
		          record->Levels, record->Faces);
		return false;
	}
	uint32 width = std::max(record->Width >> level, 1u);
	uint32 height = std::max(record->Height >> level, 1u);
	// Clipping serves as the test: a rectangle that loses width or height reached over an edge and
	// is refused, not cut.
	CIntRect cut = clipToFrame(rect, width, height);
	if (cut.Width != rect.Width || cut.Height != rect.Height)
	{
		vxwarning("%s: upload rectangle outside the level", _WarningName);
		return false;
	}
	uint32 i = record->levelIndex(face, level);
	uint32 bytes = rectBytes(cut.Width, cut.Height, record->BitsPerPixel);
	// Bytes are counted, not the area covered. A 64x64 level at 32 bits holds 16384 bytes, so two
	// parts of 64x32 fill it. The cap keeps repeated uploads from pushing the count above the
	// level's size.
	record->UploadedBytes[i] =
	    uint32(std::min<uint64>(uint64(record->UploadedBytes[i]) + bytes, record->LevelBytes[i]));
	CUploadRecord up;
	up.Texture = &tex;
	up.Rect = cut;
	up.Level = level;
	up.Face = face;
	up.Bytes = bytes;
	beginRecords();
	_Uploads.push_back(up);
	textureUploaded(*record, tex, cut, level, face);
	return true;
}

// Makes sure the texture has a record of this driver, then brings its content up to date. Shared
// textures look for a copy under their share name first; others get a record of their own. With
// upload false a new record is sized but stays empty, to be filled through uploadTexture, and
// allUploaded tells the caller whether anything is still missing.
bool CDriverBase::setupTextureRecord(ITexture& tex, bool upload, bool& allUploaded)
{
	CTextureDrvInfosBase* record = recordOf(tex);
	// made: a new copy to fill; joined: a copy of the same key is already there.
	bool made = false;
	bool joined = false;
	if (!record)
	{
		// A share of another driver, or one whose copy is gone, is replaced.
		if (tex.TextureDrvShare.get())
			tex.releaseDriverSetup();
		// The share wants an iterator to its own place in the list, so the place is made first
		// with a null pointer and filled once the share exists. Materials and buffers are entered
		// in the same way.
		_TexDrvShares.push_front(nullptr);
		CTextureDrvShare* share = new CTextureDrvShare(this, _TexDrvShares.begin(), &tex);
		_TexDrvShares.front() = share;
		tex.TextureDrvShare = share;
		if (tex.supportSharing())
		{
			std::string key = getTextureShareName(tex);
			note("setupTexture " + key);
			// Search and insertion happen under one lock, because isTexturePresent may read the
			// map from loader threads at the same moment.
			_SyncTexDrvInfos.enter();
			ItTexDrvInfoPtrMap it = _TexDrvInfos.find(key);
			if (it == _TexDrvInfos.end())
			{
				it = _TexDrvInfos.emplace(key, nullptr).first;
				it->second = record = new CTextureDrvInfosBase(this, this, it, _NextTextureHandle++);
				made = true;
			}
			else
			{
				record = static_cast<CTextureDrvInfosBase*>(it->second);
				joined = true;
			}
			// Both cases meet here: a new record and a joined one are attached to the share alike,
			// so textures with the same key point to one copy.
			share->DrvTexture = it->second;
			_SyncTexDrvInfos.leave();
		}
		else
		{
			note("setupTexture (not shared)");
			// Out of the share map: the record has no driver link to undo.
			record = new CTextureDrvInfosBase(this, nullptr, _TexDrvInfos.end(), _NextTextureHandle++);
			share->DrvTexture = record;
			made = true;
		}
	}

	// The copy under this key was filled by another texture, so nothing is generated or uploaded;
	// the texture only loses its touched mark.
	if (joined)
		tex.clearTouched();
	else if (made || tex.touched())
	{
		if (!tex.getRenderTarget())
			tex.generate();
		// Single rectangles are enough only for a record that already existed, at an unchanged
		// size, when the texture was not invalidated as a whole. A texture that went from 256x256
		// to 512x512 no longer fits its level sizes and takes the whole path.
		bool sameSize = record->Width == tex.getWidth() && record->Height == tex.getHeight();
		if (!made && !tex.isAllInvalidated() && sameSize)
		{
			if (upload)
				for (const CIntRect& rect : tex.getListInvalidRect())
					uploadPart(tex, rect, 0, 0);
		}
		else if (upload)
			uploadWhole(*record, tex);
		else
			sizeRecord(*record, tex);
		tex.clearTouched();
		// The pixels can go only once they have been uploaded. Without an upload the caller may
		// still need them, and a render target was not generated here in the first place.
		if (upload && tex.getReleasable() && !tex.getRenderTarget())
			tex.release();
	}
	if (tex.filterOrWrapModeTouched())
	{
		note("textureSampling");
		tex.clearFilterOrWrapModeTouched();
	}
	allUploaded = record->complete();
	return true;
}

bool CDriverBase::setupTexture(ITexture& tex)
{
	bool allUploaded = false;
	return setupTextureRecord(tex, true, allUploaded);
}

bool CDriverBase::setupTextureEx(ITexture& tex, bool bUpload, bool& bAllUploaded, bool bMustRecreateSharedTexture)
{
	note(toString("setupTextureEx upload %d recreate %d", int(bUpload), int(bMustRecreateSharedTexture)));
	// A touched texture gets a copy of its own instead of changing the shared one.
	if (bMustRecreateSharedTexture && tex.touched() && tex.TextureDrvShare.get())
		tex.releaseDriverSetup();
	return setupTextureRecord(tex, bUpload, bAllUploaded);
}

bool CDriverBase::uploadTexture(ITexture& tex, CIntRect& rect, uint8 nNumMipMap)
{
	note(toString("uploadTexture %d %d %d %d level %u", rect.X, rect.Y, rect.Width, rect.Height, uint32(nNumMipMap)));
	return uploadPart(tex, rect, nNumMipMap, 0);
}

bool CDriverBase::uploadTextureCube(ITexture& tex, CIntRect& rect, uint8 nNumMipMap, uint8 nNumFace)
{
	note(toString("uploadTextureCube %d %d %d %d level %u face %u", rect.X, rect.Y, rect.Width, rect.Height,
	              uint32(nNumMipMap), uint32(nNumFace)));
	if (!tex.isTextureCube())
	{
		vxwarning("%s: cube upload into a texture that is not a cube", _WarningName);
		return false;
	}
	return uploadPart(tex, rect, nNumMipMap, nNumFace);
}

void CDriverBase::forceCompressedUpload(bool force)
{
	note(force ? "forceCompressedUpload 1" : "forceCompressedUpload 0");
}

void CDriverBase::setTextureAnisotropy(sint32 level)
{
	note(toString("setTextureAnisotropy %d", level));
}

void CDriverBase::setTextureSizeDivisor(uint32 divisor)
{
	note(toString("setTextureSizeDivisor %u", divisor));
}

void CDriverBase::getTextureUnitCounts(uint32& textureUnits, uint32& blurStages) const
{
	textureUnits = Caps.TextureUnits;
	blurStages = Caps.BlurStages;
}

bool CDriverBase::usesTexelCoordinates(ITexture* /* tex */)
{
	return Caps.TexelCoordinates;
}

bool CDriverBase::stretchRect(ITexture*, const CIntRect&, ITexture*, const CIntRect&)
{
	note("stretchRect");
	// Moves no pixels: the answer is just the configured capability.
	return Caps.StretchRect;
}

void CDriverBase::swapTextureHandle(ITexture& tex0, ITexture& tex1)
{
	note("swapTextureHandle");
	beginRecords();
	_TextureSwaps.emplace_back(&tex0, &tex1);
	// Both need a share with a copy before anything can be exchanged. Afterwards only the copies
	// change places and each share stays with its texture, so getTextureHandle for tex0 now
	// returns the handle tex1 had.
	setupTexture(tex0);
	setupTexture(tex1);
	CTextureDrvShare* a = tex0.TextureDrvShare.get();
	CTextureDrvShare* b = tex1.TextureDrvShare.get();
	if (a && b)
		std::swap(a->DrvTexture, b->DrvTexture);
}

// Returns 0 for a texture that has no copy in this driver.
uint32 CDriverBase::getTextureHandle(const ITexture& tex)
{
	CTextureDrvInfosBase* record = recordOf(tex);
	return record ? record->Handle : 0;
}

// Adds up the copies reachable from the live shares. A copy used by several textures counts once:
// three textures sharing 16384 bytes add 16384, not 49152. Pointers in only are compared and never
// followed, so an entry whose copy is gone does no harm.
uint32 CDriverBase::textureMemory(const std::set<const ITextureDrvInfos*>* only) const
{
	std::set<const ITextureDrvInfos*> counted;
	uint64 sum = 0;
	for (CTextureDrvShare* share : _TexDrvShares)
		if (ITextureDrvInfos* record = share->DrvTexture.getPtr())
			if ((!only || only->count(record)) && counted.insert(record).second)
				sum += record->getTextureMemoryUsed();
	return uint32(std::min<uint64>(sum, 0xFFFFFFFFu));
}

uint32 CDriverBase::profileAllocatedTextureMemory()
{
	return textureMemory(nullptr);
}

void CDriverBase::enableUsedTextureMemorySum(bool enable)
{
	note(enable ? "enableUsedTextureMemorySum 1" : "enableUsedTextureMemorySum 0");
	_UsedTextureMemorySum = enable;
	// Switching either way starts from an empty set; applyMaterial adds to it only while the sum
	// is enabled.
	_UsedTextures.clear();
}

uint32 CDriverBase::profileUsedTextureMemory() const
{
	// Through the live copies: one forgotten since its use in the frame (a reload) is gone.
	return textureMemory(&_UsedTextures);
}

// ---------------------------------------------------------------------------------------------
// Materials

CMaterialDrvInfosBase* CDriverBase::recordOf(const CMaterial& mat) const
{
	auto* record = dynamic_cast<CMaterialDrvInfosBase*>(mat._MatDrvInfo.get());
	return record && record->Owner == this ? record : nullptr;
}

// Gives the material a record of this driver, sets up its textures and takes a snapshot of its
// settings. Both setupMaterial and the draws that name a material pass through here, so each of
// them raises the setup counts.
void CDriverBase::applyMaterial(CMaterial& mat)
{
	CMaterialDrvInfosBase* record = recordOf(mat);
	if (!record)
	{
		// A record left by another driver is deleted here, and the pointer to it is replaced
		// below.
		if (IMaterialDrvInfos* other = mat._MatDrvInfo.get())
			delete other;
		_MatDrvInfos.push_front(nullptr);
		record = new CMaterialDrvInfosBase(this, _MatDrvInfos.begin());
		_MatDrvInfos.front() = record;
		mat._MatDrvInfo = record;
	}
	for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
		if (ITexture* tex = mat.getTexture(stage))
		{
			setupTexture(*tex);
			if (_UsedTextureMemorySum)
				if (CTextureDrvShare* share = tex->TextureDrvShare.get())
					if (share->DrvTexture.getPtr())
						_UsedTextures.insert(share->DrvTexture.getPtr());
		}
	// Light maps are held apart from the stage textures and matter only to this shader, so they
	// are set up separately.
	if (mat.getShader() == CMaterial::LightMap)
		for (uint lm = 0; lm < mat.getNumLightMaps(); ++lm)
			if (ITexture* tex = mat.getLightMap(lm))
				setupTexture(*tex);
	// The flags are saved before they are cleared, and exactly the saved ones are cleared, so the
	// record still shows what had changed.
	record->LastTouched = mat.getTouched();
	record->Applied.take(mat);
	++record->Setups;
	mat.clearTouched(record->LastTouched);
	// Draws copy their settings from here, which lets renderSimpleTriangles go without a material
	// of its own.
	_LastMaterial = record->Applied;
	_HasMaterial = true;
	++_MaterialSetups;
}

bool CDriverBase::setupMaterial(CMaterial& mat)
{
	note("setupMaterial");
	applyMaterial(mat);
	return true;
}

void CDriverBase::beginSkinBatch()
{
	note("beginSkinBatch");
	_InSkinBatch = true;
}

void CDriverBase::endSkinBatch()
{
	note("endSkinBatch");
	_InSkinBatch = false;
}

// ---------------------------------------------------------------------------------------------
// Buffers and draws

CVBDrvInfosBase* CDriverBase::recordOf(const CVertexBuffer& vb) const
{
	auto* record = dynamic_cast<CVBDrvInfosBase*>(vb.DrvInfos.get());
	return record && record->Owner == this ? record : nullptr;
}

CIBDrvInfosBase* CDriverBase::recordOf(const CIndexBuffer& ib) const
{
	auto* record = dynamic_cast<CIBDrvInfosBase*>(ib.DrvInfos.get());
	return record && record->Owner == this ? record : nullptr;
}

namespace
{
// RAM for RAMPreferred; the other kinds live where the engine cannot read them back.
CVertexBuffer::TLocation locationOf(CVertexBuffer::TPreferredMemory preferred)
{
	switch (preferred)
	{
		case CVertexBuffer::RAMPreferred:
			return CVertexBuffer::RAMResident;
		case CVertexBuffer::StaticPreferred:
			return CVertexBuffer::VRAMResident;
		default:
			return CVertexBuffer::AGPResident;
	}
}
} // namespace

// Shared by vertex and index buffers. Refuses a locked buffer, makes a record when this driver has
// none, and gives a buffer that is not resident a location again. A buffer already recorded and
// resident passes through unchanged.
template <class TRecord, class TBuffer, class TList>
bool CDriverBase::activeBuffer(TBuffer& buffer, TList& records, const char* kind)
{
	// Built without the formatter: every draw activates its buffers.
	if (keepingCalls())
	{
		std::string line = "active";
		line += kind;
		line += "Buffer ";
		line += buffer.getName();
		_CallLog.push_back(std::move(line));
	}
	if (buffer.isLocked())
	{
		vxwarning("%s: activating the locked buffer '%s'", _WarningName, buffer.getName().c_str());
		return false;
	}
	if (!recordOf(buffer))
	{
		// A record of another driver holds the content: back to local memory first.
		if (buffer.DrvInfos.get())
			buffer.restoreLocalMemory();
		records.push_front(nullptr);
		TRecord* record = new TRecord(this, records.begin(), &buffer);
		// Given only when a record is made, so a buffer keeps its number through later
		// activations.
		record->Serial = _NextBufferSerial++;
		records.front() = record;
		buffer.DrvInfos = record;
		// The owner is given a location only after its record is in place, as the record supplies
		// the memory.
		buffer.setLocation(locationOf(buffer.getPreferredMemory()));
	}
	else if (buffer.getLocation() == CVertexBuffer::NotResident)
		buffer.setLocation(locationOf(buffer.getPreferredMemory()));
	return true;
}

bool CDriverBase::activeVertexBuffer(CVertexBuffer& vb)
{
	// A buffer entering this driver takes its colour order.
	if (!recordOf(vb) && !vb.isLocked())
	{
		if (vb.DrvInfos.get())
			vb.restoreLocalMemory();
		// The content is fetched from the other driver's record before the format is set, and
		// activeBuffer makes the new record only after both steps.
		vb.setVertexColorFormat(CVertexBuffer::TVertexColorFormat(Caps.VertexColorFormat));
	}
	// Must be read before activeBuffer, which makes every accepted buffer known and resident. It
	// keeps the refill below to buffers that had already been here.
	const bool known = recordOf(vb) && vb.isResident();
	if (!activeBuffer<CVBDrvInfosBase>(vb, _VBDrvInfos, "Vertex"))
		return false;
	// A buffer that keeps its local memory is written there: the copy here follows it.
	if (known && vb.getKeepLocalMemory())
		vb.fillBuffer();
	_CurrentVB = &vb;
	return true;
}

bool CDriverBase::activeIndexBuffer(CIndexBuffer& ib)
{
	if (!activeBuffer<CIBDrvInfosBase>(ib, _IBDrvInfos, "Index"))
		return false;
	_CurrentIB = &ib;
	return true;
}

// Plays out a lost device: buffer memory is zeroed, then each buffer that still exists is asked to
// fill itself again, and render targets lose their driver setup.
void CDriverBase::loseDevice()
{
	note("loseDevice");
	++_ReservedCounter;
	// Buffers are collected first and refilled after both lists have been walked, so fillBuffer
	// cannot disturb a walk.
	std::vector<CVertexBuffer*> vbs;
	std::vector<CIndexBuffer*> ibs;
	for (IVBDrvInfos* info : _VBDrvInfos)
	{
		auto* record = static_cast<CVBDrvInfosBase*>(info);
		std::fill(record->Memory.begin(), record->Memory.end(), 0);
		++record->Writes;
		if (CVertexBuffer* vb = record->OwnerBuffer.get())
			vbs.push_back(vb);
	}
	for (IIBDrvInfos* info : _IBDrvInfos)
	{
		auto* record = static_cast<CIBDrvInfosBase*>(info);
		std::fill(record->Memory.begin(), record->Memory.end(), 0);
		// The contents changed without a lock, so the count is raised here; otherwise checkRange
		// could go on trusting a largest index found before the loss.
		++record->Writes;
		if (CIndexBuffer* ib = record->OwnerBuffer.get())
			ibs.push_back(ib);
	}
	for (CVertexBuffer* vb : vbs)
		vb->fillBuffer();
	for (CIndexBuffer* ib : ibs)
		ib->fillBuffer();
	// Render targets live on the card only: their copies are gone.
	std::vector<ITexture*> targets;
	for (CTextureDrvShare* share : _TexDrvShares)
		if (share && share->TheTexture && share->TheTexture->getRenderTarget())
			targets.push_back(share->TheTexture);
	// Released from a separate list, because releasing may take the share out of the list walked
	// above.
	for (ITexture* tex : targets)
		tex->releaseDriverSetup();
}

// Positions are counted in indices from p, with end left out; an empty range gives 0. The memcpy
// reads an index at any alignment.
uint32 largestIndexPlain(const uint8* p, uint64 first, uint64 end, uint32 indexBytes)
{
	uint32 largest = 0;
	if (indexBytes == 2)
		for (uint64 i = first; i < end; ++i)
		{
			uint16 v;
			std::memcpy(&v, p + i * 2, 2);
			largest = std::max<uint32>(largest, v);
		}
	else
		for (uint64 i = first; i < end; ++i)
		{
			uint32 v;
			std::memcpy(&v, p + i * 4, 4);
			largest = std::max(largest, v);
		}
	return largest;
}

namespace
{

// Four registers of unsigned maxima side by side, then one; the rest walked plainly.
template <class TIndex> __attribute__((target("avx2"))) __m256i maxOf(__m256i a, __m256i b)
{
	if constexpr (sizeof(TIndex) == 2)
		return _mm256_max_epu16(a, b);
	else
		return _mm256_max_epu32(a, b);
}

// Compares 128 bytes per turn in four registers, then single registers, then the remainder one by
// one. For 150 indices of 2 bytes, two turns take 128, one register takes 16 and the plain loop
// takes the last 6. It must run only on a processor with AVX2 and needs first to be at most end,
// since the length is unsigned.
template <class TIndex>
__attribute__((target("avx2"))) uint32 largestIndexAvx2(const uint8* p, uint64 first, uint64 end)
{
	constexpr uint64 PerRegister = 32 / sizeof(TIndex);
	const uint8* at = p + first * sizeof(TIndex);
	uint64 n = end - first;
	// Zero is the smallest unsigned value, so registers that a short range never reaches do not
	// affect the result.
	__m256i m0 = _mm256_setzero_si256(), m1 = m0, m2 = m0, m3 = m0;
	for (; n >= 4 * PerRegister; n -= 4 * PerRegister, at += 128)
	{
		m0 = maxOf<TIndex>(m0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
		m1 = maxOf<TIndex>(m1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)));
		m2 = maxOf<TIndex>(m2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 64)));
		m3 = maxOf<TIndex>(m3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 96)));
	}
	for (; n >= PerRegister; n -= PerRegister, at += 32)
		m0 = maxOf<TIndex>(m0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
	m0 = maxOf<TIndex>(maxOf<TIndex>(m0, m1), maxOf<TIndex>(m2, m3));
	alignas(32) TIndex lanes[PerRegister];
	_mm256_store_si256(reinterpret_cast<__m256i*>(lanes), m0);
	uint32 largest = 0;
	for (TIndex v : lanes)
		largest = std::max<uint32>(largest, v);
	// at has already moved past the compared part, so the remainder starts at 0.
	return std::max(largest, largestIndexPlain(at, 0, n, sizeof(TIndex)));
}

// Set before constructors have run: the processor's features are read first.
const bool HasAvx2 = []
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2") != 0;
}();

} // namespace

// Both ways give the same result. HasAvx2 reads as false until it has been set, so a call during
// start-up simply takes the plain loop.
uint32 largestIndex(const uint8* p, uint64 first, uint64 end, uint32 indexBytes)
{
	if (HasAvx2 && end > first)
		return indexBytes == 2 ? largestIndexAvx2<uint16>(p, first, end) : largestIndexAvx2<uint32>(p, first, end);
	return largestIndexPlain(p, first, end, indexBytes);
}

// Decides whether a draw stays inside the current buffers and fills the record's buffer fields on
// the way. Raw kinds count vertices directly. Indexed kinds need the index range to fit the index
// buffer and each index in it to lie below the vertex count. Each refusal is logged as a warning.
bool CDriverBase::checkRange(TDrawKind kind, uint32 first, uint32 count, CDrawRecord& record)
{
	CVertexBuffer* vb = _CurrentVB.get();
	CVBDrvInfosBase* vbRecord = vb ? recordOf(*vb) : nullptr;
	if (!vbRecord || !vb->isResident())
	{
		vxwarning("%s: %s without an active vertex buffer", _WarningName, DrawKindNames[kind]);
		return false;
	}
	uint64 vertexCount = vb->getNumVertices();
	record.VertexBuffer = vb;
	record.VertexSize = vb->getVertexSize();
	// Only the vertices in use are copied, not the whole capacity, and never more than the memory
	// holds.
	size_t usedBytes = std::min<size_t>(size_t(vertexCount) * record.VertexSize, vbRecord->Memory.size());
	if (_KeepDraws)
		record.Vertices.assign(vbRecord->Memory.begin(), vbRecord->Memory.begin() + usedBytes);

	// Ordered like DrawKindNames, with 2 entries per line, 3 per triangle, 1 per point and 4 per
	// quad. A new draw kind needs an entry in both tables.
	static const uint32 PerPrimitive[DrawKindCount] = {2, 3, 3, 1, 3, 4};
	// One past the last entry: 4 triangles from 6 end at 18. In 64 bits even the largest first and
	// count cannot wrap and slip under the limits below.
	uint64 end = uint64(first) + uint64(count) * PerPrimitive[kind];
	if (kind == DrawRawPoints || kind == DrawRawTriangles || kind == DrawRawQuads)
	{
		if (end > vertexCount)
		{
			vxwarning("%s: %s of vertices %u to %llu past the %llu vertices of '%s'", _WarningName, DrawKindNames[kind],
			          first, (unsigned long long)end, (unsigned long long)vertexCount, vb->getName().c_str());
			return false;
		}
		return true;
	}

	CIndexBuffer* ib = _CurrentIB.get();
	CIBDrvInfosBase* ibRecord = ib ? recordOf(*ib) : nullptr;
	if (!ibRecord || !ib->isResident())
	{
		vxwarning("%s: %s without an active index buffer", _WarningName, DrawKindNames[kind]);
		return false;
	}
	record.IndexBuffer = ib;
	if (end > ib->getNumIndexes())
	{
		vxwarning("%s: %s of indices %u to %llu past the %u indices of '%s'", _WarningName, DrawKindNames[kind], first,
		          (unsigned long long)end, ib->getNumIndexes(), ib->getName().c_str());
		return false;
	}
	// A drawn range whose every index lies inside the vertices needs no look at each (unless the
	// draw keeps them): its largest index is found once per write and range.
	if (!_KeepDraws && end * ibRecord->IndexBytes <= ibRecord->Memory.size())
	{
		// The remembered value holds for one write count, memory size and range. Drawing the same
		// range again without a write costs four comparisons, while alternating between two ranges
		// searches each time.
		if (ibRecord->MaxIndexWrites != ibRecord->Writes || ibRecord->MaxIndexBytes != ibRecord->Memory.size() ||
		    ibRecord->MaxIndexFirst != first || ibRecord->MaxIndexEnd != end)
		{
			ibRecord->MaxIndex = largestIndex(ibRecord->Memory.data(), first, end, ibRecord->IndexBytes);
			ibRecord->MaxIndexWrites = ibRecord->Writes;
			ibRecord->MaxIndexBytes = ibRecord->Memory.size();
			ibRecord->MaxIndexFirst = first;
			ibRecord->MaxIndexEnd = end;
		}
		// Tested at each draw, as the current vertex buffer and its count can change without any
		// write to the indices. When the test fails, the loop below finds the first offending
		// index for the warning. An empty range also passes there, even with no vertices.
		if (ibRecord->MaxIndex < vertexCount)
			return true;
	}
	if (_KeepDraws)
		record.Indices.reserve(size_t(end - first));
	for (uint64 n = first; n < end; ++n)
	{
		uint32 value = 0;
		// Also fails when the memory is shorter than the index count; the warning then shows 0,
		// since index leaves value alone.
		if (!ibRecord->index(uint32(n), value) || value >= vertexCount)
		{
			vxwarning("%s: %s: index %llu is %u, past the %llu vertices of '%s'", _WarningName, DrawKindNames[kind],
			          (unsigned long long)n, value, (unsigned long long)vertexCount, vb->getName().c_str());
			return false;
		}
		if (_KeepDraws)
			record.Indices.push_back(value);
	}
	return true;
}

// The common path of the six render calls. The order matters: the material is applied first so
// that the snapshot is current, the range is checked before renderDraw sees anything, and counts
// and logs change only once renderDraw has succeeded.
bool CDriverBase::draw(TDrawKind kind, CMaterial* mat, uint32 first, uint32 count)
{
	if (keepingCalls())
	{
		// "kind first count", built without the formatter: it is written for every draw.
		std::string line = DrawKindNames[kind];
		line += ' ';
		line += std::to_string(first);
		line += ' ';
		line += std::to_string(count);
		_CallLog.push_back(std::move(line));
	}
	if (mat)
		applyMaterial(*mat);
	CDrawRecord record;
	record.Kind = kind;
	record.First = first;
	record.Count = count;
	if (!_HasMaterial)
	{
		vxwarning("%s: %s before any material was set up", _WarningName, DrawKindNames[kind]);
		++_RangeErrors;
		return false;
	}
	record.Material = _LastMaterial;
	if (!checkRange(kind, first, count, record))
	{
		note(toString("rangeError %s %u %u", DrawKindNames[kind], first, count));
		// Counts refused ranges and draws without a material. A false from renderDraw is not
		// counted here.
		++_RangeErrors;
		return false;
	}
	if (!renderDraw(record))
		return false;
	// Counts primitives, not vertices: a draw of 10 quads adds 10. The three triangle kinds share
	// the default case.
	switch (kind)
	{
		case DrawLines:
			_Primitives.NLines += count;
			break;
		case DrawRawPoints:
			_Primitives.NPoints += count;
			break;
		case DrawRawQuads:
			_Primitives.NQuads += count;
			break;
		default:
			_Primitives.NTriangles += count;
			break;
	}
	if (_KeepDraws)
	{
		beginRecords();
		// Moved, not copied, because the record may hold all vertices and indices of the draw;
		// nothing may read it after this.
		_Draws.push_back(std::move(record));
	}
	return true;
}

bool CDriverBase::renderLines(CMaterial& mat, uint32 firstIndex, uint32 nlines)
{
	return draw(DrawLines, &mat, firstIndex, nlines);
}

bool CDriverBase::renderTriangles(CMaterial& mat, uint32 firstIndex, uint32 ntris)
{
	return draw(DrawTriangles, &mat, firstIndex, ntris);
}

bool CDriverBase::renderSimpleTriangles(uint32 firstIndex, uint32 ntris)
{
	return draw(DrawSimpleTriangles, nullptr, firstIndex, ntris);
}

bool CDriverBase::renderRawPoints(CMaterial& mat, uint32 startVertex, uint32 numPoints)
{
	return draw(DrawRawPoints, &mat, startVertex, numPoints);
}

bool CDriverBase::renderRawTriangles(CMaterial& mat, uint32 startVertex, uint32 numTri)
{
	return draw(DrawRawTriangles, &mat, startVertex, numTri);
}

bool CDriverBase::renderRawQuads(CMaterial& mat, uint32 startVertex, uint32 numQuads)
{
	return draw(DrawRawQuads, &mat, startVertex, numQuads);
}

void CDriverBase::setStageTexGenMode(uint32 stage, uint32 mode)
{
	note(toString("setStageTexGenMode %u %u", stage, mode));
	// A stage beyond the array is logged but not stored.
	if (stage < IDRV_MAT_MAXTEXTURES)
		_TexGenModes[stage] = mode;
}

void CDriverBase::profileRenderedPrimitives(CPrimitiveProfile& pIn, CPrimitiveProfile& pOut)
{
	// No primitive is dropped or split between input and output, so both report the same counts.
	// They cover the current frame, as swapBuffers resets them.
	pIn = _Primitives;
	pOut = _Primitives;
}

void CDriverBase::resetProfileCounters()
{
	note("resetProfileCounters");
	_Primitives.reset();
	_MaterialSetups = 0;
	_RangeErrors = 0;
}

void CDriverBase::beginFrameProfile()
{
	note("beginFrameProfile");
}

void CDriverBase::endFrameProfile()
{
	note("endFrameProfile");
}

void CDriverBase::beginVertexLockProfile()
{
	note("beginVertexLockProfile");
}

void CDriverBase::endVertexLockProfile(std::vector<std::string>& result)
{
	result.clear();
}

void CDriverBase::profileVertexAllocation(std::vector<std::string>& result)
{
	result.clear();
	for (IVBDrvInfos* info : _VBDrvInfos)
	{
		auto* record = static_cast<CVBDrvInfosBase*>(info);
		// Null once the buffer is gone while its record is still listed; the line then has an
		// empty name.
		CVertexBuffer* vb = record->OwnerBuffer.get();
		result.push_back(toString("%s: %u bytes", vb ? vb->getName().c_str() : "", uint32(record->Memory.size())));
	}
}

void CDriverBase::beginIndexLockProfile()
{
	note("beginIndexLockProfile");
}

void CDriverBase::endIndexLockProfile(std::vector<std::string>& result)
{
	result.clear();
}

void CDriverBase::profileIndexAllocation(std::vector<std::string>& result)
{
	result.clear();
	for (IIBDrvInfos* info : _IBDrvInfos)
	{
		auto* record = static_cast<CIBDrvInfosBase*>(info);
		CIndexBuffer* ib = record->OwnerBuffer.get();
		result.push_back(toString("%s: %u bytes", ib ? ib->getName().c_str() : "", uint32(record->Memory.size())));
	}
}

// ---------------------------------------------------------------------------------------------
// Transforms and state

void CDriverBase::setFrustum(float left, float right, float bottom, float top, float znear, float zfar,
                             bool perspective)
{
	note(toString("setFrustum %g %g %g %g %g %g %d", left, right, bottom, top, znear, zfar, perspective));
	// The six values are kept as given, so getFrustum returns them even when the matrix falls back
	// to identity.
	const float f[6] = {left, right, bottom, top, znear, zfar};
	std::copy(f, f + 6, _Frustum);
	_Perspective = perspective;
	// The projection as a column-major matrix; a degenerate box keeps the identity.
	float m[16] = {};
	float w = right - left, h = top - bottom, d = zfar - znear;
	// The divisions below need all three extents to differ from zero.
	if (w == 0 || h == 0 || d == 0)
	{
		_FrustumMatrix.identity();
		return;
	}
	if (perspective)
	{
		// Maps the near plane to -1 and the far plane to 1, looking down negative z. With znear 1
		// and zfar 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 /
		// 3 = 1. m[11] puts -z into w for the division.
		m[0] = 2 * znear / w;
		m[5] = 2 * znear / h;
		m[8] = (right + left) / w;
		m[9] = (top + bottom) / h;
		m[10] = -(zfar + znear) / d;
		m[11] = -1;
		m[14] = -2 * zfar * znear / d;
	}
	else
	{
		// Scales and shifts without a perspective division. For left 0 and right 800, m[0] is
		// 0.0025 and m[12] is -1, so x = 0 lands on -1 and x = 800 on 1.
		m[0] = 2 / w;
		m[5] = 2 / h;
		m[10] = -2 / d;
		m[12] = -(right + left) / w;
		m[13] = -(top + bottom) / h;
		m[14] = -(zfar + znear) / d;
		m[15] = 1;
	}
	_FrustumMatrix.set(m);
}

void CDriverBase::getFrustum(float& left, float& right, float& bottom, float& top, float& znear, float& zfar,
                             bool& perspective) const
{
	left = _Frustum[0];
	right = _Frustum[1];
	bottom = _Frustum[2];
	top = _Frustum[3];
	znear = _Frustum[4];
	zfar = _Frustum[5];
	perspective = _Perspective;
}

void CDriverBase::setFrustumMatrix(const CMatrix& frust)
{
	note("setFrustumMatrix");
	// Replaces the matrix alone: getFrustum still returns the values of the last setFrustum.
	_FrustumMatrix = frust;
}

void CDriverBase::setProjectionOffset(float offset)
{
	note(toString("setProjectionOffset %g", offset));
}

void CDriverBase::setupViewMatrix(const CMatrix& mtx)
{
	note("setupViewMatrix");
	// The camera position stays as it was; only setupViewMatrixEx changes it.
	_ViewMatrix = mtx;
}

void CDriverBase::setupViewMatrixEx(const CMatrix& mtx, const CVector& cameraPos)
{
	note("setupViewMatrixEx");
	_ViewMatrix = mtx;
	_CameraPos = cameraPos;
}

void CDriverBase::setupModelMatrix(const CMatrix& mtx)
{
	note("setupModelMatrix");
	_ModelMatrix = mtx;
}

void CDriverBase::enableNormalize(bool normalize)
{
	note(normalize ? "enableNormalize 1" : "enableNormalize 0");
	_Normalize = normalize;
}

void CDriverBase::enableFog(bool enable)
{
	note(enable ? "enableFog 1" : "enableFog 0");
	_FogActive = enable;
}

void CDriverBase::routeStageToTexCoord(uint32 stage, uint32 uvId)
{
	note(toString("routeStageToTexCoord %u %u", stage, uvId));
}

void CDriverBase::setupFog(float start, float end, CRGBA color)
{
	note(toString("setupFog %g %g", start, end));
	_FogStart = start;
	_FogEnd = end;
	_FogColor = color;
}

void CDriverBase::setupViewport(const CViewport& viewport)
{
	note(toString("setupViewport %g %g %g %g", viewport.getX(), viewport.getY(), viewport.getWidth(),
	              viewport.getHeight()));
	_Viewport = viewport;
}

void CDriverBase::setupScissor(const CScissor& scissor)
{
	note(toString("setupScissor %g %g %g %g", scissor.X, scissor.Y, scissor.Width, scissor.Height));
	_Scissor = scissor;
}

void CDriverBase::showCursor(bool show)
{
	note(show ? "showCursor 1" : "showCursor 0");
}

void CDriverBase::setMousePos(float x, float y)
{
	note(toString("setMousePos %g %g", x, y));
}

void CDriverBase::setCursorClip(bool horizontal, bool vertical)
{
	note(toString("setCursorClip %d %d", horizontal, vertical));
}

void CDriverBase::setCapture(bool capture)
{
	note(capture ? "setCapture 1" : "setCapture 0");
}

void CDriverBase::setCursorHidden(bool hidden)
{
	note(hidden ? "setCursorHidden 1" : "setCursorHidden 0");
}

void CDriverBase::setLowLatency(bool enable)
{
	note(enable ? "setLowLatency 1" : "setLowLatency 0");
}

void CDriverBase::setCursorHotSpot(uint32 x, uint32 y)
{
	note(toString("setCursorHotSpot %u %u", x, y));
}

void CDriverBase::setCursorShape(uint32 width, uint32 height, bool, uint32, uint32, bool)
{
	note(toString("setCursorShape %u %u", width, height));
}

void CDriverBase::setGamma(float gamma)
{
	note(toString("setGamma %g", gamma));
}

void CDriverBase::resetGamma()
{
	note("resetGamma");
}

bool CDriverBase::setRenderTarget(ITexture* tex, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipmapLevel,
                                  uint32 cubeFace)
{
	note(toString("setRenderTarget %s %u %u %u %u %u %u", tex ? "texture" : "frame", x, y, width, height, mipmapLevel,
	              cubeFace));
	// A target texture gets its record before it is used. A null texture selects the frame again.
	// Rectangle, level and face are only logged.
	if (tex)
		setupTexture(*tex);
	_RenderTarget = tex;
	return true;
}

bool CDriverBase::copyFrameBufferToTexture(ITexture* tex, uint32 level, uint32 offsetx, uint32 offsety, uint32 x,
                                           uint32 y, uint32 width, uint32 height)
{
	note(toString("copyFrameBufferToTexture %u %u %u %u %u %u %u", level, offsetx, offsety, x, y, width, height));
	// No pixels are copied here: the result says whether the copy is supported and a texture was
	// given.
	return tex != nullptr && Caps.CopyFrameBuffer;
}

void CDriverBase::setPolygonMode(TPolygonMode mode)
{
	note(toString("setPolygonMode %d", sint32(mode)));
	IDriver::setPolygonMode(mode);
}

void CDriverBase::setLight(uint8 num, const CLight& light)
{
	note(toString("setLight %u", uint32(num)));
	// Checked before the array is touched. The call is still in the log, but a number past the end
	// changes no light.
	if (num >= MaxLights)
	{
		vxwarning("%s: light %u past the %u lights", _WarningName, uint32(num), MaxLights);
		return;
	}
	_Lights[num] = light;
}

void CDriverBase::enableLight(uint8 num, bool enable)
{
	note(toString("enableLight %u %d", uint32(num), enable));
	if (num >= MaxLights)
	{
		vxwarning("%s: light %u past the %u lights", _WarningName, uint32(num), MaxLights);
		return;
	}
	_LightEnabled[num] = enable;
}

void CDriverBase::setAmbientColor(CRGBA color)
{
	note("setAmbientColor");
	_AmbientColor = color;
}

bool CDriverBase::preparePerPixelLighting(CRGBA, CRGBA, float)
{
	note("preparePerPixelLighting");
	return Caps.PerPixelLighting;
}

void CDriverBase::setAuxiliaryLight(bool enable, const CLight& light)
{
	note(enable ? "setAuxiliaryLight 1" : "setAuxiliaryLight 0");
	_AuxiliaryLightEnabled = enable;
	_AuxiliaryLight = light;
}

bool CDriverBase::supportPerPixelLighting(bool specular) const
{
	return specular ? Caps.PerPixelLightingSpecular : Caps.PerPixelLighting;
}

bool CDriverBase::supportTextureAddrMode(uint32 /* mode */) const
{
	return Caps.TextureAddrMode;
}

void CDriverBase::setOffsetAddrModeMatrix(uint32 stage, const float mat[4])
{
	note(toString("setOffsetAddrModeMatrix %u %g %g %g %g", stage, mat[0], mat[1], mat[2], mat[3]));
}

bool CDriverBase::isBumpEnvMapSupportedAtStage(uint32 stage)
{
	// The stages form a half-open range: with a first stage of 1 and 4 stages in all, 1 to 3
	// qualify.
	return Caps.BumpEnvMap && stage >= Caps.FirstBumpEnvStage && stage < Caps.NumTextureStages;
}

void CDriverBase::setBumpEnvMatrix(uint32 stage, const float mat[4])
{
	note(toString("setBumpEnvMatrix %u %g %g %g %g", stage, mat[0], mat[1], mat[2], mat[3]));
}

void CDriverBase::setConstantBlendColor(CRGBA col)
{
	note(toString("setConstantBlendColor %u %u %u %u", uint32(col.R), uint32(col.G), uint32(col.B), uint32(col.A)));
}

void CDriverBase::enableShadowCasterState(bool enable)
{
	note(enable ? "enableShadowCasterState 1" : "enableShadowCasterState 0");
}

void CDriverBase::setCaptureOptions(bool frames, bool depth, bool stencil)
{
	note(toString("setCaptureOptions %d %d %d", frames, depth, stencil));
}

void CDriverBase::resetCaptureOptions()
{
	note("resetCaptureOptions");
}

void CDriverBase::setCaptureLimit(uint32 frames)
{
	note(toString("setCaptureLimit %u", frames));
}

void CDriverBase::setCullMode(uint32 mode)
{
	note(toString("setCullMode %u", mode));
	_CullMode = mode;
}

void CDriverBase::enableStencilTest(bool enable)
{
	note(enable ? "enableStencilTest 1" : "enableStencilTest 0");
	_StencilTest = enable;
}

void CDriverBase::stencilFunc(uint32 function, sint32 ref, uint32 mask)
{
	note(toString("stencilFunc %u %d %u", function, ref, mask));
}

void CDriverBase::stencilOp(uint32 fail, uint32 zfail, uint32 zpass)
{
	note(toString("stencilOp %u %u %u", fail, zfail, zpass));
}

void CDriverBase::stencilMask(uint32 mask)
{
	note(toString("stencilMask %u", mask));
}

// ---------------------------------------------------------------------------------------------
// Occlusion queries

IOcclusionQuery* CDriverBase::createOcclusionQuery()
{
	note("createOcclusionQuery");
	// Callers must expect null when the capability is off.
	if (!Caps.OcclusionQuery)
		return nullptr;
	// The new query takes over the current script and goes into _Queries, which owns it until
	// deleteOcclusionQuery or the destructor.
	COcclusionQueryBase* query = new COcclusionQueryBase;
	query->ScriptedState = NextQueryState;
	query->ScriptedSamples = NextQuerySamples;
	query->ScriptedPendingFrames = NextQueryPendingFrames;
	query->FrameCount = &_FrameCount;
	_Queries.insert(query);
	return query;
}

// Sets the script for queries yet to be made and for those that exist. A query that has already
// ended keeps its state and sample count until it ends again.
void CDriverBase::scriptOcclusionQueries(IOcclusionQuery::TOcclusionType state, uint32 samples, uint32 pendingFrames)
{
	NextQueryState = state;
	NextQuerySamples = samples;
	NextQueryPendingFrames = pendingFrames;
	for (COcclusionQueryBase* q : _Queries)
	{
		q->ScriptedState = state;
		q->ScriptedSamples = samples;
		q->ScriptedPendingFrames = pendingFrames;
	}
}

void CDriverBase::deleteOcclusionQuery(IOcclusionQuery* oq)
{
	note("deleteOcclusionQuery");
	// Looking the pointer up first means that null, or a query made by another driver, is only
	// warned about and not deleted.
	auto found = _Queries.find(dynamic_cast<COcclusionQueryBase*>(oq));
	if (found == _Queries.end())
	{
		vxwarning("%s: deleting an occlusion query it did not make", _WarningName);
		return;
	}
	delete *found;
	_Queries.erase(found);
}

} // namespace VX3D
