#include "vyx/misc/event_server.h"

#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/event_listener.h"

using namespace VXMISC;

namespace
{

// A source whose pending events the test chooses.
class CFakeSource : public IEventSource
{
public:
	void emitEvents(CEventServer& server, bool) override
	{
		for (CInputEvent* e : Pending)
			server.queueEvent(e);
		Pending.clear();
	}
	std::vector<CInputEvent*> Pending;
};

class CCountingListener : public IEventListener
{
public:
	void process(const CInputEvent& event) override
	{
		++Count;
		if (OnEvent)
			OnEvent(event);
	}
	int Count = 0;
	std::function<void(const CInputEvent&)> OnEvent;
};

class CountedEvent : public CInputEvent
{
public:
	explicit CountedEvent(CClassId id, int& alive) : CInputEvent(id), _Alive(alive) { ++_Alive; }
	~CountedEvent() override { --_Alive; }

private:
	int& _Alive;
};

TEST(EventServer, DispatchesByKindInRegistrationOrderAndDeletesEvents)
{
	CEventServer server;
	CFakeSource source;
	server.addEmitter(&source);
	CCountingListener twice, other;
	server.addListener(KeyDownEventId, &twice);
	server.addListener(KeyDownEventId, &twice);
	server.addListener(KeyUpEventId, &other);

	int alive = 0;
	source.Pending = {new CountedEvent(KeyDownEventId, alive), new CountedEvent(MouseMoveEventId, alive)};
	server.pump();
	EXPECT_EQ(twice.Count, 2);
	EXPECT_EQ(other.Count, 0);
	EXPECT_EQ(alive, 0); // the event with no listener is deleted too

	server.removeListener(KeyDownEventId, &twice);
	server.removeListener(KeyDownEventId, &other); // not registered there: nothing
	source.Pending = {new CountedEvent(KeyDownEventId, alive)};
	server.pump();
	EXPECT_EQ(twice.Count, 3);

	server.removeEmitter(&source);
	source.Pending = {new CountedEvent(KeyDownEventId, alive)};
	server.pump();
	EXPECT_EQ(twice.Count, 3);
	for (CInputEvent* e : source.Pending)
		delete e;
	EXPECT_EQ(alive, 0);
}

TEST(EventServer, EventsQueuedByListenersAreDispatchedInTheSamePump)
{
	CEventServer server;
	CCountingListener down, up;
	down.OnEvent = [&](const CInputEvent&) { server.queueEvent(new CEventKeyUp(1)); };
	server.addListener(KeyDownEventId, &down);
	server.addListener(KeyUpEventId, &up);
	server.queueEvent(new CEventKeyDown(1));
	server.pump();
	EXPECT_EQ(up.Count, 1);
}

TEST(EventServer, PumpingInsideADispatchAsserts)
{
	CEventServer server;
	CCountingListener listener;
	listener.OnEvent = [&](const CInputEvent&) { server.pump(); };
	server.addListener(FocusEventId, &listener);
	server.queueEvent(new CEventSetFocus(true));
	VXTEST::CAssertCounter asserts;
	server.pump();
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "!_Pumping");
	EXPECT_EQ(listener.Count, 1);
}

TEST(EventServer, DestructionDeletesQueuedEventsAndHookTakesTheEvents)
{
	int alive = 0;
	{
		CEventServer server;
		server.queueEvent(new CountedEvent(KeyDownEventId, alive));
	}
	EXPECT_EQ(alive, 0);

	CEventServer server;
	CCountingListener hooked, hook;
	hooked.setHookListener(&hook);
	server.addListener(KeyDownEventId, &hooked);
	server.queueEvent(new CEventKeyDown(3));
	server.pump();
	EXPECT_EQ(hooked.Count, 0);
	EXPECT_EQ(hook.Count, 1);
}

class KeyboardListenerTest : public testing::Test
{
protected:
	void SetUp() override { keys.addToServer(server); }
	void TearDown() override { keys.removeFromServer(server); }
	void down(uint32 key) { send(new CEventKeyDown(key)); }
	void up(uint32 key) { send(new CEventKeyUp(key)); }
	void send(CInputEvent* e)
	{
		server.queueEvent(e);
		server.pump();
	}

	CEventServer server;
	CEventListenerAsync keys;
};

TEST_F(KeyboardListenerTest, LeftShiftPressBetweenPollsIsReportedOnceForBothCodes)
{
	down(KeyLShift);
	up(KeyLShift);
	EXPECT_TRUE(keys.isKeyPushed(160));
	EXPECT_TRUE(keys.isKeyPushed(16));
	EXPECT_FALSE(keys.isKeyPushed(160));
	EXPECT_FALSE(keys.isKeyPushed(16));
	EXPECT_FALSE(keys.isKeyHeld(16));
	EXPECT_FALSE(keys.isKeyHeld(160));
}

TEST_F(KeyboardListenerTest, GenericModifierStaysHeldWhileEitherSideIsDown)
{
	down(KeyLControl);
	down(KeyRControl);
	up(KeyLControl);
	EXPECT_TRUE(keys.isKeyHeld(17));
	EXPECT_TRUE(keys.isKeyHeld(163));
	up(KeyRControl);
	EXPECT_FALSE(keys.isKeyHeld(17));
}

TEST_F(KeyboardListenerTest, PressReportedWhileHeldEndsWithTheKeyUp)
{
	down('A');
	EXPECT_TRUE(keys.isKeyPushed('A', false)); // not consumed
	EXPECT_TRUE(keys.isKeyPushed('A'));
	EXPECT_FALSE(keys.isKeyPushed('A'));
	up('A');
	down('A');
	EXPECT_TRUE(keys.isKeyPushed('A')); // a new press
	up('A');
}

// A tap, down and up between two polls, is reported once; the next tap of that key is a new press,
// however many polls came between; a key held (repeated downs, no up) stays one press.
TEST_F(KeyboardListenerTest, EachTapBetweenPollsIsAPressOfItsOwn)
{
	for (int tap = 0; tap < 3; ++tap)
	{
		SCOPED_TRACE(tap);
		down('B');
		up('B');
		EXPECT_TRUE(keys.isKeyPushed('B'));
		EXPECT_FALSE(keys.isKeyPushed('B'));
	}
	down('B');
	EXPECT_TRUE(keys.isKeyPushed('B'));
	down('B');
	EXPECT_FALSE(keys.isKeyPushed('B'));
	up('B');
	EXPECT_FALSE(keys.isKeyPushed('B'));
}

TEST_F(KeyboardListenerTest, LosingTheFocusForgetsEveryKey)
{
	down(KeyLMenu);
	down('Q');
	send(new CEventSetFocus(true));
	EXPECT_TRUE(keys.isKeyHeld('Q'));
	send(new CEventSetFocus(false));
	for (uint key : {uint('Q'), 18u, 164u})
	{
		EXPECT_FALSE(keys.isKeyHeld(key));
		EXPECT_FALSE(keys.isKeyPushed(key));
	}
}

TEST_F(KeyboardListenerTest, KeyCodesOutsideTheSetAreIgnored)
{
	down(255);
	down(100000);
	up(100000);
	EXPECT_FALSE(keys.isKeyHeld(255));
	EXPECT_FALSE(keys.isKeyPushed(100000));
}

} // namespace
