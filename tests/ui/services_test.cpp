/*
 * Exercises the Win32 calls outside plain window handling: resources and version data, cursors and
 * image lists, recorded drawing, common dialogs, message boxes and shell path functions. The
 * fixture registers a module before a test body runs, and the tests use its handle to load
 * strings, cursors, bitmaps and dialog templates. Dialogs show nothing to a user: a test queues an
 * answer with a script function, makes the Win32 call, then checks the return value and the
 * caller's buffer. A dialog with no queued answer behaves as cancelled, so scripting has to come
 * before the call. Some tests write small files into the current directory, because those dialogs
 * look at the real disk.
 */
#include "ui_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "win/message_box.h"

using namespace UITEST;
using namespace VXUI;

TEST_F(UiTest, StringTableAndModuleFile)
{
	// Lengths returned by LoadStringA leave out the closing null, so "Vyx Edit" gives 8.
	char buf[256];
	EXPECT_EQ(LoadStringA(Module, 40032, buf, sizeof(buf)), 8);
	EXPECT_STREQ(buf, "Vyx Edit");
	// Old text goes in first so that the next check proves a missing id empties the buffer instead
	// of leaving it alone.
	std::strcpy(buf, "stale");
	EXPECT_EQ(LoadStringA(Module, 1, buf, sizeof(buf)), 0);
	EXPECT_STREQ(buf, "");
	// Ten bytes hold nine characters and the null, so the sixteen characters of string 7 are cut
	// to "012345678".
	char small[10];
	EXPECT_EQ(LoadStringA(Module, 7, small, sizeof(small)), 9);
	EXPECT_STREQ(small, "012345678");
	EXPECT_EQ(LoadStringA(nullptr, 40032, buf, sizeof(buf)), 0);

	EXPECT_EQ(GetModuleFileNameA(Module, buf, sizeof(buf)), std::strlen("/opt/vyx/plugins/ui_test_plugin.so"));
	EXPECT_STREQ(buf, "/opt/vyx/plugins/ui_test_plugin.so");
	// A name cut to the buffer returns the buffer's size; one that just fits, its length.
	EXPECT_EQ(GetModuleFileNameA(Module, small, sizeof(small)), sizeof(small));
	EXPECT_STREQ(small, "/opt/vyx/");
	// The module path is 34 characters long. With 34 bytes there is no place for the null and the
	// call reports the buffer size; with 35 it fits and the result is 34, the length. The two
	// numbers look alike, so a caller detects a cut by comparing the result with the size it
	// passed.
	char noRoomForTheEnd[34];
	EXPECT_EQ(GetModuleFileNameA(Module, noRoomForTheEnd, sizeof(noRoomForTheEnd)), sizeof(noRoomForTheEnd));
	char fits[35];
	EXPECT_EQ(GetModuleFileNameA(Module, fits, sizeof(fits)), 34u);
	EXPECT_STREQ(fits, "/opt/vyx/plugins/ui_test_plugin.so");
	// A null module means the running program here, whereas the string load above finds nothing
	// for it. The path depends on where the tests are built, so only its presence is checked.
	EXPECT_GT(GetModuleFileNameA(nullptr, buf, sizeof(buf)), 0u); // the executable
	EXPECT_EQ(findModule("ui_test_plugin"), Module);
}

TEST_F(UiTest, VersionResourceReadsAsTheCallersFormatIt)
{
	char path[512];
	GetModuleFileNameA(Module, path, sizeof(path));
	DWORD handle = 1;
	DWORD size = GetFileVersionInfoSizeA(path, &handle);
	// An assertion, not an expectation: the buffer is sized from this value and the lines below
	// read through it.
	ASSERT_GT(size, 0u);
	std::vector<char> data(size);
	ASSERT_TRUE(GetFileVersionInfoA(path, handle, size, data.data()));
	VS_FIXEDFILEINFO* info = nullptr;
	UINT len = 0;
	// A lone backslash asks for the root block, which is the fixed version record. The pointer
	// returned leads into data, so data must stay alive and unresized while info is used.
	ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len));
	char text[64];
	// Each 32-bit half packs two 16-bit numbers, the first in the high word. The fixture's 0, 10,
	// 0, 0 makes dwFileVersionMS 0x0000000A, which prints as 0.10.
	std::snprintf(text, sizeof(text), "Version %d.%d.%d.%d", HIWORD(info->dwFileVersionMS),
	              LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
	EXPECT_STREQ(text, "Version 0.10.0.0");

	// A module that is registered without a version gives the same answer, size 0, as a path
	// nobody registered.
	CModuleResources bare;
	bare.Name = "no_version";
	bare.Path = "/opt/vyx/plugins/no_version.so";
	registerModule(bare);
	EXPECT_EQ(GetFileVersionInfoSizeA("/opt/vyx/plugins/no_version.so", &handle), 0u);
	EXPECT_EQ(GetFileVersionInfoSizeA("/nowhere.so", &handle), 0u);
	// The buffer is still large enough from the successful read, so this refusal comes from the
	// absent version and not from lack of room.
	EXPECT_FALSE(GetFileVersionInfoA(bare.Path.c_str(), 0, size, data.data()));
}

