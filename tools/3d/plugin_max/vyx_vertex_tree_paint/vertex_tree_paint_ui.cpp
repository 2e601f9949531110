// The vertex tree paint rollup: channel, paint colour and opacity, the paint and pick modes, the
// palette, fills, gradients and the vertex colour display of the nodes.
#include <algorithm>
#include <string>

#include "resource.h"
#include "vertex_tree_paint.h"
#include "vyx/misc/debug.h"

namespace
{

// BYTE keeps the low eight bits only, so g has to lie in 0..255; the callers here stay in that
// range.
COLORREF grey(int g)
{
	return RGB(BYTE(g), BYTE(g), BYTE(g));
}

// The remembered colour of a channel's group: the weight, or the two phases.
COLORREF& rememberedColor(int channel)
{
	CVertexPaintState& s = vertexPaintState();
	// Handed out by reference because callers also assign through it. Phase levels 1 and 2 share
	// one colour, so switching between them keeps the swatch as it is.
	return channel == 0 ? s.lastWeightColor : s.lastPhaseColor;
}

void setPaletteSwatches(HWND hWnd)
{
	CVertexPaintState& s = vertexPaintState();
	// Relies on seven consecutive control IDs. FALSE keeps the swatches from reporting the change,
	// and each GetIColorSwatch is paired with a release.
	for (int i = 0; i < 7; ++i)
		if (IColorSwatch* sw = GetIColorSwatch(GetDlgItem(hWnd, IDC_PALETTE_FIRST + i)))
		{
			sw->SetColor(s.palette[i], FALSE);
			ReleaseIColorSwatch(sw);
		}
}

// Palette entries 0-6 as greys for a channel.
void makePalette(int channel)
{
	CVertexPaintState& s = vertexPaintState();
	// The weight channel gets 0, 85, 170, 255 in the first four entries and the in-between greys
	// 42, 127, 212 in the last three. A phase channel gets the middles of four equal bands, 32,
	// 96, 160, 224, then three blacks. Entries 7 and 8 hold the gradient ends and are left alone.
	for (int i = 0; i < 7; ++i)
	{
		int g = 0;
		if (channel == 0)
			g = i < 4 ? i * 255 / 3 : (i - 4) * 255 / 3 + 42;
		else
			g = i < 4 ? (i * 256 + 128) / 4 : 0;
		s.palette[i] = grey(g);
	}
}

void channelChange(VertexPaint* mod, HWND hWnd, int n)
{
	CVertexPaintState& s = vertexPaintState();
	// The combo box answers CB_ERR (-1) when nothing is selected, which becomes channel 0.
	n = std::clamp(n, 0, 2);
	// Must run before paintChannel changes, or the swatch's colour would be stored under the new
	// channel instead of the one it was chosen for.
	if (s.tint)
		rememberedColor(mod->paintChannel) = s.tint->GetColor();
	mod->paintChannel = n;
	mod->NotifyColors();
	Interface* ip = s.ip ? s.ip : GetCOREInterface();
	ip->RedrawViews(ip->GetTime());
	makePalette(n);
	setPaletteSwatches(hWnd);
	if (s.tint)
		s.tint->SetColor(rememberedColor(n), FALSE);
}

void toggleDisplay(VertexPaint* mod, bool shaded)
{
	CVertexPaintState& s = vertexPaintState();
	Interface* ip = s.ip ? s.ip : GetCOREInterface();
	ModContextList list;
	INodeTab nodes;
	ip->GetModContexts(list, nodes);
	// Each node flips its own flag, so nodes that start out in different states stay different.
	for (int i = 0; i < nodes.Count(); ++i)
	{
		INode* n = nodes[i];
		if (shaded)
			n->SetShadeCVerts(!n->GetShadeCVerts());
		else
			n->SetCVertMode(!n->GetCVertMode());
	}
	// GetModContexts may fill the table with temporary nodes, which have to be given back once the
	// loop is done with them.
	nodes.DisposeTemporary();
	mod->NotifyColors();
	ip->RedrawViews(ip->GetTime());
}

void setGradient(int a, int b)
{
	CVertexPaintState& s = vertexPaintState();
	if (s.gradient[0])
		s.gradient[0]->SetColor(grey(a), FALSE);
	if (s.gradient[1])
		s.gradient[1]->SetColor(grey(b), FALSE);
}

// Replaces the window procedure of the seven palette swatches. Mouse button messages stop here, so
// a click doesn't open the swatch's own colour picker but copies its colour to the paint swatch.
// That SetColor notifies, and the resulting CC_COLOR_CHANGE makes VertexPaintDlgProc remember the
// colour for the channel.
LRESULT paletteSwatchProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	CVertexPaintState& s = vertexPaintState();
	switch (msg)
	{
		case WM_LBUTTONDOWN:
		case WM_LBUTTONUP:
		case WM_LBUTTONDBLCLK:
			if (IColorSwatch* sw = GetIColorSwatch(hWnd))
			{
				if (s.tint)
					s.tint->SetColor(sw->GetColor(), TRUE);
				ReleaseIColorSwatch(sw);
			}
			return 0;
		case WM_DESTROY:
			// Puts the original procedure back before the window goes, so messages after
			// WM_DESTROY no longer pass through here.
			if (s.paletteProc)
				SetWindowLongPtrA(hWnd, GWLP_WNDPROC, LONG_PTR(s.paletteProc));
			return s.paletteProc ? CallWindowProcA(s.paletteProc, hWnd, msg, wParam, lParam) : 0;
		default:
			return s.paletteProc ? CallWindowProcA(s.paletteProc, hWnd, msg, wParam, lParam) : 0;
	}
}

