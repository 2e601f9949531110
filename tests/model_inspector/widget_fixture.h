// The value editors over the window stand-in, without a viewer: a parent dialog of the
// library's templates, message boxes recorded, range registries emptied after each test.
#ifndef VX_MI_WIDGET_FIXTURE_H
#define VX_MI_WIDGET_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "editable_range.h"
#include "ui/framework.h"
#include "ui/model.h"
#include "vyx/misc/app_context.h"
#include "win/message_box.h"
#include "value_wrapper.h"

namespace VXMITEST
{

// The editors' range banks live for the process: a fixture empties them when it ends.
inline void clearRangeBanks()
{
	VXMI::CRangeManager<float>::clearRanges();
	VXMI::CRangeManager<VXMISC::uint32>::clearRanges();
	VXMI::CRangeManager<VXMISC::sint32>::clearRanges();
}

// A workspace node that counts its marks.
class CCountingNode : public VXMI::IWorkspaceNode
{
public:
	int Marks = 0;
	VX3D::CParticleSystem* PS = nullptr;
	void setModified(bool modified) override { Marks += modified ? 1 : 0; }
	VX3D::CParticleSystem* getPSPointer() const override { return PS; }
};

// A value held by the wrapper itself; counts its writes.
template <class T> class CValueWrapper : public VXMI::IPSWrapper<T>
{
public:
	explicit CValueWrapper(T v = T()) : Value(v) {}
	T Value;
	int Writes = 0;
	T get() const override { return Value; }
	void set(const T& v) override
	{
		Value = v;
		++Writes;
	}
};

class CWidgetTest : public testing::Test
{
protected:
	CWidgetTest() : _State(AfxGetStaticModuleState()) {}
	void SetUp() override
	{
		if (!VXMISC::IVyxContext::isContextInitialised())
			static VXMISC::CApplicationContext context;
		_PreviousBoxes = VXWIN::setMessageBoxHandler(&Boxes);
		ASSERT_TRUE(Parent.Create(1006, nullptr));
		Parent.ShowWindow(SW_SHOW);
	}
	void TearDown() override
	{
		if (Parent.m_hWnd)
			Parent.DestroyWindow();
		VXUI::clearDialogScripts();
		VXUI::reset();
		VXWIN::setMessageBoxHandler(_PreviousBoxes);
		clearRangeBanks();
	}
	static std::string text(HWND window, int id)
	{
		char buffer[256] = {};
		::GetDlgItemTextA(window, id, buffer, sizeof(buffer));
		return buffer;
	}
	static HWND item(CWnd& dialog, int id) { return ::GetDlgItem(dialog.m_hWnd, id); }
	std::string lastBox() const { return Boxes.Calls.empty() ? std::string() : Boxes.Calls.back().Text; }
	std::string lastTitle() const { return Boxes.Calls.empty() ? std::string() : Boxes.Calls.back().Caption; }

	VXWIN::CScriptedMessageBoxes Boxes;
	CDialog Parent;
	CCountingNode Node;

private:
	AFX_MAINTAIN_STATE2 _State;
	VXWIN::IMessageBoxHandler* _PreviousBoxes = nullptr;
};

} // namespace VXMITEST

#endif