// The fixture's module lists no cursors or bitmaps, and then ids load without being checked
// against a table. The next test shows the stricter behaviour once tables are given.
TEST_F(UiTest, CursorsBitmapsAndImageLists)
{
	EXPECT_FALSE(currentCursor());
	SetCursor(LoadCursorA(Module, MAKEINTRESOURCE(170)));
	ASSERT_TRUE(currentCursor());
	EXPECT_EQ(currentCursor()->Module, Module);
	EXPECT_EQ(currentCursor()->Id, 170);
	// A system cursor is recorded with a null module and the numeric value of IDC_ARROW, which is
	// how it is told from a module's own cursor.
	SetCursor(LoadCursorA(nullptr, IDC_ARROW));
	EXPECT_EQ(currentCursor()->Module, nullptr);
	EXPECT_EQ(currentCursor()->Id, 32512);

	HIMAGELIST list = ImageList_Create(24, 23, ILC_MASK, 6, 0);
	HBITMAP bmp = LoadBitmapA(Module, MAKEINTRESOURCE(126));
	HBITMAP mask = LoadBitmapA(Module, MAKEINTRESOURCE(169));
	EXPECT_EQ(bitmapId(bmp), 126);
	// The result is the index of the first image added. This bitmap has no known size, so it
	// counts as one image and is recorded as the pair of bitmap id and mask id.
	EXPECT_EQ(ImageList_Add(list, bmp, mask), 0);
	auto rec = imageList(list);
	ASSERT_TRUE(rec);
	EXPECT_EQ(rec->Cx, 24);
	EXPECT_EQ(rec->Cy, 23);
	EXPECT_EQ(rec->Images, (std::vector<std::pair<int, int>>{{126, 169}}));
	EXPECT_TRUE(ImageList_Destroy(list));
	// Looking up a destroyed list gives an empty result, so a test can check that a list was
	// released.
	EXPECT_FALSE(imageList(list));
}

TEST_F(UiTest, CursorAndBitmapTablesGiveSizesAndRefuseOtherIds)
{
	CModuleResources r;
	r.Name = "with_tables";
	// A cursor entry holds its id, its size and its hot spot; a bitmap entry holds its id, width
	// and height.
	r.Cursors = {{102, 32, 32, {15, 15}}};
	r.Bitmaps = {{126, 192, 24}, {169, 192, 24}};
	HINSTANCE m = registerModule(r);
	const std::optional<CCursor> c = cursorOf(LoadCursorA(m, MAKEINTRESOURCE(102)));
	ASSERT_TRUE(c);
	EXPECT_EQ(c->Id, 102);
	EXPECT_EQ(c->Width, 32);
	EXPECT_EQ(c->HotSpot.x, 15);
	EXPECT_EQ(c->HotSpot.y, 15);
	// Id 170 loaded from the fixture's module above, but a module with a cursor table refuses ids
	// that are not in it. Bitmap 127 is refused in the same way.
	EXPECT_EQ(LoadCursorA(m, MAKEINTRESOURCE(170)), nullptr);
	EXPECT_EQ(LoadBitmapA(m, MAKEINTRESOURCE(127)), nullptr);
	// A strip of eight 24-pixel images fills eight places of a 24-pixel list.
	HIMAGELIST list = ImageList_Create(24, 23, ILC_MASK, 6, 0);
	HBITMAP strip = LoadBitmapA(m, MAKEINTRESOURCE(126)), mask = LoadBitmapA(m, MAKEINTRESOURCE(169));
	ASSERT_TRUE(bitmapOf(strip));
	EXPECT_EQ(bitmapOf(strip)->Width, 192);
	EXPECT_EQ(ImageList_Add(list, strip, mask), 0);
	EXPECT_EQ(ImageList_GetImageCount(list), 8);
	// The second strip starts at index 8, right after the first eight images. The list was created
	// for 6, so it must grow past its initial size.
	EXPECT_EQ(ImageList_Add(list, strip, mask), 8);
	DeleteObject(strip);
	EXPECT_FALSE(bitmapOf(strip));
	DeleteObject(mask);
	ImageList_Destroy(list);
}

