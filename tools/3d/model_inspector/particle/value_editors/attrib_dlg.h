// The attribute dialog: a particle attribute edited as a constant or as a scheme (its kind, its
// editor, input source, clamping and number of cycles, and the scheme bank's put and get), and
// its typed form over a value wrapper and a scheme wrapper.
#ifndef VX_MI_ATTRIB_DLG_H
#define VX_MI_ATTRIB_DLG_H

#include <string>

#include "editable_range.h"
#include "vyx/3d/ps_attrib_maker.h"
#include "ps_wrapper.h"

namespace VXMI
{

class CAttribDlg : public CDialog, public IPopupNotify
{
public:
	// The number of cycles of the current scheme, for its range editor.
	class CNbCyclesWrapper : public IPSWrapper<float>
	{
	public:
		CAttribDlg* Dlg = nullptr;
		float get() const override { return Dlg->getSchemeNbCycles(); }
		void set(const float& v) override { Dlg->setSchemeNbCycles(v); }
	};

	CAttribDlg(const std::string& valueID, IWorkspaceNode* node, bool enableConstantValue = true);
	~CAttribDlg() override;

	// Before init.
	void enableSrcInput(bool enable) { _SrcInputEnabled = enable; }
	void enableMemoryScheme(bool enable) { _DisableMemoryScheme = !enable; }
	void enableNbCycles(bool enable) { _NbCycleEnabled = enable; }
	void enableConstantValue(bool enable) { _EnableConstantValue = enable; }

	// Dialog 1022 as a child of parent at (x, y), with the attribute's bitmap.
	virtual void init(HBITMAP bitmap, int x, int y, CWnd* parent);
	// The controls rebuilt from the edited object.
	void update();
	virtual void enableWindow(bool enable);
	void childPopupClosed(CWnd* child) override;
	// Closes an open scheme editor.
	void closeEditWindow() { childPopupClosed(nullptr); }

	CEditAttribDlg* getConstantValueDialog() const { return _CstValueDlg; }
	CEditableRangeT<float>* getNbCyclesDialog() const { return _NbCyclesDlg; }
	CWnd* getSchemeEditionDialog() const { return _SchemeEditionDlg; }
	HBITMAP getBitmap() const { return _Bitmap; }
	const std::string& getValueID() const { return _ValueID; }
	IWorkspaceNode* getWorkspaceNode() const { return _WorkspaceNode; }
	bool isMemorySchemeDisabled() const { return _DisableMemoryScheme; }

	virtual float getSchemeNbCycles() const = 0;
	virtual void setSchemeNbCycles(float nbCycles) = 0;
	virtual void resetCstValue() = 0;
	virtual bool useScheme() const = 0;
	virtual VXMISC::uint32 getNumScheme() const = 0;
	virtual std::string getSchemeName(VXMISC::uint32 index) const = 0;
	// The current scheme's popup editor, or null when it has none.
	virtual CWnd* editScheme() = 0;
	virtual void setCurrentScheme(VXMISC::uint32 index) = 0;
	virtual void setCurrentSchemeMaker(VX3D::CPSAttribMakerBase* scheme) = 0;
	// -1 for a scheme of none of the offered kinds.
	virtual VXMISC::sint32 getCurrentScheme() const = 0;
	virtual VX3D::CPSAttribMakerBase* getCurrentSchemeMaker() const = 0;
	virtual CEditAttribDlg* createConstantValueDialog() = 0;
	virtual bool hasSchemeCustomInput() const = 0;
	virtual VX3D::CPSInputSource getSchemeInput() const = 0;
	virtual void setSchemeInput(const VX3D::CPSInputSource& input) = 0;
	virtual bool isSchemeClamped() const = 0;
	virtual void clampScheme(bool clamped) = 0;
	virtual bool isClampingSupported() const = 0;

	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnSelChangeUseScheme();
	void OnSelChangeScheme();
	void OnSelChangeSrc();
	void OnClamp();
	void OnEditScheme();
	void OnEditUserParam();
	void OnPutScheme();
	void OnGetScheme();
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

public:
	int _ClampChecked = 0;

protected:
	void cstValueUpdate();
	// A constant's editor taller than its place (a colour's): the controls under it move below
	// it and the dialog grows to hold them.
	void makeRoomForConstant();
	void schemeValueUpdate();
	void updateUserParamButton();
	void showControl(int id, bool show);
	void enableControl(int id, bool enable);
	CComboBox* combo(int id) { return GetDlgItemAs<CComboBox>(id); }

