// Painting, fills, gradients and their undo, and the vertex tree paint rollup.
#include "tree_paint_fixture.h"

using namespace VXTREEPAINTTEST;

namespace
{

// The tests reach the controls through vertexPaintState(), which holds the one open rollup, so
// openNode has to run before swatch, palette, command or setPaint.
class VertexPaintUiTest : public CTreePaintTest
{
protected:
	// The node, opened in the modify panel and evaluated once (its data cached).
	INode* openNode(const Mesh& mesh, VertexPaint** mod)
	{
		INode* n = paintNode(mesh, mod);
		evaluated(n);
		Ip->OpenModifier(*mod);
		return n;
	}
	static HWND rollup() { return vertexPaintState().hParams; }
	static COLORREF swatch(int id)
	{
		IColorSwatch* s = GetIColorSwatch(GetDlgItem(rollup(), id));
		// RGB() leaves the top byte zero, so 0xffffffff equals no real colour and a comparison
		// with a missing swatch fails instead of matching by chance.
		const COLORREF c = s ? s->GetColor() : 0xffffffff;
		if (s)
			ReleaseIColorSwatch(s);
		return c;
	}
	// Reads the seven palette swatches in the order of their ids and keeps the low byte, which is
	// red in a COLORREF. For greys that is the whole value.
	static std::vector<int> palette()
	{
		std::vector<int> greys;
		for (int id = 1457; id <= 1463; ++id)
			greys.push_back(int(swatch(id) & 0xff));
		return greys;
	}
	// Tells the dialog that a control was used, with notification code 0, but leaves the control
	// itself alone. A test that depends on a button's check or a list's selection must set it
	// before calling this.
	static void command(int id)
	{
		SendMessageA(rollup(), WM_COMMAND, WPARAM(MAKELONG(id, 0)), LPARAM(GetDlgItem(rollup(), id)));
	}
	static void setPaint(COLORREF c) { vertexPaintState().tint->SetColor(c, FALSE); }
	// Needs at least one point. The last point gets the release as well, so n points make n + 1
	// events: a press, n - 1 drags and a release.
	void stroke(std::vector<IPoint2> points)
	{
		std::vector<CMouseEvent> e{{CMouseEvent::Press, points.front()}};
		for (size_t i = 1; i < points.size(); ++i)
			e.push_back({CMouseEvent::Drag, points[i]});
		e.push_back({CMouseEvent::Release, points.back()});
		Ip->RunMouseScript(e);
	}
};

} // namespace

TEST_F(VertexPaintUiTest, AClickPaintsTheCornersByTheirWeights)
{
	VertexPaint* mod = nullptr;
	INode* n = openNode(square(), &mod);
	mod->ActivatePaint(TRUE, FALSE);
	ASSERT_EQ(Ip->GetCommandMode(), &paintMode());
	EXPECT_EQ(Ip->CurrentPrompt(), "Paint Vertex Tree Weights on the Selected Object");
	setPaint(RGB(255, 255, 255));
	stroke({screen(1, 0)});
	VertexPaintData* d = dataOf(n);
	EXPECT_EQ(weight(d, 1), 255);
	for (int v : {0, 2, 3})
		EXPECT_EQ(weight(d, v), 0) << v;
	// The weight sits in the colour's lowest byte, so shifting it out leaves just the other
	// channels.
	EXPECT_EQ(d->GetColor(1) >> 8, 0u); // the other channels stay
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Vertex Tree Paint"});
	EXPECT_EQ(shown(n, 1).x, 1.f);
	// d was fetched before the undo and is read again after it, so Undo and Redo have to change
	// the colours inside the same data object.
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(weight(d, 1), 0);
	ASSERT_TRUE(theHold.Redo());
	EXPECT_EQ(weight(d, 1), 255);
}

