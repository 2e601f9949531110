// The value gradient dialog: the values of a gradient scheme in an owner-drawn list, with add,
// insert, remove and move, the editor of the selected value and the number of steps; the
// client reads and changes the list and draws and edits one value.
#ifndef VX_MI_VALUE_GRADIENT_DLG_H
#define VX_MI_VALUE_GRADIENT_DLG_H

#include <string>
#include <vector>

#include "editable_range.h"
#include "vyx/3d/ps_attrib_maker_template.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/misc/rgba.h"
#include "ps_wrapper.h"

namespace VXMI
{

// Edits the values behind a gradient scheme through a client interface, so that the dialog does
// not depend on the type of the values. CValueGradientDlgClientT does the list work for a type T:
// it copies the whole array out of Scheme, changes the copy and writes it back. The same object is
// also the wrapper given to the editor of one value, so an edit comes back through its set(),
// which redraws the list. The number, colour and plane basis classes add the editor and the
// drawing. Scheme must be set before values are read or changed, because it is used unchecked.
class CValueGradientDlg;

class IValueGradientDlgClient
{
public:
	// Indices refer to the list as it was before the action. Insert puts the new value in front of
	// the given index, and Add ignores the index.
	enum TAction : VXMISC::uint32
	{
		Add = 0,
		Insert,
		Delete,
		Up,
		Down
	};
	virtual CEditAttribDlg* createDialog(VXMISC::uint32 index, CValueGradientDlg* grad, IWorkspaceNode* node) = 0;
	virtual void modifyGradient(TAction action, VXMISC::uint32 index) = 0;
	virtual void displayValue(CDC* dc, VXMISC::uint32 index, VXMISC::sint32 x, VXMISC::sint32 y) = 0;
	virtual VXMISC::uint32 getSchemeSize() const = 0;
	virtual VXMISC::uint32 getNbSteps() const = 0;
	virtual void setNbSteps(VXMISC::uint32 nbSteps) = 0;
	virtual ~IValueGradientDlgClient() = default;
};

// The owner-drawn list: 64 x 40 items drawn by the client, framed black when selected.
class CAttribListBox : public CListBox
{
public:
	IValueGradientDlgClient* _DrawerInterface = nullptr;
	void MeasureItem(LPMEASUREITEMSTRUCT item) override;
	void DrawItem(LPDRAWITEMSTRUCT item) override;
	int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }
};

class CValueGradientDlg : public CDialog
{
public:
	// Lets the editor of the step count work straight on the client, with no copy of the count
	// held here. The client pointer must be set before get() or set(), which use it unchecked.
	class CNbStepWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		IValueGradientDlgClient* I = nullptr;
		VXMISC::uint32 get() const override { return I->getNbSteps(); }
		void set(const VXMISC::uint32& n) override { I->setNbSteps(n); }
	};

	CValueGradientDlg(IValueGradientDlgClient* client, IWorkspaceNode* node, bool destroyClient, CWnd* parent,
	                  IPopupNotify* notify, bool canTuneNbStages = true, VXMISC::uint32 minSize = 2);
	~CValueGradientDlg() override;
	void init(CWnd* parent);
	// The list drawn again from the client.
	void invalidateGrad();
	CEditAttribDlg* getEditValueDialog() const { return _EditValueDlg; }
	CEditableRangeT<VXMISC::uint32>* getNbStepsDialog() const { return _NbStepDlg; }
	CAttribListBox& list() { return _GradientList; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnSelchangeGradientList();
	void OnAddValue();
	void OnInsertValue();
	void OnRemoveValue();
	void OnValueUp();
	void OnValueDown();
	void OnClose();
	void OnCancel() override { OnClose(); }
	// Does nothing, so that Enter, which a dialog takes as OK, does not close the window.
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

private:
	void reselect(int index);
	void boundNbSteps();
	bool roomForAKey();
	VXMISC::uint32 _MinSize;
	bool _CanTuneNbStages;
	IValueGradientDlgClient* _ClientInterface;
	bool _DestroyClientInterface;
	CEditAttribDlg* _EditValueDlg = nullptr;
	CEditableRangeT<VXMISC::uint32>* _NbStepDlg;
	VXMISC::uint32 _Size = 0;
	IPopupNotify* _Notify;
	IWorkspaceNode* _Node;
	CNbStepWrapper _NbStepWrapper;
	CAttribListBox _GradientList;
};