	bool _SrcInputEnabled = true;
	bool _EnableConstantValue;
	CEditableRangeT<float>* _NbCyclesDlg = nullptr;
	bool _DisableMemoryScheme = false;
	bool _NbCycleEnabled = true;
	CNbCyclesWrapper _NbCyclesWrapper;
	bool _FirstDrawing = true;
	CEditAttribDlg* _CstValueDlg = nullptr;
	CWnd* _SchemeEditionDlg = nullptr;
	std::string _ValueID;
	IWorkspaceNode* _WorkspaceNode;
	HBITMAP _Bitmap = nullptr;
};

// The attribute dialog of one value type: the scheme forwarding over its two wrappers.
template <class T> class CAttribDlgT : public CAttribDlg
{
public:
	CAttribDlgT(const std::string& valueID, IWorkspaceNode* node) : CAttribDlg(valueID, node, true) {}
	void setWrapper(IPSWrapper<T>* wrapper)
	{
		vxassertmsg(wrapper, ("wrapper"));
		_Wrapper = wrapper;
		if (wrapper)
			wrapper->WorkspaceNode = _WorkspaceNode;
	}
	void setSchemeWrapper(IPSSchemeWrapper<T>* schemeWrapper)
	{
		vxassertmsg(schemeWrapper, ("schemeWrapper"));
		_SchemeWrapper = schemeWrapper;
		if (schemeWrapper)
			schemeWrapper->WorkspaceNode = _WorkspaceNode;
	}
	IPSWrapper<T>* getWrapper() const { return _Wrapper; }
	IPSSchemeWrapper<T>* getSchemeWrapper() const { return _SchemeWrapper; }

	float getSchemeNbCycles() const override { return scheme()->getNbCycles(); }
	void setSchemeNbCycles(float nbCycles) override { scheme()->setNbCycles(nbCycles); }
	void resetCstValue() override { _Wrapper->setAndUpdateModifiedFlag(_Wrapper->get()); }
	bool useScheme() const override
	{
		vxassertmsg(_SchemeWrapper, ("_SchemeWrapper"));
		return _SchemeWrapper && _SchemeWrapper->getScheme() != nullptr;
	}
	void setCurrentSchemeMaker(VX3D::CPSAttribMakerBase* s) override
	{
		auto* typed = dynamic_cast<VX3D::CPSAttribMaker<T>*>(s);
		vxassertmsg(typed || !s, ("scheme of the attribute's value type"));
		if (!typed)
		{
			delete s;
			return;
		}
		_SchemeWrapper->setSchemeAndUpdateModifiedFlag(typed);
	}
	VX3D::CPSAttribMakerBase* getCurrentSchemeMaker() const override { return _SchemeWrapper->getScheme(); }
	bool hasSchemeCustomInput() const override { return scheme()->hasInputChoice(); }
	VX3D::CPSInputSource getSchemeInput() const override { return scheme()->getInput(); }
	void setSchemeInput(const VX3D::CPSInputSource& input) override { scheme()->setInput(input); }
	bool isSchemeClamped() const override { return scheme()->getClamping(); }
	void clampScheme(bool clamped) override { scheme()->setClamping(clamped); }
	bool isClampingSupported() const override { return scheme()->supportsClamping(); }

protected:
	VX3D::CPSAttribMaker<T>* scheme() const { return _SchemeWrapper->getScheme(); }
	IPSWrapper<T>* _Wrapper = nullptr;
	IPSSchemeWrapper<T>* _SchemeWrapper = nullptr;
};

} // namespace VXMI

#endif