TEST_F(VertexPaintUiTest, HalfOpacityApproachesStepByStep)
{
	VertexPaint* mod = nullptr;
	INode* n = openNode(square(), &mod);
	mod->opacity = 0.5f;
	mod->ActivatePaint(TRUE, FALSE);
	setPaint(RGB(255, 0, 0));
	// The weight goes 0, 127, 191, 223, 239. Each step adds half of what is left to 255, and only
	// the first, 127.5, has a fraction to lose.
	stroke({screen(1, 0), screen(1, 0), screen(1, 0)});
	// Press, two drags and the release: four steps of half the way, each truncated.
	EXPECT_EQ(weight(dataOf(n), 1), 239);
	// The whole stroke is one hold, so one undo takes back all four steps.
	EXPECT_EQ(theHold.UndoTexts().size(), 1u);
}

TEST_F(VertexPaintUiTest, AReleaseWithCtrlHeldEndsTheStroke)
{
	VertexPaint* mod = nullptr;
	INode* n = openNode(square(), &mod);
	mod->ActivatePaint(TRUE, FALSE);
	setPaint(RGB(255, 0, 0));
	// The modifier key is on the release alone. If it kept the stroke open, Holding() would stay
	// true and the entry below would be missing.
	Ip->RunMouseScript({{CMouseEvent::Press, screen(1, 0)}, {CMouseEvent::Release, screen(1, 0), MOUSE_CTRL}});
	EXPECT_EQ(weight(dataOf(n), 1), 255);
	EXPECT_FALSE(theHold.Holding());
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Vertex Tree Paint"});
}

TEST_F(VertexPaintUiTest, SelectionLevelsLimitThePaint)
{
	Mesh m = square();
	m.selLevel = MESH_VERTEX;
	m.vertSel.SetSize(4);
	m.vertSel.Set(2);
	VertexPaint* mod = nullptr;
	INode* n = openNode(m, &mod);
	mod->ActivatePaint(TRUE, FALSE);
	setPaint(RGB(255, 0, 0));
	// The stroke passes vertex 1, which is not selected, before it reaches vertex 2, the one
	// selected, so only the second may change.
	stroke({screen(1, 0), screen(1, 1)});
	EXPECT_EQ(weight(dataOf(n), 1), 0);
	EXPECT_EQ(weight(dataOf(n), 2), 255);

	Mesh f = square();
	f.selLevel = MESH_FACE;
	// Sized for both faces with none selected, so at face level no vertex can take paint.
	f.faceSel.SetSize(2);
	VertexPaint* mod2 = nullptr;
	// The panel's state is shared, so the first modifier is closed before another node's modifier
	// is opened.
	Ip->CloseModifier();
	Ip->ClearNodeSelection();
	INode* n2 = openNode(f, &mod2);
	mod2->ActivatePaint(TRUE, FALSE);
	setPaint(RGB(255, 0, 0));
	stroke({screen(1, 0)});
	EXPECT_EQ(weight(dataOf(n2), 1), 0);
}

TEST_F(VertexPaintUiTest, AnAbortedStrokeKeepsItsColoursWithoutAnEntry)
{
	VertexPaint* mod = nullptr;
	INode* n = openNode(square(), &mod);
	mod->ActivatePaint(TRUE, FALSE);
	setPaint(RGB(255, 0, 0));
	// There is no release event: the right click alone has to close the hold that the press
	// opened.
	Ip->RunMouseScript({{CMouseEvent::Press, screen(1, 0)}, {CMouseEvent::RightClick, screen(1, 0)}});
	EXPECT_EQ(weight(dataOf(n), 1), 255);
	EXPECT_TRUE(theHold.UndoTexts().empty());
	EXPECT_FALSE(theHold.Holding());
	// A right click leaves the mode but keeps it to resume.
	EXPECT_NE(Ip->GetCommandMode(), &paintMode());
	EXPECT_TRUE(mod->resumePaint);
}

