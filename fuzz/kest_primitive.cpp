// A Kest primitive file: parsed, then read as the current document.
#include "fuzz_kest.h"
#include "fuzz_target.h"
#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	ensurePrimitiveClasses();
	CMemStream s(true);
	fillInput(s, data, size);
	CIXml xml;
	if (!xml.init(s))
		return;
	VXKEST::CKestConfig config;
	VXKEST::CPrimitives doc;
	VXKEST::CKestContext::instance().CurrentPrimitive = &doc;
	try
	{
		doc.read(xml.getRootNode(), "fuzzed.primitive", config);
	}
	catch (...)
	{
		VXKEST::CKestContext::instance().CurrentPrimitive = nullptr;
		throw;
	}
	VXKEST::CKestContext::instance().CurrentPrimitive = nullptr;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	ensurePrimitiveClasses();
	VXKEST::CPrimitives doc;
	CMemStream out;
	{
		COXml xml;
		xml.init(&out);
		doc.write(xml.getXmlDocument(), "seed.primitive");
		xml.flush();
	}
	seeds.add(out);
}

const CFuzzTarget target("kest_primitive", read, writeSeeds);

} // namespace
