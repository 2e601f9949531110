// Services around the windows: message boxes, module resources, cursors, images, the drawing
// recorder and the common dialogs, each recorded and answered from the test's script.
#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstring>
#include <unistd.h>

#include "model_internal.h"
#include "win/message_box.h"

namespace VXUI
{
const CModuleResources* moduleResources(HINSTANCE h);

// Stores a value under a fresh handle. One counter serves every table filled through here, so
// handles from different tables don't collide and a bare handle is enough for SelectObject and
// DeleteObject to find its kind. The caller must hold the lock. The returned pointer is into a
// std::map and stays good until that entry is erased.
template <class T> static T* newObject(std::map<UINT_PTR, T>& table, T value, UINT_PTR* handle)
{
	CModel& m = model();
	*handle = m.NextObject;
	// Handles step by 16: if the counter stands at 0x100, this object gets 0x100 and the next one
	// 0x110.
	m.NextObject += 0x10;
	return &(table[*handle] = std::move(value));
}

// Empty when the last SetCursor was given a handle the model doesn't hold, and after reset.
std::optional<CCursor> currentCursor()
{
	Lock l = lockModel();
	return model().Cursor_;
}

// Gives a copy, so the caller can read it after the lock is gone. An unknown handle gives an empty
// result.
std::optional<CCursor> cursorOf(HCURSOR cursor)
{
	Lock l = lockModel();
	auto it = model().Cursors.find(reinterpret_cast<UINT_PTR>(cursor));
	return it == model().Cursors.end() ? std::nullopt : std::optional<CCursor>(it->second);
}

// Reads the table LoadBitmapA fills beside Bitmaps. A bitmap from CreateBitmap has no entry there
// and gives an empty result.
std::optional<CBitmapResource> bitmapOf(HBITMAP bitmap)
{
	Lock l = lockModel();
	auto it = model().BitmapResources.find(reinterpret_cast<UINT_PTR>(bitmap));
	return it == model().BitmapResources.end() ? std::nullopt : std::optional<CBitmapResource>(it->second);
}

// The reference is to the live list: a later drawing call may move its elements and clearDrawCalls
// empties it, so copy whatever must outlast either.
const std::vector<CDrawCall>& drawCalls()
{
	return model().Draw;
}

void clearDrawCalls()
{
	Lock l = lockModel();
	model().Draw.clear();
}

// Returns a copy of the whole list; images added later don't show in it.
std::optional<CImageList> imageList(HIMAGELIST list)
{
	Lock l = lockModel();
	auto& t = model().ImageLists;
	auto it = t.find(reinterpret_cast<UINT_PTR>(list));
	if (it == t.end())
		return std::nullopt;
	return it->second;
}

// The resource id a LoadBitmapA handle was loaded from. 0 stands for any other handle, including
// those from CreateBitmap.
int bitmapId(HBITMAP bitmap)
{
	Lock l = lockModel();
	auto& t = model().Bitmaps;
	auto it = t.find(reinterpret_cast<UINT_PTR>(bitmap));
	return it == t.end() ? 0 : it->second;
}

// Answers queue up and are taken in the order given. An empty optional is the user pressing
// Cancel; a path may lack its extension, which fileDialog adds.
void scriptFileDialog(std::optional<std::string> path)
{
	Lock l = lockModel();
	model().FileAnswers.push_back(std::move(path));
}

// With folder "/d" and names "a" and "b" the answer is "/d", zero, "a", zero, "b". The zero is
// what tells fileDialog and missingFile that this is a folder with names; with no names at all the
// folder would be read as a plain path.
void scriptFileDialogFiles(const std::string& folder, const std::vector<std::string>& names)
{
	// Kept as one answer: the folder, then the names, each after a zero.
	std::string answer = folder;
	for (const std::string& n : names)
		answer += '\0' + n;
	Lock l = lockModel();
	model().FileAnswers.push_back(std::move(answer));
}

void scriptFolderDialog(std::optional<std::string> path)
{
	Lock l = lockModel();
	model().FolderAnswers.push_back(std::move(path));
}

// An empty colour means Cancel, and then the custom colours are not handed over either.
void scriptColourDialog(std::optional<COLORREF> colour, std::vector<COLORREF> custom)
{
	Lock l = lockModel();
	model().ColourAnswers.emplace_back(colour, std::move(custom));
}

void setFailUnscripted(bool fail)
{
	Lock l = lockModel();
	model().FailUnscripted = fail;
}

const std::vector<CFileDialogCall>& fileDialogCalls()
{
	return model().FileCalls;
}

// What EnumDisplaySettingsA reports as the current mode. reset leaves these values as they are.
void setDisplayMode(DWORD width, DWORD height, DWORD bpp)
{
	Lock l = lockModel();
	model().DisplayWidth = width;
	model().DisplayHeight = height;
	model().DisplayBpp = bpp;
}

// Brings the model back to an empty desktop between tests. The handle counter is not rewound here,
// so a handle kept from before doesn't come to name a new object.
void reset()
{
	// Windows are destroyed first, before the lock is taken, while their entries and scripts are
	// still in the model; clearing the tables first would leave DestroyWindow nothing to work on.
	for (HWND h : topLevelWindows())
		DestroyWindow(h);
	Lock l = lockModel();
	CModel& m = model();
	m.Windows.clear();
	m.Queue.clear();
	m.Timers.clear();
	m.Focus = m.Foreground = m.Capture = 0;
	m.Keys.clear();
	m.Scripts.clear();
	m.IdleHook = nullptr;
	m.EventSource = nullptr;
	m.Hand = CModel::CHand();
	m.FileAnswers.clear();
	m.FolderAnswers.clear();
	m.ColourAnswers.clear();
	m.FailUnscripted = false;
	m.FileCalls.clear();
	m.Draw.clear();
	m.Cursor_.reset();
	m.Dcs.clear();
	m.Pens.clear();
	m.Menus.clear();
	m.Classes.clear();
	m.PopupAnswers.clear();
	m.PopupCalls.clear();
	m.Brushes.clear();
	m.Fonts.clear();
	m.BitmapBytes.clear();
	// Must be emptied together with Pens, Brushes and Fonts: stockObject and GetSysColorBrush
	// trust the handles cached here, and one left behind would point at an object that is gone.
	m.StockObjects.clear();
	m.Icons.clear();
	m.Active = 0;
}

// Atomic, so they are counted and read without the model's lock. reset does not set them back, so
// a test compares counts before and after.
std::atomic<int> CustomControlInits{0}, CommonControlInits{0};

CControlInits controlInits()
{
	return {CustomControlInits.load(), CommonControlInits.load()};
}
} // namespace VXUI

