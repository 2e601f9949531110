/*
 * Fills in the version line when the about box opens: OnInitDialog takes this library's module
 * handle, versionText reads the file version from that module's resource, and the text goes to
 * IDC_VERSION. If a step of the lookup fails, the text is empty and the control is left untouched.
 */
#include "about_dialog.h"

#include "resource.h"
#include "vyx/misc/debug.h"

namespace VXMI
{

CAboutDialog::CAboutDialog(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

std::string CAboutDialog::versionText(HMODULE module)
{
	if (!module)
		return std::string();
	HRSRC resource = ::FindResource(module, MAKEINTRESOURCE(1), RT_VERSION);
	if (!resource)
		return std::string();
	HGLOBAL data = ::LoadResource(module, resource);
	if (!data)
		return std::string();
	void* block = ::LockResource(data);
	if (!block)
		return std::string();
	void* buffer = nullptr;
	UINT length = 0;
	if (!::VerQueryValue(block, "\\", &buffer, &length) || !buffer || length < sizeof(VS_FIXEDFILEINFO))
		return std::string();
	const auto* info = static_cast<const VS_FIXEDFILEINFO*>(buffer);
	CString text;
	text.Format("Version %d.%d.%d.%d", int(HIWORD(info->dwFileVersionMS)), int(LOWORD(info->dwFileVersionMS)),
	            int(HIWORD(info->dwFileVersionLS)), int(LOWORD(info->dwFileVersionLS)));
	return text.str();
}

BOOL CAboutDialog::OnInitDialog()
{
	CDialog::OnInitDialog();
	HMODULE module = AfxGetInstanceHandle();
	vxassertmsg(module != nullptr, ("hModule"));
	vxassertmsg(module != ::GetModuleHandle(nullptr), ("hModule != GetModuleHandle(NULL)"));
	const std::string text = versionText(module);
	if (!text.empty())
		SetDlgItemText(IDC_VERSION, text.c_str());
	return TRUE;
}

} // namespace VXMI
