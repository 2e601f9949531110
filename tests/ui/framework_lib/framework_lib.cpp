// A library built on the window-class-library face, as the viewer is: its own resources,
// application and module state, and a dialog class of its own derived from the face's.
#include "ui/framework.h"

namespace
{

// Registers a module with one dialog template and exports C functions that let a test program
// check which module is current inside the library. The exports that need the library's state
// switch to it for their own duration, and the dialog records the resource handle it sees when OK
// is clicked.
VXUI::CModuleResources libraryResources()
{
	using namespace VXUI;
	CModuleResources r;
	r.Name = "ui_framework_lib";
	r.Path = "/opt/vyx/ui_framework_lib.so";
	r.Strings = {{AFX_IDS_APP_TITLE, "Library title"}};
	r.Dialogs.push_back(CDialogTemplate{500,
	                                    "From the library",
	                                    WS_POPUP | WS_CAPTION | WS_VISIBLE,
	                                    100,
	                                    60,
	                                    "MS Sans Serif",
	                                    8,
	                                    {{IDOK, KindButton, "OK", BS_DEFPUSHBUTTON, 6, 40, 40, 14}}});
	return r;
}

// Defined above TheApp because statics in one source are initialised in order: the module is
// registered before the application is constructed.
const HINSTANCE LibraryModule = AfxRegisterModuleResources(libraryResources());

class CLibraryApp : public CWinApp
{
public:
	CLibraryApp() : CWinApp("Library app") {}
} TheApp;

class CLibraryDialog : public CDialog
{
public:
	CLibraryDialog() : CDialog(500) {}
	HINSTANCE SeenAtOk = nullptr;
	void OnOK() override
	{
		SeenAtOk = AfxGetResourceHandle(); // the library's, whoever clicked
		// The caption is the name given to CLibraryApp, not the title string in the resources.
		AfxMessageBox("from the library");
		CDialog::OnOK();
	}
};

} // namespace

extern "C" VXUI_API HINSTANCE uiLibInstance()
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	return AfxGetInstanceHandle();
}

extern "C" VXUI_API HINSTANCE uiLibModule()
{
	return LibraryModule;
}

extern "C" VXUI_API CDialog* uiLibCreateDialog()
{
	// Makes the library current so that template 500 is looked up in its resources; the caller's
	// state returns on every exit.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	auto* dialog = new CLibraryDialog;
	if (!dialog->Create(500))
	{
		delete dialog;
		return nullptr;
	}
	// The caller owns the dialog and must destroy its window, then delete it.
	return dialog;
}

extern "C" VXUI_API HINSTANCE uiLibSeenAtOk(CDialog* dialog)
{
	// A null pointer or a dialog of another class yields null here.
	auto* own = dynamic_cast<CLibraryDialog*>(dialog);
	return own ? own->SeenAtOk : nullptr;
}
