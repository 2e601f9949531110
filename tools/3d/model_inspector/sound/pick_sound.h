// The sound picker: one sound of a list, each heard before it is chosen.
#ifndef VX_MI_PICK_SOUND_H
#define VX_MI_PICK_SOUND_H

#include <vector>

#include "ui/framework.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/vector.h"

namespace VXSOUND
{
class USource;
}

namespace VXMI
{

class CPickSound : public CDialog
{
public:
	CPickSound(const std::vector<VXMISC::CSheetId>& names, CWnd* parent);
	~CPickSound() override;
	// The sound picked; the raw id 0 until a line is selected.
	const VXMISC::CSheetId& getName() const { return _Name; }
	VXSOUND::USource* getPreview() const { return _Preview; }

	BOOL OnInitDialog() override;
	void OnSelChange();
	void OnPlay();
	void OnTimer(UINT_PTR id);
	void OnClose();
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

private:
	void stopPreview();
	std::vector<VXMISC::CSheetId> _Names;
	VXMISC::CSheetId _Name;
	UINT_PTR _Timer = 0;
	VXMISC::CVector _OldVelocity;
	float _OldGain = 1.f;
	VXSOUND::USource* _Preview = nullptr;
};

} // namespace VXMI

#endif
