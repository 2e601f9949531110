// CVertexProgramVeget: the vertex program of one vegetation render pass, with or without fog:
// the wind bend (exact or by table), the lighting or the blend fade, the projection.
#ifndef VX3D_VEGETABLE_VERTEX_PROGRAM_H
#define VX3D_VEGETABLE_VERTEX_PROGRAM_H

#include "vyx/3d/vertex_program.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class CVertexProgramVeget : public CVertexProgram
{
public:
	struct CIdx
	{
		VXMISC::uint32 ProgramConstants0 = ~0u;
		VXMISC::uint32 DirectionalLight = ~0u;
		VXMISC::uint32 ViewCenter = ~0u;
		VXMISC::uint32 NegInvTransDist = ~0u;
		VXMISC::uint32 AngleAxis = ~0u;
		VXMISC::uint32 Wind = ~0u;
		VXMISC::uint32 CosCoeff0 = ~0u;
		VXMISC::uint32 CosCoeff1 = ~0u;
		VXMISC::uint32 CosCoeff2 = ~0u;
		VXMISC::uint32 QuatConstants = ~0u;
		VXMISC::uint32 PiConstants = ~0u;
		VXMISC::uint32 LUTSize = ~0u;
		VXMISC::uint32 LUT[64];
		CIdx()
		{
			for (VXMISC::uint32& i : LUT)
				i = ~0u;
		}
	};

	CVertexProgramVeget(VXMISC::uint32 rdrPass, bool fogEnabled);
	~CVertexProgramVeget() override;

	CIdx m_Idx;

protected:
	void buildInfo() override;
};

} // namespace VX3D

#endif