TEST_F(VertexPaintUiTest, FillSkipsHiddenFacesAndUndoes)
{
	Mesh m = flatMesh({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}}, {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}});
	m.faces[1].Hide(); // vertex 3 only there; 0 and 2 also in face 0
	VertexPaint* mod = nullptr;
	INode* n = openNode(m, &mod);
	VertexPaint* other = nullptr;
	INode* second = paintNode(square(), &other);
	(void)other;
	(void)second;
	setPaint(RGB(200, 0, 0));
	command(1010);
	VertexPaintData* d = dataOf(n);
	// The visible faces 0 and 2 reach vertices 0, 1, 2 and 4. One visible face is enough for a
	// vertex to be filled, even if it also belongs to a hidden one.
	for (int v : {0, 1, 2, 4})
		EXPECT_EQ(weight(d, v), 200) << v;
	EXPECT_EQ(weight(d, 3), 0);
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Vertex Tree Fill"});
	ASSERT_TRUE(theHold.Undo());
	for (int v = 0; v < 5; ++v)
		EXPECT_EQ(weight(d, v), 0);
	ASSERT_TRUE(theHold.Redo());
	EXPECT_EQ(weight(d, 4), 200);
}

TEST_F(VertexPaintUiTest, GradientRunsUpTheScreen)
{
	Mesh column = flatMesh({{0, 0}, {1, 1}, {0, 2}, {1, 3}}, {{0, 1, 2}, {1, 3, 2}});
	VertexPaint* mod = nullptr;
	INode* n = openNode(column, &mod);
	command(1012); // 0 and 85
	// With the end colour raised to white, the heights 0 to 3 give s = 0, 1/3, 2/3 and 1, and s
	// times 255 gives the expected weights.
	vertexPaintState().gradient[1]->SetColor(RGB(255, 255, 255), FALSE);
	command(1011);
	VertexPaintData* d = dataOf(n);
	const int expected[4] = {0, 85, 170, 255};
	for (int v = 0; v < 4; ++v)
		EXPECT_EQ(weight(d, v), expected[v]) << v;
	EXPECT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Vertex Tree Gradient"});
	// Bend power 1: s to the sixth.
	mod->bendPower = 1.f;
	command(1011);
	// A third to the sixth power times 255 is about 0.35, which truncates to 0, where the straight
	// gradient gave 85.
	EXPECT_EQ(weight(d, 1), int(std::pow(1.f / 3.f, 6.f) * 255.f));
	// Every vertex at one height: the start colour.
	Ip->CloseModifier();
	Ip->ClearNodeSelection();
	VertexPaint* flat = nullptr;
	INode* f = openNode(flatMesh({{0, 1}, {1, 1}, {2, 1}}, {{0, 1, 2}}), &flat);
	// With no height between the lowest and highest vertex there is no range to divide by. The
	// start colour after this command is 170.
	command(1014);
	command(1011);
	for (int v = 0; v < 3; ++v)
		EXPECT_EQ(weight(dataOf(f), v), 170);
}

TEST_F(VertexPaintUiTest, FirstOpenShowsTheDefaultPalette)
{
	VertexPaint* mod = nullptr;
	openNode(square(), &mod);
	ASSERT_TRUE(rollup());
	ASSERT_EQ(Ip->RollupPages().size(), 1u);
	EXPECT_EQ(Ip->RollupPages()[0].Title, "Parameters");
	// The first four are thirds of 255. The last three lie halfway between neighbours, truncated:
	// 42.5 becomes 42, 127.5 becomes 127 and 212.5 becomes 212.
	EXPECT_EQ(palette(), (std::vector<int>{0, 85, 170, 255, 42, 127, 212}));
	EXPECT_EQ(swatch(1456), RGB(85, 85, 85));
	EXPECT_EQ(swatch(1464), RGB(0, 0, 0));
	EXPECT_EQ(swatch(1465), RGB(85, 85, 85));
	EXPECT_EQ(SendDlgItemMessageA(rollup(), 1008, CB_GETCOUNT, 0, 0), 3);
	EXPECT_EQ(SendDlgItemMessageA(rollup(), 1008, CB_GETCURSEL, 0, 0), 0);
	// Spinners set the opacity and bend power as percentages.
	mod->opacitySpin->SetValue(40, FALSE);
	// SetValue with FALSE does not notify, so the change message is sent by hand.
	SendMessageA(rollup(), CC_SPINNER_CHANGE, WPARAM(MAKELONG(3028, 0)), 0);
	EXPECT_FLOAT_EQ(mod->opacity, 0.4f);
	mod->bendSpin->SetValue(100, FALSE);
	SendMessageA(rollup(), CC_SPINNER_CHANGE, WPARAM(MAKELONG(3029, 0)), 0);
	EXPECT_FLOAT_EQ(mod->bendPower, 1.f);
}

