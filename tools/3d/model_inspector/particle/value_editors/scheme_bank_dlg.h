// The scheme bank dialog: the bank's schemes of one value type, to pick, rename or remove, and
// the whole bank saved to or replaced from a .scb file; and the user parameter chooser.
#ifndef VX_MI_SCHEME_BANK_DLG_H
#define VX_MI_SCHEME_BANK_DLG_H

#include <string>

#include "ui/framework.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
class CPSAttribMakerBase;
}

namespace VXMI
{

class CSchemeBankDlg : public CDialog
{
public:
	CSchemeBankDlg(const std::string& type, CWnd* parent);
	// After OK: the bank's scheme picked (still the bank's), or null.
	VX3D::CPSAttribMakerBase* getSelectedScheme() const { return _SelectedScheme; }

	BOOL OnInitDialog() override;
	void OnSelChangeList();
	void OnRemove();
	void OnRename();
	void OnSave();
	void OnLoad();
	DECLARE_MESSAGE_MAP()

private:
	CListBox* list();
	void buildList();
	std::string _Type;
	VX3D::CPSAttribMakerBase* _SelectedScheme = nullptr;
};

// The process-wide bank saved to a file the user picks; false when cancelled or failed (told).
bool saveSchemeBank(CWnd* owner);
// Before the bank's edits would be lost: save, discard or cancel. False keeps them (cancelled, or
// the save failed).
bool askToSaveSchemeBank(CWnd* owner);

// "User param": which of the four user parameters (index 0 to 3).
class CEditUserParam : public CDialog
{
public:
	CEditUserParam(VXMISC::uint32 index, CWnd* parent) : CDialog(1065, parent), _UserParamIndex(index) {}
	VXMISC::uint32 getUserParamIndex() const { return _UserParamIndex; }
	BOOL OnInitDialog() override;
	void OnSelChange();
	DECLARE_MESSAGE_MAP()

private:
	VXMISC::uint32 _UserParamIndex;
};

} // namespace VXMI

#endif