using namespace VXUI;

// Null is turned into text before the strings are built: no text becomes an empty message, no
// caption becomes "Error".
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
	return VXWIN::messageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

// Returns the number of characters copied, without the closing zero. A text too long is cut:
// "Hello" into a buffer of 4 gives "Hel" and returns 3.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size)
{
	if (!buffer || size <= 0)
		return 0;
	// Set before the lookup, so that a missing module or id leaves an empty string and not the
	// caller's old bytes.
	buffer[0] = 0;
	Lock l = lockModel();
	const CModuleResources* r = moduleResources(module);
	if (!r)
		return 0;
	for (const auto& [sid, text] : r->Strings)
		if (sid == id)
		{
			int n = std::min<int>(int(text.size()), size - 1);
			std::memcpy(buffer, text.data(), size_t(n));
			buffer[n] = 0;
			return n;
		}
	return 0;
}

// A registered module gives its recorded path, a null module the path of the running program; a
// handle that is neither gives 0 and leaves the buffer untouched.
DWORD GetModuleFileNameA(HINSTANCE module, LPSTR buffer, DWORD size)
{
	if (!buffer || !size)
		return 0;
	std::string path;
	{
		Lock l = lockModel();
		if (const CModuleResources* r = moduleResources(module))
			path = r->Path;
		else if (module)
			return 0;
	}
	if (!module)
	{
		char exe[4096];
		// readlink writes no closing zero, so the length it returns is what bounds the string.
		ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
		if (n <= 0)
			return 0;
		path.assign(exe, size_t(n));
	}
	// One byte is kept for the zero. A path of 10 characters in a buffer of 5 copies 4 and returns
	// 5; a path of 4 fits and returns 4.
	DWORD n = DWORD(std::min<size_t>(path.size(), size - 1));
	std::memcpy(buffer, path.data(), n);
	buffer[n] = 0;
	// A name cut to the buffer returns the buffer's size, so that the caller can tell.
	return path.size() < size ? n : size;
}

// The version block: a marker, then the fixed file information.
namespace
{
// Written by GetFileVersionInfoA and checked by VerQueryValueA, so that a block filled by
// something else is refused.
constexpr DWORD VersionMarker = 0x56455253; // "VERS"
struct CVersionBlock
{
	DWORD Marker;
	VS_FIXEDFILEINFO Info;
};

// Call with the lock held, and use the result under it. The path must match the registered one
// character for character; no folder or letter case is evened out.
const CModuleResources* moduleByPath(LPCSTR path)
{
	if (!path)
		return nullptr;
	for (auto& m : model().Modules)
		if (m->Resources.Path == path)
			return &m->Resources;
	return nullptr;
}
} // namespace

// 0 means that the module is unknown or carries no version. Otherwise it is the least size
// GetFileVersionInfoA accepts.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle)
{
	if (handle)
		*handle = 0;
	Lock l = lockModel();
	const CModuleResources* r = moduleByPath(fileName);
	return r && r->Version ? DWORD(sizeof(CVersionBlock)) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, void* data)
{
	Lock l = lockModel();
	const CModuleResources* r = moduleByPath(fileName);
	if (!r || !r->Version || !data || size < sizeof(CVersionBlock))
		return FALSE;
	const auto& v = *r->Version;
	CVersionBlock b{};
	b.Marker = VersionMarker;
	b.Info.dwSignature = 0xFEEF04BD;
	b.Info.dwStrucVersion = 0x00010000;
	b.Info.dwFileVersionMS = (DWORD(v[0]) << 16) | v[1];
	b.Info.dwFileVersionLS = (DWORD(v[2]) << 16) | v[3];
	// A module without a product version of its own reports its file version in both places.
	const auto& pv = r->ProductVersion ? *r->ProductVersion : v;
	b.Info.dwProductVersionMS = (DWORD(pv[0]) << 16) | pv[1];
	b.Info.dwProductVersionLS = (DWORD(pv[2]) << 16) | pv[3];
	// The block is built apart and copied in one go, so a refused call leaves the caller's memory
	// as it was.
	std::memcpy(data, &b, sizeof(b));
	return TRUE;
}

// Resources by type: each found one is a block kept for the module's life.
struct VxResourceTag
{
	HMODULE Module;
	int Type, Id;
	std::vector<BYTE> Bytes;
};

// The list is allocated once and not destroyed at exit, so handles stay good even for code that
// runs during shutdown. Entries are held by pointer: growing the list moves the pointers, not the
// blocks that callers hold.
static std::vector<std::unique_ptr<VxResourceTag>>& resourceBlocks()
{
	static auto* blocks = new std::vector<std::unique_ptr<VxResourceTag>>;
	return *blocks;
}

// Resources are named by number only; a string name finds nothing. The first request checks the id
// against the module's tables and makes a block, and later ones get that same block back, so equal
// requests give equal handles.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
	if (!IS_INTRESOURCE(name) || !IS_INTRESOURCE(type))
		return nullptr;
	const int id = int(reinterpret_cast<UINT_PTR>(name)), kind = int(reinterpret_cast<UINT_PTR>(type));
	Lock l = lockModel();
	const CModuleResources* r = moduleResources(module);
	if (!r)
		return nullptr;
	for (auto& b : resourceBlocks())
		if (b->Module == module && b->Type == kind && b->Id == id)
			return b.get();
	std::vector<BYTE> bytes;
	auto has = [id](const auto& list)
	{ return std::any_of(list.begin(), list.end(), [id](const auto& t) { return t.Id == id; }); };
	switch (kind)
	{
		case 16: // version
		{
			if (id != 1 || !r->Version)
				return nullptr;
			bytes.resize(sizeof(CVersionBlock));
			// GetFileVersionInfoA takes the lock itself, so it is let go for the call and taken
			// again before the block list is touched.
			l.unlock();
			if (!GetFileVersionInfoA(r->Path.c_str(), 0, DWORD(bytes.size()), bytes.data()))
				return nullptr;
			l.lock();
			break;
		}
		case 5: // dialog
			if (!has(r->Dialogs))
				return nullptr;
			break;
		case 4: // menu
			if (!has(r->Menus))
				return nullptr;
			break;
		case 241: // tool bar
			if (!has(r->ToolBars))
				return nullptr;
			break;
		case 3:
		case 14: // icon
			if (std::find(r->Icons.begin(), r->Icons.end(), id) == r->Icons.end())
				return nullptr;
			break;
		// Strings are found by block, not by their own id: block 1 covers ids 0 to 15, and string
		// 100 is in block 100 / 16 + 1 = 7. One string in the range is enough for the block to
		// exist.
		case 6: // a block of 16 strings
			if (std::none_of(r->Strings.begin(), r->Strings.end(),
			                 [id](const auto& s) { return int(s.first / 16 + 1) == id; }))
				return nullptr;
			break;
		default:
			return nullptr;
	}
	resourceBlocks().push_back(std::make_unique<VxResourceTag>(VxResourceTag{module, kind, id, std::move(bytes)}));
	return resourceBlocks().back().get();
}

