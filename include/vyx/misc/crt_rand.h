// The engine's one 15-bit random generator: the classic linear congruential generator of the
// original runtime, so that noise, placement and random choices match files made there.
#ifndef VX_CRT_RAND_H
#define VX_CRT_RAND_H

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

constexpr sint32 CrtRandMax = 0x7fff;

// Process-wide generator, seed 1 at start (like the runtime's rand/srand).
sint32 crtRand();
void crtSrand(uint32 seed);
// The process generator's state: crtSrand(crtRandState()) puts it back, so that a test can set
// the draws it needs, count the draws a call made and leave the sequence as it found it.
uint32 crtRandState();

// A generator with its own state, for code that must not disturb the process generator.
class CCrtRandom
{
public:
	explicit CCrtRandom(uint32 seed = 1) : _State(seed) {}
	void seed(uint32 seed) { _State = seed; }
	sint32 next()
	{
		_State = _State * 214013u + 2531011u;
		return sint32((_State >> 16) & 0x7fff);
	}
	uint32 state() const { return _State; }

private:
	uint32 _State;
};

} // namespace VXMISC

#endif
