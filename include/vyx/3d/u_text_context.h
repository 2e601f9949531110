// The public text context.
#ifndef VX3D_U_TEXT_CONTEXT_H
#define VX3D_U_TEXT_CONTEXT_H

namespace VX3D
{

class UTextContext
{
public:
	virtual ~UTextContext() {}
	// Shell: the string operations come with the text context wrapper.
};

} // namespace VX3D

#endif
