// The water pool editor: the pools of a water pool manager by id, the wave simulation of the
// selected one, and the .wpf banks of all of them.
#ifndef VX_MI_WATER_POOL_EDITOR_H
#define VX_MI_WATER_POOL_EDITOR_H

#include <string>

#include "editable_range.h"
#include "tool_window.h"
#include "value_wrapper.h"

namespace VX3D
{
class CWaterHeightMap;
class CWaterPoolManager;
} // namespace VX3D

namespace VXMI
{

class CWaterPoolEditor : public CToolWindow
{
public:
	CWaterPoolEditor(VX3D::CWaterPoolManager* manager, CMainFrame* frame);
	~CWaterPoolEditor() override;
	VX3D::CWaterPoolManager* Manager;

	// The wrappers of the selected pool's parameters.
	template <class T> struct CPoolWrapper : public IPSWrapper<T>
	{
		VX3D::CWaterHeightMap* Whm = nullptr;
	};
	struct CDampingWrapper : CPoolWrapper<float>
	{
		float get() const override;
		void set(const float& v) override;
	};
	struct CWaterUnitSizeWrapper : CPoolWrapper<float>
	{
		float get() const override;
		void set(const float& v) override;
	};
	struct CFilterWeightWrapper : CPoolWrapper<float>
	{
		float get() const override;
		void set(const float& v) override;
	};
	struct CImpulsionStrenghtWrapper : CPoolWrapper<float>
	{
		float get() const override;
		void set(const float& v) override;
	};
	struct CWavePeriodWrapper : CPoolWrapper<float>
	{
		float get() const override;
		void set(const float& v) override;
	};
	struct CWaveImpulsionRadiusWrapper : CPoolWrapper<VXMISC::uint32>
	{
		VXMISC::uint32 get() const override;
		void set(const VXMISC::uint32& v) override;
	};
	struct CPropagationTimeWrapper : CPoolWrapper<float>
	{
		float get() const override;
		void set(const float& v) override;
	};

	int addPool(VXMISC::uint32 id);
	VXMISC::uint32 getCurrentPoolID();
	VX3D::CWaterHeightMap& currentPool();
	void fillPoolList();
	// The selected pool in every control.
	void showSelectedPool();
	// The bank, read or written through the XML streams; a box reports what fails. Whether it was
	// read or written.
	bool loadBank(const std::string& path);
	bool saveBank(const std::string& path);
	// Whether the pools were edited since the bank was last loaded or saved.
	bool isModified() const { return _Modified; }
	// Before the pools are replaced or the viewer closes with edits not saved: save, discard or
	// cancel. False keeps them (cancelled, or a save that failed or whose dialog was cancelled).
	bool askToSaveBeforeClose();
	CEditableRangeFloat* dampingEditor() const { return _Damping; }
	CEditableRangeFloat* propagationTimeEditor() const { return _PropagationTime; }
	CEditableRangeFloat* intensityEditor() const { return _Intensity; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnDestroy();
	void OnSelChangePoolList();
	void OnAddPool();
	void OnDeletePool();
	void OnRenamePool();
	void OnSelChangeMapSize();
	void OnAutomaticWaves();
	void OnBordersOnly();
	void OnLoad();
	void OnSave();
	DECLARE_MESSAGE_MAP()

private:
	// What the range editors mark through their wrappers.
	struct CEditMark : IWorkspaceNode
	{
		bool* Modified = nullptr;
		void setModified(bool modified) override { *Modified = *Modified || modified; }
		VX3D::CParticleSystem* getPSPointer() const override { return nullptr; }
	};
	bool saveThroughDialog();
	void bindWrappersToPool(VX3D::CWaterHeightMap* whm);
	void showWaveFlags();
	void enableWaveControls();
	void updateMapSizeCtrl();
	void refreshEditors();

	CListBox m_PoolList;
	int m_MapSize = -1;
	int m_AutomaticWaves = 0;
	int m_BordersOnly = 0;
	bool _Modified = false;
	CEditMark _EditMark;
	CDampingWrapper _DampingWrapper;
	CWaterUnitSizeWrapper _UnitSizeWrapper;
	CFilterWeightWrapper _FilterWeightWrapper;
	CImpulsionStrenghtWrapper _IntensityWrapper;
	CWavePeriodWrapper _PeriodWrapper;
	CWaveImpulsionRadiusWrapper _RadiusWrapper;
	CPropagationTimeWrapper _PropagationWrapper;
	CEditableRangeFloat* _Damping = nullptr;
	CEditableRangeFloat* _FilterWeight = nullptr;
	CEditableRangeFloat* _UnitSize = nullptr;
	CEditableRangeFloat* _Intensity = nullptr;
	CEditableRangeFloat* _Period = nullptr;
	CEditableRangeFloat* _PropagationTime = nullptr;
	CEditableRangeUInt* _Radius = nullptr;
};

} // namespace VXMI

#endif
