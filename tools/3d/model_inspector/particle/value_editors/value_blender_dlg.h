// The value blender dialog: the start and the end value of a blender scheme, each in the editor
// of its type, made by a client the typed attribute dialog supplies.
#ifndef VX_MI_VALUE_BLENDER_DLG_H
#define VX_MI_VALUE_BLENDER_DLG_H

#include <string>

#include "editable_range.h"
#include "vyx/3d/ps_attrib_maker_template.h"
#include "vyx/misc/rgba.h"
#include "ps_wrapper.h"

namespace VXMI
{

class IValueBlenderDlgClient
{
public:
	// A new editor of value 0 (start) or 1 (end), without a window, owned by the caller.
	virtual CEditAttribDlg* createDialog(VXMISC::uint32 index, IWorkspaceNode* node) = 0;
	virtual ~IValueBlenderDlgClient() = default;
};

template <class T> class CValueBlenderDlgClientT : public IValueBlenderDlgClient
{
public:
	// One of the two values of the blend functor.
	class COneValueInfo : public IPSWrapper<T>
	{
	public:
		VXMISC::uint32 ValueIndex = 0;
		VX3D::CPSValueBlendFuncBase<T>* Functor = nullptr;
		T get() const override
		{
			T a{}, b{};
			Functor->getValues(a, b);
			return ValueIndex == 0 ? a : b;
		}
		void set(const T& v) override
		{
			T a{}, b{};
			Functor->getValues(a, b);
			(ValueIndex == 0 ? a : b) = v;
			Functor->setValues(a, b);
		}
	};

	std::string Id;
	VX3D::CPSValueBlendFuncBase<T>* BlendFunc = nullptr;

	CEditAttribDlg* createDialog(VXMISC::uint32 index, IWorkspaceNode* node) override
	{
		COneValueInfo& info = _Infos[index ? 1 : 0];
		info.ValueIndex = index ? 1 : 0;
		info.Functor = BlendFunc;
		info.WorkspaceNode = node;
		return newDialog(Id + (index ? "%2" : "%1"), &info);
	}
	virtual CEditAttribDlg* newDialog(const std::string& id, IPSWrapper<T>* wrapper) = 0;

protected:
	COneValueInfo _Infos[2];
};

// The numeric clients: range editors with the client's default range and bounds.
template <class T> class CNumberBlenderDlgClient : public CValueBlenderDlgClientT<T>, public CBoundChecker<T>
{
public:
	T MinRange{}, MaxRange{};
	CEditAttribDlg* newDialog(const std::string& id, IPSWrapper<T>* wrapper) override
	{
		auto* range = new CEditableRangeT<T>(id, wrapper->WorkspaceNode, MinRange, MaxRange);
		range->setWrapper(wrapper);
		range->duplicateBoundChecker(*this);
		return range;
	}
};
using CFloatBlenderDlgClient = CNumberBlenderDlgClient<float>;
using CUIntBlenderDlgClient = CNumberBlenderDlgClient<VXMISC::uint32>;
using CIntBlenderDlgClient = CNumberBlenderDlgClient<VXMISC::sint32>;

class CRGBABlenderDlgClient : public CValueBlenderDlgClientT<VXMISC::CRGBA>
{
public:
	CEditAttribDlg* newDialog(const std::string& id, IPSWrapper<VXMISC::CRGBA>* wrapper) override;
};

class CValueBlenderDlg : public CDialog
{
public:
	CValueBlenderDlg(IValueBlenderDlgClient* client, bool destroyClient, CWnd* parent, IPopupNotify* notify,
	                 IWorkspaceNode* node);
	~CValueBlenderDlg() override;
	void init(CWnd* parent);
	CEditAttribDlg* getStartDialog() const { return _Dlg1; }
	CEditAttribDlg* getEndDialog() const { return _Dlg2; }

	BOOL OnInitDialog() override;
	void OnClose();
	void OnCancel() override { OnClose(); }
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

private:
	IValueBlenderDlgClient* _CreateInterface;
	bool _DestroyInterface;
	IPopupNotify* _Notify;
	IWorkspaceNode* _Node;
	CEditAttribDlg *_Dlg1 = nullptr, *_Dlg2 = nullptr;
};

} // namespace VXMI

#endif
