// The skeleton scale window on screen, as an artist uses it: bones clicked in its list, values
// typed in its fields, the scales saved.
#include "tool_screen_fixture.h"

#if VYX_UI_SCREEN
#include "skel_scale_file.h"
#include "skeleton_scale_dlg.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/misc/file.h"

using namespace VXMI;
using namespace VXMITEST;
using VXMISC::CVector;

namespace
{
// A saved factor, to float precision (thousandths times 0.001).
::testing::AssertionResult sameScale(const CVector& a, const CVector& b)
{
	if (std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
	                                     << b.y << ", " << b.z << ")";
}

class SkeletonScaleScreenTest : public CToolScreenTest
{
protected:
	void SetUp() override
	{
		CToolScreenTest::SetUp();
		if (IsSkipped())
			return;
		std::vector<VX3D::CBoneBase> bones(4);
		const char* names[] = {"B_Pelvis", "B_Hip_Left", "B_Knee_Left", "B_Ankle_Left"};
		for (size_t i = 0; i < bones.size(); ++i)
		{
			bones[i].BoneName = names[i];
			bones[i].FatherId = sint32(i) - 1;
		}
		auto* shape = new VX3D::CSkeletonShape;
		shape->build(bones);
		ASSERT_GE(Viewer->addSkel(shape, (Dir / "legs.skel").string().c_str()), 0);
		Dlg = Viewer->_SkeletonScaleDlg;
		Dlg->ShowWindow(SW_SHOW);
		ASSERT_TRUE(waitFor([&] { return mapped(item(1411)) && mapped(item(1412)); }));
	}
	using sint32 = VXMISC::sint32;
	HWND item(int id) { return ::GetDlgItem(Dlg->m_hWnd, id); }
	GtkTreeView* list() { return GTK_TREE_VIEW(gtk_bin_get_child(widget<GtkBin>(item(1411)))); }
	// A plain click on a row, as the pointer gives it.
	void click(int row)
	{
		GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
		clickRow(list(), path);
		gtk_tree_path_free(path);
		settle();
	}
	// Text typed into a field, with Return when asked.
	void type(int edit, const std::string& text, bool enter)
	{
		GtkWidget* view = gtk_bin_get_child(widget<GtkBin>(item(edit)));
		ASSERT_TRUE(GTK_IS_TEXT_VIEW(view));
		gtk_widget_grab_focus(view);
		GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
		gtk_text_buffer_set_text(buffer, text.c_str(), -1);
		if (enter)
		{
			GtkTextIter end;
			gtk_text_buffer_get_end_iter(buffer, &end);
			gtk_text_buffer_insert(buffer, &end, "\n", 1);
		}
		settle();
	}
	GtkTextView* field(int edit) { return GTK_TEXT_VIEW(gtk_bin_get_child(widget<GtkBin>(item(edit)))); }
	// A click in a field's text, after its third character: the field takes the focus.
	void clickIn(int edit)
	{
		gtk_widget_grab_focus(GTK_WIDGET(field(edit)));
		GtkTextBuffer* buffer = gtk_text_view_get_buffer(field(edit));
		GtkTextIter at;
		gtk_text_buffer_get_iter_at_offset(buffer, &at, 3);
		gtk_text_buffer_place_cursor(buffer, &at);
		settle();
	}
	// Keys pressed in the window, then the screen drawn as it is after them.
	void press(std::initializer_list<guint> keys)
	{
		for (guint key : keys)
		{
			pressKey(widget<GtkWidget>(Dlg->m_hWnd), key);
			settle();
		}
		for (int i = 0; i < 10; ++i)
		{
			settle();
			g_usleep(10000);
		}
	}
	std::string fieldText(int edit)
	{
		GtkTextBuffer* buffer = gtk_text_view_get_buffer(field(edit));
		GtkTextIter begin, end;
		gtk_text_buffer_get_bounds(buffer, &begin, &end);
		gchar* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
		std::string r = text;
		g_free(text);
		return r;
	}
	// The top of the field's first line is in view.
	bool showsFirstLine(int edit)
	{
		GdkRectangle shown{};
		gtk_text_view_get_visible_rect(field(edit), &shown);
		return shown.y <= 0;
	}
	void settle()
	{
		for (int i = 0; i < 3; ++i)
		{
			dispatchAll();
			VXUI::pumpScreen();
		}
	}
	// The screen's selected rows.
	std::vector<int> shownRows()
	{
		std::vector<int> rows;
		GList* paths = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(list()), nullptr);
		for (GList* p = paths; p; p = p->next)
			rows.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(p->data))[0]);
		g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
		return rows;
	}
	std::vector<CBoneScaleEntry> saveScales()
	{
		const std::string path = (Dir / "legs.scale").string();
		VXUI::scriptFileDialog(path);
		gtk_button_clicked(widget<GtkButton>(item(1429)));
		settle();
		std::vector<CBoneScaleEntry> entries;
		VXMISC::CIFile f;
		if (f.open(path))
			serialSkelScaleFile(f, entries);
		return entries;
	}

	CSkeletonScaleDlg* Dlg = nullptr;
};
} // namespace

