// The value editors' foundations: wrappers and the dialog stack, the typed edit box and the
// name entry, and the editable range with its registries and range selection.
#include "widget_fixture.h"

#include "edit_ex.h"
#include "test_support.h"
#include "ps_wrapper.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::sint32;
using VXMISC::uint32;

namespace
{
// A window that logs its destruction.
class CLoggedWnd : public CDialog
{
public:
	CLoggedWnd(std::string* log, char name) : CDialog(1085), _Log(log), _Name(name) {}
	~CLoggedWnd() override { *_Log += _Name; }
	BOOL DestroyWindow() override
	{
		*_Log += char(_Name - 'a' + 'A');
		return CDialog::DestroyWindow();
	}

private:
	std::string* _Log;
	char _Name;
};

class ValueEditorsTest : public CWidgetTest
{
};
} // namespace

TEST_F(ValueEditorsTest, WrappersMarkTheirNodeAndTheStackDestroysFrontToBack)
{
	CValueWrapper<float> wrapper;
	wrapper.setAndUpdateModifiedFlag(2.f);
	EXPECT_EQ(wrapper.Value, 2.f);
	wrapper.WorkspaceNode = &Node;
	wrapper.setAndUpdateModifiedFlag(3.f);
	EXPECT_EQ(Node.Marks, 1);
	EXPECT_EQ(wrapper.Writes, 2);

	std::string log;
	{
		CDialogStack stack;
		auto* a = new CLoggedWnd(&log, 'a');
		auto* b = new CLoggedWnd(&log, 'b');
		a->Create(1085, &Parent);
		b->Create(1085, &Parent);
		stack.pushWnd(a);
		stack.pushWnd(b);
		VXTEST::CAssertCounter asserts;
		stack.pushWnd(a);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(stack.windows().size(), 2u);
	}
	// Each window destroyed, then its object, in the order pushed.
	EXPECT_EQ(log, "AaBb");
	CDialogStack empty;
}

TEST_F(ValueEditorsTest, TypedBoxChecksReturnAndParsesTheLeadingNumber)
{
	struct CListener : CEditEx::IListener
	{
		int Calls = 0;
		void editExValueChanged(CEditEx*) override { ++Calls; }
	} listener;
	CDialog host(1071, &Parent);
	ASSERT_TRUE(host.Create(1071, &Parent));
	host.ShowWindow(SW_SHOW);
	CEditEx box;
	ASSERT_TRUE(box.SubclassDlgItem(1054, &host));
	box.setListener(&listener);
	struct CCase
	{
		CEditEx::TType Type;
		const char* Text;
		bool Valid;
	};
	const CCase cases[] = {
	    {CEditEx::UIntType, "-5", false},   {CEditEx::UIntType, "12abc", true},    {CEditEx::UIntType, "12-", true},
	    {CEditEx::FloatType, "abc", false}, {CEditEx::FloatType, "1.5e", true},    {CEditEx::SIntType, "-7", true},
	    {CEditEx::SIntType, "x1", false},   {CEditEx::TType(0), "anything", true},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Text);
		box.setType(c.Type);
		box.SetWindowText(c.Text);
		const int calls = listener.Calls;
		const size_t boxes = Boxes.Calls.size();
		ASSERT_TRUE(VXUI::pressKey(box.m_hWnd, VK_RETURN));
		EXPECT_EQ(listener.Calls, calls + (c.Valid ? 1 : 0));
		EXPECT_EQ(Boxes.Calls.size(), boxes + (c.Valid ? 0 : 1));
		if (!c.Valid)
		{
			EXPECT_EQ(lastBox(), "Invalid value");
			EXPECT_EQ(lastTitle(), "Error");
		}
	}
	// Enter in the box is the box's own: its check and its listener, not the dialog's OK.
	box.setType(CEditEx::SIntType);
	box.SetWindowText("3");
	const int calls = listener.Calls;
	ASSERT_TRUE(VXUI::pressEnter(box.m_hWnd));
	EXPECT_EQ(listener.Calls, calls + 1);
	EXPECT_TRUE(::IsWindowVisible(host.m_hWnd));
	box.setType(CEditEx::UIntType);
	box.SetWindowText("12abc");
	EXPECT_EQ(box.getUInt(), 12u);
	// Passes the Return check, but the unsigned reading refuses any minus sign.
	box.SetWindowText("12-");
	EXPECT_EQ(box.getUInt(), 0u);
	box.setType(CEditEx::FloatType);
	box.SetWindowText("abc");
	EXPECT_EQ(box.getFloat(), 0.f);
	box.setFloat(0.1234567f);
	EXPECT_EQ(text(host.m_hWnd, 1054), "0.123457");
	box.setType(CEditEx::SIntType);
	box.setSInt(-42);
	EXPECT_EQ(box.getSInt(), -42);
	// Another type's accessor is a broken invariant.
	VXTEST::CAssertCounter asserts;
	box.getUInt();
	EXPECT_EQ(asserts.count(), 1u);
	box.UnsubclassWindow();
	host.DestroyWindow();
}

