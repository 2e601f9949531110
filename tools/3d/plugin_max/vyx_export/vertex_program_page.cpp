// The VertexProgram page of the Node properties dialog and its wind-tree page: fifteen sliders,
// two scales and the specular switch of the node's wind-tree record.
#include <algorithm>

#include "node_properties.h"
#include "node_properties_resource.h"
#include "vyx/misc/number_text.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{

using P = CNodePropertiesParam;
using TLevels = int (CVPWindTreeAppData::*)[CVPWindTreeAppData::HrcDepth];

// The record field of each row of sliders, in the order of WindTreeRows.
const TLevels RowFields[5] = {&CVPWindTreeAppData::Frequency, &CVPWindTreeAppData::FrequencyWindDep,
                              &CVPWindTreeAppData::DistXY, &CVPWindTreeAppData::DistZ, &CVPWindTreeAppData::Bias};

// Turns a slider position of 0 to 100 into the number on its label. Rows 0 and 1 take a share of
// the frequency scale and rows 2 and 3 of the distance scale: position 50 with a scale of 3 shows
// 1.5. The last row ignores both scales and runs from -2 to 2, so 0 gives -2, 50 gives 0 and 100
// gives 2.
float shownValue(const CVPWindTreeAppData& wt, int row, int position)
{
	switch (row)
	{
		case 0:
		case 1:
			return float(position) * wt.FreqScale / 100.f;
		case 2:
		case 3:
			return float(position) * wt.DistScale / 100.f;
		default:
			return float(position) * 4.f / 100.f - 2.f;
	}
}

void updateLabel(HWND page, const CVPWindTreeAppData& wt, int row, int level)
{
	// RowFields holds pointers to members, so one expression reaches the five arrays of the
	// record; its order has to stay that of WindTreeRows and of the rows in shownValue.
	const int position = (wt.*RowFields[row])[level];
	SetDlgItemTextA(page, WindTreeRows[row].Values[level], formatFixed(shownValue(wt, row, position), 2).c_str());
}

// Needed after a scale changes: the positions stay, but the values shown for them move with the
// scale.
void updateLabels(HWND page, const CVPWindTreeAppData& wt)
{
	for (int row = 0; row < 5; ++row)
		for (int level = 0; level < CVPWindTreeAppData::HrcDepth; ++level)
			updateLabel(page, wt, row, level);
}

// The slider's row and level; false for another control.
bool findSlider(int id, int& row, int& level)
{
	// The caller's variables are the loop counters themselves. After a failed search they stand
	// one past the last row and level, so they may be used as indexes only when the result is
	// true.
	for (row = 0; row < 5; ++row)
		for (level = 0; level < CVPWindTreeAppData::HrcDepth; ++level)
			if (WindTreeRows[row].Sliders[level] == id)
				return true;
	return false;
}

void readSlider(HWND page, CVPWindTreeAppData& wt, int row, int level)
{
	const int position = int(SendDlgItemMessageA(page, WindTreeRows[row].Sliders[level], TBM_GETPOS, 0, 0));
	(wt.*RowFields[row])[level] = std::clamp(position, 0, 100);
}

// Any id but the frequency edit gives the distance scale, so callers have to pass one of the two
// edit ids.
float& scaleOf(CVPWindTreeAppData& wt, int id)
{
	return id == IDC_EDIT_VPWT_FREQ_SCALE ? wt.FreqScale : wt.DistScale;
}

std::string editText(HWND page, int id)
{
	char text[512] = {};
	GetDlgItemTextA(page, id, text, int(sizeof(text)));
	return text;
}

// A value above 0 is taken; the edit then shows the value kept, so a refused entry reverts.
void commitScale(HWND page, CVPWindTreeAppData& wt, int id, const std::string& text)
{
	// A refused entry changes nothing in the record: with a frequency scale of 1.5, typing -1 puts
	// 1.50 back.
	const float value = toFloatEnglish(text);
	if (value > 0.f)
	{
		scaleOf(wt, id) = value;
		updateLabels(page, wt);
	}
	// The text written back is a single line, so it also clears away a line break that Enter left
	// in the edit.
	SetDlgItemTextA(page, id, formatFixed(scaleOf(wt, id), 2).c_str());
}

} // namespace

