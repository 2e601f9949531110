// A definition (.dfn), loaded through the form loader.
#include "fuzz_target.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/form_loader.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CTempFile file(".dfn", data, size);
	VXDORVAIN::CFormLoader loader;
	CSmartPtr<VXDORVAIN::CFormDfn> dfn = loader.loadFormDfn(file.Path.c_str());
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("<?xml version=\"1.0\"?>\n<DFN>\n<PARENT Filename=\"fuzzed_sub.dfn\"/>\n"
	          "<ELEMENT Name=\"A\" Type=\"Type\" Filename=\"fuzzed_count.typ\" Default=\"1\"/>\n"
	          "<ELEMENT Name=\"B\" Type=\"dfn\" Filename=\"fuzzed_sub.dfn\" Array=\"TRUE\"/>\n"
	          "<ELEMENT Name=\"C\" Type=\"dfnpointer\" Filename=\"fuzzed.dfn\"/>\n</DFN>\n");
	seeds.add("<?xml version=\"1.0\"?>\n<DFN/>\n");
}

const CFuzzTarget target("form_dfn", read, writeSeeds);

} // namespace
