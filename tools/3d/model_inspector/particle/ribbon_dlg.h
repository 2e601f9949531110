// The trail settings of a ribbon or tail dot: interpolation, constant length, the trail's
// coordinate system, its length and its LOD degradation.
#ifndef VX_MI_RIBBON_DLG_H
#define VX_MI_RIBBON_DLG_H

#include "editable_range.h"
#include "particle_workspace.h"
#include "ui/framework.h"

namespace VX3D
{
class CPSRibbonBase;
}

namespace VXMI
{

class CRibbonDlg : public CDialog
{
public:
	enum
	{
		IDD = 1112
	};
	class CRibbonLengthWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSRibbonBase* R = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CLODDegradationWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CPSRibbonBase* R = nullptr;
		float get() const override;
		void set(const float& v) override;
	};

	// The ribbon is required and not owned; the node may be null.
	CRibbonDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSRibbonBase* ribbon, CWnd* parent = nullptr);
	~CRibbonDlg() override;
	// The page as a child of parent, its top-left corner at (x, y), shown.
	void init(CWnd* parent, int x, int y);

	CEditableRangeT<float>* getRibbonLengthDlg() const { return _RibbonLengthDlg; }
	CEditableRangeT<float>* getLODDegradationDlg() const { return _LODDegradationDlg; }

	int m_UseHermitteInterpolation = 0;
	int m_ConstantLength = 0;

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnUseHermitteInterpolation();
	void OnConstantLength();
	void OnSelchangeTrailCoordSystem();
	DECLARE_MESSAGE_MAP()

private:
	void markModified();
	CParticleWorkspace::CNode* _Node;
	VX3D::CPSRibbonBase* _Ribbon;
	CEditableRangeT<float>* _RibbonLengthDlg = nullptr;
	CEditableRangeT<float>* _LODDegradationDlg = nullptr;
	CRibbonLengthWrapper _RibbonLengthWrapper;
	CLODDegradationWrapper _LODDegradationWrapper;
};

} // namespace VXMI

#endif
