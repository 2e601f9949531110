// The animation-set window.
#ifndef VX_MI_ANIMATION_SET_DLG_H
#define VX_MI_ANIMATION_SET_DLG_H

#include "tool_window.h"
#include "vyx/misc/types_vx.h"

namespace VXMI
{

struct CFileAsk;

// The animation-set window: the selected entry's animations, skeleton weight templates and
// play list, and the mode (0 play list, 1 mixer).
class CAnimationSetDlg : public CToolWindow
{
public:
	CAnimationSetDlg(CModelInspector* objView, CMainFrame* frame);
	CModelInspector* ObjView;
	int UseMixer = 0;
	// true: the controls from the entries; false: the play list from the list box.
	void refresh(bool update);
	// The mode through the data exchange: controls read, changed, written back.
	void setMode(int mode);
	// The longest play list of all entries, in seconds (a missing animation counts 0).
	float longestPlayList() const;

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnAddAnimation();
	void OnAddSkelWt();
	void OnReset();
	void OnInsert();
	void OnDelete();
	void OnUp();
	void OnDown();
	void OnSetAnimLength();
	void OnMode();
	void OnSelChangeEntry();
	DECLARE_MESSAGE_MAP()

private:
	// Each file picked, loaded into the selected entry in turn.
	void addFiles(const CFileAsk& ask, void (CModelInspector::*load)(const char*, VXMISC::uint32));
	bool _Writing = false;
};

} // namespace VXMI

#endif
