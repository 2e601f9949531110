// The MRM tuning window.
#ifndef VX_MI_TUNE_MRM_DLG_H
#define VX_MI_TUNE_MRM_DLG_H

#include "tool_window.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
class CScene;
} // namespace VX3D

namespace VXMI
{

// The MRM tuning window: two sliders cap the polygons of the scene's load-balancing group "Skin".
class CTuneMrmDlg : public CToolWindow
{
public:
	CTuneMrmDlg(CModelInspector* objView, VX3D::CScene* scene, CMainFrame* frame);
	CModelInspector* ObjView;
	VX3D::CScene* Scene;
	// Current in ten-thousandths of the ceiling, max in steps of 5000 polygons.
	void apply(VXMISC::uint32 current, VXMISC::uint32 max);
	BOOL OnInitDialog() override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnReleasedCapture(NMHDR* header, LRESULT* result);
	DECLARE_MESSAGE_MAP()

private:
	VXMISC::uint32 sliderPos(int id) const;
};

} // namespace VXMI

#endif
