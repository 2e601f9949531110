// The plane-basis editor: three angles in whole degrees on scroll bars, turned into a rotation
// whose first two axes are the basis, and a small oblique preview.
#ifndef VX_MI_BASIS_EDIT_H
#define VX_MI_BASIS_EDIT_H

#include "vyx/3d/ps_plane_basis.h"
#include "value_wrapper.h"

namespace VXMI
{

// The three axes of a rotation.
struct CBasisRotation
{
	VXMISC::CVector I, J, K;
};
// The rotation of the angles psi, theta, phi (radians).
CBasisRotation rotationFromAngles(float psi, float theta, float phi);
// A rotation's three axes from origin, in the oblique projection at that scale, each with its
// letter, in the three colours.
void drawBasisRotation(CDC& dc, CPoint origin, float scale, const CBasisRotation& r, const COLORREF colours[3]);
// Angles in [0, 2 pi) (theta in [0, pi]) that rebuild the rotation of a basis as closely as can be.
void anglesFromBasis(const VX3D::CPlaneBasis& basis, float& psi, float& theta, float& phi);

class CBasisEdit : public CEditAttribDlg
{
public:
	CBasisEdit() : CEditAttribDlg(1044) {}
	void setWrapper(IPSWrapper<VX3D::CPlaneBasis>* wrapper) { _Wrapper = wrapper; }
	void init(uint32 x, uint32 y, CWnd* parent) override;
	// The wrapper's basis on the scroll bars.
	void updateAnglesFromReader();

	void DoDataExchange(CDataExchange* dx) override;
	void OnPaint();
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	DECLARE_MESSAGE_MAP()

public:
	// The angles shown beside the bars, in degrees.
	UINT _Psi = 0, _Theta = 0, _Phi = 0;

private:
	void showAngles();
	IPSWrapper<VX3D::CPlaneBasis>* _Wrapper = nullptr;
};

} // namespace VXMI

#endif
