// The particle editor's sound page: the sound a particle sound plays (typed or picked), the share
// of particles that emit it, its gain and pitch, and its spawn, mute and original-pitch switches.
#ifndef VX_MI_EDIT_PS_SOUND_H
#define VX_MI_EDIT_PS_SOUND_H

#include "editable_range.h"
#include "particle_workspace.h"
#include "typed_attrib_dlg.h"
#include "ui/framework.h"
#include "vyx/3d/ps_sound.h"
#include "ps_wrapper.h"

namespace VXMI
{

class CEditPSSound : public CDialog
{
public:
	enum
	{
		IDD = 1076
	};
	// The sound must be present; the node may be null.
	CEditPSSound(CParticleWorkspace::CNode* ownerNode, VX3D::CPSSound* sound);
	~CEditPSSound() override;
	// Creates the page as a child of parent, with its editors, and shows it.
	void init(CWnd* parent);

	CAttribDlgFloat* getGainDlg() const { return _GainDlg; }
	CAttribDlgFloat* getPitchDlg() const { return _PitchDlg; }
	CEditableRangeFloat* getEmissionPercentDlg() const { return _EmissionPercentDlg; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnBrowse();
	void OnChangeSoundName();
	void OnSpawn();
	void OnMute();
	void OnPlaySound();
	void OnKeepOriginalPitch();
	DECLARE_MESSAGE_MAP()

	CString m_SoundName;
	int m_Spawn = 0;
	int m_Mute = 0;
	int m_KeepOriginalPitch = 0;

	using CGainWrapper =
	    CPSMemberSchemeWrapper<float, VX3D::CPSSound, &VX3D::CPSSound::getGain, &VX3D::CPSSound::setGain,
	                           &VX3D::CPSSound::getGainScheme, &VX3D::CPSSound::setGainScheme>;
	using CPitchWrapper =
	    CPSMemberSchemeWrapper<float, VX3D::CPSSound, &VX3D::CPSSound::getPitch, &VX3D::CPSSound::setPitch,
	                           &VX3D::CPSSound::getPitchScheme, &VX3D::CPSSound::setPitchScheme>;
	using CEmissionPercentWrapper = CPSMemberWrapper<float, VX3D::CPSSound, &VX3D::CPSSound::getEmissionPercent,
	                                                 &VX3D::CPSSound::setEmissionPercent>;

private:
	void setModified();
	// The members written to the controls; the name box's change notice is not an edit then.
	void writeControls();

	VX3D::CPSSound* _Sound;
	CParticleWorkspace::CNode* _Node;
	CAttribDlgFloat* _GainDlg = nullptr;
	CAttribDlgFloat* _PitchDlg = nullptr;
	CEditableRangeFloat* _EmissionPercentDlg = nullptr;
	CBitmap _GainBitmap, _PitchBitmap;
	CGainWrapper _GainWrapper;
	CPitchWrapper _PitchWrapper;
	CEmissionPercentWrapper _EmissionPercentWrapper;
	bool _WritingControls = false;
};

} // namespace VXMI

#endif
