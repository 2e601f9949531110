// A driver that records the segments and triangles drawn through it, with their colours and the
// model matrix of the draw.
#ifndef VX3D_TEST_PS_LINE_DRIVER_H
#define VX3D_TEST_PS_LINE_DRIVER_H

#include <vector>

#include "driver_double.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/vertex_buffer.h"

namespace VX3DTEST
{

class CLineDriver : public CDriverDouble
{
public:
	struct CSegment
	{
		VXMISC::CVector A, B;
		VXMISC::CRGBA Color;
	};
	bool activeVertexBuffer(VX3D::CVertexBuffer& vb) override
	{
		// Read in place: no driver record outlives the buffers.
		_VB = &vb;
		return true;
	}
	bool activeIndexBuffer(VX3D::CIndexBuffer& ib) override
	{
		_IB = &ib;
		return true;
	}
	void setupModelMatrix(const VXMISC::CMatrix& m) override { ModelMatrix = m; }
	bool renderLines(VX3D::CMaterial& mat, VXMISC::uint32 first, VXMISC::uint32 nlines) override
	{
		for (VXMISC::uint32 k = 0; k < nlines; ++k)
			Segments.push_back({vertex(index(first + 2 * k)), vertex(index(first + 2 * k + 1)), mat.getColor()});
		return true;
	}
	bool renderTriangles(VX3D::CMaterial& /* mat */, VXMISC::uint32 /* first */, VXMISC::uint32 ntris) override
	{
		Triangles += ntris;
		return true;
	}
	// Segments drawn in that colour.
	size_t countColored(VXMISC::CRGBA c) const
	{
		size_t n = 0;
		for (const CSegment& s : Segments)
			n += s.Color == c;
		return n;
	}

	std::vector<CSegment> Segments;
	VXMISC::uint32 Triangles = 0;
	VXMISC::CMatrix ModelMatrix;

private:
	VXMISC::uint32 index(VXMISC::uint32 i) const
	{
		VX3D::CIndexBufferRead iba;
		_IB->lock(iba);
		if (iba.getFormat() == VX3D::CIndexBuffer::Indices16)
			return static_cast<const VXMISC::uint16*>(iba.getPtr())[i];
		return static_cast<const VXMISC::uint32*>(iba.getPtr())[i];
	}
	VXMISC::CVector vertex(VXMISC::uint32 i) const
	{
		VX3D::CVertexBufferRead vba;
		_VB->lock(vba);
		return *static_cast<const VXMISC::CVector*>(vba.getVertexCoordPointer(i));
	}
	VX3D::CVertexBuffer* _VB = nullptr;
	VX3D::CIndexBuffer* _IB = nullptr;
};

} // namespace VX3DTEST

#endif
