/*
 * Edits a plane basis through three angles and draws it as a small set of axes. Opening or
 * refreshing the editor turns the wrapper's basis into angles with anglesFromBasis and places the
 * scroll bars; dragging a bar goes the other way, through rotationFromAngles, and stores the first
 * two axes in the wrapper. The third axis is not stored but rebuilt as their cross product where
 * needed. The bars hold whole degrees while the calculations use radians.
 */
#include "basis_edit.h"

#include <cmath>

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 2.f * Pi;

float wrapAngle(float a)
{
	// fmod keeps the sign of its argument, so a negative remainder is moved up one turn: -1.57
	// becomes about 4.71.
	a = std::fmod(a, TwoPi);
	return a < 0.f ? a + TwoPi : a;
}

float distance(const CBasisRotation& a, const CBasisRotation& b)
{
	// Sums the absolute differences of the nine components: 0 for equal rotations, and not finite
	// when a component is not, which anglesFromBasis tests for.
	float d = 0.f;
	const CVector* va[3] = {&a.I, &a.J, &a.K};
	const CVector* vb[3] = {&b.I, &b.J, &b.K};
	for (int i = 0; i < 3; ++i)
		d += std::fabs(va[i]->x - vb[i]->x) + std::fabs(va[i]->y - vb[i]->y) + std::fabs(va[i]->z - vb[i]->z);
	return d;
}

// The pixel offset of a vector in the preview's oblique projection.
CPoint project(const CVector& v, float scale)
{
	// Screen y grows downwards, so x points right and down, y right and up, and z straight up. At
	// scale 18 the unit x axis ends at (12, 12), since 18 * 0.707 = 12.7 is truncated, and the
	// unit z axis at (0, -18).
	const float k = std::sqrt(2.f) / 2.f;
	return CPoint(int(scale * k * (v.x + v.y)), int(scale * (k * (v.x - v.y) - v.z)));
}

struct CLetterLine
{
	int X0, Y0, X1, Y1;
};
// One set of strokes for each axis, in the order I, J, K, as pixel offsets from the axis's tip.
const std::vector<CLetterLine> Letters[3] = {
    {{2, 2, 5, 5}, {4, 2, 3, 5}},
    {{2, 2, 4, 4}, {4, 2, 1, 5}},
    {{2, 2, 5, 2}, {4, 2, 1, 5}, {2, 4, 5, 4}},
};

} // namespace

void drawBasisRotation(CDC& dc, CPoint origin, float scale, const CBasisRotation& r, const COLORREF colours[3])
{
	const CVector* axes[3] = {&r.I, &r.J, &r.K};
	for (int a = 0; a < 3; ++a)
	{
		CPen pen(PS_SOLID, 1, colours[a]);
		CPen* old = dc.SelectObject(&pen);
		const CPoint tip = origin + project(*axes[a], scale);
		dc.MoveTo(origin);
		dc.LineTo(tip);
		for (const CLetterLine& l : Letters[a])
		{
			dc.MoveTo(tip.x + l.X0, tip.y + l.Y0);
			dc.LineTo(tip.x + l.X1, tip.y + l.Y1);
		}
		// The old pen goes back before this one is destroyed at the end of the pass, as a GDI
		// object should not be deleted while selected.
		dc.SelectObject(old);
	}
}

CBasisRotation rotationFromAngles(float psi, float theta, float phi)
{
	// I, J and K are the rows of the product Rz(psi) * Ry(theta) * Rz(phi). Three zero angles give
	// the unit axes; psi alone at 90 degrees gives I = (0, -1, 0), J = (1, 0, 0) and K = (0, 0,
	// 1).
	const float cps = std::cos(psi), sps = std::sin(psi), cth = std::cos(theta), sth = std::sin(theta),
	            cph = std::cos(phi), sph = std::sin(phi);
	CBasisRotation r;
	r.I = CVector(cph * cth * cps - sph * sps, -cph * sps - sph * cth * cps, sth * cps);
	r.J = CVector(sph * cps + cph * cth * sps, cph * cps - sph * cth * sps, sth * sps);
	r.K = CVector(-cph * sth, sph * sth, cth);
	return r;
}

void anglesFromBasis(const VX3D::CPlaneBasis& basis, float& psi, float& theta, float& phi)
{
	CBasisRotation given{basis.X, basis.Y, basis.X ^ basis.Y};
	const float kz = std::max(-1.f, std::min(1.f, given.K.z));
	// The arc cosine of K's z, taken where it is well conditioned (near 0 and pi too).
	theta = std::atan2(std::sqrt(given.K.x * given.K.x + given.K.y * given.K.y), given.K.z);
	// Candidates: the general solution, and, where theta leaves phi and psi tied together, phi 0.
	std::vector<std::pair<float, float>> candidates; // (psi, phi)
	// I.z and J.z are sin(theta) times the cosine and sine of psi, and -K.x and K.y the same for
	// phi. Near theta 0 or pi these terms vanish, and only the sum or difference of psi and phi
	// can be found; the second candidate then puts it all in psi.
	candidates.emplace_back(std::atan2(given.J.z, given.I.z), std::atan2(given.K.y, -given.K.x));
	if (kz >= 0.f)
		candidates.emplace_back(std::atan2(-given.I.y, given.I.x), 0.f);
	else
		candidates.emplace_back(std::atan2(-given.I.y, -given.I.x), 0.f);
	// A negative value means no candidate has been accepted yet, as a distance is never negative.
	// Each candidate is judged by rebuilding its rotation, and the closest wins.
	float best = -1.f;
	for (const auto& c : candidates)
	{
		const float p = wrapAngle(c.first), f = wrapAngle(c.second);
		const float d = distance(rotationFromAngles(p, theta, f), given);
		if (!(std::isfinite(d)))
			continue;
		if (best < 0.f || d < best)
		{
			best = d;
			psi = p;
			phi = f;
		}
	}
	// A basis with components that are not finite has no usable candidate and yields three zero
	// angles.
	if (best < 0.f)
		psi = phi = theta = 0.f;
}

