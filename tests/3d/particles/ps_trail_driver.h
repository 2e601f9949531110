// A driver that keeps what each indexed draw used: its primitive count, the vertices it indexed
// (position, colour, first texture coordinates), the material's colours and stage textures, and
// the model matrix.
#ifndef VX3D_TEST_PS_TRAIL_DRIVER_H
#define VX3D_TEST_PS_TRAIL_DRIVER_H

#include <vector>

#include "driver_double.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/vertex_buffer.h"

namespace VX3DTEST
{

// Records draws in place of rendering them. Activating a buffer or setting the model matrix only
// stores it; each indexed draw then goes through record, which copies that state and the
// material's into a new entry of Draws. Both buffers must therefore be active before the first
// draw. Since the contents are copied at once, refilling a buffer for the next batch leaves
// earlier entries unchanged.
class CTrailDriver : public CDriverDouble
{
public:
	struct CVertex
	{
		VXMISC::CVector Pos;
		VXMISC::CRGBA Color;
		float U = 0.f, V = 0.f;
	};
	struct CDraw
	{
		bool Lines = false;
		uint32 Count = 0;
		std::vector<uint32> Indices;
		std::vector<CVertex> Vertices; // the whole vertex buffer
		VXMISC::CRGBA MatColor;
		VXMISC::CRGBA Constant0, Constant1;
		// One entry per stage, held as plain pointers: compare or read them only while the
		// textures exist.
		std::vector<const VX3D::ITexture*> Textures;
		VXMISC::CMatrix Model;
	};

	bool activeVertexBuffer(VX3D::CVertexBuffer& vb) override
	{
		_VB = &vb;
		return true;
	}
	bool activeIndexBuffer(VX3D::CIndexBuffer& ib) override
	{
		_IB = &ib;
		return true;
	}
	void setupModelMatrix(const VXMISC::CMatrix& m) override { _Model = m; }
	bool renderLines(VX3D::CMaterial& mat, uint32 first, uint32 n) override
	{
		record(mat, first, n, 2, true);
		return true;
	}
	bool renderTriangles(VX3D::CMaterial& mat, uint32 first, uint32 n) override
	{
		record(mat, first, n, 3, false);
		return true;
	}
	uint32 getVertexColorFormat() const override { return ColorFormat; }

	std::vector<CDraw> Draws;
	uint32 ColorFormat = 0;

private:
	void record(VX3D::CMaterial& mat, uint32 first, uint32 n, uint32 perPrim, bool lines)
	{
		CDraw d;
		d.Lines = lines;
		d.Count = n;
		d.MatColor = mat.getColor();
		d.Constant0 = mat.getTexConstantColor(0);
		d.Constant1 = mat.getTexConstantColor(1);
		for (uint8 s = 0; s < IDRV_MAT_MAXTEXTURES; ++s)
			d.Textures.push_back(mat.getTexture(s));
		d.Model = _Model;
		{
			VX3D::CIndexBufferRead iba;
			_IB->lock(iba);
			// first counts indices and n primitives: 204 lines from 0 read indices 0 to 407. The
			// indices are taken as 16-bit.
			for (uint32 k = first; k < first + n * perPrim; ++k)
				d.Indices.push_back(static_cast<const VXMISC::uint16*>(iba.getPtr())[k]);
		}
		VX3D::CVertexBufferRead vba;
		_VB->lock(vba);
		// A format without colours or texture coordinates leaves those members at their defaults,
		// so U and V stay 0.
		const uint16_t flags = _VB->getVertexFormat();
		for (uint32 v = 0; v < _VB->getNumVertices(); ++v)
		{
			CVertex out;
			out.Pos = *static_cast<const VXMISC::CVector*>(vba.getVertexCoordPointer(v));
			if (flags & VX3D::CVertexBuffer::PrimaryColorFlag)
				out.Color = *static_cast<const VXMISC::CRGBA*>(vba.getColorPointer(v));
			if (flags & VX3D::CVertexBuffer::TexCoord0Flag)
			{
				const float* uv = static_cast<const float*>(vba.getTexCoordPointer(v, 0));
				out.U = uv[0];
				out.V = uv[1];
			}
			d.Vertices.push_back(out);
		}
		Draws.push_back(d);
	}
	VX3D::CVertexBuffer* _VB = nullptr;
	VX3D::CIndexBuffer* _IB = nullptr;
	VXMISC::CMatrix _Model;
};

} // namespace VX3DTEST

#endif