template <class T> class CValueGradientDlgClientT : public IValueGradientDlgClient, public IPSWrapper<T>
{
public:
	std::string Id;
	VX3D::CPSValueGradientFunc<T>* Scheme = nullptr;
	CValueGradientDlg* GradDlg = nullptr;
	T DefaultValue{};

	// Remembers the index and the node before newDialog runs: the new editor may read its value
	// through get(), which uses the index, and the number version passes the node to its range
	// control.
	CEditAttribDlg* createDialog(VXMISC::uint32 index, CValueGradientDlg*, IWorkspaceNode* node) override
	{
		this->WorkspaceNode = node;
		_CurrentEditedIndex = index;
		return newDialog(Id, this);
	}
	void modifyGradient(TAction action, VXMISC::uint32 index) override
	{
		const VXMISC::uint32 n = Scheme->getNumValues(), s = Scheme->getNumStages();
		// One slot more than the scheme holds, so that Add can fill values[n] directly. The count
		// given to setValues decides what is kept: with n = 3, Add and Insert pass 4, Delete
		// passes 2 and the moves pass 3.
		std::vector<T> values(n + 1);
		Scheme->getValues(values.data());
		switch (action)
		{
			case Add:
				values[n] = DefaultValue;
				Scheme->setValues(values.data(), n + 1, s);
				break;
			case Insert:
				// With A B C and index 1 the vector becomes A, default, B, C and the spare slot;
				// the count n + 1 leaves the spare out.
				values.insert(values.begin() + index, DefaultValue);
				Scheme->setValues(values.data(), n + 1, s);
				break;
			case Delete:
				values.erase(values.begin() + index);
				Scheme->setValues(values.data(), n - 1, s);
				break;
			case Up:
				vxassertmsg(index > 0, ("index > 0"));
				// The first value has nowhere to go, so the list is then written back in its old
				// order.
				if (index > 0)
					std::swap(values[index], values[index - 1]);
				Scheme->setValues(values.data(), n, s);
				break;
			case Down:
				vxassertmsg(index < n - 1, ("index < Scheme->getNumValues() - 1"));
				if (index < n - 1)
					std::swap(values[index], values[index + 1]);
				Scheme->setValues(values.data(), n, s);
				break;
		}
	}
	VXMISC::uint32 getSchemeSize() const override { return Scheme->getNumValues(); }
	VXMISC::uint32 getNbSteps() const override { return Scheme->getNumStages(); }
	// The scheme takes its values and its step count in one call, so the values are read first and
	// handed back unchanged.
	void setNbSteps(VXMISC::uint32 nbSteps) override
	{
		std::vector<T> values(Scheme->getNumValues());
		Scheme->getValues(values.data());
		Scheme->setValues(values.data(), VXMISC::uint32(values.size()), nbSteps);
	}
	T get() const override { return Scheme->getValue(_CurrentEditedIndex); }
	// Replaces only the edited value and keeps the step count. The list shows the same value, so
	// it is redrawn when a dialog is attached; GradDlg may be null.
	void set(const T& v) override
	{
		std::vector<T> values(Scheme->getNumValues());
		Scheme->getValues(values.data());
		values[_CurrentEditedIndex] = v;
		Scheme->setValues(values.data(), VXMISC::uint32(values.size()), Scheme->getNumStages());
		if (GradDlg)
			GradDlg->invalidateGrad();
	}
	virtual CEditAttribDlg* newDialog(const std::string& id, IPSWrapper<T>* wrapper) = 0;

protected:
	// The position get() and set() work on. createDialog sets it, so the latest editor made
	// decides which value is edited.
	VXMISC::uint32 _CurrentEditedIndex = 0;
};

template <class T> class CNumberGradientDlgWrapper : public CValueGradientDlgClientT<T>, public CBoundChecker<T>
{
public:
	// Both ends are T's zero value until set, so they must be filled in before newDialog hands
	// them to the range control.
	T MinRange{}, MaxRange{};
	CEditAttribDlg* newDialog(const std::string& id, IPSWrapper<T>* wrapper) override
	{
		auto* range = new CEditableRangeT<T>(id, wrapper->WorkspaceNode, MinRange, MaxRange);
		range->setWrapper(wrapper);
		range->duplicateBoundChecker(*this);
		return range;
	}
	void displayValue(CDC* dc, VXMISC::uint32 index, VXMISC::sint32 x, VXMISC::sint32 y) override;
};
using CFloatGradientDlgWrapper = CNumberGradientDlgWrapper<float>;
using CUIntGradientDlgWrapper = CNumberGradientDlgWrapper<VXMISC::uint32>;
using CIntGradientDlgWrapper = CNumberGradientDlgWrapper<VXMISC::sint32>;

class CColorGradientDlgWrapper : public CValueGradientDlgClientT<VXMISC::CRGBA>
{
public:
	CEditAttribDlg* newDialog(const std::string& id, IPSWrapper<VXMISC::CRGBA>* wrapper) override;
	void displayValue(CDC* dc, VXMISC::uint32 index, VXMISC::sint32 x, VXMISC::sint32 y) override;
};

class CPlaneBasisGradientDlgWrapper : public CValueGradientDlgClientT<VX3D::CPlaneBasis>
{
public:
	CEditAttribDlg* newDialog(const std::string& id, IPSWrapper<VX3D::CPlaneBasis>* wrapper) override;
	void displayValue(CDC* dc, VXMISC::uint32 index, VXMISC::sint32 x, VXMISC::sint32 y) override;
};

} // namespace VXMI

#endif
