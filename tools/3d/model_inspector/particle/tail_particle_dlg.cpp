/*
 * Lets the user edit a tail particle's fading and, when that particle is also a ribbon, its
 * section shape and orientation. The constructor reads the fading, and init creates the child page
 * and hides the ribbon controls for other tails. The handlers for fading, shape and orientation
 * read their control, write straight to the particle and mark the node modified, so there is no
 * later apply step. The preview keeps no copy of the shape: painting asks the ribbon for its
 * present vertices, and a shape change just has to invalidate the page.
 */
#include "tail_particle_dlg.h"

#include <iterator>
#include <vector>

#include "vyx/3d/ps_ribbon.h"
#include "vyx/misc/debug.h"
#include "ps_wrapper.h"

namespace VXMI
{

namespace
{
enum : int
{
	IdTailPersist = 1055,
	IdTailFade = 1125,
	IdShape = 1070,
	IdOrientation = 1428
};

// One set of arguments for setShape. With Brace the points are separate segments taken in pairs;
// without it they are the corners of a closed outline, as OnPaint draws them.
struct CShapeChoice
{
	const VXMISC::CVector* Points;
	VXMISC::uint32 Count;
	bool Brace;
};

// Indexed by the selection in the shape list, so the order has to match the names in OnInitDialog.
// Selection 4, "Simple segment X", gives SimpleSegmentX with 2 points in brace mode. Count must
// fit the array it goes with.
const CShapeChoice shapes[] = {
    {VX3D::CPSRibbon::Triangle, 3, false},      {VX3D::CPSRibbon::Quad, 4, false},
    {VX3D::CPSRibbon::Octogon, 8, false},       {VX3D::CPSRibbon::Pentagram, 5, false},
    {VX3D::CPSRibbon::SimpleSegmentX, 2, true}, {VX3D::CPSRibbon::SimpleSegmentY, 2, true},
    {VX3D::CPSRibbon::SimpleSegmentZ, 2, true}, {VX3D::CPSRibbon::SimpleBrace, 4, true},
};

// The preview square: 32 pixels wide, its top-left corner at (270, 15) of the page in pixels of the
// 8-point font.
constexpr int PreviewX = 270, PreviewY = 15, PreviewSize = 32;
} // namespace

BEGIN_MESSAGE_MAP(CTailParticleDlg, CDialog)
ON_BN_CLICKED(IdTailFade, &CTailParticleDlg::OnTailFade)
ON_BN_CLICKED(IdTailPersist, &CTailParticleDlg::OnTailPersistAfterDeath)
ON_CBN_SELCHANGE(IdShape, &CTailParticleDlg::OnSelchangeRibbonShape)
ON_CBN_SELCHANGE(IdOrientation, &CTailParticleDlg::OnSelchangeRibbonOrientation)
ON_WM_PAINT()
END_MESSAGE_MAP()

CTailParticleDlg::CTailParticleDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSTailParticle* tailParticle)
    : CDialog(IDD), _TailParticle(tailParticle), _Node(ownerNode)
{
	vxassertmsg(tailParticle, ("tp"));
	m_TailFade = tailParticle && tailParticle->getColorFading() ? 1 : 0;
}

VX3D::CPSRibbon* CTailParticleDlg::ribbon() const
{
	return dynamic_cast<VX3D::CPSRibbon*>(_TailParticle);
}

void CTailParticleDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Control(dx, IdShape, m_RibbonShape);
	DDX_Control(dx, IdTailPersist, m_TailPersistAfterDeathCtrl);
	DDX_Check(dx, IdTailFade, m_TailFade);
	DDX_Check(dx, IdTailPersist, m_TailPersistAfterDeath);
}

BOOL CTailParticleDlg::OnInitDialog()
{
	// The base call runs the data exchange that attaches m_RibbonShape to its control; before it
	// there is no list to fill.
	CDialog::OnInitDialog();
	fillComboBox(m_RibbonShape, {"Triangle", "Quad", "Octogon", "Pentagram", "Simple segment X", "Simple segment Y",
	                             "Simple segment Z", "Simple brace"});
	// Same order as TOrientation, because the selected row is cast to it and back.
	fillComboBox(*GetDlgItemAs<CComboBox>(IdOrientation), {"Follow Path", "Follow Path XY", "Identity"});
	return TRUE;
}

