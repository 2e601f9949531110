/*
 * Registers the blender, memory, binary operation and gradient schemes for sint32 and uint32 under
 * the names CNames holds, once registerIntSchemes is called.
 */
#include "vyx/3d/ps_int.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
using PSSchemeDetail::registerScheme;
template <class T> void registerFamily()
{
	using N = PSIntDetail::CNames<T>;
	registerScheme<PSIntDetail::CBlender<T>>(N::Blender);
	registerScheme<PSIntDetail::CMemory<T>>(N::Memory);
	registerScheme<PSIntDetail::CBinOp<T>>(N::BinOp);
	registerScheme<PSIntDetail::CGradient<T>>(N::Gradient);
}
} // namespace

void registerIntSchemes()
{
	registerFamily<sint32>();
	registerFamily<uint32>();
}

} // namespace VX3D
