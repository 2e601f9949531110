// A form, read with a fixed definition and type beside it in the working folder.
#include <cstdio>
#include <set>

#include "fuzz_target.h"
#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_loader.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	static bool written = false;
	if (!written)
	{
		written = true;
		writeFile("fuzzform.dfn", "<?xml version=\"1.0\"?>\n<DFN>\n"
		          "<ELEMENT Name=\"Size\" Type=\"Type\" Filename=\"fuzzform_size.typ\" Default=\"1\"/>\n"
		          "<ELEMENT Name=\"Items\" Type=\"dfn\" Filename=\"fuzzform_sub.dfn\" Array=\"TRUE\"/>\n"
		          "<ELEMENT Name=\"Link\" Type=\"dfnpointer\" Filename=\"fuzzform_sub.dfn\"/>\n</DFN>\n");
		// No definition refers to itself: held in a loop, it would never be freed.
		writeFile("fuzzform_sub.dfn", "<?xml version=\"1.0\"?>\n<DFN>\n"
		          "<ELEMENT Name=\"Size\" Type=\"Type\" Filename=\"fuzzform_size.typ\"/>\n</DFN>\n");
		writeFile("fuzzform_size.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Default=\"3\" Min=\"0\" Max=\"10\"/>\n");
	}
	const char* name = "fuzzed.fuzzform";
	writeFile(name, data, size);
	VXDORVAIN::CFormLoader loader;
	CSmartPtr<VXDORVAIN::CForm> form = loader.loadForm(name);
	if (form)
	{
		std::string value;
		form->getRootNode().getValueByName(value, ".Items[0].Size", VXDORVAIN::UFormElm::EvalFull);
		std::set<std::string> deps;
		form->getDependencies(deps);
	}
	std::remove(name);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("<?xml version=\"1.0\"?>\n<FORM Revision=\"1\" State=\"modified\">\n<STRUCT>\n<ATOM Name=\"Size\" Value=\"4\"/>\n"
	          "<ARRAY Name=\"Items\">\n<STRUCT>\n<ATOM Name=\"Size\" Value=\"2+3\"/>\n</STRUCT>\n</ARRAY>\n"
	          "<STRUCT Name=\"Link\" DfnName=\"fuzzform_sub.dfn\"/>\n</STRUCT>\n</FORM>\n");
	seeds.add("<?xml version=\"1.0\"?>\n<FORM><STRUCT/><PARENT Filename=\"fuzzed.fuzzform\"/></FORM>\n");
}

const CFuzzTarget target("form", read, writeSeeds);

} // namespace
