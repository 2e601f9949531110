/*
 * Gives a module's version as text, by turning its handle into a file path and reading that file's
 * version block; each step that fails returns its own message instead.
 */
#include "plugin_version.h"

#include <climits>
#include <vector>

#include "vyx/misc/number_text.h"

std::string moduleFileName(HINSTANCE module)
{
	// A library may lie deep: a name cut to the buffer would name a folder above it.
	char file[PATH_MAX];
	const DWORD n = module ? GetModuleFileNameA(module, file, sizeof(file)) : 0;
	// A cut name returns the full buffer size, so only a smaller length is accepted.
	return n && n < sizeof(file) ? std::string(file, n) : std::string();
}

std::string pluginVersionLine(HINSTANCE module, const char* noModule)
{
	if (!module)
		return noModule;
	const std::string fileName = moduleFileName(module);
	if (fileName.empty())
		return "GetModuleFileName failed";
	const char* file = fileName.c_str();
	DWORD handle = 0;
	const DWORD size = GetFileVersionInfoSizeA(file, &handle);
	if (!size)
		return "GetFileVersionInfoSize failed";
	std::vector<char> block(size);
	if (!GetFileVersionInfoA(file, handle, size, block.data()))
		return "GetFileVersionInfo failed";
	void* info = nullptr;
	UINT length = 0;
	if (!VerQueryValueA(block.data(), "\\", &info, &length))
		return "VerQueryValue failed";
	if (!info)
		return "VS_FIXEDFILEINFO * is NULL";
	// This refers into block, which must outlive it.
	const VS_FIXEDFILEINFO& v = *static_cast<const VS_FIXEDFILEINFO*>(info);
	char text[64];
	// Each 32-bit half packs two numbers: 0x00010002 in dwFileVersionMS prints as 1.2.
	VXMISC::formatC(text, sizeof(text), "Version %d.%d.%d.%d", int(HIWORD(v.dwFileVersionMS)),
	                int(LOWORD(v.dwFileVersionMS)), int(HIWORD(v.dwFileVersionLS)), int(LOWORD(v.dwFileVersionLS)));
	return text;
}
