// The light group factors window.
#ifndef VX_MI_LIGHT_GROUP_FACTOR_H
#define VX_MI_LIGHT_GROUP_FACTOR_H

#include "tool_window.h"
#include "vyx/misc/rgba.h"

namespace VXMI
{

// The light group factors: per group, colours A and B and a factor 0..256 blending them.
class CLightGroupFactor : public CToolWindow
{
public:
	explicit CLightGroupFactor(CMainFrame* frame);
	VXMISC::CRGBA ColorA[3], ColorB[3];
	int Factor[3] = {256, 256, 256};
	// The controls into the members, then the scene's light groups 0 to 2; each active frame.
	void apply();
	// The blend of a and b at factor (0: a, 256: b).
	static VXMISC::CRGBA blendColor(VXMISC::CRGBA a, VXMISC::CRGBA b, int factor);
	BOOL OnInitDialog() override;
	BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
	DECLARE_MESSAGE_MAP()

private:
	VXMISC::CRGBA* buttonColor(UINT id);
};

} // namespace VXMI

#endif