// The handle is compared with the known blocks before anything in it is read, so a foreign pointer
// gives null. A null module matches any owner.
HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
	Lock l = lockModel();
	for (auto& b : resourceBlocks())
		if (b.get() == resource && (b->Module == module || !module))
			return b->Bytes.empty() ? static_cast<HGLOBAL>(b.get()) : static_cast<HGLOBAL>(b->Bytes.data());
	return nullptr;
}

// LoadResource already returned a plain pointer, so there is nothing to lock and nothing to
// release.
void* LockResource(HGLOBAL data)
{
	return data;
}

// 0 is the answer both for an unknown handle and for a resource that is found but carries no
// bytes, such as a dialog or a menu.
DWORD SizeofResource(HMODULE module, HRSRC resource)
{
	Lock l = lockModel();
	for (auto& b : resourceBlocks())
		if (b.get() == resource && (b->Module == module || !module))
			return DWORD(b->Bytes.size());
	return 0;
}

HMODULE GetModuleHandleA(LPCSTR name)
{
	if (name)
		return findModule(name);
	// The program: a module of its own, never one a library registered.
	char exe[4096];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	return attachModule("", n > 0 ? std::string(exe, size_t(n)) : std::string());
}

// Answers the root query "\" alone; any other sub-block fails. The result points into the caller's
// own block and lives no longer than that does.
BOOL VerQueryValueA(const void* block, LPCSTR subBlock, void** buffer, UINT* length)
{
	if (!block || !subBlock || !buffer || std::strcmp(subBlock, "\\") != 0)
		return FALSE;
	auto* b = static_cast<const CVersionBlock*>(block);
	if (b->Marker != VersionMarker)
		return FALSE;
	*buffer = const_cast<VS_FIXEDFILEINFO*>(&b->Info);
	if (length)
		*length = sizeof(VS_FIXEDFILEINFO);
	return TRUE;
}

namespace
{
std::atomic<bool> ManualTime{false};
} // namespace

// Switches timeGetTime between the model's clock and the system's. The two need not agree, so a
// time taken before the switch should not be compared with one taken after.
void VXUI::setManualTime(bool manual)
{
	ManualTime = manual;
}

DWORD timeGetTime()
{
	if (ManualTime)
		return VXUI::clockNow();
	using namespace std::chrono;
	// Cut to 32 bits, the count wraps after about 49.7 days. An unsigned difference of two times
	// stays right across one wrap; a plain comparison does not.
	return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A null module asks for a system cursor and any number is accepted. Each load makes a new handle,
// even for a cursor loaded before.
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name)
{
	Lock l = lockModel();
	if (!IS_INTRESOURCE(name))
		return nullptr;
	int id = int(reinterpret_cast<UINT_PTR>(name));
	const CModuleResources* r = module ? moduleResources(module) : nullptr;
	if (module && !r)
		return nullptr;
	CCursor c{module, id};
	// A module that lists its cursors must list this one. With an empty list there is nothing to
	// check against, so the id is accepted and size and hot spot keep their defaults.
	if (r && !r->Cursors.empty())
	{
		auto it =
		    std::find_if(r->Cursors.begin(), r->Cursors.end(), [id](const CCursorResource& e) { return e.Id == id; });
		if (it == r->Cursors.end())
			return nullptr;
		c.Width = it->Width, c.Height = it->Height, c.HotSpot = it->HotSpot;
	}
	UINT_PTR h;
	newObject(model().Cursors, c, &h);
	return reinterpret_cast<HCURSOR>(h);
}

HICON LoadIconA(HINSTANCE module, LPCSTR name)
{
	return LoadCursorA(module, name);
}

// The current cursor is stored as a value, so the old handle has to be found again by module and
// id. If the same cursor was loaded twice, the lowest of its handles comes back. A null or unknown
// handle leaves no cursor set.
HCURSOR SetCursor(HCURSOR cursor)
{
	Lock l = lockModel();
	CModel& m = model();
	HCURSOR old = nullptr;
	if (m.Cursor_)
		for (auto& [h, c] : m.Cursors)
			if (c.Module == m.Cursor_->Module && c.Id == m.Cursor_->Id)
			{
				old = reinterpret_cast<HCURSOR>(h);
				break;
			}
	auto it = m.Cursors.find(reinterpret_cast<UINT_PTR>(cursor));
	if (it == m.Cursors.end())
		m.Cursor_.reset();
	else
		m.Cursor_ = it->second;
	return old;
}

// Writes two tables under one handle: Bitmaps holds the id, BitmapResources the size and face.
// ImageList_Add reads both, and DeleteObject has to drop both.
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name)
{
	Lock l = lockModel();
	const CModuleResources* r = module ? moduleResources(module) : nullptr;
	if (!IS_INTRESOURCE(name) || (module && !r))
		return nullptr;
	const int id = int(reinterpret_cast<UINT_PTR>(name));
	CBitmapResource info{id};
	// As for cursors, the id is checked only when the module lists bitmaps; otherwise the record
	// carries little more than the id.
	if (r && !r->Bitmaps.empty())
	{
		auto it =
		    std::find_if(r->Bitmaps.begin(), r->Bitmaps.end(), [id](const CBitmapResource& e) { return e.Id == id; });
		if (it == r->Bitmaps.end())
			return nullptr;
		info = *it;
	}
	if (r)
		for (const auto& [faceId, face] : r->BitmapFaces)
			if (faceId == id)
				info.Face = face;
	UINT_PTR h;
	newObject(model().Bitmaps, id, &h);
	model().BitmapResources[h] = info;
	return reinterpret_cast<HBITMAP>(h);
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow)
{
	Lock l = lockModel();
	UINT_PTR h;
	newObject(model().ImageLists, CImageList{cx, cy, flags, initial, {}, grow, {}}, &h);
	return reinterpret_cast<HIMAGELIST>(h);
}

