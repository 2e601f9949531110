/*
 * Wraps the given program text in a single source tagged with the vyxvp profile and registers it.
 */
#include "vyx/3d/vertex_program.h"

namespace VX3D
{

CVertexProgram::CVertexProgram() = default;

CVertexProgram::CVertexProgram(const char* text)
{
	CSource* source = new CSource;
	source->Profile = vyxvp;
	source->setSource(text);
	addSource(source);
}

CVertexProgram::~CVertexProgram() = default;

} // namespace VX3D
