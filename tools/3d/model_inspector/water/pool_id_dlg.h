// The water pool id prompt.
#ifndef VX_MI_POOL_ID_DLG_H
#define VX_MI_POOL_ID_DLG_H

#include <string>

#include "ui/framework.h"

namespace VXMI
{

// The pool id prompt: an id (1219, possibly disabled) and a name (1220).
class CChoosePoolID : public CDialog
{
public:
	enum
	{
		IDD = 1092
	};
	CChoosePoolID(bool disableIdEdit, CWnd* parent = nullptr) : CDialog(IDD, parent), DisableIdEdit(disableIdEdit) {}
	int PoolID = 0;
	std::string Name;
	bool DisableIdEdit;
	BOOL OnInitDialog() override;
	// An id text that is a whole number ends it; another is refused with "Invalid value".
	void OnOK() override;
};

} // namespace VXMI

#endif