// Returns the index of the first image added, or -1 for an unknown list. A list that holds 3
// images returns 3, whatever the length of the strip.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
	Lock l = lockModel();
	auto& t = model().ImageLists;
	auto it = t.find(reinterpret_cast<UINT_PTR>(list));
	if (it == t.end())
		return -1;
	auto& bm = model().Bitmaps;
	auto idOf = [&](HBITMAP b)
	{
		auto f = bm.find(reinterpret_cast<UINT_PTR>(b));
		return f == bm.end() ? 0 : f->second;
	};
	// A strip of a known width gives one image per image width.
	const auto info = model().BitmapResources.find(reinterpret_cast<UINT_PTR>(image));
	const int width = info == model().BitmapResources.end() ? 0 : info->second.Width;
	// A strip 64 wide in a list of width 16 gives 4 images; 70 wide also gives 4 and the rest is
	// dropped. A bitmap of unknown width, or one narrower than an image, counts as one.
	const int count = it->second.Cx > 0 && width >= it->second.Cx ? width / it->second.Cx : 1;
	const int first = int(it->second.Images.size());
	for (int i = 0; i < count; ++i)
	{
		it->second.Images.emplace_back(idOf(image), idOf(mask));
		// Images and MaskColours grow in step, so one index serves both; the marker says that this
		// image has no mask colour.
		it->second.MaskColours.push_back(NoMaskColour);
	}
	return first;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
	auto l = imageList(list);
	return l ? int(l->Images.size()) : 0;
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
	Lock l = lockModel();
	return model().ImageLists.erase(reinterpret_cast<UINT_PTR>(list)) ? TRUE : FALSE;
}

void InitCommonControls()
{
	++VXUI::CommonControlInits;
}

// Drawing recorder

static CModel::CDc* dcOf(HDC dc)
{
	auto& t = model().Dcs;
	auto it = t.find(reinterpret_cast<UINT_PTR>(dc));
	return it == t.end() ? nullptr : &it->second;
}

// Appends one call with a copy of the state the context has now, so the record still reads right
// after the pen is deleted or the context released. Call with the lock held. The reference is to
// the end of the list: fill in the extra fields at once, before another call is recorded.
static CDrawCall& record(const char* op, HDC dc, int a = 0, int b = 0, int c = 0)
{
	CModel& m = model();
	CDrawCall call;
	call.Op = op;
	call.A = a;
	call.B = b;
	call.C = c;
	if (CModel::CDc* d = dcOf(dc))
	{
		call.Window = hwndOf(d->Window);
		call.Rop = d->Rop;
		// A slot may hold no object, or one deleted since it was selected. Then nothing is found
		// and the call keeps its default pen, brush or font values.
		auto p = m.Pens.find(d->Pen);
		if (p != m.Pens.end())
		{
			call.PenStyle = p->second.Style;
			call.PenWidth = p->second.Width;
			call.PenColour = p->second.Colour;
		}
		if (auto b = m.Brushes.find(d->Brush); b != m.Brushes.end())
		{
			call.NullBrush = b->second.Null;
			call.BrushColour = b->second.Colour;
		}
		if (auto f = m.Fonts.find(d->Font); f != m.Fonts.end())
		{
			call.FontName = f->second.Name;
			call.FontHeight = f->second.Height;
		}
		call.TextColour = d->TextColour;
		call.Origin = d->Origin;
	}
	m.Draw.push_back(call);
	return m.Draw.back();
}

HDC GetDC(HWND hwnd)
{
	Lock l = lockModel();
	UINT_PTR h;
	newObject(model().Dcs, CModel::CDc{key(hwnd)}, &h);
	// Recorded after the context is stored, since record looks up the window through it.
	record("GetDC", reinterpret_cast<HDC>(h));
	return reinterpret_cast<HDC>(h);
}

int ReleaseDC(HWND, HDC dc)
{
	Lock l = lockModel();
	if (!dcOf(dc))
		return 0;
	// Recorded before the erase; the other way round the call would lose its window and state.
	record("ReleaseDC", dc);
	model().Dcs.erase(reinterpret_cast<UINT_PTR>(dc));
	return 1;
}

int SetROP2(HDC dc, int mode)
{
	Lock l = lockModel();
	CModel::CDc* d = dcOf(dc);
	if (!d)
		return 0;
	int old = d->Rop;
	// Set before recording, so that the call already shows the new mode in Rop as well as in A.
	d->Rop = mode;
	record("SetROP2", dc, mode);
	return old;
}

int SetBkMode(HDC dc, int mode)
{
	Lock l = lockModel();
	CModel::CDc* d = dcOf(dc);
	if (!d)
		return 0;
	int old = d->BkMode;
	d->BkMode = mode;
	record("SetBkMode", dc, mode);
	return old;
}

HPEN CreatePen(int style, int width, COLORREF colour)
{
	Lock l = lockModel();
	UINT_PTR h;
	newObject(model().Pens, CModel::CPen{style, width, colour}, &h);
	// A pen is made without a context, so record has no state to copy and the call is filled by
	// hand.
	CDrawCall call;
	call.Op = "CreatePen";
	call.PenStyle = style;
	call.PenWidth = width;
	call.PenColour = colour;
	model().Draw.push_back(call);
	return reinterpret_cast<HPEN>(h);
}

// The kind is found by asking each table in turn, which works because handles are unique across
// them. An unknown handle returns null, changes nothing and leaves no record.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
	Lock l = lockModel();
	CModel::CDc* d = dcOf(dc);
	if (!d)
		return nullptr;
	// Each kind of object has its slot; the previous one of that kind comes back.
	CModel& m = model();
	UINT_PTR h = reinterpret_cast<UINT_PTR>(object), old = 0;
	if (m.Pens.count(h))
	{
		old = d->Pen;
		d->Pen = h;
	}
	else if (m.Brushes.count(h))
	{
		old = d->Brush;
		d->Brush = h;
	}
	else if (m.Fonts.count(h))
	{
		old = d->Font;
		d->Font = h;
	}
	else if (m.BitmapBytes.count(h) || m.Bitmaps.count(h))
	{
		old = d->Bitmap;
		d->Bitmap = h;
	}
	else
		return nullptr;
	record("SelectObject", dc);
	return reinterpret_cast<HGDIOBJ>(old);
}