// The controls work directly on the record inside the parameter block: a dragged slider or a
// committed scale is stored at once, and IDOK then collects what those messages did not bring.
INT_PTR VPWindTreeCallback(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
	P* p = pageParam(page);
	switch (message)
	{
		case WM_INITDIALOG:
		{
			SetWindowLongPtrA(page, GWLP_USERDATA, lParam);
			p = reinterpret_cast<P*>(lParam);
			CVPWindTreeAppData& wt = p->VertexProgramWindTree;
			SetDlgItemTextA(page, IDC_EDIT_VPWT_FREQ_SCALE, formatFixed(wt.FreqScale, 2).c_str());
			SetDlgItemTextA(page, IDC_EDIT_VPWT_DIST_SCALE, formatFixed(wt.DistScale, 2).c_str());
			CheckDlgButton(page, IDC_CHECK_VP_SPECULAR, wt.SpecularLighting ? BST_CHECKED : BST_UNCHECKED);
			for (int row = 0; row < 5; ++row)
				for (int level = 0; level < CVPWindTreeAppData::HrcDepth; ++level)
				{
					int& value = (wt.*RowFields[row])[level];
					// The stored value itself is brought into range, so slider, label and record
					// agree from the start; a stored 150 becomes 100.
					value = std::clamp(value, 0, 100);
					const int slider = WindTreeRows[row].Sliders[level];
					// The range goes first, because a trackbar limits a new position to the range
					// it has at that moment.
					SendDlgItemMessageA(page, slider, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
					SendDlgItemMessageA(page, slider, TBM_SETPOS, TRUE, value);
					updateLabel(page, wt, row, level);
				}
			return TRUE;
		}
		case WM_HSCROLL:
		case WM_VSCROLL:
		{
			const UINT request = LOWORD(wParam);
			int row = 0, level = 0;
			// Only the two thumb codes are followed here, which keeps the label moving with the
			// drag; the other scroll codes are left to the branches below.
			if (p && (request == TB_THUMBTRACK || request == TB_THUMBPOSITION) &&
			    findSlider(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), row, level))
			{
				readSlider(page, p->VertexProgramWindTree, row, level);
				updateLabel(page, p->VertexProgramWindTree, row, level);
			}
			return TRUE;
		}
		case WM_NOTIFY:
		{
			const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
			int row = 0, level = 0;
			// Sent when the mouse lets go of a slider. It covers a click beside the thumb, which
			// moves the slider with scroll codes that the branch above passes over.
			if (p && hdr && hdr->code == NM_RELEASEDCAPTURE && findSlider(int(hdr->idFrom), row, level))
			{
				readSlider(page, p->VertexProgramWindTree, row, level);
				updateLabel(page, p->VertexProgramWindTree, row, level);
			}
			return FALSE;
		}
		case WM_COMMAND:
		{
			if (!p)
				return FALSE;
			CVPWindTreeAppData& wt = p->VertexProgramWindTree;
			const int id = LOWORD(wParam), code = HIWORD(wParam);
			// The parent page sends this when its own dialog is confirmed. An edit whose value is
			// not above 0 leaves its scale as it was.
			if (id == IDOK)
			{
				for (int edit : {IDC_EDIT_VPWT_FREQ_SCALE, IDC_EDIT_VPWT_DIST_SCALE})
				{
					const float value = toFloatEnglish(editText(page, edit));
					if (value > 0.f)
						scaleOf(wt, edit) = value;
				}
				wt.SpecularLighting = IsDlgButtonChecked(page, IDC_CHECK_VP_SPECULAR) == BST_CHECKED ? 1 : 0;
				// Positions are read once more because a slider moved by keyboard sends neither a
				// thumb code nor a capture release, and would otherwise not reach the record.
				for (int row = 0; row < 5; ++row)
					for (int level = 0; level < CVPWindTreeAppData::HrcDepth; ++level)
						readSlider(page, wt, row, level);
				return TRUE;
			}
			if (id != IDC_EDIT_VPWT_FREQ_SCALE && id != IDC_EDIT_VPWT_DIST_SCALE)
				return FALSE;
			// Selecting the whole text lets the first key typed replace the old number.
			if (code == EN_SETFOCUS)
				SendDlgItemMessageA(page, id, EM_SETSEL, 0, -1);
			else if (code == EN_KILLFOCUS)
				commitScale(page, wt, id, editText(page, id));
			else if (code == EN_CHANGE)
			{
				// Enter gives a second line: the first two lines join into one text, committed.
				const std::string text = editText(page, id);
				const size_t first = text.find_first_of("\r\n");
				// Without a line break this is ordinary typing; the value then waits for Enter or
				// for the edit to lose the focus.
				if (first == std::string::npos)
					return TRUE;
				// A carriage return and line feed count as one break; stopping between them would
				// make the second line empty. For "1", a break and ".5", the joined text is "1.5".
				size_t second = first + 1;
				if (text[first] == '\r' && second < text.size() && text[second] == '\n')
					++second;
				// Text after a second break is dropped.
				const size_t end = text.find_first_of("\r\n", second);
				commitScale(page, wt, id,
				            text.substr(0, first) + text.substr(second, end == std::string::npos ? end : end - second));
			}
			return TRUE;
		}
		default:
			return FALSE;
	}
}

