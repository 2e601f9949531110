/*
 * Holds particle colours in the byte order the driver wants: setColorType passes a format down
 * through nested makers, and the stored colours are converted on the way.
 */
#include "vyx/3d/ps_color.h"

using namespace VXMISC;

namespace VX3D
{

void CPSColorMemory::setColorType(CVertexBuffer::TVertexColorFormat format)
{
	const uint32 type = uint32(format);
	// Converting only on a change matters, since a second swap would undo the first.
	if (type != _ColorType)
	{
		for (CRGBA& c : _Memory)
			c = psSwapRB(c);
		_DefaultValue = psSwapRB(_DefaultValue);
		_ColorType = type;
	}
	if (_Scheme)
		_Scheme->setColorType(format);
}

void CPSColorMemory::serial(IStream& f)
{
	// Colours are streamed as RGBA, whatever order was in use before.
	setColorType(CVertexBuffer::VertexColorRGBA);
	CPSAttribMakerMemory<CRGBA>::serial(f);
}

void CPSColorBinOp::setColorType(CVertexBuffer::TVertexColorFormat format)
{
	for (CPSAttribMaker<CRGBA>* a : _Arg)
		if (a)
			a->setColorType(format);
}

void CPSColorBinOp::serial(IStream& f)
{
	setColorType(CVertexBuffer::VertexColorRGBA);
	CPSAttribMakerBinOp<CRGBA>::serial(f);
}

void registerColorMakers()
{
	PSSchemeDetail::registerScheme<CPSColorBlender>("CPSColorBlender");
	PSSchemeDetail::registerScheme<CPSColorMemory>("CPSColorMemory");
	PSSchemeDetail::registerScheme<CPSColorBinOp>("CPSColorBinOp");
	PSSchemeDetail::registerScheme<CPSColorBlenderExact>("CPSColorBlenderExact");
	PSSchemeDetail::registerScheme<CPSColorGradient>("CPSColorGradient");
}

} // namespace VX3D
