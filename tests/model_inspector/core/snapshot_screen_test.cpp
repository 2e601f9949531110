// The snapshot tool on screen: opened from the main window's menu, its batch started with Go! and
// run by its timer in the dialog's own loop, as a user runs it.
#include "tool_screen_fixture.h"

#if VYX_UI_SCREEN
#include "viewer_files.h"

#include <fstream>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"

using namespace VXMITEST;

namespace
{
GtkWidget* menuItemOf(GtkWidget* shell, HMENU menu, UINT command)
{
	GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
	const std::vector<VXUI::CMenuItemState> items = VXUI::menuItems(menu);
	GtkWidget* found = nullptr;
	size_t i = 0;
	for (GList* l = list; l && i < items.size() && !found; l = l->next, ++i)
		if (items[i].Popup)
			found = menuItemOf(gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)), items[i].Popup, command);
		else if (items[i].Id == command && !items[i].Separator)
			found = GTK_WIDGET(l->data);
	g_list_free(list);
	return found;
}

GtkWidget* menuBarOf(GtkWidget* root)
{
	if (GTK_IS_MENU_BAR(root))
		return root;
	GtkWidget* found = nullptr;
	if (GTK_IS_CONTAINER(root))
	{
		GList* list = gtk_container_get_children(GTK_CONTAINER(root));
		for (GList* l = list; l && !found; l = l->next)
			found = menuBarOf(GTK_WIDGET(l->data));
		g_list_free(list);
	}
	return found;
}
} // namespace

TEST_F(CToolScreenTest, SnapshotToolWritesAPictureOfEachShapeOfItsFolder)
{
	const std::filesystem::path in = Dir / "shots";
	std::filesystem::create_directories(in);
	writeStrip(in, "first.shape");
	writeStrip(in, "second.shape");
	std::ofstream(in / "notes.txt") << "x";

	// The user types the folder, clicks Go! and waits for the log's last line, then closes the
	// tool with its Close button; nothing else runs its batch.
	std::vector<std::string> log;
	int stage = 0;
	CUser user;
	user.MaxTicks = 1500;
	user.Step = [&]
	{
		HWND tool = shownDialog(1149);
		if (!tool || !mapped(::GetDlgItem(tool, 1446)))
			return false;
		switch (stage)
		{
			case 0:
				gtk_entry_set_text(widget<GtkEntry>(::GetDlgItem(tool, 1445)), in.string().c_str());
				gtk_button_clicked(widget<GtkButton>(::GetDlgItem(tool, 1446)));
				stage = 1;
				return false;
			case 1:
				log = VXUI::state(::GetDlgItem(tool, 1449)).Items;
				if (log.empty() || log.back() != "Done !")
					return false;
				gtk_button_clicked(widget<GtkButton>(::GetDlgItem(tool, 1448)));
				return true;
		}
		return false;
	};
	user.GiveUp = [&]
	{
		if (HWND tool = shownDialog(1149))
		{
			log = VXUI::state(::GetDlgItem(tool, 1449)).Items;
			::EndDialog(tool, IDCANCEL);
		}
	};
	startUser(user);
	GtkWidget* shell = widget<GtkWidget>(frame().m_hWnd);
	ASSERT_NE(shell, nullptr);
	GtkWidget* command = menuItemOf(menuBarOf(shell), frame().GetMenu()->m_hMenu, 32986);
	ASSERT_NE(command, nullptr);
	gtk_menu_item_activate(GTK_MENU_ITEM(command));
	// The menu's command, run by the viewer's loop: the tool's modal loop until the user closes it.
	dispatchAll();
	EXPECT_TRUE(user.Done) << "the batch did not end; log: " << (log.empty() ? "" : log.back());
	EXPECT_FALSE(user.GaveUp);
	ASSERT_EQ(log.size(), 5u);
	EXPECT_EQ(log[1], "2 files to process");
	EXPECT_EQ(log.back(), "Done !");
	// Beside the shapes (the default output), the front view, at the default size.
	for (const char* name : {"first_front.tga", "second_front.tga"})
	{
		SCOPED_TRACE(name);
		VXMISC::CIFile f;
		ASSERT_TRUE(f.open((in / name).string()));
		VXMISC::CBitmap picture;
		picture.load(f);
		EXPECT_EQ(picture.getWidth(), 128u);
		EXPECT_EQ(picture.getHeight(), 128u);
	}
	EXPECT_TRUE(Boxes.Calls.empty());
}

#endif
