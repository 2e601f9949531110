/*
 * Both questions run the same modal file dialog and differ only in its open flag; cancelling gives
 * an empty optional.
 */
#include "file_dialog.h"

namespace VXMI
{

namespace
{

std::optional<std::string> pick(BOOL open, CWnd* parent, const CFileAsk& a)
{
	CFileDialog dialog(open, a.Extension, a.Initial, a.Flags, a.Filter, parent);
	// Without a title of ours the system shows its default one.
	if (a.Title)
		dialog.m_ofn.lpstrTitle = a.Title;
	if (dialog.DoModal() != IDOK)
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

} // namespace VXMI