TEST_F(UiTest, XorRubberBandIsRecorded)
{
	HWND w = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	HDC dc = GetDC(w);
	SetROP2(dc, R2_XORPEN);
	SetBkMode(dc, TRANSPARENT);
	HPEN pen = CreatePen(PS_DOT, 0, RGB(255, 255, 255));
	// SelectObject hands back the pen that was in use. It is selected again before the new pen is
	// deleted, since GDI does not allow deleting an object still selected into a device context.
	HGDIOBJ old = SelectObject(dc, pen);
	MoveToEx(dc, 1, 2, nullptr);
	LineTo(dc, 30, 40);
	SelectObject(dc, old);
	DeleteObject(pen);
	ReleaseDC(w, dc);
	const auto& calls = drawCalls();
	// The log also holds other calls, so the line is searched for by name, and the result is
	// checked against the end before it is read.
	auto line = std::find_if(calls.begin(), calls.end(), [](const CDrawCall& c) { return c.Op == "LineTo"; });
	ASSERT_NE(line, calls.end());
	EXPECT_EQ(line->Window, w);
	EXPECT_EQ(line->Rop, R2_XORPEN);
	// The pen has been deleted by now, so style and colour must have been stored in the record
	// when the line was drawn.
	EXPECT_EQ(line->PenStyle, PS_DOT);
	EXPECT_EQ(line->PenColour, RGB(255, 255, 255));
	EXPECT_EQ(line->A, 30);
	EXPECT_EQ(line->B, 40);
	// The log keeps call order with nothing recorded between the move and the line; releasing the
	// context is logged last.
	EXPECT_EQ(std::prev(line)->Op, "MoveToEx");
	EXPECT_EQ(calls.back().Op, "ReleaseDC");
}

TEST_F(UiTest, FileDialogs)
{
	char file[32] = "old.shape";
	OPENFILENAMEA ofn{};
	// Filters are pairs of label and pattern, each part ended by a null and the list by an empty
	// part. The four parts here are reported as two filters.
	ofn.lpstrFilter = "Shape files (*.shape)\0*.shape\0All files\0*.*\0\0";
	ofn.lpstrFile = file;
	ofn.nMaxFile = sizeof(file);
	ofn.lpstrInitialDir = "/scenes/";
	ofn.lpstrDefExt = "shape";

	// Unscripted: Cancel, the buffer untouched.
	EXPECT_FALSE(GetSaveFileNameA(&ofn));
	EXPECT_STREQ(file, "old.shape");
	ASSERT_EQ(fileDialogCalls().size(), 1u);
	const CFileDialogCall& call = fileDialogCalls()[0];
	EXPECT_TRUE(call.Save);
	EXPECT_EQ(call.Filters.size(), 2u);
	EXPECT_EQ(call.Filters[0].second, "*.shape");
	EXPECT_EQ(call.InitialDir, "/scenes/");
	EXPECT_EQ(call.InitialFile, "old.shape");
	EXPECT_EQ(call.BufferSize, 32u);

	scriptFileDialog(std::string("/out/box.shape"));
	EXPECT_TRUE(GetSaveFileNameA(&ofn));
	EXPECT_STREQ(file, "/out/box.shape");
	// The offset is where the bare file name starts: "/out/" is five characters, so file + 5 reads
	// "box.shape".
	EXPECT_EQ(ofn.nFileOffset, 5);

	// This path needs 51 bytes with its null and the buffer has 32. The call fails and leaves the
	// previous name whole rather than cutting it.
	scriptFileDialog(std::string("/a/path/that/is/much/too/long/for/the/buffer.shape"));
	EXPECT_FALSE(GetOpenFileNameA(&ofn));
	EXPECT_STREQ(file, "/out/box.shape");

	// An empty optional scripts a Cancel explicitly, with the same effect as no script.
	scriptFileDialog(std::nullopt);
	EXPECT_FALSE(GetOpenFileNameA(&ofn));
	EXPECT_STREQ(file, "/out/box.shape");
}

