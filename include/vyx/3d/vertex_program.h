// The vertex-program kind of GPU program; the engine's vertex programs derive from it.
#ifndef VX3D_VERTEX_PROGRAM_H
#define VX3D_VERTEX_PROGRAM_H

#include "vyx/3d/program.h"

namespace VX3D
{

class CVertexProgram : public IProgram
{
public:
	// The vertex-program assembly profile ("!!VP1.0" texts).
	static constexpr uint32 vyxvp = 0x31010001;

	CVertexProgram();
	// One variant of the vyxvp profile holding a copy of the text.
	explicit CVertexProgram(const char* text);
	~CVertexProgram() override;
};

} // namespace VX3D

#endif