BEGIN_MESSAGE_MAP(CBasisEdit, CEditAttribDlg)
ON_WM_PAINT()
ON_WM_HSCROLL()
END_MESSAGE_MAP()

void CBasisEdit::DoDataExchange(CDataExchange* dx)
{
	CEditAttribDlg::DoDataExchange(dx);
	DDX_Text(dx, 1121, _Psi);
	DDX_Text(dx, 1122, _Theta);
	DDX_Text(dx, 1123, _Phi);
}

void CBasisEdit::init(uint32 x, uint32 y, CWnd* parent)
{
	vxassertmsg(_Wrapper, ("_Wrapper"));
	createAt(int(x), int(y), parent);
	// The range has to be set before the positions, because SetScrollPos limits a position to the
	// current range.
	for (int id = 1002; id <= 1004; ++id)
		GetDlgItemAs<CScrollBar>(id)->SetScrollRange(0, 359);
	updateAnglesFromReader();
	ShowWindow(SW_SHOW);
	pushToControls();
}

void CBasisEdit::showAngles()
{
	_Psi = UINT(GetDlgItemAs<CScrollBar>(1002)->GetScrollPos());
	_Theta = UINT(GetDlgItemAs<CScrollBar>(1003)->GetScrollPos());
	_Phi = UINT(GetDlgItemAs<CScrollBar>(1004)->GetScrollPos());
}

void CBasisEdit::updateAnglesFromReader()
{
	vxassertmsg(_Wrapper, ("_Wrapper"));
	if (!_Wrapper || !m_hWnd)
		return;
	float angles[3];
	anglesFromBasis(_Wrapper->get(), angles[0], angles[1], angles[2]);
	// Degrees are truncated: 2 radians is 114.59 degrees and shows as 114. Only the display is
	// rounded here, as the wrapper is not written.
	for (int i = 0; i < 3; ++i)
		GetDlgItemAs<CScrollBar>(1002 + i)->SetScrollPos(int(angles[i] * 360.f / TwoPi));
	showAngles();
	pushToControls();
}

void CBasisEdit::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	if ((code == SB_THUMBTRACK || code == SB_THUMBPOSITION) && bar && _Wrapper)
	{
		float angles[3];
		// All three angles come from the bars, so a drag rebuilds the whole basis from whole
		// degrees, including the two angles that were not touched.
		for (int i = 0; i < 3; ++i)
			angles[i] = float(GetDlgItemAs<CScrollBar>(1002 + i)->GetScrollPos()) * TwoPi / 360.f;
		const int id = bar->GetDlgCtrlID();
		if (id >= 1002 && id <= 1004)
		{
			// The dragged bar still reports its old position, so its angle is taken from the
			// message. A scroll bar control does not keep the new position by itself, hence
			// SetScrollPos. Moving 1003 to 90 with the others at 0 gives X = (0, 0, 1) and Y = (0,
			// 1, 0).
			angles[id - 1002] = float(pos) * TwoPi / 360.f;
			GetDlgItemAs<CScrollBar>(id)->SetScrollPos(int(pos));
		}
		const CBasisRotation r = rotationFromAngles(angles[0], angles[1], angles[2]);
		VX3D::CPlaneBasis basis;
		basis.X = r.I;
		basis.Y = r.J;
		_Wrapper->setAndUpdateModifiedFlag(basis);
		Invalidate();
		showAngles();
	}
	CEditAttribDlg::OnHScroll(code, pos, bar);
	pushToControls();
}

void CBasisEdit::OnPaint()
{
	// Constructed even without a wrapper, because BeginPaint validates the window; otherwise
	// Windows would keep sending WM_PAINT.
	CPaintDC dc(this);
	if (!_Wrapper)
		return;
	CRect square(0, 0, 40, 40);
	CBrush grey(RGB(119, 119, 119));
	dc.FillRect(&square, &grey);
	const COLORREF white[3] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
	// The unit axes in white serve as a reference under the edited basis. From the centre at 20, a
	// length of 18 keeps the tips inside the 40 pixel square.
	drawBasisRotation(dc, CPoint(20, 20), 18.f, CBasisRotation{CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)},
	                  white);
	const VX3D::CPlaneBasis b = _Wrapper->get();
	const COLORREF colours[3] = {RGB(0, 255, 0), RGB(0, 255, 0), RGB(255, 0, 0)};
	drawBasisRotation(dc, CPoint(20, 20), 18.f, CBasisRotation{b.X, b.Y, b.X ^ b.Y}, colours);
}

} // namespace VXMI