// An open dialog that asks for an existing file takes none of the names the user gives that name
// no file: the next name is taken, or, with none, it is cancelled.
TEST_F(UiTest, FileMustExistRefusesNamesOfNoFile)
{
	const std::string here = std::filesystem::current_path().string() + "/here.shape";
	// The unnamed stream closes at the end of the statement, so the file is on disk before a
	// dialog looks for it.
	std::ofstream(here) << "x";
	char file[260] = "";
	OPENFILENAMEA ofn{};
	ofn.lpstrFile = file;
	ofn.nMaxFile = sizeof(file);
	ofn.Flags = OFN_FILEMUSTEXIST;
	// Both answers are queued before one call: the first names no file and is passed over, the
	// second is taken.
	scriptFileDialog(std::string("/no/such/dir/gone.shape"));
	scriptFileDialog(here);
	EXPECT_TRUE(GetOpenFileNameA(&ofn));
	EXPECT_EQ(std::string(file), here);
	// A folder and its names: one missing refuses them all.
	std::strcpy(file, "kept");
	// The length must be given because the text contains nulls: 1 + 10 + 1 + 10 = 22. Without it
	// the string would end at its first null and only the folder would be scripted.
	scriptFileDialog(std::filesystem::current_path().string() + std::string("\0here.shape\0gone.shape", 22));
	EXPECT_FALSE(GetOpenFileNameA(&ofn));
	EXPECT_STREQ(file, "kept");
	// Without the flag a name is taken as typed; a save dialog never asks.
	ofn.Flags = 0;
	scriptFileDialog(std::string("/no/such/dir/gone.shape"));
	EXPECT_TRUE(GetOpenFileNameA(&ofn));
	ofn.Flags = OFN_FILEMUSTEXIST;
	scriptFileDialog(std::string("/no/such/dir/new.shape"));
	EXPECT_TRUE(GetSaveFileNameA(&ofn));
	EXPECT_STREQ(file, "/no/such/dir/new.shape");
}

// A name given without an extension gets the dialog's default one (its leading dot dropped); a
// name with one keeps it, and a default that is a pattern adds nothing. An open dialog keeps a
// name that is a file as it is.
TEST_F(UiTest, ANameWithoutExtensionGetsTheDefaultOne)
{
	const std::string here = std::filesystem::current_path().string();
	// One file without an extension and one with it, so that the open cases can meet a name that
	// already exists as typed.
	std::ofstream(here + "/bare") << "x";
	std::ofstream(here + "/found.wpf") << "x";
	struct CCase
	{
		bool Save;
		const char* DefaultExt;
		std::string Typed, Given;
	};
	// Only a dot in the last path part counts as an extension: "/d.x/pool" still gains ".wpf". A
	// path ending in a slash has no name to extend. The file "bare" stays as typed when opened but
	// becomes "bare.wpf" when saved.
	const CCase cases[] = {
	    {true, ".wpf", "/d/pool", "/d/pool.wpf"},
	    {true, "wpf", "/d/pool", "/d/pool.wpf"},
	    {true, ".wpf", "/d.x/pool", "/d.x/pool.wpf"},
	    {true, ".wpf", "C:\\d.x\\pool", "C:\\d.x\\pool.wpf"},
	    {true, ".sound_anim", "walk", "walk.sound_anim"},
	    {true, ".wpf", "/d/pool.WPF", "/d/pool.WPF"},
	    {true, ".wpf", "/d/pool.txt", "/d/pool.txt"},
	    {true, ".wpf", "/d/", "/d/"},
	    {true, nullptr, "/d/pool", "/d/pool"},
	    {true, "*", "/d/pool", "/d/pool"},
	    {true, "*.anim", "/d/pool", "/d/pool"},
	    {false, "*.shape;*.ig;*.ps", "/d/pool", "/d/pool"},
	    {false, ".wpf", "/d/pool", "/d/pool.wpf"},
	    {false, ".wpf", here + "/bare", here + "/bare"},
	    {true, ".wpf", here + "/bare", here + "/bare.wpf"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Typed + (c.Save ? " saved" : " opened"));
		char file[260] = "";
		OPENFILENAMEA ofn{};
		ofn.lpstrFile = file;
		ofn.nMaxFile = sizeof(file);
		ofn.lpstrDefExt = c.DefaultExt;
		scriptFileDialog(c.Typed);
		ASSERT_TRUE(c.Save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn));
		EXPECT_EQ(std::string(file), c.Given);
		// The expected name starts after the last slash of either kind: 3 for "/d/pool.wpf". For
		// "walk.sound_anim" no slash is found, and npos + 1 wraps to 0, the whole string.
		EXPECT_EQ(std::string(file).substr(ofn.nFileOffset), c.Given.substr(c.Given.find_last_of("/\\") + 1));
	}
	// An existing file must be the one with the extension.
	char file[260] = "";
	OPENFILENAMEA ofn{};
	ofn.lpstrFile = file;
	ofn.nMaxFile = sizeof(file);
	ofn.lpstrDefExt = ".wpf";
	ofn.Flags = OFN_FILEMUSTEXIST;
	// No file is called "found", so this succeeds only if the extension is added before the
	// existence check.
	scriptFileDialog(here + "/found");
	ASSERT_TRUE(GetOpenFileNameA(&ofn));
	EXPECT_EQ(std::string(file), here + "/found.wpf");
	EXPECT_EQ(std::string(file + ofn.nFileExtension), "wpf");
	// Several names in one folder are files picked: they stay as they are.
	ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
	// The buffer receives the folder, a null, then the names, each with its null. The default
	// extension is still set here, yet "bare" does not gain it.
	scriptFileDialogFiles(here, {"bare", "found.wpf"});
	ASSERT_TRUE(GetOpenFileNameA(&ofn));
	EXPECT_EQ(std::string(file + ofn.nFileOffset), "bare");
	// More than the buffer holds: none given, and said.
	const std::vector<std::string> many(40, "a_long_name_of_a_file.wpf");
	scriptFileDialogFiles(here, many);
	std::strcpy(file, "kept");
	testing::internal::CaptureStderr();
	EXPECT_FALSE(GetOpenFileNameA(&ofn));
	// Folder and null, then 40 names of 25 characters with a null each, then the closing null. The
	// names alone take 1040 bytes, so the result does not depend on the folder's length.
	const size_t needed = here.size() + 1 + 40 * 26 + 1;
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "open dialog: the 40 files chosen need " +
	                                                      std::to_string(needed) +
	                                                      " bytes, past the 260 the caller holds: none is given\n");
	EXPECT_STREQ(file, "kept");
}

