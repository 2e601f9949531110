// A transform controller that counts its evaluations.
#ifndef VX_TESTS_HOST_COUNTED_TM_H
#define VX_TESTS_HOST_COUNTED_TM_H

#include "host/sdk.h"

class CCountedTM : public Control
{
public:
	explicit CCountedTM(int& count) : Control(PRS_CONTROL_CLASS_ID), _Count(count) {}
	void GetValue(TimeValue t, void* val, Interval& valid, int method) override
	{
		++_Count;
		Control::GetValue(t, val, valid, method);
	}

private:
	// Held by reference, so the caller's counter must outlive this controller; each GetValue adds
	// one before the base evaluates.
	int& _Count;
};

#endif
