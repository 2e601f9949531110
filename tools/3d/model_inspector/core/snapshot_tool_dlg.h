// The snapshot tool: renders the shape files of a folder from fixed views into TGA or JPEG
// thumbnails, one file per timer tick, in a scene of its own.
#ifndef VX_MI_SNAPSHOT_TOOL_DLG_H
#define VX_MI_SNAPSHOT_TOOL_DLG_H

#include <deque>
#include <string>
#include <vector>

#include "ui/framework.h"
#include "vyx/misc/aabbox.h"

namespace VX3D
{
class CCamera;
}

namespace VXMI
{

class CModelInspector;

class CSnapshotToolDlg : public CDialog
{
public:
	CSnapshotToolDlg(CModelInspector* viewer, CWnd* parent = nullptr);

	CString OutputPath, InputPath;
	int RecurseSubFolder = 0;
	UINT OutputHeight = 128, OutputWidth = 128;
	int Format = 0;
	int OutputPathOption = 1;
	int DumpTextureSets = 1, ViewBack = 0, ViewBottom = 0, ViewFront = 1, ViewLeft = 0, ViewRight = 0, ViewTop = 0;
	int PostFixViewName = 1;
	std::deque<std::string> FilesToProcess;

	void loadSettings();
	void saveSettings();
	void updateControls();
	int countViews();
	static void setCamFromView(VXMISC::uint32 view, VX3D::CCamera* camera, const VXMISC::CAABBox& box);
	static std::string viewToString(int view);
	// The picture of shape path for view and texture set, as the settings ask.
	std::string outputFileName(const std::string& shapePath, int view, VXMISC::uint32 textureSet,
	                           VXMISC::uint32 textureSetCount, int viewCount) const;
	std::vector<std::string> filters() const;
	// The log's lines.
	std::vector<std::string> log() const;

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnTimer(UINT_PTR id);
	void OnClose();
	void OnBrowseInput();
	void OnBrowseOutput();
	void OnAddFilter();
	void OnRemoveFilter();
	void OnEditFilter();
	void OnGo();
	void OnStop();
	void OnCloseButton();
	void OnViewChange(UINT id);
	void OnAllViews();
	void OnNoViews();
	void OnSave() { saveSettings(); }
	void OnOutputModeChange();
	void OnOK() override {}
	void OnCancel() override { OnClose(); }
	DECLARE_MESSAGE_MAP()

private:
	void renderFront();
	void addLog(const std::string& line);
	void setViews(int on);
	CModelInspector* _Viewer;
	CListBox _Log, _Filters;
};

} // namespace VXMI

#endif
