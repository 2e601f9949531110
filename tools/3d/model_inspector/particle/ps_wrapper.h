// The contracts between the particle editor's pages and the value editors: scheme and texture
// wrappers that mark the edited system's workspace node, the popup close notification, and the
// stack of child dialogs a page owns.
#ifndef VX_MI_PS_WRAPPER_H
#define VX_MI_PS_WRAPPER_H

#include <initializer_list>
#include <vector>

#include "ui/framework.h"
#include "value_wrapper.h"
#include "vyx/3d/ps_direction.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
template <class T> class CPSAttribMaker;
class CParticleSystem;
class ITexture;
} // namespace VX3D

namespace VXMI
{

template <class T> class IPSSchemeWrapper
{
public:
	virtual ~IPSSchemeWrapper() = default;
	IWorkspaceNode* WorkspaceNode = nullptr;
	// The scheme driving the value, null for a constant.
	virtual VX3D::CPSAttribMaker<T>* getScheme() const = 0;
	// The edited object takes the scheme.
	virtual void setScheme(VX3D::CPSAttribMaker<T>* scheme) = 0;
	void setSchemeAndUpdateModifiedFlag(VX3D::CPSAttribMaker<T>* scheme)
	{
		if (WorkspaceNode)
			WorkspaceNode->setModified(true);
		setScheme(scheme);
	}
};

// A value of an edited object E, read and written through its getter and setter.
template <class T, class O, auto Get, auto Set> class CPSMemberWrapper : public IPSWrapper<T>
{
public:
	O* E = nullptr;
	T get() const override { return (E->*Get)(); }
	void set(const T& value) override { (E->*Set)(value); }
};

// The same for a value that a scheme may drive instead.
template <class T, class O, auto Get, auto Set, auto GetScheme, auto SetScheme>
class CPSMemberSchemeWrapper : public CPSMemberWrapper<T, O, Get, Set>, public IPSSchemeWrapper<T>
{
public:
	VX3D::CPSAttribMaker<T>* getScheme() const override { return (this->E->*GetScheme)(); }
	void setScheme(VX3D::CPSAttribMaker<T>* scheme) override { (this->E->*SetScheme)(scheme); }
};

// The direction of an emitter or a force, for the direction editor.
using CPSDirectionWrapper = CPSMemberWrapper<VXMISC::CVector, VX3D::CPSDirection, &VX3D::CPSDirection::getDirection,
                                             &VX3D::CPSDirection::setDirection>;

class IPSWrapperTexture
{
public:
	virtual ~IPSWrapperTexture() = default;
	IWorkspaceNode* WorkspaceNode = nullptr;
	virtual VX3D::ITexture* get() = 0;
	virtual void setAndUpdateModifiedFlag(VX3D::ITexture* texture)
	{
		if (WorkspaceNode)
			WorkspaceNode->setModified(true);
		set(texture);
	}
	virtual void set(VX3D::ITexture* texture) = 0;
};

// A popup editor tells its opener it closed; the opener destroys it and enables itself.
class IPopupNotify
{
public:
	virtual ~IPopupNotify() = default;
	virtual void childPopupClosed(CWnd* child) = 0;
};

// The child dialogs a page made: destroyed (window, then object) with the page, front to back.
class CDialogStack
{
public:
	CDialogStack() = default;
	~CDialogStack();
	CDialogStack(const CDialogStack&) = delete;
	CDialogStack& operator=(const CDialogStack&) = delete;
	void pushWnd(CWnd* wnd);
	const std::vector<CWnd*>& windows() const { return _WndList; }

protected:
	std::vector<CWnd*> _WndList;
};

// Destroys a popup's window, then the object.
void destroyPopup(CWnd* popup);

// Empties a combo box and lists the items in order.
void fillComboBox(CComboBox& combo, std::initializer_list<const char*> items);

// Creates a page from its template under parent. Under an editor that is not open (no parent
// window) the page stays windowless: false.
bool createPage(CDialog& page, UINT templateId, CWnd* parent);

// A page's popup told it closed: when child is the popup, it is destroyed and the pointer
// cleared, and true returned.
template <class W> bool destroyClosedPopup(CWnd* child, W*& popup)
{
	vxassertmsg(child == popup, ("child == popup"));
	if (child != popup)
		return false;
	destroyPopup(popup);
	popup = nullptr;
	return true;
}

// Destroys the popups a page owns in order, each pointer cleared before any goes.
template <class... W> void destroyPopups(W*&... popups)
{
	CWnd* owned[] = {popups...};
	((popups = nullptr), ...);
	for (CWnd* wnd : owned)
		destroyPopup(wnd);
}

} // namespace VXMI

#endif
