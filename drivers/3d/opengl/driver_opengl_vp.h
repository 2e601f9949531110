// Vertex programs in the "!!VP1.0" assembly: parsed into instructions, then written as the body of
// a GLSL vertex shader. 96 constant registers, 12 temporaries, the address register A0.x, inputs
// v[0] to v[15], the outputs HPOS, COL0, COL1, BFC0, BFC1, FOGC, PSIZ and TEX0 to TEX7.
#ifndef VX3D_DRIVER_OPENGL_VP_H
#define VX3D_DRIVER_OPENGL_VP_H

#include <cstddef>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;

struct CGLVertexProgramCode
{
	static constexpr uint32 NumConstants = 96;
	static constexpr uint32 NumTemporaries = 12;
	static constexpr uint32 NumInputs = 16;

	enum TOpcode
	{
		ARL,
		MOV,
		MUL,
		ADD,
		MAD,
		RCP,
		RSQ,
		DP3,
		DP4,
		DST,
		MIN,
		MAX,
		SLT,
		SGE,
		EXP,
		LOG,
		LIT,
		OpcodeCount
	};
	enum TFile
	{
		Input,
		Constant,
		Temporary,
		Address,
		Output
	};
	enum TOutput
	{
		HPOS,
		COL0,
		COL1,
		BFC0,
		BFC1,
		FOGC,
		PSIZ,
		TEX0,
		NumOutputs = TEX0 + 8
	};

	struct COperand
	{
		uint8 File = Temporary;
		// The register; for a relative constant, the offset added to A0.x.
		sint32 Index = 0;
		bool Relative = false;
		bool Negate = false;
		uint8 Swizzle[4] = {0, 1, 2, 3};
	};
	struct CDest
	{
		uint8 File = Temporary;
		uint32 Index = 0;
		// Bit n: component n is written.
		uint8 Mask = 0xF;
	};
	struct CInstruction
	{
		TOpcode Op = MOV;
		CDest Dest;
		COperand Src[3];
		uint32 Line = 0;
	};

	std::vector<CInstruction> Instructions;
	// Bit n: output n (TOutput) is written; bit n: input v[n] is read.
	uint32 OutputsWritten = 0;
	uint32 InputsRead = 0;

	// Parses the text; false with the line and the reason when it is not a program.
	bool parse(const char* text, size_t length, uint32& errorLine, std::string& reason);
	// The GLSL of the program: declarations of the inputs (location n for v[n]) and the constant
	// array c, then a function `vp()` that runs the program into the oHPOS... variables, declared
	// there too.
	std::string glsl() const;
	// The number of sources an opcode reads.
	static uint32 sourceCount(TOpcode op);
	static const char* opcodeName(TOpcode op);
	static const char* outputName(uint32 output);
};

} // namespace VX3D

#endif
