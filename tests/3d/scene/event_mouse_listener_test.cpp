/*
 * Drives the 3D mouse listener through a real event server and checks the camera and model
 * matrices it produces. Tests queue mouse and key events, pump the server to deliver them, then
 * read the matrices back. Key flight depends on time, so a hand-set clock replaces the timer
 * source while a test runs. The listener keeps its matrices between steps, so later expectations
 * in a test start from where the earlier ones ended.
 */
#include <gtest/gtest.h>

#include "vyx/3d/event_mouse_listener.h"
#include "vyx/misc/event_server.h"
#include "vyx/misc/time_vx.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// A clock that moves only when a test changes Now. At 1000 ticks a second one tick is a
// millisecond, so the counter and milliseconds() agree.
class CManualClock : public ITimerSource
{
public:
	sint64 Now = 1000;
	bool queryFrequency(sint64& f) override
	{
		f = 1000;
		return true;
	}
	bool queryCounter(sint64& c) override
	{
		c = Now;
		return true;
	}
	uint64 milliseconds() override { return uint64(Now); }
};

void expectNear(const CVector& a, const CVector& b)
{
	// Rotations go through float sines and cosines, so each axis is allowed a small error.
	EXPECT_NEAR(a.x, b.x, 1e-4f);
	EXPECT_NEAR(a.y, b.y, 1e-4f);
	EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// A camera 10 units behind the hot spot at the origin, looking along +Y.
class MouseListenerTest : public ::testing::Test
{
protected:
	CManualClock Clock;
	CEventServer Server;
	std::unique_ptr<CEvent3dMouseListener> Listener;

	void SetUp() override
	{
		// Installed before the listener exists, so no time it reads can come from the real clock.
		CTime::setTimerSource(&Clock);
		Listener.reset(new CEvent3dMouseListener);
		Listener->addToServer(Server);
		CMatrix m;
		m.identity();
		m.setPos(CVector(0.f, -10.f, 0.f));
		Listener->setMatrix(m);
		CFrustum f;
		f.init(1.f, 1.f, 1.f, 100.f);
		Listener->setFrustum(f);
	}
	void TearDown() override
	{
		// The listener leaves the server before it is destroyed, so the server keeps no pointer to
		// it. The timer source is reset because Clock dies with the fixture.
		Listener->removeFromServer(Server);
		Listener.reset();
		CTime::setTimerSource(nullptr);
	}
	// A press at the first point and a move to the second, delivered in that order. No release is
	// queued; the next drag simply begins with a new press.
	void drag(float x0, float y0, float x1, float y1, uint32 button)
	{
		Server.queueEvent(new CEventMouseDown(x0, y0, button));
		Server.queueEvent(new CEventMouseMove(x1, y1, button));
		Server.pump();
	}
	// Reading is not neutral: in first person the listener applies key movement up to the current
	// clock time during this call.
	const CMatrix& view() { return Listener->getViewMatrix(); }
};

} // namespace

TEST_F(MouseListenerTest, OrbitTurnsAboutThePivotForTheExactButtons)
{
	// One button too many: the added shift must stop the orbit from matching, so the camera stays.
	drag(0.5f, 0.5f, 0.25f, 0.5f, rightButton | ctrlButton | shiftButton);
	expectNear(view().getPos(), CVector(0, -10, 0));
	expectNear(view().getJ(), CVector(0, 1, 0));

	// A quarter of the window is a quarter turn: the camera goes from (0, -10, 0) to (10, 0, 0)
	// and still faces the origin.
	drag(0.5f, 0.5f, 0.25f, 0.5f, rightButton | ctrlButton);
	expectNear(view().getPos(), CVector(10, 0, 0));
	expectNear(view().getJ(), CVector(-1, 0, 0));
	expectNear(view().getK(), CVector(0, 0, 1));

	// First person: about the camera's own position, on any button word with the left bit.
	Listener->setMouseMode(U3dMouseListener::firstPersonMode);
	// A distant hot spot, so the position would change visibly if the turn still used it as pivot.
	Listener->setHotSpot(CVector(100, 100, 0));
	drag(0.5f, 0.5f, 0.25f, 0.5f, leftButton | shiftButton);
	expectNear(view().getPos(), CVector(10, 0, 0));
	expectNear(view().getJ(), CVector(0, -1, 0));
}

