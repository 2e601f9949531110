// The extern id of a bound object: up to four characters packed into 32 bits, first character
// in the most significant byte; 0 is no id.
#ifndef VX_MI_LB_EXTERN_ID_DLG_H
#define VX_MI_LB_EXTERN_ID_DLG_H

#include <string>

#include "ui/framework.h"
#include "vyx/misc/types_vx.h"

namespace VXMI
{

class CLBExternIDDlg : public CDialog
{
public:
	explicit CLBExternIDDlg(VXMISC::uint32 id, CWnd* parent = nullptr);
	// After OK: the id to store (0 removes it).
	VXMISC::uint32 getID() const { return _ID; }

	// A zero byte ends the text.
	static std::string IDToString(VXMISC::uint32 id);
	// The first four characters; missing ones count 0.
	static VXMISC::uint32 StringToID(const std::string& text);

	BOOL OnInitDialog() override;
	void OnEnableExternId();
	void OnChangeId();
	DECLARE_MESSAGE_MAP()

private:
	VXMISC::uint32 _ID;
};

} // namespace VXMI

#endif