void CTailParticleDlg::init(CWnd* parent, int x, int y)
{
	Create(IDD, parent);
	CRect r;
	GetClientRect(&r);
	MoveWindow(x + r.left, y + r.top, r.Width(), r.Height());
	CWnd* orientation = GetDlgItem(IdOrientation);
	if (VX3D::CPSRibbon* rb = ribbon())
		GetDlgItemAs<CComboBox>(IdOrientation)->SetCurSel(int(rb->getOrientation()));
	else
	{
		m_RibbonShape.EnableWindow(FALSE);
		m_RibbonShape.ShowWindow(SW_HIDE);
		m_TailPersistAfterDeathCtrl.EnableWindow(FALSE);
		m_TailPersistAfterDeathCtrl.ShowWindow(SW_HIDE);
		orientation->ShowWindow(SW_HIDE);
	}
	UpdateData(TRUE);
	ShowWindow(SW_SHOW);
}

void CTailParticleDlg::markModified()
{
	if (_Node)
		_Node->setModified(true);
}

void CTailParticleDlg::OnTailFade()
{
	UpdateData(TRUE);
	_TailParticle->setColorFading(m_TailFade != 0);
	markModified();
	UpdateData(FALSE);
}

void CTailParticleDlg::OnTailPersistAfterDeath()
{
	UpdateData(TRUE);
	vxassertmsg(ribbon(), ("dynamic_cast<VX3D::CPSRibbon *>(_TailParticle)"));
	// No engine setting stands behind it: the choice only marks the system.
	markModified();
	UpdateData(FALSE);
}

void CTailParticleDlg::OnSelchangeRibbonShape()
{
	VX3D::CPSRibbon* r = ribbon();
	vxassertmsg(r, ("r"));
	// GetCurSel gives -1 with nothing selected; that and rows past the table are ignored.
	const int sel = m_RibbonShape.GetCurSel();
	if (!r || sel < 0 || sel >= int(std::size(shapes)))
		return;
	r->setShape(shapes[sel].Points, shapes[sel].Count, shapes[sel].Brace);
	markModified();
	Invalidate();
}

void CTailParticleDlg::OnSelchangeRibbonOrientation()
{
	VX3D::CPSRibbon* r = ribbon();
	vxassertmsg(r, ("r"));
	const int sel = GetDlgItemAs<CComboBox>(IdOrientation)->GetCurSel();
	if (!r || sel < 0 || sel >= int(VX3D::CPSRibbon::OrientationLast))
		return;
	r->setOrientation(VX3D::CPSRibbon::TOrientation(sel));
	markModified();
}

void CTailParticleDlg::OnPaint()
{
	// Built before any return: it validates the region to paint, and without that Windows would
	// keep sending WM_PAINT.
	CPaintDC dc(this);
	VX3D::CPSRibbon* r = ribbon();
	if (!r)
		return;
	// Its place follows the dialog's font, as the controls beside it do.
	const int left = VXUI::fontPixelsX(PreviewX), top = VXUI::fontPixelsY(PreviewY);
	const CRect square(left, top, left + PreviewSize, top + PreviewSize);
	CBrush white(RGB(255, 255, 255));
	dc.FillRect(&square, &white);
	std::vector<VXMISC::CVector> points(r->getNbVerticesInShape());
	if (points.empty())
		return;
	r->getShape(points.data());
	// Shape space runs from -1 to 1 with y up, while the screen has y down: (-1, 1) lands on the
	// square's top-left corner, (0, 0) 16 pixels in from both sides and (1, -1) at 32.
	auto at = [&](const VXMISC::CVector& p)
	{ return CPoint(int(float(left) + 16.f * (p.x + 1.f)), int(float(top) + 16.f * (1.f - p.y))); };
	CPen black(PS_SOLID, 1, RGB(0, 0, 0));
	CPen* old = dc.SelectObject(&black);
	// Four points give the segments 0-1 and 2-3; an odd last point is not drawn.
	if (r->getBraceMode())
		for (size_t i = 0; i + 1 < points.size(); i += 2)
		{
			dc.MoveTo(at(points[i]));
			dc.LineTo(at(points[i + 1]));
		}
	else
	{
		dc.MoveTo(at(points[0]));
		for (size_t i = 1; i < points.size(); ++i)
			dc.LineTo(at(points[i]));
		dc.LineTo(at(points[0]));
	}
	// The old pen goes back before black is destroyed, since GDI does not delete a pen that is
	// still selected.
	dc.SelectObject(old);
}

} // namespace VXMI
