// A vertex program that lights its vertices with the render traversal's lights: where its
// lighting constants start and which of them it holds.
#ifndef VX3D_VERTEX_PROGRAM_LIGHTED_H
#define VX3D_VERTEX_PROGRAM_LIGHTED_H

#include "vyx/3d/vertex_program.h"

namespace VX3D
{

class CVertexProgramLighted : public CVertexProgram
{
public:
	// The sun and three point lights.
	static constexpr uint32 MaxLight = 4;

	struct CFeaturesLighted
	{
		// The first driver constant of the lighting block.
		uint32 CtStartVyxVP = 0;
		bool SupportSpecular = false;
		// The point lights the text lights, and whether it normalises the normal first.
		uint32 NumActivePointLights = 0;
		bool Normalize = false;
	};

	// Driver constant indices; ~0 when absent.
	struct CIdxLighted
	{
		uint32 Ambient = ~0u;
		uint32 Diffuse[MaxLight] = {~0u, ~0u, ~0u, ~0u};
		uint32 Specular[MaxLight] = {~0u, ~0u, ~0u, ~0u};
		// The sun's direction, then the point lights' positions.
		uint32 DirOrPos[MaxLight] = {~0u, ~0u, ~0u, ~0u};
		uint32 EyePosition = ~0u;
		uint32 DiffuseAlpha = ~0u;
	};

	CVertexProgramLighted() = default;
	explicit CVertexProgramLighted(const char* text) : CVertexProgram(text) {}

	using IProgram::buildInfo;

	CFeaturesLighted m_FeaturesLighted;
	CIdxLighted m_IdxLighted;

protected:
	// The lighting block's indices from the features, for a source of the engine's profile.
	void buildInfo() override;
};

} // namespace VX3D

#endif
