// The public text context over the engine's.
#ifndef VX3D_TEXT_CONTEXT_USER_H
#define VX3D_TEXT_CONTEXT_USER_H

#include <string>

#include "vyx/3d/text_context.h"
#include "vyx/3d/u_text_context.h"

namespace VX3D
{

class CDriverUser;
class CFontManager;

class CTextContextUser : public UTextContext
{
public:
	// Shell until the text context wrapper: the context is set up, no string operation yet.
	CTextContextUser(const std::string& fontFileName, const std::string& fontExFileName, CDriverUser* drv,
	                 CFontManager* fmg);
	~CTextContextUser() override = default;

	CTextContext& getTextContext() { return _TextContext; }

private:
	CDriverUser* _DriverUser;
	CTextContext _TextContext;
};

} // namespace VX3D

#endif