void initDialog(HWND hWnd, VertexPaint* mod)
{
	CVertexPaintState& s = vertexPaintState();
	// Built for the first dialog and kept in the shared state, so later rollups reuse the same
	// list.
	if (!s.images)
	{
		s.images = ImageList_Create(15, 14, ILC_MASK, 2, 0);
		auto* images =
		    static_cast<HBITMAP>(LoadImageA(vertexPaintModule(), MAKEINTRESOURCE(IDB_BUTTONS), IMAGE_BITMAP, 0, 0, 0));
		auto* mask = static_cast<HBITMAP>(
		    LoadImageA(vertexPaintModule(), MAKEINTRESOURCE(IDB_BUTTON_MASK), IMAGE_BITMAP, 0, 0, 0));
		ImageList_Add(s.images, images, mask);
	}
	// From here on VertexPaintDlgProc finds its modifier in the window; messages that arrive
	// earlier see null and are left unhandled.
	SetWindowLongPtrA(hWnd, GWLP_USERDATA, LONG_PTR(mod));
	s.hParams = hWnd;
	Interface* ip = s.ip ? s.ip : GetCOREInterface();
	CommandMode* current = ip->GetCommandMode();
	const bool painting = current && current->ID() == PAINT_MODE_ID;
	s.paintButton = GetICustButton(GetDlgItem(hWnd, IDC_PAINT));
	s.pickButton = GetICustButton(GetDlgItem(hWnd, IDC_PICK));
	const int tips[2] = {IDS_PAINTBUTTONTOOLTIP, IDS_PICKBUTTONTOOLTIP};
	ICustButton* buttons[2] = {s.paintButton, s.pickButton};
	for (int b = 0; b < 2; ++b)
		if (ICustButton* button = buttons[b])
		{
			button->SetType(CBT_CHECK);
			button->SetHighlightColor(GetColorManager()->GetColor(4));
			// The paint mode may already be running when the rollup opens. With pickMode false,
			// button 0 (paint) is checked and button 1 (pick) is not; with it true, the reverse.
			button->SetCheck(painting && paintMode().Proc.pickMode == (b == 1));
			button->SetImage(s.images, b, b, b, b, 15, 14);
			const char* tip = GetString(tips[b]);
			button->SetTooltip(TRUE, tip ? tip : "");
		}
	s.tint = GetIColorSwatch(GetDlgItem(hWnd, IDC_TINTSWATCH), rememberedColor(mod->paintChannel), "Paint Color");
	if (s.tint)
		s.tint->SetColor(rememberedColor(mod->paintChannel), FALSE);
	for (int i = 0; i < 2; ++i)
	{
		s.gradient[i] = GetIColorSwatch(GetDlgItem(hWnd, IDC_GRADIENT_START + i), s.palette[7 + i], "Gradient Color");
		if (s.gradient[i])
			s.gradient[i]->SetColor(s.palette[7 + i], FALSE);
	}
	HWND list = GetDlgItem(hWnd, IDC_COMBO_TYPE);
	// The order of the strings is the channel number: the selected index goes straight into
	// paintChannel as 0, 1 or 2.
	SendMessageA(list, CB_RESETCONTENT, 0, 0);
	for (const char* name : {"Tree Weight", "Phase Level 1", "Phase Level 2"})
		SendMessageA(list, CB_ADDSTRING, 0, LPARAM(name));
	SendMessageA(list, CB_SETCURSEL, WPARAM(mod->paintChannel), 0);
	if (mod->resumePaint)
	{
		mod->ActivatePaint(TRUE, FALSE);
		if (s.paintButton)
			s.paintButton->SetCheck(TRUE);
	}
}

