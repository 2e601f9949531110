// A Kest primitive file: parsed, then read as the current document under a small fixed
// configuration (class defaults, aliases), then walked and written back.
#include "fuzz_kest.h"
#include "fuzz_target.h"
#include "vyx/misc/i_xml.h"

using namespace VXMISC;
using namespace VXKEST;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CFuzzKestConfig fixed;
	CMemStream s(true);
	fillInput(s, data, size);
	CIXml xml;
	if (!xml.init(s))
		return;
	CPrimitives doc;
	CCurrentDocument current(doc);
	if (doc.read(xml.getRootNode(), "fuzz.primitive", fixed.Config))
		walkDocument(doc, fixed.Config);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CFuzzKestConfig fixed;
	CPrimitives empty;
	seeds.add(documentText(empty, "fuzz.primitive"));
	CPrimitives doc;
	fillDocument(doc, fixed.Config);
	seeds.add(documentText(doc, "fuzz.primitive"));
}

const CFuzzTarget target("kest_primitive", read, writeSeeds);

} // namespace