// Stock objects and system colour brushes report success but are kept, because their handles are
// shared by everyone who asks for them. Contexts that have the object selected are not searched.
BOOL DeleteObject(HGDIOBJ object)
{
	Lock l = lockModel();
	CModel& m = model();
	UINT_PTR h = reinterpret_cast<UINT_PTR>(object);
	for (auto& [id, stock] : m.StockObjects)
		if (stock == h)
			return TRUE; // stock objects stay
	// Not part of the test for success: this entry only goes along with one in Bitmaps.
	m.BitmapResources.erase(h);
	// Stops at the first table that had the handle, which is enough since no two tables share one.
	bool found =
	    m.Pens.erase(h) || m.Bitmaps.erase(h) || m.Brushes.erase(h) || m.Fonts.erase(h) || m.BitmapBytes.erase(h);
	if (found)
	{
		CDrawCall call;
		call.Op = "DeleteObject";
		m.Draw.push_back(call);
	}
	return found;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous)
{
	Lock l = lockModel();
	if (!dcOf(dc))
		return FALSE;
	if (previous)
		*previous = POINT{0, 0};
	record("MoveToEx", dc, x, y);
	return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
	Lock l = lockModel();
	if (!dcOf(dc))
		return FALSE;
	record("LineTo", dc, x, y);
	return TRUE;
}

// Common dialogs

static std::vector<std::pair<std::string, std::string>> parseFilters(LPCSTR filter)
{
	std::vector<std::pair<std::string, std::string>> r;
	if (!filter)
		return r;
	const char* p = filter;
	while (*p)
	{
		std::string name = p;
		p += name.size() + 1;
		std::string pattern = p;
		p += pattern.size() + 1;
		r.emplace_back(name, pattern);
		// An empty pattern has just consumed the closing zero, so the loop must stop here and not
		// read the byte after it.
		if (pattern.empty())
			break;
	}
	return r;
}

// "/a/report" with "txt" or ".txt" becomes "/a/report.txt". A name that already has a dot is kept,
// as is a path that ends in a slash.
std::string VXUI::withDefaultExtension(const std::string& path, const std::string& defaultExt, bool save)
{
	// Leading dots are dropped. If there is nothing but dots, the search gives npos, the minimum
	// brings it down to the size, and the result is empty instead of an exception.
	const std::string ext = defaultExt.substr(std::min(defaultExt.find_first_not_of('.'), defaultExt.size()));
	// A pattern or a list names no one extension.
	if (ext.empty() || ext.find_first_of("*?;/\\") != std::string::npos)
		return path;
	// With no slash, npos + 1 wraps to 0 and the whole path is the name. Looking for the dot from
	// here on keeps "/a.b/report" from counting as having an extension.
	const size_t nameAt = path.find_last_of("/\\") + 1;
	if (nameAt == path.size() || path.find('.', nameAt) != std::string::npos)
		return path;
	std::error_code error;
	// When opening, a file that exists under the bare name is the one meant. When saving, the
	// extension is added even so.
	if (!save && std::filesystem::is_regular_file(path, error))
		return path;
	return path + "." + ext;
}

// The first file of an answer (a path, or a folder and its names) that is not there; "" when all are.
static std::string missingFile(const std::optional<std::string>& answer)
{
	if (!answer)
		return "";
	std::vector<std::string> paths;
	const size_t zero = answer->find('\0');
	if (zero == std::string::npos)
		paths.push_back(*answer);
	else
		for (size_t at = zero + 1; at <= answer->size();)
		{
			const size_t next = std::min(answer->find('\0', at), answer->size());
			if (next > at)
				paths.push_back(answer->substr(0, zero) + "/" + answer->substr(at, next - at));
			at = next + 1;
		}
	for (const std::string& p : paths)
	{
		std::error_code error;
		if (!std::filesystem::is_regular_file(p, error))
			return p;
	}
	return "";
}

