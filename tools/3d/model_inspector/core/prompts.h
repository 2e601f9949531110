// The scene rotation and movie size prompts.
#ifndef VX_MI_PROMPTS_H
#define VX_MI_PROMPTS_H

#include "ui/framework.h"

namespace VXMI
{

// The scene rotation prompt: three angles in degrees, as texts.
class CSceneRotDlg : public CDialog
{
public:
	explicit CSceneRotDlg(CWnd* parent) : CDialog(1122, parent) {}
	CString RotX, RotY, RotZ;
	void DoDataExchange(CDataExchange* dx) override;
};

// The movie size prompt: 800 x 600 unless the user changes it.
class CSelectMovieSize : public CDialog
{
public:
	explicit CSelectMovieSize(CWnd* parent) : CDialog(1124, parent) {}
	UINT Width = 800, Height = 600;
	void DoDataExchange(CDataExchange* dx) override;
};

} // namespace VXMI

#endif
