/*
 * Edits one particle sound through two routes. Volume, pitch and emission share go through
 * wrappers bound to the sound in the constructor, while the name and the three switches pass
 * through dialog members that the handlers copy to the sound. Handlers read the controls with
 * UpdateData(TRUE) first, then change the sound and mark the node modified. Writing the other way
 * goes through writeControls, so that filling the name box does not count as typing.
 */
#include "edit_ps_sound.h"

#include <vector>

#include "particle_dlg.h"
#include "particle_pages.h"
#include "pick_sound.h"
#include "sound_system.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/u_audio_mixer.h"

using namespace VXMISC;

namespace VXMI
{

BEGIN_MESSAGE_MAP(CEditPSSound, CDialog)
ON_BN_CLICKED(1159, &CEditPSSound::OnBrowse)
ON_EN_CHANGE(1158, &CEditPSSound::OnChangeSoundName)
ON_BN_CLICKED(1169, &CEditPSSound::OnSpawn)
ON_BN_CLICKED(1171, &CEditPSSound::OnMute)
ON_BN_CLICKED(1170, &CEditPSSound::OnPlaySound)
ON_BN_CLICKED(1392, &CEditPSSound::OnKeepOriginalPitch)
END_MESSAGE_MAP()

CEditPSSound::CEditPSSound(CParticleWorkspace::CNode* ownerNode, VX3D::CPSSound* sound)
    : CDialog(IDD), _Sound(sound), _Node(ownerNode)
{
	vxassertmsg(sound, ("sound"));
	_GainWrapper.E = _PitchWrapper.E = _EmissionPercentWrapper.E = sound;
}

CEditPSSound::~CEditPSSound()
{
	destroyPopups(_GainDlg, _PitchDlg, _EmissionPercentDlg);
}

void CEditPSSound::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1158, m_SoundName);
	DDX_Check(dx, 1169, m_Spawn);
	DDX_Check(dx, 1171, m_Mute);
	DDX_Check(dx, 1392, m_KeepOriginalPitch);
}

// Setting the text of an edit box sends its change notice before UpdateData returns, so the flag
// is still raised when OnChangeSoundName runs. Without it, showing a sound would write the name
// back and mark the node modified.
void CEditPSSound::writeControls()
{
	_WritingControls = true;
	UpdateData(FALSE);
	_WritingControls = false;
}

void CEditPSSound::setModified()
{
	if (_Node)
		_Node->setModified(true);
}

BOOL CEditPSSound::OnInitDialog()
{
	CDialog::OnInitDialog();
	vxassertmsg(_Sound, ("_Sound"));
	// No sound chosen yet: an empty name rather than the sheet table's placeholder text.
	const CSheetId& name = _Sound->getSoundName();
	// The temporary string lives until the end of this statement, long enough for m_SoundName to
	// copy the text.
	m_SoundName = name == CSheetId::Unknown ? "" : name.toString(false).c_str();
	writeControls();
	return TRUE;
}

