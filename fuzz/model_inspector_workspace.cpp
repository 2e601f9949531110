// The particle editor's workspace file (.pws): XML naming the workspace and its systems' files.
#include "fuzz_target.h"
#include "particle_workspace.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream in(true);
	fillInput(in, data, size);
	CIXml xml;
	if (!xml.init(in))
		return;
	VXMI::CParticleWorkspace ws;
	ws.serial(xml);
}

std::string write(VXMI::CParticleWorkspace& ws)
{
	CMemStream s;
	{
		COXml xml;
		xml.init(&s);
		ws.serial(xml);
	}
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// An empty workspace, then one of two systems read back from the first's text with its
	// count raised, so that the writer gives every field of a node.
	VXMI::CParticleWorkspace empty;
	std::string text = write(empty);
	{
		CMemStream s;
		s.serialBuffer(reinterpret_cast<uint8*>(text.data()), uint32(text.size()));
		seeds.add(s);
	}
	VXMI::CParticleWorkspace two;
	const char* pws = "<?xml version=\"1.0\"?><PARTICLE_WORKSPACE><VERSION><UINT8 value=\"0\"/></VERSION>"
	                  "<NAME><S value=\"fx\"/></NAME><PS_LIST><NUM_NODES><UINT32 value=\"2\"/></NUM_NODES>"
	                  "<PROJECT_FILE><VERSION><UINT8 value=\"0\"/></VERSION><RELATIVE_PATH><S value=\".\\a.ps\"/>"
	                  "</RELATIVE_PATH></PROJECT_FILE><PROJECT_FILE><VERSION><UINT8 value=\"0\"/></VERSION>"
	                  "<RELATIVE_PATH><S value=\"..\\b.ps\"/></RELATIVE_PATH></PROJECT_FILE></PS_LIST>"
	                  "</PARTICLE_WORKSPACE>";
	try
	{
		CMemStream in(true);
		std::string source = pws;
		in.fill(reinterpret_cast<const uint8*>(source.data()), uint32(source.size()));
		CIXml xml;
		if (xml.init(in))
			two.serial(xml);
	}
	catch (const Exception&)
	{
	}
	text = write(two);
	CMemStream s;
	s.serialBuffer(reinterpret_cast<uint8*>(text.data()), uint32(text.size()));
	seeds.add(s);
}

const CFuzzTarget target("model_inspector_workspace", read, writeSeeds);

} // namespace