void destroyDialog(HWND hWnd)
{
	CVertexPaintState& s = vertexPaintState();
	// WM_DESTROY reaches the dialog before its children are destroyed, so the swatches can still
	// be read. Palette and gradient colours go back to the shared state for the next rollup; the
	// paint colour is already kept through rememberedColor.
	for (int i = 0; i < 7; ++i)
		if (IColorSwatch* sw = GetIColorSwatch(GetDlgItem(hWnd, IDC_PALETTE_FIRST + i)))
		{
			s.palette[i] = sw->GetColor();
			ReleaseIColorSwatch(sw);
		}
	for (int i = 0; i < 2; ++i)
		if (s.gradient[i])
		{
			s.palette[7 + i] = s.gradient[i]->GetColor();
			ReleaseIColorSwatch(s.gradient[i]);
			s.gradient[i] = nullptr;
		}
	if (s.tint)
		ReleaseIColorSwatch(s.tint);
	s.tint = nullptr;
	if (s.paintButton)
		ReleaseICustButton(s.paintButton);
	if (s.pickButton)
		ReleaseICustButton(s.pickButton);
	s.paintButton = s.pickButton = nullptr;
}

} // namespace

INT_PTR VertexPaintDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	auto* mod = reinterpret_cast<VertexPaint*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
	if (msg == WM_INITDIALOG)
	{
		// While WM_INITDIALOG runs, the window has no modifier stored yet; it comes in lParam, the
		// value BeginEditParams gave to AddRollupPage.
		initDialog(hWnd, reinterpret_cast<VertexPaint*>(lParam));
		return TRUE;
	}
	if (!mod)
		return FALSE;
	CVertexPaintState& s = vertexPaintState();
	switch (msg)
	{
		case CC_SPINNER_CHANGE:
			// The spinners count whole percent and the modifier keeps factors, so 35 becomes 0.35.
			if (LOWORD(wParam) == IDC_TINT_SPIN && mod->opacitySpin)
				mod->opacity = float(mod->opacitySpin->GetIVal()) / 100.f;
			else if (LOWORD(wParam) == IDC_BEND_SPIN && mod->bendSpin)
				mod->bendPower = float(mod->bendSpin->GetIVal()) / 100.f;
			return TRUE;
		case CC_COLOR_CHANGE:
			if (LOWORD(wParam) == IDC_TINTSWATCH && s.tint)
				rememberedColor(mod->paintChannel) = s.tint->GetColor();
			return TRUE;
		case WM_PALETTE_INIT:
			setPaletteSwatches(hWnd);
			return TRUE;
		case WM_COMMAND:
			switch (LOWORD(wParam))
			{
				case IDC_PAINT:
					// A check button has already flipped when its command arrives, so IsChecked is
					// the state the user asks for.
					mod->ActivatePaint(s.paintButton && s.paintButton->IsChecked(), FALSE);
					break;
				case IDC_PICK:
					mod->ActivatePaint(s.pickButton && s.pickButton->IsChecked(), TRUE);
					break;
				case IDC_VC_TOGGLE:
					toggleDisplay(mod, false);
					break;
				case IDC_SHADED_TOGGLE:
					toggleDisplay(mod, true);
					break;
				case IDC_COMBO_TYPE:
					// Any message of the list renews the palette of the channel it shows.
					channelChange(mod, hWnd, int(SendDlgItemMessageA(hWnd, IDC_COMBO_TYPE, CB_GETCURSEL, 0, 0)));
					break;
				case IDC_BUTTON_FILL:
					mod->FillChannel();
					break;
				case IDC_BUTTON_GRADIENT:
					mod->ApplyGradient();
					break;
				case IDC_BUTTON_GRAD_0:
					// The three presets split 0..255 into thirds that share their bounds, the same
					// greys as the first four weight palette entries.
					setGradient(0, 85);
					break;
				case IDC_BUTTON_GRAD_1:
					setGradient(85, 170);
					break;
				case IDC_BUTTON_GRAD_2:
					setGradient(170, 255);
					break;
				default:
					return FALSE;
			}
			return TRUE;
		case WM_DESTROY:
			destroyDialog(hWnd);
			return TRUE;
		default:
			return FALSE;
	}
}

