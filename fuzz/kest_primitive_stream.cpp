// The stream form of a Kest primitive document (the binary serial of its tree), read as the
// current document, then walked.
#include "fuzz_kest.h"
#include "fuzz_target.h"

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
	CPrimitives doc;
	CCurrentDocument current(doc);
	doc.serial(s);
	walkDocument(doc, fixed.Config);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CFuzzKestConfig fixed;
	for (bool filled : {false, true})
	{
		CPrimitives doc;
		if (filled)
			fillDocument(doc, fixed.Config);
		CCurrentDocument current(doc);
		CMemStream out;
		doc.serial(out);
		seeds.add(out);
	}
}

const CFuzzTarget target("kest_primitive_stream", read, writeSeeds);

} // namespace