TEST_F(VertexPaintUiTest, ChannelsRememberTheirColours)
{
	VertexPaint* mod = nullptr;
	INode* n = openNode(square(), &mod);
	// A palette click copies its colour to the paint swatch, remembered for the weight.
	SendMessageA(GetDlgItem(rollup(), 1460), WM_LBUTTONDOWN, 0, 0);
	EXPECT_EQ(swatch(1456), RGB(255, 255, 255));
	SendDlgItemMessageA(rollup(), 1008, CB_SETCURSEL, 1, 0);
	// CB_SETCURSEL sends the dialog no notification, so the new channel takes effect only with
	// this command.
	command(1008);
	EXPECT_EQ(mod->paintChannel, 1);
	// This channel has four greys, 64 apart from 32 up, and the three swatches left over turn
	// black.
	EXPECT_EQ(palette(), (std::vector<int>{32, 96, 160, 224, 0, 0, 0}));
	EXPECT_EQ(swatch(1456), RGB(0, 0, 0));
	SendMessageA(GetDlgItem(rollup(), 1458), WM_LBUTTONDOWN, 0, 0);
	SendDlgItemMessageA(rollup(), 1008, CB_SETCURSEL, 0, 0);
	command(1008);
	// The click on 1458 changed the paint swatch while channel 1 was chosen. White comes back here
	// because each of the two channels keeps its own paint colour.
	EXPECT_EQ(swatch(1456), RGB(255, 255, 255));
	EXPECT_EQ(palette(), (std::vector<int>{0, 85, 170, 255, 42, 127, 212}));
	// Opening the list without a change still renews the palette.
	IColorSwatch* s = GetIColorSwatch(GetDlgItem(rollup(), 1457));
	s->SetColor(RGB(9, 9, 9), FALSE);
	ReleaseIColorSwatch(s);
	command(1008);
	EXPECT_EQ(palette()[0], 0);

	// The display toggles flip each node's setting.
	command(1004);
	command(1005);
	EXPECT_EQ(n->GetCVertMode(), 1);
	EXPECT_EQ(n->GetShadeCVerts(), 1);
	// Command 1004 alone is repeated, so it is the one that flips the vertex colour mode back to
	// 0.
	command(1004);
	EXPECT_EQ(n->GetCVertMode(), 0);
}

TEST_F(VertexPaintUiTest, ClosingWhilePaintingResumesOnReopen)
{
	VertexPaint* mod = nullptr;
	openNode(square(), &mod);
	// A real click would have checked the button before the dialog heard of it. command() does
	// not, so the test checks it first.
	vertexPaintState().paintButton->SetCheck(TRUE);
	command(1001);
	ASSERT_EQ(Ip->GetCommandMode(), &paintMode());
	Ip->CloseModifier();
	EXPECT_NE(Ip->GetCommandMode(), &paintMode());
	EXPECT_EQ(rollup(), nullptr);
	Ip->OpenModifier(mod);
	EXPECT_EQ(Ip->GetCommandMode(), &paintMode());
	EXPECT_TRUE(vertexPaintState().paintButton->IsChecked());

	// The pick mode does not come back.
	vertexPaintState().pickButton->SetCheck(TRUE);
	command(1002);
	EXPECT_TRUE(paintMode().Proc.pickMode);
	Ip->CloseModifier();
	Ip->OpenModifier(mod);
	// Painting had been resumed just before Pick was pressed, so pressing Pick must also drop the
	// earlier wish to resume.
	EXPECT_NE(Ip->GetCommandMode(), &paintMode());
}

