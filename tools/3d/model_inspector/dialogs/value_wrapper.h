// The contract between a value editor and what it edits: a wrapper that reads and writes the
// value and marks the edited node modified, and the base of the small child-window editors.
#ifndef VX_MI_VALUE_WRAPPER_H
#define VX_MI_VALUE_WRAPPER_H

#include "ui/framework.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
class CParticleSystem;
} // namespace VX3D

namespace VXMI
{

// What the value editors need of a workspace node: marking its system modified, and the
// system. The workspace's node implements it.
class IWorkspaceNode
{
public:
	virtual ~IWorkspaceNode() = default;
	virtual void setModified(bool modified) = 0;
	// The loaded system, or null.
	virtual VX3D::CParticleSystem* getPSPointer() const = 0;
};

template <class T> class IPSWrapper
{
public:
	virtual ~IPSWrapper() = default;
	// Not owned; null: nothing is marked.
	IWorkspaceNode* WorkspaceNode = nullptr;
	virtual T get() const = 0;
	virtual void set(const T& value) = 0;
	void setAndUpdateModifiedFlag(const T& value)
	{
		if (WorkspaceNode)
			WorkspaceNode->setModified(true);
		set(value);
	}
};

// A small attribute editor created as a child window of another dialog.
class CEditAttribDlg : public CDialog
{
public:
	using uint32 = VXMISC::uint32;
	explicit CEditAttribDlg(UINT templateId = 0) : CDialog(templateId) {}
	virtual void enableWindow(bool enabled) { EnableWindow(enabled ? TRUE : FALSE); }
	// Creates the editor as a child of parent at (x, y) of its client area, and shows it.
	virtual void init(VXMISC::uint32 x, VXMISC::uint32 y, CWnd* parent) = 0;
	// Child editors are not closed by Return or Escape.
	void OnOK() override {}
	void OnCancel() override {}

protected:
	// The template as a child of parent, moved to (x, y) keeping its client size.
	void createAt(int x, int y, CWnd* parent);
	// The members written to the controls, once the window exists.
	void pushToControls()
	{
		if (m_hWnd)
			UpdateData(FALSE);
	}
};

// A point of a control of a dialog, measured from the dialog's top-left window corner.
CPoint controlOrigin(CWnd* dialog, int id);
// The right edge of the controls of a dialog whose top left corner lies in a band of its client, in
// its client's pixels; 0 for none.
int controlsRight(CWnd* dialog, const CRect& band);

} // namespace VXMI

#endif
