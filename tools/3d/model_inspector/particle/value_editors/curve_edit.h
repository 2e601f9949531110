// The curve editor: the control points of a float curve scheme edited with the mouse in a fixed
// area, the view scaled and shifted, smoothing, loop copies and the number of samples.
#ifndef VX_MI_CURVE_EDIT_H
#define VX_MI_CURVE_EDIT_H

#include "editable_range.h"
#include "vyx/3d/ps_float.h"
#include "ps_wrapper.h"

namespace VXMI
{

class CurveEdit : public CDialog
{
public:
	class CNumSampleWrapper : public IPSWrapper<VXMISC::uint32>
	{
	public:
		CurveEdit* CE = nullptr;
		VXMISC::uint32 get() const override { return CE->Curve->getNumSamples(); }
		void set(const VXMISC::uint32& n) override
		{
			CE->Curve->setNumSamples(n);
			CE->Invalidate();
		}
	};

	CurveEdit(VX3D::CPSFloatCurveFunctor* curve, IWorkspaceNode* node, IPopupNotify* notify, CWnd* parent);
	~CurveEdit() override;
	void init(CWnd* parent);
	float getSampledValue(float date) const;
	// The view fitted to the sampled curve.
	void scaleMinMax();
	CPoint makePoint(const VX3D::CPSFloatCurveFunctor::CCtrlPoint& p) const;
	VX3D::CPSFloatCurveFunctor::CCtrlPoint coordsFromScreen(CPoint p) const;
	int intersectCtrlPoint(int x, int y) const;
	CEditableRangeT<VXMISC::uint32>* getNumSamplesDialog() const { return _NumSamplesDlg; }

	void DoDataExchange(CDataExchange* dx) override;
	void OnPaint();
	void OnLButtonDown(UINT flags, CPoint point);
	void OnLButtonUp(UINT flags, CPoint point);
	void OnMouseMove(UINT flags, CPoint point);
	void OnZoomIn();
	void OnZoomOut();
	void OnGoUp();
	void OnGoDown();
	void OnCenter();
	void OnMoveMode();
	void OnAddMode();
	void OnRemoveMode();
	void OnDisplayInterpolation();
	void OnSmoothingOn();
	void OnLastEqualFirst();
	void OnFirstEqualLast();
	void OnClose();
	void OnCancel() override { OnClose(); }
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

public:
	int _DisplayInterpolation = 0;
	int _SmoothingOn = 0;
	VX3D::CPSFloatCurveFunctor* Curve;
	const int XOrigin = 10, YOrigin = 10, Width = 350, Height = 200;
	int SelectedCtrlPoint = -1;
	int State = 2;
	float Scale = 1.f;
	float Origin = 0.f;

private:
	void markModified();
	void drawCurve(CDC& dc, bool sampled);
	IWorkspaceNode* _Node;
	IPopupNotify* _Notify;
	CEditableRangeT<VXMISC::uint32>* _NumSamplesDlg = nullptr;
	CNumSampleWrapper _NumSampleWrapper;
};

} // namespace VXMI

#endif
