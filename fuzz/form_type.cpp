// A type (.typ), loaded through the form loader.
#include "fuzz_target.h"
#include "vyx/dorvain/form_loader.h"
#include "vyx/dorvain/type.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".typ", data, size);
	VXDORVAIN::CFormLoader loader;
	CSmartPtr<VXDORVAIN::CType> type = loader.loadType(file.Path.c_str());
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" UI=\"Edit\" Default=\"3\" Min=\"0\" Max=\"10\" Increment=\"1\">\n"
	          "<DEFINITION Label=\"three\" Value=\"3\"/>\n<DEFINITION Label=\"four\" Value=\"4\"/>\n</TYPE>\n");
	seeds.add("<?xml version=\"1.0\"?>\n<TYPE Type=\"String\" Default=\"$filename {x}\\n\"/>\n");
	seeds.add("<?xml version=\"1.0\"?>\n<TYPE Type=\"Color\" Default=\"1,2,3\"/>\n");
}

const CFuzzTarget target("form_type", read, writeSeeds);

} // namespace