TEST_F(ValueEditorsTest, NameEntryGivesTheTypedTextEvenEmpty)
{
	VXUI::scriptDialog(1085,
	                   [](HWND d)
	                   {
		                   EXPECT_EQ(text(d, 1176), "new scheme");
		                   VXUI::typeText(::GetDlgItem(d, 1176), "");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	CChooseName chooser("new scheme", &Parent);
	ASSERT_EQ(chooser.DoModal(), IDOK);
	EXPECT_EQ(chooser.getName(), "");
	VXUI::clearDialogScripts();
	CChooseName cancelled("kept", &Parent);
	EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
	EXPECT_EQ(cancelled.getName(), "kept");
}

namespace
{
// One editable range of each type over 0..10, shown in the parent.
template <class T> struct CRangeFixture
{
	CValueWrapper<T> Wrapper;
	CEditableRangeT<T> Range;
	CRangeFixture(CWnd& parent, IWorkspaceNode* node, const std::string& id, T lo, T hi, T value)
	    : Wrapper(value), Range(id, node, lo, hi)
	{
		Range.setWrapper(&Wrapper);
		Range.init(0, 0, &parent);
	}
	~CRangeFixture() { Range.DestroyWindow(); }
	HWND item(int id) const { return ::GetDlgItem(Range.m_hWnd, id); }
	int sliderPos() const { return VXUI::state(item(1050)).Pos; }
};
} // namespace

TEST_F(ValueEditorsTest, SliderMapsTheRangeForEachType)
{
	{
		CRangeFixture<float> f(Parent, &Node, "SIZE", 0.f, 10.f, 1.f);
		ASSERT_TRUE(VXUI::scroll(f.item(1050), SB_THUMBTRACK, 37));
		EXPECT_FLOAT_EQ(f.Wrapper.Value, 3.7f);
		EXPECT_EQ(text(f.Range.m_hWnd, 1054), "3.7");
		EXPECT_EQ(Node.Marks, 1);
		// Page codes are ignored.
		ASSERT_TRUE(VXUI::scroll(f.item(1050), SB_PAGEDOWN));
		EXPECT_FLOAT_EQ(f.Wrapper.Value, 3.7f);
		EXPECT_EQ(text(f.Range.m_hWnd, 1055), "0");
		EXPECT_EQ(text(f.Range.m_hWnd, 1052), "10");
	}
	{
		CRangeFixture<uint32> f(Parent, &Node, "SIZE", 0, 10, 1);
		ASSERT_TRUE(VXUI::scroll(f.item(1050), SB_THUMBTRACK, 37));
		EXPECT_EQ(f.Wrapper.Value, 3u);
	}
	{
		CRangeFixture<sint32> f(Parent, &Node, "SIZE", 0, 10, 1);
		ASSERT_TRUE(VXUI::scroll(f.item(1050), SB_THUMBTRACK, 37));
		EXPECT_EQ(f.Wrapper.Value, 3);
	}
	{
		CRangeFixture<sint32> f(Parent, &Node, "CENTRED", -10, 10, -5);
		EXPECT_EQ(f.sliderPos(), 25);
		// A drag ends with the capture released: one more write of the final value.
		ASSERT_TRUE(VXUI::dragTrackbar(f.item(1050), 75));
		EXPECT_EQ(f.Wrapper.Value, 5);
	}
	{
		CRangeFixture<float> f(Parent, &Node, "OUTSIDE", 0.f, 10.f, 12.f);
		EXPECT_EQ(f.sliderPos(), 100);
		EXPECT_EQ(text(f.Range.m_hWnd, 1054), "12");
	}
	{
		CRangeFixture<float> f(Parent, &Node, "FLAT", 5.f, 5.f, 5.f);
		EXPECT_EQ(f.sliderPos(), 0);
		ASSERT_TRUE(VXUI::scroll(f.item(1050), SB_THUMBTRACK, 80));
		EXPECT_EQ(f.Wrapper.Value, 5.f);
	}
}

TEST_F(ValueEditorsTest, TypedValuesAreCheckedAgainstTextAndBounds)
{
	CRangeFixture<float> f(Parent, &Node, "TYPED", 0.f, 10.f, 1.f);
	CRangeFixture<uint32> u(Parent, &Node, "TYPED", 0, 10, 1);
	auto apply = [](HWND box, HWND button, const char* t)
	{
		VXUI::typeText(box, t);
		VXUI::click(button);
	};
	struct CCase
	{
		bool Unsigned;
		const char* Text;
		const char* Refusal; // null: accepted
	};
	const CCase cases[] = {
	    {false, "abc", "invalid value"},
	    {false, "4.5xyz", nullptr},
	    {true, "-3", "negative values not allowed"},
	    {true, "3-", "negative values not allowed"},
	    {true, "x", "invalid value"},
	    {true, "7", nullptr},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Text);
		const size_t boxes = Boxes.Calls.size();
		if (c.Unsigned)
			apply(u.item(1054), u.item(1053), c.Text);
		else
			apply(f.item(1054), f.item(1053), c.Text);
		if (c.Refusal)
		{
			ASSERT_EQ(Boxes.Calls.size(), boxes + 1);
			EXPECT_EQ(lastBox(), c.Refusal);
			EXPECT_EQ(lastTitle(), "error");
			// The edit shows the value kept, not the text refused.
			EXPECT_EQ(VXUI::state(c.Unsigned ? u.item(1054) : f.item(1054)).Text, "1");
		}
		else
			EXPECT_EQ(Boxes.Calls.size(), boxes);
	}
	EXPECT_EQ(f.Wrapper.Value, 4.5f);
	EXPECT_EQ(u.Wrapper.Value, 7u);

	// An excluded upper bound refuses the bound itself; an included one just past it.
	f.Range.enableUpperBound(1.f, true);
	apply(f.item(1054), f.item(1053), "1");
	EXPECT_EQ(lastBox(), "value too high");
	f.Range.enableUpperBound(1.f, false);
	apply(f.item(1054), f.item(1053), "1");
	EXPECT_EQ(f.Wrapper.Value, 1.f);
	apply(f.item(1054), f.item(1053), "1.0001");
	EXPECT_EQ(lastBox(), "value too high");
	f.Range.enableLowerBound(0.f, true);
	apply(f.item(1054), f.item(1053), "0");
	EXPECT_EQ(lastBox(), "value too low");
	EXPECT_EQ(f.Wrapper.Value, 1.f);

	// Return inside "1234" splits it in two lines: they are joined and applied.
	CRangeFixture<sint32> i(Parent, &Node, "RETURN", 0, 10000, 0);
	VXUI::typeText(i.item(1054), "1234");
	::SendMessageA(i.item(1054), EM_SETSEL, 2, 2);
	ASSERT_TRUE(VXUI::pressEnter(i.item(1054)));
	EXPECT_EQ(i.Wrapper.Value, 1234);
	EXPECT_EQ(text(i.Range.m_hWnd, 1054), "1234");
}

TEST_F(ValueEditorsTest, RangesAreSharedPerIdAndTypeAndChosenThroughTheSelector)
{
	CRangeFixture<float> first(Parent, &Node, "LIFETIME", 0.f, 10.f, 1.f);
	{
		// Same id and type: the first one's range, whatever the default.
		CRangeFixture<float> second(Parent, &Node, "LIFETIME", 0.f, 99.f, 1.f);
		EXPECT_EQ(text(second.Range.m_hWnd, 1052), "10");
		// The same id for another type is another range.
		CRangeFixture<uint32> other(Parent, &Node, "LIFETIME", 0, 99, 1);
		EXPECT_EQ(text(other.Range.m_hWnd, 1052), "99");
	}
	// Refused selections keep the dialog open; the close box cancels it.
	std::vector<std::pair<std::string, std::string>> refusals;
	VXUI::scriptDialog(
	    1016,
	    [&](HWND d)
	    {
		    EXPECT_EQ(text(d, 1064), "0");
		    EXPECT_EQ(text(d, 1065), "10");
		    for (auto ends : {std::make_pair("5", "5"), std::make_pair("a", "5"), std::make_pair("-2", "5")})
		    {
			    VXUI::typeText(::GetDlgItem(d, 1064), ends.first);
			    VXUI::typeText(::GetDlgItem(d, 1065), ends.second);
			    ::SendMessageA(d, WM_COMMAND, IDOK, 0);
			    refusals.emplace_back(lastBox(), lastTitle());
		    }
	    });
	first.Range.enableLowerBound(0.f, false);
	ASSERT_TRUE(VXUI::click(first.item(1051)));
	const std::vector<std::pair<std::string, std::string>> expected = {
	    {"upper bound must be strictly greater than lower bound", "Range selection error"},
	    {"invalid value", "Range selection error"},
	    {"value too low", "error"}};
	EXPECT_EQ(refusals, expected);
	EXPECT_EQ(text(first.Range.m_hWnd, 1052), "10");

	VXUI::scriptDialog(1016,
	                   [&](HWND d)
	                   {
		                   VXUI::typeText(::GetDlgItem(d, 1064), "2");
		                   VXUI::typeText(::GetDlgItem(d, 1065), "4");
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	ASSERT_TRUE(VXUI::click(first.item(1051)));
	EXPECT_EQ(text(first.Range.m_hWnd, 1055), "2");
	EXPECT_EQ(text(first.Range.m_hWnd, 1052), "4");
	// The value stays until the next change; a later editor of the id starts on the new range.
	EXPECT_EQ(first.Wrapper.Value, 1.f);
	CRangeFixture<float> later(Parent, &Node, "LIFETIME", 0.f, 10.f, 3.f);
	EXPECT_EQ(later.sliderPos(), 50);
	EXPECT_EQ(CRangeManager<float>::GetRange("LIFETIME", 0.f, 0.f), std::make_pair(2.f, 4.f));
}