void VertexPaint::BeginEditParams(Interface* ip, ULONG, Animatable*)
{
	CVertexPaintState& s = vertexPaintState();
	// Set before the page is added, because initDialog runs inside AddRollupPage and reads s.ip.
	s.ip = ip;
	s.editMod = this;
	if (!s.hParams)
	{
		// A copy: the dialog's initialisation loads other strings into the shared buffer.
		const char* text = GetString(IDS_PARAMS);
		const std::string title = text ? text : "Parameters";
		s.hParams = ip->AddRollupPage(vertexPaintModule(), MAKEINTRESOURCE(IDD_PANEL), VertexPaintDlgProc,
		                              title.c_str(), LPARAM(this), 0, ROLLUP_CAT_STANDARD);
		for (int i = 0; i < 7; ++i)
		{
			hPaletteWnd[i] = GetDlgItem(s.hParams, IDC_PALETTE_FIRST + i);
			// All seven swatches are of one window class, so a single saved procedure serves them
			// all.
			s.paletteProc = WNDPROC(SetWindowLongPtrA(hPaletteWnd[i], GWLP_WNDPROC, LONG_PTR(paletteSwatchProc)));
		}
		SendMessageA(s.hParams, WM_PALETTE_INIT, 0, 0);
	}
	else
		SetWindowLongPtrA(s.hParams, GWLP_USERDATA, LONG_PTR(this));
	opacitySpin = GetISpinner(GetDlgItem(s.hParams, IDC_TINT_SPIN));
	if (opacitySpin)
	{
		opacitySpin->SetLimits(0, 100, FALSE);
		opacitySpin->LinkToEdit(GetDlgItem(s.hParams, IDC_TINT_EDIT), EDITTYPE_INT);
		opacitySpin->SetValue(int(opacity * 100.f), FALSE);
	}
	bendSpin = GetISpinner(GetDlgItem(s.hParams, IDC_BEND_SPIN));
	if (bendSpin)
	{
		bendSpin->SetLimits(0, 100, FALSE);
		bendSpin->LinkToEdit(GetDlgItem(s.hParams, IDC_BEND_EDIT), EDITTYPE_INT);
		bendSpin->SetValue(int(bendPower * 100.f), FALSE);
	}
	// The panel's own setting is kept here and put back by EndEditParams; in between, the
	// modifier's showEndResult applies.
	s.lastShowEndResult = ip->GetShowEndResult();
	ip->EnableShowEndResult(showEndResult);
	NotifyColors();
}

void VertexPaint::EndEditParams(Interface* ip, ULONG, Animatable*)
{
	CVertexPaintState& s = vertexPaintState();
	// The flag is carried around ActivatePaint so that ending the mode here can't change it;
	// initDialog reads it to resume painting.
	const bool resume = resumePaint;
	ActivatePaint(FALSE, FALSE);
	resumePaint = resume;
	if (opacitySpin)
		ReleaseISpinner(opacitySpin);
	if (bendSpin)
		ReleaseISpinner(bendSpin);
	opacitySpin = bendSpin = nullptr;
	// Every context of this modifier: the panel may already have let go of it.
	struct CFree : ModContextEnumProc
	{
		BOOL proc(ModContext* mc) override
		{
			// Contexts without local data are skipped, and returning TRUE keeps the enumeration
			// going.
			if (mc->localData)
				static_cast<VertexPaintData*>(mc->localData)->FreeCache();
			return TRUE;
		}
	} freeCaches;
	EnumModContexts(&freeCaches);
	showEndResult = ip->GetShowEndResult() ? 1 : 0;
	ip->EnableShowEndResult(s.lastShowEndResult);
	s.editMod = nullptr;
	NotifyColors();
	// Deleting the page sends WM_DESTROY, where destroyDialog saves the colours and releases the
	// controls. Clearing hParams afterwards makes the next BeginEditParams build a new page.
	if (s.hParams)
		ip->DeleteRollupPage(s.hParams);
	s.hParams = nullptr;
	s.ip = nullptr;
}
