/*
 * Shows a list of sounds to pick from and plays the selected one on request. Selecting a line sets
 * the name the caller reads afterwards, while a button or a double-click starts the preview.
 * Initialising saves the shared listener's gain and velocity before changing them, and destroying
 * the window puts them back. In between, a 100 ms timer keeps the sound system updated.
 */
#include "pick_sound.h"

#include "sound_system.h"
#include "vyx/misc/debug.h"
#include "vyx/sound/u_audio_mixer.h"
#include "vyx/sound/u_source.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
constexpr int IdList = 1168, IdPlay = 1171;

// The selected line's text; empty without a selection.
std::string selectedLine(CWnd& dialog)
{
	auto* list = dialog.GetDlgItemAs<CListBox>(IdList);
	const int line = list ? list->GetCurSel() : LB_ERR;
	if (line == LB_ERR)
		return std::string();
	vxassertmsg(list->GetTextLen(line) < 1024, ("m_NameList.GetTextLen(m_NameList.GetCurSel()) < 1024"));
	CString text;
	list->GetText(line, text);
	return text.GetString();
}
} // namespace

BEGIN_MESSAGE_MAP(CPickSound, CDialog)
ON_LBN_SELCHANGE(IdList, &CPickSound::OnSelChange)
ON_LBN_DBLCLK(IdList, &CPickSound::OnPlay)
ON_BN_CLICKED(IdPlay, &CPickSound::OnPlay)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPickSound::CPickSound(const std::vector<CSheetId>& names, CWnd* parent) : CDialog(1081, parent), _Names(names) {}

CPickSound::~CPickSound()
{
	stopPreview();
}

BOOL CPickSound::OnInitDialog()
{
	CDialog::OnInitDialog();
	if (auto* list = GetDlgItemAs<CListBox>(IdList))
		for (const CSheetId& name : _Names)
			list->AddString(name.toString().c_str());
	_Timer = SetTimer(1, 100);
	if (VXSOUND::UAudioMixer* mixer = CSoundSystem::getMixer())
	{
		VXSOUND::UListener* listener = mixer->getListener();
		_OldGain = listener->getGain();
		listener->getVelocity(_OldVelocity);
		// Previews at full level, without Doppler shift.
		listener->setGain(1.f);
		listener->setVelocity(CVector(0, 0, 0));
	}
	else
		_OldGain = 1.f;
	if (!_Timer)
		vxwarning("Can't create the timer to update the sound system");
	return TRUE;
}

void CPickSound::stopPreview()
{
	// Close, destroy and the destructor can each get here in turn: the reset to null makes a
	// repeat harmless, since deleting null does nothing.
	delete _Preview;
	_Preview = nullptr;
}

void CPickSound::OnSelChange()
{
	_Name = CSheetId(selectedLine(*this), "sound");
}

void CPickSound::OnPlay()
{
	const std::string name = selectedLine(*this);
	if (name.empty())
		return;
	// The dialog owns the source it starts, so the previous one is deleted before its pointer is
	// overwritten; previews never overlap.
	stopPreview();
	_Preview = CSoundSystem::startSound(name);
}

void CPickSound::OnTimer(UINT_PTR)
{
	CSoundSystem::update();
}

void CPickSound::OnClose()
{
	stopPreview();
	CDialog::OnClose();
}

void CPickSound::OnDestroy()
{
	stopPreview();
	CDialog::OnDestroy();
	if (_Timer)
		KillTimer(_Timer);
	_Timer = 0;
	if (VXSOUND::UAudioMixer* mixer = CSoundSystem::getMixer())
	{
		VXSOUND::UListener* listener = mixer->getListener();
		listener->setGain(_OldGain);
		listener->setVelocity(_OldVelocity);
	}
}

} // namespace VXMI
