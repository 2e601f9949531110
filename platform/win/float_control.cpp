#include "win/float_control.h"

#include <atomic>
#include <cfenv>

namespace VXWIN
{

namespace
{
std::atomic<uint32> Word{FpExceptionMask};
std::atomic<bool> Armed{false};

void apply()
{
	const uint32 word = Word.load();
	int traps = 0;
	if (Armed.load())
	{
		if (!(word & FpInvalid))
			traps |= FE_INVALID;
		if (!(word & FpZeroDivide))
			traps |= FE_DIVBYZERO;
		if (!(word & FpOverflow))
			traps |= FE_OVERFLOW;
		if (!(word & FpUnderflow))
			traps |= FE_UNDERFLOW;
		if (!(word & FpInexact))
			traps |= FE_INEXACT;
	}
	std::feclearexcept(FE_ALL_EXCEPT);
	fedisableexcept(FE_ALL_EXCEPT & ~traps);
	if (traps)
		feenableexcept(traps);
}
} // namespace

uint32 controlFp(uint32 value, uint32 mask)
{
	mask &= FpExceptionMask;
	if (!mask)
		return Word.load();
	uint32 word = Word.load();
	word = (word & ~mask) | (value & mask);
	Word.store(word);
	apply();
	return word;
}

void armFloatingPointTraps(bool arm)
{
	Armed.store(arm);
	apply();
}

bool floatingPointTrapsArmed()
{
	return Armed.load();
}

} // namespace VXWIN
