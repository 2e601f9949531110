// Shell path calls over Windows-form paths: a root ("X:" or a leading "\"), then parts.
#include <cstring>
#include <string>
#include <vector>

#include "ui/windows.h"

namespace
{

struct CSplitPath
{
	std::string Root; // "c:" style drive (lower-cased for comparing), "\" or empty when relative
	std::string RootAsGiven;
	std::vector<std::string> Parts;
};

CSplitPath split(const std::string& path)
{
	CSplitPath p;
	std::string s = path;
	for (char& c : s)
		if (c == '/')
			c = '\\';
	size_t at = 0;
	if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
	{
		p.RootAsGiven = s.substr(0, 2);
		p.Root = std::string(1, char(s[0] | 0x20)) + ":";
		at = 2;
		if (at < s.size() && s[at] == '\\')
			++at;
	}
	else if (!s.empty() && s[0] == '\\')
	{
		p.Root = p.RootAsGiven = "\\";
		at = 1;
	}
	std::string part;
	for (size_t i = at; i <= s.size(); ++i)
		if (i == s.size() || s[i] == '\\')
		{
			if (!part.empty())
				p.Parts.push_back(part);
			part.clear();
		}
		else
			part += s[i];
	return p;
}

// "." goes, ".." takes the part before it: never above a root, but a relative path keeps the
// ".." parts that rise above its start.
std::vector<std::string> resolve(const std::vector<std::string>& parts, bool rooted)
{
	std::vector<std::string> out;
	for (const std::string& p : parts)
	{
		if (p == ".")
			continue;
		if (p == "..")
		{
			if (!out.empty() && out.back() != "..")
				out.pop_back();
			else if (!rooted)
				out.push_back(p);
			continue;
		}
		out.push_back(p);
	}
	return out;
}

BOOL store(LPSTR out, const std::string& s)
{
	if (s.size() + 1 > size_t(MAX_PATH))
		return FALSE;
	std::memcpy(out, s.c_str(), s.size() + 1);
	return TRUE;
}

} // namespace

BOOL PathRelativePathToA(LPSTR out, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD)
{
	if (!out || !from || !to)
		return FALSE;
	out[0] = 0;
	CSplitPath a = split(from), b = split(to);
	if (a.Root.empty() || a.Root != b.Root)
		return FALSE; // no common root: two drives, or relative paths (a drive letter matches in either case)
	std::vector<std::string> fromParts = resolve(a.Parts, true), toParts = resolve(b.Parts, true);
	if (!(fromAttributes & FILE_ATTRIBUTE_DIRECTORY) && !fromParts.empty())
		fromParts.pop_back(); // from a file: from its folder
	size_t common = 0;
	// Folder names compare as the disk does: with their case.
	while (common < fromParts.size() && common < toParts.size() && fromParts[common] == toParts[common])
		++common;
	std::string r;
	if (common == fromParts.size())
		r = ".";
	else
		for (size_t i = common; i < fromParts.size(); ++i)
			r += r.empty() ? ".." : "\\..";
	for (size_t i = common; i < toParts.size(); ++i)
		r += "\\" + toParts[i];
	return store(out, r);
}

LPSTR PathCombineA(LPSTR out, LPCSTR directory, LPCSTR file)
{
	if (!out || (!directory && !file))
		return nullptr;
	CSplitPath f = split(file ? file : "");
	CSplitPath base = f.Root.empty() ? split(directory ? directory : "") : f;
	std::vector<std::string> parts = base.Parts;
	if (f.Root.empty())
		parts.insert(parts.end(), f.Parts.begin(), f.Parts.end());
	parts = resolve(parts, !base.Root.empty());
	std::string r = base.RootAsGiven;
	if (r.size() == 2) // a drive
		r += "\\";
	for (size_t i = 0; i < parts.size(); ++i)
		r += (i ? "\\" : "") + parts[i];
	// Relative parts that cancel out name the current folder, not the root.
	if (r.empty())
		r = ".";
	return store(out, r) ? out : nullptr;
}