TEST_F(UiTest, FolderColourAndDisplay)
{
	char path[260];
	BROWSEINFOA bi{};
	EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
	scriptFolderDialog(std::string("/data/tiles"));
	PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&bi);
	ASSERT_NE(list, nullptr);
	EXPECT_TRUE(SHGetPathFromIDListA(list, path));
	EXPECT_STREQ(path, "/data/tiles");
	// The caller owns the returned id list and frees it once the path has been copied out.
	CoTaskMemFree(list);

	// ChooseColorA works on an array of 16 custom colours supplied by the caller; the scripted
	// ones are written from the first slot on.
	COLORREF custom[16] = {};
	CHOOSECOLORA cc{};
	cc.rgbResult = RGB(1, 2, 3);
	cc.lpCustColors = custom;
	EXPECT_FALSE(ChooseColorA(&cc));
	EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
	scriptColourDialog(RGB(200, 0, 0), {RGB(1, 1, 1)});
	EXPECT_TRUE(ChooseColorA(&cc));
	EXPECT_EQ(cc.rgbResult & 0xff, 200u); // red in the low byte
	EXPECT_EQ(custom[0], RGB(1, 1, 1));

	// The mode set here is what a query for the current settings reports.
	setDisplayMode(800, 600, 32);
	DEVMODEA dm{};
	ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
	EXPECT_EQ(dm.dmPelsWidth, 800u);
	EXPECT_EQ(dm.dmPelsHeight, 600u);
}

TEST_F(UiTest, MessageBoxesGoToThePlatformService)
{
	VXWIN::CScriptedMessageBoxes boxes;
	boxes.Answers.push_back(IDNO);
	VXWIN::IMessageBoxHandler* old = VXWIN::setMessageBoxHandler(&boxes);
	HWND owner = CreateDialogParamA(Module, MAKEINTRESOURCE(PanelDialog), nullptr, CALLBACK_recording, 0);
	EXPECT_EQ(MessageBoxA(owner, "Patch tools", "Warning", MB_YESNO | MB_ICONWARNING), IDNO);
	EXPECT_EQ(MessageBoxA(nullptr, "Saved", "Info", MB_OK), IDOK); // script used up: the default button
	// The old handler goes back before the assertion below, which can leave the test early.
	// Otherwise the service would keep a pointer to a local object that no longer exists.
	VXWIN::setMessageBoxHandler(old);
	ASSERT_EQ(boxes.Calls.size(), 2u);
	EXPECT_EQ(boxes.Calls[0].Text, "Patch tools");
	EXPECT_EQ(boxes.Calls[0].Caption, "Warning");
	// The mask keeps only the icon bits: MB_YESNO | MB_ICONWARNING is 0x34, which leaves 0x30.
	EXPECT_EQ(boxes.Calls[0].Type & 0xF0, 0x30u);
	EXPECT_EQ(boxes.Calls[0].Owner, static_cast<void*>(owner));
}