// Both file dialogs run through here: record the request, take an answer from the script, or else
// from the screen hook, then write it into the caller's structure. With neither source it reports
// that on stderr and counts as cancelled.
static BOOL fileDialog(OPENFILENAMEA* ofn, bool save)
{
	if (!ofn)
		return FALSE;
	std::optional<std::string> answer;
	bool scripted;
	bool fail;
	{
		Lock l = lockModel();
		CModel& m = model();
		CFileDialogCall call;
		call.Save = save;
		call.Filters = parseFilters(ofn->lpstrFilter);
		call.InitialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
		call.InitialFile = ofn->lpstrFile ? ofn->lpstrFile : "";
		call.DefaultExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
		call.Title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
		call.BufferSize = ofn->nMaxFile;
		call.Flags = ofn->Flags;
		call.Owner = ofn->hwndOwner;
		m.FileCalls.push_back(call);
		// Noted before the loop empties the queue. If every scripted name is refused, this stays
		// true with no answer left, which ends as Cancel and does not go on to the screen.
		scripted = !m.FileAnswers.empty();
		// A file that must exist: the user's names of none are refused, until a name or Cancel.
		while (!m.FileAnswers.empty())
		{
			answer = m.FileAnswers.front();
			m.FileAnswers.pop_front();
			// Only a single path gets the default extension; a folder with names is left as
			// scripted.
			if (answer && answer->find('\0') == std::string::npos)
				answer = withDefaultExtension(*answer, call.DefaultExt, save);
			const std::string missing = !save && (ofn->Flags & OFN_FILEMUSTEXIST) ? missingFile(answer) : "";
			if (missing.empty())
				break;
			writeStderr("open dialog: " + missing + ": file not found");
			answer.reset();
		}
		fail = m.FailUnscripted;
	}
	// The script comes first, so a test with answers queued does not open a dialog on screen. The
	// hook runs with the lock let go, so other threads can reach the model while it waits.
	if (!scripted && screenHooks().ChooseFile)
	{
		const CFileDialogCall call = fileDialogCalls().back();
		scripted = screenHooks().ChooseFile(call, answer);
		if (answer && answer->find('\0') == std::string::npos)
			answer = withDefaultExtension(*answer, call.DefaultExt, save);
	}
	if (!scripted)
	{
		writeStderr(std::string(save ? "save" : "open") + " dialog: no answer scripted, " +
		            (fail ? "failing" : "cancelled"));
		return FALSE;
	}
	if (!answer)
		return FALSE; // Cancel leaves the buffer as it was
	if (size_t zero = answer->find('\0'); zero != std::string::npos)
	{
		// Several names in one folder.
		std::string folder = answer->substr(0, zero);
		std::vector<std::string> names;
		for (size_t at = zero + 1;;)
		{
			size_t next = answer->find('\0', at);
			names.push_back(answer->substr(at, next == std::string::npos ? std::string::npos : next - at));
			if (next == std::string::npos)
				break;
			at = next + 1;
		}
		// Several names go out as a block only if the caller allows it. Otherwise the first name
		// alone is joined to the folder and handled as a single path, which is also how one
		// scripted name ends up.
		if (names.size() > 1 && (ofn->Flags & OFN_ALLOWMULTISELECT))
		{
			std::string block = folder + '\0';
			for (const std::string& n : names)
				block += n + '\0';
			// The second zero closes the list: "/d" with "a" and "b" takes 3 + 2 + 2 + 1 = 8
			// bytes, and the first name starts at offset 3.
			block += '\0';
			if (!ofn->lpstrFile || block.size() > ofn->nMaxFile)
			{
				writeStderr("open dialog: the " + std::to_string(names.size()) + " files chosen need " +
				            std::to_string(block.size()) + " bytes, past the " + std::to_string(ofn->nMaxFile) +
				            " the caller holds: none is given");
				return FALSE;
			}
			std::memcpy(ofn->lpstrFile, block.data(), block.size());
			ofn->nFileOffset = WORD(folder.size() + 1);
			ofn->nFileExtension = 0;
			return TRUE;
		}
		answer = folder + "/" + names.front();
	}
	if (!ofn->lpstrFile || answer->size() + 1 > ofn->nMaxFile)
		return FALSE; // too long for the caller's buffer: nothing written
	std::memcpy(ofn->lpstrFile, answer->c_str(), answer->size() + 1);
	size_t slash = answer->find_last_of("/\\");
	size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
	size_t dot = answer->find_last_of('.');
	// Offsets into the path: for "/a/report.txt" the name starts at 3 and the extension at 10.
	// Without a dot in the name the extension offset is the path's length, which is the closing
	// zero; a dot in a folder doesn't count.
	ofn->nFileOffset = WORD(nameAt);
	ofn->nFileExtension = WORD(dot == std::string::npos || dot < nameAt ? answer->size() : dot + 1);
	if (ofn->lpstrFileTitle && ofn->nMaxFileTitle)
	{
		std::string title = answer->substr(nameAt);
		// The title is optional and is cut to fit, unlike the path, where a short buffer fails the
		// whole call.
		size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
		std::memcpy(ofn->lpstrFileTitle, title.data(), n);
		ofn->lpstrFileTitle[n] = 0;
	}
	return TRUE;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn)
{
	return fileDialog(ofn, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn)
{
	return fileDialog(ofn, true);
}

// The folder list handed to the caller: just the path. SHBrowseForFolderA makes it,
// SHGetPathFromIDListA reads it and CoTaskMemFree ends it.
struct VxIdListTag
{
	std::string Path;
};

// The caller owns the result and gives it back through CoTaskMemFree. Null means Cancel, or that
// neither the script nor the screen had an answer.
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info)
{
	std::optional<std::string> answer;
	bool scripted;
	{
		Lock l = lockModel();
		CModel& m = model();
		scripted = !m.FolderAnswers.empty();
		if (scripted)
		{
			answer = m.FolderAnswers.front();
			m.FolderAnswers.pop_front();
		}
	}
	if (!scripted && screenHooks().ChooseFolder)
		scripted = screenHooks().ChooseFolder(info ? info->hwndOwner : nullptr,
		                                      info && info->lpszTitle ? info->lpszTitle : "", answer);
	if (!scripted)
	{
		writeStderr("folder dialog: no answer scripted, cancelled");
		return nullptr;
	}
	if (!answer)
		return nullptr;
	if (info && info->pszDisplayName)
	{
		size_t slash = answer->find_last_of("/\\");
		std::string name = slash == std::string::npos ? *answer : answer->substr(slash + 1);
		// The display name buffer carries no size, so it must have room for 260 bytes: 259
		// characters and the zero.
		name = name.substr(0, 259);
		std::memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
	}
	return new VxIdListTag{*answer};
}

// The caller's buffer must hold 260 bytes. A path of 259 characters just fits; a longer one fails
// with nothing written, rather than being cut to another folder's name.
BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE list, LPSTR path)
{
	if (!list || !path || list->Path.size() >= 260)
		return FALSE;
	std::memcpy(path, list->Path.c_str(), list->Path.size() + 1);
	return TRUE;
}

// Deletes its argument as a folder list, so only pointers from SHBrowseForFolderA belong here.
// Null does nothing.
void CoTaskMemFree(void* p)
{
	delete static_cast<VxIdListTag*>(p);
}

