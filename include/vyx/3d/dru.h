// Loading of the 3D driver libraries, and the exceptions of a failed load.
#ifndef VX3D_DRU_H
#define VX3D_DRU_H

#include <string>

#include "vyx/misc/common.h"

namespace VX3D
{

class IDriver;

struct EDru : public VXMISC::Exception
{
	explicit EDru(const std::string& reason) : VXMISC::Exception(reason) {}
};

#define VX3D_EDRU_CLASS(_name_, _text_)                                                                            \
	struct _name_ : public EDru                                                                                    \
	{                                                                                                              \
		_name_() : EDru(_text_) {}                                                                                 \
	}

VX3D_EDRU_CLASS(EDruOpenglDriverNotFound, "vyx_drv_opengl_win not found");
VX3D_EDRU_CLASS(EDruOpenglDriverCorrupted, "Can't get VX3D_createIDriverInstance from vyx_drv_opengl_win (Bad dll?)");
VX3D_EDRU_CLASS(EDruOpenglDriverOldVersion, "vyx_drv_opengl_win is a too old version. Ask for a more recent file");
VX3D_EDRU_CLASS(EDruOpenglDriverUnknownVersion, "vyx_drv_opengl_win is more recent than the application");
VX3D_EDRU_CLASS(EDruOpenglDriverCantCreateDriver, "vyx_drv_opengl_win can't create driver");
VX3D_EDRU_CLASS(EDruOpenglEsDriverNotFound, "vyx_drv_opengles_win not found");
VX3D_EDRU_CLASS(EDruOpenglEsDriverCantCreateDriver, "vyx_drv_opengles_win can't create driver");
VX3D_EDRU_CLASS(EDruDirect3dDriverNotFound, "vyx_drv_direct3d_win not found");
VX3D_EDRU_CLASS(EDruDirect3dDriverCorrupted,
                "Can't get VX3D_createIDriverInstance from vyx_drv_direct3d_win (Bad dll?)");
VX3D_EDRU_CLASS(EDruDirect3dDriverOldVersion, "vyx_drv_direct3d_win is a too old version. Ask for a more recent file");
VX3D_EDRU_CLASS(EDruDirect3dDriverUnknownVersion, "vyx_drv_direct3d_win is more recent than the application");
VX3D_EDRU_CLASS(EDruDirect3dDriverCantCreateDriver, "vyx_drv_direct3d_win can't create driver");

#undef VX3D_EDRU_CLASS

class CDRU
{
public:
	// A new driver from its library (the caller owns it), or an EDru exception.
	static IDriver* createGlDriver();
	static IDriver* createGlEsDriver();
	static IDriver* createD3DDriver();
};

} // namespace VX3D

#endif