void CEditPSSound::init(CWnd* parent)
{
	if (!createPage(*this, IDD, parent))
		return;
	vxassertmsg(_Sound, ("_Sound"));
	int y = VXUI::fontPixelsY(52);

	_EmissionPercentDlg = new CEditableRangeFloat("SOUND_EMISSION_PERCENT", _Node, 0.f, 1.f);
	_EmissionPercentDlg->setWrapper(&_EmissionPercentWrapper);
	_EmissionPercentDlg->init(uint32(VXUI::fontPixelsX(98)), uint32(y), this);
	y += VXUI::fontPixelsY(35);

	_GainDlg = new CAttribDlgFloat("SOUND VOLUME", _Node, 0.f, 1.f);
	_GainDlg->setWrapper(&_GainWrapper);
	_GainDlg->setSchemeWrapper(&_GainWrapper);
	_GainBitmap.LoadBitmap(1077);
	_GainDlg->init(HBITMAP(_GainBitmap.m_hObject), 3, y, this);
	CRect r;
	_GainDlg->GetClientRect(&r);
	// The next editor starts 3 pixels below the measured height of this one: a height of 120 moves
	// y down by 123.
	y += r.Height() + 3;

	_PitchDlg = new CAttribDlgFloat("SOUND PITCH", _Node, 0.001f, 5.f);
	_PitchDlg->setWrapper(&_PitchWrapper);
	_PitchDlg->setSchemeWrapper(&_PitchWrapper);
	_PitchBitmap.LoadBitmap(1078);
	_PitchDlg->init(HBITMAP(_PitchBitmap.m_hObject), 3, y, this);
	_PitchDlg->GetClientRect(&r);
	y += r.Height() + 3;

	m_Spawn = _Sound->getSpawn() ? 1 : 0;
	m_Mute = _Sound->getMute() ? 1 : 0;
	m_KeepOriginalPitch = _Sound->getUseOriginalPitch() ? 1 : 0;
	// The pitch can be edited only while the original pitch is not kept; OnKeepOriginalPitch holds
	// to the same rule.
	_PitchDlg->enableWindow(!m_KeepOriginalPitch);
	ShowWindow(SW_SHOW);
	writeControls();
}

void CEditPSSound::OnBrowse()
{
	std::vector<CSheetId> names;
	// With no mixer the picker still opens, on an empty list.
	if (VXSOUND::UAudioMixer* mixer = CSoundSystem::getMixer())
		mixer->listSoundNames(names);
	CPickSound picker(names, this);
	// OK before any line was chosen picks nothing: the sound keeps its name.
	if (picker.DoModal() != IDOK || picker.getName() == CSheetId::Unknown)
		return;
	m_SoundName = picker.getName().toString(false).c_str();
	_Sound->setSoundName(picker.getName());
	setModified();
	// The change notice is ignored during this write, which loses nothing because the sound
	// already has the picked name.
	writeControls();
}

void CEditPSSound::OnChangeSoundName()
{
	if (_WritingControls)
		return;
	vxassertmsg(_Sound, ("_Sound"));
	UpdateData(TRUE);
	const std::string name = m_SoundName.GetString();
	// An emptied box means no sound.
	_Sound->setSoundName(name.empty() ? CSheetId::Unknown : CSheetId(name, "sound"));
	setModified();
}

void CEditPSSound::OnSpawn()
{
	UpdateData(TRUE);
	_Sound->setSpawn(m_Spawn != 0);
	setModified();
}

void CEditPSSound::OnMute()
{
	UpdateData(TRUE);
	_Sound->setMute(m_Mute != 0);
	setModified();
}

void CEditPSSound::OnPlaySound()
{
	UpdateData(TRUE);
	// Plays the name standing in the box.
	CSoundSystem::playSound(std::string(m_SoundName.GetString()));
}

void CEditPSSound::OnKeepOriginalPitch()
{
	UpdateData(TRUE);
	// Read before setUseOriginalPitch, so that it tells whether the pitch had a scheme before the
	// switch changed.
	const bool hadScheme = _Sound->getPitchScheme() != nullptr;
	const bool kept = m_KeepOriginalPitch != 0;
	_Sound->setUseOriginalPitch(kept);
	vxassertmsg(_PitchDlg, ("_PitchDlg"));
	if (!_PitchDlg)
		return;
	if (kept)
	{
		if (hadScheme)
			_PitchDlg->update();
		// An open scheme editor of the pitch goes away.
		_PitchDlg->closeEditWindow();
	}
	_PitchDlg->enableWindow(!kept);
	setModified();
}

// -- sound page
CWnd* createSoundPage(CParticleWorkspace::CNode* node, VX3D::CPSSound* sound, CParticleDlg* dlg)
{
	auto* page = new CEditPSSound(node, sound);
	page->init(dlg);
	return page;
}

} // namespace VXMI