// On Cancel the caller's structure is left as it was. Custom colours come from the script alone;
// an answer from the screen leaves the caller's array alone.
BOOL ChooseColorA(CHOOSECOLORA* cc)
{
	if (!cc)
		return FALSE;
	std::optional<COLORREF> colour;
	std::vector<COLORREF> custom;
	bool scripted;
	{
		Lock l = lockModel();
		CModel& m = model();
		scripted = !m.ColourAnswers.empty();
		if (scripted)
		{
			colour = m.ColourAnswers.front().first;
			custom = m.ColourAnswers.front().second;
			m.ColourAnswers.pop_front();
		}
	}
	if (!scripted && screenHooks().ChooseColour)
		scripted = screenHooks().ChooseColour(cc->hwndOwner, (cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0, colour);
	if (!scripted)
	{
		writeStderr("colour dialog: no answer scripted, cancelled");
		return FALSE;
	}
	if (!colour)
		return FALSE;
	cc->rgbResult = *colour;
	// The caller's array is taken to have 16 places. A shorter script fills the first ones and
	// leaves the rest.
	if (cc->lpCustColors)
		for (size_t i = 0; i < custom.size() && i < 16; ++i)
			cc->lpCustColors[i] = custom[i];
	return TRUE;
}

// Knows the current mode alone and refuses any mode number, so a caller that lists modes by index
// gets none.
BOOL EnumDisplaySettingsA(LPCSTR, DWORD mode, DEVMODEA* devMode)
{
	if (!devMode || mode != ENUM_CURRENT_SETTINGS)
		return FALSE;
	Lock l = lockModel();
	devMode->dmPelsWidth = model().DisplayWidth;
	devMode->dmPelsHeight = model().DisplayHeight;
	devMode->dmBitsPerPel = model().DisplayBpp;
	devMode->dmDisplayFrequency = 60;
	return TRUE;
}

// Drawing beyond lines

static UINT_PTR stockObject(int id)
{
	CModel& m = model();
	auto it = m.StockObjects.find(id);
	if (it != m.StockObjects.end())
		return it->second;
	UINT_PTR h;
	switch (id)
	{
		case NULL_BRUSH:
			newObject(m.Brushes, CModel::CBrush{0, true}, &h);
			break;
		case WHITE_BRUSH:
			newObject(m.Brushes, CModel::CBrush{RGB(255, 255, 255), false}, &h);
			break;
		case BLACK_BRUSH:
			newObject(m.Brushes, CModel::CBrush{0, false}, &h);
			break;
		case NULL_PEN:
			newObject(m.Pens, CModel::CPen{PS_NULL, 0, 0}, &h);
			break;
		case BLACK_PEN:
			newObject(m.Pens, CModel::CPen{PS_SOLID, 0, 0}, &h);
			break;
		case WHITE_PEN:
			newObject(m.Pens, CModel::CPen{PS_SOLID, 0, RGB(255, 255, 255)}, &h);
			break;
		case DEFAULT_GUI_FONT:
			newObject(m.Fonts, CModel::CFont{"default gui", 8, FW_NORMAL}, &h);
			break;
		default:
			return 0;
	}
	// This entry is also what makes DeleteObject keep the object.
	m.StockObjects[id] = h;
	return h;
}

HGDIOBJ GetStockObject(int object)
{
	Lock l = lockModel();
	return reinterpret_cast<HGDIOBJ>(stockObject(object));
}

// System colours: fixed values, so that drawings compare.
DWORD GetSysColor(int index)
{
	switch (index)
	{
		case COLOR_SCROLLBAR:
			return RGB(200, 200, 200);
		case COLOR_WINDOW:
			return RGB(255, 255, 255);
		case COLOR_WINDOWTEXT:
			return RGB(0, 0, 0);
		case COLOR_HIGHLIGHT:
			return RGB(0, 120, 215);
		case COLOR_HIGHLIGHTTEXT:
			return RGB(255, 255, 255);
		case COLOR_BTNFACE:
			return RGB(240, 240, 240);
		case COLOR_GRAYTEXT:
			return RGB(109, 109, 109);
		case COLOR_BTNTEXT:
			return RGB(0, 0, 0);
		default:
			return RGB(128, 128, 128);
	}
}

HBRUSH GetSysColorBrush(int index)
{
	Lock l = lockModel();
	auto& m = model();
	// System colour brushes share the stock table, moved up by 1000 to stay clear of the stock
	// ids: colour 5 is kept under 1005. Being there also protects them from DeleteObject.
	auto it = m.StockObjects.find(1000 + index);
	if (it != m.StockObjects.end())
		return reinterpret_cast<HBRUSH>(it->second);
	UINT_PTR h;
	newObject(m.Brushes, CModel::CBrush{GetSysColor(index), false}, &h);
	m.StockObjects[1000 + index] = h;
	return reinterpret_cast<HBRUSH>(h);
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
	Lock l = lockModel();
	UINT_PTR h;
	newObject(model().Brushes, CModel::CBrush{colour, false}, &h);
	return reinterpret_cast<HBRUSH>(h);
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCSTR face)
{
	// No real font: the name and the height are kept for the drawings.
	Lock l = lockModel();
	UINT_PTR h;
	newObject(model().Fonts, CModel::CFont{face ? face : "", height, weight}, &h);
	return reinterpret_cast<HFONT>(h);
}

// The bitmap gets its pixels in BitmapBytes and no resource id, so BitBlt can record its content
// while bitmapId gives 0.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
	// The limits keep the size computed below in bounds: the largest bitmap, 16384 by 16384 at 32
	// bits, takes 1 GiB.
	if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || planes != 1 ||
	    (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32))
		return nullptr;
	CModel::CBitmapBytes b{width, height, int(bitsPerPixel), {}};
	// Rows are padded to 16 bits, as the system keeps them.
	size_t row = ((size_t(width) * bitsPerPixel + 15) / 16) * 2;
	b.Bytes.assign(row * size_t(height), 0);
	// Reads row times height bytes, so the caller's rows must have the same padding: 10 pixels at
	// 1 bit take 2 bytes a row, 3 pixels at 24 bits take 10, not 9. Without bits the bitmap is all
	// zero.
	if (bits)
		std::memcpy(b.Bytes.data(), bits, b.Bytes.size());
	Lock l = lockModel();
	UINT_PTR h;
	newObject(model().BitmapBytes, std::move(b), &h);
	return reinterpret_cast<HBITMAP>(h);
}

// Unlike GetDC, this needs a window the model knows. The area to paint is given as the whole
// window, moved to start at 0, 0.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
	Lock l = lockModel();
	CWindow* w = find(hwnd);
	if (!w)
		return nullptr;
	UINT_PTR h;
	newObject(model().Dcs, CModel::CDc{key(hwnd)}, &h);
	model().Dcs[h].Paint = true;
	record("BeginPaint", reinterpret_cast<HDC>(h));
	if (ps)
		*ps = PAINTSTRUCT{reinterpret_cast<HDC>(h), TRUE,
		                  RECT{0, 0, w->Rect.right - w->Rect.left, w->Rect.bottom - w->Rect.top}};
	return reinterpret_cast<HDC>(h);
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps)
{
	Lock l = lockModel();
	if (!ps || !dcOf(ps->hdc))
		return FALSE;
	record("EndPaint", ps->hdc);
	model().Dcs.erase(reinterpret_cast<UINT_PTR>(ps->hdc));
	return TRUE;
}

// Takes over only the source's window; pen, brush, font and bitmap start afresh. An unknown source
// gives a context without a window. Neither this nor DeleteDC leaves a call in the recorder.
HDC CreateCompatibleDC(HDC dc)
{
	Lock l = lockModel();
	UINT_PTR window = 0;
	if (CModel::CDc* d = dcOf(dc))
		window = d->Window;
	UINT_PTR h;
	newObject(model().Dcs, CModel::CDc{window}, &h);
	return reinterpret_cast<HDC>(h);
}

