// A library that lacks the class-descriptor entry: the host must refuse it.
#include "host/sdk.h"

extern "C"
{
	VXHOST_API const char* LibDescription()
	{
		return "Broken";
	}
	VXHOST_API int LibNumberClasses()
	{
		return 0;
	}
	VXHOST_API ULONG LibVersion()
	{
		return VERSION_3DSMAX;
	}
}