TEST_F(MouseListenerTest, WheelMovesTowardOrAwayFromTheHotSpot)
{
	Server.queueEvent(new CEventMouseWheel(0.5f, 0.5f, noButton, true));
	Server.pump();
	expectNear(view().getPos(), CVector(0, -9, 0));
	CMatrix m;
	m.identity();
	m.setPos(CVector(0, -10, 0));
	// Back to the starting distance, so both wheel directions are measured from 10 units.
	Listener->setMatrix(m);
	Server.queueEvent(new CEventMouseWheel(0.5f, 0.5f, noButton, false));
	Server.pump();
	expectNear(view().getPos(), CVector(0, -11, 0));
}

TEST_F(MouseListenerTest, PanKeepsTheModelOnItsLockedAxis)
{
	// Without model edition the point under the mouse stays under it: the camera moves against it.
	drag(0.5f, 0.5f, 0.75f, 0.75f, leftButton | ctrlButton);
	// Copied by value, because view() returns a reference and this position is compared again
	// after the second drag.
	const CVector moved = view().getPos();
	EXPECT_LT(moved.x, 0.f);
	EXPECT_LT(moved.z, 0.f);
	// The pan stays in the plane across the view direction, so the distance along y is kept.
	EXPECT_NEAR(moved.y, -10.f, 1e-4f);

	CMatrix model;
	model.identity();
	model.setPos(CVector(0, 0, 3));
	Listener->setModelMatrix(model);
	Listener->enableModelMatrixEdition(true);
	// Axis 2 is z. Axis 3 does not exist: enabling it must have no effect, and asking about it
	// gives false.
	Listener->enableModelTranslationAxis(2, false);
	Listener->enableModelTranslationAxis(3, true);
	EXPECT_FALSE(Listener->isModelTranslationEnabled(2));
	EXPECT_TRUE(Listener->isModelTranslationEnabled(0));
	EXPECT_FALSE(Listener->isModelTranslationEnabled(3));
	// The same drag now moves the model instead of the camera. The mouse also goes up, but the
	// locked z stays at 3.
	drag(0.5f, 0.5f, 0.75f, 0.75f, leftButton | ctrlButton);
	EXPECT_GT(Listener->getModelMatrix().getPos().x, 0.f);
	EXPECT_FLOAT_EQ(Listener->getModelMatrix().getPos().z, 3.f);
	expectNear(view().getPos(), moved);
}

TEST_F(MouseListenerTest, FirstPersonKeysFlyAlongTheCamera)
{
	Listener->setMouseMode(U3dMouseListener::firstPersonMode);
	CMatrix m;
	m.identity();
	m.rotateZ(3.14159265f / 2.f);
	m.setPos(CVector(0, 0, 0));
	Listener->setMatrix(m);
	// Brings the flight up to the current clock time before any key is down.
	view();
	// Keys 38 and 40 push in opposite directions, so with both held the camera stays where it is.
	Server.queueEvent(new CEventKeyDown(38));
	Server.queueEvent(new CEventKeyDown(40));
	Server.pump();
	Clock.Now += 500;
	expectNear(view().getPos(), CVector(0, 0, 0));

	// Delivered without the clock moving since the last read, so the next 500 ms belong to key 38
	// alone.
	Server.queueEvent(new CEventKeyUp(40));
	Server.pump();
	Clock.Now += 500;
	// 500 ms at 10 units per second along the camera's Y, here world -X.
	expectNear(view().getPos(), CVector(-5, 0, 0));

	// Outside first person the keys do nothing.
	Listener->setMouseMode(U3dMouseListener::defaultMode);
	// Key 38 was never released, so only the change of mode can stop the movement.
	Clock.Now += 500;
	expectNear(view().getPos(), CVector(-5, 0, 0));
}