BOOL DeleteDC(HDC dc)
{
	Lock l = lockModel();
	return model().Dcs.erase(reinterpret_cast<UINT_PTR>(dc)) ? TRUE : FALSE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
	Lock l = lockModel();
	if (!dcOf(dc))
		return FALSE;
	record("Rectangle", dc).Rect = RECT{left, top, right, bottom};
	return TRUE;
}

// The brush passed in replaces the context's own one that record has just copied. If it is neither
// a known handle nor a colour number, the context's brush stays in the call.
static int brushRect(const char* op, HDC dc, const RECT* rect, HBRUSH brush)
{
	Lock l = lockModel();
	if (!dcOf(dc) || !rect)
		return 0;
	CModel& m = model();
	// A brush handle, or a system colour index + 1 as window classes give it.
	auto b = m.Brushes.find(reinterpret_cast<UINT_PTR>(brush));
	CDrawCall& call = record(op, dc);
	call.Rect = *rect;
	if (b != m.Brushes.end())
	{
		call.NullBrush = b->second.Null;
		call.BrushColour = b->second.Colour;
	}
	else if (reinterpret_cast<UINT_PTR>(brush) > 0 && reinterpret_cast<UINT_PTR>(brush) <= 31)
	{
		call.NullBrush = false;
		// A brush value of COLOR_WINDOW + 1 comes back to COLOR_WINDOW and records white. The
		// added 1 keeps colour index 0 apart from a null brush.
		call.BrushColour = GetSysColor(int(reinterpret_cast<UINT_PTR>(brush)) - 1);
	}
	return 1;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
	return brushRect("FillRect", dc, rect, brush);
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
	return brushRect("FrameRect", dc, rect, brush);
}

BOOL Polygon(HDC dc, const POINT* points, int count)
{
	Lock l = lockModel();
	if (!dcOf(dc) || !points || count < 2)
		return FALSE;
	// The number of points is in A and the points themselves are copied, so the caller's array may
	// go afterwards.
	record("Polygon", dc, count).Points.assign(points, points + count);
	return TRUE;
}

// Takes exactly length bytes, so the text needs no closing zero and may contain zeros.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
	Lock l = lockModel();
	if (!dcOf(dc) || !text || length < 0)
		return FALSE;
	record("TextOut", dc, x, y).Text.assign(text, size_t(length));
	return TRUE;
}

int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format)
{
	Lock l = lockModel();
	if (!dcOf(dc) || !text || !rect)
		return 0;
	CDrawCall& call = record("DrawText", dc);
	// A negative length means that the text ends at its zero; otherwise that many bytes are taken.
	call.Text = length < 0 ? std::string(text) : std::string(text, size_t(length));
	call.Rect = *rect;
	call.Format = format;
	return 14; // the line height of the recorded font
}

// Coordinates of later calls are recorded as the caller gave them, with this origin beside them in
// Origin; a reader who wants window positions adds the two.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous)
{
	Lock l = lockModel();
	CModel::CDc* d = dcOf(dc);
	if (!d)
		return FALSE;
	if (previous)
		*previous = d->Origin;
	d->Origin = POINT{x, y};
	record("SetViewportOrg", dc, x, y);
	return TRUE;
}

// Leaves no call of its own; the colour shows in TextColour of the calls recorded after it. The
// failure value lies outside the 24-bit colours, so it can't be taken for an old one.
COLORREF SetTextColor(HDC dc, COLORREF colour)
{
	Lock l = lockModel();
	CModel::CDc* d = dcOf(dc);
	if (!d)
		return 0xFFFFFFFF;
	COLORREF old = d->TextColour;
	d->TextColour = colour;
	return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
	Lock l = lockModel();
	CModel::CDc* d = dcOf(dc);
	if (!d)
		return 0xFFFFFFFF;
	COLORREF old = d->BkColour;
	d->BkColour = colour;
	return old;
}

// Rect is the target area, A and B the source corner. Both contexts must be known.
BOOL BitBlt(HDC dc, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD)
{
	Lock l = lockModel();
	CModel::CDc* d = dcOf(dc);
	CModel::CDc* s = dcOf(source);
	if (!d || !s)
		return FALSE;
	CModel& m = model();
	CDrawCall& call = record("BitBlt", dc, sx, sy);
	call.Rect = RECT{x, y, x + w, y + h};
	// The pixels are copied into the call, so they can still be compared after the source bitmap
	// is deleted. A bitmap loaded from a resource has no entry here and leaves these fields at
	// their defaults.
	if (auto b = m.BitmapBytes.find(s->Bitmap); b != m.BitmapBytes.end())
	{
		call.BitmapWidth = b->second.Width;
		call.BitmapHeight = b->second.Height;
		call.BitmapBits = b->second.Bits;
		call.Bytes = b->second.Bytes;
	}
	return TRUE;
}

// Bitmaps go to LoadBitmapA, which takes the lock itself, and the size asked for is not used. An
// icon must be in the module's list and is kept with the size asked for.
void* LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT)
{
	if (type == IMAGE_BITMAP)
		return LoadBitmapA(module, name);
	if (type != IMAGE_ICON || !IS_INTRESOURCE(name))
		return nullptr;
	const int id = int(reinterpret_cast<UINT_PTR>(name));
	Lock l = lockModel();
	const CModuleResources* r = moduleResources(module);
	if (!r || std::find(r->Icons.begin(), r->Icons.end(), id) == r->Icons.end())
		return nullptr;
	UINT_PTR h;
	newObject(model().Icons, CIconRecord{module, id, cx, cy}, &h);
	return reinterpret_cast<void*>(h);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask)
{
	Lock l = lockModel();
	auto& t = model().ImageLists;
	auto it = t.find(reinterpret_cast<UINT_PTR>(list));
	if (it == t.end())
		return -1;
	auto& bm = model().Bitmaps;
	auto f = bm.find(reinterpret_cast<UINT_PTR>(image));
	// Mask id 0 says that there is no mask bitmap; the transparent colour goes into MaskColours at
	// the same index, cut to its 24 colour bits.
	it->second.Images.emplace_back(f == bm.end() ? 0 : f->second, 0);
	it->second.MaskColours.push_back(mask & 0xFFFFFF);
	return int(it->second.Images.size()) - 1;
}
