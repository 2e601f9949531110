/*
 * Wraps the common file dialog so that callers describe a request in CFileAsk and get back plain
 * strings. Single picks share one path through pick, while multiple picks supply their own name
 * buffer. Cancelling gives an empty result in both cases.
 */
#include "file_dialog.h"

#include <algorithm>
#include <cstring>

namespace VXMI
{

namespace
{

bool run(CFileDialog& dialog, const CFileAsk& a)
{
	if (a.Title)
		dialog.m_ofn.lpstrTitle = a.Title;
	if (a.InitialDir)
		dialog.m_ofn.lpstrInitialDir = a.InitialDir;
	return dialog.DoModal() == IDOK;
}

std::optional<std::string> pick(BOOL open, CWnd* parent, const CFileAsk& a)
{
	CFileDialog dialog(open, a.Extension, a.Initial, a.Flags, a.Filter, parent);
	if (!run(dialog, a))
		return std::nullopt;
	return std::string(dialog.GetPathName().GetString());
}

} // namespace

std::optional<std::string> askFileToOpen(CWnd* parent, const CFileAsk& ask)
{
	return pick(TRUE, parent, ask);
}

std::optional<std::string> askFileToSave(CWnd* parent, const CFileAsk& ask)
{
	return pick(FALSE, parent, ask);
}

std::vector<std::string> askFilesToOpen(CWnd* parent, const CFileAsk& a, DWORD bufferSize)
{
	CFileDialog dialog(TRUE, a.Extension, a.Initial, a.Flags, a.Filter, parent);
	// Several files take room for their names: the dialog's own buffer holds one path.
	if (!bufferSize && (a.Flags & OFN_ALLOWMULTISELECT))
		bufferSize = 65535;
	// Declared at function level because the dialog keeps a raw pointer into it, which must stay
	// valid through DoModal and the reading of the paths.
	std::vector<char> names;
	if (bufferSize)
	{
		// The initial name, then zeros up to one past the size given.
		names.assign(size_t(bufferSize) + 1, '\0');
		// A longer initial name is cut to bufferSize bytes; the extra byte allocated stays zero
		// and ends the text.
		if (a.Initial)
			std::memcpy(names.data(), a.Initial, std::min<size_t>(std::strlen(a.Initial), bufferSize));
		dialog.m_ofn.lpstrFile = names.data();
		dialog.m_ofn.nMaxFile = bufferSize;
	}
	std::vector<std::string> paths;
	if (!run(dialog, a))
		return paths;
	for (void* position = dialog.GetStartPosition(); position;)
		paths.push_back(dialog.GetNextPathName(position).GetString());
	return paths;
}

} // namespace VXMI