TEST_F(UiTest, ShellPathsRelateAndCombineInWindowsForm)
{
	struct CRelative
	{
		const char *From, *To;
		// Tells whether From is itself a folder. If it is a file, its last part is dropped before
		// the paths are compared.
		DWORD FromAttributes;
		const char* Expected; // null: fails
	};
	const CRelative relatives[] = {
	    {"\\data\\fx\\", "\\data\\fx\\a.ps", FILE_ATTRIBUTE_DIRECTORY, ".\\a.ps"},
	    {"\\data\\fx\\", "\\data\\other\\b.ps", FILE_ATTRIBUTE_DIRECTORY, "..\\other\\b.ps"},
	    {"/data/fx/", "/data/fx/sub/a.ps", FILE_ATTRIBUTE_DIRECTORY, ".\\sub\\a.ps"},
	    // The drive letter matches in either case, folder names only with their own.
	    {"c:\\fx\\", "C:\\fx\\a.ps", FILE_ATTRIBUTE_DIRECTORY, ".\\a.ps"},
	    {"c:\\FX\\", "C:\\fx\\a.ps", FILE_ATTRIBUTE_DIRECTORY, "..\\fx\\a.ps"},
	    {"/d/fx/w.pws", "/D/FX/a.ps", FILE_ATTRIBUTE_NORMAL, "..\\..\\D\\FX\\a.ps"},
	    {"\\data\\fx\\work.pws", "\\data\\fx\\a.ps", FILE_ATTRIBUTE_NORMAL, ".\\a.ps"},
	    {"C:\\fx\\", "D:\\a.ps", FILE_ATTRIBUTE_DIRECTORY, nullptr},
	    {"fx\\", "fx\\a.ps", FILE_ATTRIBUTE_DIRECTORY, nullptr},
	};
	for (const CRelative& c : relatives)
	{
		SCOPED_TRACE(std::string(c.From) + " -> " + c.To);
		char out[MAX_PATH] = "unchanged";
		BOOL ok = PathRelativePathToA(out, c.From, c.FromAttributes, c.To, FILE_ATTRIBUTE_NORMAL);
		EXPECT_EQ(ok != FALSE, c.Expected != nullptr);
		if (c.Expected)
		{
			EXPECT_STREQ(out, c.Expected);
		}
	}
	struct CCombine
	{
		const char *Directory, *File, *Expected;
	};
	// A rooted second path replaces the folder, and ".." cannot climb above a drive's root. With
	// "..\fx" and "..\..\b\a.ps", the first ".." cancels fx and the second is kept beside the one
	// already there.
	const CCombine combines[] = {
	    {"\\data\\fx\\", ".\\a.ps", "\\data\\fx\\a.ps"},
	    {"\\data\\fx\\", "..\\other\\.\\b.ps", "\\data\\other\\b.ps"},
	    {"\\data\\fx\\", "\\abs\\c.ps", "\\abs\\c.ps"},
	    {"C:\\fx", "D:\\x\\..\\y.ps", "D:\\y.ps"},
	    {"C:\\fx\\..\\..", "a.ps", "C:\\a.ps"},
	    // A relative folder keeps what rises above it.
	    {"fx", "..\\..\\a.ps", "..\\a.ps"},
	    {"..\\fx", "..\\..\\b\\a.ps", "..\\..\\b\\a.ps"},
	    // Parts that cancel out give the current folder.
	    {"fx", "..", "."},
	    {"fx\\.\\a", "..\\..", "."},
	    {"", "", "."},
	};
	for (const CCombine& c : combines)
	{
		char out[MAX_PATH];
		ASSERT_NE(PathCombineA(out, c.Directory, c.File), nullptr) << c.File;
		EXPECT_STREQ(out, c.Expected);
	}
	char out[MAX_PATH];
	// 300 characters exceed MAX_PATH, which is 260, so the call returns null.
	EXPECT_EQ(PathCombineA(out, std::string(300, 'a').c_str(), "b.ps"), nullptr); // too long for the buffer
}
