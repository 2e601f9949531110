// The particle editor's small modal prompts: a location and name for a new file, what to do
// with a modified file among several, and a message box that can silence the rest of a series.
#ifndef VX_MI_CREATE_FILE_DLG_H
#define VX_MI_CREATE_FILE_DLG_H

#include <string>

#include "ui/framework.h"

namespace VXMI
{

class CCreateFileDlg : public CDialog
{
public:
	CCreateFileDlg(const std::string& title, const std::string& defaultBasePath, const std::string& extension,
	               CWnd* parent = nullptr);
	// Empty after Cancel.
	const std::string& getFileName() const { return _Filename; }
	const std::string& getPath() const { return _Path; }
	const std::string& getFullPath() const { return _FullPath; }
	// Creates (or, after the user's consent, empties) the file; false with a message on failure.
	bool touchFile();

	// The file's full path from the chosen location, with "/" separators and no final one; a
	// relative location is taken from the current folder.
	static std::string makeFullPath(const std::string& location, const std::string& filename);

	BOOL OnInitDialog() override;
	void OnOK() override;
	void OnCancel() override;
	void OnBrowse();
	DECLARE_MESSAGE_MAP()

private:
	void error(const std::string& text);
	std::string _RequiredExtension;
	std::string _Filename;
	std::string _Path;
	std::string _FullPath;
	std::string _DefaultBasePath;
	std::string _Title;
};

class CSaveOptionsDlg : public CDialog
{
public:
	enum TAnswer
	{
		Yes = 0,
		No,
		SaveAll,
		SaveNone,
		Cancel
	};
	// With mayCancel, a Cancel button, which Escape and the close box answer too.
	CSaveOptionsDlg(const std::string& caption, const std::string& text, CWnd* parent = nullptr,
	                bool mayCancel = false);
	TAnswer getSelection() const { return _Selection; }

	BOOL OnInitDialog() override;
	void OnOK() override;
	void OnCancel() override;
	void OnNo();
	void OnSaveAll();
	BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
	DECLARE_MESSAGE_MAP()

private:
	std::string _Caption;
	std::string _Text;
	static constexpr int CancelButton = 5;
	bool _MayCancel;
	TAnswer _Selection = SaveNone;
};

class CSkippableMessageBox : public CDialog
{
public:
	CSkippableMessageBox(const std::string& caption, const std::string& text, CWnd* parent = nullptr);
	// True when "Don't show again for current operation" was ticked and OK pressed.
	bool getBypassFlag() const { return _BypassFlag; }

	BOOL OnInitDialog() override;
	void OnOK() override;

private:
	std::string _Caption;
	std::string _Text;
	bool _BypassFlag = false;
};

} // namespace VXMI

#endif
