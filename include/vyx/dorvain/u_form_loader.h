// Entry of the form-sheet module: loads forms, definitions and types by file name.
#ifndef VX_DORVAIN_U_FORM_LOADER_H
#define VX_DORVAIN_U_FORM_LOADER_H

namespace VXDORVAIN
{

class UForm;
class UFormDfn;
class UType;

class UFormLoader
{
public:
	virtual ~UFormLoader() {}
	// Null on failure (reported on the warning log).
	virtual UForm* loadForm(const char* filename) = 0;
	virtual UFormDfn* loadFormDfn(const char* filename) = 0;
	virtual UType* loadFormType(const char* filename) = 0;

	// A new loader with empty caches; the caller owns it.
	static UFormLoader* createLoader();
	// Destroys the loader (null ignored); what it loaded and is still held stays valid.
	static void releaseLoader(UFormLoader* loader);
};

} // namespace VXDORVAIN

#endif