TEST_F(SkeletonScaleScreenTest, ATypedValueGoesToTheBonesTheListShowsSelected)
{
	// Hip, knee, hip: the hip alone is selected, on screen and in the editor.
	click(1);
	click(2);
	click(1);
	EXPECT_EQ(shownRows(), std::vector<int>{1});
	ASSERT_EQ(Dlg->getBones().size(), 4u);
	for (size_t b = 0; b < 4; ++b)
		EXPECT_EQ(Dlg->getBones()[b].Selected, b == 1) << b;
	type(1412, "150", true);
	std::vector<CBoneScaleEntry> saved = saveScales();
	ASSERT_EQ(saved.size(), 4u);
	EXPECT_EQ(saved[1].Name, "B_Hip_Left");
	EXPECT_TRUE(sameScale(saved[1].Scale, CVector(1.5f, 1, 1)));
	EXPECT_TRUE(sameScale(saved[2].Scale, CVector(1, 1, 1)));

	// The ankle, 120 and Return: the ankle alone.
	click(3);
	type(1412, "120", true);
	saved = saveScales();
	ASSERT_EQ(saved.size(), 4u);
	EXPECT_TRUE(sameScale(saved[3].Scale, CVector(1.2f, 1, 1)));
	EXPECT_TRUE(sameScale(saved[2].Scale, CVector(1, 1, 1)));
	EXPECT_TRUE(sameScale(saved[1].Scale, CVector(1.5f, 1, 1)));

	// A value typed without Return is kept for the ankle when the knee is clicked.
	type(1412, "130", false);
	click(2);
	saved = saveScales();
	ASSERT_EQ(saved.size(), 4u);
	EXPECT_TRUE(sameScale(saved[3].Scale, CVector(1.3f, 1, 1)));
	EXPECT_TRUE(sameScale(saved[2].Scale, CVector(1, 1, 1)));
	EXPECT_EQ(shownRows(), std::vector<int>{2});

	// Undo brings the selection back on screen too.
	gtk_button_clicked(widget<GtkButton>(item(1418)));
	settle();
	EXPECT_EQ(shownRows(), std::vector<int>{3});
	EXPECT_TRUE(Boxes.Calls.empty());
}

// Click in the field, 150, Return: the field shows the value as the window prints it, from its
// first line, and the bone takes it.
TEST_F(SkeletonScaleScreenTest, AValueTypedAndReturnIsShownInItsField)
{
	click(1);
	ASSERT_EQ(fieldText(1412), "100.0");
	clickIn(1412);
	press({GDK_KEY_1, GDK_KEY_5, GDK_KEY_0, GDK_KEY_Return});
	EXPECT_EQ(fieldText(1412), "150.0");
	EXPECT_TRUE(showsFirstLine(1412));
	std::vector<CBoneScaleEntry> saved = saveScales();
	ASSERT_EQ(saved.size(), 4u);
	EXPECT_TRUE(sameScale(saved[1].Scale, CVector(1.5f, 1, 1)));

	// Again in the same field, still focused: the value typed over the one shown.
	clickIn(1413);
	clickIn(1412);
	press({GDK_KEY_1, GDK_KEY_2, GDK_KEY_0, GDK_KEY_Return});
	EXPECT_EQ(fieldText(1412), "120.0");
	EXPECT_TRUE(showsFirstLine(1412));
	EXPECT_TRUE(Boxes.Calls.empty());
}

// Click in the field, 150, Tab: no tab in the field, the focus on the next control, and the
// value left taken as on any focus move.
TEST_F(SkeletonScaleScreenTest, TabLeavesTheFieldWithItsValue)
{
	click(1);
	clickIn(1412);
	press({GDK_KEY_1, GDK_KEY_5, GDK_KEY_0, GDK_KEY_Tab});
	EXPECT_EQ(fieldText(1412).find('\t'), std::string::npos);
	EXPECT_FALSE(gtk_widget_has_focus(GTK_WIDGET(field(1412))));
	EXPECT_NE(GetFocus(), item(1412));
	EXPECT_EQ(fieldText(1412), "150.0");
	std::vector<CBoneScaleEntry> saved = saveScales();
	ASSERT_EQ(saved.size(), 4u);
	EXPECT_TRUE(sameScale(saved[1].Scale, CVector(1.5f, 1, 1)));
	EXPECT_TRUE(Boxes.Calls.empty());
}

#endif