TEST_F(VertexPaintUiTest, PickTakesTheLargestComponentOrTheWireColour)
{
	VertexPaint* mod = nullptr;
	INode* n = openNode(square(), &mod);
	(void)n;
	auto* edit = new EditTriObject;
	edit->GetMesh() = flatMesh({{3, 0}, {4, 0}, {4, 1}}, {{0, 1, 2}});
	Mesh& em = edit->GetMesh();
	em.setMapSupport(0);
	// One colour vertex serves all three corners, so the picked colour is the same anywhere on the
	// face.
	em.setNumMapVerts(0, 1);
	em.mapVerts(0)[0] = Point3(0.2f, 0.6f, 0.4f);
	em.setNumMapFaces(0, 1);
	em.mapFaces(0)[0] = TVFace(0, 0, 0);
	Ip->CreateObjectNode(edit);
	auto* geom = new GenericGeomObject(Class_ID(0x12, 0), GEOMOBJECT_CLASS_ID);
	Mesh gm = flatMesh({{-3, 0}, {-2, 0}, {-2, 1}}, {{0, 1, 2}});
	// This mesh is given no colour vertices, which leaves the wire colour to be picked.
	geom->SetMesh(gm);
	INode* wire = Ip->CreateObjectNode(geom);
	wire->SetWireColor(RGB(1, 2, 3));
	// The second argument selects picking instead of painting.
	mod->ActivatePaint(TRUE, TRUE);
	Ip->RunMouseScript({{CMouseEvent::Press, screen(3.8f, 0.1f)}, {CMouseEvent::Release, screen(3.8f, 0.1f)}});
	// The largest component, 0.6, times 255 is 153, and it is used for all three channels as a
	// grey.
	EXPECT_EQ(swatch(1456), RGB(153, 153, 153));
	// The mode is not activated again, so picking has to stay on after the first pick. The wire
	// colour arrives unchanged, not turned into a grey.
	Ip->RunMouseScript({{CMouseEvent::Press, screen(-2.2f, 0.1f)}, {CMouseEvent::Release, screen(-2.2f, 0.1f)}});
	EXPECT_EQ(swatch(1456), RGB(1, 2, 3));
	// Picks make no undo entry.
	EXPECT_TRUE(theHold.UndoTexts().empty());
}

// Paint and Pick share one mode: a click on the other button while one is on switches to it, the
// buttons showing which is on, as the user sees them.
TEST_F(VertexPaintUiTest, PaintAndPickButtonsSwitchBetweenTheTwo)
{
	VertexPaint* mod = nullptr;
	openNode(square(), &mod);
	CVertexPaintState& s = vertexPaintState();
	const HWND paint = GetDlgItem(rollup(), 1001), pick = GetDlgItem(rollup(), 1002);
	const struct
	{
		HWND Button;
		bool Painting, Picking;
	} clicks[] = {{paint, true, false}, {pick, false, true}, {paint, true, false}, {paint, false, false}};
	// The rows build on each other: each click starts from the state the one before left, and the
	// last one presses Paint while it is on, which ends the mode.
	for (const auto& c : clicks)
	{
		// Unlike command(), this acts on the button itself, so its check state changes as it does
		// for the user.
		ASSERT_TRUE(VXUI::click(c.Button));
		const bool on = Ip->GetCommandMode() == &paintMode();
		// pickMode tells the two apart only while the shared mode is the current one, hence the
		// test of on in both checks.
		EXPECT_EQ(on && !paintMode().Proc.pickMode, c.Painting);
		EXPECT_EQ(on && paintMode().Proc.pickMode, c.Picking);
		EXPECT_EQ(s.paintButton->IsChecked() != 0, c.Painting);
		EXPECT_EQ(s.pickButton->IsChecked() != 0, c.Picking);
	}
}