// Owns the program list and hosts the wind-tree page as a child window, which gets the same
// parameter block and is shown while the id is 1.
INT_PTR VertexProgramDialogCallback(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
	P* p = pageParam(page);
	switch (message)
	{
		case WM_INITDIALOG:
		{
			SetWindowLongPtrA(page, GWLP_USERDATA, lParam);
			p = reinterpret_cast<P*>(lParam);
			HWND list = GetDlgItem(page, IDC_COMBO_VP);
			if (p->VertexProgramBypassed)
			{
				// The material's shader brings its own program.
				EnableWindow(list, FALSE);
				EnableWindow(GetDlgItem(page, IDC_STATIC_VP), FALSE);
				ShowWindow(GetDlgItem(page, IDC_STATIC_VP_CANT), SW_SHOW);
			}
			else
			{
				ShowWindow(GetDlgItem(page, IDC_STATIC_VP_CANT), SW_HIDE);
				// A negative id leaves the list empty and disabled.
				if (p->VertexProgramId >= 0)
				{
					// The position in the list is the program id, 0 for "Disable" and 1 for "Wind
					// Tree", so entries have to be added in id order.
					SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Disable"));
					SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Wind Tree"));
					SendMessageA(list, CB_SETCURSEL, WPARAM(p->VertexProgramId), 0);
					EnableWindow(list, TRUE);
				}
				else
					EnableWindow(list, FALSE);
			}
			// The child is created even if it starts hidden, so a later choice only has to show it
			// and IDOK has a window to go to.
			p->SubVPDlg =
			    CreateDialogParamA(exportModule(), MAKEINTRESOURCE(IDD_VP_WIND_TREE), page, VPWindTreeCallback, lParam);
			RECT client{};
			GetClientRect(page, &client);
			// Leaves 25 pixels at the top for the list and a margin of 2 on the other sides: a
			// client area of 300 x 200 gives a child of 296 x 173 at (2, 25).
			MoveWindow(p->SubVPDlg, client.left + 2, client.top + 25, client.right - client.left - 4,
			           client.bottom - client.top - 27, FALSE);
			ShowWindow(p->SubVPDlg, p->VertexProgramId == 1 ? SW_SHOW : SW_HIDE);
			return TRUE;
		}
		case WM_COMMAND:
			if (!p)
				return FALSE;
			if (LOWORD(wParam) == IDOK)
			{
				// With nothing selected the answer is CB_ERR, which is -1, so an id that left the
				// list empty stays negative.
				p->VertexProgramId = int(SendDlgItemMessageA(page, IDC_COMBO_VP, CB_GETCURSEL, 0, 0));
				// SendMessageA returns after the child has handled the message, so its record is
				// complete when this branch ends. It is sent whether the child is visible or not.
				SendMessageA(p->SubVPDlg, WM_COMMAND, IDOK, 0);
				return TRUE;
			}
			if (LOWORD(wParam) == IDC_COMBO_VP && HIWORD(wParam) == CBN_SELCHANGE)
			{
				p->VertexProgramId = int(SendDlgItemMessageA(page, IDC_COMBO_VP, CB_GETCURSEL, 0, 0));
				ShowWindow(p->SubVPDlg, p->VertexProgramId == 1 ? SW_SHOW : SW_HIDE);
				return TRUE;
			}
			return FALSE;
		default:
			return FALSE;
	}
}
