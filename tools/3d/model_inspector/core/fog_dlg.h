// The fog prompt.
#ifndef VX_MI_FOG_DLG_H
#define VX_MI_FOG_DLG_H

#include "ui/framework.h"

namespace VXMI
{

// The fog prompt: start (1343) and end (1344), exchanged as floats.
class CFogDlg : public CDialog
{
public:
	enum
	{
		IDD = 1120
	};
	explicit CFogDlg(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
	float FogStart = 0.f;
	float FogEnd = 100.f;
	void DoDataExchange(CDataExchange* dx) override;
};

} // namespace VXMI

#endif
